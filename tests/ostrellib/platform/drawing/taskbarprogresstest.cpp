// The taskbar progress as launcher entry signals on a private session bus (dbus-daemon), recorded
// by dbus-monitor, on a real window of the drawing tests' GUI.

#include "ostrellib/platform/taskbarprogress.h"
#include "tests/ostrellib/platform/drawing/drawinggui.h"
#include "tests/support/filetext.h"
#include "tests/support/scopedenv.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>
#include <wx/frame.h>

// Starts a dbus-daemon and a dbus-monitor as child processes, points the session bus variable at
// that daemon and drives Utils::TaskbarProgress against it. Signals travel from the object over
// the bus to the monitor, whose text output lands in a file that is polled and parsed into Update
// records. The bus must be up and the monitor listening before a TaskbarProgress is made, or early
// signals would be lost. An empty bus address marks a failed start and makes the fixture skip the
// test.
extern char** environ;

using namespace Ostrel;

namespace {

// Starts the program with its standard output in the file.
pid_t spawn(const std::vector<std::string>& arguments, const std::string& output) {
    // The pointers refer to the strings in arguments, which outlive the spawn call. The cast is
    // needed because posix_spawnp takes char* const[], though it leaves the text alone.
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawnp reports failure by its return value and may leave pid undefined, so it is set
    // back to -1, which stop() ignores.
    if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    ::posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void stop(pid_t pid) {
    // The check matters: kill() with 0 signals the caller's whole process group, and with -1 every
    // process it may signal.
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    // Waits until the child has ended and reaps it; a wait interrupted by a signal is repeated.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

struct Update {
    std::string uri;
    // -1 shows that no progress value was found, as opposed to a reported 0.0.
    double progress = -1;
    bool visible = false;
};

// A session bus of the test's own with dbus-monitor recording the launcher entry signals.
class PrivateBus {
public:
    PrivateBus() {
        m_daemon = spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, m_folder.path() + "/address");
        // Returning here leaves m_address empty and m_monitor at -1, so the fixture skips and the
        // destructor has no monitor to stop.
        if (!waitFor(m_folder.path() + "/address", "unix:"))
            return;
        std::string address = Test::readText(m_folder.path() + "/address");
        address.erase(address.find('\n'));
        m_address = address;
        m_monitor = spawn({"dbus-monitor", "--address", address,
                           "type='signal',interface='com.canonical.Unity.LauncherEntry'"},
                          m_folder.path() + "/monitor");
        // The bus takes a client's name away when it turns into a monitor, so NameLost in the
        // output means that recording has begun.
        if (!waitFor(m_folder.path() + "/monitor", "member=NameLost"))
            m_address.clear();
    }
    ~PrivateBus() {
        // The monitor goes before the bus it is connected to. The folder, a member, is destroyed
        // only after both have ended and write no more.
        stop(m_monitor);
        stop(m_daemon);
    }

    const std::string& address() const { return m_address; }

    // The Update signals seen so far, once count of them came (or after a time-out).
    std::vector<Update> updates(size_t count) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::vector<Update> seen = parse();
        while (seen.size() < count && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            seen = parse();
        }
        // Gives surplus signals time to arrive, so that a test expecting an exact number also
        // fails on too many. With a count of 0 this is the whole wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // and no more than that
        return parse();
    }

private:
    static bool waitFor(const std::string& file, const std::string& text) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (Test::readText(file).find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // Reads the whole recording anew on each call. A message starts with an unindented "signal"
    // line; its arguments follow on indented lines, with a dictionary key on one line and its
    // value on the next, which is why key is kept between lines.
    std::vector<Update> parse() const {
        std::vector<Update> updates;
        std::istringstream in(Test::readText(m_folder.path() + "/monitor"));
        bool inUpdate = false;
        std::string key;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("signal ", 0) == 0) {
                // Other signals, such as NameLost, switch this off, so their arguments are passed
                // over.
                inUpdate = line.find("member=Update") != std::string::npos;
                if (inUpdate)
                    updates.emplace_back();
                continue;
            }
            if (!inUpdate)
                continue;
            const size_t string = line.find("string \"");
            if (string != std::string::npos) {
                // The opening pattern has 8 characters. In a line with three blanks and
                // "progress", the pattern is at 3, the value starts at 11 and the closing quote is
                // at 19, giving a length of 8.
                const std::string value = line.substr(string + 8, line.rfind('"') - string - 8);
                // The first string of an Update is the application's URI; later ones are property
                // names.
                if (updates.back().uri.empty())
                    updates.back().uri = value;
                else
                    key = value;
            } else if (line.find("double ") != std::string::npos && key == "progress") {
                updates.back().progress = std::stod(line.substr(line.find("double ") + 7));
            } else if (line.find("boolean ") != std::string::npos && key == "progress-visible") {
                updates.back().visible = line.find("boolean true") != std::string::npos;
            }
        }
        return updates;
    }

    Ostrel::Test::TempFolder m_folder;
    pid_t m_daemon = -1;
    pid_t m_monitor = -1;
    std::string m_address;
};

class TaskbarProgressGui : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DRAWING_GUI();
        if (m_bus.address().empty())
            GTEST_SKIP() << "dbus-daemon or dbus-monitor could not be started";
        // Set only once the bus address is known. As m_env is declared after m_bus, it is also
        // destroyed first, before the daemon stops.
        m_env.emplace(m_bus.address());
        m_frame = new wxFrame(nullptr, wxID_ANY, "progress");
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after a skip in SetUp, when there is no frame yet. A wx
        // top-level window is closed with Destroy rather than delete.
        if (m_frame)
            m_frame->Destroy();
    }

    struct BusAddress {
        explicit BusAddress(const std::string& address) : env("DBUS_SESSION_BUS_ADDRESS", address) {}
        Ostrel::Test::ScopedEnv env;
    };

    PrivateBus m_bus;
    std::optional<BusAddress> m_env;
    wxFrame* m_frame = nullptr;
};

