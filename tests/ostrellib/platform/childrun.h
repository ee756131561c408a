#pragma once

// Runs a helper program (platformchild, dlopenchild, a copied system program) as a real second
// process: with changed environment variables, some of its standard descriptors closed, in a new
// session without a terminal, on a pseudo-terminal, or as the unprivileged user 65534.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace Ostrel::Test {

struct ChildRun {
    std::string program;
    std::vector<std::string> arguments;
    // Variables set in the child; an empty optional unsets one.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    std::vector<int> closedDescriptors; // closed just before the program starts
    bool newSession = false;            // no controlling terminal
    bool terminal = false;              // on a pseudo-terminal: out is what it shows (output and error)
    bool unprivileged = false;          // as user and group 65534
};

struct ChildResult {
    int exitCode = -1; // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// A started child; its standard output (or terminal) is read through readLine and finish.
class RunningChild {
public:
    explicit RunningChild(const ChildRun& run) {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry) {
            const std::string text(*entry);
            bool replaced = false;
            for (const auto& change : run.environment)
                replaced = replaced || text.compare(0, change.first.size() + 1, change.first + "=") == 0;
            if (!replaced)
                environment.push_back(text);
        }
        for (const auto& [name, value] : run.environment)
            if (value)
                environment.push_back(name + "=" + *value);
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::vector<std::string> arguments = run.arguments;
        arguments.insert(arguments.begin(), run.program);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        // between fork and exec the child only makes system calls
        auto startProgram = [&] {
            if (run.newSession)
                ::setsid();
            if (run.unprivileged && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                                     ::setresuid(65534, 65534, 65534) != 0))
                ::_exit(125);
            for (const int fd : run.closedDescriptors)
                ::close(fd);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        };
        if (run.terminal) {
            int master = -1;
            m_pid = ::forkpty(&master, nullptr, nullptr, nullptr);
            if (m_pid == 0)
                startProgram();
            m_out = master;
            return;
        }
        int out[2];
        int err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            startProgram();
        }
        ::close(out[1]);
        ::close(err[1]);
        m_out = out[0];
        m_err = err[0];
    }
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;
    ~RunningChild() {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        closeReaders();
    }

    pid_t pid() const { return m_pid; }

    // The next line of output (without its line end), waiting at most milliseconds; empty optional
    // when none came.
    std::optional<std::string> readLine(int milliseconds) {
        while (true) {
            const size_t end = m_buffer.find('\n');
            if (end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                return line;
            }
            pollfd entry {m_out, POLLIN, 0};
            if (m_out < 0 || ::poll(&entry, 1, milliseconds) <= 0)
                return std::nullopt;
            char piece[4096];
            const ssize_t got = ::read(m_out, piece, sizeof piece);
            if (got <= 0)
                return std::nullopt;
            m_buffer.append(piece, size_t(got));
        }
    }

    void kill(int signal) { ::kill(m_pid, signal); }

    // Reads the rest of the output, then waits for the end.
    ChildResult finish() {
        ChildResult result;
        result.out = m_buffer;
        m_buffer.clear();
        pollfd fds[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
        std::string* sinks[2] = {&result.out, &result.err};
        while (fds[0].fd >= 0 || fds[1].fd >= 0) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || fds[i].revents == 0)
                    continue;
                char piece[4096];
                const ssize_t got = ::read(fds[i].fd, piece, sizeof piece);
                if (got > 0)
                    sinks[i]->append(piece, size_t(got));
                else if (got == 0 || errno != EINTR)
                    fds[i].fd = -1; // end of output; a terminal reports EIO once the child closed it
            }
        }
        closeReaders();
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_reaped = true;
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

private:
    void closeReaders() {
        if (m_out >= 0)
            ::close(m_out);
        if (m_err >= 0)
            ::close(m_err);
        m_out = m_err = -1;
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    bool m_reaped = false;
    std::string m_buffer;
};

inline ChildResult runChild(const ChildRun& run) { return RunningChild(run).finish(); }

} // namespace Ostrel::Test
