/*
 * Shows the bar's settings as controls and writes each change straight back to the model. A
 * control's handler passes a small edit to save(), which applies it to a copy of the settings,
 * stores that and calls refresh() to redraw the controls from what the model now holds. Two things
 * live outside the settings: how the shortcut was registered, kept in state_ and read again on
 * show and on a notification, and starting at login, asked of the login item at each refresh.
 * refresh() blocks signals while it sets the controls, so a redraw is not taken for a choice.
 */
#include "app/settings/BarSettings.h"

#include "app/core/AppModel.h"
#include "app/core/Notifications.h"
#include "desktop/LoginItem.h"
#include "qvnkit/settings/Hotkey.h"
#include "qvnkit/settings/Objective.h"

#include <QHBoxLayout>
#include <QSignalBlocker>

namespace qvn::app {
namespace {

QString text(std::string_view value) {
  return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

// The label is what the button shows; the value is what is stored in the settings and compared in
// refresh(), so changing a value leaves settings already stored with the old one matching no
// button.
struct Theme {
  const char* label;
  const char* value;
};
constexpr Theme kThemes[] = {{"System", "system"}, {"Light", "light"}, {"Dark", "dark"}};

}  // namespace

// With no holder there is no shortcut to describe, so the outcome is skipped. Otherwise the
// outcome comes first and the note on the holder is added to it, which is why those notes begin
// with a space. Any other holder adds nothing.
QString BarSettings::shortcutDetail(const ShortcutState& state, const std::string& chosenPreset) {
  if (state.holder == desktop::HotkeyHolder::none) {
    return QStringLiteral(
        "This desktop gives apps no global shortcut: open the bar from the tray menu.");
  }
  QString where;
  if (state.holder == desktop::HotkeyHolder::kdeShortcuts) {
    where = QStringLiteral(
        " KDE's global shortcuts hold it, under Quorvane in the desktop's shortcut settings; a "
        "choice here changes it there.");
  } else if (state.holder == desktop::HotkeyHolder::gnomeShortcuts) {
    where = QStringLiteral(
        " GNOME's keyboard settings hold it as the custom shortcut Quorvane; a choice here "
        "changes it there. GNOME tells apps nothing of where other windows are, so the writing "
        "badge waits in the screen's bottom-right corner, and it shows no tray icon without an "
        "AppIndicator extension.");
  }
  return shortcutOutcome(state, chosenPreset) + where;
}

// The order of the tests matters: when nothing was grabbed, the fallback failed too, so that case
// must win over fellBack, whose text says the bar answers to the fallback.
QString BarSettings::shortcutOutcome(const ShortcutState& state, const std::string& chosenPreset) {
  const QString fallback = text(Hotkey::named(Hotkey::fallbackPreset).label);
  if (state.nothingGrabbed) {
    const QString chosen = text(Hotkey::named(chosenPreset).label);
    // When the chosen key is itself the fallback it is named once; otherwise the text would read
    // "X and X".
    const QString held = chosen == fallback ? chosen : chosen + QStringLiteral(" and ") + fallback;
    return QStringLiteral("No shortcut works: another program holds ") + held +
           QStringLiteral("; open the bar from the tray menu.");
  }
  if (state.fellBack) {
    return QStringLiteral("Another program holds that key; the bar answers to ") + fallback +
           QStringLiteral(" instead.");
  }
  return QStringLiteral("Opens the bar over whatever you are doing.");
}

BarSettings::BarSettings(AppModel& model, desktop::LoginItem* loginItem,
                         std::function<std::optional<ShortcutState>()> shortcutState,
                         QWidget* parent)
    : SettingsPage(parent),
      model_(model),
      loginItem_(loginItem),
      readState_(std::move(shortcutState)) {
  const Section bar = addSection(QStringLiteral("Command bar"));

  shortcutPicker_ = new QComboBox;
  shortcutPicker_->setObjectName(QStringLiteral("shortcut"));
  for (const Hotkey& hotkey : Hotkey::presets()) {
    // The label is shown and the preset's name travels as item data. The handler below saves that
    // data and refresh() looks the row up by it, so labels can change without touching stored
    // settings.
    shortcutPicker_->addItem(text(hotkey.label), text(hotkey.preset));
  }
  shortcutPicker_->setMinimumWidth(140);
  shortcut_ = new Row(QStringLiteral("Shortcut"), QString(), false, shortcutPicker_);
  shortcut_->setObjectName(QStringLiteral("shortcutRow"));
  bar.layout->addWidget(shortcut_);
  // activated is sent for a choice the person makes, not for setCurrentIndex, so a redraw does not
  // save.
  connect(shortcutPicker_, &QComboBox::activated, this, [this](int index) {
    const std::string preset = shortcutPicker_->itemData(index).toString().toStdString();
    save([&](Settings& s) { s.shortcut = preset; });
  });

  prefer_ = new QComboBox;
  prefer_->setObjectName(QStringLiteral("prefer"));
  for (const ObjectivePreset& preset : Objective::presets()) prefer_->addItem(text(preset.label));
  prefer_->setMinimumWidth(140);
  auto* preferRow =
      new Row(QStringLiteral("Prefer"),
              QStringLiteral("What the router optimises for; the bar's menu changes it too."),
              false, prefer_);
  bar.layout->addWidget(preferRow);
  connect(prefer_, &QComboBox::activated, this, [this](int index) {
    const std::string label = prefer_->itemText(index).toStdString();
    // The list carries labels alone, so the chosen label is matched back to its preset to find the
    // value to store. This needs labels that differ from each other; a label without a match saves
    // nothing.
    for (const ObjectivePreset& preset : Objective::presets()) {
      if (preset.label == label) {
        save([&](Settings& s) { s.objective = preset.value; });
        return;
      }
    }
  });

  auto* segments = new QWidget;
  segments->setObjectName(QStringLiteral("appearance"));
  auto* segmentRow = new QHBoxLayout(segments);
  segmentRow->setContentsMargins(0, 0, 0, 0);
  segmentRow->setSpacing(0);
  appearance_ = new QButtonGroup(this);
  appearance_->setExclusive(true);
  for (const Theme& theme : kThemes) {
    auto* button = new QPushButton(QString::fromLatin1(theme.label), segments);
    button->setCheckable(true);
    button->setObjectName(QStringLiteral("theme-") + QString::fromLatin1(theme.value));
    // The click handler and refresh() both read the theme from this property, which keeps them
    // independent of the label on the button.
    button->setProperty("qvnTheme", QString::fromLatin1(theme.value));
    appearance_->addButton(button);
    segmentRow->addWidget(button);
  }
  segments->setMinimumWidth(200);
  bar.layout->addWidget(new Row(QStringLiteral("Appearance"), std::nullopt, false, segments));
  connect(appearance_, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* button) {
    const std::string theme = button->property("qvnTheme").toString().toStdString();
    save([&](Settings& s) { s.theme = theme; });
  });

