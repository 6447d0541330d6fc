#include "qvnkit/writing/WritingRules.h"

#include <unicode/regex.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "qvnkit/writing/Writing.h"

namespace qvn::Writing {

const std::map<std::string, std::string>& contractions() {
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
using text::toUtf8;

std::string quoted(const icu::UnicodeString& s) {
  return "\"" + toUtf8(s) + "\"";
}
std::string quoted(std::string_view s) {
  return "\"" + std::string(s) + "\"";
}

// "\b(key|key|...)\b" over a word list, in the order given.
std::string alternation(const std::vector<std::string>& words, std::string_view tail) {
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
  return [&table, message](const Captures& g) -> std::optional<RuleResult> {
    const auto it = table.find(toUtf8(text::lower(g[1])));
    if (it == table.end()) return std::nullopt;
    return RuleResult{matchCase(toUtf8(g[0]), it->second), message(it->second, g[1])};
  };
}

std::vector<Rule> build() {
  std::vector<Rule> r;
  const auto add = [&r](const char* id, Kind kind, std::string_view pattern, std::uint32_t flags,
                        auto make, Gate gate = Gate::always, bool lineTest = false) {
    r.push_back(Rule{id, kind, text::Pattern(pattern, flags), gate, lineTest, std::move(make)});
  };
  constexpr std::uint32_t kNoCase = UREGEX_CASE_INSENSITIVE;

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
      });
  add("double_space", Kind::grammar, R"re((?<=\S) {2,}(?=\S))re", 0,
      [](const Captures&) -> std::optional<RuleResult> {
        return RuleResult{" ", "Two spaces where one will do."};
      });
  add("space_before_punctuation", Kind::grammar,
      R"re((?<=\S)[ \t]+([,;:?!]|\.(?=\s|$|[A-Z"')\]])))re", 0,
      [](const Captures& g) -> std::optional<RuleResult> {
        return RuleResult{toUtf8(g[1]), "No space before " + quoted(g[1]) + "."};
      });
  add("space_after_punctuation", Kind::grammar, R"re(([,;:!?])(?=[A-Za-z]))re", 0,
      [](const Captures& g) -> std::optional<RuleResult> {
        return RuleResult{toUtf8(g[1]) + " ", "A space after " + quoted(g[1]) + "."};
      });
  add("space_after_punctuation", Kind::grammar, R"re((?<=\b[a-z]{3,20})\.(?=[A-Z][a-z]))re", 0,
      [](const Captures&) -> std::optional<RuleResult> {
        return RuleResult{". ", "A space after the full stop."};
      });
  add("repeated_punctuation", Kind::style, R"re(([!?]){2,}|,{2,})re", 0,
      [](const Captures& g) -> std::optional<RuleResult> {
        const icu::UnicodeString first(g[0], 0, 1);
        return RuleResult{toUtf8(first), "One " + quoted(first) + " is enough."};
      });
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
  add("usage", Kind::grammar, R"re(\balot\b)re", kNoCase,
      [](const Captures& g) -> std::optional<RuleResult> {
        return RuleResult{matchCase(toUtf8(g[0]), "a lot"), "\"a lot\" is two words."};
      });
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
  add("usage", Kind::grammar, R"re(\bits (a|an|the|not|been)\b)re", kNoCase,
      [](const Captures& g) -> std::optional<RuleResult> {
        return RuleResult{matchCase(toUtf8(g[0]), "it's") + " " + toUtf8(g[1]),
                          "\"it's\" - it is."};
      });
  add("contraction", Kind::grammar, alternation(keys(contractions()), R"re(\b(?!['’]))re"), kNoCase,
      tableMaker(contractions(), [](const std::string& fixed, const icu::UnicodeString&) {
        return quoted(fixed) + " needs its apostrophe.";
      }));
  add("misspelling", Kind::spelling, alternation(keys(misspellings()), R"re(\b)re"), kNoCase,
      tableMaker(misspellings(), [](const std::string& fixed,
                                    const icu::UnicodeString&) { return quoted(fixed) + "."; }),
      Gate::spelling);
  add("shorthand", Kind::style, alternation(keys(casual()), R"re(\b)re"), kNoCase,
      tableMaker(casual(),
                 [](const std::string& fixed, const icu::UnicodeString& typed) {
                   return quoted(fixed) + " reads better than " + quoted(typed) + ".";
                 }),
      Gate::casual);
  add(
      "pronoun_i", Kind::grammar, R"re(\bi(?=[\s,.!?;:]|'|’|$))re", 0,
      [](const Captures&) -> std::optional<RuleResult> {
        return RuleResult{"I", "\"I\" is always a capital."};
      },
      Gate::always, true);
  std::vector<std::string> names = weekdays();
  names.insert(names.end(), months().begin(), months().end());
  add("proper_noun", Kind::grammar, alternation(names, R"re(\b)re"), 0,
      [](const Captures& g) -> std::optional<RuleResult> {
        const std::int32_t n = text::firstGraphemeLength(g[1]);
        icu::UnicodeString name = text::upper(icu::UnicodeString(g[1], 0, n));
        name.append(g[1], n, g[1].length() - n);
        const std::string fixed = toUtf8(name);
        return RuleResult{fixed, fixed + " takes a capital."};
      });
  add(
      "sentence_case", Kind::grammar,
      R"re((?<=^|[.!?]\s{1,8}|\n\s{0,8})([a-z])(?=[a-z]*(?:[\s,.!?;:]|$)))re", UREGEX_MULTILINE,
      [](const Captures& g) -> std::optional<RuleResult> {
        return RuleResult{toUtf8(text::upper(g[1])), "A sentence starts with a capital letter."};
      },
      Gate::always, true);
  return r;
}

}  // namespace

const std::vector<Rule>& table() {
  static const std::vector<Rule> rules = build();
  return rules;
}

const text::Pattern& sentencePattern() {
  static const text::Pattern pattern(R"re([^.!?\n]+[.!?]?)re", 0);
  return pattern;
}

bool codeLine(const icu::UnicodeString& line) {
  static const text::Pattern codeMarks(R"re([={}<>|;]|=>|\bfunction\b|\breturn\b)re", 0);
  static const text::Pattern listItem(R"re(^\s*[-*>]\s)re", 0);
  return codeMarks.find(line) || listItem.find(line);
}

}  // namespace rules
}  // namespace qvn::Writing
