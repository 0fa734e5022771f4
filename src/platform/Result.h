#pragma once

#include <concepts>
#include <optional>
#include <utility>
#include <variant>

namespace parvane {

/// The outcome of an operation that can fail: a value, or the error that stopped it. Errors are
/// values with a `description()` chosen when asked. A value that converts to the error type
/// (and not to the value type) is taken as an error, so a call may return a narrower error as
/// it is.
template <typename T, typename E> class Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}
    template <typename U>
    requires(!std::same_as<std::decay_t<U>, T> && !std::same_as<std::decay_t<U>, E> &&
             !std::same_as<std::decay_t<U>, Result> && std::convertible_to<U, E> &&
             !std::convertible_to<U, T>) Result(U&& error)
        : state_(std::in_place_index<1>, E(std::forward<U>(error))) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<0>(state_); }
    T& value() & { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const T& operator*() const& { return value(); }
    T& operator*() & { return value(); }
    const T* operator->() const { return &std::get<0>(state_); }
    T* operator->() { return &std::get<0>(state_); }

    const E& error() const { return std::get<1>(state_); }

private:
    std::variant<T, E> state_;
};

/// The outcome of an operation that gives no value.
template <typename E> class Result<void, E> {
public:
    Result() = default;
    Result(E error) : error_(std::move(error)) {}
    template <typename U>
    requires(!std::same_as<std::decay_t<U>, E> && !std::same_as<std::decay_t<U>, Result> &&
             std::convertible_to<U, E>) Result(U&& error)
        : error_(E(std::forward<U>(error))) {}

    bool ok() const { return !error_; }
    explicit operator bool() const { return ok(); }
    const E& error() const { return *error_; }

private:
    std::optional<E> error_;
};

} // namespace parvane
