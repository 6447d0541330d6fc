/*
 * Lays the values of two parsed documents over settings, one key at a time. The personal document
 * goes over the defaults first; the managed one then goes over the record that results, and each
 * key that took effect is noted. A value of the wrong type or outside its allowed set leaves the
 * field as it was, so one bad key does not cost the others.
 */
#include "qvnkit/settings/SettingsMerge.h"

#include "qvnkit/core/Lenient.h"
#include "qvnkit/settings/Hotkey.h"

namespace qvn {

using nlohmann::json;

namespace {

// Shared by both documents, so a policy refused in one is refused in the other.
bool isPolicy(const std::string& s) {
  return s == "local" || s == "quote";
}
bool isTheme(const std::string& s) {
  return s == "system" || s == "light" || s == "dark";
}

// All or nothing: with "quality" and "cost" but no "latency" the result is none, and the default
// objective stays whole instead of being mixed with the file's numbers.
std::optional<Objective> lenientObjective(const json& document) {
  const json* o = lenient::object(document, "objective");
  if (!o) return std::nullopt;
  auto q = lenient::number(*o, "quality");
  auto c = lenient::number(*o, "cost");
  auto l = lenient::number(*o, "latency");
  if (!q || !c || !l) return std::nullopt;
  return Objective{*q, *c, *l};
}

// The field that a managed key stands for.
bool* boolField(Settings& s, std::string_view key) {
  if (key == "logActivity") return &s.logActivity;
  if (key == "readSelection") return &s.readSelection;
  if (key == "attachClipboard") return &s.attachClipboard;
  if (key == "assistEnabled") return &s.assist.enabled;
  if (key == "autoUpdate") return &s.autoUpdate;
  // managedOverlay skips a key that neither lookup knows. A new entry in managedKeys needs a line
  // in one of them, and one in Store's withPersonalValues, or a save would write the forced value
  // as the person's own.
  return nullptr;
}

std::string* textField(Settings& s, std::string_view key) {
  if (key == "platformUrl") return &s.platformUrl;
  if (key == "apiPrefix") return &s.apiPrefix;
  if (key == "tenant") return &s.tenant;
  if (key == "policy") return &s.policy;
  return nullptr;
}

}  // namespace

Settings mergeSettings(const std::optional<json>& document) {
  Settings out = Settings::defaults();
  if (!document || !document->is_object()) return out;
  const json& d = *document;

  // An empty router address would leave nothing to talk to; the managed file alone may force it.
  if (auto s = lenient::text(d, "platformUrl"); s && !s->empty()) out.platformUrl = *s;
  // Unlike the address, an empty prefix is accepted: it means a router serving at its root.
  if (auto s = lenient::text(d, "apiPrefix")) out.apiPrefix = *s;
  if (auto s = lenient::text(d, "tenant")) out.tenant = *s;
  if (auto s = lenient::text(d, "policy"); s && isPolicy(*s)) out.policy = *s;
  if (auto o = lenientObjective(d)) out.objective = *o;
  if (auto s = lenient::text(d, "shortcut")) {
    // Text that does not convert from the Electron form is looked up as a preset name unchanged;
    // the field gets the preset of the hotkey found, not the file's text.
    const auto preset = Hotkey::fromElectron(*s).value_or(*s);
    out.shortcut = std::string(Hotkey::named(preset).preset);
  }
  const auto takeBool = [&](const char* key, bool& field) {
    if (auto b = lenient::boolean(d, key)) field = *b;
  };
  takeBool("attachClipboard", out.attachClipboard);
  takeBool("readSelection", out.readSelection);
  takeBool("keepOpen", out.keepOpen);
  takeBool("onboarded", out.onboarded);
  if (auto s = lenient::text(d, "theme"); s && isTheme(*s)) out.theme = *s;
  takeBool("logActivity", out.logActivity);
  if (const json* a = lenient::find(d, "assist")) out.assist = AssistSettings::merge(*a);
  takeBool("island", out.island);
  takeBool("autoUpdate", out.autoUpdate);
  // Whatever version the document states is ignored.
  out.schemaVersion = Settings::currentSchemaVersion;
  return out;
}

ManagedOverlay managedOverlay(const std::optional<json>& document, const Settings& settings) {
  ManagedOverlay out{settings, {}};
  if (!document || !document->is_object()) return out;
  const json& d = *document;
  for (const std::string_view key : managedKeys) {
    bool forced = false;
    if (std::string* field = textField(out.settings, key)) {
      auto s = lenient::text(d, key);
      // A policy outside the set is not forced: the given value stays and the key goes unreported.
      if (s && (key != "policy" || isPolicy(*s))) {
        *field = *s;
        forced = true;
      }
    } else if (bool* flag = boolField(out.settings, key)) {
      if (auto b = lenient::boolean(d, key)) {
        *flag = *b;
        forced = true;
      }
    }
    // Noted even when the forced value equals the one already there. Store::save relies on this,
    // as it overlays the defaults just to learn the keys.
    if (forced) out.keys.emplace_back(key);
  }
  return out;
}

}  // namespace qvn
