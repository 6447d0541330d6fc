#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qvn {

// One entry of the platform's model catalogue, gathered from the entry's top level and its
// "model", "capabilities", "stats" and "pricing" parts. Identified by `id`.
struct ModelCard {
  std::string id{};
  std::string name{};
  std::string kind = "llm";
  std::optional<std::string> vendor{};
  bool enabled = true;
  bool reasoning = false;
  std::optional<double> inputUsdPerM{};
  std::optional<double> outputUsdPerM{};
  std::optional<std::int64_t> contextWindow{};
  std::optional<double> latencyMs{};
  std::optional<double> quality{};
  std::optional<double> intelligence{};
  std::vector<std::string> modalities{};
  std::int64_t requests = 0;
  std::optional<double> successRate{};
  double costUsd = 0;

  bool operator==(const ModelCard&) const = default;

  // Platform reader; never fails (a non-object reads as the empty object).
  static ModelCard fromRaw(const nlohmann::json& raw);

  nlohmann::json toJson() const;
  static ModelCard decode(const nlohmann::json& json);
  static std::optional<ModelCard> fromJson(const nlohmann::json& json);
};

}  // namespace qvn
