// The standard folders in a fresh machine prefix, and their fallbacks through environment
// variables when the layer's test switch reports a known folder or the temporary path as absent.

#include "ostrellib/io/standardpaths.h"
#include "tests/support/scopedenv.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <pwd.h>
#include <string>
#include <unistd.h>

using namespace Ostrel;
using namespace Ostrel::Io;
using Ostrel::Test::ScopedEnv;

namespace {

// Effective user's login name, which the tests use as the profile folder under C:/Users. getpwuid
// returns null when the user has no passwd entry, and "User" then takes its place. The name is
// copied into the string before another lookup can overwrite the entry's storage.
std::string loginName() {
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_name : "User";
}

String text(const std::string& utf8) { return String::fromUtf8(utf8.c_str()); }

// One expectation: a function to call and either the path text or the error text it must give. An
// empty expected selects the error, so a row cannot ask for an empty path.
struct Row {
    const char* name;
    std::function<Expected<Path, String>()> get;
    std::string expected; // empty: the error alternative
    const char16_t* error = nullptr;
};

// Paths are compared as exact generic text, so a missing or extra trailing "/" fails a row. The
// ASSERT macros return from this function only, so a loop over rows goes on after a failed one.
void check(const Row& row) {
    SCOPED_TRACE(row.name);
    const Expected<Path, String> result = row.get();
    if (row.expected.empty()) {
        // The streamed part is evaluated only when the assertion fails, so the path is read only
        // when the result holds one.
        ASSERT_FALSE(result) << result->genericStr();
        EXPECT_EQ(result.error(), String(row.error));
    } else {
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(result->genericStr(), text(row.expected));
    }
}

// Every variable the functions may fall back on, unset, and the switch off.
struct CleanEnvironment {
    // Tests build this first and put their own values on top. Locals are destroyed in reverse
    // order, so a test's values go before this base does.
    ScopedEnv noSwitch {"OSTREL_TEST_ABSENT_FOLDERS", nullptr};
    ScopedEnv localAppData {"LOCALAPPDATA", nullptr};
    ScopedEnv programData {"ProgramData", nullptr};
    ScopedEnv programFiles {"ProgramFiles", nullptr};
    ScopedEnv temp {"TEMP", nullptr};
    ScopedEnv tmp {"TMP", nullptr};
};

} // namespace

TEST(StandardPaths, EveryFolderLiesInThePrefix) {
    Ostrel::Test::ScopedPrefix prefix;
    CleanEnvironment clean;
    // the Linux temporary folders are no folders of the machine
    ScopedEnv tmpdir("TMPDIR", "/tmp");
    // The temporary row still expects AppData/Local/Temp: these values must not win while the
    // system can name its temporary path.
    ScopedEnv temp("TEMP", "/tmp");
    ScopedEnv tmp("TMP", "/tmp");
    const std::string profile = "C:/Users/" + loginName();
    const Row rows[] = {
        {"userApplicationData", StandardPaths::userApplicationData, profile + "/AppData/Local"},
        {"systemApplicationData", StandardPaths::systemApplicationData, "C:/ProgramData"},
        {"ostrelData", StandardPaths::ostrelData, profile + "/AppData/Local/OstrelRenderer"},
        {"desktop", StandardPaths::desktop, profile + "/Desktop/"},
        {"programFiles64bit", StandardPaths::programFiles64bit, "C:/Program Files/"},
        {"iesBundle", StandardPaths::iesBundle, "C:/Program Files/Ostrel/ies"},
        {"lutBundle", StandardPaths::lutBundle, "C:/Program Files/Ostrel/lut"},
        {"materialBundle", StandardPaths::materialBundle, "C:/Program Files/Ostrel/materials"},
        {"optixData", StandardPaths::optixData, "C:/Program Files/Ostrel/optix"},
        {"temporary", StandardPaths::temporary, profile + "/AppData/Local/Temp"},
    };
    for (const Row& row : rows)
        check(row);
    // none of them makes the product's folders
    EXPECT_FALSE(std::filesystem::exists(prefix.path() + "/drive_c/Program Files/Ostrel"));
    EXPECT_FALSE(std::filesystem::exists(prefix.path() + "/drive_c/Users/" + loginName() + "/AppData/Local/OstrelRenderer"));
}

