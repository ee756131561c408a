#pragma once

// Helpers of the network tests: commands and Python peers run beside the test, and free ports.

#include "ostrellib/net/sockets.h"
#include "tests/support/command.h"
#include "tests/support/filetext.h"

#include <gtest/gtest.h>

#include <future>
#include <string>

namespace Ostrel::Test {

inline const std::string kPython = "/usr/bin/python3";
inline const std::string kNetTestDir = OSTREL_NET_TEST_DIR;

struct CommandResult {
    int status = -1;
    std::string output;
};

// Runs a shell command: its exit status and standard output (and error, with 2>&1 in it).
inline CommandResult runShell(const std::string& command) {
    CommandResult result;
    result.status = runCommand(command, &result.output);
    return result;
}

// The command on a thread of its own; get() waits for it.
inline std::future<CommandResult> startCommand(const std::string& command) {
    return std::async(std::launch::async, [command] { return runShell(command); });
}

// A port that nothing listens on now (a listener's, given back).
inline uint16_t unusedTcpPort() {
    TcpListener listener(SocketAddress::localhost(0), 1);
    return listener.getLocalAddress()->getPort();
}

} // namespace Ostrel::Test
