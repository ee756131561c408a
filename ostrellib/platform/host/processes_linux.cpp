// Stands for the process functions of the Windows kernel (the process snapshot, CreateProcessW,
// ShellExecuteExW "runas", OpenProcess, WaitForSingleObject, GetExitCodeProcess, TerminateProcess,
// ReadFile on a pipe, ExitProcess) over /proc, posix_spawn and pidfds; processes.h has the rules.

#include "ostrellib/platform/host/processes.h"

#include "ostrellib/platform/host/files.h"
#include "ostrellib/platform/host/host.h"
#include "ostrellib/platform/host/linux.h"
#include "ostrellib/platform/host/security.h"
#include "ostrellib/platform/host/winerror.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Ostrel::Host {

struct ProcessObject {
    int pidfd = -1;
    pid_t pid = 0;
    bool child = false;         // started by this process, so its exit code can be read
    bool reaped = false;        // its exit status was collected
    uint32_t exitCode = 0;      // once reaped
    bool terminated = false;    // terminateProcess signalled it
    uint32_t terminateCode = 0; // the code it was given
};

namespace {

using Linux::Fd;

// glibc's own declarations of these lack C linkage in the release this machine has.
int pidfdOpen(pid_t pid) { return int(::syscall(SYS_pidfd_open, pid, 0)); }
int pidfdSendSignal(int pidfd, int signal) { return int(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0)); }

std::string baseName(std::string_view path) {
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The image name of /proc/<pid>; empty when the process has gone or is a zombie.
std::string imageName(const std::string& folder) {
    std::string stat;
    if (!Linux::readFile((folder + "/stat").c_str(), stat))
        return {};
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size())
        return {};
    const char state = stat[close + 2];
    if (state == 'Z' || state == 'X')
        return {};
    char target[PATH_MAX];
    const ssize_t length = ::readlink((folder + "/exe").c_str(), target, sizeof target);
    if (length > 0) {
        std::string_view path(target, size_t(length));
        constexpr std::string_view deleted = " (deleted)";
        if (path.size() > deleted.size() && path.substr(path.size() - deleted.size()) == deleted)
            path.remove_suffix(deleted.size());
        const std::string name = baseName(path);
        if (!name.empty())
            return name;
    }
    std::string commandLine;
    if (Linux::readFile((folder + "/cmdline").c_str(), commandLine) && !commandLine.empty() && commandLine[0] != 0) {
        const std::string name = baseName(std::string_view(commandLine.c_str()));
        if (!name.empty())
            return name;
    }
    std::string comm;
    if (!Linux::readFile((folder + "/comm").c_str(), comm))
        return {};
    while (!comm.empty() && comm.back() == '\n')
        comm.pop_back();
    return comm;
}

bool isPid(const char* name) {
    if (!*name)
        return false;
    for (; *name; ++name)
        if (*name < '0' || *name > '9')
            return false;
    return true;
}

// The program word at the start of a command line, and where the arguments begin.
std::string_view programWord(std::string_view commandLine, size_t& rest) {
    size_t start = 0;
    while (start < commandLine.size() && (commandLine[start] == ' ' || commandLine[start] == '\t'))
        ++start;
    if (start < commandLine.size() && commandLine[start] == '"') {
        const size_t end = commandLine.find('"', start + 1);
        if (end == std::string_view::npos) {
            rest = commandLine.size();
            return commandLine.substr(start + 1);
        }
        rest = end + 1;
        return commandLine.substr(start + 1, end - start - 1);
    }
    size_t end = start;
    while (end < commandLine.size() && commandLine[end] != ' ' && commandLine[end] != '\t')
        ++end;
    rest = end;
    return commandLine.substr(start, end - start);
}

