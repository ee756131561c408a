// Temporary names (distinct across threads and processes) and the whole-file helpers, with the
// faults they must not have: a full disk reported as success, a file of 2 GiB or more, and a file
// whose size is not what reading finds.

#include "ostrellib/io/filehelpers.h"
#include "ostrellib/io/filesystem.h"
#include "tests/support/ostrelmatchers.h"
#include "tests/support/tempfolder.h"
#include "tests/support/utf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program. The process test copies it to build its children's
// environment.
extern char** environ;

using namespace Ostrel;
using namespace Ostrel::Io;
using testing::HasSubstr;
using Ostrel::Test::utf8;

namespace {

// Stops at the first zero byte, which is enough for the paths and messages passed here.
String text(const std::string& utf8) { return String::fromUtf8(utf8.c_str()); }

std::string fileContent(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string content;
    char buffer[4096];
    // The last block usually comes up short and makes read fail, so gcount decides whether a tail
    // is left: 5000 bytes arrive as 4096, then 904, then 0. No size is asked for beforehand, which
    // the sysfs test relies on. A file that cannot be opened gives an empty string.
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0)
        content.append(buffer, size_t(file.gcount()));
    return content;
}

void writeFile(const std::string& path, const std::string& content) {
    // The temporary stream is closed at the end of the statement, so the content is in the file
    // when the function returns.
    std::ofstream(path, std::ios::binary) << content;
}

// One to four upper-case hexadecimal digits, then the extension (with its dot, or empty).
bool isSystemName(const std::string& name, const std::string& extension) {
    // With the extension .tmp the whole name must be 5 to 8 characters long. The length is tested
    // first, so the subtraction in the comparison cannot wrap around.
    if (name.size() < extension.size() + 1 || name.size() > extension.size() + 4 ||
        name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
        return false;
    for (size_t i = 0; i < name.size() - extension.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i])) || std::islower(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

// Even rounds make files and must succeed, so each worker returns at least 75 names, the lower
// bound used by the tests below.
constexpr int kNamesPerWorker = 150;
// The parent test sets this variable and the disabled child test reads it, so both must use the
// same name.
constexpr const char* kChildFolderVariable = "OSTREL_TEMPNAMES_CHILD_FOLDER";

// Asks kNamesPerWorker times in folder, alternating files and folders, and returns the names made.
// A folder's name is freed for a moment between deleting the system's file and making the folder,
// so a call may fail when another caller takes that name; calls that succeed never share a name.
std::vector<std::string> makeNames(const Path& folder) {
    std::vector<std::string> names;
    for (int i = 0; i < kNamesPerWorker; ++i) {
        const Expected<Path, String> made =
            i % 2 ? createRandomNamedDirectory(folder) : createRandomNamedFile(folder, String(u"tmp"));
        if (made)
            names.push_back(utf8(*made));
        else if (i % 2 == 0)
            ADD_FAILURE() << "a file name could not be made: " << made.error().toUtf8().get();
    }
    return names;
}

} // namespace

// Temporary names ----------------------------------------------------------------------------------

