#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qvn {

// The workspace's usage over a window of recent days.
struct UsageReport {
  struct Day {
    std::string day{};  // the platform's label, verbatim
    std::int64_t requests = 0;
    std::int64_t ok = 0;
    std::int64_t tokens = 0;
    double costUsd = 0;
    double meanLatencyMs = 0;

    bool operator==(const Day&) const = default;
    const std::string& id() const { return day; }

    static Day fromRaw(const nlohmann::json& raw);
    nlohmann::json toJson() const;
    static Day decode(const nlohmann::json& json);
  };

  // One client application (by app) or one model (by target).
  struct Slice {
    std::string id{};
    std::int64_t requests = 0;
    std::int64_t ok = 0;
    std::int64_t tokens = 0;
    double costUsd = 0;

    bool operator==(const Slice&) const = default;

    static Slice fromRawApp(const nlohmann::json& raw);
    static Slice fromRawTarget(const nlohmann::json& raw);
    nlohmann::json toJson() const;
    static Slice decode(const nlohmann::json& json);
  };

  std::int64_t days = 0;
  std::int64_t total = 0;
  std::int64_t today = 0;
  std::vector<Day> daily{};
  std::vector<Slice> byApp{};
  std::vector<Slice> byTarget{};

  bool operator==(const UsageReport&) const = default;

  // The sum of the daily costs, in list order; the slices never enter it.
  double costUsd() const;

  // Platform reader; `days` is the window that was asked for. Never fails.
  static UsageReport fromRaw(const nlohmann::json& raw, std::int64_t days);

  nlohmann::json toJson() const;
  static UsageReport decode(const nlohmann::json& json);
  static std::optional<UsageReport> fromJson(const nlohmann::json& json);
};

}  // namespace qvn
