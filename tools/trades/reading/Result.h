// What a step of reading gives back: its value, or why it refused its input, in words for the
// user. The one way the reading layer reports a refusal (C++20 has no std::expected).
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace barterquill::trades {

// Why an input was refused: `return Refusal{"cannot be listed"};` from a function that gives a
// Result.
struct Refusal {
  std::string why;
};

template <class T>
class Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}            // NOLINT
  Result(Refusal refusal) : state_(std::in_place_index<1>, std::move(refusal)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // The value; only when ok().
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // Why the input was refused; only when !ok().
  const std::string& refusal() const { return std::get<1>(state_).why; }

 private:
  std::variant<T, Refusal> state_;
};

}  // namespace barterquill::trades