TEST(CreateRandomNamed, ExtensionVariants) {
    // The prefix maps C: to its drive_c folder, which is why results can be checked both as
    // C:/Temp names and as host paths.
    Ostrel::Test::ScopedPrefix prefix;
    std::filesystem::create_directories(prefix.path() + "/drive_c/Temp");
    const Path folder(String(u"C:/Temp"));
    const std::string host = prefix.path() + "/drive_c/Temp/";

    const Expected<Path, String> tmp = createRandomNamedFile(folder, String(u"tmp"));
    ASSERT_TRUE(tmp) << tmp.error();
    EXPECT_EQ(tmp->parentDirectory().genericStr(), String(u"C:/Temp"));
    EXPECT_TRUE(isSystemName(utf8(tmp->fileName()), ".tmp")) << utf8(*tmp);
    EXPECT_TRUE(std::filesystem::is_regular_file(host + utf8(tmp->fileName())));
    // The file is really created, empty, and so keeps its name taken.
    EXPECT_EQ(std::filesystem::file_size(host + utf8(tmp->fileName())), 0u);

    const Expected<Path, String> zip = createRandomNamedFile(folder, String(u"zip"));
    ASSERT_TRUE(zip) << zip.error();
    const std::string zipName = utf8(zip->fileName());
    ASSERT_TRUE(isSystemName(zipName, ".zip")) << zipName;
    EXPECT_TRUE(std::filesystem::is_regular_file(host + zipName));
    // Removing the last three letters keeps the dot, so 1A2B.zip is checked against 1A2B.tmp. The
    // file first made under the .tmp name must not stay beside the renamed one.
    EXPECT_FALSE(std::filesystem::exists(host + zipName.substr(0, zipName.size() - 3) + "tmp"));

    const Expected<Path, String> bare = createRandomNamedFile(folder, String());
    ASSERT_TRUE(bare) << bare.error();
    EXPECT_TRUE(isSystemName(utf8(bare->fileName()), "")) << utf8(*bare);
    EXPECT_TRUE(std::filesystem::is_regular_file(host + utf8(bare->fileName())));

    // "TMP" names the file itself, which exists on a file system that ignores case: the file stays
    const size_t before = std::distance(std::filesystem::directory_iterator(host), {});
    const Expected<Path, String> upper = createRandomNamedFile(folder, String(u"TMP"));
    ASSERT_FALSE(upper);
    const std::string message = upper.error().toUtf8().get();
    // Four backslashes in the literal are two in the regular expression and match one in the
    // message.
    EXPECT_THAT(message, testing::MatchesRegex("Cannot change the extension of the temporary file "
                                               "C:\\\\Temp\\\\[0-9A-F]{1,4}\\.tmp"));
    // The call fails but leaves its .tmp file behind, hence one entry more than before.
    EXPECT_EQ(size_t(std::distance(std::filesystem::directory_iterator(host), {})), before + 1);

    // No extension can be chosen for a folder; its name always ends in .tmp.
    const Expected<Path, String> folderMade = createRandomNamedDirectory(folder);
    ASSERT_TRUE(folderMade) << folderMade.error();
    EXPECT_TRUE(isSystemName(utf8(folderMade->fileName()), ".tmp"));
    EXPECT_TRUE(std::filesystem::is_directory(host + utf8(folderMade->fileName())));
    EXPECT_TRUE(std::filesystem::is_empty(host + utf8(folderMade->fileName())));
}

TEST(CreateRandomNamed, MissingFolderNamesItInWindowsForm) {
    Ostrel::Test::ScopedPrefix prefix;
    Ostrel::Test::TempFolder native;
    struct Row {
        const char* name;
        Path folder;
        std::string shown;
    };
    const Row rows[] = {
        {"drive", Path(String(u"C:/No/Such")), "C:\\No\\Such"},
        {"native", Path(text(native / "missing")), std::string(native / "missing")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string shown = row.shown;
        // Messages show backslashes even for a native path: /a/missing appears as \a\missing. The
        // drive row is already in that form and passes through unchanged.
        for (char& c : shown)
            if (c == '/')
                c = '\\';
        const Expected<Path, String> file = createRandomNamedFile(row.folder, String(u"zip"));
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error(), String(u"Failed to create random named file in ") + text(shown));
        const Expected<Path, String> folder = createRandomNamedDirectory(row.folder);
        ASSERT_FALSE(folder);
        EXPECT_EQ(folder.error(), String(u"Failed to create random named subdirectory in ") + text(shown));
    }
}

