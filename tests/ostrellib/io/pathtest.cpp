/*
 * Checks how paths are compared, joined, split and normalised under Windows rules while the tests
 * run on a POSIX system. The bulk is one table in which each row names an operation, its operands
 * and the expected text, and evaluate() turns every result into a string so that one comparison
 * serves them all. The other tests cover what depends on the surroundings: the working folder,
 * files that really exist under a temporary prefix, and the locale. Working folder and locale
 * belong to the whole process, so these tests can't run in parallel threads.
 */
#include "ostrellib/io/path.h"

#include "ostrellib/io/filesystem.h"
#include "tests/support/tempfolder.h"
#include "tests/support/utf8.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <map>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Ostrel::String;
using Ostrel::Io::Path;
using Ostrel::Test::utf8;

// Runs the test in an empty working folder (relative paths in the table must not exist), then
// goes back.
class WorkingFolder {
public:
    // The old folder is saved before the change. If the new one can't be entered, the constructor
    // throws and the working folder stays as it was.
    explicit WorkingFolder(const std::string& folder) : m_saved(fs::current_path()) { fs::current_path(folder); }
    ~WorkingFolder() { fs::current_path(m_saved); }

private:
    fs::path m_saved;
};

// Equal, Less, Join, JoinText, ChangeExtension and RelativeTo use both operands; the others look
// at the first alone.
enum class Op { Equal, Less, Join, JoinText, Native, FileName, Stem, Extension, Parent, Split, ChangeExtension,
                IsAbsolute, Normalized, RelativeTo };

// Rows whose operation takes one operand leave b as u"".
struct Row {
    const char* name;
    Op op;
    const char16_t* a;
    const char16_t* b;
    const char16_t* expected; // u"true"/u"false" for the tests
};

String evaluate(const Row& row) {
    const Path a{String(row.a)};
    const Path b{String(row.b)};
    auto truth = [](bool value) { return String(value ? u"true" : u"false"); };
    switch (row.op) {
    case Op::Equal: return truth(a == b);
    case Op::Less: return truth(a < b);
    // Results are taken in generic form, with forward slashes; Native is the case that asks for
    // backslashes.
    case Op::Join: return (a / b).genericStr();
    // Passes the text itself and not a Path, so the operator has to convert the separators: a and
    // b\c give a/b/c.
    case Op::JoinText: return (a / String(row.b)).genericStr();
    case Op::Native: return a.nativeStr();
    case Op::FileName: return a.fileName();
    case Op::Stem: return a.fileName(Path::NO_EXTENSION);
    case Op::Extension: return a.extension();
    case Op::Parent: return a.parentDirectory().genericStr();
    case Op::Split: {
        // The bars keep the three parts apart in one string: C:/d/f.txt gives C:/d|f|txt.
        const auto [folder, name, extension] = a.split(Path::NO_EXTENSION);
        return folder.genericStr() + String(u"|") + name + String(u"|") + extension;
    }
    // The extension is taken as text and expected without a dot; .png would give f..png.
    case Op::ChangeExtension: return Ostrel::Io::changeExtension(a, String(row.b)).genericStr();
    case Op::IsAbsolute: return truth(a.isAbsolute());
    case Op::Normalized: return a.normalized().genericStr();
    case Op::RelativeTo: return a.getRelativeTo(b).genericStr();
    }
    // Reached just when op holds none of the enumerators.
    return String();
}

