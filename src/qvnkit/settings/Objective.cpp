/*
 * Codes the three weights strictly as JSON numbers and names an objective by looking it up in the
 * preset table.
 */
#include "qvnkit/settings/Objective.h"

#include <array>

#include "qvnkit/core/LocalCoding.h"

namespace qvn {

namespace {

// The order here is the order presets() hands out.
constexpr std::array<ObjectivePreset, 4> kPresets{{
    {"Balanced", Objective::balanced},
    {"Cheapest", Objective::cheapest},
    {"Best quality", Objective::bestQuality},
    {"Fastest", Objective::fastest},
}};

}  // namespace

std::span<const ObjectivePreset> Objective::presets() {
  return kPresets;
}

std::string Objective::presetLabel() const {
  // A custom objective with a preset's exact weights gets its label: 0.6, 0.3, 0.1 reads
  // "Balanced", but 0.61, 0.3, 0.1 reads "Custom".
  for (const auto& preset : kPresets)
    if (preset.value == *this) return std::string(preset.label);
  return "Custom";
}

nlohmann::json Objective::toJson() const {
  // coding::number refuses NaN and infinities, which JSON cannot hold.
  return {{"quality", coding::number(quality)},
          {"cost", coding::number(cost)},
          {"latency", coding::number(latency)}};
}

Objective Objective::decode(const nlohmann::json& value) {
  coding::asObject(value);
  // Filled by position, so the order must follow the fields; all are doubles, and a swap would
  // still compile.
  return Objective{coding::number(value, "quality"), coding::number(value, "cost"),
                   coding::number(value, "latency")};
}

std::optional<Objective> Objective::fromJson(const nlohmann::json& value) {
  return coding::attempt([&] { return decode(value); });
}

}  // namespace qvn
