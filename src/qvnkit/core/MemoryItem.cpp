/*
 * Reads a memory fact from platform JSON and moves it to and from the local record form. fromRaw
 * takes snake_case keys and fills gaps with defaults, whereas toJson and decode share camelCase
 * keys and decode throws on a gap. fromJson wraps decode and turns that failure into none.
 */
#include "qvnkit/core/MemoryItem.h"

#include "qvnkit/core/Lenient.h"

namespace qvn {

MemoryItem MemoryItem::fromRaw(const nlohmann::json& raw) {
  MemoryItem item;
  // The id is taken in text form, so a numeric 42 becomes "42", while the other texts must be JSON
  // strings.
  item.id = lenient::textFormOrEmpty(raw, "id");
  item.kind = lenient::text(raw, "kind").value_or("note");
  item.content = lenient::text(raw, "content").value_or("");
  item.uses = lenient::integer(raw, "uses").value_or(0);
  // The platform marks a switched-off fact with the time it was switched off; any non-null value
  // means switched off, whatever it holds.
  const nlohmann::json* disabledAt = lenient::find(raw, "disabled_at");
  // Even false or 0 under this key counts as switched off; only an absent key or null leaves the
  // fact on.
  item.disabled = disabledAt != nullptr && !disabledAt->is_null();
  item.updatedAt = lenient::instant(raw, "updated_at").value_or(Instant{});
  return item;
}

nlohmann::json MemoryItem::toJson(DateForm dates) const {
  return {{"id", id},     {"kind", kind},         {"content", content},
          {"uses", uses}, {"disabled", disabled}, {"updatedAt", coding::instant(updatedAt, dates)}};
}

// Each key is required, so one missing or ill-typed value throws and no partly filled item is
// returned.
MemoryItem MemoryItem::decode(const nlohmann::json& json, DateForm dates) {
  MemoryItem item;
  item.id = coding::text(json, "id");
  item.kind = coding::text(json, "kind");
  item.content = coding::text(json, "content");
  item.uses = coding::integer(json, "uses");
  item.disabled = coding::boolean(json, "disabled");
  item.updatedAt = coding::instant(json, "updatedAt", dates);
  return item;
}

std::optional<MemoryItem> MemoryItem::fromJson(const nlohmann::json& json, DateForm dates) {
  return coding::attempt([&] { return decode(json, dates); });
}

}  // namespace qvn
