#pragma once
// What a routine that can fail gives back: what it made, or the reason it failed, as the text the
// user reads ("Cannot create folder /music/out: Permission denied"). Errors as values: the caller
// decides whether a failure ends the job, the run or nothing. Exceptions stay for the errors whose
// report texts are fixed.

#include <QString>
#include <optional>
#include <utility>
#include <variant>

namespace velmo {

// Why a routine did not do its work. There is no failure without a reason, so a Failure cannot be
// made empty by accident ({} is no Failure) and a success never passes for one.
class Failure {
 public:
  explicit Failure(QString reason) : reason_(std::move(reason)) {}
  const QString& reason() const { return reason_; }

 private:
  QString reason_;
};

// A value of T, or the Failure that kept the routine from making one. True when it holds the value.
template <typename T = void>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Only when ok().
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // Only when it failed: to hand the failure on.
  const Failure& failure() const { return std::get<1>(state_); }
  // Why it failed; empty when it did not.
  QString reason() const { return ok() ? QString() : failure().reason(); }

 private:
  std::variant<T, Failure> state_;
};

// The result of a routine that makes nothing but can fail: `return {};` when it did its work.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failure_(std::move(failure)) {}

  bool ok() const { return !failure_; }
  explicit operator bool() const { return ok(); }

  const Failure& failure() const { return *failure_; }  // only when it failed
  QString reason() const { return failure_ ? failure_->reason() : QString(); }

 private:
  std::optional<Failure> failure_;
};

}  // namespace velmo
