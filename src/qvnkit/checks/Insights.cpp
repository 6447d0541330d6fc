/*
 * Turns a draft into a list of remarks, and personal data in a text into placeholder edits.
 * `analyze` converts the draft to UTF-16 once, then runs the checks in a fixed order, with the
 * writing surface deciding which apply. `redactionEdits` works out replacements and `apply`
 * carries them out; the offsets are UTF-16 units of the text the edits were made from, so both
 * must be given the same text. The patterns are compiled once and shared, while the draft and its
 * lower-case form sit in buffers kept per thread.
 */
#include "qvnkit/checks/Insights.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/uregex.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <memory>
#include <numeric>

#include "qvnkit/checks/IcuText.h"
#include "qvnkit/checks/PiiPatterns.h"
#include "qvnkit/checks/Redaction.h"
#include "qvnkit/checks/TokenEstimate.h"
#include "qvnkit/checks/Verdict.h"

namespace qvn::Insights {

namespace {
using icutext::Span;

struct InsightPatterns {
  std::unique_ptr<icu::RegexPattern> question;
  std::unique_ptr<icu::RegexPattern> reasoning;
  std::unique_ptr<icu::RegexPattern> smallTask;
};

// Compiled at the first call and kept for the life of the process. `question` ignores case and is
// anchored to the start of the text; the other two match lower case only, so they must be given
// lower-cased text.
const InsightPatterns& patterns() {
  static const InsightPatterns compiled{
      icutext::compilePattern(
          uR"(^(what|how|why|when|where|which|who|could|can|would|should|is|are|do|does|did)\b)",
          UREGEX_CASE_INSENSITIVE),
      icutext::compilePattern(
          uR"(\b(prove|derive|design|architect|analy[sz]e|step by step|trade-?offs?)\b)"),
      icutext::compilePattern(uR"(\b(translate|summari[sz]e|fix|rewrite|shorten|spell)\b)"),
  };
  return compiled;
}

constexpr std::string_view kReasoningTier = "a reasoning model";
constexpr std::string_view kMidTier = "a mid-tier model";
constexpr std::string_view kSmallTier = "a small model will do";

// Counts clusters but stops once `limit` is reached: the thresholds only need to know that much.
std::int64_t graphemesUpTo(const icu::UnicodeString& text, Span span, std::int64_t limit) {
  std::int64_t count = 0;
  icutext::GraphemeWalker walker(text, span.start, span.end);
  Span cluster;
  while (count < limit && walker.next(cluster)) ++count;
  return count;
}

bool isAscii(const icu::UnicodeString& text, Span span) {
  const char16_t* units = text.getBuffer();
  for (std::int32_t i = span.start; i < span.end; ++i) {
    if (units[i] >= 0x80) return false;
  }
  return true;
}

// A word in capitals: equal to its upper-case form and different from its lower-case form.
bool isCapitalWord(const icu::UnicodeString& text, Span word) {
  // ASCII digits and punctuation neither rule a word out nor make it one in capitals: "API-2"
  // counts, "123" does not.
  if (isAscii(text, word)) {
    bool hasUpper = false;
    const char16_t* units = text.getBuffer();
    for (std::int32_t i = word.start; i < word.end; ++i) {
      if (units[i] >= u'a' && units[i] <= u'z') return false;
      if (units[i] >= u'A' && units[i] <= u'Z') hasUpper = true;
    }
    return hasUpper;
  }
  const icu::UnicodeString original(text, word.start, word.end - word.start);
  icu::UnicodeString upper(original);
  icu::UnicodeString lower(original);
  upper.toUpper(icu::Locale::getRoot());
  lower.toLower(icu::Locale::getRoot());
  // The second comparison drops words in scripts without case, whose upper and lower forms are the
  // same.
  return original == upper && original != lower;
}

// The Unicode White_Space and Alphabetic properties, answered without a lookup for ASCII.
bool isWhiteSpace(UChar32 c) {
  if (c < 0x80) return c == u' ' || (c >= 0x09 && c <= 0x0D);
  return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

bool isLetter(UChar32 c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC);
}

// Splits the text at white space and counts, in one pass, the words long enough to judge, those in
// capitals and the exclamation marks. Capitals are judged first, so a text with both faults gets
// the shouting title.
std::optional<std::string> shoutingTitleOf(const icu::UnicodeString& text) {
  std::int64_t candidates = 0;
  std::int64_t capitals = 0;
  std::int64_t exclamations = 0;
  Span word{0, 0};
  std::int64_t wordCharacters = 0;
  bool wordHasLetter = false;
  const auto closeWord = [&] {
    // Short words say little about tone, so only those with three characters and a letter count.
    // Punctuation is part of the word: "OK!" is a candidate, "OK" is not.
    if (wordCharacters >= 3 && wordHasLetter) {
      ++candidates;
      if (isCapitalWord(text, word)) ++capitals;
    }
    wordCharacters = 0;
    wordHasLetter = false;
  };
  const char16_t* units = text.getBuffer();
  const std::int32_t length = text.length();
  // Nothing called inside this loop may start another walker, because both would use the thread's
  // one break iterator.
  icutext::GraphemeWalker walker(text);
  Span cluster;
  while (walker.next(cluster)) {
    UChar32 first;
    U16_GET(units, 0, cluster.start, length, first);
    if (isWhiteSpace(first)) {
      closeWord();
      continue;
    }
    if (cluster.end - cluster.start == 1 && first == u'!') ++exclamations;
    // A count of zero marks the start of a new word; `closeWord` sets it back, so runs of spaces
    // close no word twice.
    if (wordCharacters == 0) word.start = cluster.start;
    word.end = cluster.end;
    ++wordCharacters;
    if (isLetter(first)) wordHasLetter = true;
  }
  // The last word has no white space after it to close it.
  closeWord();

  // Both limits must be met: enough words in capitals, and a large enough share of the candidates.
  // The `max` avoids a division by zero when there are no candidates.
  if (capitals >= shoutingWords &&
      static_cast<double>(capitals) / static_cast<double>(std::max<std::int64_t>(candidates, 1)) >=
          shoutingShare) {
    return "Reads as shouting";
  }
  // Two marks side by side are enough; apart, it takes three, as in "Hi! Yes! Go!".
  if (text.indexOf(u"!!", 2, 0) >= 0 || exclamations >= 3) return "Many exclamation marks";
  return std::nullopt;
}

// The text with the default Unicode lower-case mapping, in a buffer kept per thread (a read-only
// alias of it is returned; valid until the next call on this thread).
icu::UnicodeString lowerCased(const icu::UnicodeString& text) {
  thread_local std::u16string buffer;
  // Lower-casing can lengthen a text (U+0130 becomes two units), so a little room is added to
  // spare most texts the second pass.
  buffer.resize(static_cast<std::size_t>(text.length()) + 16);
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t length = u_strToLower(buffer.data(), static_cast<std::int32_t>(buffer.size()),
                                     text.getBuffer(), text.length(), "", &status);
  // On overflow ICU returns the length it needs, so the second try fits. The status must be reset
  // first, since ICU functions do nothing when handed a failure.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    buffer.resize(static_cast<std::size_t>(length));
    status = U_ZERO_ERROR;
    length = u_strToLower(buffer.data(), static_cast<std::int32_t>(buffer.size()), text.getBuffer(),
                          text.length(), "", &status);
  }
  if (U_FAILURE(status)) {
    icu::UnicodeString copy(text);
    copy.toLower(icu::Locale::getRoot());
    return copy;
  }
  return icu::UnicodeString(false, buffer.data(), length);
}

// Every match of the tier patterns holds one of these texts; a prompt without any of them skips
// the pattern's search of every word boundary.
constexpr std::array<std::u16string_view, 7> kReasoningStems{
    u"prove", u"derive", u"design", u"architect", u"analy", u"step by step", u"trade"};
// A word added to `smallTask` needs its stem here too, or the text is turned away before the
// pattern sees it. "summari" serves both spellings, summarise and summarize.
constexpr std::array<std::u16string_view, 6> kSmallTaskStems{u"translate", u"summari", u"fix",
                                                             u"rewrite",   u"shorten", u"spell"};

// A plain substring search, so it may let too much through but misses no stem: "prefix" passes for
// "fix", and the word boundaries of the pattern then reject it.
template <std::size_t N>
bool containsAny(const icu::UnicodeString& text, const std::array<std::u16string_view, N>& pieces) {
  const std::u16string_view view(text.getBuffer(), static_cast<std::size_t>(text.length()));
  for (const auto piece : pieces) {
    if (view.find(piece) != std::u16string_view::npos) return true;
  }
  return false;
}

// The first rule that applies wins. A code fence or a reasoning word outweighs length, and
// small-task words count only below 200 tokens: "fix this" at 10 tokens gets the small tier, "fix
// the design" the reasoning tier, and "fix this" with 300 tokens of text the middle one.
std::string tierOf(const icu::UnicodeString& text, std::int64_t tokens) {
  if (text.indexOf(u"```", 3, 0) >= 0) return std::string(kReasoningTier);
  // May be an alias of the per-thread buffer, so `lowerCased` must not be called again while this
  // is in use.
  const icu::UnicodeString lower = lowerCased(text);
  if (containsAny(lower, kReasoningStems) &&
      icutext::containsMatch(patterns().reasoning.get(), lower)) {
    return std::string(kReasoningTier);
  }
  if (tokens > 1500) return std::string(kReasoningTier);
  if (tokens >= 200) return std::string(kMidTier);
  if (containsAny(lower, kSmallTaskStems) &&
      icutext::containsMatch(patterns().smallTask.get(), lower)) {
    return std::string(kSmallTier);
  }
  return std::string(kMidTier);
}

bool isContactKind(PiiType type) {
  return std::find(contactKinds.begin(), contactKinds.end(), type) != contactKinds.end();
}

bool looksLikeQuestion(const icu::UnicodeString& draft, Span trimmed) {
  // The empty span is ruled out first, because there is no last character to look at.
  if (trimmed.end <= trimmed.start || draft.charAt(trimmed.end - 1) != u'?') return false;
  // The count stops at 400, so a long draft is not walked to its end just to be refused.
  if (graphemesUpTo(draft, trimmed, 400) >= 400) return false;
  // Cut out so that the pattern's `^` meets the first word rather than leading white space. "Could
  // you send it?" passes, "Send it?" does not.
  const icu::UnicodeString question(draft, trimmed.start, trimmed.end - trimmed.start);
  return icutext::containsMatch(patterns().question.get(), question);
}
}  // namespace

