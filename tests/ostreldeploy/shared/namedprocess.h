#pragma once

// A real process under a name of the test's choice: a copy of /bin/sleep called, for example,
// "3dsmax.exe", running until the object ends it (holding the program names' lock meanwhile).

#include "tests/support/programnames.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace Ostrel::Test {

class NamedProcess {
public:
    // Copies /bin/sleep to folder/name (unless it is there) and runs it.
    NamedProcess(const std::string& folder, const std::string& name) {
        const std::string program = folder + "/" + name;
        std::filesystem::create_directories(folder);
        if (!std::filesystem::exists(program))
            std::filesystem::copy_file("/bin/sleep", program);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::execl(program.c_str(), name.c_str(), "600", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (m_pid < 0)
            throw std::runtime_error("cannot start " + program);
        // the image name shows once the child has run exec
        const std::string exe = "/proc/" + std::to_string(m_pid) + "/exe";
        for (int i = 0; i < 500; ++i) {
            std::error_code ignored;
            if (std::filesystem::read_symlink(exe, ignored) == std::filesystem::path(program))
                break;
            ::usleep(2000);
        }
    }
    NamedProcess(const NamedProcess&) = delete;
    NamedProcess& operator=(const NamedProcess&) = delete;
    ~NamedProcess() { end(); }

    // Kills the child and reaps it.
    void end() {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    ProgramNamesLock m_programNames;
    pid_t m_pid = -1;
};

} // namespace Ostrel::Test
