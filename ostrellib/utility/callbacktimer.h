#pragma once

// DelayedCallback runs a callback once, some milliseconds later; RepeatedCallback runs one every
// so many milliseconds until stopped or until the callback answers false. Both sit on a wx timer,
// so the callback runs on the thread that turns the wx event loop (the main thread), in the loop's
// own turn. Construct, start, stop and destroy them on that thread.
//
//     DelayedCallback save([this] { saveSettings(); });
//     save.scheduleDelayed(500);     // called again within 500 ms: one save, 500 ms after the last
//
//     RepeatedCallback poll;
//     poll.set([this] { return pollOnce(); });   // false stops it
//     poll.start(100);
//
// Delays and periods below 1 ms are 1 ms (never a synchronous call); those beyond 2^31 - 1 ms are
// 2^31 - 1 ms. Whatever a callback throws at expiry is dropped (with a debug line): a delayed
// timer simply ends, a repeated one goes on. executeImmediately lets it through.

#include "ostrellib/common/api.h"
#include "ostrellib/common/autoptr.h"
#include "ostrellib/common/function.h"
#include "ostrellib/containers/optional.h"

#include <type_traits>
#include <utility>

namespace Ostrel {

class OSTRELLIB_API DelayedCallback {
public:
    class Impl;

    // A stopped timer with no callback.
    DelayedCallback();
    // Starts the timer at once when a delay is given.
    explicit DelayedCallback(Function<void()> callback, Optional<long long> delay = {});
    ~DelayedCallback();
    DelayedCallback(const DelayedCallback&) = delete;
    DelayedCallback& operator=(const DelayedCallback&) = delete;

    // As set; the timer keeps its state.
    DelayedCallback& operator=(Function<void()> callback);
    // Replaces the callback; a pending expiry calls the new one.
    void set(Function<void()> callback);
    // (Re)starts the one-shot wait from now.
    void scheduleDelayed(long long milliseconds);
    void cancel();
    // Calls the callback on the calling thread; a pending expiry still comes.
    void executeImmediately();
    explicit operator bool() const;

private:
    AutoPtr<Impl> m_impl;
};

class OSTRELLIB_API RepeatedCallback {
public:
    class Impl;

    RepeatedCallback();
    ~RepeatedCallback();
    RepeatedCallback(const RepeatedCallback&) = delete;
    RepeatedCallback& operator=(const RepeatedCallback&) = delete;

    // The result decides whether the timer goes on.
    void set(Function<bool()> callback);
    // Runs until stop.
    void set(Function<void()> callback);
    // A callable goes by what it returns: bool decides, anything else runs until stop.
    template <typename F>
        requires(!std::is_same_v<std::decay_t<F>, Function<bool()>> &&
                 !std::is_same_v<std::decay_t<F>, Function<void()>> && std::is_invocable_v<F&>)
    void set(F&& callable) {
        if constexpr (std::is_same_v<std::invoke_result_t<F&>, bool>)
            set(Function<bool()>(std::forward<F>(callable)));
        else
            set(Function<void()>(std::forward<F>(callable)));
    }
    // (Re)starts the periodic timer.
    void start(long long milliseconds);
    void stop();
    // Calls the callback once; its result is ignored.
    void executeImmediately();
    explicit operator bool() const;

private:
    AutoPtr<Impl> m_impl;
};

namespace Detail {
// The count handed to the wx timer: at least 1, at most 2^31 - 1.
OSTRELLIB_API int timerMilliseconds(long long milliseconds);
} // namespace Detail

} // namespace Ostrel
