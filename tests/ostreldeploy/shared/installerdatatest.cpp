/*
 * Checks InstallerData by reading, listing, decoding and extracting entries from small packs that
 * the pack tool builds anew for each test. One pack is handed over as bytes in memory, others are
 * mounted from files under the prefix's drive C, and the order of mounting decides which entry
 * wins. Extraction targets are given as Windows names such as C:/Ostrel/x, while the outcome is
 * checked through the host path of the same file, so both views have to agree. The later tests
 * cover failure: a refused extraction must return an error, leave existing files as they were and
 * create no partial ones.
 */
#include "ostreldeploy/shared/installerdata.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/io/filesystem.h"

#include "tests/support/packtool.h"
#include "tests/support/command.h"
#include "tests/support/filetext.h"
#include "tests/support/programnames.h"
#include "tests/support/tempfolder.h"
#include "tests/support/utf8.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

using Ostrel::Array;
using Ostrel::ArrayView;
using Ostrel::Exception;
using Ostrel::Expected;
using Ostrel::InstallerData;
using Ostrel::String;
using Ostrel::Io::Path;
using Ostrel::Test::readText;
using Ostrel::Test::runCommand;
using Ostrel::Test::ScopedPrefix;
using Ostrel::Test::TempFolder;
using Ostrel::Test::utf8;
using Ostrel::Test::writeText;

namespace {

// Keeps a path with spaces as one shell argument. The text must not contain a single quote, which
// would end the quoting early.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The result must hold a value, since value() is called unchecked. The length is passed
// explicitly, so zero bytes inside an entry survive the conversion.
std::string bytesOf(const Expected<Array<uint8_t>, String>& read) {
    return std::string(reinterpret_cast<const char*>(read.value().data), size_t(read.value().size));
}

// A 2 x 2 RGB PNG written by Python's zlib: red, green on top; blue, white below.
const char* const kPngScript = R"(import struct, sys, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
rows = b'\x00\xff\x00\x00\x00\xff\x00' + b'\x00\x00\x00\xff\xff\xff\xff'
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 2, 2, 8, 2, 0, 0, 0))
png += chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b'')
open(sys.argv[1], 'wb').write(png)
)";

// A machine of its own with a memory pack (from tree "memory") and a second pack file (from tree
// "added"), both made by the pack tool.
class InstallerDataTest : public ::testing::Test {
protected:
    // Both trees hold a license.txt with different text, so a test can tell which pack answered.
    // The LUT files have distinct names, so each is found in one pack only.
    void SetUp() override {
        writeText(m_work / "memory/license.txt", "memory licence\n");
        writeText(m_work / "memory/LUT/a/one.cube", std::string(5000, 'x') + "memory lut");
        writeText(m_work / "memory/dependencies/lib.dll", "small");
        // Has the name of a picture but not its content, which gives ReadImageDecodesAPackedPng an
        // entry that can be found but not decoded.
        writeText(m_work / "memory/gui/broken.png", "not a picture");
        writeText(m_work / "added/license.txt", "added licence, longer than the other\n");
        writeText(m_work / "added/LUT/b/two.cube", "added lut");
        writeText(m_work / "png.py", kPngScript);
        // Python's open() creates no folders, so gui must exist before the script writes bg0.png
        // into it. The script in turn must finish before makePack, or the picture would be absent
        // from the pack.
        std::filesystem::create_directories(m_work / "memory/gui");
        ASSERT_EQ(runCommand("/usr/bin/python3 " + quoted(m_work / "png.py") + " " + quoted(m_work / "memory/gui/bg0.png")), 0);
        makePack("memory", m_work / "memory.pack");
        makePack("added", m_work / "added.pack");
        // the added pack lies on the machine, named in drive form
        std::filesystem::create_directories(drive("Temp"));
        std::filesystem::copy_file(m_work / "added.pack", drive("Temp/added.pack"));
        const std::string bytes = readText(m_work / "memory.pack");
        // Taken once here: a test that changes the memory tree and packs it again has to read the
        // new bytes itself, because memory() keeps showing these.
        m_memory.assign(bytes.begin(), bytes.end());
    }

