/*
 * Decides whether the focused field may be checked, and gives each refusal the reason that the
 * watch loop passes on as its diagnostic. The loop asks in two stages: refusalBeforeText while no
 * text has been fetched, then shouldCheck on the text itself. Both go through leadingRefusal
 * first, so the settings and application rules give the same answer at either stage. The remaining
 * functions tell whether a field may be rewritten whole and filter lists of findings and insights.
 * Apart from two compiled patterns nothing is kept between calls; every answer follows from the
 * arguments.
 */
#include "app/assistant/Assistant.h"
#include "desktop/AccessRoles.h"
#include "qvnkit/checks/IcuText.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace qvn::app {

namespace {

using desktop::AppKind;
using desktop::FocusedField;

// Search boxes carry this subrole; the rules refuse them like combo boxes.
constexpr const char* kSearchFieldSubrole = "AXSearchField";

// Both sides hold UTF-16, so the units are copied without conversion, and the result does not
// depend on the QString afterwards.
icu::UnicodeString unicodeOf(const QString& text) {
  return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()),
                            static_cast<int32_t>(text.size()));
}

// Compiled once, shared read-only; each call takes its own matcher.
const icu::RegexPattern* addressLikeName() {
  // The word boundaries matter: "Search mail" matches, "Research" does not.
  static const auto pattern = icutext::compilePattern(
      u"\\b(url|address|search|password|passcode|pin|find)\\b", UREGEX_CASE_INSENSITIVE);
  return pattern.get();
}

const icu::RegexPattern* wholeTextUrl() {
  static const auto pattern = icutext::compilePattern(u"^\\s*(https?://|www\\.)\\S+\\s*$");
  return pattern.get();
}

// A missing pattern or an ICU error counts as no match, so a failure here never refuses a text.
bool matchesWhole(const icu::RegexPattern* pattern, const icu::UnicodeString& text) {
  if (pattern == nullptr) return false;
  UErrorCode status = U_ZERO_ERROR;
  // The matcher refers to the text without copying it, so the text has to outlive it.
  std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
  if (U_FAILURE(status) || !matcher) return false;
  const bool matched = matcher->matches(status);
  return U_SUCCESS(status) && matched;
}

// Goes through QString because its lowering covers all of Unicode, not just ASCII letters.
std::string lowered(const std::string& text) {
  return QString::fromStdString(text).toLower().toStdString();
}

}  // namespace

// The first rule that applies supplies the reason; nullopt means no objection so far, not
// approval. The watch loop answers a refusal from here by waiting for another focus, so a rule
// that depends on the text does not belong here.
std::optional<Assistant::CheckDecision> Assistant::leadingRefusal(const FocusedField& field,
                                                                  const AssistSettings& settings,
                                                                  std::int32_t ownPid) {
  if (!settings.enabled) return CheckDecision{false, QStringLiteral("off")};
  if (field.app.pid == ownPid) return CheckDecision{false, QStringLiteral("own window")};
  if (field.secure) return CheckDecision{false, QStringLiteral("password field")};
  if (field.app.kind == AppKind::terminal) return CheckDecision{false, QStringLiteral("terminal")};

  // The name is lowered before the lookup, so a rule is found only if its key is stored in lower
  // case.
  const auto rule = settings.appRules.find(field.app.name.toLower().toStdString());
  const bool ruleFound = rule != settings.appRules.end();
  if (ruleFound && !rule->second) {
    return CheckDecision{false, field.app.name + QStringLiteral(" is off")};
  }
  // A rule for the application outranks the switch for its kind: with the rule on and the kind
  // off, the field passes. A kind without an entry counts as off.
  if (!ruleFound) {
    const char* kind = desktop::toString(field.app.kind);
    const auto on = settings.apps.find(kind);
    if (on == settings.apps.end() || !on->second) {
      return CheckDecision{false, QString::fromUtf8(kind) + QStringLiteral(" apps are off")};
    }
  }

  if (field.role == QLatin1String(desktop::roles::comboBox) ||
      field.subrole == QLatin1String(kSearchFieldSubrole)) {
    return CheckDecision{false, QStringLiteral("not a text field")};
  }
  return std::nullopt;
}

