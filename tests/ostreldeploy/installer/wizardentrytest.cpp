// The setup program's GUI mode as a real process on a screen of its own: the shaped, centred
// wizard window; the second instance refused; the critical-error box of a missing pack and the
// error box of a damaged database before the wizard. The windows are found and answered with
// xdotool (real keys and clicks through XTest).

#include "tests/support/packtool.h"
#include "tests/support/command.h"
#include "tests/support/filetext.h"
#include "tests/support/tempfolder.h"
#include "tests/support/virtualscreen.h"
#include "tests/support/windowgeometry.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using Ostrel::Test::readText;
using Ostrel::Test::runCommand;
using Ostrel::Test::TempFolder;

namespace {

namespace fs = std::filesystem;

std::string quote(const std::string& text) { return "'" + text + "'"; }

// One PluginSetup started in the background on the screen, in a working folder, with a machine
// prefix and a home of its own unless given.
class GuiSetup {
public:
    GuiSetup(const std::string& display, const std::string& work, const std::string& prefix, const std::string& home)
        : m_display(display) {
        m_pid = ::fork();
        if (m_pid == 0) {
            ::setsid();
            if (::chdir(work.c_str()) != 0)
                ::_exit(126);
            const std::string out = m_scratch / "err";
            std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "LANG=C", "HOME=" + home,
                                                    "XDG_CONFIG_HOME=" + home, "XDG_CACHE_HOME=" + home,
                                                    "XDG_DATA_HOME=" + home, "XDG_RUNTIME_DIR=" + home,
                                                    "OSTREL_PREFIX=" + prefix, "DISPLAY=" + display,
                                                    "GDK_BACKEND=x11", "NO_AT_BRIDGE=1", "GSETTINGS_BACKEND=memory",
                                                    // GTK's own caches at exit, in a sanitizer build
                                                    std::string("LSAN_OPTIONS=suppressions=") + OSTREL_LSAN_SUPPRESSIONS};
            std::vector<char*> envp;
            for (std::string& entry : environment)
                envp.push_back(entry.data());
            envp.push_back(nullptr);
            FILE* err = ::freopen(out.c_str(), "w", stderr);
            (void)err;
            char* argv[] = {const_cast<char*>(OSTREL_PLUGINSETUP), nullptr};
            ::execve(OSTREL_PLUGINSETUP, argv, envp.data());
            ::_exit(127);
        }
    }
    ~GuiSetup() {
        if (m_pid > 0 && !m_done) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // The exit code, or -1 when it has not ended in time.
    int wait(std::chrono::seconds timeout = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_done = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    std::string err() const { return readText(m_scratch / "err"); }

private:
    std::string m_display;
    TempFolder m_scratch;
    pid_t m_pid = -1;
    bool m_done = false;
};

std::string xdotool(const std::string& display, const std::string& arguments) {
    std::string output;
    runCommand("DISPLAY=" + display + " xdotool " + arguments + " 2>/dev/null", &output);
    return output;
}

// The visible windows whose name matches the pattern exactly, waiting up to the time-out for count of them.
std::vector<std::string> windowsNamed(const std::string& display, const std::string& name, size_t count,
                                      std::chrono::seconds timeout = std::chrono::seconds(15)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<std::string> ids;
    for (;;) {
        ids.clear();
        std::istringstream lines(xdotool(display, "search --onlyvisible --name " + quote("^" + name + "$")));
        for (std::string id; std::getline(lines, id);)
            if (!id.empty())
                ids.push_back(id);
        if (ids.size() >= count || std::chrono::steady_clock::now() >= deadline)
            return ids;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

Ostrel::Test::WindowGeometry geometry(const std::string& display, const std::string& id) {
    return Ostrel::Test::parseWindowGeometry(xdotool(display, "getwindowgeometry --shell " + id));
}

// Return in the window, with the focus given to it first (no window manager does that).
void pressReturn(const std::string& display, const std::string& id) {
    xdotool(display, "windowfocus --sync " + id);
    xdotool(display, "key --clearmodifiers Return");
}

// The screen's pixel as "r,g,b" (ImageMagick reads the root window).
std::string pixel(const std::string& display, int x, int y) {
    std::string output;
    runCommand("DISPLAY=" + display + " import -window root -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) +
                   " -depth 8 rgb:- 2>/dev/null | od -An -tu1",
               &output);
    std::istringstream numbers(output);
    int r = -1, g = -1, b = -1;
    numbers >> r >> g >> b;
    return std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b);
}

// "Ostrel Renderer for 3ds Max 3 (Hotfix 1) Installer", as xdotool's pattern.
const std::string kTitle = "Ostrel Renderer for 3ds Max 3 [(]Hotfix 1[)] Installer";

class WizardProcess : public ::testing::Test {
protected:
    void SetUp() override {
        if (m_screen.display().empty())
            GTEST_SKIP() << "Xvfb could not be started";
        fs::create_symlink(std::string(OSTREL_DEMO_FOLDER) + "/OstrelPluginSetupResource.pack",
                           m_work / "OstrelPluginSetupResource.pack");
    }
    const std::string& display() const { return m_screen.display(); }

    Ostrel::Test::VirtualScreen m_screen{1024, 768};
    TempFolder m_work;
    TempFolder m_prefix;
    TempFolder m_home;
};

} // namespace

TEST_F(WizardProcess, TheWizardIsAShapedCentredWindowAndASecondInstanceIsRefused) {
    const std::string cornerBefore = pixel(display(), 212, 184);
    GuiSetup first(display(), m_work.path(), m_prefix.path(), m_home.path());
    const std::vector<std::string> windows = windowsNamed(display(), kTitle, 1);
    ASSERT_EQ(windows.size(), 1u) << first.err();
    const Ostrel::Test::WindowGeometry frame = geometry(display(), windows[0]);
    EXPECT_EQ(frame.width, 600);
    EXPECT_EQ(frame.height, 400);
    EXPECT_EQ(frame.x, (1024 - 600) / 2);
    EXPECT_EQ(frame.y, (768 - 400) / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // the demo mask's rounded corner is outside the window: the root shows there, the picture inside
    EXPECT_EQ(pixel(display(), frame.x, frame.y), cornerBefore);
    EXPECT_NE(pixel(display(), frame.x + 100, frame.y + 200), cornerBefore);

    // the same home: the second instance shows its error and ends, the first runs on
    GuiSetup second(display(), m_work.path(), m_prefix.path(), m_home.path());
    const std::vector<std::string> both = windowsNamed(display(), kTitle, 2);
    ASSERT_EQ(both.size(), 2u) << second.err();
    const std::string box = both[0] == windows[0] ? both[1] : both[0];
    EXPECT_NE(geometry(display(), box).width, 600);
    pressReturn(display(), box);
    EXPECT_EQ(second.wait(), 1) << second.err();
    EXPECT_EQ(first.wait(std::chrono::seconds(1)), -1);
    EXPECT_EQ(windowsNamed(display(), kTitle, 1).size(), 1u);
}

// A pack that is not there, and one without the wizard's licence and pictures (read before the
// window is made): the critical-error box, and no wizard.
TEST_F(WizardProcess, AMissingPackOrOneWithoutTheWizardsFilesIsTheCriticalErrorBoxAndExitCodeTwo) {
    for (const bool packWithoutPictures : {false, true}) {
        SCOPED_TRACE(packWithoutPictures ? "a pack without the pictures" : "no pack");
        fs::remove(m_work / "OstrelPluginSetupResource.pack");
        if (packWithoutPictures) {
            TempFolder tree;
            Ostrel::Test::writeText(tree / "license.txt", "licence");
            ASSERT_EQ(Ostrel::Test::packFolder(m_work / "OstrelPluginSetupResource.pack", tree.path()), 0);
        }
        GuiSetup setup(display(), m_work.path(), m_prefix.path(), m_home.path());
        const std::vector<std::string> boxes = windowsNamed(display(), "Ostrel Installer Critical error", 1);
        ASSERT_EQ(boxes.size(), 1u) << setup.err();
        EXPECT_TRUE(windowsNamed(display(), kTitle, 1, std::chrono::seconds(0)).empty());
        pressReturn(display(), boxes[0]);
        EXPECT_EQ(setup.wait(), 2) << setup.err();
    }
}

TEST_F(WizardProcess, ADamagedDatabaseIsReportedInItsBoxBeforeTheWizard) {
    Ostrel::Test::writeText(m_prefix / "drive_c/Program Files/Ostrel/OstrelRemove.xml", "<Database version=\"1\"><Comp");
    GuiSetup setup(display(), m_work.path(), m_prefix.path(), m_home.path());
    const std::vector<std::string> boxes = windowsNamed(display(), "Ostrel Installer Error", 1);
    ASSERT_EQ(boxes.size(), 1u) << setup.err();
    EXPECT_TRUE(windowsNamed(display(), kTitle, 1, std::chrono::seconds(1)).empty());
    pressReturn(display(), boxes[0]);
    EXPECT_EQ(windowsNamed(display(), kTitle, 1).size(), 1u) << setup.err();
}

TEST_F(WizardProcess, CancelAndYesEndTheProcessWithExitCodeOne) {
    GuiSetup setup(display(), m_work.path(), m_prefix.path(), m_home.path());
    const std::vector<std::string> windows = windowsNamed(display(), kTitle, 1);
    ASSERT_EQ(windows.size(), 1u) << setup.err();
    const Ostrel::Test::WindowGeometry frame = geometry(display(), windows[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Cancel: the last of the buttons, 30 pixels from the right and 20 from the bottom edge
    xdotool(display(), "mousemove " + std::to_string(frame.x + 538) + " " + std::to_string(frame.y + 367) +
                           " click 1");
    const std::vector<std::string> boxes = windowsNamed(display(), "Confirmation", 1);
    ASSERT_EQ(boxes.size(), 1u) << setup.err();
    xdotool(display(), "windowfocus --sync " + boxes[0]);
    xdotool(display(), "key --clearmodifiers y");
    EXPECT_EQ(setup.wait(), 1) << setup.err();
    EXPECT_FALSE(fs::exists(m_prefix / "drive_c/Program Files/Ostrel/OstrelRemove.xml"));
}