// The working folder as a host path; "/" when it cannot be read.
std::string workingFolderPath() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string("/");
}

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The host path of the program a command line names; a bare name is looked for in the working
// folder, then in the folders of PATH, as CreateProcessW does. Empty (last error set) when it does
// not name a file that can be run.
std::string programPath(std::string_view word) {
    std::string path;
    if (word.find_first_of("/\\:") == std::string_view::npos && !word.empty()) {
        const std::string name(word);
        const char* variable = std::getenv("PATH");
        std::string folders = ".";
        if (variable)
            folders += std::string(":") + variable;
        size_t start = 0;
        while (start <= folders.size() && path.empty()) {
            size_t end = folders.find(':', start);
            if (end == std::string::npos)
                end = folders.size();
            const std::string folder = folders.substr(start, end - start);
            const std::string candidate = (folder == "." ? workingFolderPath() : folder) + "/" + name;
            struct stat info {};
            if ((folder == "." || (!folder.empty() && folder[0] == '/')) && ::stat(candidate.c_str(), &info) == 0 &&
                S_ISREG(info.st_mode))
                path = candidate;
            start = end + 1;
        }
        if (path.empty()) {
            setLastError(ERROR_FILE_NOT_FOUND_CODE);
            return {};
        }
    } else {
        path = resolvePath(word);
        if (path.empty())
            return {};
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        Linux::setLastErrorFromErrno();
        return {};
    }
    if (!S_ISREG(info.st_mode) || (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) {
        setLastError(ERROR_ACCESS_DENIED_CODE);
        return {};
    }
    return path;
}

// The host path of a working folder; empty (ERROR_DIRECTORY) when it is not a folder.
std::string folderPath(const char* folder) {
    const std::string path = resolvePath(folder);
    if (path.empty() || !isFolder(path)) {
        setLastError(ERROR_DIRECTORY_CODE);
        return {};
    }
    return path;
}

class SpawnSetup {
public:
    SpawnSetup() {
        m_ok = ::posix_spawn_file_actions_init(&m_actions) == 0;
        if (::posix_spawnattr_init(&m_attributes) != 0) {
            if (m_ok)
                ::posix_spawn_file_actions_destroy(&m_actions);
            m_ok = false;
            return;
        }
        // a Windows program starts with no inherited signal state
        sigset_t all;
        sigset_t none;
        sigfillset(&all);
        sigemptyset(&none);
        m_ok = m_ok && ::posix_spawnattr_setsigdefault(&m_attributes, &all) == 0 &&
               ::posix_spawnattr_setsigmask(&m_attributes, &none) == 0 &&
               ::posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0;
    }
    ~SpawnSetup() {
        if (m_ok) {
            ::posix_spawn_file_actions_destroy(&m_actions);
            ::posix_spawnattr_destroy(&m_attributes);
        }
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    bool ok() const { return m_ok; }
    posix_spawn_file_actions_t* actions() { return &m_actions; }
    posix_spawnattr_t* attributes() { return &m_attributes; }
    void check(int result) { m_ok = m_ok && result == 0; }

private:
    posix_spawn_file_actions_t m_actions {};
    posix_spawnattr_t m_attributes {};
    bool m_ok = false;
};

// Starts program (a host path) with the arguments; see processes.h for what the child gets.
ProcessObject* spawn(const std::string& program, const std::vector<std::string>& arguments, const std::string* folder,
                     int* outputPipe) {
    SpawnSetup setup;
    Fd readEnd;
    Fd writeEnd;
    if (outputPipe) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            Linux::setLastErrorFromErrno();
            return nullptr;
        }
        readEnd = Fd(ends[0]);
        writeEnd = Fd(ends[1]);
        setup.check(::posix_spawn_file_actions_addopen(setup.actions(), 0, "/dev/null", O_RDONLY, 0));
        setup.check(::posix_spawn_file_actions_adddup2(setup.actions(), writeEnd.get(), 1));
        setup.check(::posix_spawn_file_actions_adddup2(setup.actions(), writeEnd.get(), 2));
    }
    if (folder)
        setup.check(::posix_spawn_file_actions_addchdir_np(setup.actions(), folder->c_str()));
    setup.check(::posix_spawn_file_actions_addclosefrom_np(setup.actions(), 3));
    if (!setup.ok()) {
        setLastError(ERROR_NOT_ENOUGH_MEMORY_CODE);
        return nullptr;
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int result = ::posix_spawn(&pid, program.c_str(), setup.actions(), setup.attributes(), argv.data(), environ);
    if (result != 0) {
        Linux::setLastErrorFromErrno(result);
        return nullptr;
    }
    // the child is not reaped yet, so its pid cannot name another process
    const int pidfd = pidfdOpen(pid);
    if (pidfd < 0) {
        const int error = errno;
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        Linux::setLastErrorFromErrno(error);
        return nullptr;
    }
    ::fcntl(pidfd, F_SETFD, FD_CLOEXEC);
    if (outputPipe)
        *outputPipe = readEnd.release();
    return new ProcessObject{pidfd, pid, true};
}

// The code a child's end reports (see processes.h).
uint32_t exitCodeOf(const ProcessObject& process, const siginfo_t& info) {
    if (info.si_code == CLD_EXITED)
        return uint32_t(info.si_status) & 0xFF;
    if (process.terminated && info.si_status == SIGKILL)
        return process.terminateCode;
    return 128 + uint32_t(info.si_status);
}

// Collects a child's exit status once it has ended; with wait, waits for the end.
bool reap(ProcessObject& process, bool wait) {
    if (process.reaped)
        return true;
    if (!process.child)
        return false;
    siginfo_t info {};
    int result;
    do {
        result = ::waitid(P_PID, id_t(process.pid), &info, WEXITED | (wait ? 0 : WNOHANG));
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        // reaped elsewhere (SIGCHLD ignored, or a wait of the program's own): the code is lost
        process.reaped = true;
        process.exitCode = 1;
        return true;
    }
    if (info.si_pid == 0)
        return false;
    process.reaped = true;
    process.exitCode = exitCodeOf(process, info);
    return true;
}

bool hasEnded(const ProcessObject& process) {
    if (process.reaped)
        return true;
    pollfd entry {process.pidfd, POLLIN, 0};
    return Linux::retryOnEintr([&] { return ::poll(&entry, 1, 0); }) > 0;
}

// Waits for a child that is still running after its handle was closed, and reaps it.
void* reapLater(void* argument) {
    const pid_t pid = pid_t(reinterpret_cast<intptr_t>(argument));
    siginfo_t info {};
    while (::waitid(P_PID, id_t(pid), &info, WEXITED) < 0 && errno == EINTR) {
    }
    return nullptr;
}

void startReaper(pid_t pid) {
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0)
        return;
    ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    ::pthread_attr_setstacksize(&attributes, 64 * 1024);
    // the thread takes none of the program's signals
    sigset_t all;
    sigset_t old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    pthread_t thread;
    // without a thread the child stays a zombie until this process ends
    ::pthread_create(&thread, &attributes, reapLater, reinterpret_cast<void*>(intptr_t(pid)));
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::pthread_attr_destroy(&attributes);
}

} // namespace