// (progress, visible) per signal.
std::vector<std::pair<double, bool>> states(const std::vector<Update>& updates) {
    std::vector<std::pair<double, bool>> out;
    for (const Update& u : updates)
        out.emplace_back(u.progress, u.visible);
    return out;
}

using States = std::vector<std::pair<double, bool>>;

TEST_F(TaskbarProgressGui, OneSignalPerChangedState) {
    {
        Utils::TaskbarProgress progress(m_frame);
        EXPECT_EQ(progress.getState(), -1);
        progress.setProgress(0.5f);
        progress.setProgress(0.5f);    // unchanged: nothing sent
        progress.setIndeterminate();
        progress.setIndeterminate();
        progress.setProgress(0.5f);    // normal again with 500
        progress.setProgress(0.9999f); // truncated to 999
        EXPECT_EQ(progress.getState(), 999);
        progress.setProgress(-0.001f); // -1: as setIdle
        EXPECT_EQ(progress.getState(), -1);
        // Already idle since the -1 above, so this sends nothing.
        progress.setIdle();
        progress.setProgress(-0.002f); // -2: as setIndeterminate
        EXPECT_EQ(progress.getState(), -2);
        progress.setProgress(1.5f);    // not clamped
        EXPECT_EQ(progress.getState(), 1500);
    } // the destructor goes idle
    const std::vector<Update> updates = m_bus.updates(9);
    ASSERT_FALSE(updates.empty());
    for (const Update& u : updates)
        EXPECT_EQ(u.uri, "application://ostrellib_platform_drawing_tests.desktop");
    // Seven of the ten calls change the state; with an idle signal ahead of the first 0.5 and
    // another from the destructor that makes nine. Idle reads as 0.0 hidden, indeterminate as 0.0
    // visible.
    EXPECT_EQ(states(updates), (States{{0.0, false}, {0.5, true}, {0.0, true}, {0.5, true}, {0.999, true},
                                       {0.0, false}, {0.0, true}, {1.5, true}, {0.0, false}}));
}

TEST_F(TaskbarProgressGui, NanKeepsTheStateAndHugeValuesSaturate) {
    Utils::TaskbarProgress progress(m_frame);
    progress.setProgress(0.25f);
    // Converting NaN or an out-of-range float to an integer is undefined in C++, so these inputs
    // have to be caught before the conversion.
    progress.setProgress(NAN);
    EXPECT_EQ(progress.getState(), 250);
    progress.setProgress(1e30f);
    EXPECT_EQ(progress.getState(), INT32_MAX);
    progress.setProgress(INFINITY);
    EXPECT_EQ(progress.getState(), INT32_MAX);
    progress.setProgress(-1e30f);
    EXPECT_EQ(progress.getState(), INT32_MIN);
    progress.setProgress(2147483.0f); // just inside: 2147483000
    // Floats of this size are 128 apart, and 2147483008 is the one nearest to 2147483000. It is
    // still below INT32_MAX, so it must not saturate.
    EXPECT_EQ(progress.getState(), 2147483008); // the float product's own value
}

TEST_F(TaskbarProgressGui, WorkersAndTheMainThreadEndOnTheLastState) {
    {
        Utils::TaskbarProgress progress(m_frame);
        std::vector<std::thread> workers;
        for (int w = 0; w < 4; ++w)
            workers.emplace_back([&progress, w] {
                // Sends 0 to 403 thousandths over all workers, and no two workers share a value,
                // so their calls keep changing the state.
                for (int i = 0; i <= 100; ++i)
                    progress.setProgress(float(i * 4 + w) / 1000.0f);
            });
        for (int i = 0; i < 50; ++i)
            progress.setIndeterminate(), progress.setProgress(0.9f);
        // All workers must be finished before 0.75 is set, or one of them could still replace it
        // as the last state.
        for (std::thread& t : workers)
            t.join();
        progress.setProgress(0.75f);
        EXPECT_EQ(progress.getState(), 750);
        const std::vector<Update> during = m_bus.updates(2);
        ASSERT_FALSE(during.empty());
    }
    const std::vector<Update> updates = m_bus.updates(3);
    // How many signals the threads cause depends on their timing, so only a minimum is required
    // and just the last two are compared. The minimum also keeps the index size() - 2 valid.
    ASSERT_GE(updates.size(), 3u);
    EXPECT_EQ(states({updates[updates.size() - 2]}), (States{{0.75, true}}));
    EXPECT_EQ(states({updates.back()}), (States{{0.0, false}}));
}

TEST_F(TaskbarProgressGui, NoBusOrNoWindowSendsNothing) {
    {
        // Braces, because with parentheses this would declare a function. The private bus is still
        // reachable here, so the silence comes from the null window alone.
        Utils::TaskbarProgress progress{WindowHandle()};
        progress.setProgress(0.5f);
        // The state is kept even when no signal can be sent.
        EXPECT_EQ(progress.getState(), 500);
    }
    {
        Ostrel::Test::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
        Utils::TaskbarProgress progress(m_frame);
        progress.setIndeterminate();
        EXPECT_EQ(progress.getState(), -2);
    }
    {
        Ostrel::Test::ScopedEnv deadBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        Utils::TaskbarProgress progress(m_frame);
        progress.setProgress(0.3f);
        EXPECT_EQ(progress.getState(), 300);
    }
    EXPECT_TRUE(m_bus.updates(0).empty());
}

} // namespace
