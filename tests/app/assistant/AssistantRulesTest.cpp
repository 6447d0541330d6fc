/*
 * Checks the assistant's decisions that need no running loop: whether a field may be checked,
 * whether its whole text may be rewritten, and what remains of a list after an ignore or a
 * dismissal. They are static functions, so the tests build fields, settings and lists by hand and
 * compare the returned value, with no desktop, clock or shared state. Two small builders supply a
 * field or a finding that is ordinary unless the test changes it. One test also runs the
 * application classifier first, to tie its kinds to the default settings.
 */
#include "app/assistant/Assistant.h"
#include "desktop/AppKind.h"

#include <gtest/gtest.h>

namespace qvn::app {
namespace {

using desktop::AppKind;
using desktop::FocusedField;

// Differs from the pid 100 that field() sets, so a field counts as the assistant's own window only
// where a case says so.
constexpr std::int32_t kOwnPid = 4242;

// Builds a writable, non-secure field whose count matches its text. Cases copy it and change what
// they are about, so a refusal can be traced to that change.
FocusedField field(AppKind kind, const QString& role, const QString& text,
                   const QString& appName = QStringLiteral("Mailer")) {
  FocusedField f;
  f.app.name = appName;
  f.app.pid = 100;
  f.app.kind = kind;
  f.role = role;
  f.text = text;
  f.chars = text.size();
  f.canSet = true;
  return f;
}

const QString kProse = QStringLiteral("This is a sentence with some words in it.");

// Each row expects the exact reason, which also fixes the order of the rules: where two rules
// would refuse a field, the reason shows which one ran first.
TEST(AssistantShouldCheck, RulesInTheirOrder) {
  AssistSettings on;
  AssistSettings off;
  off.enabled = false;
  // The rule's key is the lower-case form of the shown name "Term". Even an explicit "on" doesn't
  // open a terminal.
  AssistSettings watchTerm = on;
  watchTerm.appRules["term"] = true;
  // The kind is off but the application's own rule is on; the rule wins and Firefox is watched.
  AssistSettings browserOffRuleOn = on;
  browserOffRuleOn.apps["browser"] = false;
  browserOffRuleOn.appRules["firefox"] = true;
  AssistSettings ruleOff = on;
  ruleOff.appRules["firefox"] = false;
  AssistSettings noAi = on;
  // Erased rather than set to false: a kind without an entry counts as off.
  noAi.apps.erase("ai");
  AssistSettings browserOff = on;
  browserOff.apps["browser"] = false;

  const auto base = field(AppKind::mail, "AXTextArea", kProse);
  // Both its own window and secure. The expected reason is "own window", so that rule must come
  // before the password one.
  auto own = base;
  own.app.pid = kOwnPid;
  own.secure = true;
  auto secure = base;
  secure.secure = true;
  auto terminal = field(AppKind::terminal, "AXTextArea", kProse, "Term");
  auto firefox = field(AppKind::browser, "AXTextArea", kProse, "Firefox");
  auto aiApp = field(AppKind::ai, "AXTextArea", kProse, "Chatbot");
  // 500 characters show that length doesn't rescue a combo box, whereas a long text does rescue a
  // field named like a search box.
  auto combo = field(AppKind::mail, "AXComboBox", QString(500, QLatin1Char('a')));
  auto search = field(AppKind::mail, "AXTextField", kProse);
  search.subrole = "AXSearchField";
  auto emptyGroup = field(AppKind::mail, "AXGroup", "");
  auto button = field(AppKind::mail, "AXButton", kProse);
  auto searchBox = field(AppKind::mail, "AXTextField", "two words");
  searchBox.name = "Search mail";
  // The same name as the search box above, but 200 characters of text: that is taken as writing,
  // and the field is watched.
  auto longSearchBox = searchBox;
  longSearchBox.text = QString(200, QLatin1Char('w'));
  // "Searching" contains "Search" but not as a whole word, so the name doesn't mark a search box.
  auto searching = searchBox;
  searching.name = "Searching";
  searching.text = "two words here";
  // A count without the text, as for a field whose text wasn't read. The count of 25000 alone must
  // give "too long"; judged by its empty text it would be "too short".
  auto unread = base;
  unread.text.clear();
  unread.chars = 25000;
  // The limit is inclusive: 20000 characters pass and 20001 don't.
  auto tooLong = field(AppKind::mail, "AXTextArea", QString(20001, QLatin1Char('x')));
  auto atLimit = field(AppKind::mail, "AXTextArea", QString(20000, QLatin1Char('x')));
  // 11 characters with the blanks, 5 without. The blanks at the ends don't count, and the minimum
  // is six, as the next case shows.
  auto shortText = field(AppKind::mail, "AXTextArea", " \n hello \n ");
  auto sixChars = field(AppKind::mail, "AXTextArea", "hello!");
  // Each thumb with its skin tone is one grapheme of two code points, or four UTF-16 units. The
  // text has 20 units but counts as 5, which is below six.
  auto emojiFive = field(AppKind::mail, "AXTextArea",
                         QStringLiteral("👍🏽👍🏽👍🏽👍🏽👍🏽"));
  auto url = field(AppKind::mail, "AXTextArea", "  https://example.com/a?b=c \n");
  auto www = field(AppKind::mail, "AXTextArea", "www.example.com");
  // A URL refuses the field only when it is the whole text apart from blanks at the ends; within a
  // sentence it doesn't matter.
  auto sentenceUrl = field(AppKind::mail, "AXTextArea", "see https://example.com");
  // The scheme is compared with its case, so this one isn't recognised as a URL and is watched
  // like prose.
  auto capsUrl = field(AppKind::mail, "AXTextArea", "HTTPS://example.com");

  struct Case {
    const char* name;
    std::optional<FocusedField> field;
    AssistSettings settings;
    bool ok;
    QString why;
  };
  const Case cases[] = {
      {"off wins over no field", std::nullopt, off, false, "off"},
      {"no field", std::nullopt, on, false, "no field"},
      {"own window before secure", own, on, false, "own window"},
      {"secure", secure, on, false, "password field"},
      {"terminal whatever its rule", terminal, watchTerm, false, "terminal"},
      {"app rule overrides the kind switch", firefox, browserOffRuleOn, true,
       "watching Firefox (AXTextArea)"},
      {"app rule off keeps the shown name", firefox, ruleOff, false, "Firefox is off"},
      {"missing kind entry", aiApp, noAi, false, "ai apps are off"},
      {"kind off", firefox, browserOff, false, "browser apps are off"},
      {"combo box", combo, on, false, "not a text field"},
      {"search subrole", search, on, false, "not a text field"},
      {"empty group", emptyGroup, on, false, "not a text field (AXGroup)"},
      {"button", button, on, false, "not a text field (AXButton)"},
      {"search box", searchBox, on, false, "address or search box"},
      {"long text in a search box", longSearchBox, on, true, "watching Mailer (AXTextField)"},
      {"no word boundary", searching, on, true, "watching Mailer (AXTextField)"},
      {"count without text", unread, on, false, "too long"},
      {"over the limit", tooLong, on, false, "too long"},
      {"at the limit", atLimit, on, true, "watching Mailer (AXTextArea)"},
      {"five letters in blanks", shortText, on, false, "too short"},
      {"six characters", sixChars, on, true, "watching Mailer (AXTextArea)"},
      {"five graphemes of many units", emojiFive, on, false, "too short"},
      {"a URL with blanks", url, on, false, "a URL"},
      {"www", www, on, false, "a URL"},
      {"sentence with a URL", sentenceUrl, on, true, "watching Mailer (AXTextArea)"},
      {"scheme in capitals", capsUrl, on, true, "watching Mailer (AXTextArea)"},
      {"plain prose", base, on, true, "watching Mailer (AXTextArea)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decision = Assistant::shouldCheck(c.field, c.settings, kOwnPid);
    EXPECT_EQ(decision.ok, c.ok);
    EXPECT_EQ(decision.why, c.why);
  }
}

// With the settings a new person starts with, the assistant checks prose in plain text editors and
// leaves programming environments alone, each sorted from what its window says of itself.
TEST(AssistantShouldCheck, PlainTextEditorsAreCheckedByDefaultAndCodeEditorsAreNot) {
  // A null desktopId stands for a window without one; the kind then has to come from the name and
  // the window class.
  const struct {
    const char* name;
    const char* desktopId;
    const char* windowClass;
    bool checked;
  } cases[] = {
      {"Mousepad", "org.xfce.mousepad", "Mousepad", true},
      {"FeatherPad", nullptr, "FeatherPad", true},
      {"Text Editor", "org.gnome.TextEditor", "gnome-text-editor", true},
      {"gedit", "org.gnome.gedit", "Gedit", true},
      {"KWrite", "org.kde.kwrite", "kwrite", true},
      {"Code", "code", "Code", false},
      {"Qt Creator", "org.qt-project.qtcreator", "QtCreator", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<QString> id;
    if (c.desktopId != nullptr) id = QString::fromUtf8(c.desktopId);
    const QString name = QString::fromUtf8(c.name);
    auto f = field(desktop::classifyApp(id, name, QString::fromUtf8(c.windowClass)), "AXTextArea",
                   kProse, name);
    // Default settings hold no rule for these names, so with the same role and prose in each row
    // the verdict depends on the kind.
    EXPECT_EQ(Assistant::shouldCheck(f, AssistSettings{}, kOwnPid).ok, c.checked);
  }
}

// Neither role nor kind decides alone. In mail a text field may be rewritten whole but a text area
// may not, while in chat a text area may. A web area or a group is refused, and an unknown role in
// an application of kind other passes.
TEST(AssistantWholeRewrite, ByRoleThenKind) {
  struct Case {
    AppKind kind;
    const char* role;
    bool ok;
  };
  const Case cases[] = {
      {AppKind::mail, "AXTextArea", false},   {AppKind::mail, "AXTextField", true},
      {AppKind::office, "AXTextArea", false}, {AppKind::notes, "AXTextArea", false},
      {AppKind::browser, "AXWebArea", false}, {AppKind::chat, "AXGroup", false},
      {AppKind::chat, "AXTextArea", true},    {AppKind::other, "AXUnknown", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.role);
    EXPECT_EQ(Assistant::wholeRewriteOk(field(c.kind, c.role, kProse)), c.ok);
  }
}

// The range is 4 wide whatever the word's length; the ignore test goes by the word, so the range
// plays no part in it.
WritingFinding finding(const char* original, std::int64_t start) {
  return WritingFinding("spelling", WritingFinding::Kind::spelling, start, start + 4, original,
                        std::nullopt, {}, "");
}

TEST(AssistantSelections, IgnoreRemovesTheWordInAnyCase) {
  const std::vector<WritingFinding> findings = {finding("Teh", 0), finding("recieve", 5),
                                                finding("teh", 20), finding("TEH", 30),
                                                finding("wierd", 40)};
  // Takes the list and returns a new one. "Teh", "teh" and "TEH" go, and the two other words keep
  // their order.
  const auto kept = Assistant::withoutIgnored(findings, findings[0]);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].original, "recieve");
  EXPECT_EQ(kept[1].original, "wierd");
}

// Identity is kind plus title. The third insight goes although its detail differs; the fourth has
// the same title but another kind, so it stays.
TEST(AssistantSelections, DismissRemovesEveryInsightWithTheSameIdentity) {
  const std::vector<Insight> insights = {
      {Insight::Kind::tone, "Sounds harsh", "one", Insight::None{}},
      {Insight::Kind::length, "Long", "two", Insight::None{}},
      {Insight::Kind::tone, "Sounds harsh", "other detail", Insight::None{}},
      {Insight::Kind::privacy, "Sounds harsh", "same title, other kind", Insight::None{}},
  };
  const auto kept = Assistant::withoutInsight(insights, insights[0]);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].title, "Long");
  EXPECT_EQ(kept[1].kind, Insight::Kind::privacy);
}

}  // namespace
}  // namespace qvn::app