bool processSnapshot(std::vector<std::string>& names) {
    names.clear();
    DIR* dir = ::opendir("/proc");
    if (!dir) {
        Linux::setLastErrorFromErrno();
        return false;
    }
    std::vector<long> pids;
    while (const dirent* entry = ::readdir(dir))
        if (isPid(entry->d_name))
            pids.push_back(std::strtol(entry->d_name, nullptr, 10));
    ::closedir(dir);
    std::sort(pids.begin(), pids.end());
    names.push_back("[System Process]");
    for (const long pid : pids) {
        std::string name = imageName("/proc/" + std::to_string(pid));
        if (!name.empty())
            names.push_back(std::move(name));
    }
    return true;
}

std::vector<std::string> splitArguments(std::string_view line) {
    std::vector<std::string> arguments;
    size_t i = 0;
    while (true) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size())
            break;
        std::string argument;
        bool quoted = false;
        while (i < line.size()) {
            const char c = line[i];
            if (!quoted && (c == ' ' || c == '\t'))
                break;
            if (c == '\\') {
                size_t backslashes = 0;
                while (i < line.size() && line[i] == '\\') {
                    ++backslashes;
                    ++i;
                }
                if (i < line.size() && line[i] == '"') {
                    argument.append(backslashes / 2, '\\');
                    if (backslashes % 2 == 1) {
                        argument.push_back('"');
                        ++i;
                    }
                    // an even count leaves the quote to open or close a quoted part
                } else {
                    argument.append(backslashes, '\\');
                }
                continue;
            }
            if (c == '"') {
                if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    argument.push_back('"');
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            argument.push_back(c);
            ++i;
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

ProcessObject* createProcess(std::string_view commandLine, const char* workingFolder, int* outputPipe) {
    size_t rest = 0;
    const std::string program = programPath(programWord(commandLine, rest));
    if (program.empty())
        return nullptr;
    std::string folder;
    if (workingFolder) {
        folder = folderPath(workingFolder);
        if (folder.empty())
            return nullptr;
    }
    std::vector<std::string> arguments = splitArguments(commandLine.substr(rest));
    arguments.insert(arguments.begin(), program);
    return spawn(program, arguments, workingFolder ? &folder : nullptr, outputPipe);
}

ProcessObject* createElevatedProcess(std::string_view programName, std::string_view parameters,
                                     const char* workingFolder) {
    const std::string program = programPath(programName);
    if (program.empty())
        return nullptr;
    std::string folder;
    if (workingFolder) {
        folder = folderPath(workingFolder);
        if (folder.empty())
            return nullptr;
    }
    std::vector<std::string> arguments = splitArguments(parameters);
    if (::geteuid() == 0) {
        arguments.insert(arguments.begin(), program);
        return spawn(program, arguments, workingFolder ? &folder : nullptr, nullptr);
    }
    std::string helper;
    if (!findElevationHelper(helper) || program.find('=') != std::string::npos) {
        setLastError(ERROR_ACCESS_DENIED_CODE);
        return nullptr;
    }
    if (!workingFolder)
        folder = workingFolderPath();
    // the helper clears the environment and changes folder: pass on what the program must keep
    std::string prefix = prefixRoot();
    if (char* real = ::realpath(prefix.c_str(), nullptr)) {
        prefix = real;
        std::free(real);
    }
    std::vector<std::string> line = {helper, "/usr/bin/env", "-C", folder, "OSTREL_PREFIX=" + prefix};
    for (const char* name : {"DISPLAY", "XAUTHORITY"})
        if (const char* value = std::getenv(name))
            line.push_back(std::string(name) + "=" + value);
    line.push_back(program);
    line.insert(line.end(), arguments.begin(), arguments.end());
    return spawn(helper, line, nullptr, nullptr);
}

ProcessObject* openProcess(int pid) {
    if (pid <= 0) {
        setLastError(ERROR_INVALID_PARAMETER_CODE);
        return nullptr;
    }
    if (::kill(pid, 0) != 0 && errno == EPERM) {
        setLastError(ERROR_ACCESS_DENIED_CODE);
        return nullptr;
    }
    const int pidfd = pidfdOpen(pid);
    if (pidfd < 0) {
        if (errno == ESRCH)
            setLastError(ERROR_INVALID_PARAMETER_CODE);
        else
            Linux::setLastErrorFromErrno();
        return nullptr;
    }
    ::fcntl(pidfd, F_SETFD, FD_CLOEXEC);
    return new ProcessObject{pidfd, pid_t(pid), false};
}

void closeProcess(ProcessObject* process) {
    if (!process)
        return;
    if (process->child && !reap(*process, false))
        startReaper(process->pid);
    ::close(process->pidfd);
    delete process;
}

bool waitForProcess(ProcessObject* process, int64_t milliseconds) {
    if (!process) {
        setLastError(ERROR_INVALID_HANDLE_CODE);
        return false;
    }
    if (process->reaped)
        return true;
    pollfd entry {process->pidfd, POLLIN, 0};
    if (milliseconds < 0) {
        while (true) {
            const int result = ::poll(&entry, 1, -1);
            if (result > 0)
                return true;
            if (result < 0 && errno != EINTR)
                return false;
        }
    }
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t deadline = int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000 + milliseconds;
    while (true) {
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        int64_t left = deadline - (int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
        if (left < 0)
            left = 0;
        const int result = ::poll(&entry, 1, int(left > INT_MAX ? INT_MAX : left));
        if (result > 0)
            return true;
        if (result < 0 && errno != EINTR)
            return false;
        if (result == 0 && left <= INT_MAX) {
            setLastError(ERROR_TIMEOUT_CODE);
            return false;
        }
    }
}

bool getExitCodeProcess(ProcessObject* process, uint32_t& code) {
    if (!process) {
        setLastError(ERROR_INVALID_HANDLE_CODE);
        return false;
    }
    if (process->child) {
        code = reap(*process, false) ? process->exitCode : STILL_ACTIVE_CODE;
        return true;
    }
    if (!hasEnded(*process)) {
        code = STILL_ACTIVE_CODE;
        return true;
    }
    setLastError(ERROR_ACCESS_DENIED_CODE);
    return false;
}

bool terminateProcess(ProcessObject* process, uint32_t exitCode) {
    if (!process) {
        setLastError(ERROR_INVALID_HANDLE_CODE);
        return false;
    }
    if (hasEnded(*process)) {
        setLastError(ERROR_ACCESS_DENIED_CODE);
        return false;
    }
    if (pidfdSendSignal(process->pidfd, SIGKILL) != 0) {
        if (errno == ESRCH || errno == EPERM)
            setLastError(ERROR_ACCESS_DENIED_CODE);
        else
            Linux::setLastErrorFromErrno();
        return false;
    }
    process->terminated = true;
    process->terminateCode = exitCode;
    return true;
}

bool readPipe(int pipe, void* buffer, size_t size, size_t& got) {
    got = 0;
    const ssize_t result = Linux::retryOnEintr([&] { return ::read(pipe, buffer, size); });
    if (result > 0) {
        got = size_t(result);
        return true;
    }
    if (result == 0)
        setLastError(ERROR_BROKEN_PIPE_CODE);
    else
        Linux::setLastErrorFromErrno();
    return false;
}

void closePipe(int pipe) {
    if (pipe >= 0)
        ::close(pipe);
}

int currentProcessId() { return int(::getpid()); }

void exitProcess(uint32_t code) {
    std::fflush(nullptr);
    ::_exit(int(code & 0xFF));
}

} // namespace Ostrel::Host
