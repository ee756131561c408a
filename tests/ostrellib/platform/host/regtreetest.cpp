// The hive tree: hive texts built into trees and printed back, by tables.

#include "ostrellib/platform/host/regtree.h"

#include "ostrellib/platform/host/winerror.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace Fmt = Ostrel::Host::RegFormat;
namespace Tree = Ostrel::Host::RegTree;
using namespace Ostrel::Host;

// Checks registry hive trees by round trip: texts in the registry editor's format are parsed,
// built into a tree under HKEY_CURRENT_USER and printed again for comparison. The small helpers
// assemble the input, and build() puts the header in front, so the sections of each tree test go
// through Fmt::parse and then Tree::build. Further tests compare the change stamps of keys before
// and after an edit. The last test splits sub-key paths and needs no tree.
std::string header() { return std::string(Fmt::Header) + "\r\n\r\n"; }

// The lines of a file, each ended by CR LF.
std::string lines(std::initializer_list<std::string> each) {
    std::string text;
    for (const std::string& line : each)
        text += line + "\r\n";
    return text;
}

// A finished tree with just the line numbers of its errors, so that a table row can state the
// expected errors as plain numbers.
struct Built {
    Tree::Node root;
    std::vector<std::size_t> errorLines;
};

Built build(const std::string& sections) {
    const Fmt::ParseResult parsed = Fmt::parse(header() + sections);
    // A copy that can be changed, since parsed is const: the same list goes on to Tree::build, and
    // errorLines is filled from it only after that call.
    std::vector<Fmt::Error> errors = parsed.errors;
    Built built{Tree::build(u"HKEY_CURRENT_USER", parsed, errors), {}};
    for (const Fmt::Error& error : errors)
        built.errorLines.push_back(error.line);
    return built;
}

// Joins the name to itself with backslashes: levels("d", 3) gives d\d\d. A count below 1 still
// gives one level.
std::string levels(const std::string& name, int count) {
    std::string path = name;
    for (int i = 1; i < count; ++i)
        path += "\\" + name;
    return path;
}

} // namespace