TEST(CreateRandomNamed, ThreadsNeverShareAName) {
    Ostrel::Test::ScopedPrefix prefix;
    Ostrel::Test::TempFolder folder;
    const Path path(text(folder.path()));
    constexpr int kThreads = 8;
    // The vector has its full size before a thread starts, and each thread assigns only its own
    // element, so no lock is needed. The index is captured by value because the loop goes on
    // changing it.
    std::vector<std::vector<std::string>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { results[size_t(t)] = makeNames(path); });
    for (std::thread& thread : threads)
        thread.join();
    std::set<std::string> all;
    size_t made = 0;
    for (const std::vector<std::string>& names : results) {
        // Folder calls may lose a race and return nothing, but the 75 file calls of each thread
        // may not.
        EXPECT_GE(names.size(), size_t(kNamesPerWorker / 2));
        made += names.size();
        all.insert(names.begin(), names.end());
    }
    // The set drops duplicates, so its size equals the total only if no name was handed out twice.
    EXPECT_EQ(all.size(), made);
    // what failed left nothing behind
    EXPECT_EQ(size_t(std::distance(std::filesystem::directory_iterator(folder.path()), {})), made);
}

// Run in child processes by the next test only.
TEST(CreateRandomNamedChild, DISABLED_MakeNames) {
    const char* folder = std::getenv(kChildFolderVariable);
    // The test makes sense only when started by the parent with the variable set; run by hand
    // without it, it fails here.
    ASSERT_NE(folder, nullptr);
    const std::vector<std::string> names = makeNames(Path(text(folder)));
    // The list goes beside the shared folder, not into it, because the parent counts that folder's
    // entries. The process id keeps the children's lists apart.
    std::ofstream out(std::string(folder) + "/../names-" + std::to_string(::getpid()));
    for (const std::string& name : names)
        out << name << "\n";
}

TEST(CreateRandomNamed, ProcessesNeverShareAName) {
    Ostrel::Test::ScopedPrefix prefix; // the children inherit it
    Ostrel::Test::TempFolder base;
    const std::string folder = base / "names";
    std::filesystem::create_directory(folder);
    // The environment array stores a pointer into this string, so the string has to live until the
    // children have been spawned.
    const std::string variable = std::string(kChildFolderVariable) + "=" + folder;
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry)
        environment.push_back(*entry);
    environment.push_back(const_cast<char*>(variable.c_str()));
    // Both the environment and the argument array must end with a null pointer.
    environment.push_back(nullptr);
    // On Linux this link names the running test program, which is started again with only the
    // child test selected. That test is disabled for normal runs, so the flag that runs disabled
    // tests is needed as well as the filter.
    std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const char* arguments[] = {self.c_str(), "--gtest_also_run_disabled_tests",
                               "--gtest_filter=CreateRandomNamedChild.DISABLED_MakeNames", nullptr};
    constexpr int kProcesses = 4;
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
        pid_t child = 0;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Descriptor 1 is standard output; sending it to /dev/null keeps the children's test
        // reports out of the parent's.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        // All children are spawned before the first is waited for, so that they can compete for
        // names at the same time.
        ASSERT_EQ(posix_spawn(&child, self.c_str(), &actions, nullptr, const_cast<char**>(arguments),
                              environment.data()),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The test program exits with a non-zero status when a test fails, so this carries over
        // failures recorded inside a child.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::string> all;
    size_t listed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(base.path())) {
        // Finding the text at position 0 is a prefix test. It skips the shared folder, whose name
        // lacks the hyphen.
        if (entry.path().filename().string().rfind("names-", 0) != 0)
            continue;
        std::ifstream names(entry.path());
        // The loop header counts every line while the set keeps distinct ones, so a name given to
        // two processes makes the numbers differ.
        for (std::string line; std::getline(names, line); ++listed)
            all.insert(line);
    }
    // At least 4 * 75 = 300 names, the file rounds of all the children.
    EXPECT_GE(listed, size_t(kProcesses * kNamesPerWorker / 2));
    EXPECT_EQ(all.size(), listed);
    // What lies on the disk must match what was reported: a failed folder call may not leave an
    // entry behind.
    EXPECT_EQ(size_t(std::distance(std::filesystem::directory_iterator(folder), {})), listed);
}

