#pragma once

// Internal to the host/*_linux.cpp files: small helpers over POSIX that the Linux files share.
// WARNING: include this only from host/*_linux.cpp.

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace Ostrel::Host::Linux {

// Retries a system call while it fails with EINTR.
template <typename Call>
auto retryOnEintr(Call call) -> decltype(call()) {
    decltype(call()) result;
    do {
        result = call();
    } while (result == -1 && errno == EINTR);
    return result;
}

// Owns one file descriptor.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }
    void reset() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

// Records errno, mapped to its Windows code, as the thread's last error; returns that code.
unsigned long setLastErrorFromErrno(int error = errno);

// Reads from fd until the buffer is full or the file ends; got is the count read. Allocates nothing,
// for callers that run while the heap is exhausted. False on a read error (got still counts what
// came before it).
inline bool readInto(int fd, char* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    while (got < size) {
        const ssize_t part = retryOnEintr([&] { return ::read(fd, buffer + got, size - got); });
        if (part < 0)
            return false;
        if (part == 0)
            break;
        got += std::size_t(part);
    }
    return true;
}

// Reads from fd to the end of the file: text holds the bytes read. False on a read error (text
// still holds what came before it).
inline bool readAll(int fd, std::string& text) {
    text.clear();
    char buffer[65536];
    for (;;) {
        std::size_t got = 0;
        const bool ok = readInto(fd, buffer, sizeof buffer, got);
        text.append(buffer, got);
        if (!ok)
            return false;
        if (got < sizeof buffer)
            return true;
    }
}

// The whole file at path (readAll of a fresh descriptor); false when it cannot be opened or read.
inline bool readFile(const char* path, std::string& text) {
    text.clear();
    Fd file(retryOnEintr([&] { return ::open(path, O_RDONLY | O_CLOEXEC); }));
    return file.valid() && readAll(file.get(), text);
}

// Writes every byte, going on after short writes. False when a write fails or takes nothing (errno
// tells why).
inline bool writeAll(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = retryOnEintr([&] { return ::write(fd, bytes, size); });
        if (written <= 0)
            return false;
        bytes += written;
        size -= std::size_t(written);
    }
    return true;
}
inline bool writeAll(int fd, std::string_view text) { return writeAll(fd, text.data(), text.size()); }

// Makes a folder's entries durable: the fsync of the folder that completes a rename into it. A
// failure is ignored, as the rename itself has happened.
inline void syncFolder(const std::string& folder) {
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid())
        ::fsync(dir.get());
}

// Test switches that list names: true when the variable's value lists name (items separated by ","
// or ";", blanks around them ignored, compared without regard to ASCII case). Read at each call;
// allocates nothing.
inline bool switchListsName(const char* variable, std::string_view name) {
    const char* value = std::getenv(variable);
    if (!value)
        return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    const std::string_view list(value);
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find_first_of(",;", start);
        if (end == std::string_view::npos)
            end = list.size();
        std::string_view item = list.substr(start, end - start);
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ')
            item.remove_suffix(1);
        bool equal = item.size() == name.size();
        for (size_t i = 0; equal && i < item.size(); ++i)
            equal = lower(item[i]) == lower(name[i]);
        if (equal)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace Ostrel::Host::Linux
