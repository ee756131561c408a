#pragma once

// Packs made by the build's pack tool (ostrel-pack, named by the including target's
// OSTREL_PACK_TOOL), as the tests' fixtures.

#include "tests/support/command.h"
#include "tests/support/filetext.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ostrel::Test {

// Packs folder into the pack file out, with the tool's further options ("--seed 1", ...); the
// tool's exit code. Its listing is dropped, its errors stay on standard error.
inline int packFolder(const std::string& out, const std::string& folder, const std::string& options = {}) {
    std::string command = std::string(OSTREL_PACK_TOOL) + " create '" + out + "' '" + folder + "'";
    if (!options.empty())
        command += " " + options;
    return runCommand(command + " > /dev/null");
}

// The bytes of the pack file.
inline std::vector<uint8_t> packBytes(const std::string& pack) {
    const std::string bytes = readText(pack);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

} // namespace Ostrel::Test
