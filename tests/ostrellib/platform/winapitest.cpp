// The Windows helper functions: error and message texts, rights (also as an unprivileged user),
// environment variables, known folders in a fresh machine prefix, GUID texts and module resources
// (the program's and a second library's, each embedded at build time).

#include "ostrellib/io/filesystem.h"
#include "ostrellib/platform/winapi.h"
#include "tests/ostrellib/platform/resmodule.h"
#include "tests/support/scopedenv.h"
#include "tests/support/tempfolder.h"
#include "tests/support/unprivileged.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::WinApi;

namespace {

using Ostrel::Test::ScopedEnv;

// Looks up the effective user, whose name the tests use for the profile folder below C:/Users. A
// user id without a passwd entry gives "User".
std::string loginName() {
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_name : "User";
}

// Reads the file byte by byte through the stream buffer, which skips no white space. A file that
// cannot be opened gives an empty vector, so a wrong path shows up as a difference in the
// comparison.
std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// Copies the bytes into a vector because gtest can compare and print vectors; the view itself only
// points at them.
std::vector<uint8_t> viewBytes(const ArrayView<const uint8_t>& view) {
    return std::vector<uint8_t>(view.data, view.data + view.count);
}

std::string sourceFile(const std::string& name) { return std::string(OSTREL_PLATFORM_TEST_DIR) + "/" + name; }

// The base address of the loaded object that holds the address, as the dynamic loader reports it.
const void* loadedBase(const void* address) {
    // dladdr returns 0 when the address lies in no loaded object, and the result is then null.
    Dl_info info {};
    return ::dladdr(address, &info) ? info.dli_fbase : nullptr;
}

} // namespace

// Error texts ------------------------------------------------------------------------------------

