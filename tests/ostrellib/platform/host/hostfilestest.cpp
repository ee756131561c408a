/*
 * Runs the Windows-style file calls against a real folder tree and compares their effects with
 * what the host reports. Most tests set up files through host paths, act on them through "C:/" or
 * "//server" spellings, then check the result, the last error and what is left on disk. Files
 * opened here are held by pointer and handed to closeFile, which also reports a late write
 * failure. The last error and the working folder are state shared between calls, so tests reset or
 * restore them where a stale value could mislead.
 */
#include "ostrellib/platform/host/files.h"

#include "ostrellib/platform/host/host.h"
#include "ostrellib/platform/host/winerror.h"
#include "tests/support/command.h"
#include "tests/support/filetext.h"
#include "tests/support/tempfolder.h"
#include "tests/support/unprivileged.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace Ostrel::Host;
using Ostrel::Test::ScopedPrefix;
using Ostrel::Test::commandOutput;
using Ostrel::Test::TempFolder;
using Ostrel::Test::readText;
using Ostrel::Test::writeText;

// GoogleTest builds a new fixture object for every test, so each one starts with its own prefix
// member.
class HostFiles : public ::testing::Test {
protected:
    ScopedPrefix prefix;
    // Host path of the C: folder. It is initialised from prefix, so it has to stay declared after
    // it.
    std::string c = prefix.driveC();
};

TEST_F(HostFiles, NamesUnderTheDrivesIgnoreCaseAndCreatedNamesKeepTheirs) {
    writeText(c + "/Windows/System32/kernel.dll", "k");
    std::string final;
    ASSERT_TRUE(getFinalPathName("c:/WINDOWS/system32", final));
    EXPECT_EQ(final, "C:/Windows/System32");
    ASSERT_TRUE(getFinalPathName("c:\\windows\\SYSTEM32\\KERNEL.DLL", final));
    EXPECT_EQ(final, "C:/Windows/System32/kernel.dll");
    ASSERT_TRUE(getFinalPathName("C:/", final));
    EXPECT_EQ(final, "C:/");

    // Components found on disk take the disk's case, while the missing rest keeps the case given:
    // "windows" becomes "Windows", and "New/Deeper" stays as typed.
    EXPECT_EQ(resolvePath("c:/windows/New/Deeper"), c + "/Windows/New/Deeper");
    // the folder as spelled on disk: only the last name is looked up, a new one keeps its case
    EXPECT_EQ(resolvePath("C:/Windows/System32/KERNEL.dll"), c + "/Windows/System32/kernel.dll");
    EXPECT_EQ(resolvePath("C:/Windows/System32/New.dll"), c + "/Windows/System32/New.dll");
    // Unlike resolvePath, which also answers for a file about to be created, the final name exists
    // only for something that is on disk.
    EXPECT_FALSE(getFinalPathName("C:/Windows/System32/New.dll", final));
    ASSERT_TRUE(createDirectory("c:/windows/NewDir"));
    EXPECT_TRUE(fs::is_directory(c + "/Windows/NewDir"));
    // Shows that the new folder went into the existing "Windows". Taking "c:/windows" literally
    // would have made a second folder beside it on a case-sensitive file system.
    EXPECT_FALSE(fs::exists(c + "/windows"));

    // two spellings on disk: the exact one wins
    fs::create_directories(c + "/windows");
    // With both "Windows" and "windows" present, the exact spelling is preferred even though the
    // other sorts first.
    EXPECT_EQ(resolvePath("C:/windows"), c + "/windows");
    EXPECT_EQ(resolvePath("C:/WINDOWS"), c + "/Windows"); // "Windows" < "windows" in byte order

    // native paths keep their case
    TempFolder native;
    writeText(native / "Name", "x");
    EXPECT_EQ(getFileAttributes(native / "name"), INVALID_FILE_ATTRIBUTES_VALUE);
    EXPECT_NE(getFileAttributes(native / "Name"), INVALID_FILE_ATTRIBUTES_VALUE);
}

