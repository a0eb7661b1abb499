// A value or a failure. By default the failure is what the operator sees as an alert (title and
// message); a layer with failures of its own shape names its error type as the second argument.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace amfield {

struct Failure {
    std::string title;
    std::string message;
    bool operator==(const Failure&) const = default;
};

template <typename T, typename E = Failure>
class Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(E failure) : state_(std::move(failure)) {}

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return std::get<T>(state_); }
    T& value() & { return std::get<T>(state_); }
    T&& value() && { return std::get<T>(std::move(state_)); }
    const T* operator->() const { return &std::get<T>(state_); }
    const E& failure() const { return std::get<E>(state_); }

private:
    std::variant<T, E> state_;
};

}  // namespace amfield
