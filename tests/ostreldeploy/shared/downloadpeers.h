#pragma once

// Peers of the download tests: the installer server (downloadserver.py over TLS with a test CA that
// the machine prefix trusts) and packs made by the pack tool of this build.

#include "tests/ostrellib/net/netpeers.h"
#include "tests/support/packtool.h"
#include "tests/support/filetext.h"
#include "tests/support/portpeer.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace Ostrel::Test {

inline const std::string kDownloadServer = std::string(OSTRELDEPLOY_SHARED_TEST_DIR) + "/downloadserver.py";

// The server in a folder of its own; it runs until its standard input closes.
class DownloadServer {
public:
    // certificates: a folder holding good.pem and good.key (makeTestCertificates).
    DownloadServer(const std::string& folder, const std::string& certificates)
        : m_folder(folder),
          m_peer(kPython + " " + kDownloadServer + " " + folder + " " + certificates + "/good.pem " + certificates +
                     "/good.key",
                 folder + "/port"),
          port(m_peer.port()) {
        routes(R"({"*": {"status": 404}})"); // read at each request, none of which has come yet
    }

    // The route table as JSON (see downloadserver.py); read at every request.
    void routes(const std::string& json) const {
        writeText(m_folder + "/routes.tmp", json);
        std::filesystem::rename(m_folder + "/routes.tmp", m_folder + "/routes.json");
    }
    // The targets of the requests so far, as sent.
    std::vector<std::string> requests() const {
        std::vector<std::string> lines;
        std::istringstream text(readText(m_folder + "/requests"));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }
    std::string hostAndPort() const { return "127.0.0.1:" + std::to_string(port); }

private:
    std::string m_folder;
    PortPeer m_peer;

public:
    const uint16_t port;
};

// Packs folder's files (path -> content) into out with the pack tool, padding.bin stored; with a
// size, padding.bin is sized so that the pack has exactly that many bytes. The pack's size.
inline int64_t makePack(const std::string& out, const std::map<std::string, std::string>& files, int64_t size = 0) {
    TempFolder source;
    for (const auto& [path, content] : files)
        writeText(source / path, content);
    int64_t padding = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (size > 0)
            writeText(source / "padding.bin", std::string(size_t(padding), 'p'));
        if (packFolder(out, source.path(), "--seed 7 --store-ext bin") != 0)
            return -1;
        const int64_t made = int64_t(std::filesystem::file_size(out));
        if (size <= 0 || made == size)
            return made;
        padding += size - made;
        if (padding < 0)
            return -1;
    }
    return -1;
}

// The names of the files in a host folder.
inline std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        names.push_back(entry.path().filename().string());
    return names;
}

} // namespace Ostrel::Test
