#pragma once

// A peer program that writes the port it listens on into a file and runs until its standard input
// closes (the Python servers of the network tests and benchmarks): started through a pipe to its
// input, waited for until the file appears, ended when the pipe closes.

#include "tests/support/filetext.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace Ostrel::Test {

class PortPeer {
public:
    // The port stays 0 when the file does not appear within ten seconds.
    PortPeer(const std::string& command, const std::string& portFile) : m_process(::popen(command.c_str(), "w")) {
        for (int i = 0; i < 1000 && !std::filesystem::exists(portFile); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        m_port = uint16_t(std::atoi(readText(portFile).c_str()));
    }
    ~PortPeer() {
        if (m_process)
            ::pclose(m_process);
    }
    PortPeer(const PortPeer&) = delete;
    PortPeer& operator=(const PortPeer&) = delete;

    uint16_t port() const { return m_port; }

private:
    FILE* m_process = nullptr;
    uint16_t m_port = 0;
};

} // namespace Ostrel::Test
