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

// A test CA (ca.pem, ca.key) and server certificates signed by it in folder: good.pem and good.key
// for 127.0.0.1 and localhost, other.pem and other.key for another name. The result of openssl.
inline CommandResult makeTestCertificates(const std::string& folder) {
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    const std::string script =
        "cd '" + folder + "' && openssl req -x509" + ec + "-keyout ca.key -out ca.pem -days 2 -subj '/CN=Ostrel Test CA' "
        "&& for name in good other; do openssl req" + ec + "-keyout $name.key -out $name.csr -subj /CN=$name; done "
        "&& printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\n' > good.ext "
        "&& printf 'subjectAltName=DNS:other.invalid\\n' > other.ext "
        "&& for name in good other; do openssl x509 -req -in $name.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
        "-out $name.pem -days 2 -extfile $name.ext; done";
    return runShell("(" + script + ") 2>&1");
}

// A port that nothing listens on now (a listener's, given back).
inline uint16_t unusedTcpPort() {
    TcpListener listener(SocketAddress::localhost(0), 1);
    return listener.getLocalAddress()->getPort();
}

} // namespace Ostrel::Test
