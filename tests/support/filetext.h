#pragma once

// Whole files as byte strings, for tests that lay files out on disk and read back what the code
// under test wrote.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace Ostrel::Test {

// Writes text as the whole file, making the folders above it first.
inline void writeText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The whole file; empty when it cannot be read.
inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace Ostrel::Test