// Remarks come in a fixed order: secrets, personal data, tone, then length and question for chat
// and mail, or cost for an AI prompt. Other surfaces get only the first three kinds.
std::vector<Insight> analyze(std::string_view draft, WritingSurface surface) {
  std::vector<Insight> insights;
  // Kept per thread so that its buffer is reused from draft to draft; `assignUtf8` replaces the
  // old content before anything reads it.
  thread_local icu::UnicodeString text;
  icutext::assignUtf8(text, draft);
  const Span trimmed = icutext::trimmedSpan(text);
  // Fewer than six characters without the surrounding white space give no remarks at all, not even
  // the cost of a prompt.
  if (graphemesUpTo(text, trimmed, 6) < 6) return insights;

  const std::vector<PiiFinding> findings = findPii(draft);

  for (const auto& finding : findings) {
    if (finding.type != PiiType::secret) continue;
    insights.push_back({Insight::Kind::secret,
                        finding.count == 1
                            ? std::string("An API key is in this text")
                            : std::to_string(finding.count) + " API keys are in this text",
                        "A key pasted here is a key leaked. Redact it before this goes anywhere.",
                        Insight::Redact{{PiiType::secret}}});
  }

  const bool aiPrompt = surface == WritingSurface::aiPrompt;
  std::vector<PiiFinding> personal;
  for (const auto& finding : findings) {
    if (finding.type == PiiType::secret) continue;
    // Contact details are normal in messages between people, so they are remarked on only in an AI
    // prompt.
    if (!aiPrompt && isContactKind(finding.type)) continue;
    personal.push_back(finding);
  }
  if (!personal.empty()) {
    // Only the kinds that passed the filter go into the action, so redacting leaves alone what the
    // remark does not mention.
    std::vector<PiiType> kinds;
    for (const auto& finding : personal) kinds.push_back(finding.type);
    insights.push_back(
        {Insight::Kind::privacy, Verdict{0, personal}.sentence().value_or("Contains personal data"),
         aiPrompt ? "Redact before it reaches the model; placeholders keep the answer usable and "
                    "are restored on the way back."
                  : "Sure this should travel in plain text? Redact swaps it for a placeholder.",
         Insight::Redact{std::move(kinds)}});
  }

  if (auto title = shoutingTitleOf(text)) {
    insights.push_back({Insight::Kind::tone, std::move(*title),
                        "Readers hear capitals and stacked exclamation marks as raised voice.",
                        Insight::Ask{"Rewrite this calmly and politely, keep the meaning and every "
                                     "point:"}});
  }

  const bool chatOrMail = surface == WritingSurface::chat || surface == WritingSurface::mail;
  if (chatOrMail) {
    const std::int64_t characters = icutext::graphemeCount(text);
    // Five characters are taken as one word, rounded down: 1234 characters read as "About 246
    // words".
    const std::string words = std::to_string(characters / 5);
    if (surface == WritingSurface::chat && characters > longChat) {
      insights.push_back({Insight::Kind::length, "Long for a chat message",
                          "About " + words + " words. A shorter version lands better in a thread.",
                          Insight::Ask{"Make this half as long, keep every point and the tone:"}});
    }
    if (surface == WritingSurface::mail && characters > longMail) {
      insights.push_back(
          {Insight::Kind::length, "A long e-mail",
           "About " + words + " words. Consider a summary line at the top.",
           Insight::Ask{"Add a two-line summary at the top and tighten the rest, keep the "
                        "meaning:"}});
    }
  }

  if (aiPrompt) {
    const std::int64_t tokens = estimateTokens(draft);
    std::string title = "~";
    title += std::to_string(tokens);
    title += " tokens \xC2\xB7 ";  // a middle dot
    title += tierOf(text, tokens);
    insights.push_back(
        {Insight::Kind::cost, std::move(title),
         "Let Quorvane pick the model: it says which one answered, what it cost and how long it "
         "took.",
         Insight::Route{}});
    // A prompt is meant to ask something, so it returns before the question check.
    return insights;
  }

  if (chatOrMail && looksLikeQuestion(text, trimmed)) {
    insights.push_back({Insight::Kind::intent, "Looks like a question",
                        "Draft an answer with the router and put it here.",
                        Insight::Ask{"Draft a short, clear answer to this:"}});
  }
  return insights;
}

