#pragma once

// Function<Signature>: a callback value. Copies share one wrapped callable (a lambda's captured
// state is one object for all copies); clone makes an independent copy of the callable.
//
//     int calls = 0;
//     Function<void(int64_t)> progress = [&calls](int64_t) { ++calls; };
//     Function<void(int64_t)> same = progress;   // same callable
//     Function<void(int64_t)> own = progress.clone();
//
// Fields: the wrapper (callable) and the control block that embeds it, one composite block made
// like makeShared's. The callable stays alive until a call returns even when the call assigns over
// or destroys the Function it was called through. Calling an empty Function throws
// Ostrel::Exception "bad_function_call".

#include "ostrellib/common/api.h"
#include "ostrellib/common/object.h"
#include "ostrellib/common/sharedptr.h"

#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

namespace Ostrel {

template <typename Signature>
class Function;

namespace Detail {

[[noreturn]] OSTRELLIB_API void throwBadFunctionCall();
[[noreturn]] OSTRELLIB_API void throwFunctionNotCloneable();

template <typename Signature>
class IWrapperFunction;

// Virtual operations in this order: destructor, invoke, clone.
template <typename R, typename... Args>
class IWrapperFunction<R(Args...)> : public Polymorphic {
public:
    virtual R invoke(Args... args) = 0;
    virtual Function<R(Args...)> clone() const = 0;
};

template <typename Callable, typename Signature>
class WrapperFunction;

template <typename Callable, typename R, typename... Args>
class WrapperFunction<Callable, R(Args...)> final : public IWrapperFunction<R(Args...)> {
public:
    template <typename F>
    explicit WrapperFunction(F&& callable) : m_callable(std::forward<F>(callable)) {}

    R invoke(Args... args) override {
        if constexpr (std::is_void_v<R>) {
            std::invoke(m_callable, std::forward<Args>(args)...);
        } else {
            return std::invoke(m_callable, std::forward<Args>(args)...);
        }
    }

    // A callable that cannot be copied (one holding an AutoPtr) can be shared but not cloned.
    Function<R(Args...)> clone() const override {
        if constexpr (std::is_copy_constructible_v<Callable>) {
            return Function<R(Args...)>(m_callable);
        } else {
            throwFunctionNotCloneable();
        }
    }

private:
    Callable m_callable;
};

} // namespace Detail

template <typename R, typename... Args>
class Function<R(Args...)> {
    using Wrapper = Detail::IWrapperFunction<R(Args...)>;

public:
    using Signature = R(Args...);

    Function() noexcept = default;
    Function(std::nullptr_t) noexcept {}

    // Wraps a callable (a lambda, a function pointer, a functor). A null function pointer gives an
    // empty Function.
    template <typename F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, Function> && std::is_invocable_r_v<R, std::decay_t<F>&, Args...>)
    Function(F&& callable) {
        using Callable = std::decay_t<F>;
        if constexpr (std::is_pointer_v<Callable> || std::is_member_pointer_v<Callable>) {
            if (callable == nullptr) {
                return;
            }
        }
        m_wrapper = makeShared<Detail::WrapperFunction<Callable, Signature>>(std::forward<F>(callable));
    }

    Function(const Function&) noexcept = default;
    Function(Function&&) noexcept = default;
    Function& operator=(const Function&) noexcept = default;
    Function& operator=(Function&&) noexcept = default;
    ~Function() = default;

    // Calls the shared callable. The call holds a reference of its own, so the callable may replace
    // or destroy this Function while it runs.
    R operator()(Args... args) const {
        SharedPtr<Wrapper> running = m_wrapper;
        if (!running) {
            Detail::throwBadFunctionCall();
        }
        return running->invoke(std::forward<Args>(args)...);
    }

    // A Function with its own copy of the callable; an empty Function clones to an empty one.
    Function clone() const { return m_wrapper ? m_wrapper->clone() : Function(); }

    // The shared callable, held weakly: it expires when the last Function sharing it goes, so a
    // list of these keeps a callback exactly as long as its owner keeps a copy.
    WeakPtr<Wrapper> getWeakCallable() const { return WeakPtr<Wrapper>(m_wrapper); }

    explicit operator bool() const noexcept { return static_cast<bool>(m_wrapper); }
    friend bool operator==(const Function& function, std::nullptr_t) noexcept { return !function.m_wrapper; }

private:
    SharedPtr<Wrapper> m_wrapper;
};

} // namespace Ostrel
