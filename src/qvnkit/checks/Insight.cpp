/*
 * Gives insights their text forms: raw kind names both ways from one table, an id, and the label
 * of the action's button. The id joins kind and title, as in "tone:Reads as shouting", so changing
 * a title changes the id.
 */
#include "qvnkit/checks/Insight.h"

#include "qvnkit/checks/EnumNames.h"

namespace qvn {

namespace {
constexpr EnumNames<Insight::Kind, 6> kKindNames{{
    {Insight::Kind::secret, "secret"},
    {Insight::Kind::privacy, "privacy"},
    {Insight::Kind::tone, "tone"},
    {Insight::Kind::length, "length"},
    {Insight::Kind::intent, "intent"},
    {Insight::Kind::cost, "cost"},
}};

// `std::visit` needs an overload for each alternative, so a new action without a label does not
// compile.
struct LabelOf {
  std::string_view operator()(const Insight::Redact&) const { return "Redact"; }
  std::string_view operator()(const Insight::Ask&) const { return "Ask"; }
  std::string_view operator()(const Insight::Route&) const { return "Route it"; }
  std::string_view operator()(const Insight::None&) const { return ""; }
};
}  // namespace

std::string_view toString(Insight::Kind kind) {
  return nameOf(kKindNames, kind);
}

std::optional<Insight::Kind> insightKindFromString(std::string_view text) {
  return valueNamed(kKindNames, text);
}

std::string Insight::id() const {
  return std::string(toString(kind)) + ":" + title;
}

std::string_view Insight::actionLabel() const {
  return std::visit(LabelOf{}, action);
}

}  // namespace qvn
