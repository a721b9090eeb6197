// What a step that can refuse gives back: its value, or why it refused, in words for the user.
// The one way the tools report a refusal, in every layer (C++20 has no std::expected); the
// caller must look at it.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace toolcommon {

// Why an input was refused: `return Refusal{"cannot be listed"};` from a function that gives a
// Result. A refusal can hold several reasons, the first of which is the one a user is shown (a
// trade file gives every fault it holds). An empty reason means the step has already told the
// user why, and its caller only stops.
class Refusal {
 public:
  Refusal(std::string why) : reasons_{std::move(why)} {}    // NOLINT: a reason is a refusal
  Refusal(const char* why) : reasons_{std::string(why)} {}  // NOLINT
  // Every reason, the first shown; none given is read as one empty reason.
  explicit Refusal(std::vector<std::string> reasons) : reasons_(std::move(reasons)) {
    if (reasons_.empty()) reasons_.emplace_back();
  }

  // A refusal whose reason the step has already given the user.
  static Refusal alreadyTold() { return Refusal(std::string()); }

  const std::string& why() const { return reasons_.front(); }
  const std::vector<std::string>& reasons() const { return reasons_; }
  std::vector<std::string>&& takeReasons() && { return std::move(reasons_); }

 private:
  std::vector<std::string> reasons_;
};

template <class T>
class [[nodiscard]] Result {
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

  // Why it was refused: the first reason, "" when ok() (or when the user was already told).
  const std::string& refusal() const { return ok() ? kNone : std::get<1>(state_).why(); }
  // Every reason; none when ok().
  const std::vector<std::string>& reasons() const {
    return ok() ? kNoReasons : std::get<1>(state_).reasons();
  }

 private:
  static inline const std::string kNone;
  static inline const std::vector<std::string> kNoReasons;
  std::variant<T, Refusal> state_;
};

// A step that gives nothing back but can refuse: `return {};` when done.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Refusal refusal) : refusal_(std::move(refusal)) {}  // NOLINT

  bool ok() const { return !refusal_.has_value(); }
  explicit operator bool() const { return ok(); }

  const std::string& refusal() const { return ok() ? kNone : refusal_->why(); }
  const std::vector<std::string>& reasons() const {
    return ok() ? kNoReasons : refusal_->reasons();
  }

 private:
  static inline const std::string kNone;
  static inline const std::vector<std::string> kNoReasons;
  std::optional<Refusal> refusal_;
};

}  // namespace toolcommon