// Runs on the reader's side, off the main thread, so it must work from its arguments alone.
std::optional<Assistant::CheckDecision> Assistant::refusalBeforeText(const FocusedField& field,
                                                                     const AssistSettings& settings,
                                                                     std::int32_t ownPid) {
  if (auto refusal = leadingRefusal(field, settings, ownPid)) return refusal;
  // A text over the cap is never fetched, so the rules already see all they will see.
  if (field.chars > kLongestText) return shouldCheck(field, settings, ownPid);
  for (const char* role : {desktop::roles::textArea, desktop::roles::textField,
                           desktop::roles::webArea, desktop::roles::comboBox}) {
    if (field.role == QLatin1String(role)) return std::nullopt;
  }
  // Containers count as text controls only when they hold settable text.
  if (field.canSet && field.chars != 0) {
    for (const char* role :
         {desktop::roles::group, desktop::roles::scrollArea, desktop::roles::unknown,
          desktop::roles::staticText, desktop::roles::cell}) {
      if (field.role == QLatin1String(role)) return std::nullopt;
    }
  }
  return CheckDecision{false,
                       QStringLiteral("not a text field (") + field.role + QStringLiteral(")")};
}

Assistant::CheckDecision Assistant::shouldCheck(const std::optional<FocusedField>& field,
                                                const AssistSettings& settings,
                                                std::int32_t ownPid) {
  // Tested ahead of the field, so a disabled assistant reports "off" even when nothing has the
  // focus.
  if (!settings.enabled) return {false, QStringLiteral("off")};
  if (!field) return {false, QStringLiteral("no field")};
  if (auto refusal = leadingRefusal(*field, settings, ownPid)) return *refusal;
  if (!field->isTextControl()) {
    return {false, QStringLiteral("not a text field (") + field->role + QStringLiteral(")")};
  }

  const icu::UnicodeString text = unicodeOf(field->text);
  // The name alone does not refuse: a field called "Search notes" that holds more than
  // kLongestAddressBox graphemes goes on to the next rules.
  if (icutext::containsMatch(addressLikeName(), unicodeOf(field->name)) &&
      icutext::graphemeCount(text) <= kLongestAddressBox) {
    return {false, QStringLiteral("address or search box")};
  }
  // The larger of the two lengths counts. With an unfetched text the size is 0 and the reported
  // count alone shows the excess.
  if (std::max<std::int64_t>(field->chars, field->text.size()) > kLongestText) {
    return {false, QStringLiteral("too long")};
  }
  const icutext::Span trimmed = icutext::trimmedSpan(text);
  // Surrounding white space is not counted, and a text of exactly kTooShort graphemes is still
  // refused.
  if (icutext::graphemeCount(text, trimmed.start, trimmed.end) <= kTooShort) {
    return {false, QStringLiteral("too short")};
  }
  // The whole text must be one URL; a URL followed by another word is checked.
  if (matchesWhole(wholeTextUrl(), text)) return {false, QStringLiteral("a URL")};
  return {true, QStringLiteral("watching ") + field->app.name + QStringLiteral(" (") + field->role +
                    QStringLiteral(")")};
}

// The role is tested before the application: a single-line text field in a mail application
// passes, a text area there does not. For other kinds everything but web areas and groups passes.
bool Assistant::wholeRewriteOk(const FocusedField& field) {
  if (field.role == QLatin1String(desktop::roles::textField)) return true;
  switch (field.app.kind) {
    case AppKind::office:
    case AppKind::notes:
    case AppKind::mail:
      return false;
    default:
      break;
  }
  return field.role != QLatin1String(desktop::roles::webArea) &&
         field.role != QLatin1String(desktop::roles::group);
}

// Drops every finding on the same word whatever its case: ignoring "Teh" also removes "teh". The
// order of the rest is kept.
std::vector<WritingFinding> Assistant::withoutIgnored(const std::vector<WritingFinding>& findings,
                                                      const WritingFinding& ignored) {
  const std::string word = lowered(ignored.original);
  std::vector<WritingFinding> kept;
  std::copy_if(findings.begin(), findings.end(), std::back_inserter(kept),
               [&](const WritingFinding& f) { return lowered(f.original) != word; });
  return kept;
}

std::vector<Insight> Assistant::withoutInsight(const std::vector<Insight>& insights,
                                               const Insight& insight) {
  const std::string id = insight.id();
  std::vector<Insight> kept;
  std::copy_if(insights.begin(), insights.end(), std::back_inserter(kept),
               [&](const Insight& i) { return i.id() != id; });
  return kept;
}

}  // namespace qvn::app