TEST_F(HostFiles, NamesGivenBackByTheSystemAreInDriveForm) {
    fs::create_directories(c + "/Work/Sub");
    fs::create_directory_symlink(c + "/Work/Sub", c + "/Link");
    std::string final;
    // The link is followed, and its target, a host path, is turned back into drive form with the
    // case found on disk.
    ASSERT_TRUE(getFinalPathName("C:/link", final));
    EXPECT_EQ(final, "C:/Work/Sub");

    fs::create_directories(prefix.path() + "/unc/Server/Share/Dir");
    ASSERT_TRUE(getFinalPathName("//server/share/dir", final));
    EXPECT_EQ(final, "//Server/Share/Dir");

    // The working folder belongs to the whole process, so it is put back before the test ends;
    // otherwise later relative paths would start inside this test's tree.
    const fs::path saved = fs::current_path();
    ASSERT_TRUE(setCurrentDirectory("c:/work/sub"));
    EXPECT_EQ(currentDirectory(), "C:/Work/Sub");
    EXPECT_EQ(resolvePath("../x"), c + "/Work/x");
    ASSERT_TRUE(setCurrentDirectory(saved.string()));
    // A folder outside the prefix has no drive form and is reported as the host path.
    EXPECT_EQ(currentDirectory(), saved.string());
}

