/*
 * Runs the directory, system and combined file systems against real files on a temporary drive C:.
 * The fixture builds the same small tree for each test, and a test then asks a file system for
 * content, size, id, existence or listings and compares the answers with that tree or with the
 * free functions on full paths. CombinedVfs passes questions to its members in the order they were
 * added, so tests add them in a chosen order, with BrokenVfs standing in for a member that fails.
 */
#include "ostrellib/io/vfs.h"

#include "ostrellib/common/exception.h"
#include "tests/ostrellib/io/streampeers.h"
#include "tests/support/ostrelmatchers.h"
#include "tests/support/tempfolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace Ostrel;
using namespace Ostrel::Io;
using namespace Ostrel::Test;
using Ostrel::Test::ThrowsOstrelException;
using testing::HasSubstr;
using testing::StrEq;

Path P(const char16_t* text) { return Path(String(text)); }

// One read of at most 1024 bytes is enough for the short files of the fixture; anything longer
// would be cut off. The string is then shrunk to the count that read returned.
std::string contentOf(VirtualFileSystem& vfs, const Path& path) {
    AutoPtr<SeekableBinaryInputStream> in = vfs.openForReading(path);
    std::string text(1024, '\0');
    text.resize(size_t(in->read(text.data(), int64_t(text.size()))));
    return text;
}

// Keeps the order of the list but only the last part of each path, so files of the same name under
// different roots appear as equal entries.
std::vector<std::string> names(const Stack<Path>& paths) {
    std::vector<std::string> out;
    for (const Path& path : paths)
        out.push_back(path.fileName().toUtf8().get());
    return out;
}

// Creates the parent folders first, so a file can be placed at any depth; folders that already
// exist are no error.
void makeFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    writeBytes(path, bytesOf(text));
}

// Answers nothing: every question throws, as a damaged pack might.
class BrokenVfs : public VirtualFileSystem {
public:
    // Counts the attempts to open, which lets a test prove that this member was really asked
    // before the next one answered.
    int asked = 0;
    AutoPtr<SeekableBinaryInputStream> openForReading(const Path&) override {
        ++asked;
        throw Exception(String(u"broken member"));
    }
    bool fileExists(const Path&) const override { throw Exception(String(u"broken member")); }
    // Deliberately not an Ostrel exception: a handler for that type alone would let this one
    // through.
    uint64_t fileId(const Path&) const override { throw std::runtime_error("not even ours"); }
    // Size and listing do not throw; they give the answers for a file that is not there, -1 and an
    // empty list.
    int64_t fileSize(const Path&) const override { return -1; }
    Stack<Path> getFiles(const Path&, Flags<GetFiles>, ArrayView<const String>) override { return {}; }
};

class Vfs : public ::testing::Test {
protected:
    // a.txt exists in both folders with different lengths, 7 and 16 bytes, so its size alone tells
    // which member answered. secret.txt lies two levels above data/sub, the root used by the
    // escape test.
    Vfs() {
        makeFile(c + "/first/a.txt", "first a");
        makeFile(c + "/first/only-first.txt", "1");
        makeFile(c + "/second/a.txt", "second a, longer");
        makeFile(c + "/second/b.txt", "second b");
        makeFile(c + "/data/sub/x.bin", "x");
        makeFile(c + "/secret.txt", "outside every root");
    }

    SharedPtr<VirtualFileSystem> directory(const char16_t* root) {
        return SharedPtr<VirtualFileSystem>(makeShared<DirectoryVfs>(P(root)));
    }

    // Has to stay declared before the path below, which is initialized from it. Both are ready
    // before the constructor body creates the files.
    ScopedPrefix prefix;
    std::string c = prefix.driveC();
};

