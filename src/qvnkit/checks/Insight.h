#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qvnkit/checks/PiiType.h"

namespace qvn {

// A short remark on a draft with the one thing the person can do about it.
struct Insight {
  enum class Kind { secret, privacy, tone, length, intent, cost };

  // Replace these kinds by placeholders, in this order.
  struct Redact {
    std::vector<PiiType> types;
    bool operator==(const Redact&) const = default;
  };
  // Hand the draft to the command bar with this instruction.
  struct Ask {
    std::string prompt;
    bool operator==(const Ask&) const = default;
  };
  // Hand the draft to the router.
  struct Route {
    bool operator==(const Route&) const = default;
  };
  struct None {
    bool operator==(const None&) const = default;
  };
  using Action = std::variant<Redact, Ask, Route, None>;

  Kind kind = Kind::secret;
  std::string title;
  std::string detail;
  Action action = None{};

  // The kind's raw value, ":", the title: one kind with one title is one insight.
  std::string id() const;
  // "Redact", "Ask", "Route it", or empty when there is nothing to do.
  std::string_view actionLabel() const;

  bool operator==(const Insight&) const = default;
};

std::string_view toString(Insight::Kind kind);
std::optional<Insight::Kind> insightKindFromString(std::string_view text);

}  // namespace qvn
