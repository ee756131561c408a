#pragma once

// Internal to the host/*_linux.cpp files: small helpers over POSIX that the Linux files share.
// WARNING: include this only from host/*_linux.cpp.

#include <cerrno>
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

} // namespace Ostrel::Host::Linux