// Finds the matches of the wanted types and pairs each with its placeholder. Types are taken in
// the order of `kAllPiiTypes`, whatever the order of `types`; where two matches overlap, the one
// found first keeps its place.
std::vector<TextEdit> redactionEdits(std::string_view text, const std::vector<PiiType>& types) {
  std::vector<TextEdit> edits;
  const icu::UnicodeString unicode = icutext::fromUtf8(text);
  std::vector<Span> taken;
  for (const PiiType type : kAllPiiTypes) {
    if (std::find(types.begin(), types.end(), type) == types.end()) continue;
    std::int64_t number = 0;
    for (const Span match : redactableMatches(type, unicode)) {
      // Counted before the overlap test, so a skipped match uses up its number: if the second of
      // three is skipped, the others get 1 and 3.
      ++number;
      const bool overlaps = std::any_of(taken.begin(), taken.end(), [&](const Span& other) {
        // Ends are exclusive, so spans that only touch, such as [0, 5) and [5, 9), do not overlap.
        return match.start < other.end && other.start < match.end;
      });
      if (overlaps) continue;
      taken.push_back(match);
      edits.push_back({match.start, match.end, icutext::toUtf8(unicode, match.start, match.end),
                       piiPlaceholder(type, number)});
    }
  }
  // The edits were gathered type by type; callers get them in text order.
  std::stable_sort(edits.begin(), edits.end(),
                   [](const TextEdit& a, const TextEdit& b) { return a.start < b.start; });
  return edits;
}

