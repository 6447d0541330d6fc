/*
 * Holds one logged request with its optional feedback as plain values that compare field by field,
 * and declares its separate readers for platform JSON and local JSON.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "qvnkit/core/Instant.h"
#include "qvnkit/core/LocalCoding.h"

namespace qvn {

// One row of the workspace's request log. Identified by `id`.
struct ActivityRow {
  // The feedback given on the request.
  struct Outcome {
    std::int64_t reports = 0;
    // Empty means no verdict was given; false is a verdict.
    std::optional<bool> success{};
    std::optional<double> quality{};

    bool operator==(const Outcome&) const = default;

    static Outcome fromRaw(const nlohmann::json& raw);
    nlohmann::json toJson() const;
    static Outcome decode(const nlohmann::json& json);
  };

  std::int64_t id = 0;
  Instant ts{};
  std::string endpoint{};
  std::optional<std::string> targetId{};
  // The same default that fromRaw uses for a missing value.
  bool ok = true;
  std::int64_t status = 0;
  double latencyMs = 0;
  std::int64_t tokens = 0;
  double costUsd = 0;
  std::optional<std::string> requestId{};
  std::optional<std::string> app{};
  // Empty when the row came without feedback.
  std::optional<Outcome> outcome{};

  bool operator==(const ActivityRow&) const = default;

  // Platform reader; never fails.
  static ActivityRow fromRaw(const nlohmann::json& raw);

  // `dates` picks how `ts` is written; reading back needs the same form.
  nlohmann::json toJson(DateForm dates) const;
  static ActivityRow decode(const nlohmann::json& json, DateForm dates);
  static std::optional<ActivityRow> fromJson(const nlohmann::json& json, DateForm dates);
};

}  // namespace qvn
