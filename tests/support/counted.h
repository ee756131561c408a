#pragma once

// Counted: an element type for container and pointer tests. It counts its constructions, copies,
// moves and destructions, and marks each object alive or dead, so that a double destruction or a
// read of a destroyed element fails the test instead of passing quietly.

#include <gtest/gtest.h>

namespace Ostrel::Test {

struct CountedStats {
    int defaultConstructed = 0;
    int valueConstructed = 0;
    int copyConstructed = 0;
    int moveConstructed = 0;
    int copyAssigned = 0;
    int moveAssigned = 0;
    int destroyed = 0;
    int faults = 0; // destruction or use of an object that is not alive

    int constructed() const { return defaultConstructed + valueConstructed + copyConstructed + moveConstructed; }
    int alive() const { return constructed() - destroyed; }
};

class Counted {
public:
    static inline CountedStats stats;
    static void resetStats() { stats = CountedStats(); }

    Counted() : m_value(0) { ++stats.defaultConstructed; }
    explicit Counted(int value) : m_value(value) { ++stats.valueConstructed; }
    Counted(const Counted& other) : m_value(other.checked()) { ++stats.copyConstructed; }
    Counted(Counted&& other) noexcept : m_value(other.checked()) {
        ++stats.moveConstructed;
        other.m_value = MOVED_FROM;
    }
    Counted& operator=(const Counted& other) {
        checked();
        m_value = other.checked();
        ++stats.copyAssigned;
        return *this;
    }
    Counted& operator=(Counted&& other) noexcept {
        checked();
        m_value = other.checked();
        if (&other != this) {
            other.m_value = MOVED_FROM;
        }
        ++stats.moveAssigned;
        return *this;
    }
    ~Counted() {
        checked();
        m_alive = DEAD;
        ++stats.destroyed;
    }

    int value() const { return checked(); }
    bool isMovedFrom() const { return checked() == MOVED_FROM; }

    static constexpr int MOVED_FROM = -0x5a5a;

private:
    static constexpr unsigned ALIVE = 0xA11BEu;
    static constexpr unsigned DEAD = 0xDEADu;

    int checked() const {
        if (m_alive != ALIVE) {
            ++stats.faults;
        }
        return m_value;
    }

    int m_value;
    unsigned m_alive = ALIVE;
};

} // namespace Ostrel::Test
