#pragma once

// The setup program as a real process on a machine of its own: no display and the C locale unless
// the test adds to it, a new session (no controlling terminal), standard output and error kept.

#include "tests/support/filetext.h"
#include "tests/support/programnames.h"
#include "tests/support/tempfolder.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace Ostrel::Test {

struct Outcome {
    int exitCode = -1; // 128 + the signal when one ended it
    std::string out;
    std::string err;
};

inline std::string loginName() {
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_name : "User";
}

class SetupProcess {
public:
    SetupProcess() = default;
    SetupProcess(const SetupProcess&) = delete;
    SetupProcess& operator=(const SetupProcess&) = delete;
    ~SetupProcess() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    std::string logPath() const {
        return m_prefix.path() + "/drive_c/Users/" + loginName() + "/AppData/Local/OstrelRenderer/DeployLog.txt";
    }
    const std::string& prefix() const { return m_prefix.path(); }
    std::string driveC() const { return m_prefix.path() + "/drive_c"; }
    // The host folder of C:/Program Files/Ostrel.
    std::string installFolder() const { return m_prefix.path() + "/drive_c/Program Files/Ostrel"; }

    // Runs this program instead of the built one (a copy beside a pack), in this working folder,
    // with these variables added.
    std::string program = OSTREL_PLUGINSETUP;
    std::string workingFolder;
    std::vector<std::string> extraEnvironment;

    Outcome run(const std::vector<std::string>& startArguments, bool closeOutput = false, bool closeError = false) {
        start(startArguments, closeOutput, closeError);
        return wait();
    }

    // Starts it and returns its process id, or -1.
    pid_t start(const std::vector<std::string>& startArguments, bool closeOutput = false, bool closeError = false) {
        std::vector<std::string> environment = {"OSTREL_PREFIX=" + m_prefix.path(), "HOME=" + m_home.path(),
                                                "PATH=/usr/bin:/bin", "LANG=C"};
        environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::vector<std::string> arguments = {program};
        arguments.insert(arguments.end(), startArguments.begin(), startArguments.end());
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        const std::string outPath = m_scratch / "stdout";
        const std::string errPath = m_scratch / "stderr";
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (closeOutput)
            ::posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
        else
            ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (closeError)
            ::posix_spawn_file_actions_addclose(&actions, STDERR_FILENO);
        else
            ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (!workingFolder.empty())
            ::posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
        // a new session: no controlling terminal, so an allocated console is /dev/null
        posix_spawnattr_t attributes;
        ::posix_spawnattr_init(&attributes);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        m_pid = -1;
        if (::posix_spawn(&m_pid, program.c_str(), &actions, &attributes, argv.data(), envp.data()) != 0)
            m_pid = -1;
        ::posix_spawnattr_destroy(&attributes);
        ::posix_spawn_file_actions_destroy(&actions);
        return m_pid;
    }

    // Waits for the started process and collects what it wrote.
    Outcome wait() {
        Outcome run;
        if (m_pid > 0) {
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
            run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        const std::string outPath = m_scratch / "stdout";
        const std::string errPath = m_scratch / "stderr";
        run.out = readText(outPath);
        run.err = readText(errPath);
        std::filesystem::remove(outPath);
        std::filesystem::remove(errPath);
        return run;
    }

private:
    // the setup looks for its components' running programs on the whole machine
    ProgramNamesLock m_programNames;
    TempFolder m_prefix;
    TempFolder m_home;
    TempFolder m_scratch;
    pid_t m_pid = -1;
};

} // namespace Ostrel::Test