TEST_F(Vfs, EmptyCombinationKnowsNothing) {
    CombinedVfs none;
    EXPECT_FALSE(none.fileExists(P(u"a.txt")));
    EXPECT_EQ(none.fileSize(P(u"a.txt")), -1);
    EXPECT_TRUE(none.getFiles(P(u""), {}, {}).isEmpty());
    // Without members there is nobody to ask. Existence, size and listing have a value for "not
    // there", while an id and a stream do not, so these two throw and name the path as it was
    // given.
    EXPECT_THAT([&] { (void)none.fileId(P(u"a.txt")); }, ThrowsOstrelException(StrEq("Cannot open/read/write file 'a.txt'")));
    EXPECT_THAT([&] { (void)none.openForReading(P(u"a.txt")); },
                ThrowsOstrelException(StrEq("Cannot open/read/write file 'a.txt'")));
}

TEST_F(Vfs, CombinationAsksMembersInTheOrderAdded) {
    CombinedVfs both;
    both.addSystem(directory(u"C:/first"));
    both.addSystem(directory(u"C:/second"));
    EXPECT_EQ(contentOf(both, P(u"a.txt")), "first a");
    EXPECT_EQ(both.fileSize(P(u"a.txt")), 7);
    EXPECT_EQ(contentOf(both, P(u"b.txt")), "second b") << "a file only the later member has";
    EXPECT_EQ(both.fileSize(P(u"b.txt")), 8);
    EXPECT_TRUE(both.fileExists(P(u"only-first.txt")));
    // The expected id comes from the free function on the full path, so it also proves which
    // member's file was meant.
    EXPECT_EQ(both.fileId(P(u"a.txt")), fileId(P(u"C:/first/a.txt")));
    EXPECT_EQ(both.fileId(P(u"b.txt")), fileId(P(u"C:/second/b.txt")));
    EXPECT_EQ(names(both.getFiles(P(u""), {}, {})),
              (std::vector<std::string>{"a.txt", "only-first.txt", "a.txt", "b.txt"}))
        << "each member's list in member order, duplicates kept";

    CombinedVfs reversed;
    reversed.addSystem(directory(u"C:/second"));
    reversed.addSystem(directory(u"C:/first"));
    // The same two folders added the other way round give the other file, so only the order of
    // adding decides.
    EXPECT_EQ(contentOf(reversed, P(u"a.txt")), "second a, longer");
    EXPECT_EQ(reversed.fileSize(P(u"a.txt")), 16);
}

TEST_F(Vfs, FailingMembersAreSkippedWhereTheyMayBe) {
    // The test keeps its own pointer, as it reads the counter after the member has been handed
    // over.
    auto broken = makeShared<BrokenVfs>();
    CombinedVfs combined;
    combined.addSystem(SharedPtr<VirtualFileSystem>(broken));
    combined.addSystem(directory(u"C:/first"));
    EXPECT_EQ(contentOf(combined, P(u"a.txt")), "first a");
    EXPECT_EQ(broken->asked, 1);
    EXPECT_EQ(combined.fileId(P(u"a.txt")), fileId(P(u"C:/first/a.txt"))) << "any exception type is swallowed";
    // When no member can open the file, the combination throws its own error with the path asked
    // for; the "broken member" text of the first one is lost.
    EXPECT_THAT([&] { (void)combined.openForReading(P(u"nowhere.txt")); },
                ThrowsOstrelException(StrEq("Cannot open/read/write file 'nowhere.txt'")));
    // a.txt does exist in the second member, but the first one throws before that member can
    // answer.
    EXPECT_THAT([&] { (void)combined.fileExists(P(u"a.txt")); }, ThrowsOstrelException(StrEq("broken member")))
        << "fileExists passes member errors on";
}