TEST_F(HostFiles, MissingPathsAndBadNamesGiveWindowsErrors) {
    writeText(c + "/dir/file", "x");
    fs::create_directories(prefix.path() + "/unc/srv/shr");
    struct Row {
        const char* name;
        const char* path;
        unsigned long error;
    };
    // The error tells how far the path got. If the parent folder exists, only the file is missing;
    // if the parent is missing or is itself a file, the path is. For network paths, no share given
    // is a bad network path, and a share that is not there is a bad network name.
    const Row rows[] = {
        {"missing file in an existing folder", "C:/dir/nothing", ERROR_FILE_NOT_FOUND_CODE},
        {"missing folder", "C:/nodir/nothing", ERROR_PATH_NOT_FOUND_CODE},
        {"below a file", "C:/dir/file/x", ERROR_PATH_NOT_FOUND_CODE},
        {"drive without a folder", "Q:/x", ERROR_PATH_NOT_FOUND_CODE},
        {"wildcard in a name", "C:/dir/*", ERROR_INVALID_NAME_CODE},
        {"network root", "//", ERROR_BAD_NETPATH_CODE},
        {"server without share", "//srv/", ERROR_BAD_NETPATH_CODE},
        {"missing share", "//srv/other/x", ERROR_BAD_NET_NAME_CODE},
        {"missing below a share", "//srv/shr/x", ERROR_FILE_NOT_FOUND_CODE},
        {"empty path", "", ERROR_PATH_NOT_FOUND_CODE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears the code left by the row before, which could otherwise make this row pass without
        // the call setting anything.
        setLastError(0);
        EXPECT_EQ(getFileAttributes(row.path), INVALID_FILE_ATTRIBUTES_VALUE);
        EXPECT_EQ(lastError(), row.error);
    }
    EXPECT_EQ(getFileAttributes("C:/"), uint32_t(FILE_ATTRIBUTE_DIRECTORY_BIT));
    EXPECT_EQ(getFileAttributes("//srv/shr"), uint32_t(FILE_ATTRIBUTE_DIRECTORY_BIT));
    EXPECT_FALSE(createDirectory("C:/"));
    // Shares cannot be created this way: the "srv" folder exists, yet the call fails as for an
    // unknown share.
    EXPECT_FALSE(createDirectory("//srv/new"));
    EXPECT_EQ(lastError(), ERROR_BAD_NET_NAME_CODE);
}

TEST_F(HostFiles, AttributesOfFilesFoldersAndLinks) {
    writeText(c + "/f.txt", "abc");
    writeText(c + "/.hidden", "");
    fs::create_directories(c + "/d");
    fs::create_symlink(c + "/f.txt", c + "/filelink");
    fs::create_directory_symlink(c + "/d", c + "/dirlink");
    fs::create_symlink(c + "/gone", c + "/dangling");
    writeText(c + "/ro.txt", "r");
    // No write bit is left for anyone, which is what the read-only attribute is expected to
    // reflect.
    fs::permissions(c + "/ro.txt", fs::perms::owner_read | fs::perms::group_read);
    struct Row {
        const char* path;
        uint32_t attributes;
    };
    // The normal bit stands alone and appears just where no other attribute applies. Links are
    // described themselves and not through their target, so a dangling one still has attributes; a
    // link to a folder carries the folder bit as well.
    const Row rows[] = {
        {"C:/f.txt", FILE_ATTRIBUTE_NORMAL_BIT},
        {"C:/.hidden", FILE_ATTRIBUTE_HIDDEN_BIT},
        {"C:/d", FILE_ATTRIBUTE_DIRECTORY_BIT},
        {"C:/d/", FILE_ATTRIBUTE_DIRECTORY_BIT},
        {"C:/filelink", FILE_ATTRIBUTE_REPARSE_POINT_BIT},
        {"C:/dirlink", FILE_ATTRIBUTE_REPARSE_POINT_BIT | FILE_ATTRIBUTE_DIRECTORY_BIT},
        {"C:/dangling", FILE_ATTRIBUTE_REPARSE_POINT_BIT},
        {"C:/ro.txt", FILE_ATTRIBUTE_READONLY_BIT},
        {"C:/f.txt. ", FILE_ATTRIBUTE_NORMAL_BIT}, // Win32 ignores trailing dots and blanks
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(getFileAttributes(row.path), row.attributes);
    }
    EXPECT_EQ(getFileSize("C:/f.txt"), 3);
    // Size follows the link: 3 is the length of "abc" in f.txt, not the length of the link's own
    // text.
    EXPECT_EQ(getFileSize("C:/filelink"), 3);
    EXPECT_EQ(getFileSize("C:/d"), -1);
    EXPECT_EQ(getFileSize("C:/missing"), -1);

    FileIdentity a, b;
    ASSERT_TRUE(getFileIdentity("C:/F.TXT", a));
    ASSERT_TRUE(getFileIdentity("C:/filelink", b));
    // Identity is taken after following links, so a file and a link to it count as the same file.
    EXPECT_EQ(a.index, b.index);
    struct stat info {};
    ::stat((c + "/f.txt").c_str(), &info);
    EXPECT_EQ(a.index, uint64_t(info.st_ino));
    EXPECT_EQ(a.volume, uint64_t(info.st_dev));
    // Folders have no identity through this call.
    EXPECT_FALSE(getFileIdentity("C:/d", a));
}

TEST_F(HostFiles, ParentThatDeniesAccessIsNotMissing) {
    // Only root can switch to another user, and root itself would not be stopped by the folder's
    // mode.
    if (!Ostrel::Test::runningAsRoot())
        GTEST_SKIP() << "needs root to drop to another user";
    TempFolder tree;
    ::chmod(tree.path().c_str(), 0755);
    // The outer folder is open to everyone and "closed" only to its owner. The other user
    // therefore gets as far as "closed" and is refused there, which must be told apart from a
    // missing file.
    fs::create_directories(tree / "closed");
    writeText(tree / "closed/f", "x");
    ::chmod((tree / "closed").c_str(), 0700);
    const std::string inside = tree / "closed/f";
    // The check runs as the other user and hands back its verdict as 0 or 1, so the expectation
    // itself is made out here.
    const int code = Ostrel::Test::asUnprivilegedUser([&] {
        return getFileAttributes(inside) == INVALID_FILE_ATTRIBUTES_VALUE && lastError() == ERROR_ACCESS_DENIED_CODE
                   ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
}

TEST_F(HostFiles, ReadOnlyFilesCannotBeDeletedReplacedOrWrittenEvenByRoot) {
    writeText(c + "/ro.txt", "keep");
    writeText(c + "/other.txt", "other");
    ::chmod((c + "/ro.txt").c_str(), 0444);

    // On Linux, deleting or replacing a file depends on the rights to its folder, and root passes
    // mode checks anyway. The refusal therefore has to come from looking at the file's own write
    // bits.
    EXPECT_FALSE(deleteFile("C:/ro.txt"));
    EXPECT_EQ(lastError(), ERROR_ACCESS_DENIED_CODE);
    EXPECT_EQ(openFile("C:/ro.txt", FileOpenMode::Write), nullptr);
    EXPECT_EQ(lastError(), ERROR_ACCESS_DENIED_CODE);
    EXPECT_EQ(openFile("C:/ro.txt", FileOpenMode::Append), nullptr);
    EXPECT_FALSE(moveFile("C:/other.txt", "C:/ro.txt", true));
    EXPECT_EQ(lastError(), ERROR_ACCESS_DENIED_CODE);
    EXPECT_EQ(readText(c + "/ro.txt"), "keep");
    EXPECT_EQ(readText(c + "/other.txt"), "other");

    // reading it, and moving it itself, work as on Windows
    File* file = openFile("C:/ro.txt", FileOpenMode::Read);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(closeFile(file));
    // Being read-only protects a file from being replaced, not from being renamed, so the same
    // file that was refused as a target is accepted as a source.
    EXPECT_TRUE(moveFile("C:/ro.txt", "C:/moved.txt", false));
    EXPECT_EQ(readText(c + "/moved.txt"), "keep");
}

TEST_F(HostFiles, FolderIsNotAFile) {
    fs::create_directories(c + "/d");
    // Read mode matters too: Linux lets a folder be opened for reading, so a plain open would
    // succeed where access denied is expected.
    for (FileOpenMode mode : {FileOpenMode::Read, FileOpenMode::Write, FileOpenMode::Append}) {
        setLastError(0);
        EXPECT_EQ(openFile("C:/d", mode), nullptr);
        EXPECT_EQ(lastError(), ERROR_ACCESS_DENIED_CODE);
    }
    EXPECT_FALSE(deleteFile("C:/d"));
    EXPECT_TRUE(fs::is_directory(c + "/d"));
    ASSERT_EQ(::mkfifo((c + "/pipe").c_str(), 0666), 0);
    EXPECT_FALSE(deleteFile("C:/pipe")); // only files and links are deleted
    EXPECT_TRUE(fs::exists(c + "/pipe"));
    uint64_t time = 0;
    // File times are given for files; a folder is refused.
    EXPECT_FALSE(getFileTime("C:/d", FileTimeKind::LastWrite, time));
}

TEST_F(HostFiles, PipeIsNotOpenedAsAFile) {
    ASSERT_EQ(::mkfifo((c + "/pipe").c_str(), 0666), 0);
    // Should an open wait for the pipe's other end, this thread provides one after a while, so
    // that the test fails instead of hanging.
    std::atomic<bool> done{false};
    // Opening a pipe for reading normally blocks until a writer appears. After 500 waits of 10 ms,
    // about five seconds, this thread opens the pipe for both reading and writing, which does not
    // block on Linux and releases a stuck open. It keeps that end open until the loop below has
    // finished.
    std::thread rescuer([&] {
        for (int i = 0; i < 500 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!done) {
            const int end = ::open((c + "/pipe").c_str(), O_RDWR | O_CLOEXEC);
            while (!done)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ::close(end);
        }
    });
    for (FileOpenMode mode : {FileOpenMode::Read, FileOpenMode::Write, FileOpenMode::Append}) {
        setLastError(0);
        File* file = openFile("C:/pipe", mode);
        // Expectations that do not return are used in this loop: leaving the test early would
        // destroy a thread that is still joinable, and that ends the program.
        EXPECT_EQ(file, nullptr) << "mode " << int(mode);
        EXPECT_EQ(lastError(), ERROR_ACCESS_DENIED_CODE);
        if (file)
            closeFile(file);
    }
    // Has to be set before the join, as the thread waits for it and would otherwise never end once
    // it holds the pipe open.
    done = true;
    rescuer.join();
    EXPECT_TRUE(fs::is_fifo(c + "/pipe"));
}

TEST_F(HostFiles, MoveNeverReplacesWithoutTheFlag) {
    writeText(c + "/a", "A");
    writeText(c + "/b", "B");
    // Without the flag an existing target is an error, and both files must keep their contents.
    EXPECT_FALSE(moveFile("C:/a", "C:/b", false));
    EXPECT_EQ(lastError(), ERROR_ALREADY_EXISTS_CODE);
    EXPECT_EQ(readText(c + "/a"), "A");
    EXPECT_EQ(readText(c + "/b"), "B");

    EXPECT_TRUE(moveFile("C:/a", "C:/b", true));
    EXPECT_FALSE(fs::exists(c + "/a"));
    EXPECT_EQ(readText(c + "/b"), "A");

    fs::create_directories(c + "/dir/sub");
    fs::create_directories(c + "/emptydir");
    EXPECT_FALSE(moveFile("C:/b", "C:/emptydir", true)); // a folder is never replaced
    // The host's rename would put a folder over an empty one, so this case has to be refused
    // separately.
    EXPECT_FALSE(moveFile("C:/dir", "C:/emptydir", true));
    EXPECT_TRUE(fs::is_directory(c + "/emptydir"));
    EXPECT_TRUE(moveFile("C:/dir", "C:/dir2", false));
    EXPECT_TRUE(fs::is_directory(c + "/dir2/sub"));
    EXPECT_FALSE(moveFile("C:/missing", "C:/x", false));
    EXPECT_EQ(lastError(), ERROR_FILE_NOT_FOUND_CODE);
}

TEST_F(HostFiles, DurableFlushAndWriteThroughMove) {
    writeText(c + "/db.xml", "old");
    // The usual way to replace a file durably: write a temporary, flush it to disk, close it, then
    // move it over the old one. Flushing first keeps the new name from pointing at data that has
    // not reached the disk.
    File* file = openFile("C:/db.tmp", FileOpenMode::Write);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(writeFile(*file, "new", 3));
    EXPECT_TRUE(flushFileBuffers(*file));
    EXPECT_EQ(readText(c + "/db.tmp"), "new"); // written out, not only buffered
    EXPECT_TRUE(closeFile(file));
    // The last argument asks for write-through. The target is looked up without case, so the move
    // replaces db.xml and leaves no second file named DB.XML.
    EXPECT_TRUE(moveFile("C:/db.tmp", "C:/DB.XML", true, true)); // the existing name, in other case
    EXPECT_EQ(readText(c + "/db.xml"), "new");
    EXPECT_FALSE(fs::exists(c + "/db.tmp"));

    // a read-only target is refused with write-through as without it
    writeText(c + "/other.tmp", "other");
    ::chmod((c + "/db.xml").c_str(), 0444);
    EXPECT_FALSE(moveFile("C:/other.tmp", "C:/db.xml", true, true));
    EXPECT_EQ(lastError(), ERROR_ACCESS_DENIED_CODE);
    EXPECT_EQ(readText(c + "/db.xml"), "new");

    // Every write to /dev/full fails for lack of space. One byte still fits in the buffer, so the
    // write succeeds and the error first shows when the buffer is flushed.
    File* full = openFile("/dev/full", FileOpenMode::Write);
    ASSERT_NE(full, nullptr);
    EXPECT_TRUE(writeFile(*full, "x", 1)); // buffered
    EXPECT_FALSE(flushFileBuffers(*full));
    EXPECT_EQ(lastError(), ERROR_DISK_FULL_CODE);
    closeFile(full);
}

TEST_F(HostFiles, MoveAcrossFileSystemsCopiesThenDeletes) {
    struct stat shm {}, tmp {};
    // A rename within one file system would succeed directly, so the copying path is tested only
    // when the two device numbers differ.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(prefix.path().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev)
        GTEST_SKIP() << "no second file system: /dev/shm and " << prefix.path() << " are one";
    TempFolder other("/dev/shm");
    const std::string source = other / "src.bin";
    // Byte i holds the low eight bits of i * 7, so i = 37 gives 259, stored as 3. A copy that is
    // cut short or filled with zeros will not compare equal.
    std::string payload(300000, '\0');
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = char(i * 7);
    writeText(source, payload);
    ::chmod(source.c_str(), 0640);
    // Access time comes first, modification time second. The odd 500 ns shows whether the copy
    // keeps more than whole seconds.
    const timespec times[2] = {{1000000000, 0}, {1200000000, 500}};
    ::utimensat(AT_FDCWD, source.c_str(), times, 0);

    writeText(c + "/target.bin", "existing");
    // The refusal must come without touching either file, although the move would be a copy and
    // not a rename.
    EXPECT_FALSE(moveFile(source, "C:/target.bin", false));
    EXPECT_EQ(lastError(), ERROR_ALREADY_EXISTS_CODE);
    EXPECT_EQ(readText(c + "/target.bin"), "existing");
    EXPECT_EQ(readText(source), payload);

    ASSERT_TRUE(moveFile(source, "C:/new.bin", false));
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(readText(c + "/new.bin"), payload);
    struct stat moved {};
    ::stat((c + "/new.bin").c_str(), &moved);
    // The mask removes the file type bits and leaves the permissions, which a copy has to carry
    // over explicitly, as it does the modification time.
    EXPECT_EQ(moved.st_mode & 07777, 0640u);
    EXPECT_EQ(moved.st_mtim.tv_sec, 1200000000);
    EXPECT_EQ(moved.st_mtim.tv_nsec, 500);

    writeText(source, "again");
    ASSERT_TRUE(moveFile(source, "C:/target.bin", true));
    EXPECT_EQ(readText(c + "/target.bin"), "again");
    // Searching backwards from position 0 can match only at the start of the name, so this is a
    // test for the prefix. It covers what the refused and the successful moves leave in the target
    // folder.
    for (const auto& entry : fs::directory_iterator(c))
        EXPECT_EQ(entry.path().filename().string().rfind(".ostrel-move", 0), std::string::npos) << "left a temporary";

    fs::create_directories(other / "folder");
    // Files are copied to another file system, folders are not: the move fails and names the
    // differing devices as the cause.
    EXPECT_FALSE(moveFile(other / "folder", "C:/folder", false));
    EXPECT_EQ(lastError(), ERROR_NOT_SAME_DEVICE_CODE);
}

TEST_F(HostFiles, RemovingAFolderLinkRemovesOnlyTheLink) {
    TempFolder outside;
    writeText(outside / "precious", "p");
    fs::create_directory_symlink(outside.path(), c + "/link");
    EXPECT_FALSE(deleteFile("C:/link")); // a folder link is a folder
    EXPECT_TRUE(removeDirectory("C:/link"));
    // Looks at the link itself. A plain exists would follow it, and so could not tell a removed
    // link from one whose target is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(c + "/link")));
    EXPECT_EQ(readText(outside / "precious"), "p");

    writeText(c + "/full/x", "x");
    EXPECT_FALSE(removeDirectory("C:/full"));
    EXPECT_EQ(lastError(), ERROR_DIR_NOT_EMPTY_CODE);
    // A file is refused with a different error than a folder that still has entries.
    EXPECT_FALSE(removeDirectory("C:/full/x"));
    EXPECT_EQ(lastError(), ERROR_DIRECTORY_CODE);
    EXPECT_FALSE(removeDirectory("C:/"));
}

TEST_F(HostFiles, ListingIsOrderedWithoutCaseAndLeavesOutUnspellableNames) {
    // The last three names are valid on the host but cannot be spelled in a Windows path. "\xff"
    // and "bad" are separate literals because b, a and d are hex digits and would be read as part
    // of the escape.
    for (const char* name : {"b.txt", "A.txt", "c", "\xc3\x84" "rger", "a:b", "trail.", "\xff" "bad"})
        writeText(c + "/list/" + name, "");
    fs::create_directories(c + "/list/Dir");
    fs::create_directory_symlink(c + "/list/Dir", c + "/list/dirlink");
    fs::create_symlink(c + "/list/none", c + "/list/dangling");
    std::vector<DirectoryEntry> entries;
    DirectoryId id;
    ASSERT_TRUE(listDirectory("c:/LIST", entries, &id));
    std::vector<std::string> names;
    for (const DirectoryEntry& entry : entries)
        names.push_back(entry.name);
    // Order is by lowered names: "dangling" comes before "Dir" because 'a' < 'i', and "Dir" before
    // "dirlink" because it is the shorter beginning. In byte order "Dir" would come second.
    const std::vector<std::string> expected{"A.txt", "b.txt", "c", "dangling", "Dir", "dirlink", "\xc3\x84" "rger"};
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(entries[4].isDirectory && !entries[4].isLink);
    // For a link, isDirectory describes the target and isLink the entry itself. The dangling link
    // therefore counts as a link but not as a folder.
    EXPECT_TRUE(entries[5].isDirectory && entries[5].isLink);
    EXPECT_TRUE(!entries[3].isDirectory && entries[3].isLink);
    struct stat info {};
    ::stat((c + "/list").c_str(), &info);
    EXPECT_EQ(id.inode, uint64_t(info.st_ino));
    EXPECT_EQ(id.device, uint64_t(info.st_dev));

    // Listing needs an existing folder: both a file and a missing name fail.
    EXPECT_FALSE(listDirectory("C:/list/b.txt", entries));
    EXPECT_FALSE(listDirectory("C:/nothing", entries));
}

TEST_F(HostFiles, FindFilesMatchesTheLastComponent) {
    for (const char* name : {"a.txt", "B.TXT", "c.dat"})
        writeText(c + "/d/" + name, "");
    // A failed search also gives an empty list, so the last error has to be read to learn why
    // nothing came back.
    auto names = [](const char* pattern) {
        std::vector<DirectoryEntry> entries;
        std::vector<std::string> result;
        if (findFiles(pattern, entries))
            for (const DirectoryEntry& entry : entries)
                result.push_back(entry.name);
        return result;
    };
    // The star matches "." and ".." as well, and they come before the names in the folder.
    EXPECT_EQ(names("C:/d/*"), (std::vector<std::string>{".", "..", "a.txt", "B.TXT", "c.dat"}));
    EXPECT_EQ(names("C:\\D\\*.txt"), (std::vector<std::string>{"a.txt", "B.TXT"}));
    EXPECT_EQ(names("C:/d/?.dat"), (std::vector<std::string>{"c.dat"}));
    // A pattern without wildcards still goes through the search and returns the name as spelled on
    // disk.
    EXPECT_EQ(names("C:/d/b.txt"), (std::vector<std::string>{"B.TXT"}));
    EXPECT_EQ(names("C:/*"), (std::vector<std::string>{"d"})); // a drive root has no "." and ".."
    EXPECT_TRUE(names("C:/d/*.png").empty());
    EXPECT_EQ(lastError(), ERROR_FILE_NOT_FOUND_CODE);
}

// Turns nanoseconds since 1970 into a Windows file time, which counts 100 ns steps from 1601; the
// constant is the distance between the two starts in those steps. 1600000000987654300 ns becomes
// 16000000009876543 steps, and with the offset 132444736009876543.
uint64_t fileTimeFromNs(const std::string& ns) {
    const long long value = std::stoll(ns);
    return uint64_t(value / 100 + 116444736000000000LL);
}

TEST_F(HostFiles, TimesAgreeWithPythonAndStatx) {
    writeText(c + "/t.txt", "t");
    const std::string host = c + "/t.txt";
    // Both nanosecond parts are multiples of 100, so the conversion to 100 ns steps loses nothing
    // and the times can be compared exactly.
    const timespec times[2] = {{1500000000, 123456700}, {1600000000, 987654300}};
    ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), times, 0), 0);

    uint64_t write = 0, access = 0, creation = 0;
    ASSERT_TRUE(getFileTime("C:/T.TXT", FileTimeKind::LastWrite, write));
    ASSERT_TRUE(getFileTime("C:/t.txt", FileTimeKind::LastAccess, access));
    ASSERT_TRUE(getFileTime("C:/t.txt", FileTimeKind::Creation, creation));
    // Python serves as an independent reader of the same times. It prints modification before
    // access, and the two are read back in that order.
    const std::string python = "python3 -c \"import os; s=os.stat('" + host + "'); print(s.st_mtime_ns, s.st_atime_ns)\"";
    std::istringstream stamps(commandOutput(python));
    std::string mtime, atime;
    stamps >> mtime >> atime;
    ASSERT_FALSE(mtime.empty()) << "python3 is needed";
    EXPECT_EQ(write, fileTimeFromNs(mtime));
    EXPECT_EQ(access, fileTimeFromNs(atime));

    struct statx info {};
    ASSERT_EQ(::statx(AT_FDCWD, host.c_str(), 0, STATX_BTIME | STATX_MTIME, &info), 0);
    // Not every file system records a birth time, and the mask tells whether this one did. Where
    // it is absent, the creation time is expected to equal the last write.
    if (info.stx_mask & STATX_BTIME) {
        // Moves the seconds to the 1601 start, scales them to 100 ns steps and adds the
        // nanoseconds in the same unit.
        const uint64_t birth = uint64_t(info.stx_btime.tv_sec + 11644473600LL) * 10000000u + info.stx_btime.tv_nsec / 100u;
        EXPECT_EQ(creation, birth);
        EXPECT_NE(creation, write); // birth time, not the modification time set above
    } else {
        EXPECT_EQ(creation, write);
    }
    EXPECT_FALSE(getFileTime("C:/missing", FileTimeKind::LastWrite, write));
}

