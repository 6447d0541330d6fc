#pragma once

#include <type_traits>
#include <utility>
#include <variant>

#include "qvnkit/client/PlatformError.h"

namespace qvn {

// The value of a platform call or the PlatformError that ended it. Calls return this instead of
// throwing, so a result can cross threads and Qt slots as it is.
template <class T>
class PlatformResult {
 public:
  PlatformResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  PlatformResult(PlatformError error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Only when ok().
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  // Only when !ok().
  const PlatformError& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, PlatformError> state_;
};

// A call that gives nothing back: success or its error.
template <>
class PlatformResult<void> {
 public:
  PlatformResult() = default;
  PlatformResult(PlatformError error) : error_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const PlatformError& error() const { return error_; }

 private:
  PlatformError error_;
  bool failed_ = false;
};

}  // namespace qvn