  // The row itself is not needed later, so just its check box is kept. The two context switches
  // further down keep the row instead, because refresh() also marks those as managed.
  keepOpen_ = addSwitch(bar.layout, QStringLiteral("Keep the bar open"),
                        QStringLiteral("Stay when another window takes focus (the pin does this "
                                       "for one session)."),
                        "keepOpen", [](Settings& s, bool on) { s.keepOpen = on; })
                  ->findChild<QCheckBox*>();
  island_ = addSwitch(bar.layout, QStringLiteral("Island"),
                      QStringLiteral("A live activity at the top edge of the screen: routing, the "
                                     "answer, what the writing assistant found. Move the pointer "
                                     "up to it for the actions."),
                      "island", [](Settings& s, bool on) { s.island = on; })
                ->findChild<QCheckBox*>();

  const Section context = addSection(QStringLiteral("Context"));
  readSelection_ = addSwitch(context.layout, QStringLiteral("Read the selection"),
                             QStringLiteral("When the shortcut fires, offer the text selected in "
                                            "the app in front as context. Never in a terminal or "
                                            "a password field; needs Accessibility."),
                             "readSelection", [](Settings& s, bool on) { s.readSelection = on; });
  attachClipboard_ =
      addSwitch(context.layout, QStringLiteral("Offer the clipboard"),
                QStringLiteral("When nothing is selected, offer the clipboard's text instead."),
                "attachClipboard", [](Settings& s, bool on) { s.attachClipboard = on; });

  // login_ stays null without a login item, and refresh() tests login_ before it asks the item for
  // its state.
  if (loginItem_) {
    auto* loginSwitch = new QCheckBox;
    loginSwitch->setObjectName(QStringLiteral("startAtLogin"));
    login_ = new Row(QStringLiteral("Start at login"),
                     QStringLiteral("Open the app in the tray when you sign in to this computer."),
                     false, loginSwitch);
    context.layout->addWidget(login_);
    // This switch goes round save() because its state belongs to the desktop and not to the
    // settings.
    connect(loginSwitch, &QCheckBox::clicked, this, [this](bool on) {
      // The desktop's answer decides what the switch shows, whether or not the change went in.
      (void)loginItem_->setEnabled(on);
      refresh();
    });
  }