TEST_F(HostFiles, OpenFilesReadWriteSeekAndAppend) {
    File* out = openFile("C:/data.bin", FileOpenMode::Write);
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(writeFile(*out, "hello world", 11));
    EXPECT_EQ(tellFile(*out), 11);
    // The last argument picks the origin: 0 is the start of the file and 2, used further down, its
    // end.
    ASSERT_TRUE(seekFile(*out, 0, 0));
    ASSERT_TRUE(writeFile(*out, "J", 1));
    ASSERT_TRUE(closeFile(out));
    EXPECT_EQ(readText(c + "/data.bin"), "Jello world");

    File* append = openFile("C:/DATA.BIN", FileOpenMode::Append);
    ASSERT_NE(append, nullptr);
    ASSERT_TRUE(seekFile(*append, 0, 2));
    // The end is at 11, the length of "Jello world", so append mode has kept the contents and the
    // next write extends them.
    EXPECT_EQ(tellFile(*append), 11);
    ASSERT_TRUE(writeFile(*append, "!", 1));
    ASSERT_TRUE(closeFile(append));
    EXPECT_EQ(readText(c + "/data.bin"), "Jello world!");

    File* in = openFile("C:/data.bin", FileOpenMode::Read);
    ASSERT_NE(in, nullptr);
    char buffer[32] = {};
    EXPECT_EQ(readFile(*in, buffer, 5), 5);
    // The end is noticed only by a read that runs short: 5 of 12 bytes were asked for and
    // delivered, then 32 are asked for and 7 come back. Seeking clears the mark again.
    EXPECT_FALSE(atEndOfFile(*in));
    EXPECT_EQ(readFile(*in, buffer, 32), 7);
    EXPECT_TRUE(atEndOfFile(*in));
    ASSERT_TRUE(seekFile(*in, -6, 2));
    EXPECT_FALSE(atEndOfFile(*in));
    EXPECT_EQ(readFile(*in, buffer, 32), 6);
    EXPECT_EQ(std::string(buffer, 6), "world!");
    // The target would lie before the start of the 12-byte file, so the seek fails.
    EXPECT_FALSE(seekFile(*in, -100, 1));
    EXPECT_FALSE(writeFile(*in, "x", 1));
    EXPECT_TRUE(closeFile(in));

    File* truncate = openFile("C:/data.bin", FileOpenMode::Write);
    ASSERT_NE(truncate, nullptr);
    ASSERT_TRUE(closeFile(truncate));
    // Opening for writing empties an existing file even if nothing is written.
    EXPECT_EQ(fs::file_size(c + "/data.bin"), 0u);
    EXPECT_EQ(openFile("C:/missing/x", FileOpenMode::Write), nullptr);
    EXPECT_EQ(lastError(), ERROR_PATH_NOT_FOUND_CODE);
}

