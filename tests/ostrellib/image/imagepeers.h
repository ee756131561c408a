#pragma once

// What the image tests share: running the real peers (oiiotool, ImageMagick, Python's OpenImageIO
// and colormath), this folder's scripts, and reading a file's bytes.

#include "tests/support/command.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace Ostrel::Test {

// This file's folder (the tests run from the build tree).
inline std::string imageTestDir() {
    const std::string file = __FILE__;
    return file.substr(0, file.find_last_of('/'));
}

// One of this folder's Python peers, run by the system's Python.
inline int runPeer(const std::string& script, const std::string& arguments, std::string* output = nullptr) {
    return runCommand("/usr/bin/python3 '" + imageTestDir() + "/" + script + "' " + arguments + " 2>&1", output);
}

inline std::string quoted(const std::string& text) { return "'" + text + "'"; }

inline std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace Ostrel::Test
