/*
 * Drives the writing tab of the settings window through its widgets and checks what comes back. A
 * tab test prepares `Settings`, hands them to `start`, builds the view with `writingView`, finds
 * controls by object name and acts on them; the order matters, because `tab()` reaches through the
 * view. Results are read from three places: the widgets, the live model and the personal settings
 * in the store. One test stands apart and needs no view: it runs the applications named in the
 * kinds' example texts through the desktop's classifier.
 */
#include <QPushButton>
#include <QToolButton>

#include "SettingsFixture.h"
#include "app/settings/FlowWrap.h"
#include "app/settings/WritingSettings.h"
#include "app/settings/WritingStatus.h"
#include "desktop/AppKind.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace qvn::app {
namespace {

using test::SettingsFixture;

// A status source the test steers by hand. It declares no signal itself: `changed` comes from the
// base class, so a tab connected to a `WritingStatus` hears this one too.
class FakeWritingStatus : public WritingStatus {
 public:
  bool visible() const override { return shown; }
  QString diagnostic() const override { return line; }
  // Both values are stored before the signal goes out, so a slot that reads `visible()` and
  // `diagnostic()` back gets the new pair, not one new value and one old.
  void set(bool badge, QString text) {
    shown = badge;
    line = std::move(text);
    emit changed();
  }
  bool shown = false;
  QString line = QStringLiteral("watching");
};

class WritingSettingsTest : public SettingsFixture {
 protected:
  // Dereferences the view without a check, so `writingView` has to run first, and again after a
  // `view_.reset()`.
  WritingSettings& tab() { return *view_->writing(); }
  // The status is passed as a plain pointer to an object the test owns; null stands for an
  // application without a status to show.
  SettingsView& writingView(WritingStatus* status = nullptr) {
    SettingsParts parts;
    parts.writing = status;
    return view(parts);
  }
  // Starts from the platform's settings and lets the caller change the assist part, so a test
  // names just the values it is about.
  Settings withAssist(const std::function<void(AssistSettings&)>& change) const {
    Settings settings = platformSettings();
    change(settings.assist);
    return settings;
  }
  // A missing or hidden chip row counts as no words, even if it still holds items. `isHidden()`
  // asks for the widget's own flag, which does not depend on its window being on screen.
  QStringList chipWords() {
    QStringList words;
    if (!tab().chips() || tab().chips()->isHidden()) return words;
    return tab().chips()->items();
  }
};

TEST_F(WritingSettingsTest, HintAndStatusLineFollowTheSwitchTheGrantAndTheController) {
  // The first three columns are the input, the last two what must be visible. The hint needs the
  // switch on and the grant missing; the line needs the switch on and a status. So {true, false,
  // false} shows the hint without the line, and {true, true, true} the line without the hint.
  struct Case {
    bool enabled;
    bool trusted;
    bool withStatus;
    bool hint;
    bool line;
  } cases[] = {
      {false, false, true, false, false}, {false, true, true, false, false},
      {true, false, true, true, true},    {true, true, true, false, true},
      {true, false, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.enabled << c.trusted << c.withStatus);
    backend_.isTrusted = c.trusted;
    start(withAssist([&](AssistSettings& a) { a.enabled = c.enabled; }));
    FakeWritingStatus status;
    writingView(c.withStatus ? &status : nullptr);
    EXPECT_EQ(!child<QWidget>(tab(), "accessibilityHint")->isHidden(), c.hint);
    EXPECT_EQ(!child<QWidget>(tab(), "statusLine")->isHidden(), c.line);
    // `status` is a local of this pass and the view was given its address, so the view goes first.
    view_.reset();
  }
}

TEST_F(WritingSettingsTest, StatusDotIsGreenExactlyWhileTheBadgeIsShown) {
  start(platformSettings());
  FakeWritingStatus status;
  writingView(&status);
  QLabel* dot = child<QLabel>(tab(), "statusDot");
  QLabel* line = child<QLabel>(tab(), "diagnostic");
  // Read before any signal: the text "watching" can be there only because the tab asked the status
  // while it was being built. An unset property also reads as false, so the check after `set` is
  // the one that shows the property being driven.
  EXPECT_FALSE(dot->property("qvnBadgeShown").toBool());
  EXPECT_EQ(line->text(), QStringLiteral("watching"));
  status.set(true, QStringLiteral("<b>field</b> in Mail"));
  EXPECT_TRUE(dot->property("qvnBadgeShown").toBool());
  EXPECT_EQ(line->text(), QStringLiteral("<b>field</b> in Mail"));
  // `QLabel::text()` returns the string as it was set, whatever the format. Only the format tells
  // that the tags are displayed as characters; with Qt's automatic detection this text would turn
  // bold.
  EXPECT_EQ(line->textFormat(), Qt::PlainText);
}

TEST_F(WritingSettingsTest, AllowAsksForTheGrantAndReadsItAgain) {
  backend_.isTrusted = false;
  start(platformSettings());
  writingView();
  // The grant changes after the tab was built. The model and the hint must agree with it as soon
  // as `click()` returns, as no event loop turn is run in between.
  backend_.isTrusted = true;
  child<QPushButton>(tab(), "allow")->click();
  EXPECT_EQ(trustRequests_, 1);
  EXPECT_TRUE(model_->accessibilityTrusted());
  EXPECT_TRUE(child<QWidget>(tab(), "accessibilityHint")->isHidden());
}

TEST_F(WritingSettingsTest, PickersShowNoEntryForAStoredValueTheyDoNotList) {
  // `stored` prepares the settings, `shownIndex` is the entry the picker must start on (-1 for
  // none), `choose` is the entry picked next and `saved` judges the outcome. A pause of 1500
  // matches no entry, so the box starts at -1; picking "1.2 s" then stores 1200.
  struct Case {
    const char* name;
    std::function<void(AssistSettings&)> stored;
    const char* picker;
    int shownIndex;
    QString choose;
    std::function<bool(const AssistSettings&)> saved;
  } cases[] = {
      {"pause 1500", [](AssistSettings& a) { a.pauseMs = 1500; }, "pause", -1,
       QStringLiteral("1.2 s"), [](const AssistSettings& a) { return a.pauseMs == 1200; }},
      {"pause 600", [](AssistSettings& a) { a.pauseMs = 600; }, "pause", 0, QStringLiteral("3 s"),
       [](const AssistSettings& a) { return a.pauseMs == 3000; }},
      {"automatic language", [](AssistSettings& a) { a.language.clear(); }, "language", 0,
       QStringLiteral("Follow the text"),
       [](const AssistSettings& a) { return a.language.empty(); }},
      {"language no longer installed", [](AssistSettings& a) { a.language = "fr_FR"; }, "language",
       -1, QString(), [](const AssistSettings& a) { return a.language == "fr_FR"; }},
      {"pinned language", [](AssistSettings& a) { a.language = "de_DE"; }, "language", 2, QString(),
       [](const AssistSettings& a) { return a.language == "de_DE"; }},
      {"autopilot", [](AssistSettings& a) { a.autopilot = "off"; }, "autopilot", 0,
       QStringLiteral("Spelling and grammar"),
       [](const AssistSettings& a) { return a.autopilot == "all"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(withAssist(c.stored));
    writingView();
    QComboBox* box = child<QComboBox>(tab(), c.picker);
    EXPECT_EQ(box->currentIndex(), c.shownIndex);
    // An empty `choose` leaves the picker alone. Those rows show that merely displaying a value
    // does not overwrite it: "fr_FR" appears as -1 and is still "fr_FR" in the model and the store
    // afterwards.
    if (!c.choose.isEmpty()) choose(box, c.choose);
    EXPECT_TRUE(c.saved(model_->settings().assist));
    EXPECT_TRUE(c.saved(store_->personalSettings().assist));
  }
}

TEST_F(WritingSettingsTest, LanguagesAreNamedInThePersonsLanguage) {
  EXPECT_EQ(WritingSettings::languageName(QStringLiteral("en_US")),
            QStringLiteral("English (United States)"));
  // A code without a known language comes back as it is, so the picker always has some text to
  // show for it.
  EXPECT_EQ(WritingSettings::languageName(QStringLiteral("qqq")), QStringLiteral("qqq"));
  start(platformSettings());
  writingView();
  QComboBox* box = child<QComboBox>(tab(), "language");
  // Entry 0 stands for no pinned language and the installed ones follow. The shown text is the
  // readable name while the item data carries the code, which is what a choice has to be stored
  // as.
  ASSERT_EQ(box->count(), 3);
  EXPECT_EQ(box->itemText(0), QStringLiteral("Follow the text"));
  EXPECT_EQ(box->itemData(1).toString(), QStringLiteral("en_US"));
  EXPECT_EQ(box->itemText(2), QStringLiteral("German (Germany)"));
}

// Every application a kind's row names as an example is sorted into that row's kind by this
// desktop's classifier, from its desktop-file id alone and from its window class alone, as its
// package ships them (Debian's where Debian packages it). A name added to a row without its
// identifiers here fails, as does one the classifier does not know.
TEST(WritingKindExamplesTest, EachNamedApplicationIsSortedIntoItsRow) {
  const struct {
    const char* name;
    const char* desktopId;
    const char* windowClass;
  } apps[] = {
      {"Thunderbird", "thunderbird", "thunderbird"},
      {"Evolution", "org.gnome.Evolution", "Evolution"},
      {"Geary", "org.gnome.Geary", "Geary"},
      {"KMail", "org.kde.kmail2", "kmail"},
      {"Slack", "slack", "Slack"},
      {"Discord", "discord", "discord"},
      {"Telegram", "org.telegram.desktop", "TelegramDesktop"},
      {"Signal", "signal-desktop", "Signal"},
      {"Element", "element-desktop", "Element"},
      {"LibreOffice", "libreoffice-writer", "libreoffice-writer"},
      {"OnlyOffice", "onlyoffice-desktopeditors", "DesktopEditors"},
      {"Calligra", "org.kde.calligrawords", "calligrawords"},
      {"Obsidian", "obsidian", "obsidian"},
      {"Joplin", "@joplinapp-desktop", "Joplin"},
      {"Zim", "org.zim_wiki.Zim", "Zim"},
      {"Notes", "org.gnome.Notes", "Bijiben"},
      {"Firefox", "firefox-esr", "firefox-esr"},
      {"Chromium", "chromium", "Chromium"},
      {"Chrome", "google-chrome", "Google-chrome"},
      {"Brave", "brave-browser", "Brave-browser"},
      {"VS Code", "code", "Code"},
      {"Qt Creator", "org.qt-project.qtcreator", "QtCreator"},
      {"JetBrains", "jetbrains-idea-ce", "jetbrains-idea-ce"},
  };
  // Counts the examples that found their entry in `apps`. The loop below catches an example
  // without an entry; this count catches the reverse, an entry that no row names any more.
  int named = 0;
  for (const WritingSettings::Kind& kind : WritingSettings::kinds()) {
    SCOPED_TRACE(kind.key);
    // The last row is everything the others leave and names no application.
    if (std::string_view(kind.key) == "other") continue;
    // The names come before the dash; what follows says how the kind is checked.
    const QString names = QString::fromUtf8(kind.example).section(QStringLiteral(" - "), 0, 0);
    // An example of the form "A, B - note" was cut to "A, B" and gives the names "A" and "B".
    // Without a dash `section` returns the whole text, so the separators have to be exactly " - "
    // and ", " for the names to match.
    for (const QString& name : names.split(QStringLiteral(", "))) {
      SCOPED_TRACE(name.toStdString());
      const auto app = std::find_if(std::begin(apps), std::end(apps),
                                    [&](const auto& a) { return name == QLatin1String(a.name); });
      // Recorded without ending the test, so the remaining names are still checked. The `continue`
      // is needed because `app` points past the table and is dereferenced below.
      if (app == std::end(apps)) {
        ADD_FAILURE() << "no identifiers for this example";
        continue;
      }
      ++named;
      // No name is given: the identifiers alone have to say it.
      EXPECT_STREQ(desktop::toString(desktop::classifyApp(QString::fromUtf8(app->desktopId), {})),
                   kind.key);
      EXPECT_STREQ(desktop::toString(
                       desktop::classifyApp(std::nullopt, {}, QString::fromUtf8(app->windowClass))),
                   kind.key);
    }
  }
  EXPECT_EQ(named, static_cast<int>(std::size(apps))) << "every application here is named in a row";
}

// A switch turned off has to leave an explicit false behind, which differs from a key that was
// never stored. The first click stores true, the second false, and the key is still in the map.
TEST_F(WritingSettingsTest, KindSwitchesStoreFalseRatherThanRemovingTheKey) {
  start(platformSettings());
  writingView();
  auto* editor = child<QCheckBox>(tab(), "editor");
  EXPECT_FALSE(editor->isChecked());
  editor->click();
  EXPECT_EQ(store_->personalSettings().assist.apps.at("editor"), true);
  editor->click();
  const auto apps = store_->personalSettings().assist.apps;
  // Stops here if the key is gone, since `at` would throw on the next line.
  ASSERT_TRUE(apps.contains("editor"));
  EXPECT_FALSE(apps.at("editor"));
  // The kind without a row is never touched.
  EXPECT_EQ(apps.at("ai"), true);
  // "ai" has no checkbox on this tab, yet its stored true came through both saves above: a click
  // changes one key and carries the rest of the map along.
  EXPECT_EQ(tab().findChild<QCheckBox*>(QStringLiteral("ai")), nullptr);
}

TEST_F(WritingSettingsTest, AcceptedWordsTable) {
  // `typed` goes into the field over the `stored` list; `saved` and `fieldAfter` are what the
  // store and the field must hold then. Sorting is by character code, so "Zed" comes before
  // "alpha". Copies are merged on saving: {"b", "a", "b"} plus "c" gives {"a", "b", "c"}.
  struct Case {
    const char* name;
    std::vector<std::string> stored;
    QString typed;
    std::vector<std::string> saved;
    QString fieldAfter;
  } cases[] = {
      {"spaces around, sorted with capitals first",
       {"alpha", "beta"},
       QStringLiteral("  Zed "),
       {"Zed", "alpha", "beta"},
       QString()},
      {"already there: saved again",
       {"alpha", "beta"},
       QStringLiteral("beta"),
       {"alpha", "beta"},
       QString()},
      {"case kept apart", {"word"}, QStringLiteral("Word"), {"Word", "word"}, QString()},
      {"an unsorted hand-written list comes back sorted",
       {"b", "a", "b"},
       QStringLiteral("c"),
       {"a", "b", "c"},
       QString()},
      {"only spaces: nothing", {"alpha"}, QStringLiteral("   "), {"alpha"}, QStringLiteral("   ")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(withAssist([&](AssistSettings& a) { a.ignore = c.stored; }));
    writingView();
    QLineEdit* field = tab().newIgnoreField();
    type(field, c.typed);
    EXPECT_EQ(child<QPushButton>(tab(), "addIgnore")->isEnabled(), !c.typed.trimmed().isEmpty());
    // Emitted directly, so Return reaches the handler even while the button is disabled. For the
    // row of three spaces the handler itself has to refuse: the list stays {"alpha"} and the field
    // keeps its spaces.
    emit field->returnPressed();
    EXPECT_EQ(store_->personalSettings().assist.ignore, c.saved);
    EXPECT_EQ(field->text(), c.fieldAfter);
    QStringList shown;
    for (const auto& word : c.saved) shown << QString::fromStdString(word);
    EXPECT_EQ(chipWords(), shown);
  }
}

TEST_F(WritingSettingsTest, ForgettingAWordRemovesEveryCopyOfIt) {
  start(withAssist([](AssistSettings& a) { a.ignore = {"twice", "kept", "twice"}; }));
  writingView();
  auto chips = tab().chips()->findChildren<QToolButton*>(QStringLiteral("forgetWord"));
  // A stored list is shown as it stands, copies included; it is sorted and merged only when a word
  // is added.
  ASSERT_EQ(chips.size(), 3);
  EXPECT_EQ(chips[0]->accessibleName(), QStringLiteral("Forget twice"));
  chips[0]->click();
  test::drainEvents();
  EXPECT_EQ(model_->settings().assist.ignore, std::vector<std::string>{"kept"});
  EXPECT_EQ(chipWords(), QStringList{QStringLiteral("kept")});
  // Looked up afresh: the pointers in `chips` were taken before the list changed and must not be
  // used after the events were drained.
  tab().chips()->findChild<QToolButton*>(QStringLiteral("forgetWord"))->click();
  test::drainEvents();
  EXPECT_TRUE(model_->settings().assist.ignore.empty());
  EXPECT_TRUE(tab().chips()->isHidden());
}

TEST_F(WritingSettingsTest, RulesTable) {
  struct Case {
    const char* name;
    std::map<std::string, bool> stored;
    std::vector<std::pair<QString, QString>> lines;  // shown name and state, in order
    int forget;                                      // the line whose "Forget" is pressed
    std::map<std::string, bool> after;
  } cases[] = {
      {"ordered by key",
       {{"mail", false}, {"bear", true}},
       {{QStringLiteral("Bear"), QStringLiteral("Always")},
        {QStringLiteral("Mail"), QStringLiteral("Never")}},
       1,
       {{"bear", true}}},
      {"a key in capitals goes too",
       {{"Mail", false}, {"notes app", true}},
       {{QStringLiteral("Mail"), QStringLiteral("Never")},
        {QStringLiteral("Notes App"), QStringLiteral("Always")}},
       0,
       {{"notes app", true}}},
      {"the line's own key, not its lower case",
       {{"MAIL", true}, {"mail", false}},
       {{QStringLiteral("Mail"), QStringLiteral("Always")},
        {QStringLiteral("Mail"), QStringLiteral("Never")}},
       0,
       {{"mail", false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(withAssist([&](AssistSettings& a) { a.appRules = c.stored; }));
    writingView();
    QWidget* rules = tab().rulesList();
    ASSERT_NE(rules, nullptr);
    EXPECT_FALSE(rules->isHidden());
    const auto lines = rules->findChildren<QWidget*>(QStringLiteral("rule"));
    // Has to stop the test on a mismatch, because the loop and `forget` index into `lines`.
    // Comparing by position also pins the order in which the lines were added.
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(c.lines.size()));
    for (size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(lines[i]->findChild<QLabel*>(QStringLiteral("ruleName"))->text(), c.lines[i].first);
      EXPECT_EQ(lines[i]->findChild<QLabel*>(QStringLiteral("ruleState"))->text(),
                c.lines[i].second);
    }
    lines[c.forget]->findChild<QPushButton*>(QStringLiteral("forgetRule"))->click();
    test::drainEvents();
    EXPECT_EQ(store_->personalSettings().assist.appRules, c.after);
  }
}

TEST_F(WritingSettingsTest, NoRulesNoList) {
  start(platformSettings());
  writingView();
  // Without rules the list is hidden, not left out, so `rulesList()` still gives a widget to ask.
  EXPECT_TRUE(tab().rulesList()->isHidden());
}

}  // namespace
}  // namespace qvn::app