// Whole files ------------------------------------------------------------------------------------------

TEST(ReadBinaryFile, ContentEmptyAndMissingFiles) {
    Ostrel::Test::ScopedPrefix prefix;
    Ostrel::Test::TempFolder folder;
    std::string content;
    // The second term shifts the pattern from one block of 256 to the next: byte 0 is 0, byte 256
    // is 1793 modulo 256 = 1. Swapped or repeated blocks would therefore be noticed, which a plain
    // repeating pattern would hide.
    for (int i = 0; i < 70000; ++i)
        content += char(i * 7 + i / 256);
    writeFile(folder / "data.bin", content);
    writeFile(folder / "empty.bin", "");

    const Expected<Array<uint8_t>, String> data = readBinaryFile(Path(text(folder / "data.bin")));
    ASSERT_TRUE(data) << data.error();
    // The content holds zero bytes, so the string is built with an explicit length.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->data), size_t(data->size)), content);

    const Expected<Array<uint8_t>, String> empty = readBinaryFile(Path(text(folder / "empty.bin")));
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(empty->size, 0);

    const Path missing(text(folder / "missing.bin"));
    const Expected<Array<uint8_t>, String> none = readBinaryFile(missing);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), String(u"Cannot open/read/write file '") + missing.genericStr() + String(u"'"));
    // A folder is an error too, not an empty file.
    EXPECT_FALSE(readBinaryFile(Path(text(folder.path()))));
}

TEST(ReadBinaryFile, FileOfTwoGibibytesIsAnError) {
    Ostrel::Test::ScopedPrefix prefix;
    Ostrel::Test::TempFolder folder;
    const std::string path = folder / "huge.bin";
    {
        // The block creates an empty file and closes it before it is resized.
        std::ofstream file(path, std::ios::binary);
    }
    std::error_code error;
    // 2147483648 bytes are one more than a signed 32-bit integer can hold. The cast has to come
    // before the shift, which would otherwise overflow an int.
    std::filesystem::resize_file(path, uintmax_t(1) << 31, error); // sparse: no disk space needed
    if (error)
        GTEST_SKIP() << "cannot make a sparse file: " << error.message();
    const Expected<Array<uint8_t>, String> result = readBinaryFile(Path(text(path)));
    ASSERT_FALSE(result);
    EXPECT_THAT(std::string(result.error().toUtf8().get()), HasSubstr("too large"));
}

TEST(ReadBinaryFile, OnlyTheBytesReadCount) {
    Ostrel::Test::ScopedPrefix prefix;
    // sysfs reports a size of a page for texts of a few bytes: the size taken before the read is
    // not what the read finds, as with a file that shrinks in between
    const std::string path = "/sys/devices/system/cpu/online";
    // Sizes in sysfs depend on the system, so the test runs only where the reported size really
    // exceeds what a plain read finds.
    if (!std::filesystem::exists(path) || std::filesystem::file_size(path) <= fileContent(path).size())
        GTEST_SKIP() << "no sysfs file whose size exceeds its content";
    const Expected<Array<uint8_t>, String> result = readBinaryFile(Path(text(path)));
    ASSERT_TRUE(result) << result.error();
    // The result's size must be the number of bytes read; taking the size reported beforehand
    // would leave padding after the text.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(result->data), size_t(result->size)), fileContent(path));
}