    void makePack(const std::string& tree, const std::string& pack) {
        // A failed ASSERT_EQ returns from this helper only. The test is marked as failed, but
        // SetUp carries on with its next step.
        ASSERT_EQ(Ostrel::Test::packFolder(pack, m_work / tree, "--seed 7"), 0);
    }

    // The view owns nothing. It points into m_memory, which as a fixture member outlives the
    // InstallerData objects local to the test bodies.
    ArrayView<const uint8_t> memory() const { return ArrayView<const uint8_t>(m_memory.data(), int64_t(m_memory.size())); }
    // Gives the host path behind a drive name: drive("Temp/added.pack") is the file that
    // InstallerData is told to open as C:/Temp/added.pack.
    std::string drive(const std::string& path) const { return m_prefix.driveC() + "/" + path; }

    ScopedPrefix m_prefix;
    TempFolder m_work;
    std::vector<uint8_t> m_memory;
};

TEST_F(InstallerDataTest, ReadsTheMemoryPackFirstThenTheAddedPacks) {
    InstallerData data(memory());
    data.addPack(Path(u"C:/Temp/added.pack"));

    // license.txt is in both packs, so this text proves that the memory pack is asked first.
    // two.cube below is only in the added pack and shows the search moving on.
    EXPECT_EQ(bytesOf(data.readFile(Path(u"license.txt"))), "memory licence\n");
    EXPECT_EQ(bytesOf(data.readFile(Path(u"LUT/a/one.cube"))), std::string(5000, 'x') + "memory lut");
    EXPECT_EQ(bytesOf(data.readFile(Path(u"LUT/b/two.cube"))), "added lut");
    // A path that no pack holds is reported by an exception, not by an Expected without a value.
    EXPECT_THROW((void)data.readFile(Path(u"LUT/missing.cube")), Exception);

    std::vector<std::string> listed;
    for (const Path& file : data.getFiles(Path(u"LUT"), Ostrel::Io::RECURSIVE, {}))
        listed.push_back(utf8(file));
    // The comparison covers order as well as content: entries of both packs appear in one list,
    // with names that still start at the pack root.
    EXPECT_EQ(listed, (std::vector<std::string>{"LUT/a/one.cube", "LUT/b/two.cube"}));
}

TEST_F(InstallerDataTest, ReadImageDecodesAPackedPng) {
    InstallerData data(memory());
    Expected<Ostrel::Image, String> image = data.readImage(Path(u"gui/bg0.png"));
    ASSERT_TRUE(image) << utf8(image.error());
    EXPECT_EQ(image.value().descriptor().width, 2);
    EXPECT_EQ(image.value().descriptor().height, 2);
    // The script writes red then green as its first row and blue then white as its second. Column
    // 0 is therefore red at y = 1 and blue at y = 0, and checking both r and b would expose
    // flipped rows as well as swapped channels.
    const Ostrel::Rgb topLeft = image.value().getRgba(0, 1); // rows count from the bottom
    const Ostrel::Rgb bottomLeft = image.value().getRgba(0, 0);
    EXPECT_FLOAT_EQ(topLeft.r, 1.0f);
    EXPECT_FLOAT_EQ(topLeft.b, 0.0f);
    EXPECT_FLOAT_EQ(bottomLeft.b, 1.0f);
    EXPECT_FLOAT_EQ(bottomLeft.r, 0.0f);
    // The two failures differ: an entry that exists but does not decode yields an Expected without
    // a value, while a missing entry throws.
    EXPECT_FALSE(data.readImage(Path(u"gui/broken.png")));
    EXPECT_THROW((void)data.readImage(Path(u"gui/missing.png")), Exception);
}

