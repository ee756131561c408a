/*
 * Exercises the Ostrel::Io file calls against real files, using Windows-style paths such as
 * C:/a.txt on a POSIX host. Tests set up the disk through host paths, mostly below the fixture's
 * c. They then call the library with the C: spelling of the same place and check the outcome
 * through the host again, so a mapping error cannot cancel itself out. Expected failures come in
 * three forms, and the tests keep them apart: a false or empty result, an exception with a fixed
 * message, and a value such as -1.
 */
#include "ostrellib/io/filesystem.h"

#include "ostrellib/common/exception.h"
#include "tests/support/filetext.h"
#include "tests/support/tempfolder.h"
#include "tests/support/unprivileged.h"
#include "tests/support/utf8.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Ostrel;
using namespace Ostrel::Io;
using Ostrel::Test::ScopedPrefix;
using Ostrel::Test::TempFolder;
using Ostrel::Test::readText;
using Ostrel::Test::writeText;
using Ostrel::Test::utf8;

Path P(const char16_t* text) { return Path(String(text)); }
// Takes UTF-8 host paths, such as those below a TempFolder. It goes through c_str(), so the text
// ends at the first NUL.
Path P(const std::string& text) { return Path(String::fromUtf8(text.c_str())); }

// Keeps the order of the stack, so comparisons with the result check the listing order as well as
// the names.
std::vector<std::string> texts(const Stack<Path>& paths) {
    std::vector<std::string> result;
    for (const Path& path : paths)
        result.push_back(utf8(path));
    return result;
}

class FileSystem : public ::testing::Test {
protected:
    // Has to stay above c: members are initialised in the order of their declaration, and c calls
    // driveC() on it.
    ScopedPrefix prefix;
    std::string c = prefix.driveC();
};

