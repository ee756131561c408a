// The shell helpers against the real xdg-open, with a recording handler installed in the test's
// own XDG folders, and the file manager call against a private dbus-daemon with a file manager of
// the test's own (filemanager.py).

#include "ostrellib/platform/shell.h"

#include "tests/support/privatedesktop.h"
#include "tests/support/scopedenv.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <list>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Test;

namespace {

// A file that does not exist reads as empty text and not as an error. The waiting loop and the
// checks that nothing was opened rely on this.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Waits until the file has text (the handler runs after xdg-open hands over); its text.
std::string waitForText(const std::string& path, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    // The steady clock is not moved when the system time is set, so the limit holds.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (readFile(path).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // After a timeout this is empty text, so the caller's comparison fails and the test does not
    // hang.
    return readFile(path);
}

// A child process, ended and reaped when the object goes.
class Child {
public:
    // Taken by value because argv needs writable pointers into strings that live until the spawn
    // is done. The first argument must be a full path, since posix_spawn does not search PATH.
    Child(std::vector<std::string> arguments, int outFd = -1) {
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        // The duplicate made in the child is not closed on exec, so a descriptor opened with
        // O_CLOEXEC still serves as its standard output.
        if (outFd >= 0)
            ::posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
        if (::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        ::posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        // A child that did not start has -1 here, and kill with -1 would signal every process it
        // may reach.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            // Waits again when a signal interrupts the call, so that no zombie is left behind.
            while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    // A copy would end and reap the same process a second time.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

private:
    pid_t m_pid = -1;
};

// The machine prefix, a home with its XDG folders, and a handler of files, folders and web
// addresses that appends its argument to "opened".
class Shell : public testing::Test {
protected:
    void SetUp() override {
        const std::string home = m_home.path();
        m_record = installRecordingHandler(
            home, {"text/plain", "inode/directory", "x-scheme-handler/https", "x-scheme-handler/http"});
        // These point the lookup of handlers at the test's home and away from what the user has
        // set up. An empty text is handed to ScopedEnv as a null pointer, not as an empty string.
        const std::pair<const char*, std::string> variables[] = {
            {"HOME", home},
            {"XDG_DATA_HOME", home + "/data"},
            {"XDG_CONFIG_HOME", home + "/config"},
            {"XDG_DATA_DIRS", home + "/none"},   // only the test's handler
            {"XDG_CONFIG_DIRS", home + "/none"},
            {"XDG_CURRENT_DESKTOP", ""},
            {"DESKTOP_SESSION", ""},
            {"BROWSER", ""},
            {"DISPLAY", ":0"}, // xdg-open asks for desktop handlers only with a display named
            {"DBUS_SESSION_BUS_ADDRESS", ""},
        };
        for (const auto& [name, value] : variables)
            m_environment.emplace_back(name, value.empty() ? nullptr : value.c_str());
        std::filesystem::create_directories(m_prefix.driveC() + "/docs");
        writeFile(m_prefix.driveC() + "/docs/read me.txt", "text\n");
    }

    // Waits up to ten seconds, so it is for cases where something should open. Tests that expect
    // nothing pause briefly and read the record directly.
    std::string opened() { return waitForText(m_record); }
    std::string hostOf(const std::string& drivePath) const { return m_prefix.driveC() + drivePath; }

    TempFolder m_home;
    ScopedPrefix m_prefix;
    // A list builds its elements in place and does not move them when it grows, as a vector would.
    // It is destroyed before the folders that the variables name.
    std::list<ScopedEnv> m_environment;
    std::string m_record;
};

} // namespace

TEST_F(Shell, FilesAndFoldersOpenWithTheirAbsoluteHostPathAsOneArgument) {
    struct Row {
        bool (*open)(const Io::Path&);
        const char* path;
        std::string expected;
    };
    const Row rows[] = {
        {Utils::openFileUi, "C:/docs/read me.txt", hostOf("/docs/read me.txt")},
        {Utils::openFolderUi, "C:/docs/read me.txt", hostOf("/docs/read me.txt")}, // one operation
        {Utils::openFolderUi, "c:\\DOCS", hostOf("/docs")},                        // case and separators
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        // The handler appends to the record. With the last row's text still there, the wait would
        // end at once and return the wrong path.
        std::filesystem::remove(m_record);
        EXPECT_TRUE(row.open(Io::Path(String::fromUtf8(row.path))));
        EXPECT_EQ(opened(), row.expected + "\n");
    }
}

TEST_F(Shell, MissingPathsAndAddressesThatAreNotWebAddressesOpenNothing) {
    EXPECT_FALSE(Utils::openFileUi(Io::Path(u"C:/docs/missing.txt")));
    EXPECT_FALSE(Utils::openFolderUi(Io::Path(u"C:/nowhere")));
    EXPECT_FALSE(Utils::openFileUi(Io::Path()));
    EXPECT_FALSE(Utils::openFileInFolder(Io::Path(u"C:/docs/missing.txt")));
    // The first four have a scheme other than http and https, or none. The others contain a blank,
    // look like an option, are empty or contain a line break.
    const char16_t* refused[] = {
        u"file:///etc/passwd", u"/etc/passwd", u"javascript:alert(1)", u"ftp://example.com/",
        u"https://example.com/a b", u"--help", u"", u"https://example.com/\nsecond",
    };
    for (const char16_t* url : refused) {
        SCOPED_TRACE(String(url).toUtf8().get());
        EXPECT_FALSE(Utils::openInBrowser(url));
    }
    // There is no event to wait for, so a handler started by mistake gets this long to write its
    // line.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(readFile(m_record), "");
}

TEST_F(Shell, WebAddressesGoToTheHandlerUnchanged) {
    // The question mark, ampersand and quotes mean something to a shell, so they show whether the
    // address passes through one unquoted.
    EXPECT_TRUE(Utils::openInBrowser(u"https://example.com/link/2010?a=1&b='x'"));
    EXPECT_EQ(opened(), "https://example.com/link/2010?a=1&b='x'\n");
    std::filesystem::remove(m_record);
    EXPECT_TRUE(Utils::openInBrowser(u"http://127.0.0.1:8080/"));
    EXPECT_EQ(opened(), "http://127.0.0.1:8080/\n");
}

TEST_F(Shell, WithoutAReachableBusTheFileManagerOpensTheFolder) {
    // The first case has no address at all, the second names a socket that does not exist. Both
    // must fall back to opening the folder that holds the file.
    for (const char* address : {"", "unix:path=/nonexistent/bus"}) {
        SCOPED_TRACE(address);
        ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", *address ? address : nullptr);
        std::filesystem::remove(m_record);
        EXPECT_TRUE(Utils::openFileInFolder(Io::Path(u"C:/docs/read me.txt")));
        EXPECT_EQ(opened(), hostOf("/docs") + "\n");
    }
}

TEST_F(Shell, OnTheSessionBusTheFileManagerShowsTheFile) {
    // A private bus: its address is the first line dbus-daemon prints.
    const std::string addressFile = m_home / "address";
    const int out = ::open(addressFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Declared before the file manager, so it is ended after it.
    Child daemon({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"}, out);
    ::close(out);
    std::string address = waitForText(addressFile);
    while (!address.empty() && address.back() == '\n')
        address.pop_back();
    if (address.empty())
        GTEST_SKIP() << "dbus-daemon did not start";
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", address);
    const std::string shown = m_home / "shown";
    const std::string ready = m_home / "ready";
    // Started once the bus variable is set, because the child inherits the environment and must
    // find the private bus there.
    Child manager({"/usr/bin/python3", OSTREL_PLATFORM_TEST_DIR "/filemanager.py", shown, ready});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Without this wait the call below could come before the file manager is there to answer.
    while (!std::filesystem::exists(ready) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(std::filesystem::exists(ready)) << "the test's file manager did not start";

    EXPECT_TRUE(Utils::openFileInFolder(Io::Path(u"C:/docs/read me.txt")));
    // The blank in the file name has to be escaped as %20 in a file URI.
    std::string uri = "file://" + hostOf("/docs/read%20me.txt");
    // Read without waiting: openFileInFolder may return only after the file manager has handled
    // the call.
    EXPECT_EQ(readFile(shown), uri + "\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(readFile(m_record), ""); // the folder was not opened besides
}
