/*
 * Checks how a draft and the surface it is written on turn into a list of insights, and how a
 * redact action turns into edits that are then applied to the text. The analyze table compares
 * whole insights, wording included, so the constants and small builders below hold the expected
 * texts once. Smaller tables cover the parts by themselves: the model tier, the shouting title,
 * ids and labels, the edits and their application, and the raw names. Edit offsets count UTF-16
 * code units, although the drafts are UTF-8 strings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvnkit/checks/Insights.h"
#include "qvnkit/checks/Redaction.h"

#include "checks/CheckPrinters.h"

namespace qvn {
namespace {

using T = PiiType;
using S = WritingSurface;

// The two keys differ in their last 20 characters, so the row with both of them has two distinct
// values to count.
const std::string kWorkspaceKey = "qvn_" + std::string("ABCDEFGHIJKLMNOPQRST");
const std::string kOtherKey = "qvn_" + std::string("abcdefghijklmnopqrst");

const Insight kSecretInsight{
    Insight::Kind::secret, "An API key is in this text",
    "A key pasted here is a key leaked. Redact it before this goes anywhere.",
    Insight::Redact{{T::secret}}};
const std::string kPlainDetail =
    "Sure this should travel in plain text? Redact swaps it for a placeholder.";
const std::string kPromptDetail =
    "Redact before it reaches the model; placeholders keep the answer usable and are restored "
    "on the way back.";
const std::string kToneDetail =
    "Readers hear capitals and stacked exclamation marks as raised voice.";
const Insight::Action kCalmAsk =
    Insight::Ask{"Rewrite this calmly and politely, keep the meaning and every point:"};
const std::string kCostDetail =
    "Let Quorvane pick the model: it says which one answered, what it cost and how long it took.";
const Insight kQuestion{Insight::Kind::intent, "Looks like a question",
                        "Draft an answer with the router and put it here.",
                        Insight::Ask{"Draft a short, clear answer to this:"}};

// Only the title varies, because it carries the token estimate and the tier. The estimate is a
// quarter of the characters rounded up: 30 characters are 7.5 and show as ~8, 18 are 4.5 and show
// as ~5.
Insight cost(const std::string& title) {
  return {Insight::Kind::cost, title, kCostDetail, Insight::Route{}};
}
// The word count in the text is an estimate of one word per five characters, not a count of
// blanks. A draft of 901 letters without a single space gives 901 / 5 = 180 words.
Insight chatLength(int words) {
  return {Insight::Kind::length, "Long for a chat message",
          "About " + std::to_string(words) + " words. A shorter version lands better in a thread.",
          Insight::Ask{"Make this half as long, keep every point and the tone:"}};
}
// Uses the same estimate as the chat message, so 2501 characters read as 500 words.
Insight mailLength(int words) {
  return {
      Insight::Kind::length, "A long e-mail",
      "About " + std::to_string(words) + " words. Consider a summary line at the top.",
      Insight::Ask{"Add a two-line summary at the top and tighten the rest, keep the meaning:"}};
}

struct AnalyzeCase {
  std::string name;
  std::string draft;
  WritingSurface surface;
  std::vector<Insight> insights;
};

// Without this overload GoogleTest would dump the bytes of the parameter in its output; the name
// is enough to find the row.
void PrintTo(const AnalyzeCase& c, std::ostream* out) {
  *out << c.name;
}

class AnalyzeTable : public ::testing::TestWithParam<AnalyzeCase> {};

// Comparing the vectors checks order as well as content, so a change in the ranking of the
// insights fails here even if the same ones are found.
TEST_P(AnalyzeTable, GivesTheInsightsInOrder) {
  const auto& c = GetParam();
  EXPECT_EQ(Insights::analyze(c.draft, c.surface), c.insights);
}

// Most limits appear as a pair of rows on either side. A chat message is long from 901 characters
// and a mail from 2501, while a document of 3000 is fine. A question must be shorter than 400
// characters: "why ", 394 letters and the mark make 399 and pass, one letter more does not. The
// surface matters too: an e-mail address is reported on a prompt but not in chat, and a question
// on a prompt yields only the cost insight. Row names become test names, so they must be unique
// and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Surfaces, AnalyzeTable,
    ::testing::Values(
        AnalyzeCase{"five_letters_in_blanks", "   hello \n ", S::chat, {}},
        AnalyzeCase{
            "short_draft_with_a_key_is_quiet", " " + kWorkspaceKey.substr(0, 5), S::chat, {}},
        AnalyzeCase{"one_key", "use " + kWorkspaceKey + " now", S::chat, {kSecretInsight}},
        AnalyzeCase{"two_keys",
                    "use " + kWorkspaceKey + " or " + kOtherKey,
                    S::document,
                    {{Insight::Kind::secret, "2 API keys are in this text", kSecretInsight.detail,
                      Insight::Redact{{T::secret}}}}},
        AnalyzeCase{"mail_address_in_chat", "write to ann@example.com", S::chat, {}},
        AnalyzeCase{"mail_address_in_prompt",
                    "write to ann@example.com today",
                    S::aiPrompt,
                    {{Insight::Kind::privacy, "Contains an e-mail address", kPromptDetail,
                      Insight::Redact{{T::email}}},
                     cost("~8 tokens \xC2\xB7 a mid-tier model")}},
        AnalyzeCase{"card_and_phone_in_mail",
                    "Card 4111 1111 1111 1111, phone +1 415 555 0100 thanks",
                    S::mail,
                    {{Insight::Kind::privacy, "Contains a card number", kPlainDetail,
                      Insight::Redact{{T::credit_card}}}}},
        AnalyzeCase{"everything_on_a_prompt",
                    "STOP SENDING THIS to ann@example.com with " + kWorkspaceKey +
                        " and iban DE89370400440532013000",
                    S::aiPrompt,
                    {kSecretInsight,
                     {Insight::Kind::privacy, "Contains an e-mail address and an IBAN",
                      kPromptDetail, Insight::Redact{{T::email, T::iban}}},
                     {Insight::Kind::tone, "Reads as shouting", kToneDetail, kCalmAsk},
                     cost("~25 tokens \xC2\xB7 a mid-tier model")}},
        AnalyzeCase{"shouting_four_words_one_short",
                    "STOP IT RIGHT NOW",
                    S::editor,
                    {{Insight::Kind::tone, "Reads as shouting", kToneDetail, kCalmAsk}}},
        AnalyzeCase{"two_letter_capitals_are_no_candidates", "OK NO GO", S::chat, {}},
        AnalyzeCase{"three_acronyms_in_five_words",
                    "use API via HTTP JSON",
                    S::other,
                    {{Insight::Kind::tone, "Reads as shouting", kToneDetail, kCalmAsk}}},
        AnalyzeCase{"words_without_letters", "123 456 789 000 111", S::chat, {}},
        AnalyzeCase{"two_marks_in_a_row",
                    "Great news!! see you",
                    S::chat,
                    {{Insight::Kind::tone, "Many exclamation marks", kToneDetail, kCalmAsk}}},
        AnalyzeCase{"three_marks_apart",
                    "Yes! Sure! Fine! ok",
                    S::chat,
                    {{Insight::Kind::tone, "Many exclamation marks", kToneDetail, kCalmAsk}}},
        AnalyzeCase{"two_marks_apart", "Yes! and then no! ok", S::chat, {}},
        AnalyzeCase{"chat_of_900", std::string(900, 'a'), S::chat, {}},
        AnalyzeCase{"chat_of_901", std::string(901, 'a'), S::chat, {chatLength(180)}},
        AnalyzeCase{"chat_length_counts_characters",
                    std::string(901, 'a') + "\u0301",
                    S::chat,
                    {chatLength(180)}},
        AnalyzeCase{"mail_of_2500", std::string(2500, 'a'), S::mail, {}},
        AnalyzeCase{"mail_of_2501", std::string(2501, 'a'), S::mail, {mailLength(500)}},
        AnalyzeCase{"long_document_is_fine", std::string(3000, 'a'), S::document, {}},
        AnalyzeCase{"question_in_chat", "How do I reset it?", S::chat, {kQuestion}},
        AnalyzeCase{
            "question_in_capitals_after_blanks", "  HOW do I reset it? \n", S::mail, {kQuestion}},
        AnalyzeCase{"question_word_must_lead", "Tell me how it works?", S::chat, {}},
        AnalyzeCase{"question_word_must_be_whole", "Howdy, all good?", S::chat, {}},
        AnalyzeCase{"question_of_399", "why " + std::string(394, 'a') + "?", S::chat, {kQuestion}},
        AnalyzeCase{"question_of_400", "why " + std::string(395, 'a') + "?", S::chat, {}},
        AnalyzeCase{"question_on_document", "How do I reset it?", S::document, {}},
        AnalyzeCase{"question_on_prompt",
                    "How do I reset it?",
                    S::aiPrompt,
                    {cost("~5 tokens \xC2\xB7 a mid-tier model")}},
        AnalyzeCase{"long_chat_question",
                    "what " + std::string(896, 'a') + "?",
                    S::chat,
                    {chatLength(180)}}),
    [](const auto& info) { return info.param.name; });

TEST(Insights, TierTable) {
  struct Case {
    std::string name;
    std::string text;
    std::int64_t tokens;
    std::string tier;
  };
  // The token count is passed in, so a row can sit exactly on a limit. A simple task word such as
  // "fix" leads to the small model only up to 199 tokens, and from 1501 tokens the reasoning model
  // is chosen whatever the words. A code fence outranks "fix". Task words match in any case but
  // only as whole words, which is why "designer" does not count as "design".
  const std::vector<Case> cases{
      {"translate", "Please translate this sentence into French.", 11, "a small model will do"},
      {"summarise in capitals", "SUMMARISE this page", 5, "a small model will do"},
      {"design", "Design a cache for our API", 7, "a reasoning model"},
      {"trade-offs", "list the tradeoffs here", 6, "a reasoning model"},
      {"step by step", "go Step By Step", 4, "a reasoning model"},
      {"word only begins with design", "Ask the designer about colours", 8, "a mid-tier model"},
      {"fix at 200 tokens", "fix " + std::string(796, 'a'), 200, "a mid-tier model"},
      {"fix below 200 tokens", "fix " + std::string(795, 'a'), 200 - 1 + 1, "a mid-tier model"},
      {"fix at 199 tokens", "fix " + std::string(792, 'a'), 199, "a small model will do"},
      {"1501 tokens", std::string(6004, 'a'), 1501, "a reasoning model"},
      {"1500 tokens", std::string(6000, 'a'), 1500, "a mid-tier model"},
      {"code fence", "fix this:\n```\nx = 1\n```", 6, "a reasoning model"},
      {"nothing special", "hello there", 3, "a mid-tier model"},
  };
  for (const auto& c : cases) EXPECT_EQ(Insights::tier(c.text, c.tokens), c.tier) << c.name;
}

TEST(Insights, CostTitleUsesTheEstimate) {
  const auto insights =
      Insights::analyze("Please translate this sentence into French.", S::aiPrompt);
  // The size is asserted first because indexing an empty vector below would be undefined
  // behaviour.
  ASSERT_EQ(insights.size(), 1u);
  EXPECT_EQ(insights[0], cost("~11 tokens \xC2\xB7 a small model will do"));
  // 6004 / 4 = 1501 tokens, the first count past the limit for the reasoning model, so estimate
  // and tier are checked together through analyze.
  const auto long_ = Insights::analyze(std::string(6004, 'a'), S::aiPrompt);
  ASSERT_EQ(long_.size(), 1u);
  EXPECT_EQ(long_[0].title, "~1501 tokens \xC2\xB7 a reasoning model");
}

TEST(Insights, IdentityAndActionLabels) {
  struct Case {
    Insight insight;
    std::string id;
    std::string label;
  };
  // The id is the kind's name, a colon and the title; the detail stays out of it, so two insights
  // that differ only in detail share an id. The label follows the action and not the kind, and an
  // action of None has an empty label.
  const std::vector<Case> cases{
      {kSecretInsight, "secret:An API key is in this text", "Redact"},
      {{Insight::Kind::tone, "Reads as shouting", "", kCalmAsk}, "tone:Reads as shouting", "Ask"},
      {cost("~3 tokens"), "cost:~3 tokens", "Route it"},
      {{Insight::Kind::intent, "x", "", Insight::None{}}, "intent:x", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.insight.id(), c.id);
    EXPECT_EQ(c.insight.actionLabel(), c.label);
  }
  // The types in a redact action form an ordered list, so the same two kinds in another order make
  // a different action. Expected insights in the tables above must therefore list the types in the
  // order analyze reports them.
  const Insight::Action emailThenIp = Insight::Redact{{T::email, T::ip}};
  const Insight::Action ipThenEmail = Insight::Redact{{T::ip, T::email}};
  EXPECT_NE(emailThenIp, ipThenEmail);
  EXPECT_NE(Insight::Action{Insight::Ask{"a"}}, Insight::Action{Insight::Ask{"b"}});
}

TEST(Insights, RedactionEditsTable) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<PiiType> types;
    std::vector<TextEdit> edits;
  };
  // The ten digits inside the mail address also match as a phone number and take number 1. Their
  // edit gives way to the longer address, [0, 22), but the number stays used, so the real phone at
  // [28, 43) becomes <PHONE_2>. Ranges that only touch, such as [0, 15) and [15, 30), do not
  // overlap and both stay. Each emoji or other non-BMP character takes two units, so an address
  // right after one starts at 2.
  const std::vector<Case> cases{
      {"nothing", "no data here", {T::email, T::phone}, {}},
      {"no kinds", "ann@example.com", {}, {}},
      {"phone inside mail keeps its number used",
       "1234567890@example.com then +1 415 555 0100",
       {T::phone, T::email},
       {{0, 22, "1234567890@example.com", "<EMAIL_1>"}, {28, 43, "+1 415 555 0100", "<PHONE_2>"}}},
      {"sorted by start across kinds",
       "10.0.0.1 and ann@example.com",
       {T::ip, T::email},
       {{0, 8, "10.0.0.1", "<IP_1>"}, {13, 28, "ann@example.com", "<EMAIL_1>"}}},
      {"touching ranges both stay",
       "ann@example.com+1 415 555 0100",
       {T::email, T::phone},
       {{0, 15, "ann@example.com", "<EMAIL_1>"}, {15, 30, "+1 415 555 0100", "<PHONE_1>"}}},
      {"non-BMP character shifts offsets by two",
       "😀ann@example.com",
       {T::email},
       {{2, 17, "ann@example.com", "<EMAIL_1>"}}},
      {"a placeholder already in the text is no match",
       "<EMAIL_5551234567> call 555 123 4568",
       {T::email, T::phone},
       {{24, 36, "555 123 4568", "<PHONE_1>"}}},
      {"two non-BMP characters shift by four",
       "𝄞😀 ann@example.com",
       {T::email},
       {{5, 20, "ann@example.com", "<EMAIL_1>"}}},
  };
  for (const auto& c : cases) {
    const auto edits = Insights::redactionEdits(c.text, c.types);
    EXPECT_EQ(edits, c.edits) << c.name;
  }
  const std::string text = "1234567890@example.com then +1 415 555 0100";
  // redactPii numbers the same text differently: here the phone is <PHONE_1>, while the edits
  // above say <PHONE_2>. Placeholders from the two ways must not be mixed for one text.
  EXPECT_EQ(redactPii(text, std::vector<PiiType>{T::email, T::phone}).text,
            "<EMAIL_1> then <PHONE_1>");
}

TEST(Insights, ApplyTable) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<TextEdit> edits;
    std::string result;
  };
  // Offsets refer to the text before any edit, so the phone is still found at 28 after the address
  // ahead of it has shrunk from 22 units to 9. An edit with a negative start, an end before its
  // start or an end past the text is dropped, and the others still apply. Start and end may both
  // equal the length, which appends. The original field is not checked against the text, so stale
  // edits are applied without notice.
  const std::vector<Case> cases{
      {"no edits", "same text", {}, "same text"},
      {"redaction edits", "1234567890@example.com then +1 415 555 0100",
       Insights::redactionEdits("1234567890@example.com then +1 415 555 0100",
                                {T::email, T::phone}),
       "<EMAIL_1> then <PHONE_2>"},
      {"after a non-BMP character", "😀ann@example.com!",
       Insights::redactionEdits("😀ann@example.com!", {T::email}), "😀<EMAIL_1>!"},
      {"order of the list does not matter",
       "abcdef",
       {{0, 1, "a", "A"}, {4, 6, "ef", "EF"}, {2, 3, "c", "C"}},
       "AbCdEF"},
      {"edit beyond the end is left out",
       "abcdef",
       {{0, 1, "a", "A"}, {5, 7, "f?", "X"}},
       "Abcdef"},
      {"negative and inverted edits are left out",
       "abcdef",
       {{-1, 1, "", "X"}, {4, 3, "", "Y"}, {2, 3, "c", "C"}},
       "abCdef"},
      {"original is not compared", "abcdef", {{0, 3, "zzz", "-"}}, "-def"},
      {"insertion at the end", "abc", {{3, 3, "", "!"}}, "abc!"},
  };
  for (const auto& c : cases) EXPECT_EQ(Insights::apply(c.text, c.edits), c.result) << c.name;
}

TEST(Insights, ShoutingTitleTable) {
  struct Case {
    std::string text;
    std::optional<std::string> title;
  };
  // At least three words in capitals are needed, and they must make up a large enough share: 3 of
  // 10 words is shouting, 3 of 11 is not. Words of two letters do not count as capitals, and
  // scripts without case never do. Capitals win over exclamation marks, as "WHY? WHAT!! NOW."
  // shows. Two marks in a row are enough, otherwise it takes three in all; a mark that carries a
  // combining accent is a different character, which leaves only two in the last row.
  const std::vector<Case> cases{
      {"", std::nullopt},
      {"STOP IT RIGHT NOW", "Reads as shouting"},
      {"ÉCOUTE ÇA MAINTENANT TOUJOURS", "Reads as shouting"},
      {"ΠΟΛΥ ΚΑΛΟ ΣΠΙΤΙ", "Reads as shouting"},
      {"WHY? WHAT!! NOW.", "Reads as shouting"},
      {"AAA BBB CCC ddd eee fff ggg hhh iii jjj", "Reads as shouting"},
      {"AAA BBB CCC ddd eee fff ggg hhh iii jjj kkk", std::nullopt},
      {"漢字漢字 漢字漢字 漢字漢字", std::nullopt},
      {"wait!!", "Many exclamation marks"},
      {"a! b! c!", "Many exclamation marks"},
      {"a! b!", std::nullopt},
      {"a!\u0301 b! c!", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Insights::shoutingTitle(c.text), c.title) << c.text;
}

}  // namespace
}  // namespace qvn

namespace qvn {
namespace {

TEST(Insights, RawNamesTable) {
  const std::vector<std::pair<WritingSurface, std::string>> surfaces{
      {S::chat, "chat"},     {S::mail, "mail"},         {S::document, "document"},
      {S::editor, "editor"}, {S::aiPrompt, "aiPrompt"}, {S::other, "other"},
  };
  // Both directions are checked from one list, so a name that is written but cannot be read back
  // fails here.
  for (const auto& [surface, name] : surfaces) {
    EXPECT_EQ(toString(surface), name);
    EXPECT_EQ(writingSurfaceFromString(name), surface);
  }
  const std::vector<std::pair<Insight::Kind, std::string>> kinds{
      {Insight::Kind::secret, "secret"}, {Insight::Kind::privacy, "privacy"},
      {Insight::Kind::tone, "tone"},     {Insight::Kind::length, "length"},
      {Insight::Kind::intent, "intent"}, {Insight::Kind::cost, "cost"},
  };
  for (const auto& [kind, name] : kinds) {
    EXPECT_EQ(toString(kind), name);
    EXPECT_EQ(insightKindFromString(name), kind);
  }
  // Parsing is exact: another case, an underscore or an empty string gives no value instead of a
  // default. Both parsers get the whole list, so "Secret" is also tried as a surface.
  for (const std::string other : {"", "Chat", "aiprompt", "ai_prompt", "Secret"}) {
    EXPECT_EQ(writingSurfaceFromString(other), std::nullopt) << other;
    EXPECT_EQ(insightKindFromString(other), std::nullopt) << other;
  }
}

}  // namespace
}  // namespace qvn
