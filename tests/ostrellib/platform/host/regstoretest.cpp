// The registry store of the platform host, tested against real files, real second processes
// (tests/ostrellib/platform/host/regtool.cpp), an independent reader of the hive format (regcheck.py)
// and, for refused rights, an unprivileged user.

#include "ostrellib/platform/host/regformat.h"
#include "ostrellib/platform/host/regstore.h"
#include "ostrellib/platform/host/winerror.h"
#include "tests/support/command.h"
#include "tests/support/filetext.h"
#include "tests/support/scopedenv.h"
#include "tests/support/tempfolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Handed to posix_spawn, so that child processes see the same environment variables as this
// process.
extern char** environ;

namespace {

namespace Reg = Ostrel::Host::Registry;
namespace Fmt = Ostrel::Host::RegFormat;
using Bytes = std::vector<std::uint8_t>;
using Reg::KeyHandle;
using namespace Ostrel::Host;
using Ostrel::Test::readText;
using Ostrel::Test::writeText;

// The helper program that plays the second process; its path comes in through a macro, as does the
// folder of the checker script below.
const std::string RegTool = OSTREL_REGTOOL;
const std::string RegCheck = std::string(OSTREL_PLATFORM_HOST_TEST_DIR) + "/regcheck.py";

// For failure messages; the success flag of the conversion is ignored.
std::string utf8(std::u16string_view text) {
    std::string out;
    Fmt::utf16ToUtf8(text, out);
    return out;
}

// Runs a command line through the shell and returns its standard output.
std::string run(const std::string& command, int* status = nullptr) {
    std::string output;
    const int result = Ostrel::Test::runCommand(command, &output);
    // Callers that pass no status get the output alone and learn nothing of a failed command.
    if (status)
        *status = result;
    return output;
}

// Starts a program without a shell, so arguments arrive exactly as given. The first one must be a
// path, because posix_spawn does not search PATH. Standard output goes to stdoutFd, or to
// /dev/null without one. Returns -1 if the start failed; otherwise the caller has to wait for the
// process.
pid_t spawn(const std::vector<std::string>& args, int stdoutFd = -1) {
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which outlive the call. posix_spawn asks for
    // non-const pointers but does not change the text.
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    // The argument list has to end in a null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    // The start has been made by now, so the actions are freed on success and on failure alike.
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// One line from a pipe (without its line end); the writer may hand it over in pieces.
std::string readLine(int fd) {
    std::string line;
    char c = 0;
    // Reading byte by byte leaves whatever follows the line in the pipe. The loop also stops at
    // the end of the pipe, on an error, and on a non-blocking pipe with nothing in it; the text
    // read so far is returned, possibly empty.
    while (::read(fd, &c, 1) == 1 && c != '\n')
        line.push_back(c);
    return line;
}

// Returns the raw wait status, to be taken apart with WIFEXITED and WEXITSTATUS. A wait
// interrupted by a signal is started again.
int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

std::string repeated(const std::string& text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

// The stored form of a REG_DWORD, low byte first: 10 gives 0a 00 00 00.
Bytes dword(std::uint32_t n) { return {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16), std::uint8_t(n >> 24)}; }

// Gives a test its own machine prefix, collects the handles it opens, and offers two views of a
// hive to compare: the store's own through walk and the script's through regcheck.
class RegStore : public testing::Test {
protected:
    // Being a member, it outlives TearDown, so the handles are closed while the test's prefix is
    // still in place.
    Ostrel::Test::ScopedPrefix m_prefix;

    void TearDown() override {
        // Results are ignored: after a failed open the list may hold a 0.
        for (KeyHandle key : m_opened)
            Reg::closeKey(key);
    }

    // A hive is one text file named after its root key.
    std::string hivePath(const char* root) const { return m_prefix.path() + "/registry/" + root + ".reg"; }

    // Expects success, so a call whose result is dropped serves as a check that the key exists. A
    // failure is recorded and the test goes on with a handle of 0.
    KeyHandle open(KeyHandle root, std::u16string_view path, std::uint32_t access = Reg::KEY_ALL_ACCESS) {
        KeyHandle key = 0;
        EXPECT_EQ(Reg::openKey(root, path, access, &key), 0) << utf8(path);
        m_opened.push_back(key);
        return key;
    }

    // Makes the last level of the path, or opens it if it exists. A missing parent is an error, so
    // tests build deep paths one level at a time.
    KeyHandle create(KeyHandle root, std::u16string_view path) {
        KeyHandle key = 0;
        EXPECT_EQ(Reg::createKey(root, path, Reg::KEY_ALL_ACCESS, &key), 0) << utf8(path);
        m_opened.push_back(key);
        return key;
    }

    // Hands back the code without checking it, because some tests want the failure.
    static long set(KeyHandle key, std::u16string_view name, std::uint32_t type, const Bytes& data) {
        return Reg::setValue(key, name, type, data.data(), static_cast<std::uint32_t>(data.size()));
    }

    // Asks for the size first and then fetches that many bytes. Without a code argument a failure
    // fails the test; with one, the caller judges the result.
    static Bytes query(KeyHandle key, std::u16string_view name, std::uint32_t* type = nullptr, long* code = nullptr) {
        std::uint32_t size = 0;
        long result = Reg::queryValue(key, name, type, nullptr, &size);
        Bytes data(size);
        // Skipped when the size query failed, so that its code is the one reported.
        if (result == 0)
            result = Reg::queryValue(key, name, type, data.data(), &size);
        if (code)
            *code = result;
        else
            EXPECT_EQ(result, 0) << utf8(name);
        return data;
    }

    // The store's view of a hive in regcheck.py's form.
    std::string walk(KeyHandle root, const std::u16string& rootName) {
        std::string out;
        walkKey(root, rootName, true, out);
        return out;
    }

    // Writes a line with the path in brackets, then the values as name, type and hex data between
    // tabs, then the sub-keys in the same way, depth first. The text comes back through a
    // parameter because the ASSERT macros need a function that returns void.
    void walkKey(KeyHandle key, const std::u16string& path, bool isRoot, std::string& out) {
        Reg::KeyInfo info;
        ASSERT_EQ(Reg::queryInfoKey(key, &info), 0);
        // A root without values gets no line of its own, whereas an empty sub-key does.
        if (!isRoot || info.values > 0)
            out += "[" + utf8(path) + "]\n";
        for (std::uint32_t i = 0; i < info.values; ++i) {
            // The longest name in the key sets the buffer size, plus one unit for the terminating
            // zero, which the reported maximum leaves out.
            std::u16string name(info.maxValueNameLength + 1, u'\0');
            std::uint32_t length = info.maxValueNameLength + 1;
            std::uint32_t type = 0;
            Bytes data(info.maxValueLength);
            std::uint32_t size = info.maxValueLength;
            ASSERT_EQ(Reg::enumValue(key, i, name.data(), &length, &type, data.data(), &size), 0);
            // The call has replaced both sizes by the real ones, so the buffers are cut down to
            // this value.
            name.resize(length);
            data.resize(size);
            static const char digits[] = "0123456789abcdef";
            std::string hex;
            for (std::uint8_t byte : data) {
                // High half first, two digits for a byte: 0xA5 gives "a5".
                hex += digits[byte >> 4];
                hex += digits[byte & 15];
            }
            out += utf8(name) + "\t" + std::to_string(type) + "\t" + hex + "\n";
        }
        for (std::uint32_t i = 0; i < info.subKeys; ++i) {
            std::u16string name(info.maxSubKeyLength + 1, u'\0');
            std::uint32_t length = info.maxSubKeyLength + 1;
            // The length goes in as the room available and comes out as the length of the name.
            ASSERT_EQ(Reg::enumKey(key, i, name.data(), &length), 0);
            name.resize(length);
            KeyHandle child = 0;
            ASSERT_EQ(Reg::openKey(key, name, Reg::KEY_READ, &child), 0);
            walkKey(child, path + u"\\" + name, false, out);
            // Closed here and not in TearDown, so a walk holds no more handles than the tree has
            // levels.
            Reg::closeKey(child);
        }
    }

    // The script has to accept the file; when it exits with another status, its output becomes the
    // failure message.
    std::string regcheck(const std::string& file) {
        int status = 0;
        const std::string output = run("python3 " + RegCheck + " " + file, &status);
        EXPECT_EQ(status, 0) << output;
        return output;
    }

    // The line goes through the shell, which takes a backslash as an escape. Key paths therefore
    // need "\\\\" in the source: two backslashes for the shell and one for the tool. Error output
    // is merged in, so an unexpected message breaks the comparison.
    std::string regtool(const std::string& args) { return run(RegTool + " " + args + " 2>&1"); }

    std::vector<KeyHandle> m_opened;
};

TEST_F(RegStore, NewMachineIsSeededWithWhatWindowsKeeps) {
    // The first use of the registry in a fresh prefix fills it, so nothing has to be created
    // before this open.
    const KeyHandle version = open(Reg::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", Reg::KEY_READ);
    std::uint32_t type = 0;
    EXPECT_EQ(query(version, u"CurrentMajorVersionNumber", &type), dword(10));
    EXPECT_EQ(type, Fmt::REG_DWORD);
    EXPECT_EQ(query(version, u"CurrentMinorVersionNumber"), dword(0));
    EXPECT_EQ(query(version, u"CurrentBuild", &type), Fmt::stringData(u"19045"));
    EXPECT_EQ(type, Fmt::REG_SZ);
    // Two bytes would be the terminating zero alone, so this asks for a name that is not empty.
    EXPECT_GT(query(version, u"ProductName").size(), 2u);

    std::string model;
    std::ifstream cpuinfo("/proc/cpuinfo");
    // Stops at the first "model name" line. The text after the colon is trimmed of blanks at both
    // ends, so "model name : X 1" gives "X 1".
    for (std::string line; model.empty() && std::getline(cpuinfo, line);)
        if (line.rfind("model name", 0) == 0) {
            model = line.substr(line.find(':') + 1);
            model.erase(0, model.find_first_not_of(" \t"));
            model.erase(model.find_last_not_of(" \t") + 1);
        }
    const KeyHandle cpu = open(Reg::HKEY_LOCAL_MACHINE, u"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", Reg::KEY_READ);
    std::u16string expected;
    // Some machines list no model name, and for those the stored text must be the fixed one.
    Fmt::utf8ToUtf16(model.empty() ? "Unknown processor" : model, expected);
    EXPECT_EQ(query(cpu, u"ProcessorNameString"), Fmt::stringData(expected));

    // No values are compared for these three keys; open itself fails the test if one is absent.
    open(Reg::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", Reg::KEY_READ);
    open(Reg::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes", Reg::KEY_READ);
    open(Reg::HKEY_CURRENT_USER, u"SOFTWARE\\Classes", Reg::KEY_READ);

    // the independent reader agrees with the store on every key and value
    EXPECT_EQ(regcheck(hivePath("HKEY_LOCAL_MACHINE")), walk(Reg::HKEY_LOCAL_MACHINE, u"HKEY_LOCAL_MACHINE"));
    // Both texts list keys and values in order, so the comparison covers the order as well.
    EXPECT_EQ(regcheck(hivePath("HKEY_CURRENT_USER")), walk(Reg::HKEY_CURRENT_USER, u"HKEY_CURRENT_USER"));
}

TEST_F(RegStore, RegistryFolderWrittenBeforeFirstUseIsNotSeeded) {
    // Written before the first registry call of the test, because that call decides whether the
    // machine is new.
    writeText(hivePath("HKEY_LOCAL_MACHINE"), "Windows Registry Editor Version 5.00\n\n"
                                              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\n"
                                              "\"CurrentBuild\"=\"7601\"\n");
    const KeyHandle version = open(Reg::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", Reg::KEY_READ);
    EXPECT_EQ(query(version, u"CurrentBuild"), Fmt::stringData(u"7601"));
    long code = 0;
    // The code is asked for, so the absence of the value does not fail the test inside query.
    query(version, u"CurrentMajorVersionNumber", nullptr, &code);
    EXPECT_EQ(code, ERROR_FILE_NOT_FOUND_CODE);
    KeyHandle key = 0;
    // This hive has no file at all, yet it is not filled either: the one file in the folder is
    // enough to count as an existing registry.
    EXPECT_EQ(Reg::openKey(Reg::HKEY_CURRENT_USER, u"SOFTWARE\\Classes", Reg::KEY_READ, &key), ERROR_FILE_NOT_FOUND_CODE);
}

TEST_F(RegStore, NamesIgnoreCaseAndKeepTheCaseThatCreatedThem) {
    bool createdNew = false;
    KeyHandle key = 0;
    // The parent is written in lower case and must match the key that is already there.
    ASSERT_EQ(Reg::createKey(Reg::HKEY_CURRENT_USER, u"software\\MixedCase", Reg::KEY_ALL_ACCESS, &key, &createdNew), 0);
    EXPECT_TRUE(createdNew);
    Reg::closeKey(key);
    ASSERT_EQ(Reg::createKey(Reg::HKEY_CURRENT_USER, u"SOFTWARE\\MIXEDCASE", Reg::KEY_ALL_ACCESS, &key, &createdNew), 0);
    // A spelling that differs in case opens the first key, so nothing new is reported.
    EXPECT_FALSE(createdNew);
    m_opened.push_back(key);
    create(Reg::HKEY_CURRENT_USER, u"SOFTWARE\\\u00C4pfel");
    open(Reg::HKEY_CURRENT_USER, u"Software\\\u00E4PFEL");

    ASSERT_EQ(set(key, u"Value", Fmt::REG_DWORD, dword(1)), 0);
    ASSERT_EQ(set(key, u"VALUE", Fmt::REG_DWORD, dword(2)), 0);
    EXPECT_EQ(query(key, u"vAlUe"), dword(2));
    Reg::KeyInfo info;
    ASSERT_EQ(Reg::queryInfoKey(key, &info), 0);
    // The second set replaced the data of the first and did not add a value.
    EXPECT_EQ(info.values, 1u);

    // "/" is part of a name; only "\" separates levels
    create(Reg::HKEY_CURRENT_USER, u"SOFTWARE\\a/b");
    KeyHandle missing = 0;
    // The key "a/b" must not have produced a key "a" on the way.
    EXPECT_EQ(Reg::openKey(Reg::HKEY_CURRENT_USER, u"SOFTWARE\\a", Reg::KEY_READ, &missing), ERROR_FILE_NOT_FOUND_CODE);

    const std::string file = readText(hivePath("HKEY_CURRENT_USER"));
    // The value line directly follows its key line. It has the spelling of the first set and the
    // data of the second.
    EXPECT_THAT(file, testing::HasSubstr("[HKEY_CURRENT_USER\\SOFTWARE\\MixedCase]\r\n\"Value\"=dword:00000002\r\n"));
    EXPECT_THAT(file, testing::HasSubstr("[HKEY_CURRENT_USER\\SOFTWARE\\a/b]\r\n"));
    EXPECT_THAT(file, testing::HasSubstr("[HKEY_CURRENT_USER\\SOFTWARE\\\xC3\x84pfel]\r\n"));
    EXPECT_THAT(file, testing::Not(testing::HasSubstr("MIXEDCASE")));
    EXPECT_EQ(regcheck(hivePath("HKEY_CURRENT_USER")), walk(Reg::HKEY_CURRENT_USER, u"HKEY_CURRENT_USER"));
}

TEST_F(RegStore, FailuresGiveTheWindowsCodesAndChangeNothing) {
    const KeyHandle t = create(Reg::HKEY_CURRENT_USER, u"SOFTWARE\\T");
    create(Reg::HKEY_CURRENT_USER, u"SOFTWARE\\T\\Child");
    ASSERT_EQ(set(t, u"v", Fmt::REG_DWORD, dword(7)), 0);
    // Three handles to the same key with different rights, so that a refusal in the rows depends
    // on the handle and not on the key.
    const KeyHandle noAccess = open(Reg::HKEY_CURRENT_USER, u"SOFTWARE\\T", 0);
    const KeyHandle readOnly = open(Reg::HKEY_CURRENT_USER, u"SOFTWARE\\T", Reg::KEY_READ);
    const KeyHandle queryOnly = open(Reg::HKEY_CURRENT_USER, u"SOFTWARE\\T", Reg::KEY_QUERY_VALUE);
    KeyHandle closed = 0;
    // An empty path opens the key itself again under a new handle, which is then closed to have
    // one that is no longer valid.
    ASSERT_EQ(Reg::openKey(t, u"", Reg::KEY_READ, &closed), 0);
    ASSERT_EQ(Reg::closeKey(closed), 0);
    // Taken after all the preparation, so any later difference comes from a call that should have
    // failed.
    const std::string before = readText(hivePath("HKEY_CURRENT_USER"));

    // Shared by the calls below, which capture them by reference.
    KeyHandle out = 0;
    std::uint32_t size = 0;
    char16_t name[4];
    std::uint32_t nameLength = 0;
    std::uint8_t byte = 0;
    // The call is stored and run later in the loop, so a row can have its own trace.
    struct Row {
        const char* name;
        long expected;
        std::function<long()> call;
    };
    // Rows that pass a name buffer set nameLength inside the call, because the length is an input
    // as well. The key has one value, so value index 1 is the first past the end.
    const Row rows[] = {
        {"create below a missing parent", ERROR_FILE_NOT_FOUND_CODE,
         [&] { return Reg::createKey(Reg::HKEY_CURRENT_USER, u"SOFTWARE\\Missing\\X", Reg::KEY_ALL_ACCESS, &out); }},
        {"open a missing key", ERROR_FILE_NOT_FOUND_CODE, [&] { return Reg::openKey(t, u"Nope", Reg::KEY_READ, &out); }},
        {"delete a key with sub-keys", ERROR_ACCESS_DENIED_CODE, [&] { return Reg::deleteKey(Reg::HKEY_CURRENT_USER, u"SOFTWARE\\T"); }},
        {"delete a root key", ERROR_ACCESS_DENIED_CODE, [&] { return Reg::deleteKey(Reg::HKEY_USERS, u""); }},
        {"delete a missing key", ERROR_FILE_NOT_FOUND_CODE, [&] { return Reg::deleteKey(t, u"Nope"); }},
        {"empty level", ERROR_BAD_PATHNAME_CODE, [&] { return Reg::openKey(Reg::HKEY_CURRENT_USER, u"SOFTWARE\\\\T", 0, &out); }},
        {"leading backslash", ERROR_BAD_PATHNAME_CODE, [&] { return Reg::openKey(Reg::HKEY_CURRENT_USER, u"\\SOFTWARE", 0, &out); }},
        {"query a missing value", ERROR_FILE_NOT_FOUND_CODE, [&] { return Reg::queryValue(t, u"w", nullptr, nullptr, &size); }},
        {"data without a size", ERROR_INVALID_PARAMETER_CODE, [&] { return Reg::queryValue(t, u"v", nullptr, &byte, nullptr); }},
        {"query without the right", ERROR_ACCESS_DENIED_CODE, [&] { return Reg::queryValue(noAccess, u"v", nullptr, nullptr, &size); }},
        {"set without the right", ERROR_ACCESS_DENIED_CODE, [&] { return set(readOnly, u"v", Fmt::REG_DWORD, dword(1)); }},
        {"delete a value without the right", ERROR_ACCESS_DENIED_CODE, [&] { return Reg::deleteValue(readOnly, u"", u"v"); }},
        {"create without the right", ERROR_ACCESS_DENIED_CODE, [&] { return Reg::createKey(readOnly, u"New", Reg::KEY_READ, &out); }},
        {"enumerate sub-keys without the right", ERROR_ACCESS_DENIED_CODE,
         [&] { nameLength = 4; return Reg::enumKey(queryOnly, 0, name, &nameLength); }},
        {"delete a missing value", ERROR_FILE_NOT_FOUND_CODE, [&] { return Reg::deleteValue(t, u"", u"w"); }},
        {"unknown handle", ERROR_INVALID_HANDLE_CODE, [&] { return Reg::queryValue(12345, u"v", nullptr, nullptr, &size); }},
        {"closed handle", ERROR_INVALID_HANDLE_CODE, [&] { return Reg::queryValue(closed, u"v", nullptr, nullptr, &size); }},
        {"closing twice", ERROR_INVALID_HANDLE_CODE, [&] { return Reg::closeKey(closed); }},
        {"performance-data root", ERROR_INVALID_HANDLE_CODE, [&] { return Reg::openKey(0x80000004, u"", 0, &out); }},
        {"value name with a line break", ERROR_INVALID_PARAMETER_CODE, [&] { return set(t, u"a\nb", Fmt::REG_DWORD, dword(1)); }},
        {"value name with a lone surrogate", ERROR_INVALID_PARAMETER_CODE, [&] { return set(t, u"\xD800", Fmt::REG_DWORD, dword(1)); }},
        {"key name with a line break", ERROR_INVALID_PARAMETER_CODE, [&] { return Reg::createKey(t, u"x\ny", Reg::KEY_ALL_ACCESS, &out); }},
        {"key name of 256 units", ERROR_INVALID_PARAMETER_CODE,
         [&] { return Reg::createKey(t, std::u16string(256, u'k'), Reg::KEY_ALL_ACCESS, &out); }},
        {"enumerate past the end", ERROR_NO_MORE_ITEMS_CODE,
         [&] { nameLength = 4; return Reg::enumValue(t, 1, name, &nameLength, nullptr, nullptr, nullptr); }},
        {"name buffer too small", ERROR_MORE_DATA_CODE,
         [&] { nameLength = 4; return Reg::enumKey(t, 0, name, &nameLength); }}, // "Child" needs 6 units
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(), row.expected);
    }
    // Compared as text, so even a rewrite that kept the meaning but changed the bytes would show.
    EXPECT_EQ(readText(hivePath("HKEY_CURRENT_USER")), before);
}

TEST_F(RegStore, HandleOfADeletedKeyFails) {
    create(Reg::HKEY_CURRENT_USER, u"SOFTWARE\\Gone");
    const KeyHandle gone = open(Reg::HKEY_CURRENT_USER, u"SOFTWARE\\Gone");
    KeyHandle copy = 0;
    // The copy is a handle of its own, and closing or using one does not go through the other;
    // both refer to the same key.
    ASSERT_EQ(Reg::duplicateKey(gone, &copy), 0);
    m_opened.push_back(copy);
    ASSERT_EQ(set(copy, u"x", Fmt::REG_DWORD, dword(1)), 0);
    EXPECT_EQ(query(gone, u"x"), dword(1)); // the copy names the same key
    // An empty path deletes the key that the handle refers to, while two handles to it are still
    // open.
    ASSERT_EQ(Reg::deleteKey(gone, u""), 0); // the key itself
    std::uint32_t size = 0;
    KeyHandle out = 0;
    // Old handles report a deleted key, whichever of the two is used, while opening by path a few
    // lines down reports a key that was not found.
    EXPECT_EQ(Reg::queryValue(gone, u"x", nullptr, nullptr, &size), ERROR_KEY_DELETED_CODE);
    EXPECT_EQ(set(copy, u"x", Fmt::REG_DWORD, dword(2)), ERROR_KEY_DELETED_CODE);
    EXPECT_EQ(Reg::createKey(gone, u"Sub", Reg::KEY_ALL_ACCESS, &out), ERROR_KEY_DELETED_CODE);
    EXPECT_EQ(Reg::openKey(gone, u"", 0, &out), ERROR_KEY_DELETED_CODE);
    EXPECT_EQ(Reg::openKey(Reg::HKEY_CURRENT_USER, u"SOFTWARE\\Gone", 0, &out), ERROR_FILE_NOT_FOUND_CODE);
    EXPECT_THAT(readText(hivePath("HKEY_CURRENT_USER")), testing::Not(testing::HasSubstr("Gone")));
}

TEST_F(RegStore, QueryAndEnumerationFollowTheBufferRules) {
    const KeyHandle key = create(Reg::HKEY_CURRENT_USER, u"SOFTWARE\\Buffers");
    // Named so that creation order and alphabetical order differ; the enumeration below must show
    // the first.
    ASSERT_EQ(set(key, u"second", Fmt::REG_BINARY, Bytes{1, 2, 3, 4, 5}), 0);
    ASSERT_EQ(set(key, u"first-created-later", Fmt::REG_DWORD, dword(9)), 0);
    for (const char16_t* child : {u"b", u"A", u"c"})
        create(key, child);

    std::uint32_t size = 0;
    std::uint32_t type = 0;
    // Without a data buffer the call succeeds and gives just the size and the type.
    ASSERT_EQ(Reg::queryValue(key, u"second", &type, nullptr, &size), 0);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(type, Fmt::REG_BINARY);
    std::uint8_t buffer[8] = {};
    // Three bytes of room for five bytes of data: the call fails, but size then holds the 5 that
    // are needed.
    size = 3;
    EXPECT_EQ(Reg::queryValue(key, u"second", nullptr, buffer, &size), ERROR_MORE_DATA_CODE);
    EXPECT_EQ(size, 5u);
    // The size is also an input, so it has to state the real room again before the next try.
    size = sizeof buffer;
    ASSERT_EQ(Reg::queryValue(key, u"second", nullptr, buffer, &size), 0);
    EXPECT_EQ(Bytes(buffer, buffer + size), (Bytes{1, 2, 3, 4, 5}));

    Reg::KeyInfo info;
    ASSERT_EQ(Reg::queryInfoKey(key, &info), 0);
    EXPECT_EQ(info.subKeys, 3u);
    // Lengths are counted in units without the terminating zero: the three names are one letter
    // long, and "first-created-later" below has 19.
    EXPECT_EQ(info.maxSubKeyLength, 1u);
    EXPECT_EQ(info.values, 2u);
    EXPECT_EQ(info.maxValueNameLength, 19u);
    EXPECT_EQ(info.maxValueLength, 5u);

    std::vector<std::u16string> values, keys;
    char16_t name[32];
    for (std::uint32_t i = 0;; ++i) {
        // Set anew in each round, because the call before has overwritten it with the length of a
        // name.
        std::uint32_t length = 32;
        const long code = Reg::enumValue(key, i, name, &length, nullptr, nullptr, nullptr);
        // The single code that ends the loop in the normal way; another one fails the test below,
        // so an error can't pass for a short list.
        if (code == ERROR_NO_MORE_ITEMS_CODE)
            break;
        ASSERT_EQ(code, 0);
        values.emplace_back(name, length);
    }
    for (std::uint32_t i = 0;; ++i) {
        std::uint32_t length = 32;
        const long code = Reg::enumKey(key, i, name, &length);
        if (code == ERROR_NO_MORE_ITEMS_CODE)
            break;
        ASSERT_EQ(code, 0);
        keys.emplace_back(name, length);
    }
    EXPECT_EQ(values, (std::vector<std::u16string>{u"second", u"first-created-later"})); // creation order
    EXPECT_EQ(keys, (std::vector<std::u16string>{u"A", u"b", u"c"}));                   // names without case
}

TEST_F(RegStore, ValuesKeepTheirTypeAndBytesThroughTheFile) {
    struct Row {
        const char16_t* name;
        std::uint32_t type;
        Bytes data;
    };
    // Several rows break the form their type suggests, such as text without a zero or a dword of 3
    // bytes. The type and the bytes must come back as they were given, not repaired.
    const std::vector<Row> rows = {
        {u"odd length", Fmt::REG_SZ, Bytes{'a', 0, 'b'}},
        {u"no terminating zero", Fmt::REG_SZ, Bytes{'a', 0, 'b', 0}},
        {u"embedded zero", Fmt::REG_SZ, Bytes{'a', 0, 0, 0, 'b', 0, 0, 0}},
        {u"line break", Fmt::REG_SZ, Fmt::stringData(u"one\r\ntwo")},
        {u"plain \"quoted\" \\ text", Fmt::REG_SZ, Fmt::stringData(u"C:\\Program Files\\\"x\"")},
        {u"", Fmt::REG_SZ, Fmt::stringData(u"default")},
        {u"expand", Fmt::REG_EXPAND_SZ, Fmt::stringData(u"%ProgramFiles%\\X")},
        {u"short dword", Fmt::REG_DWORD, Bytes{1, 2, 3}},
        {u"dword", Fmt::REG_DWORD, dword(0xFFFFFFFF)},
        {u"qword", Fmt::REG_QWORD, Bytes{1, 2, 3, 4, 5, 6, 7, 8}},
        {u"multi", Fmt::REG_MULTI_SZ, Bytes{'a', 0, 0, 0, 0, 0}},
        {u"empty binary", Fmt::REG_BINARY, Bytes{}},
        {u"long binary", Fmt::REG_BINARY, Bytes(3000, 0xA5)},
        {u"other type", 0x1234, Bytes{9}},
        {u"\u00E4\U0001F600 / [x]", Fmt::REG_SZ, Fmt::stringData(u"\u20AC\U0001F600")},
    };
    // All rows go into one key, so they also have to live next to each other in one section of the
    // file.
    const KeyHandle key = create(Reg::HKEY_CURRENT_USER, u"SOFTWARE\\Exact");
    for (const Row& row : rows)
        ASSERT_EQ(set(key, row.name, row.type, row.data), 0) << utf8(row.name);

    // Taken after the writes, so the count below covers the reread alone.
    const std::uint64_t parses = Reg::hiveParseCount();
    // make the file look changed, so that this process rereads it: every value comes back byte for byte
    std::filesystem::last_write_time(hivePath("HKEY_CURRENT_USER"), std::filesystem::file_time_type::clock::now());
    for (const Row& row : rows) {
        SCOPED_TRACE(utf8(row.name));
        std::uint32_t type = 0;
        EXPECT_EQ(query(key, row.name, &type), row.data);
        EXPECT_EQ(type, row.type);
    }
    // The first query notices the new file time and parses once; the many queries after it use
    // what was read.
    EXPECT_EQ(Reg::hiveParseCount(), parses + 1);
    EXPECT_EQ(regcheck(hivePath("HKEY_CURRENT_USER")), walk(Reg::HKEY_CURRENT_USER, u"HKEY_CURRENT_USER"));
}

TEST_F(RegStore, ReadsAHandWrittenFile) {
    open(Reg::HKEY_CURRENT_USER, u"SOFTWARE", Reg::KEY_READ); // seeds the machine first
    // Replaces the whole hive, so the keys filled in before are gone and only this text counts.
    writeText(hivePath("HKEY_CURRENT_USER"), "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
                                             "\r\n"
                                             "; made by hand\r\n"
                                             "[HKEY_CURRENT_USER\\Software\\Hand\\Made]\r\n"
                                             "@=\"default \\\"quoted\\\"\"\r\n"
                                             "\"Path\"=\"C:\\\\Program Files\\\\X\"\r\n"
                                             "\"List\"=hex(7):61,00,00,00,\\\r\n"
                                             "  62,00,00,00,00,00\r\n"
                                             "\"Count\"=dword:0000000c\r\n");
    // The file spells it "Software\\Hand\\Made", so a hand-written path is also found without
    // regard to case.
    const KeyHandle key = open(Reg::HKEY_CURRENT_USER, u"SOFTWARE\\HAND\\made", Reg::KEY_READ);
    EXPECT_EQ(query(key, u""), Fmt::stringData(u"default \"quoted\""));
    // In the file the backslashes are doubled; the value holds single ones.
    EXPECT_EQ(query(key, u"path"), Fmt::stringData(u"C:\\Program Files\\X"));
    EXPECT_EQ(query(key, u"List"), (Bytes{'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}));
    EXPECT_EQ(query(key, u"Count"), dword(12));
    open(Reg::HKEY_CURRENT_USER, u"Software\\Hand", Reg::KEY_READ); // the parent exists too
}

TEST_F(RegStore, DamagedHiveReadsWhatParsedAndRefusesEveryWrite) {
    struct Row {
        const char* name;
        std::string text;
        int line;           // the line the report names
        bool firstValueRead; // "first" before the damage is still read
    };
    const std::string head = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\D]\n\"first\"=dword:00000001\n";
    const Row rows[] = {
        {"cut short", head + "\"cut\"=hex:01,02,\\\n", 5, true},
        {"bad hex", head + "\"bad\"=hex:01,x2\n", 5, true},
        {"unknown type word", head + "\"bad\"=float:1.0\n", 5, true},
        {"wrong header", "Windows Registry Editor Version 4.00\n" + head.substr(head.find('\n') + 1), 1, false},
        {"key of another root", head + "[HKEY_LOCAL_MACHINE\\X]\n", 5, true},
        // one line of 200 KB: a tree this deep would overflow the stack of whoever reads it
        {"key deeper than Windows allows", head + "[HKEY_CURRENT_USER" + repeated("\\a", 100000) + "]\n", 5, true},
    };
    open(Reg::HKEY_CURRENT_USER, u"SOFTWARE", Reg::KEY_READ); // seeds the machine first
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = hivePath("HKEY_CURRENT_USER");
        writeText(path, row.text);
        // The report of a damaged file goes to standard error when it is read, so capturing has to
        // start before the open.
        testing::internal::CaptureStderr();
        KeyHandle key = 0;
        const long openCode = Reg::openKey(Reg::HKEY_CURRENT_USER, u"Software\\D", Reg::KEY_READ, &key);
        const std::string report = testing::internal::GetCapturedStderr();
        // The report starts with path, line and colons, for example ":5:" after the file name.
        EXPECT_THAT(report, testing::HasSubstr(path + ":" + std::to_string(row.line) + ":"));
        if (row.firstValueRead) {
            ASSERT_EQ(openCode, 0);
            EXPECT_EQ(query(key, u"first"), dword(1));
            Reg::closeKey(key);
        } else {
            // After a wrong header nothing is read, so the key is missing even though its lines
            // are intact.
            EXPECT_EQ(openCode, ERROR_FILE_NOT_FOUND_CODE);
        }
        KeyHandle out = 0;
        // Asking for the right to write is refused at the open, not just at the write itself.
        EXPECT_EQ(Reg::openKey(Reg::HKEY_CURRENT_USER, u"", Reg::KEY_SET_VALUE, &out), ERROR_BADDB_CODE);
        EXPECT_EQ(Reg::createKey(Reg::HKEY_CURRENT_USER, u"New", Reg::KEY_READ, &out), ERROR_BADDB_CODE);
        EXPECT_EQ(set(Reg::HKEY_CURRENT_USER, u"v", Fmt::REG_DWORD, dword(1)), ERROR_BADDB_CODE);
        EXPECT_EQ(Reg::deleteKey(Reg::HKEY_CURRENT_USER, u"Software\\D"), ERROR_BADDB_CODE);
        // The damaged text stays as it is: a rewrite would hold only what could be parsed and lose
        // the rest.
        EXPECT_EQ(readText(path), row.text);
        // reading again reports nothing new: the file has not changed
        testing::internal::CaptureStderr();
        // The result doesn't matter; the call just gives the store a reason to look at the file
        // once more.
        Reg::queryValue(Reg::HKEY_CURRENT_USER, u"v", nullptr, nullptr, nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // other hives are not affected
        EXPECT_EQ(Reg::createKey(Reg::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Fine", Reg::KEY_ALL_ACCESS, &out), 0);
        // Closed here because the row loop opens one such handle per round and m_opened does not
        // know of it.
        Reg::closeKey(out);
    }
}

TEST_F(RegStore, KeysNestAtMost512LevelsBelowTheirRoot) {
    open(Reg::HKEY_CURRENT_USER, u"SOFTWARE", Reg::KEY_READ); // seeds the machine first
    const std::string path = hivePath("HKEY_CURRENT_USER");
    // Exactly 512 levels below the root, which must still be read.
    const std::string text = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER" + repeated("\\k", 512) + "]\n";
    writeText(path, text);
    std::u16string levels = u"k";
    // The text starts with one level and the loop adds 510, which makes 511.
    for (int i = 1; i < 511; ++i)
        levels += u"\\k";
    const KeyHandle level511 = open(Reg::HKEY_CURRENT_USER, levels);
    // Opened relative to the level above it, so the depth has to be counted from the root and not
    // from the handle.
    const KeyHandle level512 = open(level511, u"k");
    KeyHandle out = 0;
    // Both calls aim at level 513, once directly below the deepest key and once over two levels
    // from the one above.
    EXPECT_EQ(Reg::createKey(level512, u"deeper", Reg::KEY_ALL_ACCESS, &out), ERROR_INVALID_PARAMETER_CODE);
    EXPECT_EQ(Reg::createKey(level511, u"k\\deeper", Reg::KEY_ALL_ACCESS, &out), ERROR_INVALID_PARAMETER_CODE);
    EXPECT_EQ(readText(path), text);
    create(level511, u"sibling"); // the 512th level itself may be made
    open(Reg::HKEY_CURRENT_USER, levels + u"\\sibling", Reg::KEY_READ);
}

TEST_F(RegStore, ChangesOfAnotherProcessAreSeenAndUnchangedFilesAreNotReread) {
    const KeyHandle key = create(Reg::HKEY_CURRENT_USER, u"SOFTWARE\\Shared");
    ASSERT_EQ(set(key, u"n", Fmt::REG_DWORD, dword(1)), 0);
    // Read after the set, so a reparse caused by our own write would show in the comparison below.
    const std::uint64_t parses = Reg::hiveParseCount();
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(query(key, u"n"), dword(1));
    EXPECT_EQ(Reg::hiveParseCount(), parses); // our own write and unchanged reads: no reparse

    // The tool is another process with its own view of the files; its "0" is the result code of
    // the write.
    EXPECT_EQ(regtool("set HKCU SOFTWARE\\\\Shared n 2"), "0\n");
    EXPECT_EQ(query(key, u"n"), dword(2));
    // The foreign change costs one reparse and no more.
    EXPECT_EQ(Reg::hiveParseCount(), parses + 1);
    // The tool prints the code and then the number, and it finds names in other case as well.
    EXPECT_EQ(regtool("get HKCU software\\\\shared N"), "0 2\n");
}

TEST_F(RegStore, EightWritersAtOnceLoseNoValue) {
    create(Reg::HKEY_CURRENT_USER, u"SOFTWARE\\Crowd");
    std::vector<pid_t> writers;
    for (int i = 0; i < 8; ++i) {
        // Each writer has its own name prefix, "w0_" to "w7_", so no two write the same value and
        // a missing one is a lost write.
        writers.push_back(spawn({RegTool, "many", "HKCU", "SOFTWARE\\Crowd", "w" + std::to_string(i) + "_", "200"}));
        ASSERT_GT(writers.back(), 0);
    }
    // All writers are started before the first wait, so that they run at the same time.
    for (pid_t pid : writers) {
        const int status = waitFor(pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const KeyHandle key = open(Reg::HKEY_CURRENT_USER, u"SOFTWARE\\Crowd", Reg::KEY_READ);
    Reg::KeyInfo info;
    ASSERT_EQ(Reg::queryInfoKey(key, &info), 0);
    // Eight writers with 200 values each. Fewer would mean that one process wrote back an old
    // state over another's change.
    EXPECT_EQ(info.values, 1600u);
    // Takes samples: steps of 37 give 0, 37, 74, 111, 148 and 185 for each writer.
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 200; j += 37)
        {
            const std::string number = std::to_string(j);
            // Puts together names such as "w3_74", whose data is the number at the end.
            EXPECT_EQ(query(key, u"w" + std::u16string(1, char16_t(u'0' + i)) + u"_" + std::u16string(number.begin(), number.end())),
                      dword(j));
        }
    // The returned text is not needed; the check inside fails if the script can't read the file.
    regcheck(hivePath("HKEY_CURRENT_USER"));
}

TEST_F(RegStore, WriterKilledInTheMiddleOfAWriteLeavesAReadableHive) {
    create(Reg::HKEY_CURRENT_USER, u"SOFTWARE\\Killed");
    // A fixed seed gives the same series of delays in each run, though the point the writer has
    // reached still varies.
    std::mt19937 random(12345);
    const std::string folder = m_prefix.path() + "/registry";
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // The write end is closed here once the writer has it. If the writer dies early, the pipe
        // then ends and readLine returns instead of waiting forever.
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t writer = spawn({RegTool, "loop", "HKCU", "SOFTWARE\\Killed"}, pipeFds[1]);
        ::close(pipeFds[1]);
        ASSERT_GT(writer, 0);
        // Waits for the writer's own signal, so the time until the kill does not include its
        // start.
        ASSERT_EQ(readLine(pipeFds[0]), "ready");
        ::close(pipeFds[0]);
        // Between 5 and 44 milliseconds, to hit different moments of a write. SIGKILL can't be
        // caught, so the writer gets no chance to tidy up.
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 40));
        ::kill(writer, SIGKILL);
        // When this returns the writer is gone, so the file can no longer change during the
        // checks.
        waitFor(writer);

        regcheck(hivePath("HKEY_CURRENT_USER")); // a whole file, old or new
        const KeyHandle key = open(Reg::HKEY_CURRENT_USER, u"SOFTWARE\\Killed", Reg::KEY_ALL_ACCESS);
        const Bytes counter = query(key, u"counter");
        // The counter may hold any number, but it must be a whole dword.
        EXPECT_EQ(counter.size(), 4u);
        // the hive is still writable, and the next write removes what the killed writer left
        ASSERT_EQ(set(key, u"after", Fmt::REG_DWORD, dword(round)), 0);
        // Runs after the write above, which is what clears away the temporary files.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos) << entry.path();
    }
}

TEST_F(RegStore, HiveTheUserMayNotWriteReadsButRefusesWrites) {
    create(Reg::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Locked");
    const std::string hklm = hivePath("HKEY_LOCAL_MACHINE");
    std::string asUser = RegTool;
    // File modes do not hold root back, so without the change of user the refusals below could not
    // be seen.
    if (::geteuid() == 0) {
        // root may write anything: the machine goes to an unprivileged user, who runs the tool
        ASSERT_EQ(std::system(("chown -R 65534:65534 " + m_prefix.path()).c_str()), 0);
        asUser = "setpriv --reuid=65534 --regid=65534 --clear-groups " + RegTool;
    }
    // Read-only for everyone, the owner included. Done last, after the key exists and the owner
    // has been changed.
    ASSERT_EQ(::chmod(hklm.c_str(), 0444), 0);
    const std::string before = readText(hklm);
    struct Row {
        const char* args;
        const char* expected;
    };
    // The tool prints the code of the call, and 5 is access denied. Opening is refused as soon as
    // one of the rights asked for would write. The doubled backslashes and the escaped blank in
    // "Windows NT" are for the shell.
    const Row rows[] = {
        {"open HKLM SOFTWARE\\\\Locked 0", "0\n"},
        {"open HKLM SOFTWARE\\\\Locked 0x20019", "0\n"},          // KEY_READ
        {"open HKLM SOFTWARE\\\\Locked 1", "0\n"},                // KEY_QUERY_VALUE
        {"open HKLM SOFTWARE\\\\Locked 2", "5\n"},                // KEY_SET_VALUE
        {"open HKLM SOFTWARE\\\\Locked 4", "5\n"},                // KEY_CREATE_SUB_KEY
        {"open HKLM SOFTWARE\\\\Locked 0xF003F", "5\n"},          // KEY_ALL_ACCESS
        {"create HKLM SOFTWARE\\\\Locked\\\\New", "5\n"},
        {"create HKLM SOFTWARE\\\\Locked", "5\n"},                // exists, but asks for every right
        {"set HKLM - v 1", "5\n"},                                // through the root handle
        {"get HKLM SOFTWARE\\\\Microsoft\\\\Windows\\ NT\\\\CurrentVersion CurrentMajorVersionNumber", "0 10\n"},
        {"create HKCU SOFTWARE\\\\Allowed", "0\n"},               // the other hive stays writable
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args);
        EXPECT_EQ(run(asUser + " " + row.args + " 2>&1"), row.expected);
    }
    // Reading the hive as another user must not have rewritten it either.
    EXPECT_EQ(readText(hklm), before);
}

TEST_F(RegStore, WriteWaitsForTheSidecarLockAndKeepsTheFileMode) {
    const KeyHandle key = create(Reg::HKEY_CURRENT_USER, u"SOFTWARE\\Waiting");
    const std::string hive = hivePath("HKEY_CURRENT_USER");
    // A mode that a newly made file would hardly get by itself, so the check at the end shows that
    // the write carried it over.
    ASSERT_EQ(::chmod(hive.c_str(), 0640), 0);

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const std::string lockFile = m_prefix.path() + "/registry/.lock";
    // Started through env, which searches PATH for python3. The script takes the lock, says so,
    // keeps it for half a second and lets go of it by exiting.
    const pid_t holder = spawn({"/usr/bin/env", "python3", "-c",
                                "import fcntl,sys,time\n"
                                "f=open(sys.argv[1])\n"
                                "fcntl.flock(f, fcntl.LOCK_EX)\n"
                                "print('locked', flush=True)\n"
                                "time.sleep(0.5)\n"
                                "print('releasing', flush=True)\n",
                                lockFile},
                               pipeFds[1]);
    ::close(pipeFds[1]);
    ASSERT_GT(holder, 0);
    // The write below may not start before the lock is held, or it would have nothing to wait for.
    ASSERT_EQ(readLine(pipeFds[0]), "locked");
    // Has to block here until the holder lets go of the lock.
    ASSERT_EQ(set(key, u"v", Fmt::REG_DWORD, dword(1)), 0);
    // The holder says "releasing" before its exit lets go of the lock: a write that waited for the
    // lock finds the whole word already written.
    ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    // Reading no longer blocks, so a write that had not waited would find the pipe empty and this
    // line would be "".
    EXPECT_EQ(readLine(pipeFds[0]), "releasing");
    ::close(pipeFds[0]);
    waitFor(holder);

    struct stat info {};
    ASSERT_EQ(::stat(hive.c_str(), &info), 0);
    // The mask drops the file type and leaves the permission bits to compare.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(RegStore, ChangeStampFollowsTheKeyAndItsSubKeys) {
    create(Reg::HKEY_CURRENT_USER, u"SOFTWARE\\Watched");
    create(Reg::HKEY_CURRENT_USER, u"SOFTWARE\\Watched\\Deep");
    create(Reg::HKEY_CURRENT_USER, u"SOFTWARE\\Other");
    // KEY_NOTIFY is the right that reading the stamp needs, as the last check shows.
    const KeyHandle watched = open(Reg::HKEY_CURRENT_USER, u"SOFTWARE\\Watched", Reg::KEY_NOTIFY);
    std::uint64_t first = 0, second = 0, third = 0;
    ASSERT_EQ(Reg::queryChangeStamp(watched, &first), 0);
    // Changes a neighbouring key in the same file: the hive is new, but the stamp of the watched
    // key must not move.
    EXPECT_EQ(regtool("set HKCU SOFTWARE\\\\Other x 1"), "0\n");
    ASSERT_EQ(Reg::queryChangeStamp(watched, &second), 0);
    EXPECT_EQ(second, first);
    // A change one level further down must count for the watched key.
    EXPECT_EQ(regtool("set HKCU SOFTWARE\\\\Watched\\\\Deep x 1"), "0\n");
    ASSERT_EQ(Reg::queryChangeStamp(watched, &third), 0);
    // Only inequality is checked, as the stamp is not promised to grow.
    EXPECT_NE(third, first);
    const KeyHandle queryOnly = open(Reg::HKEY_CURRENT_USER, u"SOFTWARE\\Watched", Reg::KEY_QUERY_VALUE);
    EXPECT_EQ(Reg::queryChangeStamp(queryOnly, &first), ERROR_ACCESS_DENIED_CODE);
}

TEST_F(RegStore, GetValueTerminatesStringsAndExpandsEnvironmentReferences) {
    // Set in upper case and referred to in lower case in the value, so the lookup without case is
    // covered here too.
    const Ostrel::Test::ScopedEnv environment("OSTREL_REG_TEST_DIR", "/opt/x");
    const KeyHandle key = create(Reg::HKEY_CURRENT_USER, u"SOFTWARE\\Get");
    // Three cases in one text: a known name, an unknown one that must stay as it is, and a lone
    // percent sign.
    const Bytes raw = Fmt::stringData(u"%ostrel_reg_test_dir%\\bin;%OSTREL_NOT_DEFINED_XYZ%;50%");
    ASSERT_EQ(set(key, u"exp", Fmt::REG_EXPAND_SZ, raw), 0);
    // Stored without a proper end on purpose, to see what getValue adds when reading.
    ASSERT_EQ(set(key, u"odd", Fmt::REG_SZ, Bytes{'a', 0, 'b'}), 0);
    ASSERT_EQ(set(key, u"multi", Fmt::REG_MULTI_SZ, Bytes{'a', 0}), 0);

    // Asks for the size and then for the data, as query does, but returns the code when wanted and
    // never fails the test itself.
    auto get = [&](const char16_t* name, std::uint32_t flags, std::uint32_t* type, long* code = nullptr) {
        std::uint32_t size = 0;
        long result = Reg::getValue(key, u"", name, flags, type, nullptr, &size);
        Bytes data(size);
        if (result == 0)
            result = Reg::getValue(key, u"", name, flags, type, data.data(), &size);
        // Cut to the size of the second call, in case the first one named more room than the data
        // takes.
        data.resize(size);
        if (code)
            *code = result;
        return data;
    };
    std::uint32_t type = 0;
    EXPECT_EQ(get(u"exp", Reg::RRF_RT_ANY, &type), Fmt::stringData(u"/opt/x\\bin;%OSTREL_NOT_DEFINED_XYZ%;50%"));
    // Once the references are replaced the data is plain text, and the type says so; with
    // RRF_NOEXPAND below, bytes and type stay as stored.
    EXPECT_EQ(type, Fmt::REG_SZ);
    EXPECT_EQ(get(u"exp", Reg::RRF_RT_ANY | Reg::RRF_NOEXPAND, &type), raw);
    EXPECT_EQ(type, Fmt::REG_EXPAND_SZ);
    // The three bytes are first filled up to whole units, "ab", and then get a terminating zero,
    // which makes six.
    EXPECT_EQ(get(u"odd", Reg::RRF_RT_ANY, &type), (Bytes{'a', 0, 'b', 0, 0, 0}));
    // A list needs two zeros, one to end its last string and one to end the list.
    EXPECT_EQ(get(u"multi", Reg::RRF_RT_ANY, &type), (Bytes{'a', 0, 0, 0, 0, 0}));
    long code = 0;
    get(u"odd", Reg::RRF_RT_REG_DWORD, &type, &code);
    // The flag admits REG_DWORD alone, so a value of type REG_SZ is refused, although it exists
    // and can be read.
    EXPECT_EQ(code, ERROR_UNSUPPORTED_TYPE_CODE);
    // queryValue still gives the stored bytes
    EXPECT_EQ(query(key, u"odd"), (Bytes{'a', 0, 'b'}));
}

} // namespace
