/*
 * Holds one poll answer as a variant with exactly one case at a time. The static makers wrap each
 * outcome, kind() derives the tag from the variant's position, and as() gives typed access to the
 * data.
 */
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "qvnkit/core/AuthState.h"

namespace qvn {

// The answer to one poll of the device-authorization token endpoint. denied, expired and approved
// end the flow; pending and slowDown continue it.
struct DevicePoll {
  struct Denied {
    std::string message{};
    bool operator==(const Denied&) const = default;
  };
  struct Expired {
    std::string message{};
    bool operator==(const Expired&) const = default;
  };
  struct Pending {
    bool operator==(const Pending&) const = default;
  };
  struct SlowDown {
    bool operator==(const SlowDown&) const = default;
  };

  // The order must match the variant's alternatives, because kind() casts the index: approved is
  // 2, just as AuthState sits at index 2.
  enum class Kind { denied, expired, approved, pending, slowDown };

  std::variant<Denied, Expired, AuthState, Pending, SlowDown> value{Pending{}};

  bool operator==(const DevicePoll&) const = default;

  Kind kind() const { return static_cast<Kind>(value.index()); }
  template <class Case>
  const Case* as() const {
    // Gives null when another case is held. The pointer leads into this object and must not
    // outlive it.
    return std::get_if<Case>(&value);
  }

  static DevicePoll denied(std::string message) { return {Denied{std::move(message)}}; }
  static DevicePoll expired(std::string message) { return {Expired{std::move(message)}}; }
  static DevicePoll approved(AuthState state) { return {std::move(state)}; }
  static DevicePoll pending() { return {Pending{}}; }
  static DevicePoll slowDown() { return {SlowDown{}}; }
};

std::string_view toString(DevicePoll::Kind kind);

}  // namespace qvn
