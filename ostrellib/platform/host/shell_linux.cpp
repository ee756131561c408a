/*
 * Hands a target to xdg-open as a child process, or asks the file manager over the session bus to
 * show an item. shellOpen polls the child without blocking until it ends or the deadline passes; a
 * child that outlives the deadline is left to a detached thread that reaps it.
 * showItemInFileManager opens a bus connection for one synchronous call and gives it up before
 * returning.
 */
#include "ostrellib/platform/host/shell.h"

#include "ostrellib/platform/host/sessionbus.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace Ostrel::Host {

namespace {

constexpr auto kOpenWait = std::chrono::seconds(2);

} // namespace

bool shellOpen(const std::string& target) {
    std::string program = "xdg-open";
    std::string argument = target;
    // The argument array takes non-const pointers, so both texts are first copied into strings
    // that this function owns.
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = -1;
    if (::posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + kOpenWait;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        // An interrupted wait is polled again; after any other error the child's result cannot be
        // learned, which counts as failure.
        if (done < 0 && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Still running: the handler took the target. Reap it whenever it ends.
    std::thread([child] {
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

bool showItemInFileManager(const std::string& fileUri) {
    GDBusConnection* bus = openSessionBus();
    if (bus == nullptr)
        return false;
    GError* error = nullptr;
    // The "^as" in the format below reads a null-terminated array of strings, hence the closing
    // nullptr.
    const char* uris[] = {fileUri.c_str(), nullptr};
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                  "org.freedesktop.FileManager1", "ShowItems",
                                                  g_variant_new("(^ass)", uris, ""), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    const bool shown = reply != nullptr;
    if (reply != nullptr)
        g_variant_unref(reply);
    g_clear_error(&error);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return shown;
}

} // namespace Ostrel::Host
