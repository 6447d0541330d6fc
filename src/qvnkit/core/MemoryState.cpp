/*
 * Stores the account's memory as one JSON object with its facts nested in an array. The date form
 * is passed down to each MemoryItem, so writing and reading must use the same one. Decoding is all
 * or nothing, and fromJson reports a failure as none.
 */
#include "qvnkit/core/MemoryState.h"

namespace qvn {

nlohmann::json MemoryState::toJson(DateForm dates) const {
  // Starting from an explicit array makes an empty list write as [], which decode accepts; a
  // default JSON value would be null and be rejected.
  nlohmann::json array = nlohmann::json::array();
  for (const MemoryItem& item : items) array.push_back(item.toJson(dates));
  return {{"enabled", enabled}, {"subject", subject}, {"items", std::move(array)}};
}

MemoryState MemoryState::decode(const nlohmann::json& json, DateForm dates) {
  MemoryState state;
  state.enabled = coding::boolean(json, "enabled");
  state.subject = coding::text(json, "subject");
  for (const nlohmann::json& item : coding::asArray(coding::required(json, "items"))) {
    // A bad item throws out of the loop, so it makes the whole state unreadable instead of being
    // skipped.
    state.items.push_back(MemoryItem::decode(item, dates));
  }
  return state;
}

std::optional<MemoryState> MemoryState::fromJson(const nlohmann::json& json, DateForm dates) {
  return coding::attempt([&] { return decode(json, dates); });
}

}  // namespace qvn
