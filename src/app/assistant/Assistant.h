#pragma once

#include "desktop/FocusedField.h"
#include "qvnkit/checks/Insight.h"
#include "qvnkit/settings/AssistSettings.h"
#include "qvnkit/writing/WritingFinding.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace qvn::app {

// The writing assistant. These are its pure rules: which focused field may be watched, when the
// whole text of a field may be rewritten, and what an ignore or a dismissal removes. They keep no
// state and touch nothing outside their arguments.
class Assistant {
 public:
  struct CheckDecision {
    bool ok = false;
    QString why;  // always a short reason, shown as the assistant's diagnostic line
    bool operator==(const CheckDecision&) const = default;
  };

  // The longest text checked, in UTF-16 units or the control's own count.
  static constexpr std::int64_t kLongestText = 20000;
  // Texts of this many user-perceived characters or fewer are too short to check.
  static constexpr std::int64_t kTooShort = 5;
  // An address or search box holds at most this many characters.
  static constexpr std::int64_t kLongestAddressBox = 199;

  static CheckDecision shouldCheck(const std::optional<desktop::FocusedField>& field,
                                   const AssistSettings& settings, std::int32_t ownPid);

  // Whether the whole value of the field may be written at once, after a precise write failed.
  static bool wholeRewriteOk(const desktop::FocusedField& field);

  // The findings left after ignoring `ignored`: every finding of the same word in any case goes.
  static std::vector<WritingFinding> withoutIgnored(const std::vector<WritingFinding>& findings,
                                                    const WritingFinding& ignored);
  // The insights left after dismissing or redacting `insight`: every one with its identity goes.
  static std::vector<Insight> withoutInsight(const std::vector<Insight>& insights,
                                             const Insight& insight);
};

}  // namespace qvn::app
