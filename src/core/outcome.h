#pragma once
// Result-or-message values shared by every module.
//
// Every operation that can fail answers either its result or exactly one
// user-facing message. `Check` is the form for operations that answer
// nothing on success; `Outcome<T>` carries a value on success.

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace core {

// Nothing on success, or the one message of the first failing rule.
using Check = std::optional<std::string>;

struct Failure {
  std::string message;
};

inline Failure fail(std::string message) { return Failure{std::move(message)}; }

template <class T>
class Outcome {
 public:
  Outcome(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Outcome(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}
  // The outcome of another type whose value converts to this one.
  template <class U>
  requires(!std::is_same_v<U, T> && std::is_constructible_v<T, U&&>) Outcome(Outcome<U>&& other)
      : state_(other.ok() ? std::variant<T, Failure>(std::in_place_index<0>, std::move(other).value())
                          : std::variant<T, Failure>(std::in_place_index<1>, other.failure())) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& message() const { return std::get<1>(state_).message; }
  Failure failure() const { return std::get<1>(state_); }

 private:
  std::variant<T, Failure> state_;
};

}  // namespace core