  for (auto signal : {&AppModel::settingsChanged, &AppModel::managedKeysChanged}) {
    connect(&model_, signal, this, &BarSettings::refresh);
  }
  model_.notifications().observe(QString::fromLatin1(qvnHotkeyChanged), this,
                                 [this](const QVariant& object) {
                                   // A reader gives the full state, the holder included. Without
                                   // one, the notification's object tells just whether the
                                   // fallback was taken, so the holder keeps its default.
                                   if (readState_) {
                                     readShortcutState();
                                   } else {
                                     state_ = ShortcutState{hotkeyFellBack(object), false};
                                     refresh();
                                   }
                                 });
  // This ends in refresh(), which uses nearly all the controls without a null test, so it must
  // stay after the last of them is made.
  readShortcutState();
}

// The name becomes the box's object name, and with "Row" added the row's: "island" gives "island"
// and "islandRow". The write function is moved into the connection because it is called at later
// clicks, long after this call has returned.
Row* BarSettings::addSwitch(QVBoxLayout* section, const QString& title, const QString& detail,
                            const char* name, std::function<void(Settings&, bool)> write) {
  auto* box = new QCheckBox;
  box->setObjectName(QString::fromLatin1(name));
  auto* row = new Row(title, detail, false, box);
  row->setObjectName(QString::fromLatin1(name) + QStringLiteral("Row"));
  section->addWidget(row);
  connect(box, &QCheckBox::clicked, this,
          [this, write = std::move(write)](bool on) { save([&](Settings& s) { write(s, on); }); });
  return row;
}

// The edit starts from the current settings, so fields it does not touch keep their values. It
// runs before this function returns, which is why callers may capture their local variables by
// reference.
void BarSettings::save(const std::function<void(Settings&)>& change) {
  Settings copy = model_.settings();
  change(copy);
  // Not reported here; the controls show what is stored either way.
  (void)model_.save(copy);
  refresh();
}

// A missing reader and a reader without an answer end the same way, in a default state, so no
// earlier outcome stays on the page.
void BarSettings::readShortcutState() {
  std::optional<ShortcutState> read;
  if (readState_) read = readState_();
  state_ = read.value_or(ShortcutState{});
  refresh();
}

// The shortcut can change in the desktop's own settings while this page is hidden, so the state is
// read again each time the page is shown.
void BarSettings::showEvent(QShowEvent* event) {
  readShortcutState();
  SettingsPage::showEvent(event);
}

void BarSettings::refresh() {
  const Settings& settings = model_.settings();
  const auto& keys = model_.managedKeys();
  shortcut_->setDetail(shortcutDetail(state_, settings.shortcut));
  {
    const QSignalBlocker blocker(shortcutPicker_);
    // A stored preset that is not in the list gives -1 from findData, and the picker then shows no
    // choice instead of a wrong one. The Prefer list below works the same way with its label.
    shortcutPicker_->setCurrentIndex(shortcutPicker_->findData(text(settings.shortcut)));
  }
  {
    const QSignalBlocker blocker(prefer_);
    prefer_->setCurrentIndex(prefer_->findText(text(settings.objective.presetLabel())));
  }
  {
    // An exclusive group cannot show no choice; a stored theme outside the three shows none.
    appearance_->setExclusive(false);
    // With "dark" stored, one button ends up checked; with a value such as "sepia" all three end
    // up unchecked.
    for (QAbstractButton* button : appearance_->buttons()) {
      const QSignalBlocker blocker(button);
      button->setChecked(button->property("qvnTheme").toString() == text(settings.theme));
    }
    // Exclusive again, so that the next click on one theme releases the others.
    appearance_->setExclusive(true);
  }
  auto setSwitch = [](QCheckBox* box, bool on) {
    const QSignalBlocker blocker(box);
    box->setChecked(on);
  };
  setSwitch(keepOpen_, settings.keepOpen);
  setSwitch(island_, settings.island);
  setSwitch(readSelection_->findChild<QCheckBox*>(), settings.readSelection);
  setSwitch(attachClipboard_->findChild<QCheckBox*>(), settings.attachClipboard);
  readSelection_->setManaged(isManaged(keys, "readSelection"));
  attachClipboard_->setManaged(isManaged(keys, "attachClipboard"));
  // The desktop is asked anew at each refresh, so a change it turned down puts the switch back.
  if (login_) setSwitch(login_->findChild<QCheckBox*>(), loginItem_->enabled());
}

}  // namespace qvn::app
