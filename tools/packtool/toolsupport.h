#pragma once

// What the modes of ostrel-pack share: failing with a message, reading a file whole, numbers.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace Ostrel::PackTool {

// The tool's errors: main prints the message and exits with 2.
[[noreturn]] inline void fail(const std::string& message) { throw std::runtime_error(message); }

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail("cannot read " + path.string());
    }
    std::string bytes;
    in.seekg(0, std::ios::end);
    bytes.resize(size_t(in.tellg()));
    in.seekg(0);
    in.read(bytes.data(), std::streamsize(bytes.size()));
    if (!in) {
        fail("cannot read " + path.string());
    }
    return bytes;
}

// A whole decimal, hex (0x) or octal number.
inline int64_t number(const std::string& text) {
    size_t used = 0;
    const long long value = std::stoll(text, &used, 0);
    if (used != text.size()) {
        fail("not a number: " + text);
    }
    return value;
}

} // namespace Ostrel::PackTool
