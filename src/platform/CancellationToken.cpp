/*
 * Passes one cancellation from a source to the work that watches it. A source and its tokens share
 * one state, whose mutex guards the flag, the ids and the callback list; a registration refers to
 * it weakly and so does not keep it alive. cancelState sets the flag once, empties the list and
 * then runs the callbacks on the cancelling thread.
 */
#include "platform/CancellationToken.h"

#include <algorithm>
#include <utility>

namespace parvane {

namespace detail {
struct CancellationState {
    std::mutex mutex;
    bool cancelled = false;
    // Starts at 1, so the id 0 of an empty registration matches no entry.
    unsigned long long nextId = 1;
    std::vector<std::pair<unsigned long long, std::function<void()>>> callbacks;
    // Links to parent tokens, kept for as long as this state lives.
    std::vector<CancellationRegistration> parents;
};
} // namespace detail

CancellationRegistration&
CancellationRegistration::operator=(CancellationRegistration&& other) noexcept {
    if (this != &other) {
        reset();
        state_ = std::move(other.state_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

CancellationRegistration::~CancellationRegistration() {
    reset();
}

void CancellationRegistration::reset() {
    if (auto state = state_.lock()) {
        std::lock_guard lock(state->mutex);
        std::erase_if(state->callbacks, [this](const auto& entry) { return entry.first == id_; });
    }
    state_.reset();
    id_ = 0;
}

bool CancellationToken::isCancelled() const {
    if (!state_)
        return false;
    std::lock_guard lock(state_->mutex);
    return state_->cancelled;
}

CancellationRegistration CancellationToken::onCancel(std::function<void()> callback) const {
    if (!state_)
        return {};
    {
        // The check and the insertion share one lock, so a concurrent cancel either finds this
        // callback in the list or is already seen here.
        std::lock_guard lock(state_->mutex);
        if (!state_->cancelled) {
            const unsigned long long id = state_->nextId++;
            state_->callbacks.emplace_back(id, std::move(callback));
            return CancellationRegistration(state_, id);
        }
    }
    callback();
    return {};
}

CancellationSource::CancellationSource() : state_(std::make_shared<detail::CancellationState>()) {}

CancellationSource CancellationSource::linkedTo(const std::vector<CancellationToken>& parents) {
    CancellationSource source;
    // Weak, so that a callback waiting in a long-lived parent does not keep this source's state
    // alive.
    std::weak_ptr<detail::CancellationState> weak = source.state_;
    for (const CancellationToken& parent : parents) {
        CancellationRegistration link = parent.onCancel([weak] {
            if (auto state = weak.lock())
                CancellationSource::cancelState(state);
        });
        // Locked only after onCancel returns: a parent that is already cancelled runs the callback
        // right there, and cancelState locks this same mutex.
        std::lock_guard lock(source.state_->mutex);
        source.state_->parents.push_back(std::move(link));
    }
    return source;
}

void CancellationSource::cancel() const {
    cancelState(state_);
}

void CancellationSource::cancelState(const std::shared_ptr<detail::CancellationState>& state) {
    std::vector<std::pair<unsigned long long, std::function<void()>>> callbacks;
    {
        std::lock_guard lock(state->mutex);
        if (state->cancelled)
            return;
        state->cancelled = true;
        // Taken out under the lock but run after its release, so a callback can use this state
        // itself, for example to drop its registration, without deadlock.
        callbacks.swap(state->callbacks);
    }
    for (auto& [id, callback] : callbacks)
        callback();
}

bool CancellationSource::isCancelled() const {
    std::lock_guard lock(state_->mutex);
    return state_->cancelled;
}

} // namespace parvane