TEST(StandardPaths, VariablesAnswerForAbsentFolders) {
    Ostrel::Test::ScopedPrefix prefix;
    CleanEnvironment clean;
    // The disk has "Data" while LOCALAPPDATA below says "d:\data"; the expected "D:/Data" takes
    // its letter case from the disk.
    std::filesystem::create_directories(prefix.path() + "/drive_d/Data");
    std::filesystem::create_directories(prefix.path() + "/drive_c/Shared");
    Ostrel::Test::TempFolder temp, tmp;
    // Desktop is not listed and has no row here. Commas separate the names in this test and
    // semicolons in the next, so both forms are covered.
    ScopedEnv absent("OSTREL_TEST_ABSENT_FOLDERS", "LocalAppData,ProgramData,ProgramFilesX64,TempPath");
    ScopedEnv localAppData("LOCALAPPDATA", "d:\\data");
    // Nothing creates Missing, so ".." has to cancel it without the folder existing; with the
    // trailing separator dropped the answer is C:/Shared.
    ScopedEnv programData("ProgramData", "C:\\Shared\\Missing\\..\\");
    ScopedEnv programFiles("ProgramFiles", "C:\\Program Files");
    {
        ScopedEnv tempVariable("TEMP", temp.path() + "/./");
        // TMP names a different folder, so the temporary row passes only if TEMP is asked first.
        ScopedEnv tmpVariable("TMP", tmp.path());
        const Row rows[] = {
            // an existing folder comes back as the file system spells it
            {"userApplicationData", StandardPaths::userApplicationData, "D:/Data"},
            {"ostrelData", StandardPaths::ostrelData, "D:/Data/OstrelRenderer"},
            {"systemApplicationData", StandardPaths::systemApplicationData, "C:/Shared"},
            // from the variable no "/" is added, so the join gives the same text as the shell's
            {"programFiles64bit", StandardPaths::programFiles64bit, "C:/Program Files"},
            {"iesBundle", StandardPaths::iesBundle, "C:/Program Files/Ostrel/ies"},
            {"optixData", StandardPaths::optixData, "C:/Program Files/Ostrel/optix"},
            {"temporary from TEMP", StandardPaths::temporary, temp.path()},
        };
        for (const Row& row : rows)
            check(row);
    }
    // With the block closed, TEMP is back to unset and TMP gets its turn.
    ScopedEnv tmpVariable("TMP", tmp.path());
    check(Row {"temporary from TMP", StandardPaths::temporary, tmp.path()});
    // a TEMP that is set but empty is taken, and answers nothing
    ScopedEnv emptyTemp("TEMP", "");
    // TMP still names a usable folder at this point, so the error shows that an empty TEMP ends
    // the search.
    check(Row {"temporary from an empty TEMP", StandardPaths::temporary, "", u"Failed to retrieve path to temporary directory."});
}

TEST(StandardPaths, NoSourceGivesTheErrorTexts) {
    Ostrel::Test::ScopedPrefix prefix;
    CleanEnvironment clean;
    ScopedEnv absent("OSTREL_TEST_ABSENT_FOLDERS", "LocalAppData;ProgramData;Desktop;ProgramFilesX64;TempPath");
    // userApplicationData and systemApplicationData share one text, and the bundle functions and
    // optixData pass on that of programFiles64bit. ostrelData has its own, although its folder
    // lies below the user's.
    const char16_t* appData = u"Failed to retrieve path to application data directory.";
    const char16_t* programFiles = u"Failed to retrieve path to 64-bit program files directory.";
    const Row rows[] = {
        {"userApplicationData", StandardPaths::userApplicationData, "", appData},
        {"systemApplicationData", StandardPaths::systemApplicationData, "", appData},
        {"ostrelData", StandardPaths::ostrelData, "", u"Failed to retrieve path to Ostrel application data directory."},
        {"desktop", StandardPaths::desktop, "", u"Failed to retrieve path to the desktop directory."},
        {"programFiles64bit", StandardPaths::programFiles64bit, "", programFiles},
        {"iesBundle", StandardPaths::iesBundle, "", programFiles},
        {"lutBundle", StandardPaths::lutBundle, "", programFiles},
        {"materialBundle", StandardPaths::materialBundle, "", programFiles},
        {"optixData", StandardPaths::optixData, "", programFiles},
        {"temporary", StandardPaths::temporary, "", u"Failed to retrieve path to temporary directory."},
    };
    for (const Row& row : rows)
        check(row);
    // an empty variable answers nothing either
    ScopedEnv emptyLocal("LOCALAPPDATA", "");
    check(Row {"userApplicationData, empty variable", StandardPaths::userApplicationData, "", appData});
}
