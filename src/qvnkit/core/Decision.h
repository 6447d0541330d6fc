#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "qvnkit/core/ConversationInfo.h"

namespace qvn {

// The router's report of how it routed one chat request.
struct Decision {
  std::string requestId{};
  std::optional<std::string> traceId{};
  std::string target{};
  double confidence = 0;
  std::optional<double> costUsd{};
  std::optional<double> latencyMs{};
  bool fallback = false;
  std::optional<std::string> provider{};
  std::optional<std::int64_t> tokensSaved{};
  std::optional<ConversationInfo> conversation{};

  bool operator==(const Decision&) const = default;

  // Builds a decision from the router's metadata object (any JSON value; a non-object reads as
  // empty) and what the chat stream already knows. Never fails.
  static Decision fromMeta(const nlohmann::json& meta,
                           const std::optional<std::string>& streamRequestId,
                           const std::optional<std::string>& streamTarget,
                           const std::optional<std::string>& traceId);

  // "target · 88% · $0.002 · 850 ms · fallback"
  std::string summary() const;

  nlohmann::json toJson() const;
  static Decision decode(const nlohmann::json& json);
  static std::optional<Decision> fromJson(const nlohmann::json& json);
};

}  // namespace qvn
