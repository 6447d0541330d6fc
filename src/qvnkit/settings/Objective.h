#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qvn {

struct ObjectivePreset;

// Relative weights the router gives to quality, price and speed. Never normalised or clamped:
// only the presets happen to add up to 1.
struct Objective {
  double quality = 0;
  double cost = 0;
  double latency = 0;

  bool operator==(const Objective&) const = default;

  static const Objective balanced;
  static const Objective cheapest;
  static const Objective bestQuality;
  static const Objective fastest;

  // The four presets in the order every objective picker lists them.
  static std::span<const ObjectivePreset> presets();

  // Label of the preset equal to this objective (exact comparison), else "Custom".
  std::string presetLabel() const;

  nlohmann::json toJson() const;
  // Strict: "quality", "cost" and "latency" must all be JSON numbers. decode throws
  // CodingError; fromJson gives none instead.
  static Objective decode(const nlohmann::json& value);
  static std::optional<Objective> fromJson(const nlohmann::json& value);
};

inline constexpr Objective Objective::balanced{0.6, 0.3, 0.1};
inline constexpr Objective Objective::cheapest{0.2, 0.7, 0.1};
inline constexpr Objective Objective::bestQuality{0.85, 0.1, 0.05};
inline constexpr Objective Objective::fastest{0.3, 0.1, 0.6};

struct ObjectivePreset {
  std::string_view label;
  Objective value;
};

}  // namespace qvn
