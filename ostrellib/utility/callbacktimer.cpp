// The callback timers: wx timers that are their own owners (id -1), so each expiry comes to the
// object's own Notify and no other handler sees it.

#include "ostrellib/utility/callbacktimer.h"

#include "ostrellib/containers/string.h"

#include <algorithm>
#include <cstdint>
#include <wx/timer.h>

namespace Ostrel {

namespace Detail {

// Clamped while still long long, since a narrowing cast first could wrap: 3000000000 becomes
// 2147483647, and 0 or -5 becomes 1. wx would also take an interval of -1 as "use the previous
// one".
int timerMilliseconds(long long milliseconds) { return int(std::clamp<long long>(milliseconds, 1, INT32_MAX)); }

namespace {

// The callback may destroy the object that runs it; Notify then touches nothing of it afterwards.
class CallbackTimer : public wxTimer {
public:
    CallbackTimer() { SetOwner(this, -1); }
    ~CallbackTimer() override {
        // Set only while a callback is on the stack; this tells the waiting guarded call that its
        // object is gone.
        if (m_alive != nullptr)
            *m_alive = false;
    }

protected:
    // Calls call(); false when the object went meanwhile.
    template <typename Call>
    bool guarded(Call&& call) {
        // The flag lives on the stack, so it can still be read after the callback has deleted this
        // object.
        bool alive = true;
        // A callback that runs a nested event loop can bring Notify back in on the same object, so
        // the flag of the outer call is remembered.
        bool* const outer = m_alive;
        m_alive = &alive;
        try {
            call();
        } catch (...) {
            debugPrint(String(L"callback timer: the callback threw; dropped"));
        }
        // Members may be touched only if the object survived. If it did not, the news goes on to
        // the outer call, whose own flag the destructor could not reach.
        if (alive)
            m_alive = outer;
        else if (outer != nullptr)
            *outer = false;
        return alive;
    }

private:
    // The flag of the innermost running guarded call, null when none runs.
    bool* m_alive = nullptr;
};

} // namespace

} // namespace Detail

class DelayedCallback::Impl final : public Detail::CallbackTimer {
public:
    ~Impl() override {
        // Stopped before the callback is cleared, so no expiry can meet a half-destroyed callable.
        Stop();
        callback = {};
    }
    void Notify() override {
        if (callback)
            guarded([this] { callback(); });
    }

    Function<void()> callback;
};

DelayedCallback::DelayedCallback() : m_impl(new Impl) {}

DelayedCallback::DelayedCallback(Function<void()> callback, Optional<long long> delay) : m_impl(new Impl) {
    m_impl->callback = std::move(callback);
    if (delay)
        scheduleDelayed(delay.value());
}

DelayedCallback::~DelayedCallback() = default;

DelayedCallback& DelayedCallback::operator=(Function<void()> callback) {
    set(std::move(callback));
    return *this;
}

void DelayedCallback::set(Function<void()> callback) { m_impl->callback = std::move(callback); }

void DelayedCallback::scheduleDelayed(long long milliseconds) {
    m_impl->Start(Detail::timerMilliseconds(milliseconds), wxTIMER_ONE_SHOT);
}

// The callback stays set, so a later scheduleDelayed runs it again.
void DelayedCallback::cancel() { m_impl->Stop(); }

void DelayedCallback::executeImmediately() {
    if (m_impl->callback) {
        Function<void()> callback = m_impl->callback; // kept alive should the call replace it
        callback();
    }
}

DelayedCallback::operator bool() const { return static_cast<bool>(m_impl->callback); }

class RepeatedCallback::Impl final : public Detail::CallbackTimer {
public:
    ~Impl() override {
        Stop();
        callback = {};
    }
    void Notify() override {
        if (!callback)
            return;
        // Starts as true so that a callback that throws leaves the timer running.
        bool goOn = true;
        // The order of the test matters: Stop is reached only when guarded reports the object
        // alive. A false result also stops a timer that the callback has just restarted.
        if (guarded([this, &goOn] { goOn = callback(); }) && !goOn)
            Stop();
    }

    Function<bool()> callback;
};

RepeatedCallback::RepeatedCallback() : m_impl(new Impl) {}

RepeatedCallback::~RepeatedCallback() = default;

void RepeatedCallback::set(Function<bool()> callback) { m_impl->callback = std::move(callback); }

void RepeatedCallback::set(Function<void()> callback) {
    // Notify runs one callable type, so a callback without a result is wrapped in one that answers
    // true.
    m_impl->callback = [callback = std::move(callback)]() mutable {
        callback();
        return true;
    };
}

void RepeatedCallback::start(long long milliseconds) {
    m_impl->Start(Detail::timerMilliseconds(milliseconds), wxTIMER_CONTINUOUS);
}

void RepeatedCallback::stop() { m_impl->Stop(); }

void RepeatedCallback::executeImmediately() {
    if (m_impl->callback) {
        Function<bool()> callback = m_impl->callback;
        callback();
    }
}

RepeatedCallback::operator bool() const { return static_cast<bool>(m_impl->callback); }

} // namespace Ostrel
