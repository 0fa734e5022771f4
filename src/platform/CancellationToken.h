#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace parvane {

namespace detail {
struct CancellationState;
}

/// One registered cancellation callback; dropping it unregisters the callback.
class CancellationRegistration {
public:
    CancellationRegistration() = default;
    CancellationRegistration(CancellationRegistration&&) noexcept = default;
    CancellationRegistration& operator=(CancellationRegistration&& other) noexcept;
    CancellationRegistration(const CancellationRegistration&) = delete;
    CancellationRegistration& operator=(const CancellationRegistration&) = delete;
    ~CancellationRegistration();

private:
    friend class CancellationToken;
    CancellationRegistration(std::weak_ptr<detail::CancellationState> state, unsigned long long id)
        : state_(std::move(state)), id_(id) {}
    void reset();
    std::weak_ptr<detail::CancellationState> state_;
    unsigned long long id_ = 0;
};

/// The receiving side of a cancellation: work checks it or registers a callback. A default
/// token is never cancelled. Copies share one state.
class CancellationToken {
public:
    CancellationToken() = default;

    bool isCancelled() const;
    /// Calls `callback` once when the token is cancelled (at once when it already is). The
    /// callback runs on the thread that cancels.
    [[nodiscard]] CancellationRegistration onCancel(std::function<void()> callback) const;

private:
    friend class CancellationSource;
    explicit CancellationToken(std::shared_ptr<detail::CancellationState> state)
        : state_(std::move(state)) {}
    std::shared_ptr<detail::CancellationState> state_;
};

/// The cancelling side: owns the state its tokens watch.
class CancellationSource {
public:
    CancellationSource();
    /// A source that is cancelled as soon as any of `parents` is.
    static CancellationSource linkedTo(const std::vector<CancellationToken>& parents);

    CancellationToken token() const { return CancellationToken(state_); }
    void cancel() const;
    bool isCancelled() const;

private:
    static void cancelState(const std::shared_ptr<detail::CancellationState>& state);
    std::shared_ptr<detail::CancellationState> state_;
};

} // namespace parvane
