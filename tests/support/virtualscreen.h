#pragma once

// Ostrel::Test::VirtualScreen: an X server of our own (Xvfb) on a free display, stopped when the
// object goes, with one screen of the size asked (24-bit colour). display() is
// ":N", or empty when Xvfb could not be started (not installed, refused).
// The server keeps its resources when the last client leaves (-noreset), so a test may connect
// several times. setResources() sets the server's resource database (Xft.dpi and the like).
//
//     Ostrel::Test::VirtualScreen screen;
//     if (screen.display().empty())
//         GTEST_SKIP() << "Xvfb could not be started";

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Ostrel::Test {

class VirtualScreen {
public:
    explicit VirtualScreen(int width = 640, int height = 480) {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        const std::string fd = std::to_string(ready[1]);
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addclose(&actions, ready[0]);
        ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp",
                              "-screen", "0", screen.c_str(), nullptr};
        if (::posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            m_pid = -1;
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(ready[1]);
        // Xvfb writes the display number once it accepts connections; end of file means it failed.
        char number[32] = {};
        size_t got = 0;
        while (m_pid > 0 && got < sizeof number - 1) {
            const ssize_t n = ::read(ready[0], number + got, sizeof number - 1 - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += size_t(n);
            if (std::memchr(number, '\n', got))
                break;
        }
        ::close(ready[0]);
        if (number[0] >= '0' && number[0] <= '9')
            m_display = ":" + std::to_string(std::atoi(number));
    }
    ~VirtualScreen() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;

    const std::string& display() const { return m_display; }

    // Sets the server's resource database (the RESOURCE_MANAGER property of the root window), as
    // a desktop does to announce its scale.
    bool setResources(const std::string& resources) {
        void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr)
            return false;
        using OpenFn = void* (*)(const char*);
        using RootFn = unsigned long (*)(void*);
        using ChangeFn = int (*)(void*, unsigned long, unsigned long, unsigned long, int, int, const unsigned char*, int);
        using CloseFn = int (*)(void*);
        const auto open = reinterpret_cast<OpenFn>(::dlsym(x11, "XOpenDisplay"));
        const auto root = reinterpret_cast<RootFn>(::dlsym(x11, "XDefaultRootWindow"));
        const auto change = reinterpret_cast<ChangeFn>(::dlsym(x11, "XChangeProperty"));
        const auto close = reinterpret_cast<CloseFn>(::dlsym(x11, "XCloseDisplay"));
        void* connection = open && root && change && close ? open(m_display.c_str()) : nullptr;
        if (connection == nullptr)
            return false;
        constexpr unsigned long kResourceManager = 23; // XA_RESOURCE_MANAGER
        constexpr unsigned long kString = 31;          // XA_STRING
        change(connection, root(connection), kResourceManager, kString, 8, 0 /* PropModeReplace */,
               reinterpret_cast<const unsigned char*>(resources.data()), int(resources.size()));
        close(connection); // flushes the request
        return true;
    }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

} // namespace Ostrel::Test
