#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "qvnkit/core/Instant.h"
#include "qvnkit/core/LocalCoding.h"

namespace qvn {

// The header of one conversation that the workspace held with the router. Identified by `id`.
struct RemoteConversation {
  std::string id{};
  std::string title{};
  std::optional<std::string> client{};
  std::int64_t turns = 0;
  std::optional<std::string> lastTarget{};
  Instant createdAt{};
  Instant updatedAt{};

  bool operator==(const RemoteConversation&) const = default;

  // Platform reader; never fails.
  static RemoteConversation fromRaw(const nlohmann::json& raw);

  nlohmann::json toJson(DateForm dates) const;
  static RemoteConversation decode(const nlohmann::json& json, DateForm dates);
  static std::optional<RemoteConversation> fromJson(const nlohmann::json& json, DateForm dates);
};

}  // namespace qvn
