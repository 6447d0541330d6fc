#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qvnkit/checks/Insight.h"
#include "qvnkit/checks/PiiType.h"
#include "qvnkit/checks/TextEdit.h"
#include "qvnkit/checks/WritingSurface.h"

// Remarks on a draft for the kind of field it is written in, and the edits that redact it in
// place. Pure functions; safe from any thread.
namespace qvn::Insights {

// Characters (grapheme clusters) above which a chat message or an e-mail reads as long.
inline constexpr std::int64_t longChat = 900;
inline constexpr std::int64_t longMail = 2500;
// A draft shouts when at least this many candidate words, and this share of them, are capitals.
inline constexpr std::int64_t shoutingWords = 3;
inline constexpr double shoutingShare = 0.3;
// Contact details are only worth a remark when they are about to reach a model.
inline constexpr std::array<PiiType, 3> contactKinds{PiiType::email, PiiType::phone, PiiType::ip};

// Insights in the order secret, privacy, tone, then length or cost, then intent.
std::vector<Insight> analyze(std::string_view draft, WritingSurface surface);

// One edit per match of the given kinds, each kind searched over the unchanged text; a match that
// overlaps an edit of an earlier kind is skipped (its number stays used). Sorted by start.
std::vector<TextEdit> redactionEdits(std::string_view text, const std::vector<PiiType>& types);

// Applies non-overlapping edits made for this text, from the last to the first. An edit that
// reaches beyond the text, starts before it or ends before it starts is left out.
std::string apply(std::string_view text, const std::vector<TextEdit>& edits);

// "Reads as shouting", "Many exclamation marks", or nothing.
std::optional<std::string> shoutingTitle(std::string_view text);

// The model tier that fits a prompt: "a reasoning model", "a mid-tier model" or
// "a small model will do".
std::string tier(std::string_view text, std::int64_t tokens);

}  // namespace qvn::Insights
