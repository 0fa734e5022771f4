#pragma once

#include <coroutine>
#include <exception>

namespace parvane {

/// The return type of a coroutine that is started and left to run to its end on its own, as a
/// button's action or a background poll: it begins at once, nobody awaits it, and its frame is
/// freed when it finishes. It may await QCoro tasks. Whatever it touches after a suspension
/// must be guarded (a QPointer, a shared flag), because its starter may be gone by then.
struct DetachedTask {
    struct promise_type {
        DetachedTask get_return_object() noexcept { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }
    };
};

} // namespace parvane