TEST(Path, EdgeCases) {
    Ostrel::Test::ScopedPrefix prefix; // drive paths below name nothing that exists
    Ostrel::Test::TempFolder empty;
    fs::create_directories(empty / "w/d"); // "../x" from here names nothing either
    // Declared after the temporary folder, so it is destroyed first and the process has left that
    // folder before its cleanup.
    WorkingFolder working(empty / "w/d");
    // In the RelativeTo rows the base counts as a file unless it ends in a slash: from C:/a/d the
    // folder is C:/a and the result b/c.txt, from C:/a/d/ it is C:/a/d and the result ../b/c.txt.
    // Among the Parent rows, "/" and "//server" are their own parents, so a loop that climbs
    // upwards must stop when the path no longer changes.
    const Row rows[] = {
        // separators and comparison
        {"backslashes become slashes", Op::Join, u"C:\\Dir\\file.txt", u"", u"C:/Dir/file.txt"},
        {"both spellings equal", Op::Equal, u"C:\\Dir\\file.txt", u"C:/Dir/file.txt", u"true"},
        {"native form", Op::Native, u"C:/Dir/file.txt", u"", u"C:\\Dir\\file.txt"},
        {"case ignored", Op::Equal, u"C:/A", u"c:/a", u"true"},
        {"trailing slash counts", Op::Equal, u"C:/a/", u"C:/a", u"false"},
        {"empty paths equal", Op::Equal, u"", u"", u"true"},
        {"non-ASCII case ignored", Op::Equal, u"C:/\u00C4rger", u"c:/\u00E4RGER", u"true"},
        {"a < B", Op::Less, u"a", u"B", u"true"},
        {"A < b", Op::Less, u"A", u"b", u"true"},
        {"B not < a", Op::Less, u"B", u"a", u"false"},
        {"prefix is less", Op::Less, u"ab", u"abc", u"true"},
        {"equal is not less", Op::Less, u"C:/A", u"c:/a", u"false"},
        // joining
        {"empty left", Op::Join, u"", u"x", u"x"},
        {"drive", Op::Join, u"C:", u"x", u"C:/x"},
        {"drive root", Op::Join, u"C:/", u"x", u"C:/x"},
        {"empty right", Op::Join, u"a", u"", u"a"},
        {"no separator removed", Op::Join, u"a/", u"/b", u"a//b"},
        {"joined text converted", Op::JoinText, u"a", u"b\\c", u"a/b/c"},
        // fileName and extension
        {"file name", Op::FileName, u"C:/d/f.txt", u"", u"f.txt"},
        {"stem", Op::Stem, u"C:/d/f.txt", u"", u"f"},
        {"after trailing slash", Op::FileName, u"a/b/", u"", u""},
        {"bare server", Op::FileName, u"//server", u"", u""},
        {"share", Op::FileName, u"//server/share", u"", u"share"},
        {"rooted", Op::FileName, u"/x", u"", u"x"},
        {"no folder", Op::FileName, u"file", u"", u"file"},
        {"dot file stem", Op::Stem, u".cfg", u"", u".cfg"},
        {"dot in folder", Op::Stem, u"a.b/c", u"", u"c"},
        {"double extension stem", Op::Stem, u"a.tar.gz", u"", u"a.tar"},
        {"last extension", Op::Extension, u"a.tar.gz", u"", u"gz"},
        {"dot file has none", Op::Extension, u".cfg", u"", u""},
        {"trailing dot", Op::Extension, u"a.", u"", u""},
        {"dot in folder has none", Op::Extension, u"a.b/c", u"", u""},
        {"empty has none", Op::Extension, u"", u"", u""},
        // parentDirectory
        {"empty parent", Op::Parent, u"", u"", u""},
        {"no folder parent", Op::Parent, u"file", u"", u""},
        {"drive file", Op::Parent, u"C:/x", u"", u"C:"},
        {"drive root parent", Op::Parent, u"C:/", u"", u"C:"},
        {"rooted parent", Op::Parent, u"/x", u"", u"/"},
        {"root parent", Op::Parent, u"/", u"", u"/"},
        {"trailing slash parent", Op::Parent, u"a/b/", u"", u"a/b"},
        {"server parent", Op::Parent, u"//server", u"", u"//server"},
        {"server slash parent", Op::Parent, u"//server/", u"", u"//server"},
        {"share parent", Op::Parent, u"//server/share", u"", u"//server"},
        {"double slash parent", Op::Parent, u"//", u"", u"//"},
        // split and changeExtension
        {"split", Op::Split, u"C:/d/f.txt", u"", u"C:/d|f|txt"},
        {"change extension", Op::ChangeExtension, u"C:/d/f.txt", u"png", u"C:/d/f.png"},
        {"remove extension", Op::ChangeExtension, u"C:/d/f.txt", u"", u"C:/d/f"},
        {"change bare name", Op::ChangeExtension, u"f.txt", u"png", u"f.png"},
        {"extension with dot", Op::ChangeExtension, u"f.txt", u".png", u"f..png"},
        // isAbsolute
        {"drive absolute", Op::IsAbsolute, u"C:/x", u"", u"true"},
        {"drive-relative absolute", Op::IsAbsolute, u"C:x", u"", u"true"},
        {"rooted absolute", Op::IsAbsolute, u"/x", u"", u"true"},
        {"share absolute", Op::IsAbsolute, u"//srv/shr", u"", u"true"},
        {"empty relative", Op::IsAbsolute, u"", u"", u"false"},
        {"name relative", Op::IsAbsolute, u"x", u"", u"false"},
        {"dot relative", Op::IsAbsolute, u"./x", u"", u"false"},
        // lexical normal form of paths that do not exist
        {"dots", Op::Normalized, u"C:/a/./b/../c", u"", u"C:/a/c"},
        {"up one", Op::Normalized, u"C:/a/../x", u"", u"C:/x"},
        {"up two", Op::Normalized, u"C:/a/b/../../x", u"", u"C:/x"},
        {"not above the root", Op::Normalized, u"C:/../x", u"", u"C:/x"},
        {"repeated separators", Op::Normalized, u"C:/a//b/", u"", u"C:/a/b/"},
        {"relative stays relative", Op::Normalized, u"a/../b", u"", u"b"},
        {"relative not above", Op::Normalized, u"../x", u"", u"x"},
        {"empty normalised", Op::Normalized, u"", u"", u""},
        {"share root kept", Op::Normalized, u"//srv/shr/a/../b", u"", u"//srv/shr/b"},
        {"long prefix root kept", Op::Normalized, u"//?/C:/a/../b", u"", u"//?/C:/b"},
        {"drive-relative", Op::Normalized, u"C:a/../b", u"", u"C:b"},
        {"rooted with a native working folder", Op::Normalized, u"/nonexistent-ostrel/x/../y", u"", u"/nonexistent-ostrel/y"},
        {"no root form matches", Op::Normalized, u"ab:c/./d", u"", u"ab:c/d"},
        // getRelativeTo
        {"sibling folder of a file", Op::RelativeTo, u"C:/a/b/c.txt", u"C:/a/d/e.txt", u"../b/c.txt"},
        {"folder with slash", Op::RelativeTo, u"C:/a/b/c.txt", u"C:/a/d/", u"../b/c.txt"},
        {"folder named as file", Op::RelativeTo, u"C:/a/b/c.txt", u"C:/a/d", u"b/c.txt"},
        {"up three", Op::RelativeTo, u"C:/a", u"C:/a/b/c/", u"../../../a"},
        {"up two to file", Op::RelativeTo, u"C:/a", u"C:/a/b/c", u"../../a"},
        {"other drive", Op::RelativeTo, u"D:/x", u"C:/y", u"D:/x"},
        {"relative base", Op::RelativeTo, u"C:/a/b", u"rel/base", u"C:/a/b"},
        {"relative self", Op::RelativeTo, u"rel/x", u"C:/a", u"rel/x"},
        {"case ignored", Op::RelativeTo, u"C:/A/x", u"c:/a/y", u"x"},
        {"non-ASCII case ignored", Op::RelativeTo, u"C:/\u00C4/x", u"c:/\u00E4/y", u"x"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // EXPECT lets the remaining rows run after a failure, and the trace gives the name of the
        // row.
        EXPECT_EQ(evaluate(row), String(row.expected));
    }
    // the stored text itself is generic, whatever was typed
    EXPECT_EQ(Path(String(u"C:\\Dir\\file.txt")).genericStr(), u"C:/Dir/file.txt");
    const String::CharBuffer<wchar_t> wide = Path(String(u"C:/d")).platformStr();
    EXPECT_EQ(std::wstring(wide.get()), L"C:\\d");
    // Counts the terminator: four characters and the zero. An empty path has size 0, so its buffer
    // must not be read as a terminated string.
    EXPECT_EQ(wide.getSize(), 5);
    EXPECT_EQ(Path().platformStr().getSize(), 0);
    EXPECT_EQ(std::wstring(Path::NATIVE_SEPARATOR), L"\\");
}

TEST(Path, RootedPathTakesTheWorkingFoldersDrive) {
    Ostrel::Test::ScopedPrefix prefix;
    // Under the prefix, drive_d stands for D: and unc/srv/shr for the share //srv/shr.
    fs::create_directories(prefix.path() + "/drive_d/work");
    fs::create_directories(prefix.path() + "/unc/srv/shr/work");
    {
        // The block ends the stay in this folder before the next one is entered.
        WorkingFolder working(prefix.path() + "/drive_d/work");
        EXPECT_EQ(Ostrel::Io::workingDirectory().genericStr(), u"D:/work");
        EXPECT_EQ(Path(String(u"/x/../y")).normalized().genericStr(), u"D:/y");
        // /a becomes D:/a, and the base D:/b counts as a file in D:/, which leaves a. Without the
        // drive from the working folder the two would have no common root.
        EXPECT_EQ(Path(String(u"/a")).getRelativeTo(Path(String(u"D:/b"))).genericStr(), u"a");
    }
    {
        WorkingFolder working(prefix.path() + "/unc/srv/shr/work");
        // On a share, the server and share names together take the place of the drive.
        EXPECT_EQ(Path(String(u"/x")).normalized().genericStr(), u"//srv/shr/x");
    }
}

TEST(Path, NormalizedNamesAnExistingFileAsStored) {
    Ostrel::Test::ScopedPrefix prefix;
    const std::string c = prefix.driveC();
    fs::create_directories(c + "/Windows/System32");
    fs::create_directory_symlink(c + "/Windows", c + "/winlink");
    // For a path that exists, the drive letter and each name come back in their stored spelling.
    EXPECT_EQ(Path(String(u"c:/WINDOWS/system32")).normalized().genericStr(), u"C:/Windows/System32");
    // The trailing separator is dropped here, while the table above keeps it for a path that
    // doesn't exist.
    EXPECT_EQ(Path(String(u"c:\\WINDOWS\\system32\\")).normalized().genericStr(), u"C:/Windows/System32");
    EXPECT_EQ(Path(String(u"//?/c:/windows")).normalized().genericStr(), u"//?/C:/Windows");
    // The link is followed, so the result names its target and winlink is gone from it.
    EXPECT_EQ(Path(String(u"C:/winlink/SYSTEM32")).normalized().genericStr(), u"C:/Windows/System32");
    EXPECT_EQ(Path(String(u"C:/")).normalized().genericStr(), u"C:/");
    // a missing name below an existing folder is lexical: spelled as given
    EXPECT_EQ(Path(String(u"c:/windows/./New")).normalized().genericStr(), u"c:/windows/New");

    Ostrel::Test::TempFolder native;
    fs::create_directories(native / "Real");
    // Compared with the canonical path because the temporary folder may itself be reached through
    // a link.
    EXPECT_EQ(utf8(Path(String::fromUtf8((native.path() + "/Real/.").c_str())).normalized().genericStr()),
              fs::canonical(native / "Real").string());
}

TEST(Path, OrderAndEqualityDoNotChangeWithTheLocale) {
    const char* saved = std::setlocale(LC_ALL, nullptr);
    // Copied at once, since a later call of setlocale may overwrite the string it returned.
    const std::string before = saved ? saved : "C";
    std::setlocale(LC_ALL, "C");
    // Filled under one locale and searched under another. If the order of paths depended on the
    // locale, the tree would no longer match its own comparison and at() would miss keys that are
    // there.
    std::map<Path, int> byPath;
    const char16_t* names[] = {u"C:/\u00C4", u"C:/b", u"C:/\u00E9t\u00E9", u"C:/\u0416", u"C:/Z"};
    for (int i = 0; i < 5; ++i)
        byPath[Path(String(names[i]))] = i;
    const bool equalBefore = Path(String(u"\u00C4")) == Path(String(u"\u00E4"));

    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr) << "the C.UTF-8 locale is needed";
    // Checked against the earlier answer first, then against true, so a failure tells a changed
    // result from one that was wrong from the start.
    EXPECT_EQ(Path(String(u"\u00C4")) == Path(String(u"\u00E4")), equalBefore);
    EXPECT_TRUE(equalBefore);
    // The keys are looked up in the other case, with Latin and Cyrillic letters, and must lead to
    // the index stored for the original spelling.
    EXPECT_EQ(byPath.at(Path(String(u"c:/\u00E4"))), 0);
    EXPECT_EQ(byPath.at(Path(String(u"c:/\u00C9T\u00C9"))), 2);
    EXPECT_EQ(byPath.at(Path(String(u"c:/\u0436"))), 3);
    EXPECT_EQ(byPath.at(Path(String(u"c:/z"))), 4);
    EXPECT_EQ(Ostrel::Io::toLowerCaseCopy(String(u"\u00C4B")), String(u"\u00E4b"));
    // The locale is shared by the whole process, so it is put back for the tests that run later.
    std::setlocale(LC_ALL, before.c_str());
}

} // namespace