TEST_F(HostFiles, ReadFlushAndCloseErrorsAreReported) {
    // reading the process's own memory at address 0 fails with EIO
    File* memory = openFile("/proc/self/mem", FileOpenMode::Read);
    ASSERT_NE(memory, nullptr);
    char buffer[16];
    // A failed read gives -1, which sets it apart from a short count at the end of the file; the
    // end mark must stay unset as well.
    EXPECT_EQ(readFile(*memory, buffer, sizeof buffer), -1);
    EXPECT_FALSE(atEndOfFile(*memory));
    closeFile(memory);

    File* full = openFile("/dev/full", FileOpenMode::Write);
    ASSERT_NE(full, nullptr);
    EXPECT_TRUE(writeFile(*full, "x", 1)); // buffered
    EXPECT_FALSE(flushFile(*full));
    EXPECT_EQ(lastError(), ERROR_DISK_FULL_CODE);
    closeFile(full);

    File* closing = openFile("/dev/full", FileOpenMode::Write);
    ASSERT_NE(closing, nullptr);
    writeFile(*closing, "y", 1);
    // The flush above left the same code behind, so without this reset the last check would pass
    // even if closing set no error.
    setLastError(0);
    // The byte is still in the buffer, so closing is the first moment the failure can show. A
    // caller that ignores this result would take lost data for written.
    EXPECT_FALSE(closeFile(closing));
    EXPECT_EQ(lastError(), ERROR_DISK_FULL_CODE);
}

} // namespace
