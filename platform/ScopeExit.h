// SPDX-License-Identifier: Apache-2.0
// Internal interface for inherited, device: the session steps arm an undo guard once they have
// recorded something, so that every early return takes the same undo path.
/**
 * camdev34::ScopeExit, a guard that runs a callable when it leaves its scope unless release()
 * disarmed it, and makeScopeExit, which deduces the callable's type.
 */
#pragma once

#include <type_traits>
#include <utility>

namespace camdev34 {

/** Runs its callable once, when destroyed, unless release() was called first. */
template <typename Callable>
class [[nodiscard]] ScopeExit {
public:
    /** A guard armed with callable. */
    explicit ScopeExit(Callable callable) : callable(std::move(callable)) {}
    /** Takes over other's duty: other is disarmed, this one runs the callable. */
    ScopeExit(ScopeExit&& other) noexcept(std::is_nothrow_move_constructible_v<Callable>)
        : callable(std::move(other.callable)), armed(other.armed) {
        other.armed = false;
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ScopeExit& operator=(ScopeExit&&) = delete;
    ~ScopeExit() {
        if (armed) {
            callable();
        }
    }

    /** Disarms the guard: the callable will not run. */
    void release() { armed = false; }

private:
    Callable callable;
    bool armed = true;
};

/** A guard that runs callable at the end of the enclosing scope (see ScopeExit). */
template <typename Callable>
[[nodiscard]] ScopeExit<std::decay_t<Callable>> makeScopeExit(Callable&& callable) {
    return ScopeExit<std::decay_t<Callable>>(std::forward<Callable>(callable));
}

}  // namespace camdev34
