/*
 * Supplies the data behind a writing check: regular-expression rules whose functions turn captures
 * into a replacement and a message, patterns for stretches to leave alone, and tests for sentences
 * and code lines. Many rules also carry a cheap start test, which may say yes too often but must
 * not say no where the pattern could match. The word tables feed a rule's pattern, its start test
 * and its lookup, so one new entry reaches all three. Each table is built on first use and then
 * shared by const reference.
 */
#include "qvnkit/writing/WritingRules.h"

#include <unicode/regex.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "qvnkit/writing/Writing.h"

namespace qvn::Writing {

const std::map<std::string, std::string>& contractions() {
  // Keys are in lower case because tableMaker lower-cases the typed word before the lookup. They
  // also go into the pattern unescaped, so a key must be plain ASCII letters: a metacharacter
  // would change the expression.
  static const std::map<std::string, std::string> table{
      {"im", "I'm"},           {"dont", "don't"},
      {"cant", "can't"},       {"wont", "won't"},
      {"didnt", "didn't"},     {"doesnt", "doesn't"},
      {"isnt", "isn't"},       {"wasnt", "wasn't"},
      {"werent", "weren't"},   {"arent", "aren't"},
      {"havent", "haven't"},   {"weve", "we've"},
      {"hasnt", "hasn't"},     {"hadnt", "hadn't"},
      {"couldnt", "couldn't"}, {"shouldnt", "shouldn't"},
      {"wouldnt", "wouldn't"}, {"youre", "you're"},
      {"theyre", "they're"},   {"thats", "that's"},
      {"whats", "what's"},     {"ive", "I've"},
      {"youve", "you've"},     {"theyve", "they've"},
  };
  return table;
}

const std::map<std::string, std::string>& misspellings() {
  static const std::map<std::string, std::string> table{
      {"teh", "the"},
      {"recieve", "receive"},
      {"recieved", "received"},
      {"seperate", "separate"},
      {"definately", "definitely"},
      {"occured", "occurred"},
      {"untill", "until"},
      {"wich", "which"},
      {"thier", "their"},
      {"explaination", "explanation"},
      {"accomodate", "accommodate"},
      {"acheive", "achieve"},
      {"beleive", "believe"},
      {"calender", "calendar"},
      {"enviroment", "environment"},
      {"goverment", "government"},
      {"neccessary", "necessary"},
      {"occurence", "occurrence"},
      {"publically", "publicly"},
      {"recomend", "recommend"},
      {"tommorow", "tomorrow"},
      {"truely", "truly"},
      {"wierd", "weird"},
  };
  return table;
}

const std::map<std::string, std::string>& casual() {
  static const std::map<std::string, std::string> table{
      {"pls", "please"}, {"plz", "please"}, {"thx", "thanks"}, {"u", "you"}, {"ur", "your"},
  };
  return table;
}

const std::vector<std::string>& weekdays() {
  static const std::vector<std::string> names{"monday", "tuesday",  "wednesday", "thursday",
                                              "friday", "saturday", "sunday"};
  return names;
}

// March and may are left out: both are common lower-case words.
const std::vector<std::string>& months() {
  static const std::vector<std::string> names{"january",  "february", "april",     "june",
                                              "july",     "august",   "september", "october",
                                              "november", "december"};
  return names;
}

namespace rules {

namespace {

using Kind = WritingFinding::Kind;

// Where matches can begin. Each test answers false only where the pattern's opening tokens cannot
// match; any code unit outside ASCII is left to the pattern itself, since case folding and the
// Unicode meanings of \w, \s and \b reach beyond ASCII.

std::int32_t length(std::u16string_view t) {
  return static_cast<std::int32_t>(t.size());
}
char16_t at(std::u16string_view t, std::int32_t i) {
  // NUL stands for any position outside the text, so callers may look one unit before or past it
  // without a bounds check.
  return i >= 0 && static_cast<std::size_t>(i) < t.size() ? t[static_cast<std::size_t>(i)] : u'\0';
}
bool outsideAscii(char16_t c) {
  return c >= 0x80;
}
bool among(char16_t c, std::u16string_view set) {
  return c != 0 && set.find(c) != std::u16string_view::npos;
}
// End of the run of ASCII characters from `i` that satisfy `in`.
template <typename In>
std::int32_t runEnd(std::u16string_view t, std::int32_t i, In in) {
  while (static_cast<std::size_t>(i) < t.size() && in(t[static_cast<std::size_t>(i)])) ++i;
  return i;
}

// "\b" followed by a word character.
bool wordStart(std::u16string_view t, std::int32_t p) {
  const char16_t c = at(t, p);
  // Only an ASCII word character before p rules a start out. In "éa" the test says yes at 1
  // although the engine sees no boundary there; a needless yes costs one attempt, a wrong no would
  // lose a match.
  return p < length(t) && (outsideAscii(c) || text::asciiWord(c)) &&
         (p == 0 || !text::asciiWord(at(t, p - 1)));
}

// "\b" followed by anything.
bool wordBoundary(std::u16string_view t, std::int32_t p) {
  if (p == 0 || p == length(t)) return true;
  const char16_t before = at(t, p - 1), here = at(t, p);
  return outsideAscii(before) || outsideAscii(here) ||
         text::asciiWord(before) != text::asciiWord(here);
}

// "\b(key|key|…)\b": the ASCII word at p must be one of the keys, ignoring case.
text::MatchStarts oneOf(std::vector<std::string> keys) {
  // Each key must be one run of ASCII word characters, at most 64 long to fit the buffer below.
  // Whole runs are compared, so a key with a space or an apostrophe would never be found here.
  std::size_t longest = 0;
  for (auto& k : keys) {
    k = text::toUtf8(text::lower(text::fromUtf8(k)));
    longest = std::max(longest, k.size());
  }
  std::sort(keys.begin(), keys.end());
  return {[keys = std::move(keys), longest](std::u16string_view t, std::int32_t p) {
            if (!wordStart(t, p)) return false;
            const std::int32_t end = runEnd(t, p, text::asciiWord);
            // A non-ASCII unit at p or right after the run may still fold to an ASCII letter, as
            // the long s does to "s", so "doeſnt" is left to the engine.
            if (end == p || outsideAscii(at(t, end))) return true;
            const auto n = static_cast<std::size_t>(end - p);
            // A longer run cannot equal a key: with "alot" as the sole key, "alots" has 5 units
            // against 4 and stops here, before the copy.
            if (n > longest) return false;
            char word[64];
            for (std::size_t i = 0; i < n && i < sizeof word; ++i) {
              const char16_t c = at(t, p + static_cast<std::int32_t>(i));
              word[i] = static_cast<char>(c >= u'A' && c <= u'Z' ? c + 32 : c);
            }
            return std::binary_search(keys.begin(), keys.end(),
                                      std::string_view(word, std::min(n, sizeof word)));
          },
          {}};
}

bool asciiLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool blankOrTab(char16_t c) {
  return c == u' ' || c == u'\t';
}

// "\b([A-Za-z]{2,})[ \t]+\1": the letters at p, blanks, then the same letters in any case.
bool repeatedWordStart(std::u16string_view t, std::int32_t p) {
  if (!wordStart(t, p)) return false;
  const std::int32_t end = runEnd(t, p, asciiLetter);
  if (end == p || outsideAscii(at(t, end))) return true;
  if (end - p < 2 || !blankOrTab(at(t, end))) return false;
  const std::int32_t second = runEnd(t, end, blankOrTab);
  for (std::int32_t i = 0; i < end - p; ++i) {
    const char16_t a = at(t, p + i), b = at(t, second + i);
    if (outsideAscii(b)) return true;
    // Setting bit 0x20 makes ASCII letters lower case, so "The the" compares equal letter by
    // letter; 0 means the text ended inside the second word.
    if (b == 0 || (a | 0x20) != (b | 0x20) || !asciiLetter(b)) return false;
  }
  // What follows the second copy is not checked: "the then" passes here and fails at the pattern's
  // `\1\b`.
  return true;
}

// "(?<=\S) {2,}(?=\S)": two spaces.
bool twoSpaces(std::u16string_view t, std::int32_t p) {
  return at(t, p) == u' ' && at(t, p + 1) == u' ';
}

// "(?<=\S)[ \t]+([,;:?!]|\.…)": the first of a run of blanks, then the mark.
bool blanksBeforeMark(std::u16string_view t, std::int32_t p) {
  if (!blankOrTab(at(t, p)) || blankOrTab(at(t, p - 1))) return false;
  return among(at(t, runEnd(t, p, blankOrTab)), u",;:?!.");
}

// "(?<=\b[a-z]{3,20})\.(?=[A-Z][a-z])": a full stop before a capital.
bool fullStopBeforeCapital(std::u16string_view t, std::int32_t p) {
  const char16_t next = at(t, p + 1);
  return at(t, p) == u'.' && next >= u'A' && next <= u'Z';
}

// "(?<=^|[.!?]\s{1,8}|\n\s{0,8})([a-z])": a lower-case letter at the start of a line, or after
// blanks that follow a sentence end.
bool sentenceStart(std::u16string_view t, std::int32_t p) {
  const char16_t c = at(t, p);
  if (c < u'a' || c > u'z') return false;
  std::int32_t i = p;
  // Ten steps outreach the pattern's limit of eight blanks. In "Done. next" the walk goes from 6
  // to 5, meets the full stop and says yes; in "one two" it meets "e" and says no.
  for (int steps = 0; i > 0 && steps < 10; ++steps) {
    const char16_t before = at(t, i - 1);
    if (before < 0x20 || before >= 0x7F) return true;  // line breaks and other blanks
    if (!blankOrTab(before)) break;
    --i;
  }
  // A letter with no blank before it qualifies only at the very start of the text; one right after
  // a line break has already returned true above.
  if (i == p) return p == 0;
  return i == 0 || i <= p - 10 || among(at(t, i - 1), u".!?");
}

// "\b[\w.+-]+@": an address part that runs into an at sign.
bool addressStart(std::u16string_view t, std::int32_t p) {
  // wordBoundary, not wordStart, because the class also holds ".", "+" and "-", which can open a
  // match right after a word character.
  if (!wordBoundary(t, p)) return false;
  const std::int32_t end =
      runEnd(t, p, [](char16_t c) { return text::asciiWord(c) || among(c, u".+-"); });
  return outsideAscii(at(t, end)) || (end > p && at(t, end) == u'@');
}

// "\b\w+:\\": a drive letter or name, a colon and a backslash.
bool driveStart(std::u16string_view t, std::int32_t p) {
  if (!wordStart(t, p)) return false;
  const std::int32_t end = runEnd(t, p, text::asciiWord);
  return outsideAscii(at(t, end)) || (end > p && at(t, end) == u':' && at(t, end + 1) == u'\\');
}

// "\b[\w-]+\.": a name that runs into a full stop.
bool dottedNameStart(std::u16string_view t, std::int32_t p) {
  if (!wordBoundary(t, p)) return false;
  const std::int32_t end = runEnd(t, p, [](char16_t c) { return text::asciiWord(c) || c == u'-'; });
  return outsideAscii(at(t, end)) || (end > p && at(t, end) == u'.');
}

const text::MatchStarts kAnywhere{};
using text::toUtf8;

std::string quoted(const icu::UnicodeString& s) {
  return "\"" + toUtf8(s) + "\"";
}
std::string quoted(std::string_view s) {
  return "\"" + std::string(s) + "\"";
}

// "\b(key|key|...)\b" over a word list, in the order given.
std::string alternation(const std::vector<std::string>& words, std::string_view tail) {
  // Longer words need not come first: on "ur" the engine tries "u", fails the closing boundary and
  // goes on to "ur". That relies on `tail` beginning with "\b".
  std::string pattern = R"re(\b()re";
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i) pattern += "|";
    pattern += words[i];
  }
  return pattern + ")" + std::string(tail);
}

std::vector<std::string> keys(const std::map<std::string, std::string>& table) {
  std::vector<std::string> out;
  for (const auto& [key, value] : table) out.push_back(key);
  std::sort(out.begin(), out.end());
  return out;
}

// A table rule: the typed word looked up lower-cased, the fix given the typed word's case.
// A word that matched a key only under case folding (a long s, say) has no entry and no finding.
std::function<std::optional<RuleResult>(const Captures&)> tableMaker(
    const std::map<std::string, std::string>& table,
    std::string (*message)(const std::string& fixed, const icu::UnicodeString& typed)) {
  // The table is captured by reference and the rule lives as long as the program, so only a table
  // of static lifetime may be passed.
  return [&table, message](const Captures& g) -> std::optional<RuleResult> {
    const auto it = table.find(toUtf8(text::lower(g[1])));
    if (it == table.end()) return std::nullopt;
    return RuleResult{matchCase(toUtf8(g[0]), it->second), message(it->second, g[1])};
  };
}

std::vector<Rule> build() {
  std::vector<Rule> r;
  const auto add = [&r](const char* id, Kind kind, std::string_view pattern, std::uint32_t flags,
                        auto make, Gate gate = Gate::always, bool lineTest = false,
                        text::MatchStarts starts = kAnywhere) {
    // The initializer is positional, so its order must follow the fields of Rule. `starts` has to
    // agree with `pattern`: widen the pattern alone and the start test would hide the new matches.
    r.push_back(
        Rule{id, kind, text::Pattern(pattern, flags), starts, gate, lineTest, std::move(make)});
  };
  constexpr std::uint32_t kNoCase = UREGEX_CASE_INSENSITIVE;

  // The closing look-ahead spares a second word that runs on, as in "he he's". With case ignored,
  // the back-reference accepts "The the", and the first copy is the one kept.
  add("repeated_word", Kind::grammar, R"re(\b([A-Za-z]{2,})[ \t]+\1\b(?![\w'’-]))re", kNoCase,
      [](const Captures& g) -> std::optional<RuleResult> {
        // Doubled on purpose in ordinary English ("had had", "ha ha").
        static constexpr std::array<std::u16string_view, 8> kExceptions{
            u"had", u"that", u"is", u"very", u"no", u"so", u"bye", u"ha"};
        const icu::UnicodeString word = text::lower(g[1]);
        for (auto e : kExceptions) {
          if (word == icu::UnicodeString(e.data(), static_cast<std::int32_t>(e.size()))) {
            return std::nullopt;
          }
        }
        return RuleResult{toUtf8(g[1]), quoted(g[1]) + " is repeated."};
      },
      Gate::always, false, {repeatedWordStart, {}});
  // The look-arounds demand text on both sides, so indentation and trailing blanks are not
  // reported.
  add("double_space", Kind::grammar, R"re((?<=\S) {2,}(?=\S))re", 0,
      [](const Captures&) -> std::optional<RuleResult> {
        return RuleResult{" ", "Two spaces where one will do."};
      },
      Gate::always, false, {twoSpaces, {}});
  // A full stop counts only before a blank, the end, a capital, or a closing quote or bracket,
  // which leaves " .txt" and " .5" alone.
  add("space_before_punctuation", Kind::grammar,
      R"re((?<=\S)[ \t]+([,;:?!]|\.(?=\s|$|[A-Z"')\]])))re", 0,
      [](const Captures& g) -> std::optional<RuleResult> {
        return RuleResult{toUtf8(g[1]), "No space before " + quoted(g[1]) + "."};
      },
      Gate::always, false, {blanksBeforeMark, {}});
  // The look-ahead asks for a letter, so "10:30" is passed over while "a,b" becomes "a, b".
  add(
      "space_after_punctuation", Kind::grammar, R"re(([,;:!?])(?=[A-Za-z]))re", 0,
      [](const Captures& g) -> std::optional<RuleResult> {
        return RuleResult{toUtf8(g[1]) + " ", "A space after " + quoted(g[1]) + "."};
      },
      Gate::always, false, kAnywhere);
  // ICU takes only look-behinds of bounded length, hence an upper limit such as 20. "end.Then"
  // matches; "end.THEN" does not, as a lower-case letter must follow the capital.
  add("space_after_punctuation", Kind::grammar, R"re((?<=\b[a-z]{3,20})\.(?=[A-Z][a-z]))re", 0,
      [](const Captures&) -> std::optional<RuleResult> {
        return RuleResult{". ", "A space after the full stop."};
      },
      Gate::always, false, {fullStopBeforeCapital, {}});
  add(
      "repeated_punctuation", Kind::style, R"re(([!?]){2,}|,{2,})re", 0,
      [](const Captures& g) -> std::optional<RuleResult> {
        // Read from the whole match because group 1 is empty for commas and holds the last mark of
        // a mixed run: "?!" gives "?".
        const icu::UnicodeString first(g[0], 0, 1);
        return RuleResult{toUtf8(first), "One " + quoted(first) + " is enough."};
      },
      Gate::always, false, kAnywhere);
  // The next word is captured inside a look-ahead, so the match is just the article and its space.
  // For "a apple" g[0] is "a " and g[2] is "apple", and the replacement must bring its own
  // trailing space.
  add(
      "article", Kind::grammar, R"re(\b(a|an) (?=([A-Za-z][\w-]*)))re", kNoCase,
      [](const Captures& g) -> std::optional<RuleResult> {
        const bool typedAn = text::lower(g[1]) == icu::UnicodeString(u"an");
        const bool an = wantsAn(toUtf8(g[2]));
        if (typedAn == an) return std::nullopt;
        const std::string suggestion = typedAn ? "a" : "an";
        return RuleResult{matchCase(toUtf8(g[1]), suggestion) + " ",
                          quoted(suggestion) + " before " + quoted(g[2]) + "."};
      },
      Gate::always, true);
  add(
      "usage", Kind::grammar, R"re(\balot\b)re", kNoCase,
      [](const Captures& g) -> std::optional<RuleResult> {
        return RuleResult{matchCase(toUtf8(g[0]), "a lot"), "\"a lot\" is two words."};
      },
      Gate::always, false, oneOf({"alot"}));
  add("usage", Kind::grammar, R"re(\b(could|should|would|must|might) of\b)re", kNoCase,
      [](const Captures& g) -> std::optional<RuleResult> {
        const std::string modal = toUtf8(g[1]);
        return RuleResult{modal + " have",
                          quoted(modal + " have") + ", not " + quoted(modal + " of") + "."};
      });
  add("usage", Kind::grammar, R"re(\byour welcome\b)re", kNoCase,
      [](const Captures& g) -> std::optional<RuleResult> {
        return RuleResult{matchCase(toUtf8(g[0]), "you're welcome"),
                          "\"you're welcome\" - you are."};
      });
  add("usage", Kind::grammar, R"re(\btheir (is|are|was|were)\b)re", kNoCase,
      [](const Captures& g) -> std::optional<RuleResult> {
        const std::string verb = toUtf8(g[1]);
        return RuleResult{matchCase(toUtf8(g[0]), "there") + " " + verb,
                          quoted("there " + verb) + " - the place, not the possession."};
      });
  // "its" alone is a good possessive, so one of these five words must follow: "its tail" is left
  // alone.
  add("usage", Kind::grammar, R"re(\bits (a|an|the|not|been)\b)re", kNoCase,
      [](const Captures& g) -> std::optional<RuleResult> {
        return RuleResult{matchCase(toUtf8(g[0]), "it's") + " " + toUtf8(g[1]),
                          "\"it's\" - it is."};
      });
  add("contraction", Kind::grammar, alternation(keys(contractions()), R"re(\b(?!['’]))re"), kNoCase,
      tableMaker(contractions(),
                 [](const std::string& fixed, const icu::UnicodeString&) {
                   return quoted(fixed) + " needs its apostrophe.";
                 }),
      Gate::always, false, oneOf(keys(contractions())));
  add("misspelling", Kind::spelling, alternation(keys(misspellings()), R"re(\b)re"), kNoCase,
      tableMaker(misspellings(), [](const std::string& fixed,
                                    const icu::UnicodeString&) { return quoted(fixed) + "."; }),
      Gate::spelling, false, oneOf(keys(misspellings())));
  add("shorthand", Kind::style, alternation(keys(casual()), R"re(\b)re"), kNoCase,
      tableMaker(casual(),
                 [](const std::string& fixed, const icu::UnicodeString& typed) {
                   return quoted(fixed) + " reads better than " + quoted(typed) + ".";
                 }),
      Gate::casual, false, oneOf(keys(casual())));
  add(
      "pronoun_i", Kind::grammar, R"re(\bi(?=[\s,.!?;:]|'|’|$))re", 0,
      [](const Captures&) -> std::optional<RuleResult> {
        return RuleResult{"I", "\"I\" is always a capital."};
      },
      Gate::always, true);
  std::vector<std::string> names = weekdays();
  names.insert(names.end(), months().begin(), months().end());
  add(
      "proper_noun", Kind::grammar, alternation(names, R"re(\b)re"), 0,
      [](const Captures& g) -> std::optional<RuleResult> {
        const std::int32_t n = text::firstGraphemeLength(g[1]);
        icu::UnicodeString name = text::upper(icu::UnicodeString(g[1], 0, n));
        name.append(g[1], n, g[1].length() - n);
        const std::string fixed = toUtf8(name);
        return RuleResult{fixed, fixed + " takes a capital."};
      },
      Gate::always, false, oneOf(names));
  // UREGEX_MULTILINE lets "^" match after each line break. The look-ahead needs lower-case letters
  // up to a blank, a mark or the end, so "iPhone" at the start of a line is left as typed; the
  // eights keep the look-behind bounded.
  add("sentence_case", Kind::grammar,
      R"re((?<=^|[.!?]\s{1,8}|\n\s{0,8})([a-z])(?=[a-z]*(?:[\s,.!?;:]|$)))re", UREGEX_MULTILINE,
      [](const Captures& g) -> std::optional<RuleResult> {
        return RuleResult{toUtf8(text::upper(g[1])), "A sentence starts with a capital letter."};
      },
      Gate::always, true, {sentenceStart, {}});
  return r;
}

}  // namespace

