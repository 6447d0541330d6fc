/*
 * Builds the writing assistant's settings tab and keeps its controls in step with the model. A
 * person's edit passes through save(), which changes a copy of the settings, hands it to the model
 * and then calls refresh(). The model's signals and the status object's changed signal lead to
 * refresh() too, so the controls are set from stored values rather than from the click. refresh()
 * rebuilds the app rules and accepted words only when they differ from the copies last shown. The
 * language list has to be filled before refresh() runs, because refresh() selects an entry by its
 * data.
 */
#include "app/settings/WritingSettings.h"

#include "app/core/AppModel.h"
#include "app/look/Colors.h"
#include "app/look/GlassButton.h"
#include "app/look/PlainToolTip.h"
#include "app/look/Symbols.h"
#include "app/look/Typography.h"
#include "app/settings/FlowWrap.h"
#include "app/settings/SettingsLook.h"
#include "app/settings/WritingStatus.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QToolButton>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <set>

namespace qvn::app {
namespace {

// The length is passed along because a string_view need not end in a NUL.
QString text(std::string_view value) {
  return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

// Spaces and tabs at both ends; line breaks are kept as typed.
QString trimHorizontal(const QString& value) {
  // Tab is tested by itself because Unicode classes it as a control character, not a space
  // separator. The category test also takes in the no-break space.
  auto blank = [](QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
  };
  // start and end bound a half-open range. For a tab, a space, "ab" and a space (size 5), start
  // stops at 2 and end at 4, so mid(2, 2) gives "ab". In an all-blank string start reaches end,
  // the second loop does nothing and the result is empty.
  qsizetype start = 0;
  qsizetype end = value.size();
  while (start < end && blank(value.at(start))) ++start;
  while (end > start && blank(value.at(end - 1))) --end;
  return value.mid(start, end - start);
}

// A pause as shown and as stored in pauseMs, in milliseconds: "1.2 s" is 1200.
struct Choice {
  const char* label;
  std::int64_t value;
};
constexpr Choice kPauses[] = {{"0.6 s", 600}, {"1.2 s", 1200}, {"2 s", 2000}, {"3 s", 3000}};

// The label is what the person reads; the value is the string written to assist.autopilot and
// looked up again by refresh().
struct Autopilot {
  const char* label;
  const char* value;
};
constexpr Autopilot kAutopilot[] = {
    {"Never", "off"}, {"Spelling", "spelling"}, {"Spelling and grammar", "all"}};

// One accepted word: its text and a button that forgets it, on a faint capsule.
class WordChip : public QWidget {
 public:
  WordChip(const QString& word, std::function<void()> remove, QWidget* parent = nullptr)
      : QWidget(parent) {
    setObjectName(QStringLiteral("chip"));
    setFixedHeight(24);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);
    QLabel* label = SettingsLook::plainLabel(word, this);
    label->setFont(SettingsLook::caption());
    row->addWidget(label);
    auto* button = new QToolButton(this);
    button->setObjectName(QStringLiteral("forgetWord"));
    button->setAutoRaise(true);
    // The icon is sized from the font's height, so it grows and shrinks with the text beside it.
    const int side = QFontMetrics(Typography::caption2()).height();
    button->setIcon(Symbols::icon(Symbol("xmark.circle.fill"), Colors::secondaryText()));
    button->setIconSize(QSize(side, side));
    button->setAccessibleName(QStringLiteral("Forget ") + word);
    setPlainToolTip(button, QStringLiteral("Forget ") + word);
    row->addWidget(button);
    // For an accepted word this callback ends in rebuildChips(), which retires the very chip whose
    // button is being handled. That is why retire() must not delete at once.
    connect(button, &QToolButton::clicked, this, [remove = std::move(remove)] { remove(); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF area(rect());
    // A radius of half the height makes both ends semicircles: 12 for the fixed height of 24.
    path.addRoundedRect(area, area.height() / 2, area.height() / 2);
    painter.fillPath(path, Colors::withOpacity(palette().color(QPalette::WindowText), 0.06));
  }
};

// Takes a rebuilt part out of the tab. It may be the one whose button is being pressed, so it is
// deleted once that press has been handled.
template <class Widget>
void retire(Widget*& widget) {
  // The pointer is null on the first build. It is taken by reference so that the caller's member
  // is cleared and cannot be used after the deferred deletion.
  if (!widget) return;
  widget->hide();
  widget->setParent(nullptr);
  widget->deleteLater();
  widget = nullptr;
}

// A new pixmap's contents are undefined, so it is made transparent before the circle is drawn. The
// 6 by 6 size matches the fixed size of the status dot's label.
QPixmap dot(const QColor& color) {
  QPixmap pixmap(6, 6);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawEllipse(QRectF(0, 0, 6, 6));
  return pixmap;
}

}  // namespace

// The first field of an entry is both its key in assist.apps and the object name of its checkbox,
// so changing one orphans the stored choice. The table's order is the order of the checkboxes.
const std::vector<WritingSettings::Kind>& WritingSettings::kinds() {
  // The examples name applications the assistant recognises on this desktop.
  static const std::vector<Kind> table = {
      {"mail", "Mail", "Thunderbird, Evolution, Geary, KMail"},
      {"chat", "Chat", "Slack, Discord, Telegram, Signal, Element"},
      {"office", "Documents", "LibreOffice, OnlyOffice, Calligra"},
      {"notes", "Notes", "Obsidian, Joplin, Zim, Notes"},
      {"browser", "Browsers", "Firefox, Chromium, Chrome, Brave - any page you type on"},
      {"editor", "Code editors",
       "VS Code, Qt Creator, JetBrains - comments and prose only, off by default"},
      {"other", "Everything else", "Any other app with a text field"},
  };
  return table;
}

// Asks ICU for the language's name in the default locale and falls back to the code itself when
// ICU offers nothing better.
QString WritingSettings::languageName(const QString& code) {
  const QByteArray name = code.toUtf8();
  const icu::Locale locale = icu::Locale::createFromName(name.constData());
  icu::UnicodeString display;
  locale.getDisplayName(icu::Locale::getDefault(), display);
  // ICU's buffer holds UTF-16 units, the same width as QChar, and may lack a terminator, so the
  // length is given. QString copies the characters, so the result outlives display.
  const QString shown = QString(reinterpret_cast<const QChar*>(display.getBuffer()),
                                static_cast<qsizetype>(display.length()));
  if (locale.isBogus() || shown.isEmpty() || shown == code) return code;
  return shown;
}

// Passing through a set both sorts the words and drops duplicates: {"zeta", "Ada"} plus "Ada"
// gives {"Ada", "zeta"}. The comparison is by bytes, so "Ada" and "ada" count as two words and
// capitals sort before small letters.
std::vector<std::string> WritingSettings::withWord(const std::vector<std::string>& words,
                                                   const std::string& word) {
  std::set<std::string> all(words.begin(), words.end());
  all.insert(word);
  return {all.begin(), all.end()};
}

// Builds the sections from top to bottom, wires each control to save(), then fills everything from
// the model. status may be null and both callbacks may be empty; each is tested before use.
WritingSettings::WritingSettings(AppModel& model, WritingStatus* status,
                                 std::function<QStringList()> languages,
                                 std::function<void()> requestTrust, QWidget* parent)
    : SettingsPage(parent),
      model_(model),
      status_(status),
      languages_(std::move(languages)),
      requestTrust_(std::move(requestTrust)) {
  // Writing assistant.
  const Section assistant = addSection(QStringLiteral("Writing assistant"));
  enabledSwitch_ = new QCheckBox;
  enabledSwitch_->setObjectName(QStringLiteral("assistEnabled"));
  enabled_ = new Row(QStringLiteral("Check my writing as I type"),
                     QStringLiteral("A small badge appears beside the field you are typing in with "
                                    "the spelling, grammar and style slips it found. Everything "
                                    "is checked on this computer; nothing is sent until you press "
                                    "Improve with AI."),
                     false, enabledSwitch_);
  enabled_->setObjectName(QStringLiteral("assistEnabledRow"));
  assistant.layout->addWidget(enabled_);
  // clicked comes from a press and not from setChecked(), so refresh() can set the box without
  // causing another save.
  connect(enabledSwitch_, &QCheckBox::clicked, this,
          [this](bool on) { save([&](Settings& s) { s.assist.enabled = on; }); });

  hint_ = new QWidget(assistant.box);
  hint_->setObjectName(QStringLiteral("accessibilityHint"));
  {
    auto* row = new QHBoxLayout(hint_);
    row->setContentsMargins(0, 0, 0, 0);
    const QColor orange = Colors::brandWarning(palette());
    auto* icon = new QLabel(hint_);
    const int side = QFontMetrics(SettingsLook::caption()).height();
    icon->setPixmap(Symbols::icon(Symbol("hand.raised"), orange).pixmap(side, side));
    row->addWidget(icon);
    QLabel* label = SettingsLook::plainLabel(
        QStringLiteral(
            "The assistant needs the Accessibility grant to read the field you type in."),
        hint_);
    label->setFont(SettingsLook::caption());
    label->setWordWrap(true);
    SettingsLook::setTextColor(label, orange);
    row->addWidget(label, 1);
    auto* allow = new QPushButton(QStringLiteral("Allow\u2026"), hint_);
    allow->setObjectName(QStringLiteral("allow"));
    glassButton(allow, true);
    row->addWidget(allow);
    // The check straight after the request covers a grant that is already in place. One given
    // later in another window is looked for when the application becomes active again, through the
    // connection made in showEvent().
    connect(allow, &QPushButton::clicked, this, [this] {
      if (requestTrust_) requestTrust_();
      model_.checkAccessibility();
    });
  }
  assistant.layout->addWidget(hint_);

  statusLine_ = new QWidget(assistant.box);
  statusLine_->setObjectName(QStringLiteral("statusLine"));
  {
    auto* row = new QHBoxLayout(statusLine_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    statusDot_ = new QLabel(statusLine_);
    statusDot_->setObjectName(QStringLiteral("statusDot"));
    statusDot_->setFixedSize(6, 6);
    row->addWidget(statusDot_, 0, Qt::AlignVCenter);
    diagnostic_ = SettingsLook::captionLabel(QString(), statusLine_);
    diagnostic_->setObjectName(QStringLiteral("diagnostic"));
    row->addWidget(diagnostic_, 1);
  }
  assistant.layout->addWidget(statusLine_);
  if (status_) connect(status_, &WritingStatus::changed, this, &WritingSettings::refresh);

  // What it checks.
  const Section checks = addSection(QStringLiteral("What it checks"));
  // Makes a checkbox whose click stores one setting through write, and returns it so that
  // refresh() can set its state. write is moved into the slot because it must outlive this call;
  // on can be captured by reference because save() runs the change before it returns.
  auto addToggle = [this](QVBoxLayout* layout, const QString& label, const char* name,
                          std::function<void(Settings&, bool)> write) {
    auto* box = new QCheckBox(label);
    box->setObjectName(QString::fromLatin1(name));
    layout->addWidget(box);
    connect(box, &QCheckBox::clicked, this, [this, write = std::move(write)](bool on) {
      save([&](Settings& s) { write(s, on); });
    });
    return box;
  };
  spelling_ = addToggle(checks.layout,
                        QStringLiteral("Spelling - the installed dictionaries, in your languages"),
                        "spelling", [](Settings& s, bool on) { s.assist.spelling = on; });
  grammar_ = addToggle(checks.layout,
                       QStringLiteral("Grammar - capitals, a/an, apostrophes, repeated words, "
                                      "spacing"),
                       "grammar", [](Settings& s, bool on) { s.assist.grammar = on; });
  style_ =
      addToggle(checks.layout,
                QStringLiteral("Style - overlong sentences and repeated punctuation, as advice"),
                "style", [](Settings& s, bool on) { s.assist.style = on; });

  pause_ = new QComboBox;
  pause_->setObjectName(QStringLiteral("pause"));
  for (const Choice& choice : kPauses) {
    // The data is stored as qlonglong, the same type refresh() passes to findData(), so that the
    // two variants compare equal.
    pause_->addItem(QString::fromUtf8(choice.label), QVariant::fromValue<qlonglong>(choice.value));
  }
  pause_->setMinimumWidth(100);
  checks.layout->addWidget(new Row(
      QStringLiteral("Check after a pause of"),
      QStringLiteral("Typing goes on undisturbed; the check runs when you stop."), false, pause_));
  // activated is emitted for a person's choice only, not when refresh() changes the index.
  connect(pause_, &QComboBox::activated, this, [this](int index) {
    const std::int64_t value = pause_->itemData(index).toLongLong();
    save([&](Settings& s) { s.assist.pauseMs = value; });
  });

  language_ = new QComboBox;
  language_->setObjectName(QStringLiteral("language"));
  language_->setMinimumWidth(200);
  checks.layout->addWidget(
      new Row(QStringLiteral("Language"),
              QStringLiteral("Follow the text, or pin one of the dictionaries installed on this "
                             "computer."),
              false, language_));
  connect(language_, &QComboBox::activated, this, [this](int index) {
    const std::string code = language_->itemData(index).toString().toStdString();
    save([&](Settings& s) { s.assist.language = code; });
  });

  // How it fixes.
  const Section fixes = addSection(QStringLiteral("How it fixes"));
  autopilot_ = new QComboBox;
  autopilot_->setObjectName(QStringLiteral("autopilot"));
  for (const Autopilot& choice : kAutopilot) {
    autopilot_->addItem(QString::fromUtf8(choice.label), QString::fromLatin1(choice.value));
  }
  autopilot_->setMinimumWidth(190);
  fixes.layout->addWidget(new Row(
      QStringLiteral("Fix on its own"),
      QStringLiteral("Once you pause, sure fixes are written in without a click; the badge says "
                     "what changed and offers Undo. Style advice is never applied on its own."),
      false, autopilot_));
  connect(autopilot_, &QComboBox::activated, this, [this](int index) {
    const std::string value = autopilot_->itemData(index).toString().toStdString();
    save([&](Settings& s) { s.assist.autopilot = value; });
  });
  pasteFallback_ =
      addToggle(fixes.layout,
                QStringLiteral("When an app refuses a write, replace the text by paste (select "
                               "all, Ctrl+V)"),
                "pasteFallback", [](Settings& s, bool on) { s.assist.pasteFallback = on; });

  // Where.
  const Section where = addSection(
      QStringLiteral("Where"),
      QStringLiteral("The badge's \u2022\u2022\u2022 menu can switch one app off for good; the "
                     "rule appears here."));
  whereLayout_ = where.layout;
  for (const Kind& kind : kinds()) {
    // Each slot keeps its own copy of the key. A click writes an explicit true or false for that
    // kind, even where the settings had no entry before.
    const std::string key = kind.key;
    QCheckBox* box = addToggle(where.layout, QString::fromUtf8(kind.label), kind.key,
                               [key](Settings& s, bool on) { s.assist.apps[key] = on; });
    kindSwitches_[key] = box;
    QLabel* example = SettingsLook::captionLabel(QString::fromUtf8(kind.example), where.box);
    // Indents the example by the checkbox indicator's width plus 6, so a 16 pixel indicator gives
    // 22 and the text starts roughly beneath the label.
    example->setContentsMargins(box->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 6, 0, 0, 2);
    where.layout->addWidget(example);
  }
  where.layout->addWidget(SettingsLook::captionLabel(
      QStringLiteral("Terminals, password fields, address and search boxes are never read."),
      where.box));

  // Accepted words.
  const Section words = addSection(QStringLiteral("Accepted words"));
  wordsLayout_ = words.layout;
  newIgnore_ = new QLineEdit(words.box);
  newIgnore_->setObjectName(QStringLiteral("newIgnore"));
  newIgnore_->setPlaceholderText(QStringLiteral("A word or a name to accept"));
  add_ = new QPushButton(QStringLiteral("Add"), words.box);
  add_->setObjectName(QStringLiteral("addIgnore"));
  // In a dialog an auto-default button can answer Enter too, while returnPressed already adds the
  // word.
  add_->setAutoDefault(false);
  auto* wordRow = new QHBoxLayout;
  wordRow->addWidget(newIgnore_, 1);
  wordRow->addWidget(add_);
  words.layout->addLayout(wordRow);
  connect(newIgnore_, &QLineEdit::returnPressed, this, &WritingSettings::addIgnore);
  connect(add_, &QPushButton::clicked, this, &WritingSettings::addIgnore);
  // Uses the same trimming as addIgnore(), so the button is enabled just when a press would add
  // something.
  connect(newIgnore_, &QLineEdit::textChanged, this,
          [this] { add_->setEnabled(!trimHorizontal(newIgnore_->text()).isEmpty()); });
  // The field starts empty and has sent no textChanged yet, so the first state is set by hand.
  add_->setEnabled(false);

  for (auto signal : {&AppModel::settingsChanged, &AppModel::managedKeysChanged,
                      &AppModel::accessibilityTrustedChanged}) {
    connect(&model_, signal, this, &WritingSettings::refresh);
  }
  // The languages come first: refresh() can select the stored one only once its row exists.
  refreshLanguages();
  refresh();
}

void WritingSettings::showEvent(QShowEvent* event) {
  // The dictionaries are asked afresh each time the tab comes up; nothing is kept between.
  refreshLanguages();
  // Refilling the list lost the selection, and this puts the stored language back.
  refresh();
  // A show event can arrive again without a hide in between, so the handle is tested to keep a
  // single connection.
  if (!activation_) {
    activation_ = connect(qApp, &QGuiApplication::applicationStateChanged, this,
                          [this](Qt::ApplicationState state) {
                            // The grant may have been changed while another application was in
                            // front, so it is checked on return, but only while this tab is shown.
                            if (state == Qt::ApplicationActive) model_.checkAccessibility();
                          });
  }
  SettingsPage::showEvent(event);
}

void WritingSettings::hideEvent(QHideEvent* event) {
  // Disconnecting an empty handle does nothing, so a hide without an earlier show is harmless.
  // Clearing the handle lets the next showEvent() connect again.
  disconnect(activation_);
  activation_ = {};
  SettingsPage::hideEvent(event);
}

// The one path by which this tab writes settings. change receives a full copy of the current
// settings and runs before this returns, so callers may capture locals by reference and need touch
// only their own field.
void WritingSettings::save(const std::function<void(Settings&)>& change) {
  Settings copy = model_.settings();
  change(copy);
  // Not reported here; the controls show what is stored either way.
  (void)model_.save(copy);
  refresh();
}

void WritingSettings::refreshLanguages() {
  // clear() and the first addItem() both move the current index; the blocker keeps those moves
  // from being signalled. Without a language callback the list has just its first row.
  const QSignalBlocker blocker(language_);
  language_->clear();
  language_->addItem(QStringLiteral("Follow the text"), QString());
  const QStringList codes = languages_ ? languages_() : QStringList();
  for (const QString& code : codes) language_->addItem(languageName(code), code);
}

// Sets the controls from the model and saves nothing, so it can be called at any time once the
// constructor has built them.
void WritingSettings::refresh() {
  const AssistSettings& assist = model_.settings().assist;
  enabled_->setManaged(isManaged(model_.managedKeys(), "assistEnabled"));
  auto setSwitch = [](QCheckBox* box, bool on) {
    const QSignalBlocker blocker(box);
    box->setChecked(on);
  };
  setSwitch(enabledSwitch_, assist.enabled);
  // The hint shows only while the assistant is on and the grant is absent; with the assistant off
  // there is nothing to read, so nothing is asked for.
  hint_->setVisible(assist.enabled && !model_.accessibilityTrusted());
  statusLine_->setVisible(assist.enabled && status_ != nullptr);
  if (status_) {
    statusDot_->setProperty("qvnBadgeShown", status_->visible());
    statusDot_->setPixmap(dot(status_->visible()
                                  ? Colors::brandSuccess(palette())
                                  : Colors::withOpacity(Colors::secondaryText(palette()), 0.5)));
    diagnostic_->setText(status_->diagnostic());
  }

  setSwitch(spelling_, assist.spelling);
  setSwitch(grammar_, assist.grammar);
  setSwitch(style_, assist.style);
  setSwitch(pasteFallback_, assist.pasteFallback);
  {
    const QSignalBlocker blocker(pause_);
    // A stored pause that is not on offer, such as 1500, makes findData() return -1 and leaves the
    // box without a selection. The stored value stays as it is until the person picks another.
    pause_->setCurrentIndex(pause_->findData(QVariant::fromValue<qlonglong>(assist.pauseMs)));
  }
  {
    const QSignalBlocker blocker(language_);
    // A pinned language that is no longer in the list likewise shows no selection and stays
    // stored.
    language_->setCurrentIndex(language_->findData(text(assist.language)));
  }
  {
    const QSignalBlocker blocker(autopilot_);
    autopilot_->setCurrentIndex(autopilot_->findData(text(assist.autopilot)));
  }
  for (const auto& [key, box] : kindSwitches_) {
    // find() is used because the settings are const here and a lookup must not add an entry. A
    // kind without an entry shows as off.
    const auto it = assist.apps.find(key);
    setSwitch(box, it != assist.apps.end() && it->second);
  }
  // The null test covers the first call, when an empty rule map would equal the empty shownRules_
  // and no list would be built. Comparing otherwise spares the rows from being replaced at each
  // status change.
  if (!rules_ || shownRules_ != assist.appRules) rebuildRules();
  if (!chips_ || shownWords_ != assist.ignore) rebuildChips();
}

void WritingSettings::rebuildRules() {
  const auto& rules = model_.settings().assist.appRules;
  // This copy is what refresh() compares with next time, so it has to be updated along with the
  // rows.
  shownRules_ = rules;
  retire(rules_);
  rules_ = new QWidget(whereLayout_->parentWidget());
  rules_->setObjectName(QStringLiteral("rules"));
  auto* column = new QVBoxLayout(rules_);
  column->setContentsMargins(0, 4, 0, 0);
  // A map keeps its keys in ascending order, which is the order the list shows.
  for (const auto& [key, watch] : rules) {
    auto* line = new QWidget(rules_);
    line->setObjectName(QStringLiteral("rule"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    // Capitals are for display only; the Forget button below passes on the key as stored.
    QLabel* name = SettingsLook::plainLabel(SettingsLook::capitalisedWords(text(key)), line);
    name->setObjectName(QStringLiteral("ruleName"));
    row->addWidget(name, 1);
    QLabel* state = SettingsLook::captionLabel(
        watch ? QStringLiteral("Always") : QStringLiteral("Never"), line);
    state->setObjectName(QStringLiteral("ruleState"));
    state->setWordWrap(false);
    row->addWidget(state);
    auto* forget = new QPushButton(QStringLiteral("Forget"), line);
    forget->setObjectName(QStringLiteral("forgetRule"));
    forget->setAutoDefault(false);
    row->addWidget(forget);
    // The slot holds its own copy of the key, because the map entry is gone by the time the click
    // has been handled. That click also retires this row through save() and refresh().
    connect(forget, &QPushButton::clicked, this, [this, key = key] { forgetRule(key); });
    column->addWidget(line);
  }
  // With no rules the widget is still created but hidden, so rules_ is set and refresh() does not
  // rebuild it each time.
  rules_->setVisible(!rules.empty());
  // The list stands after the fixed note, at the end of the section.
  whereLayout_->addWidget(rules_);
}

// Replaces the whole set of chips, as rebuildRules() does with the rules, and records the words
// they stand for.
void WritingSettings::rebuildChips() {
  const auto& words = model_.settings().assist.ignore;
  shownWords_ = words;
  retire(chips_);
  QStringList items;
  for (const auto& word : words) items << text(word);
  chips_ = new FlowWrap(
      items,
      [this](const QString& word) {
        // Each chip's callback copies its word, so it does not depend on the settings' list, which
        // changes when the word is removed.
        return new WordChip(word, [this, word] { removeIgnore(word.toStdString()); });
      },
      wordsLayout_->parentWidget());
  chips_->setObjectName(QStringLiteral("acceptedWords"));
  chips_->setVisible(!words.empty());
  wordsLayout_->addWidget(chips_);
}

void WritingSettings::addIgnore() {
  // Only the ends are trimmed, so a name such as "New York" keeps its inner space.
  const QString word = trimHorizontal(newIgnore_->text());
  // Enter in the field gets here even while the Add button is disabled, so blank text is turned
  // away here as well.
  if (word.isEmpty()) return;
  const std::vector<std::string> list =
      withWord(model_.settings().assist.ignore, word.toStdString());
  save([&](Settings& s) { s.assist.ignore = list; });
  // Clearing sends textChanged, which disables the Add button again. The field is emptied whether
  // or not the save succeeded.
  newIgnore_->clear();
}

void WritingSettings::removeIgnore(const std::string& word) {
  // Removes every entry equal to the word, matching case exactly; a word that is not in the list
  // changes nothing.
  save([&](Settings& s) { std::erase(s.assist.ignore, word); });
}

void WritingSettings::forgetRule(const std::string& key) {
  // The key exactly as listed: a hand-written rule in capitals goes as well.
  save([&](Settings& s) { s.assist.appRules.erase(key); });
}

}  // namespace qvn::app
