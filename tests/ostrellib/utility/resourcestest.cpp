/*
 * Tests how a loaded module is found by its file path, and how Resources writes a module's
 * embedded resources to disk and hands back their paths. Two modules take part, the test program
 * and a small shared library, so that serving the wrong one shows up in the file contents. Each
 * test opens a ScopedPrefix before it touches the library. Where cleanup matters, the Resources
 * object lives in an inner block, and the checks after that block look at what its destructor left
 * on disk.
 */
#include "ostrellib/utility/resources.h"

#include "ostrellib/platform/modulehandle.h"
#include "ostrellib/utility/utils.h"
#include "tests/ostrellib/utility/resourceslib.h"
#include "tests/support/filetext.h"
#include "tests/support/ostrelmatchers.h"
#include "tests/support/scopedenv.h"
#include "tests/support/tempfolder.h"
#include "tests/support/utf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

using namespace Ostrel;
using Ostrel::Test::readText;
using Ostrel::Test::ScopedEnv;
using Ostrel::Test::ScopedPrefix;
using Ostrel::Test::TempFolder;
using Ostrel::Test::utf8;

namespace {

String text(const std::string& utf8Text) { return String::fromUtf8(utf8Text.c_str()); }

std::string source(const std::string& name) { return readText(std::string(OSTREL_UTILITY_TEST_DIR) + "/resources/" + name); }

// Asks the account database for the effective user, not the environment, and falls back to "User"
// when there is no entry. The temporary path expected below is built from this name, so it has to
// agree with the one the library uses.
std::string loginName() {
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_name : "User";
}

// The entries of a folder, sorted; empty for a folder that does not exist.
std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    // With an error code given, a folder that cannot be opened yields the end iterator instead of
    // an exception, so the loop does not run.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting lets the result be compared with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

const std::string kLibraryFile = OSTREL_RESOURCESLIB_FILE;

TEST(ModuleHandle, LooksModulesUpByFile) {
    ScopedPrefix prefix;
    const HINSTANCE library = WinApi::Detail::moduleOfAddress(resourcesLibAddress());
    // Any function defined in the program would do: loginName only lends its address here and is
    // not called.
    const HINSTANCE program = WinApi::Detail::moduleOfAddress(reinterpret_cast<const void*>(&loginName));
    ASSERT_NE(library, nullptr);
    // If both addresses gave the same module, the rows below could not tell a right answer from a
    // wrong one.
    ASSERT_NE(library, program);
    const Io::Path libraryPath = Utils::getModuleFilePath(resourcesLibAddress());
    const std::string fileName = std::filesystem::path(kLibraryFile).filename().string();
    ASSERT_EQ(utf8(libraryPath.fileName()), fileName);
    std::string upper = utf8(libraryPath.genericStr());
    // The parameter is unsigned char because toupper is undefined for negative values, which a
    // non-ASCII byte in a plain char can be.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    struct Row {
        const char* name;
        Io::Path path;
        HINSTANCE expected;
    };
    // A null handle means that no loaded module matches. Names must match whole: dropping the
    // first letter, as "libx.so" to "ibx.so", must find nothing.
    const Row rows[] = {
        {"the library's file", libraryPath, library},
        {"with backslashes", Io::Path(libraryPath.nativeStr()), library},
        {"in other case", Io::Path(text(upper)), library},
        {"its file name alone", Io::Path(text(fileName)), library},
        {"the program's file", Utils::getExecutableFilePath(), program},
        {"the empty path is the program", Io::Path(), program},
        {"a folder part must match too", Io::Path(text("/nowhere/" + fileName)), nullptr},
        {"no module", Io::Path(String(u"C:/Windows/none.dll")), nullptr},
        {"part of a file name", Io::Path(text(fileName.substr(1))), nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(WinApi::getModuleHandle(row.path), row.expected);
    }
}

TEST(Resources, DefaultFolderIsTheMachinesTemporaryFolder) {
    ScopedPrefix prefix;
    TempFolder elsewhere;
    // Points TMPDIR at an empty folder, which must still be empty at the end: the default location
    // comes from the prefix and not from this variable.
    ScopedEnv tmpdir("TMPDIR", elsewhere.path());
    const std::string temp = "C:/Users/" + loginName() + "/AppData/Local/Temp/";
    std::string folder;
    {
        Resources resources;
        const Optional<Io::Path> path = resources.getResourcePath(String(u"ProgramText"));
        ASSERT_TRUE(path);
        const std::string written = utf8(path->genericStr());
        // Has to stop the test on a mismatch, since substr below throws if the path is shorter
        // than the expected start.
        ASSERT_EQ(written.substr(0, temp.size()), temp) << written;
        const std::string generated = written.substr(temp.size());
        EXPECT_THAT(generated, testing::MatchesRegex("[0-9A-Fa-f]+\\.tmp/Resources/ProgramText"));
        // The same folder as seen by the host: C: lies at drive_c in the prefix. Of
        // "1A2B.tmp/Resources/ProgramText" only "1A2B.tmp" is kept, the folder that must vanish
        // with the object.
        folder = prefix.path() + "/drive_c/Users/" + loginName() + "/AppData/Local/Temp/" +
                 generated.substr(0, generated.find('/'));
        EXPECT_EQ(readText(folder + "/Resources/ProgramText"), source("program.txt"));
        EXPECT_EQ(entriesOf(elsewhere.path()), std::vector<std::string>());
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(Resources, NoTemporaryFolder) {
    ScopedPrefix prefix;
    ScopedEnv absent("OSTREL_TEST_ABSENT_FOLDERS", "TempPath");
    ScopedEnv temp("TEMP", nullptr);
    ScopedEnv tmp("TMP", nullptr);
    EXPECT_EQ(Ostrel::Test::messageOf([] { Resources resources; }), "Could not create temporary resources directory.");
    // a parent folder that cannot hold a new folder
    TempFolder folder;
    // A regular file as parent makes folder creation fail even for root, which missing write
    // permission would not.
    Ostrel::Test::writeText(folder / "file", "x");
    EXPECT_EQ(Ostrel::Test::messageOf([&] { Resources resources(Io::Path(), Io::Path(text(folder / "file"))); }),
              "Could not create temporary resources directory.");
}

TEST(Resources, EachModuleServesItsOwnFiles) {
    ScopedPrefix prefix;
    const Io::Path libraryPath = Utils::getModuleFilePath(resourcesLibAddress());
    const std::string fileName = std::filesystem::path(kLibraryFile).filename().string();
    struct Row {
        const char* name;
        Io::Path module;
        bool library; // which module's resources it must serve
    };
    // The last row differs from getModuleHandle, which gives null for the same path, while
    // Resources falls back to the program.
    const Row rows[] = {
        {"the program (empty path)", Io::Path(), false},
        {"the library by its path", libraryPath, true},
        {"the library by its file name", Io::Path(text(fileName)), true},
        {"a path naming no loaded module gives the program", Io::Path(String(u"C:/Windows/none.dll")), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder parent;
        {
            Resources resources(row.module, Io::Path(text(parent.path())));
            const Optional<Io::Path> shared = resources.getResourcePath(String(u"Shared"));
            ASSERT_TRUE(shared);
            const std::string file = utf8(shared->genericStr());
            // Both modules have a resource called Shared, so only the content tells which one was
            // served.
            EXPECT_EQ(readText(file), source(row.library ? "library-shared.bin" : "program-shared.bin"));
            EXPECT_EQ(std::filesystem::path(file).parent_path().filename(), "Resources");
            // The layout is parent, generated folder, Resources, file: three steps up from the
            // file lead back to the parent.
            EXPECT_EQ(std::filesystem::path(file).parent_path().parent_path().parent_path(), parent.path());

            // asked again: the same path, and the file is not written again
            Ostrel::Test::writeText(file, "changed");
            const Optional<Io::Path> again = resources.getResourcePath(String(u"Shared"));
            ASSERT_TRUE(again);
            EXPECT_EQ(again->genericStr(), shared->genericStr());
            EXPECT_EQ(readText(file), "changed");

            // another module's name and unknown names write nothing
            EXPECT_EQ(resources.getResourcePath(String(row.library ? u"ProgramText" : u"LibraryText")).hasValue(), false);
            EXPECT_FALSE(resources.getResourcePath(String(u"NoSuchResource")));
            EXPECT_FALSE(resources.getResourcePath(String()));
            const std::string folder = std::filesystem::path(file).parent_path().string();
            EXPECT_EQ(entriesOf(folder), std::vector<std::string> {"Shared"});
        }
        // The file is removed although its content changed after it was written.
        EXPECT_EQ(entriesOf(parent.path()), std::vector<std::string>());
    }
}

TEST(Resources, EmptyResourceAndFoldersThatOthersUse) {
    ScopedPrefix prefix;
    TempFolder parent;
    std::string folder;
    {
        Resources resources(Io::Path(), Io::Path(text(parent.path())));
        // An empty resource still counts as found and gives a path, unlike an unknown name, which
        // gives none.
        const Optional<Io::Path> empty = resources.getResourcePath(String(u"Empty"));
        ASSERT_TRUE(empty);
        const std::string file = utf8(empty->genericStr());
        EXPECT_TRUE(std::filesystem::is_regular_file(file));
        EXPECT_EQ(std::filesystem::file_size(file), 0u);
        folder = std::filesystem::path(file).parent_path().string();
        Ostrel::Test::writeText(folder + "/other", "put here by someone else");
    }
    // the written file went; the folder with the other file stays, and so does its parent
    EXPECT_EQ(entriesOf(folder), std::vector<std::string> {"other"});
    EXPECT_EQ(entriesOf(std::filesystem::path(folder).parent_path().string()), std::vector<std::string> {"Resources"});
}

TEST(Resources, AFileThatCannotBeWrittenThrows) {
    ScopedPrefix prefix;
    TempFolder parent;
    Resources resources(Io::Path(), Io::Path(text(parent.path())));
    // The folder's name is generated, so a first successful call is needed to learn where the next
    // file would go.
    const Optional<Io::Path> path = resources.getResourcePath(String(u"ProgramText"));
    ASSERT_TRUE(path);
    const std::string folder = std::filesystem::path(utf8(path->genericStr())).parent_path().string();
    // a folder where the file should go
    std::filesystem::create_directory(folder + "/Shared");
    // A failed write throws and names the resource; an empty result is kept for names the module
    // does not have.
    EXPECT_THAT(Ostrel::Test::messageOf([&] { (void)resources.getResourcePath(String(u"Shared")); }), testing::HasSubstr("Shared"));
    // Resources leaves entries it did not write, so this folder must go before the destructor
    // runs, or its own folders would stay behind.
    std::filesystem::remove(folder + "/Shared");
}

} // namespace