TEST(WinApiErrorMessage, TextsOfTheCodesTheLayerReports) {
    struct Row {
        unsigned long code;
        const char16_t* text;
    };
    // The rows cover the system texts, the internet client's texts, which end without a full stop,
    // and numbers without a text. The latter give "Error code" and the number in decimal and
    // unsigned, so 0xFFFFFFFF reads 4294967295 and not -1. 11999 and 12176 check that numbers near
    // the internet client's range are not given a text by mistake.
    const Row rows[] = {
        {0, u"The operation completed successfully."},
        {2, u"The system cannot find the file specified."},
        {3, u"The system cannot find the path specified."},
        {5, u"Access is denied."},
        {183, u"Cannot create a file when that file already exists."},
        {1018, u"Illegal operation attempted on a registry key that has been marked for deletion."},
        // the internet client's module
        {12029, u"A connection with the server could not be established"},
        {12002, u"The operation timed out"},
        // codes no table has
        {99999, u"Error code 99999"},
        {12176, u"Error code 12176"},
        {11999, u"Error code 11999"},
        {0xFFFFFFFFul, u"Error code 4294967295"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        const String text = getErrorMessage(row.code);
        EXPECT_EQ(text, String(row.text));
        // The message must not end in a line break. The index needs a text that is not empty,
        // which holds for all expected rows.
        EXPECT_NE(text[text.getLength() - 1], u'\n');
    }
}

// The last error belongs to the latest failed call, so each message is asked for directly after
// its call. The second failure must replace the text of the first.
TEST(WinApiErrorMessage, LastErrorOfAFailedCall) {
    Ostrel::Test::ScopedPrefix prefix;
    Ostrel::Test::TempFolder folder;
    EXPECT_FALSE(Io::removeFile(Io::Path(String::fromUtf8((folder / "missing").c_str()))));
    EXPECT_EQ(getLastErrorMessage(), String(u"The system cannot find the file specified."));
    EXPECT_FALSE(getEnvironmentVariable(u"OSTREL_SURELY_NOT_SET_ANYWHERE"));
    EXPECT_EQ(getLastErrorMessage(), String(u"The system could not find the environment option that was entered."));
}

// Message names -----------------------------------------------------------------------------------

TEST(WinApiMessageIdToString, TellingRows) {
    struct Row {
        unsigned int message;
        const char16_t* name;
    };
    // Window messages and tooltip messages share one table. The TTM_ numbers count up from 0x0400,
    // which itself has no name: 0x0401 is the first. The range markers such as WM_KEYLAST check
    // the names at range ends. An unknown number is printed in lower-case hexadecimal without
    // padding, so 0xC123 gives "0xc123".
    const Row rows[] = {
        {0x0001, u"WM_CREATE"},          {0x0010, u"WM_CLOSE"},          {0x0109, u"WM_KEYLAST"},
        {0x0100, u"WM_KEYDOWN"},         {0x02C0, u"WM_TABLET_FIRST"},   {0x02DF, u"WM_TABLET_LAST"},
        {0x0358, u"WM_HANDHELDFIRST"},   {0x035F, u"WM_HANDHELDLAST"},   {0x0360, u"WM_AFXFIRST"},
        {0x037F, u"WM_AFXLAST"},         {0x0380, u"WM_PENWINFIRST"},    {0x038F, u"WM_PENWINLAST"},
        {0x8000, u"WM_APP"},             {0x0401, u"TTM_ACTIVATE"},      {0x0421, u"TTM_SETTITLE"},
        {0x0423, u"TTM_GETTITLE"},       {0x0432, u"TTM_ADDTOOL"},       {0x0433, u"TTM_DELTOOL"},
        {0x0434, u"TTM_NEWTOOLRECT"},    {0x0435, u"TTM_GETTOOLINFO"},   {0x0436, u"TTM_SETTOOLINFO"},
        {0x0437, u"TTM_HITTEST"},        {0x0438, u"TTM_GETTEXT"},       {0x0439, u"TTM_UPDATETIPTEXT"},
        {0x043A, u"TTM_ENUMTOOLS"},      {0x043B, u"TTM_GETCURRENTTOOL"}, {0x200B, u"TTM_SETWINDOWTHEME"},
        {0x0326, u"WM_DWMSENDICONICLIVEPREVIEWBITMAP"}, {0x033F, u"WM_GETTITLEBARINFOEX"},
        {0x02E0, u"WM_DPICHANGED"},      {0x020A, u"WM_MOUSEWHEEL"},     {0x0138, u"WM_CTLCOLORSTATIC"},
        // not in the table
        {0x0000, u"Unknown message: 0x0"}, {0x0400, u"Unknown message: 0x400"},
        {0xC123, u"Unknown message: 0xc123"}, {0x0420, u"Unknown message: 0x420"},
        {0xFFFFFFFFu, u"Unknown message: 0xffffffff"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        EXPECT_EQ(messageIdToString(row.message), String(row.name));
    }
}

// Asks for all 65536 numbers from 0 to 0xFFFF and counts those that get a name. Of the 224 names
// 190 start with "WM_", which leaves 34 others. Adding or removing a table entry means changing
// these totals.
TEST(WinApiMessageIdToString, ExactlyTheTableIsNamed) {
    int named = 0, windowMessages = 0;
    for (unsigned int message = 0; message <= 0xFFFF; ++message) {
        const String name = messageIdToString(message);
        // A find result of 0 means the name starts with the text, so this picks out the fallback
        // form.
        if (name.find(String(u"Unknown message: ")) == 0)
            continue;
        ++named;
        if (name.find(String(u"WM_")) == 0)
            ++windowMessages;
    }
    EXPECT_EQ(named, 224);
    EXPECT_EQ(windowMessages, 190);
}

// Rights ------------------------------------------------------------------------------------------

namespace {
// The three answers as bits: 1 admin, 2 elevated, 4 can elevate.
int rights() {
    // Packs the answers into one int so that a single comparison checks all three, and so that
    // asUnprivilegedUser can hand them back as one value.
    return (hasAdminPrivileges() ? 1 : 0) | (isUacElevated() ? 2 : 0) | (canUacElevate() ? 4 : 0);
}
} // namespace

TEST(WinApiRights, RootIsAnElevatedAdministrator) {
    if (!Ostrel::Test::runningAsRoot())
        GTEST_SKIP() << "needs root";
    EXPECT_EQ(rights(), 1 | 2 | 4);
}

// Runs the three queries as another user with two different PATH values. With an executable pkexec
// on the PATH the answer is 4, can elevate but is neither administrator nor elevated; otherwise it
// is 0.
TEST(WinApiRights, UnprivilegedUserCanElevateOnlyWithTheHelper) {
    if (!Ostrel::Test::runningAsRoot())
        GTEST_SKIP() << "needs root to become another user";
    // Both folders get mode 0755 because the other user must be able to enter them; if not, the
    // helper would go unseen for the wrong reason.
    Ostrel::Test::TempFolder withHelper, withoutHelper;
    ::chmod(withHelper.path().c_str(), 0755);
    ::chmod(withoutHelper.path().c_str(), 0755);
    {
        // The inner block closes the script before its mode is changed, so the file is complete by
        // then.
        std::ofstream script(withHelper / "pkexec");
        script << "#!/bin/sh\nexit 127\n";
    }
    ::chmod((withHelper / "pkexec").c_str(), 0755);
    // a pkexec that is not executable is no helper
    {
        std::ofstream script(withoutHelper / "pkexec");
        script << "#!/bin/sh\n";
    }
    ::chmod((withoutHelper / "pkexec").c_str(), 0644);

    const std::string helperPath = withHelper.path() + ":/nonexistent";
    // The double colon makes an empty PATH entry, and "relative" is an entry without a leading
    // slash. Neither may lead to a helper or upset the search.
    const std::string plainPath = withoutHelper.path() + "::relative";
    EXPECT_EQ(Ostrel::Test::asUnprivilegedUser([&] {
                  // PATH is changed inside the lambda, so the change lasts only while the queries
                  // run.
                  const ScopedEnv path("PATH", helperPath);
                  return rights();
              }),
              4);
    EXPECT_EQ(Ostrel::Test::asUnprivilegedUser([&] {
                  const ScopedEnv path("PATH", plainPath);
                  return rights();
              }),
              0);
}

// Environment --------------------------------------------------------------------------------------

TEST(WinApiEnvironment, NamesIgnoreCaseAndTheExactSpellingWins) {
    ScopedEnv mixed("OstrelWinTestVar", "mixed");
    ScopedEnv upper("OSTRELWINTESTCASE", "upper");
    ScopedEnv lower("ostrelwintestcase", "lower");
    ScopedEnv empty("OSTRELWINTESTEMPTY", "");
    // The literal is split after \x9f because a hexadecimal escape takes in all the hex digits
    // that follow, and the "e" of the text would become part of it. The value itself holds "=", so
    // only the first "=" of an entry may end the name.
    ScopedEnv text("OSTRELWINTESTTEXT", "Gr\xc3\xbc\xc3\x9f" "e = C:\\x");
    ScopedEnv unset("OSTRELWINTESTUNSET", nullptr);

    struct Row {
        const char16_t* name;
        const char16_t* value; // null: not set
    };
    // "OSTRELWINTESTVAR" finds the variable set as "OstrelWinTestVar", while the two spellings of
    // the CASE variable each return their own value. An empty variable is set and returns an empty
    // text, unlike an unset one. The last rows make sure that an empty name, a "name=value" text
    // and a mere prefix of a name find nothing.
    const Row rows[] = {
        {u"OstrelWinTestVar", u"mixed"},
        {u"OSTRELWINTESTVAR", u"mixed"},
        {u"ostrelwintestvar", u"mixed"},
        {u"OSTRELWINTESTCASE", u"upper"},
        {u"ostrelwintestcase", u"lower"},
        {u"OSTRELWINTESTEMPTY", u""},
        {u"ostrelwintesttext", u"Grüße = C:\\x"},
        {u"OSTRELWINTESTUNSET", nullptr},
        {u"", nullptr},
        {u"OstrelWinTestVar=mixed", nullptr},
        {u"OstrelWinTestVa", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(String(row.name).toUtf8().get());
        const Optional<String> value = getEnvironmentVariable(row.name);
        if (!row.value) {
            EXPECT_FALSE(value);
        } else {
            ASSERT_TRUE(value);
            EXPECT_EQ(*value, String(row.value));
        }
    }
}

// Known folders ------------------------------------------------------------------------------------

TEST(WinApiKnownFolder, FoldersOfTheMachineEndInASeparatorAndExist) {
    Ostrel::Test::ScopedPrefix prefix;
    // Unsets the switch that hides folders, so a value from the caller's environment cannot make a
    // row fail.
    ScopedEnv noSwitch("OSTREL_TEST_ABSENT_FOLDERS", nullptr);
    const std::string profile = "C:/Users/" + loginName();
    struct Row {
        const char* name;
        GUID id;
        std::string path;
    };
    // The paths are written with forward slashes and a closing slash, as genericStr returns them.
    // ProgramFiles and ProgramFilesX64 are two ids for one folder.
    const Row rows[] = {
        {"LocalAppData", FOLDERID_LocalAppData, profile + "/AppData/Local/"},
        {"RoamingAppData", FOLDERID_RoamingAppData, profile + "/AppData/Roaming/"},
        {"Desktop", FOLDERID_Desktop, profile + "/Desktop/"},
        {"Documents", FOLDERID_Documents, profile + "/Documents/"},
        {"Profile", FOLDERID_Profile, profile + "/"},
        {"ProgramData", FOLDERID_ProgramData, "C:/ProgramData/"},
        {"ProgramFiles", FOLDERID_ProgramFiles, "C:/Program Files/"},
        {"ProgramFilesX64", FOLDERID_ProgramFilesX64, "C:/Program Files/"},
        {"Windows", FOLDERID_Windows, "C:/Windows/"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Optional<Io::Path> folder = getKnownFolder(row.id);
        ASSERT_TRUE(folder);
        EXPECT_EQ(folder->genericStr(), String::fromUtf8(row.path.c_str()));
        // substr(2) drops the "C:", so "C:/Windows/" is looked for as drive_c/Windows/ below the
        // prefix.
        EXPECT_TRUE(std::filesystem::is_directory(prefix.path() + "/drive_c" + row.path.substr(2)));
    }
}

TEST(WinApiKnownFolder, UnknownAndSwitchedOffFoldersAreAbsent) {
    Ostrel::Test::ScopedPrefix prefix;
    const GUID unknown = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_FALSE(getKnownFolder(unknown));

    // The list takes names in any case, with blanks after the separator. It works by name and not
    // by path: ProgramFilesX64 is hidden while ProgramFiles, with the same path, is still found.
    ScopedEnv absent("OSTREL_TEST_ABSENT_FOLDERS", "desktop; ProgramFilesX64");
    EXPECT_FALSE(getKnownFolder(FOLDERID_Desktop));
    EXPECT_FALSE(getKnownFolder(FOLDERID_ProgramFilesX64));
    EXPECT_TRUE(getKnownFolder(FOLDERID_ProgramFiles));
    EXPECT_TRUE(getKnownFolder(FOLDERID_LocalAppData));
    // A folder that is switched off must not appear on disk either, even though it has been asked
    // for.
    EXPECT_FALSE(std::filesystem::exists(prefix.path() + "/drive_c/Users/" + loginName() + "/Desktop"));
}

// GUID texts ---------------------------------------------------------------------------------------

TEST(WinApiGuid, TextRoundTripsAndIsLowerCase) {
    EXPECT_EQ(guidToString(FOLDERID_Desktop), String(u"b4bfcc3a-db2c-424c-b029-7fe99a87c641"));
    const GUID zero {};
    EXPECT_EQ(guidToString(zero), String(u"00000000-0000-0000-0000-000000000000"));
    // The last GUID is chosen for its edges: 0x0001 needs leading zeros, and bytes from 0x80 up
    // must not be widened as negative numbers. Its text is "ffffffff-ffff-0001-ff00-807f0102feef".
    for (const GUID& guid : {FOLDERID_LocalAppData, FOLDERID_ProgramData, FOLDERID_Desktop, FOLDERID_ProgramFilesX64,
                             GUID{0xFFFFFFFF, 0xFFFF, 0x0001, {0xFF, 0, 0x80, 0x7F, 1, 2, 0xFE, 0xEF}}}) {
        const Optional<GUID> back = stringToGuid(guidToString(guid));
        ASSERT_TRUE(back);
        EXPECT_TRUE(*back == guid) << guidToString(guid);
    }
    // Reading accepts upper-case digits although writing uses lower case only.
    const Optional<GUID> upper = stringToGuid(u"B4BFCC3A-DB2C-424C-B029-7FE99A87C641");
    ASSERT_TRUE(upper);
    EXPECT_TRUE(*upper == FOLDERID_Desktop);
}

TEST(WinApiGuid, OtherTextsAreRejected) {
    // The accepted form has exactly 36 characters: hexadecimal digits in groups of 8, 4, 4, 4 and
    // 12 with hyphens between them. Several rows have the right length and break just one rule: a
    // letter beyond f, a character outside ASCII, an underscore, a hyphen left out or one place
    // too late, or a leading blank, which a lenient number parser would skip.
    const char16_t* rows[] = {
        u"{b4bfcc3a-db2c-424c-b029-7fe99a87c641}",
        u"b4bfcc3a-db2c-424c-b029-7fe99a87c64",
        u"b4bfcc3a-db2c-424c-b029-7fe99a87c6411",
        u"b4bfcc3a-db2c-424c-b029-7fe99a87c64é",
        u"b4bfcc3a-db2c-424c-b029-7fe99a87c64g",
        u"b4bfcc3a_db2c-424c-b029-7fe99a87c641",
        u"b4bfcc3adb2c-424c-b029-7fe99a87c6411",
        u"b4bfcc3a-db2c-424c-b0297-fe99a87c641",
        u" 4bfcc3a-db2c-424c-b029-7fe99a87c641",
        u"",
    };
    for (const char16_t* row : rows) {
        SCOPED_TRACE(String(row).toUtf8().get());
        EXPECT_FALSE(stringToGuid(row));
    }
}

// Module resources ---------------------------------------------------------------------------------

TEST(WinApiResources, EachModuleFindsItsOwnFiles) {
    // A module handle is the base address of its loaded object. The test compares it with what the
    // dynamic loader reports for a function known to live in that object.
    const HINSTANCE program = getMyModuleHandle();
    const HINSTANCE library = resModuleHandle();
    ASSERT_NE(program, nullptr);
    ASSERT_NE(library, nullptr);
    EXPECT_NE(program, library);
    EXPECT_EQ(static_cast<const void*>(program), loadedBase(reinterpret_cast<const void*>(&loadedBase)));
    EXPECT_EQ(static_cast<const void*>(library), loadedBase(reinterpret_cast<const void*>(&resModuleHandle)));
    // the library's own handle differs from the core library's
    EXPECT_NE(static_cast<const void*>(library), loadedBase(reinterpret_cast<const void*>(&getErrorMessage)));

    const Optional<ArrayView<const uint8_t>> data = getFileResourceData(program, u"ProgramData");
    ASSERT_TRUE(data);
    EXPECT_EQ(viewBytes(*data), fileBytes(sourceFile("resources/program.bin")));
    // resource names ignore case; a null module is the program
    const Optional<ArrayView<const uint8_t>> again = getFileResourceData(nullptr, u"PROGRAMDATA");
    ASSERT_TRUE(again);
    // The same address, and not just equal bytes: both lookups must return a view of the one
    // embedded resource.
    EXPECT_EQ(again->data, data->data);
    const Optional<ArrayView<const uint8_t>> empty = getFileResourceData(program, u"EmptyData");
    ASSERT_TRUE(empty);
    // An empty resource is found and has a count of 0; one that does not exist gives no value at
    // all.
    EXPECT_EQ(empty->count, 0);

    // This lookup is made by the library's own code, so it covers a module that searches its own
    // resources from inside.
    const Optional<ArrayView<const uint8_t>> libraryData = resModuleFile(u"LibraryData");
    ASSERT_TRUE(libraryData);
    EXPECT_EQ(viewBytes(*libraryData), fileBytes(sourceFile("resources/library.bin")));
    EXPECT_TRUE(getFileResourceData(library, u"librarydata"));

    // never another module's
    EXPECT_FALSE(getFileResourceData(program, u"LibraryData"));
    EXPECT_FALSE(resModuleFile(u"ProgramData"));
    // "Program" is only the start of a name that exists, so names must match in full.
    EXPECT_FALSE(getFileResourceData(program, u"Program"));
    EXPECT_FALSE(getFileResourceData(program, u""));
    // a string resource is no "FILE" resource
    EXPECT_FALSE(getFileResourceData(program, u"101"));
}

// Both modules have a string 101 with different texts, so the handle must decide which one is
// returned.
TEST(WinApiResources, StringResources) {
    const HINSTANCE program = getMyModuleHandle();
    const Optional<String> text = getStringResource(program, 101);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, String(u"Grüße aus dem Programm"));

    const Optional<String> library = getStringResource(resModuleHandle(), 101);
    ASSERT_TRUE(library);
    EXPECT_EQ(*library, String(u"library string"));

    // a longer string is cut to the buffer of 2048 units less the terminator
    const Optional<String> longText = getStringResource(program, 102);
    ASSERT_TRUE(longText);
    ASSERT_EQ(longText->getLength(), 2047);
    // The last seven units that fit, at positions 2040 to 2046, must be the original text, so the
    // cut drops the end and changes nothing before it.
    EXPECT_EQ(longText->getSubstr(2040, 7), String(u"0123456"));

    // An empty string counts as missing here, unlike an empty file resource, which is found with
    // no bytes.
    EXPECT_FALSE(getStringResource(program, 103)); // empty
    EXPECT_FALSE(getStringResource(program, 104)); // missing
    EXPECT_FALSE(getStringResource(program, -1));
    // String 102 exists in the program only; the library must not fall back to it.
    EXPECT_FALSE(getStringResource(resModuleHandle(), 102));
}