TEST_F(InstallerDataTest, ExtractMakesTheFolderChainAndReplacesAFile) {
    InstallerData data(memory());
    const std::string existing = drive("Program Files/Ostrel/license.txt");
    // At 49 bytes this is longer than the 15 packed ones, so a replacement that failed to cut the
    // file would leave a visible tail.
    writeText(existing, "an older, longer licence text than the packed one");

    Expected<Path, String> first = data.extractFile(Path(u"C:/Program Files/Ostrel/deep/er/lib.dll"),
                                                    Path(u"dependencies/lib.dll"), false);
    ASSERT_TRUE(first) << utf8(first.error());
    EXPECT_EQ(utf8(first.value()), "C:/Program Files/Ostrel/deep/er/lib.dll");
    EXPECT_EQ(readText(drive("Program Files/Ostrel/deep/er/lib.dll")), "small");

    // The folder x does not exist on the drive, so x\.. has to be resolved in the text of the
    // path. The returned path is the normalised one, with forward slashes.
    Expected<Path, String> second =
        data.extractFile(Path(u"C:\\Program Files\\Ostrel\\x\\..\\license.txt"), Path(u"license.txt"), false);
    ASSERT_TRUE(second) << utf8(second.error());
    EXPECT_EQ(utf8(second.value()), "C:/Program Files/Ostrel/license.txt");
    EXPECT_EQ(readText(existing), "memory licence\n");
    EXPECT_FALSE(data.hasTemporaryFiles());
}

TEST_F(InstallerDataTest, ExtractFailuresNameTheTargetAsGiven) {
    InstallerData data(memory());
    std::filesystem::create_directories(drive("Ostrel/folder"));
    // Turned read-only by the chmod below. On a POSIX system the mode of a file does not stop a
    // rename over it, so the later check for "keep" matters in addition to the returned error.
    writeText(drive("Ostrel/readonly.txt"), "keep");
    ::chmod(drive("Ostrel/readonly.txt").c_str(), 0444);
    writeText(drive("Ostrel/file"), "in the way");

    struct Case {
        std::u16string target;
        std::u16string packed;
        // Only the beginning of the message is fixed. The text after it, which gives the reason,
        // is not compared.
        std::string start;
    };
    // The targets are a folder, a read-only file, a good target with a missing entry, and a path
    // that runs through a regular file. The third keeps its "\.\" in the message, unlike the
    // normalised path of a success. The fourth fails earlier, so its message names the folder and
    // not the file.
    const Case cases[] = {
        {u"C:/Ostrel/folder", u"license.txt", "Failed to install file C:\\Ostrel\\folder: "},
        {u"C:/Ostrel/readonly.txt", u"license.txt", "Failed to install file C:\\Ostrel\\readonly.txt: "},
        {u"C:/Ostrel/./new.txt", u"no/such/file.txt", "Failed to install file C:\\Ostrel\\.\\new.txt: "},
        {u"C:/Ostrel/file/sub/new.txt", u"license.txt", "Failed to create directory C:\\Ostrel\\file\\sub"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(String(c.target.c_str())));
        // Extracted as temporary on purpose: the check at the end then shows that a failed
        // extraction is not recorded for later deletion.
        Expected<Path, String> result = data.extractFile(Path(String(c.target.c_str())), Path(String(c.packed.c_str())), true);
        ASSERT_FALSE(result);
        const std::string message = utf8(result.error());
        EXPECT_EQ(message.substr(0, c.start.size()), c.start) << message;
        // rfind with position 0 is a starts-with test. The directory message is left out because
        // its expected start does not end in a colon that a reason must follow.
        if (c.start.rfind("Failed to install", 0) == 0) {
            EXPECT_GT(message.size(), c.start.size()) << "the reason follows";
        }
    }
    EXPECT_EQ(readText(drive("Ostrel/readonly.txt")), "keep");
    EXPECT_FALSE(std::filesystem::exists(drive("Ostrel/new.txt")));
    EXPECT_FALSE(data.hasTemporaryFiles());
}