TEST_F(FileSystem, ExistenceAndSizes) {
    writeText(c + "/f.txt", "abc");
    writeText(c + "/empty.txt", "");
    fs::create_directories(c + "/d");
    fs::create_symlink(c + "/f.txt", c + "/filelink");
    fs::create_directory_symlink(c + "/d", c + "/dirlink");
    // The target /gone is never created, so the link itself is there but has nothing to open.
    fs::create_symlink(c + "/gone", c + "/dangling");
    struct Row {
        const char16_t* path;
        bool file, dir, link, any;
        int64_t size;
        // Not the same as size <= 0. The dangling link has size -1 yet counts as not empty, while
        // a folder, also -1, counts as empty or missing.
        bool emptyOrMissing;
    };
    const Row rows[] = {
        {u"C:/f.txt", true, false, false, true, 3, false},
        {u"c:\\F.TXT", true, false, false, true, 3, false},
        {u"C:/empty.txt", true, false, false, true, 0, true},
        {u"C:/d", false, true, false, true, -1, true},
        {u"C:/d/", false, true, false, true, -1, true},
        {u"C:/filelink", true, false, true, true, 3, false},
        {u"C:/dirlink", false, true, true, true, -1, true},
        {u"C:/dangling", true, false, true, true, -1, false},
        {u"C:/missing", false, false, false, false, -1, true},
        {u"C:/missing/deeper", false, false, false, false, -1, true},
        {u"C:/f.txt/below", false, false, false, false, -1, true},
        {u"", false, false, false, false, -1, true},
        // an invalid name is "another failure": it reads as an existing folder, as on Windows
        {u"C:/a*b", false, true, true, true, -1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(utf8(String(row.path)));
        const Path path = P(row.path);
        EXPECT_EQ(fileExists(path), row.file);
        EXPECT_EQ(dirExists(path), row.dir);
        EXPECT_EQ(isLink(path), row.link);
        EXPECT_EQ(pathExists(path), row.any);
        EXPECT_EQ(fileSize(path), row.size);
        EXPECT_EQ(fileIsEmptyOrNonExistent(path), row.emptyOrMissing);
    }
    // The word struct is needed here, because stat is also the name of a function.
    struct stat info {};
    ::stat((c + "/f.txt").c_str(), &info);
    // The id is the inode number. ::stat follows links, and the next check wants the same number
    // through C:/filelink, so fileId has to follow them too.
    EXPECT_EQ(fileId(P(u"C:/F.txt")), uint64_t(info.st_ino));
    EXPECT_EQ(fileId(P(u"C:/filelink")), uint64_t(info.st_ino));
    try {
        fileId(P(u"C:\\missing.txt"));
        FAIL() << "no exception";
    } catch (const Exception& e) {
        // The path was given with a backslash, but the message shows it with a forward slash.
        EXPECT_STREQ(e.what(), "Cannot open/read/write file 'C:/missing.txt'");
    }
}

TEST_F(FileSystem, PathBehindAFolderThatDeniesAccessCountsAsAFolder) {
    // Besides switching users, root is normally not held back by permission bits, so the check has
    // to run as somebody else to be denied at all.
    if (!Ostrel::Test::runningAsRoot())
        GTEST_SKIP() << "needs root to drop to another user";
    // The top folder is opened to 0755 so that the other user gets as far as closed. Its mode 0700
    // is then what denies access.
    TempFolder tree;
    ::chmod(tree.path().c_str(), 0755);
    writeText(tree / "closed/f", "x");
    ::chmod((tree / "closed").c_str(), 0700);
    const Path inside = P(tree / "closed/f");
    // The callback reports by number: 1 means the queries gave other answers, 2 means createDirs
    // claimed success, 0 means both were as wanted.
    const int code = Ostrel::Test::asUnprivilegedUser([&] {
        // closed/f is really a plain file, but the caller cannot find that out. The expected
        // answers are the ones the row for C:/a*b has above: folder and link, not file.
        if (!(dirExists(inside) && isLink(inside) && pathExists(inside) && !fileExists(inside)))
            return 1;
        // a folder that cannot be confirmed is not reported as made
        return createDirs(inside / String(u"new")) ? 2 : 0;
    });
    EXPECT_EQ(code, 0);
}

TEST_F(FileSystem, CopyFile) {
    writeText(c + "/a.txt", "source");
    writeText(c + "/b.txt", "target");
    // An existing target without OVERWRITE is a plain false, not an exception, and its content
    // must be untouched.
    EXPECT_FALSE(copyFile(P(u"C:/a.txt"), P(u"C:/b.txt")));
    EXPECT_EQ(readText(c + "/b.txt"), "target");
    EXPECT_TRUE(copyFile(P(u"C:/a.txt"), P(u"C:/b.txt"), OVERWRITE));
    EXPECT_EQ(readText(c + "/b.txt"), "source");
    // There is no folder called new, so the host itself could not resolve new/.. here. The path
    // has to be shortened as text before it is opened.
    EXPECT_TRUE(copyFile(P(u"C:/a.txt"), P(u"C:/new/../c.txt")));
    EXPECT_EQ(readText(c + "/c.txt"), "source");

    // the same file under other names is left whole
    fs::create_symlink(c + "/a.txt", c + "/alias");
    // The same spelling, another case and a symlink. Opening the target for writing would empty
    // the source before it is read, so the content is checked after each copy.
    for (const char16_t* same : {u"C:/a.txt", u"c:/A.TXT", u"C:/alias"}) {
        SCOPED_TRACE(utf8(String(same)));
        EXPECT_TRUE(copyFile(P(u"C:/a.txt"), P(same), OVERWRITE));
        EXPECT_EQ(readText(c + "/a.txt"), "source");
    }

    try {
        copyFile(P(u"C:\\none.txt"), P(u"C:/d.txt"));
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Cannot open/read/write file 'C:/none.txt'");
    }
    // A missing source must not leave an empty target behind.
    EXPECT_FALSE(fs::exists(c + "/d.txt"));

    writeText(c + "/ro.txt", "read-only");
    ::chmod((c + "/ro.txt").c_str(), 0444);
    EXPECT_THROW(copyFile(P(u"C:/a.txt"), P(u"C:/ro.txt"), OVERWRITE), Exception);
    EXPECT_EQ(readText(c + "/ro.txt"), "read-only");

    // a full disk is reported, not a success
    EXPECT_THROW(copyFile(P(u"C:/a.txt"), P(u"/dev/full"), OVERWRITE), Exception);
}

TEST_F(FileSystem, MoveFile) {
    writeText(c + "/a", "A");
    writeText(c + "/b", "B");
    EXPECT_FALSE(moveFile(P(u"C:/a"), P(u"C:/b")));
    EXPECT_EQ(readText(c + "/a"), "A");
    EXPECT_EQ(readText(c + "/b"), "B");
    // C:/B finds the existing b, and the moved content ends up under the old spelling b, not in a
    // second file called B.
    EXPECT_TRUE(moveFile(P(u"C:/a"), P(u"C:/B"), OVERWRITE));
    EXPECT_EQ(readText(c + "/b"), "A");
    EXPECT_FALSE(fs::exists(c + "/a"));
    EXPECT_TRUE(moveFile(P(u"C:/b"), P(u"C:/sub/../moved")));
    EXPECT_EQ(readText(c + "/moved"), "A");

    struct stat shm {}, here {};
    // A rename does not work across devices, so this move needs a copy followed by a delete. Where
    // /dev/shm is absent or on the same device, the block is passed over without a message.
    if (::stat("/dev/shm", &shm) == 0 && ::stat(c.c_str(), &here) == 0 && shm.st_dev != here.st_dev) {
        TempFolder other("/dev/shm");
        writeText(other / "x", "X");
        // The refusal to replace a target must hold on this route too.
        EXPECT_FALSE(moveFile(P(other / "x"), P(u"C:/moved")));
        EXPECT_EQ(readText(c + "/moved"), "A");
        EXPECT_TRUE(moveFile(P(other / "x"), P(u"C:/moved"), OVERWRITE));
        EXPECT_EQ(readText(c + "/moved"), "X");
        EXPECT_FALSE(fs::exists(other / "x"));
    }
}

TEST_F(FileSystem, RemoveDirRecursiveStaysInsideItsTree) {
    TempFolder outside;
    writeText(outside / "keep/precious.txt", "p");
    writeText(outside / "single.txt", "s");
    writeText(c + "/tree/a.txt", "a");
    writeText(c + "/tree/sub/b.txt", "b");
    writeText(c + "/tree/sub/deeper/c.txt", "c");
    fs::create_directory_symlink(outside / "keep", c + "/tree/sub/outlink");
    fs::create_symlink(outside / "single.txt", c + "/tree/filelink");
    // Points back to the top of the tree, so a removal that followed links would walk in circles.
    fs::create_directory_symlink(c + "/tree", c + "/tree/sub/cycle");
    EXPECT_TRUE(removeDirRecursive(P(u"C:/tree")));
    EXPECT_FALSE(fs::exists(c + "/tree"));
    EXPECT_EQ(readText(outside / "keep/precious.txt"), "p");
    EXPECT_EQ(readText(outside / "single.txt"), "s");

    // a link given itself goes as a link
    fs::create_directory_symlink(outside / "keep", c + "/toplink");
    EXPECT_TRUE(removeDirRecursive(P(u"C:/toplink")));
    // symlink_status looks at the link itself. A plain fs::exists follows it, and would also say
    // false for a link left behind with its target gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(c + "/toplink")));
    EXPECT_EQ(readText(outside / "keep/precious.txt"), "p");

    writeText(c + "/stuck/ro.txt", "r");
    ::chmod((c + "/stuck/ro.txt").c_str(), 0444);
    // POSIX lets a 0444 file be deleted if its folder is writable, so this refusal cannot come
    // from the host's unlink. The library has to honour the read-only mode itself.
    EXPECT_FALSE(removeDirRecursive(P(u"C:/stuck")));
    EXPECT_TRUE(fs::exists(c + "/stuck/ro.txt"));
    EXPECT_FALSE(removeDirRecursive(P(u"C:/missing")));

    writeText(c + "/file.txt", "f");
    EXPECT_TRUE(removeFile(P(u"C:/FILE.txt")));
    EXPECT_FALSE(removeFile(P(u"C:/file.txt")));
    fs::create_directories(c + "/emptydir");
    EXPECT_TRUE(removeDir(P(u"C:/emptydir")));
}

// Writes down each notification as name plus path, so one log can show which observer was called
// and in what order.
class Recorder : public FileSystemObserver {
public:
    explicit Recorder(std::vector<std::string>& log, const char* name = "", bool throws = false)
        : m_log(log), m_name(name), m_throws(throws) {}
    void directoryCreated(const Path& path) override {
        m_log.push_back(m_name + utf8(path));
        // Thrown after the entry is logged, so the log still proves that the call took place.
        if (m_throws)
            throw Exception(String(u"observer failed"));
    }

private:
    // Only a reference: the vector must outlive the observer.
    std::vector<std::string>& m_log;
    std::string m_name;
    bool m_throws;
};

TEST_F(FileSystem, CreateDirsTellsTheObserversOfEveryFolderItMade) {
    std::vector<std::string> log;
    SharedPtr<FileSystemObserver> recorder = makeShared<Recorder>(log);
    registerFileSystemObserver(recorder);

    fs::create_directories(c + "/a");
    EXPECT_TRUE(createDirs(P(u"C:/a/b/c")));
    EXPECT_TRUE(fs::is_directory(c + "/a/b/c"));
    // a was there already and is not reported. The new folders come parent first, each with a
    // trailing slash.
    EXPECT_EQ(log, (std::vector<std::string>{"C:/a/b/", "C:/a/b/c/"}));

    log.clear();
    // Nothing is left to make for a folder that exists in another case, an empty path or a bare
    // drive. These succeed without a notification.
    EXPECT_TRUE(createDirs(P(u"c:\\A\\B")));
    EXPECT_TRUE(createDirs(P(u"")));
    EXPECT_TRUE(createDirs(P(u"C:")));
    EXPECT_TRUE(log.empty());

    writeText(c + "/f.txt", "x");
    EXPECT_FALSE(createDirs(P(u"C:/f.txt/x")));
    EXPECT_TRUE(log.empty());

    TempFolder native;
    EXPECT_TRUE(createDirs(P(native / "n1/n2")));
    // A host path outside the mapped drive is reported as it stands, not turned into a drive path.
    EXPECT_EQ(log, (std::vector<std::string>{native.path() + "/n1/", native.path() + "/n1/n2/"}));

    log.clear();
    // The share has to exist beforehand: createDirs makes folders below it but not the share
    // itself, as the noshare case shows.
    fs::create_directories(prefix.path() + "/unc/srv/shr");
    EXPECT_TRUE(createDirs(P(u"//srv/shr/x")));
    EXPECT_EQ(log, (std::vector<std::string>{"//srv/shr/x/"}));
    log.clear();
    EXPECT_FALSE(createDirs(P(u"//srv/noshare/x")));
    EXPECT_TRUE(log.empty());

    // a dead observer is not called; live ones are called in the order they registered
    std::vector<std::string> second;
    SharedPtr<FileSystemObserver> later = makeShared<Recorder>(second, "later:");
    registerFileSystemObserver(later);
    // Drops the test's own pointer. Registration alone must not keep an observer alive, or log
    // would receive C:/z/ below.
    recorder = nullptr;
    EXPECT_TRUE(createDirs(P(u"C:/z")));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(second, (std::vector<std::string>{"later:C:/z/"}));
}

TEST_F(FileSystem, ObserverThatThrowsStopsTheRest) {
    std::vector<std::string> log;
    SharedPtr<FileSystemObserver> thrower = makeShared<Recorder>(log, "first:", true);
    SharedPtr<FileSystemObserver> after = makeShared<Recorder>(log, "second:");
    registerFileSystemObserver(thrower);
    registerFileSystemObserver(after);
    // t1 is made and reported before t2 is tried. The exception leaves createDirs at that point,
    // so t1 stays, t2 is never made and the second observer hears nothing.
    EXPECT_THROW(createDirs(P(u"C:/t1/t2")), Exception);
    EXPECT_TRUE(fs::is_directory(c + "/t1"));
    EXPECT_FALSE(fs::exists(c + "/t1/t2"));
    EXPECT_EQ(log, (std::vector<std::string>{"first:C:/t1/"}));
}

TEST_F(FileSystem, ListingsAreDepthFirstAndEndOnLinkCycles) {
    for (const char* name : {"top.png", "Sub1/a.PNG", "Sub1/Deep/d.txt", "sub2/b.png", "sub2/c.jpg", "sub2/e.\xc3\x84PS"})
        writeText(c + "/pics/" + name, "");
    // Leads from sub2 back to pics. If it were entered, the same files would be listed again below
    // loop.
    fs::create_directory_symlink(c + "/pics", c + "/pics/sub2/loop");
    const std::vector<std::string> all = texts(getFiles(P(u"C:/pics"), RECURSIVE));
    // top folder first; then the sub-folder found last (sub2) before Sub1; every folder once
    const std::vector<std::string> expected{"C:/pics/top.png",    "C:/pics/sub2/b.png",      "C:/pics/sub2/c.jpg",
                                            "C:/pics/sub2/e.\xc3\x84PS", "C:/pics/Sub1/a.PNG", "C:/pics/Sub1/Deep/d.txt"};
    EXPECT_EQ(all, expected);

    struct Row {
        const char* name;
        Flags<GetFiles> flags;
        std::vector<String> extensions;
        std::vector<std::string> found;
    };
    // The extension of a file is compared in lower case, and so is the list unless
    // EXTENSIONS_AS_GIVEN is set. With that flag PNG finds nothing, not even a.PNG, while png
    // finds a.PNG and top.png.
    const std::vector<Row> rows = {
        {"lower-cased list", RECURSIVE, {String(u"PNG")}, {"C:/pics/top.png", "C:/pics/sub2/b.png", "C:/pics/Sub1/a.PNG"}},
        {"given upper-case", RECURSIVE | EXTENSIONS_AS_GIVEN, {String(u"PNG")}, {}},
        {"given lower-case", RECURSIVE | EXTENSIONS_AS_GIVEN, {String(u"png")}, {"C:/pics/top.png", "C:/pics/sub2/b.png", "C:/pics/Sub1/a.PNG"}},
        {"two extensions", RECURSIVE, {String(u"jpg"), String(u"TXT")}, {"C:/pics/sub2/c.jpg", "C:/pics/Sub1/Deep/d.txt"}},
        {"top folder only", {}, {String(u"png")}, {"C:/pics/top.png"}},
        {"non-ASCII folded by the fixed map", RECURSIVE, {String(u"\u00E4ps")}, {"C:/pics/sub2/e.\xc3\x84PS"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(texts(getFiles(P(u"C:/pics"), row.flags, ArrayView<const String>(row.extensions.data(), int64_t(row.extensions.size())))),
                  row.found);
    }
    EXPECT_EQ(texts(getDirs(P(u"C:/pics"))), (std::vector<std::string>{"C:/pics/Sub1", "C:/pics/sub2"}));
    // The sub-folders of one folder are listed together, then the last of them is opened first:
    // Sub1 and sub2, then loop from sub2, then Deep from Sub1. The link is listed but not entered.
    EXPECT_EQ(texts(getDirs(P(u"C:/pics"), RECURSIVE)),
              (std::vector<std::string>{"C:/pics/Sub1", "C:/pics/sub2", "C:/pics/sub2/loop", "C:/pics/Sub1/Deep"}));
    // A missing folder, or a file given as the folder, yields an empty list and no exception.
    EXPECT_TRUE(getDirs(P(u"C:/nothing"), RECURSIVE).isEmpty());
    EXPECT_TRUE(getFiles(P(u"C:/pics/top.png")).isEmpty());
}

TEST_F(FileSystem, WildcardsAndUniqueNames) {
    for (const char* name : {"a.txt", "b.TXT", "c.dat"})
        writeText(c + "/d/" + name, "");
    // A bare * also matches the . and .. entries, so callers that walk the result have to expect
    // them.
    EXPECT_EQ(texts(resolvePathWildcards(String(u"C:/d/*"))),
              (std::vector<std::string>{"C:/d/.", "C:/d/..", "C:/d/a.txt", "C:/d/b.TXT", "C:/d/c.dat"}));
    EXPECT_EQ(texts(resolvePathWildcards(String(u"C:\\d\\*.txt"))), (std::vector<std::string>{"C:/d/a.txt", "C:/d/b.TXT"}));
    EXPECT_TRUE(resolvePathWildcards(String(u"")).isEmpty());
    EXPECT_TRUE(resolvePathWildcards(String(u"C:/d/*.png")).isEmpty());

    writeText(c + "/u/a.txt", "");
    writeText(c + "/u/a (1).txt", "");
    writeText(c + "/u/readme", "");
    fs::create_directories(c + "/u/folder");
    struct Row {
        const char16_t* path;
        const char* unique;
    };
    // An existing folder does not count as taken. a.txt skips (1) because that file exists, and
    // gets (2). A.TXT meets the same files but keeps its own case. A name without an extension
    // ends in a dot once it is numbered.
    const Row rows[] = {
        {u"C:/u/missing.txt", "C:/u/missing.txt"},
        {u"C:/u/folder", "C:/u/folder"},
        {u"C:/u/a.txt", "C:/u/a (2).txt"},
        {u"C:/u/A.TXT", "C:/u/A (2).TXT"},
        {u"C:/u/readme", "C:/u/readme (1)."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.unique);
        EXPECT_EQ(getUniqueFileName(P(row.path)).genericStr(), row.unique);
    }
}

TEST_F(FileSystem, PruneDirectory) {
    auto make = [&](const char* name, size_t bytes) { writeText(c + "/logs/" + name, std::string(bytes, 'x')); };
    auto names = [](const Stack<Path>& paths) {
        std::vector<std::string> result;
        for (const Path& path : paths)
            result.push_back(utf8(path.fileName()));
        return result;
    };
    // created in this order, far enough apart for the file system's clock
    for (const char* name : {"old.log", "keep.log", "mid.log", "new.log"}) {
        make(name, 100);
        // Without the pause, files could share a time stamp, and OLDEST_FIRST would have no fixed
        // order to follow.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    make("other.txt", 100);

    PruneSubset logs;
    logs.extensions.push(String(u"LOG"));
    // The four logs hold 400 bytes, below the limit of 1000, so nothing is deleted.
    EXPECT_TRUE(pruneDirectory(P(u"C:/logs"), 1000, logs).isEmpty());

    PruneSubset keep = logs;
    keep.excludedNames.push(String(u"keep.log"));
    // With a limit of 0 each matching file is due. keep.log is excluded by name, KEEP_LAST spares
    // new.log as the last in age order, and old.log and mid.log go.
    const Stack<Path> deleted = pruneDirectory(P(u"C:/logs"), 0, keep, OLDEST_FIRST | KEEP_LAST);
    EXPECT_EQ(names(deleted), (std::vector<std::string>{"old.log", "mid.log"}));
    EXPECT_TRUE(fs::exists(c + "/logs/keep.log"));
    EXPECT_TRUE(fs::exists(c + "/logs/new.log"));
    EXPECT_TRUE(fs::exists(c + "/logs/other.txt"));

    // an excluded file frees nothing, so pruning goes on until the folder is below the limit
    // (listed first: keep.log, new.log, other.txt, all excluded; 320 bytes in all)
    make("x.log", 10);
    make("y.log", 10);
    PruneSubset big;
    big.excludedNames.push(String(u"keep.log"));
    big.excludedNames.push(String(u"new.log"));
    big.excludedNames.push(String(u"other.txt"));
    // Deleting x.log brings 320 down to 310, still above 305, and y.log brings it to 300. If a
    // skipped file of 100 bytes were counted as freed, the total would seem to be 220 and both
    // would stay.
    EXPECT_EQ(names(pruneDirectory(P(u"C:/logs"), 305, big)), (std::vector<std::string>{"x.log", "y.log"}));
}

TEST_F(FileSystem, TimeStampsAndWorkingFolder) {
    writeText(c + "/t.txt", "t");
    // utimensat takes the access time first and the modification time second.
    const timespec times[2] = {{1500000000, 100}, {1600000000, 700}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (c + "/t.txt").c_str(), times, 0), 0);
    const Optional<TimeStamp> write = getFileTimeStamp(P(u"C:/T.txt"), LAST_WRITE);
    const Optional<TimeStamp> access = getFileTimeStamp(P(u"C:/t.txt"), LAST_ACCESS);
    ASSERT_TRUE(write && access);
    // Counts steps of 100 ns from the year 1601, as Windows does. 11644473600 is the number of
    // seconds from there to 1970, and the 700 ns become the final 7.
    EXPECT_EQ(write->value, uint64_t(1600000000 + 11644473600LL) * 10000000u + 7);
    EXPECT_EQ(access->value, uint64_t(1500000000 + 11644473600LL) * 10000000u + 1);
    EXPECT_TRUE(*access < *write);
    EXPECT_FALSE(*write < *write);
    // Only its presence is checked, since utimensat cannot set a creation time.
    EXPECT_TRUE(getFileTimeStamp(P(u"C:/t.txt"), CREATION));
    EXPECT_FALSE(getFileTimeStamp(P(u"C:/missing"), LAST_WRITE));
    try {
        (void)getFileTimeStamp(P(u"C:/t.txt"), TimeStampType(3));
        FAIL() << "no exception";
    } catch (const Exception& e) {
        // The text is compared whole, including the path and the number in brackets, so it must
        // not be adapted to where the code now stands.
        EXPECT_STREQ(e.what(), "STOP@c:\\ostrel\\src\\ostrellib\\io\\filesystem.cpp(478)");
    }

    writeText(c + "/d/\xc3\xa4.txt", "");
    // The letter outside ASCII becomes an underscore and the slashes become backslashes. The file
    // has to exist, as the next check gets an empty result for one that does not.
    EXPECT_STREQ(getPathAs8BitCharacters(P(u"C:/d/\u00E4.txt")).get(), "C:\\d\\_.txt");
    EXPECT_TRUE(getPathAs8BitCharacters(P(u"C:/d/none.txt")).isEmpty());

    // The working folder belongs to the whole process, so it is put back at the end for later
    // tests. The checks in between are EXPECT rather than ASSERT, which would return before the
    // restore.
    const fs::path saved = fs::current_path();
    fs::create_directories(c + "/Work");
    EXPECT_TRUE(setWorkingDirectory(P(u"c:/work")));
    // Reports the folder's spelling on disk, Work, not the one that was passed in.
    EXPECT_EQ(workingDirectory().genericStr(), u"C:/Work");
    EXPECT_TRUE(setWorkingDirectory(P(u"C:/")));
    EXPECT_EQ(workingDirectory().genericStr(), u"C:/");
    EXPECT_FALSE(setWorkingDirectory(P(u"C:/missing")));
    fs::current_path(saved);
}

} // namespace