std::string apply(std::string_view text, const std::vector<TextEdit>& edits) {
  icu::UnicodeString copy = icutext::fromUtf8(text);
  std::vector<std::size_t> order(edits.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Works from the back to the front, since a replacement shifts everything behind it. With edits
  // at 2 to 4 and 10 to 14, doing the second first leaves the offsets 2 and 4 valid. Sorting
  // indexes leaves the caller's list as it is.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return edits[a].start > edits[b].start; });
  for (const std::size_t index : order) {
    const TextEdit& edit = edits[index];
    // An edit outside the text is skipped and the rest still apply. Testing before the casts means
    // both offsets are within the text's length and fit 32 bits.
    if (edit.start < 0 || edit.end < edit.start || edit.end > copy.length()) continue;
    const auto start = static_cast<std::int32_t>(edit.start);
    const auto end = static_cast<std::int32_t>(edit.end);
    copy.replace(start, end - start, icutext::fromUtf8(edit.replacement));
  }
  return icutext::toUtf8(copy);
}

std::optional<std::string> shoutingTitle(std::string_view text) {
  return shoutingTitleOf(icutext::fromUtf8(text));
}

// The caller supplies the token count; it is not checked against the text.
std::string tier(std::string_view text, std::int64_t tokens) {
  return tierOf(icutext::fromUtf8(text), tokens);
}

}  // namespace qvn::Insights