TEST_F(InstallerDataTest, TemporaryFilesAndDownloadedPacksAreDeleted) {
    const std::string downloaded = drive("Temp/download.pack");
    // A separate copy, because the pack file itself is expected to be gone at the end of the test.
    std::filesystem::copy_file(m_work / "added.pack", downloaded);
    {
        InstallerData data(memory());
        data.addDownloadedPack(Path(u"C:/Temp/download.pack"));
        ASSERT_TRUE(data.extractFile(Path(u"C:/Temp/one.txt"), Path(u"license.txt"), true));
        ASSERT_TRUE(data.extractFile(Path(u"C:/Temp/kept.txt"), Path(u"license.txt"), false));
        EXPECT_TRUE(data.hasTemporaryFiles());
        // Deletes the extracted temporary files but leaves the downloaded pack mounted, which the
        // next extraction relies on: two.cube can only come from that pack.
        data.removeTemporaryFiles();
        EXPECT_FALSE(data.hasTemporaryFiles());
        EXPECT_FALSE(std::filesystem::exists(drive("Temp/one.txt")));

        ASSERT_TRUE(data.extractFile(Path(u"C:/Temp/two.cube"), Path(u"LUT/b/two.cube"), true));
        EXPECT_TRUE(std::filesystem::exists(downloaded));
    }
    // Leaving the block destroyed data, and with it went the downloaded pack and the temporary
    // file still recorded. kept.txt was extracted with false and stays.
    EXPECT_FALSE(std::filesystem::exists(downloaded));
    EXPECT_FALSE(std::filesystem::exists(drive("Temp/two.cube")));
    EXPECT_TRUE(std::filesystem::exists(drive("Temp/kept.txt")));
}

// A running copy of /bin/sleep stands for a program that runs from the install folder, a copy of
// zlib that Python has loaded for a library in use: neither can be replaced or deleted, and
// nothing of it changes; once the process has ended, it is an ordinary file again.
TEST_F(InstallerDataTest, AProgramOrLibraryInUseIsNotReplaced) {
    const Ostrel::Test::ProgramNamesLock programNames; // it runs a program named as the setup looks for
    writeText(m_work / "memory/DrServer.exe", "new program");
    makePack("memory", m_work / "memory.pack");
    const std::string bytes = readText(m_work / "memory.pack");
    // Must be declared before data, which is given only a view of these bytes.
    const std::vector<uint8_t> pack(bytes.begin(), bytes.end());
    InstallerData data(ArrayView<const uint8_t>(pack.data(), int64_t(pack.size())));

    const struct {
        const char* name;
        const char* source;
        bool library;
    } rows[] = {
        {"DrServer.exe", "/bin/sleep", false},
        {"libcopy.dll", "/usr/lib/x86_64-linux-gnu/libz.so.1", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (!std::filesystem::exists(row.source))
            continue;
        const std::string file = drive(std::string("Ostrel/DR Server/") + row.name);
        std::filesystem::create_directories(drive("Ostrel/DR Server"));
        std::filesystem::copy_file(row.source, file, std::filesystem::copy_options::overwrite_existing);
        const std::string before = readText(file);
        const std::string ready = m_work / "ready";
        // A marker left from an earlier row would end the wait below before the library is loaded.
        std::filesystem::remove(ready);
        const pid_t child = ::fork();
        // The child either becomes the program that holds the file or leaves through _exit, which
        // runs none of the destructors and exit handlers it shares with the test process.
        if (child == 0) {
            if (row.library) {
                // With -c, argv[1] is the library and argv[2] the marker. The marker is created
                // only after CDLL has returned, so its presence means that the library is mapped.
                const std::string script = "import ctypes, sys, time; ctypes.CDLL(sys.argv[1]); open(sys.argv[2], 'w').close(); time.sleep(30)";
                ::execl("/usr/bin/python3", "python3", "-c", script.c_str(), file.c_str(), ready.c_str(),
                        static_cast<char*>(nullptr));
            } else {
                ::execl(file.c_str(), row.name, "30", static_cast<char*>(nullptr));
            }
            ::_exit(127);
        }
        ASSERT_GT(child, 0);
        const std::string exe = "/proc/" + std::to_string(child) + "/exe";
        // Waits at most 1000 times 10 ms, about 10 seconds, well within the child's 30 second
        // sleep. For the program, /proc/<pid>/exe names the test binary until exec has succeeded
        // and the copy afterwards. A failed read_symlink gives an empty path, which does not
        // match.
        for (int i = 0; i < 1000; ++i) {
            std::error_code ignored;
            if (row.library ? std::filesystem::exists(ready) : std::filesystem::read_symlink(exe, ignored) == file)
                break;
            ::usleep(10000);
        }
        const Path target(String::fromUtf8((std::string("C:/Ostrel/DR Server/") + row.name).c_str()));
        Expected<Path, String> result = data.extractFile(target, Path(u"DrServer.exe"), false);
        // Both attempts are made while the child lives, and the child is killed and reaped before
        // the first ASSERT, since a failing ASSERT leaves the test and would leave the process
        // running. The reaping also ensures that the file is no longer in use when extraction is
        // tried again.
        const bool removed = Ostrel::Io::removeFile(target);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);

        ASSERT_FALSE(result);
        EXPECT_EQ(utf8(result.error()).rfind("Failed to install file C:\\Ostrel\\DR Server\\" + std::string(row.name) + ": ", 0), 0u)
            << utf8(result.error());
        EXPECT_FALSE(removed);
        EXPECT_EQ(readText(file), before);

        Expected<Path, String> after = data.extractFile(target, Path(u"DrServer.exe"), false);
        ASSERT_TRUE(after) << utf8(after.error());
        EXPECT_EQ(readText(file), "new program");
    }
}