TEST(RegTree, HiveTextsBuildIntoTreesThatPrintBack) {
    struct Row {
        const char* name;
        std::string sections;
        std::string printed;
        std::vector<std::size_t> errorLines; // of the whole file: the header is line 1
    };
    // In the deletion row, deleting gone also takes Deep below it and matches in spite of the
    // different case, while deleting Never\There, which was never made, is no error.
    const Row rows[] = {
        {"nothing but the header", "", "", {}},
        {"sections merge, names keep the case that made them, a set value keeps its place",
         lines({"[HKEY_CURRENT_USER\\Software\\b]", "\"x\"=\"1\"", "[HKEY_CURRENT_USER\\Software\\A]",
                "[hkey_current_user\\SOFTWARE\\B]", "\"y\"=\"2\"", "\"X\"=\"3\""}),
         // the missing parent is made; sub-keys follow their parent, in the order of folded names
         lines({"[HKEY_CURRENT_USER\\Software]", "", "[HKEY_CURRENT_USER\\Software\\A]", "",
                "[HKEY_CURRENT_USER\\Software\\b]", "\"x\"=\"3\"", "\"y\"=\"2\"", ""}),
         {}},
        {"deletions remove a key with everything below it, and single values",
         lines({"[HKEY_CURRENT_USER\\Keep]", "\"v\"=\"1\"", "\"w\"=dword:0000002a", "[HKEY_CURRENT_USER\\Gone\\Deep]",
                "\"z\"=\"1\"", "[-HKEY_CURRENT_USER\\gone]", "[HKEY_CURRENT_USER\\keep]", "\"V\"=-",
                "[-HKEY_CURRENT_USER\\Never\\There]"}),
         lines({"[HKEY_CURRENT_USER\\Keep]", "\"w\"=dword:0000002a", ""}),
         {}},
        {"a key deleted and made again starts empty",
         lines({"[HKEY_CURRENT_USER\\K]", "\"old\"=\"1\"", "[-HKEY_CURRENT_USER\\K]", "[HKEY_CURRENT_USER\\k]",
                "\"new\"=\"2\""}),
         lines({"[HKEY_CURRENT_USER\\k]", "\"new\"=\"2\"", ""}),
         {}},
        {"the root has a section only when it holds values",
         lines({"[HKEY_CURRENT_USER]", "@=\"root\"", "[HKEY_CURRENT_USER\\Sub]"}),
         lines({"[HKEY_CURRENT_USER]", "@=\"root\"", "", "[HKEY_CURRENT_USER\\Sub]", ""}),
         {}},
        {"a faulty section is skipped on its line and the rest is built",
         lines({"[HKEY_LOCAL_MACHINE\\Other]", "\"a\"=\"1\"", "[-HKEY_CURRENT_USER]",
                "[HKEY_CURRENT_USER\\" + std::string(256, 'x') + "]", "\"b\"=\"2\"",
                "[HKEY_CURRENT_USER\\" + levels("d", 513) + "]", "[HKEY_CURRENT_USER\\Fine]", "\"c\"=\"3\""}),
         lines({"[HKEY_CURRENT_USER\\Fine]", "\"c\"=\"3\"", ""}),
         {3, 5, 6, 8}},
        {"names of 255 units are kept",
         lines({"[HKEY_CURRENT_USER\\" + std::string(255, 'x') + "]"}),
         lines({"[HKEY_CURRENT_USER\\" + std::string(255, 'x') + "]", ""}),
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Built built = build(row.sections);
        // The header is expected in each row, so a tree without keys or values still prints as a
        // complete, empty file.
        EXPECT_EQ(Tree::print(built.root), header() + row.printed);
        EXPECT_EQ(built.errorLines, row.errorLines);
    }
}

TEST(RegTree, KeysNestAtMost512LevelsBelowTheRoot) {
    Built deepest = build(lines({"[HKEY_CURRENT_USER\\" + levels("d", 512) + "]"}));
    EXPECT_THAT(deepest.errorLines, testing::IsEmpty());
    const std::vector<std::u16string> path(512, u"d");
    // Finding the lowest key shows that the whole path was built; an empty error list alone would
    // not show a path cut short.
    EXPECT_NE(Tree::find(deepest.root, path, path.size()), nullptr);
    EXPECT_EQ(build(lines({"[HKEY_CURRENT_USER\\" + levels("d", 513) + "]"})).errorLines, std::vector<std::size_t>{3});
}

TEST(RegTree, PrintedTreeBuildsIntoTheSameTree) {
    // The value "odd" is text of three bytes, which is one and a half UTF-16 units, so it has to
    // survive without becoming a quoted string.
    Built first = build(lines({"[HKEY_CURRENT_USER\\Z]", "\"bin\"=hex:00,ff", "\"odd\"=hex(1):61,00,62",
                               "\"multi\"=hex(7):61,00,00,00,00,00", "[HKEY_CURRENT_USER\\a\\\"quoted\\\" name]",
                               "@=\"back\\\\slash\""}));
    ASSERT_THAT(first.errorLines, testing::IsEmpty());
    const std::string printed = Tree::print(first.root);
    // build() adds the header itself, so the printed one is cut off first; otherwise it would
    // stand there twice.
    const Built again = build(printed.substr(header().size()));
    ASSERT_THAT(again.errorLines, testing::IsEmpty());
    EXPECT_EQ(Tree::print(again.root), printed);
    // The first text makes Z before a, while the printed text lists a before Z. Equal stamps
    // therefore mean that the order in which keys were made does not count.
    EXPECT_EQ(Tree::changeStamp(again.root), Tree::changeStamp(first.root));
}

TEST(RegTree, ChangeStampFollowsTheKeyAndEverythingBelowIt) {
    const std::string base = lines({"[HKEY_CURRENT_USER\\Watched\\Deep]", "\"v\"=\"1\"", "[HKEY_CURRENT_USER\\Other]"});
    Built before = build(base);
    // The results of child() are dereferenced unchecked, so each row must leave both Watched and
    // Other in place; the removing row deletes only Deep.
    const auto stamps = [](Built& built) {
        return std::vector<std::uint64_t>{Tree::changeStamp(*built.root.child(u"watched")),
                                          Tree::changeStamp(*built.root.child(u"other"))};
    };
    const std::vector<std::uint64_t> original = stamps(before);
    struct Row {
        const char* name;
        std::string change;
        bool watchedChanges;
        bool otherChanges;
    };
    // In the type row the bytes 31,00,00,00 are the text "1" with its terminator in UTF-16LE, the
    // same data as in the base, so only the type differs.
    const Row rows[] = {
        {"nothing", "", false, false},
        {"a value's bytes deep below", lines({"[HKEY_CURRENT_USER\\Watched\\Deep]", "\"v\"=\"2\""}), true, false},
        {"a value's type", lines({"[HKEY_CURRENT_USER\\Watched\\Deep]", "\"v\"=hex(2):31,00,00,00"}), true, false},
        {"a new value", lines({"[HKEY_CURRENT_USER\\Watched]", "\"w\"=\"\""}), true, false},
        {"a new sub-key", lines({"[HKEY_CURRENT_USER\\Watched\\New]"}), true, false},
        {"a removed sub-key", lines({"[-HKEY_CURRENT_USER\\Watched\\Deep]"}), true, false},
        {"the other key", lines({"[HKEY_CURRENT_USER\\Other]", "\"o\"=\"1\""}), false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row builds a new tree from the base text followed by the change, so the row without
        // a change also compares two separately built trees.
        Built after = build(base + row.change);
        const std::vector<std::uint64_t> changed = stamps(after);
        EXPECT_EQ(changed[0] != original[0], row.watchedChanges);
        EXPECT_EQ(changed[1] != original[1], row.otherChanges);
    }
}

TEST(RegTree, SubKeyPathsSplitIntoLevels) {
    struct Row {
        std::u16string path;
        long error;
        std::vector<std::u16string> levels;
    };
    // One backslash at the end is ignored, but a second one leaves an empty level and fails. The
    // row of five units holds a NUL after b, where the path ends, so c is not seen.
    const Row rows[] = {
        {u"", ERROR_SUCCESS_CODE, {}},
        {u"\\", ERROR_SUCCESS_CODE, {}},
        {u"a", ERROR_SUCCESS_CODE, {u"a"}},
        {u"a\\B c\\", ERROR_SUCCESS_CODE, {u"a", u"B c"}},
        {u"a/b", ERROR_SUCCESS_CODE, {u"a/b"}},
        {std::u16string(u"a\\b\0c", 5), ERROR_SUCCESS_CODE, {u"a", u"b"}},
        {u"a\\\\b", ERROR_BAD_PATHNAME_CODE, {}},
        {u"\\a", ERROR_BAD_PATHNAME_CODE, {}},
        {u"a\\\\", ERROR_BAD_PATHNAME_CODE, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.path.begin(), row.path.end()));
        std::vector<std::u16string> split;
        EXPECT_EQ(Tree::splitPath(row.path, split), row.error);
        // After an error the content of split is not checked, so callers cannot rely on it.
        if (row.error == ERROR_SUCCESS_CODE) {
            EXPECT_EQ(split, row.levels);
        }
    }
}
