#pragma once

// Helpers of the stream tests: byte files, deterministic payloads, in-memory streams that record
// what they are given, and running the real peers (python3, iconv) on files.

#include "ostrellib/containers/string.h"
#include "ostrellib/io/path.h"
#include "ostrellib/io/stream.h"
#include "tests/support/command.h"
#include "tests/support/payload.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace Ostrel::Test {

using Bytes = std::vector<uint8_t>;

inline Io::Path hostPath(const std::string& path) { return Io::Path(String::fromUtf8(path.c_str())); }

inline Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Runs a Python script (written to a file beside the data) with the arguments.
inline int runPython(const std::string& folder, const std::string& script, const std::string& arguments,
                     std::string* output = nullptr) {
    const std::string scriptPath = folder + "/peer.py";
    writeBytes(scriptPath, bytesOf(script));
    return runCommand("python3 '" + scriptPath + "' " + arguments + " 2>&1", output);
}

// An output stream that keeps what it receives and counts the calls.
class RecordingOutputStream : public Io::BinaryOutputStream {
public:
    Bytes bytes;
    int writes = 0;
    int flushes = 0;

    void flush() override { ++flushes; }

protected:
    void writeImpl(const void* data, int64_t count) override {
        ++writes;
        const auto* begin = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), begin, begin + count);
    }
};

// A stream over bytes that cannot seek, as a socket: put-back goes to the base's buffer.
class PlainInputStream : public Io::BinaryInputStream {
public:
    explicit PlainInputStream(Bytes bytes, size_t maxPerRead = SIZE_MAX)
        : m_bytes(std::move(bytes)), m_maxPerRead(maxPerRead) {}
    size_t position() const { return m_position; }

protected:
    int64_t readImpl(void* buffer, int64_t count) override {
        size_t n = std::min<size_t>(size_t(count), m_bytes.size() - m_position);
        n = std::min(n, m_maxPerRead);
        if (n > 0)
            std::memcpy(buffer, m_bytes.data() + m_position, n);
        m_position += n;
        if (n < size_t(count) && m_position == m_bytes.size())
            m_end = true;
        return int64_t(n);
    }
    bool eofImpl() const override { return m_end; }

private:
    Bytes m_bytes;
    size_t m_maxPerRead;
    size_t m_position = 0;
    bool m_end = false;
};

// Hex of the first differing region, for readable failures of byte comparisons.
inline std::string firstDifference(const Bytes& a, const Bytes& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    if (i == a.size() && i == b.size())
        return "equal";
    std::ostringstream text;
    text << "sizes " << a.size() << " and " << b.size() << ", first difference at " << i;
    return text.str();
}

} // namespace Ostrel::Test
