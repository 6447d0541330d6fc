#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "qvnkit/core/Instant.h"
#include "qvnkit/core/LocalCoding.h"

namespace qvn {

// One turn of a workspace conversation: a message of the user or an answer of the router.
struct RemoteTurn {
  std::int64_t seq = 0;
  std::string role = "user";  // "user" or "assistant" after reading from the platform
  std::string content{};
  std::optional<std::string> target{};
  std::optional<std::string> requestId{};
  std::optional<double> costUsd{};
  Instant createdAt{};

  bool operator==(const RemoteTurn&) const = default;

  // Identity: the sequence number.
  std::int64_t id() const { return seq; }

  // Platform reader; never fails.
  static RemoteTurn fromRaw(const nlohmann::json& raw);

  nlohmann::json toJson(DateForm dates) const;
  static RemoteTurn decode(const nlohmann::json& json, DateForm dates);
  static std::optional<RemoteTurn> fromJson(const nlohmann::json& json, DateForm dates);
};

}  // namespace qvn
