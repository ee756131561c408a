#pragma once

// Runs this test program again as a child process in one of the modes of utilschildmodestest.cpp,
// for behaviour that a process computes once (the development flag, the locale, the font scale)
// or that depends on where the program file lies. The child is told its mode by the environment
// variable OSTREL_UTILS_CHILD; it prints its findings on standard output and exits before any test
// runs.

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Ostrel::Test {

struct ChildResult {
    int exitCode = -1; // -1 when the child did not exit normally
    std::string out;
    std::string err;
};

struct ChildRun {
    std::string program = "/proc/self/exe";
    std::string mode;
    // Variables set in the child (an empty value unsets the variable).
    std::vector<std::pair<std::string, std::string>> environment;
    // Folders the child changes into one after the other (relative steps work for paths longer
    // than the system's path limit); program may then be relative.
    std::vector<std::string> chdirSteps;
};

// The environment of this process with the child's changes applied.
inline std::vector<std::string> childEnvironment(const ChildRun& run) {
    std::vector<std::pair<std::string, std::string>> changes = run.environment;
    changes.emplace_back("OSTREL_UTILS_CHILD", run.mode);
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        bool replaced = false;
        for (const auto& change : changes)
            replaced = replaced || text.compare(0, change.first.size() + 1, change.first + "=") == 0;
        if (!replaced)
            entries.push_back(text);
    }
    for (const auto& [name, value] : changes)
        if (!value.empty())
            entries.push_back(name + "=" + value);
    return entries;
}

inline ChildResult runChild(const ChildRun& run) {
    ChildResult result;
    // Everything the child needs is made here: between fork and exec it may only make system calls.
    std::vector<std::string> environment = childEnvironment(run);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = run.program;
    char* argv[] = {program.data(), nullptr};
    int outPipe[2];
    int errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        return result;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return result;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        for (const std::string& step : run.chdirSteps)
            if (::chdir(step.c_str()) != 0)
                ::_exit(126);
        ::execve(program.c_str(), argv, envp.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (child < 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return result;
    }
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, size_t(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd& fd : fds)
        if (fd.fd >= 0)
            ::close(fd.fd);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace Ostrel::Test
