#pragma once

// Runs a piece of a test as the unprivileged user 65534 in a forked child, for tests of refused
// rights on machines where the tests run as root. The child's exit code is returned (100 when the
// user could not be changed, 101 when the child did not exit normally).

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Ostrel::Test {

inline bool runningAsRoot() { return ::geteuid() == 0; }

template <typename Body>
int asUnprivilegedUser(Body body) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

} // namespace Ostrel::Test