const std::vector<Rule>& table() {
  static const std::vector<Rule> rules = build();
  return rules;
}

const std::vector<Protected>& protectedPatterns() {
  static const std::vector<Protected> patterns = [] {
    std::vector<Protected> p;
    const auto add = [&p](std::string_view pattern, std::uint32_t flags, text::MatchStarts starts) {
      p.push_back(Protected{text::Pattern(pattern, flags), starts});
    };
    // Fenced code, inline code, web addresses, e-mail, drive paths, slash paths, mentions and
    // names with a domain or file ending.
    add(R"re(```[\s\S]*?```)re", 0, kAnywhere);
    add(R"re(`[^`\n]*`)re", 0, kAnywhere);
    add(R"re(\bhttps?://\S+)re", UREGEX_CASE_INSENSITIVE, {{}, u"://"});
    // The characters given to wordRunEnd must stay within the class that opens the pattern and
    // must leave out "@". A wider set would jump over starts that could still match.
    add(R"re(\b[\w.+-]+@[\w-]+\.[\w.-]+)re", 0,
        {addressStart, u"@",
         [](std::u16string_view t, std::int32_t p) { return text::wordRunEnd(t, p, u".+-"); }});
    add(R"re(\b\w+:\\\S+)re", 0, {driveStart, u":\\"});
    // Without UREGEX_MULTILINE "^" is the start of the text; later lines qualify because "\s"
    // takes the line break, which then belongs to the match. "and/or" has no blank before the
    // slash and is not covered.
    add(R"re((?:^|\s)/[\w./-]+)re", 0, {{}, u"/"});
    add(R"re((?:^|\s)@\w+)re", 0, {{}, u"@"});
    // The "\b" after the ending keeps "main.tsx" out, and `\S*` then takes the rest, as in
    // "example.com/path". The full stop is left out of the run set because it begins the tail.
    add(R"re(\b[\w-]+\.(?:com|org|net|io|ai|dev|co|md|ts|py|js|json|yaml|yml|txt)\b\S*)re",
        UREGEX_CASE_INSENSITIVE, {dottedNameStart, {}, [](std::u16string_view t, std::int32_t p) {
                                    return text::wordRunEnd(t, p, u"-");
                                  }});
    return p;
  }();
  return patterns;
}

const text::Pattern& sentencePattern() {
  // "Hi there. Ok" gives "Hi there." and " Ok": the blank goes with the next run. Of "Wait..." the
  // first stop is taken and the rest match nothing.
  static const text::Pattern pattern(R"re([^.!?\n]+[.!?]?)re", 0);
  return pattern;
}

bool codeLine(const icu::UnicodeString& line) {
  // One such mark or word anywhere is enough, so a sentence with a semicolon counts as code too.
  static const text::Pattern codeMarks(R"re([={}<>|;]|=>|\bfunction\b|\breturn\b)re", 0);
  // White space must follow the marker: "- item" is a list item, "-5" is not. "^" means the start
  // of the string, so pass a single line.
  static const text::Pattern listItem(R"re(^\s*[-*>]\s)re", 0);
  return codeMarks.find(line) || listItem.find(line);
}

}  // namespace rules
}  // namespace qvn::Writing