TEST(ReadTextFile, LineEndsAndStreamErrors) {
    Ostrel::Test::ScopedPrefix prefix;
    Ostrel::Test::TempFolder folder;
    writeFile(folder / "crlf.txt", "a\r\nb\rc\nd\xc3\xa9");
    const Expected<String, String> lines = readTextFile(Path(text(folder / "crlf.txt")), UTF8);
    ASSERT_TRUE(lines) << lines.error();
    // CR LF, a lone CR and a lone LF each become one line feed, and the bytes C3 A9 decode to one
    // character.
    EXPECT_EQ(*lines, String(u"a\nb\nc\ndé"));

    // a byte-order mark of another encoding: the text stream's own message
    writeFile(folder / "utf16.txt", std::string("\xff\xfe" "a\0\r\0\n\0", 8));
    // The file starts with FF FE, the UTF-16 little-endian mark. The explicitly requested UTF-8 is
    // not silently overridden by it; the call fails.
    const Expected<String, String> mismatch = readTextFile(Path(text(folder / "utf16.txt")), UTF8);
    ASSERT_FALSE(mismatch);
    EXPECT_THAT(std::string(mismatch.error().toUtf8().get()), HasSubstr("does not match specified encoding"));
    // With detection the same mark selects the encoding, and the CR LF after the letter becomes
    // one line feed.
    const Expected<String, String> detected = readTextFile(Path(text(folder / "utf16.txt")), DETECT_ENCODING);
    ASSERT_TRUE(detected) << detected.error();
    EXPECT_EQ(*detected, String(u"a\n"));

    const Path missing(text(folder / "missing.txt"));
    const Expected<String, String> none = readTextFile(missing, UTF8);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), String(u"Cannot open/read/write file '") + missing.genericStr() + String(u"'"));
}

TEST(WriteWholeFile, ReplacesTheContentExactly) {
    Ostrel::Test::ScopedPrefix prefix;
    Ostrel::Test::TempFolder folder;
    const std::string path = folder / "out.bin";
    // The old content is longer than the new one, so a write that failed to truncate would leave
    // its tail visible.
    writeFile(path, std::string(1000, 'x'));
    const uint8_t bytes[] = {0, 1, 2, 0xFF, 0};
    writeBinaryFile(Path(text(path)), ArrayView<const uint8_t>(bytes, 5));
    EXPECT_EQ(fileContent(path), std::string("\0\1\2\xff\0", 5));
    // An empty view is valid and cuts the file to zero bytes.
    writeBinaryFile(Path(text(path)), {});
    EXPECT_EQ(fileContent(path), "");

    const Path textPath(text(folder / "out.txt"));
    writeTextFile(textPath, String(u"é\nb"), UTF8, TextOutputStream::WRITE_BYTE_ORDER_MARK);
    // Appending adds no second mark, and a line feed at the very start of the appended text is
    // still written as CR LF.
    writeTextFile(textPath, String(u"\nc"), UTF8, TextOutputStream::APPEND);
    EXPECT_EQ(fileContent(folder / "out.txt"), "\xef\xbb\xbf\xc3\xa9\r\nb\r\nc");
}

TEST(WriteWholeFile, FullDiskIsAFailure) {
    Ostrel::Test::ScopedPrefix prefix;
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    const Path full(String(u"/dev/full"));
    // Every write to /dev/full fails for lack of space. Ten bytes can wait in a buffer until the
    // file is flushed or closed, while a mebibyte is likely to fail during the write itself, so
    // errors at both moments have to be reported.
    const std::vector<uint8_t> small(10, 'a'), large(1 << 20, 'b');
    for (const std::vector<uint8_t>* bytes : {&small, &large}) {
        SCOPED_TRACE(bytes->size());
        EXPECT_THAT([&] { writeBinaryFile(full, ArrayView<const uint8_t>(bytes->data(), int64_t(bytes->size()))); },
                    Ostrel::Test::ThrowsOstrelException(HasSubstr("/dev/full")));
    }
    EXPECT_THROW(writeTextFile(full, String(u"text"), UTF8, {}), Exception);
    // a folder that does not exist cannot hold the file
    Ostrel::Test::TempFolder folder;
    // The parent folder is missing, so this fails on opening, before the single byte matters.
    EXPECT_THAT([&] { writeBinaryFile(Path(text(folder / "no/such.bin")), ArrayView<const uint8_t>(small.data(), 1)); },
                Ostrel::Test::ThrowsOstrelException(HasSubstr("Cannot open/read/write file")));
}
