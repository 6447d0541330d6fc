#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "qvnkit/core/LocalCoding.h"
#include "qvnkit/core/MemoryItem.h"

namespace qvn {

// The router's memory for the account: whether it is on, whom it belongs to, and its facts.
struct MemoryState {
  bool enabled = false;
  std::string subject{};
  std::vector<MemoryItem> items{};

  bool operator==(const MemoryState&) const = default;

  nlohmann::json toJson(DateForm dates) const;
  static MemoryState decode(const nlohmann::json& json, DateForm dates);
  static std::optional<MemoryState> fromJson(const nlohmann::json& json, DateForm dates);
};

}  // namespace qvn