TEST_F(Vfs, DirectoryJoinsItsRoot) {
    DirectoryVfs data(P(u"C:/data"));
    EXPECT_TRUE(data.fileExists(P(u"sub/x.bin")));
    EXPECT_TRUE(data.fileExists(P(u"sub\\x.bin")));
    EXPECT_EQ(data.fileSize(P(u"sub/x.bin")), 1);
    EXPECT_EQ(contentOf(data, P(u"sub/x.bin")), "x");
    EXPECT_EQ(data.fileId(P(u"sub/x.bin")), fileId(P(u"C:/data/sub/x.bin")));
    const Stack<Path> files = data.getFiles(P(u"sub"), {}, {});
    // ASSERT and not EXPECT, because the next line reads the first element.
    ASSERT_EQ(files.size, 1);
    EXPECT_STREQ(files[0].genericStr().toUtf8().get(), "C:/data/sub/x.bin") << "listed paths begin with the root";
    // Listing from the root finds the file one level down, and the folder "sub" itself is not
    // counted as an entry.
    EXPECT_EQ(data.getFiles(P(u""), RECURSIVE, {}).size, 1);
    EXPECT_EQ(data.fileSize(P(u"sub/missing")), -1);
    // The message holds the path after joining, with the root in front, and not the relative path
    // that was passed in.
    EXPECT_THAT([&] { (void)data.openForReading(P(u"sub/missing")); },
                ThrowsOstrelException(StrEq("Cannot open/read/write file 'C:/data/sub/missing'")));
    EXPECT_TRUE(data.fileExists(P(u"sub/../sub/./x.bin"))) << "\"..\" that stays inside is fine";
}

TEST_F(Vfs, DirectoryServesNothingAboveItsRoot) {
    DirectoryVfs data(P(u"C:/data/sub"));
    // Without this check the refusals below would prove little: the free function, which knows no
    // root, does reach the file by this path.
    ASSERT_TRUE(fileExists(P(u"C:/data/sub/../../secret.txt"))) << "the file is there to be reached";
    // From C:/data/sub two ".." lead to the drive. A real name adds a level, so behind "x.bin"
    // three are needed. In ".../. /../../secret.txt" the first two names vanish; counted as levels
    // they would give 2 - 2 = 0 and seem to stay inside, while the path really ends two levels
    // above the root.
    const char16_t* const escapes[] = {u"../../secret.txt", u"..\\..\\secret.txt", u"x.bin/../../../secret.txt",
                                       u"./../../secret.txt", u"..", u"../x.bin/..//../secret.txt",
                                       // names that lose their trailing dots and blanks vanish, so they
                                       // do not count as a level the next ".." can climb out of
                                       u".../. /../../secret.txt", u".. /.. /../../secret.txt",
                                       u"x.bin/.../ ./../../../secret.txt"};
    for (const char16_t* escape : escapes) {
        const Path path = P(escape);
        SCOPED_TRACE(path.genericStr().toUtf8().get());
        // An escaping path gets the same answers as a missing file: false, -1, an exception or an
        // empty list.
        EXPECT_FALSE(data.fileExists(path));
        EXPECT_EQ(data.fileSize(path), -1);
        EXPECT_THAT([&] { (void)data.openForReading(path); }, ThrowsOstrelException(HasSubstr("Cannot open/read/write file")));
        EXPECT_THAT([&] { (void)data.fileId(path); }, ThrowsOstrelException(HasSubstr("Cannot open/read/write file")));
        EXPECT_TRUE(data.getFiles(path, RECURSIVE, {}).isEmpty());
    }
}

TEST_F(Vfs, SystemUsesPathsUnchanged) {
    // There is no root to join or to stay below, so full paths go in, and the error message
    // repeats them as given.
    SystemVfs system;
    EXPECT_TRUE(system.fileExists(P(u"C:/first/a.txt")));
    EXPECT_EQ(system.fileSize(P(u"C:/first/missing.txt")), -1);
    EXPECT_EQ(contentOf(system, P(u"C:/second/b.txt")), "second b");
    EXPECT_THAT([&] { (void)system.openForReading(P(u"C:/first/missing.txt")); },
                ThrowsOstrelException(StrEq("Cannot open/read/write file 'C:/first/missing.txt'")));
    // The extension is written without its dot. The view only points at this String, so it needs a
    // name and must live until getFiles returns.
    const String txt(u"txt");
    EXPECT_EQ(names(system.getFiles(P(u"C:/second"), {}, ArrayView<const String>(&txt, 1))),
              (std::vector<std::string>{"a.txt", "b.txt"}));
}

} // namespace
