#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "qvnkit/core/Decision.h"

namespace qvn {

// One step of a streamed chat answer. A failing stream ends with a PlatformError, not an event.
struct ChatEvent {
  // The model that the router picked, and its request id when the answer carries one.
  struct Target {
    std::string model{};
    std::optional<std::string> requestId{};
    bool operator==(const Target&) const = default;
  };
  // A fragment of the model's reasoning text.
  struct Thinking {
    std::string text{};
    bool operator==(const Thinking&) const = default;
  };
  // A fragment of the answer text.
  struct Delta {
    std::string text{};
    bool operator==(const Delta&) const = default;
  };
  // The answer is complete; no event follows.
  struct Done {
    bool operator==(const Done&) const = default;
  };

  enum class Kind { target, thinking, delta, decision, done };

  std::variant<Target, Thinking, Delta, Decision, Done> value{Done{}};

  bool operator==(const ChatEvent&) const = default;

  Kind kind() const { return static_cast<Kind>(value.index()); }
  template <class Case>
  const Case* as() const {
    return std::get_if<Case>(&value);
  }

  static ChatEvent target(std::string model) { return {Target{std::move(model), {}}}; }
  static ChatEvent target(std::string model, std::optional<std::string> requestId) {
    return {Target{std::move(model), std::move(requestId)}};
  }
  static ChatEvent thinking(std::string text) { return {Thinking{std::move(text)}}; }
  static ChatEvent delta(std::string text) { return {Delta{std::move(text)}}; }
  static ChatEvent decision(Decision decision) { return {std::move(decision)}; }
  static ChatEvent done() { return {Done{}}; }
};

std::string_view toString(ChatEvent::Kind kind);

}  // namespace qvn
