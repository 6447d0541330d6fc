#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "qvnkit/core/Decision.h"

namespace qvn {

// One message of a locally kept conversation.
struct Message {
  std::string id;
  std::string role;  // "user" or "assistant"
  std::string content;
  std::optional<Decision> decision;  // the routing decision that came with an answer

  bool operator==(const Message&) const = default;

  // Local coding: "decision" only when present, never null.
  nlohmann::json toJson() const;
  static Message decode(const nlohmann::json& json);
  static std::optional<Message> fromJson(const nlohmann::json& json);
};

}  // namespace qvn