// A pack file cut after it was mounted: the entry no longer holds the size its record gives.
TEST_F(InstallerDataTest, AShortEntryIsNeverInstalled) {
    InstallerData data(memory());
    const std::string added = drive("Temp/added.pack");
    data.addPack(Path(u"C:/Temp/added.pack"));
    // Only 12 bytes remain, while data still works from the records it read when the pack was
    // mounted.
    std::filesystem::resize_file(added, 12);

    // Reading may fail by throwing or by an Expected without a value; either is accepted, as long
    // as no content is returned. extractFile below has to return its error, because an exception
    // would fail the test.
    bool readWhole = false;
    try {
        readWhole = bool(data.readFile(Path(u"LUT/b/two.cube")));
    } catch (const Exception&) {
    }
    EXPECT_FALSE(readWhole);
    Expected<Path, String> result = data.extractFile(Path(u"C:/Ostrel/two.cube"), Path(u"LUT/b/two.cube"), false);
    ASSERT_FALSE(result);
    EXPECT_EQ(utf8(result.error()).rfind("Failed to install file C:\\Ostrel\\two.cube: ", 0), 0u) << utf8(result.error());
    EXPECT_FALSE(std::filesystem::exists(drive("Ostrel/two.cube")));
}

// The memory pack's entry does not inflate; the added pack holds the same path. Its bytes must not
// stand in for the damaged entry under the first pack's size.
TEST_F(InstallerDataTest, ADamagedEntryIsNotReadFromTheNextPack) {
    writeText(m_work / "damaged.recipe", "seed\t3\n"
                                         "record\tlicense.txt\t6\t15\t1\thex:789c00000000\n");
    // The raw command builds the pack from the recipe instead of a folder, which allows an entry
    // whose data does not match its record.
    ASSERT_EQ(runCommand(std::string(OSTREL_PACK_TOOL) + " raw " + quoted(m_work / "damaged.pack") + " " +
                         quoted(m_work / "damaged.recipe")),
              0);
    const std::string bytes = readText(m_work / "damaged.pack");
    const std::vector<uint8_t> damaged(bytes.begin(), bytes.end());
    InstallerData data(ArrayView<const uint8_t>(damaged.data(), int64_t(damaged.size())));
    data.addPack(Path(u"C:/Temp/added.pack"));

    // Falling through to the added pack would show up here as a success or as a file on the drive.
    Expected<Path, String> result = data.extractFile(Path(u"C:/Ostrel/license.txt"), Path(u"license.txt"), false);
    ASSERT_FALSE(result);
    EXPECT_EQ(utf8(result.error()).rfind("Failed to install file C:\\Ostrel\\license.txt: ", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(drive("Ostrel/license.txt")));
}

TEST_F(InstallerDataTest, AnUnmountablePackThrows) {
    const std::vector<uint8_t> garbage(64, 0x5a);
    // Mounting happens in the constructor, so unusable bytes are reported there and not at the
    // first read.
    EXPECT_THROW(InstallerData(ArrayView<const uint8_t>(garbage.data(), int64_t(garbage.size()))), Exception);
}

} // namespace
