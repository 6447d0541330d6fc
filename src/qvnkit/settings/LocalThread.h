#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "qvnkit/core/Instant.h"
#include "qvnkit/core/LocalCoding.h"
#include "qvnkit/settings/Message.h"

namespace qvn {

// One conversation kept on this machine, as the history lists show it.
struct LocalThread {
  std::string id;
  std::string title;
  std::optional<std::string> conversationId;  // the router's conversation this thread continues
  std::vector<Message> messages;
  Instant updatedAt;

  bool operator==(const LocalThread&) const = default;

  // The history file writes points in time as seconds since 2001-01-01 00:00:00 UTC.
  nlohmann::json toJson(DateForm dates = DateForm::referenceSeconds) const;
  static LocalThread decode(const nlohmann::json& json,
                            DateForm dates = DateForm::referenceSeconds);
  static std::optional<LocalThread> fromJson(const nlohmann::json& json,
                                             DateForm dates = DateForm::referenceSeconds);
};

}  // namespace qvn
