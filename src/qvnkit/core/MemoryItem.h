#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "qvnkit/core/Instant.h"
#include "qvnkit/core/LocalCoding.h"

namespace qvn {

// One fact that the router remembers for the account. Identified by `id`.
struct MemoryItem {
  std::string id{};
  std::string kind = "note";
  std::string content{};
  std::int64_t uses = 0;
  bool disabled = false;
  Instant updatedAt{};

  bool operator==(const MemoryItem&) const = default;

  // Platform reader; never fails.
  static MemoryItem fromRaw(const nlohmann::json& raw);

  nlohmann::json toJson(DateForm dates) const;
  static MemoryItem decode(const nlohmann::json& json, DateForm dates);
  static std::optional<MemoryItem> fromJson(const nlohmann::json& json, DateForm dates);
};

}  // namespace qvn
