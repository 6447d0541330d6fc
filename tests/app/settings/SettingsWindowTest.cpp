#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QGuiApplication>
#include <QComboBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "SettingsFixture.h"
#include "app/settings/AboutSettings.h"
#include "app/settings/BarSettings.h"
#include "app/settings/PrivacySettings.h"
#include "app/settings/WorkspaceSettings.h"
#include "app/settings/WritingSettings.h"
#include "desktop/fake/FakeLoginItem.h"
#include "support/FocusWalk.h"

namespace qvn::app {
namespace {

using nlohmann::json;
using test::SettingsFixture;

class SettingsWindowTest : public SettingsFixture {
 protected:
  // The settings in a window of their own, made the active one.
  SettingsView* inActiveWindow(QWidget& window) {
    auto* layout = new QVBoxLayout(&window);
    auto* settings = new SettingsView(*model_, {});
    layout->addWidget(settings);
    qvn::test::activate(&window);
    return settings;
  }
};

// What a wheel could change: the combo boxes, spin boxes and sliders of a page, not its scroll
// bars.
std::vector<QWidget*> wheelControls(const QWidget& page) {
  std::vector<QWidget*> found;
  for (QWidget* widget : page.findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(&page) || qobject_cast<QScrollBar*>(widget)) continue;
    if (qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
        qobject_cast<QAbstractSlider*>(widget)) {
      found.push_back(widget);
    }
  }
  return found;
}

QVariant valueOf(const QWidget* control) {
  if (const auto* box = qobject_cast<const QComboBox*>(control)) return box->currentIndex();
  if (const auto* slider = qobject_cast<const QAbstractSlider*>(control)) return slider->value();
  return qobject_cast<const QAbstractSpinBox*>(control)->text();
}

// Notches of the wheel with the pointer over the middle of `widget`, as the window system
// delivers them.
void turnWheel(QWidget* widget, int notches) {
  const QPointF at = QRectF(widget->rect()).center();
  const QPointF global = widget->mapToGlobal(at);
  for (int i = 0; i < std::abs(notches); ++i) {
    QWheelEvent wheel(at, global, QPoint(), QPoint(0, notches < 0 ? -120 : 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
  }
}

// A wheel over a choice the person has not focused scrolls the page and changes no setting, on
// every tab; the router's form is open so that its Kind is among the choices.
TEST_F(SettingsWindowTest, AWheelOverAnUnfocusedControlChangesNoSetting) {
  start(platformSettings());
  SettingsView& settings = view();
  settings.show();
  test::drainEvents();
  int controls = 0;
  for (int tab = 0; tab < settings.count(); ++tab) {
    settings.setCurrentIndex(tab);
    test::drainEvents();
    QWidget& page = *settings.widget(tab);
    for (QWidget* control : wheelControls(page)) {
      SCOPED_TRACE(settings.tabText(tab).toStdString() + " " + control->objectName().toStdString());
      ++controls;
      ASSERT_FALSE(control->hasFocus());
      // Nor does the wheel give it the focus on its way in.
      EXPECT_NE(control->focusPolicy(), Qt::WheelFocus);
      const std::string file = settingsFile();
      const Settings before = model_->settings();
      const QVariant shown = valueOf(control);
      for (const int notches : {-10, 10, 3}) {
        turnWheel(control, notches);
        test::drainEvents();
        EXPECT_EQ(valueOf(control), shown);
        EXPECT_EQ(settingsFile(), file);
        EXPECT_EQ(model_->settings(), before);
      }
    }
  }
  // The router's Kind, the shortcut, the model preference, the pause, the language and what is
  // fixed without a click.
  EXPECT_GE(controls, 6);
}

// The notches that find a choice under the pointer go on turning the page, in a window shorter
// than its tab.
TEST_F(SettingsWindowTest, TheWheelOverAChoiceScrollsThePage) {
  start(platformSettings());
  SettingsView& settings = view();
  settings.setCurrentIndex(2);
  settings.show();
  settings.resize(settings.width(), 300);
  test::drainEvents();
  auto* page = static_cast<QScrollArea*>(settings.widget(2));
  auto* autopilot = child<QComboBox>(*page, "autopilot");
  ASSERT_GT(page->verticalScrollBar()->maximum(), 0);
  page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum() / 2);
  const int before = page->verticalScrollBar()->value();
  turnWheel(autopilot, -1);
  EXPECT_GT(page->verticalScrollBar()->value(), before);
  turnWheel(autopilot, 2);
  EXPECT_LT(page->verticalScrollBar()->value(), before);
  EXPECT_EQ(model_->settings().assist.autopilot, Settings::defaults().assist.autopilot);
}

TEST_F(SettingsWindowTest, FiveTabsInOrder) {
  start(platformSettings());
  SettingsView& settings = view();
  ASSERT_EQ(settings.count(), 5);
  const QStringList labels = {QStringLiteral("Workspace"), QStringLiteral("Command bar"),
                              QStringLiteral("Writing"), QStringLiteral("Privacy"),
                              QStringLiteral("About")};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(settings.tabText(i), labels[i]);
    EXPECT_FALSE(settings.tabIcon(i).isNull());
  }
}

TEST_F(SettingsWindowTest, WidthStaysWhileTheHeightFollowsTheShownTab) {
  start(platformSettings());
  // The window as the launch makes it: the view filling a plain window.
  QWidget window(nullptr, Qt::Window);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* settings = new SettingsView(*model_, {});
  layout->addWidget(settings);
  window.adjustSize();
  window.show();
  QApplication::processEvents();

  std::vector<int> heights;
  for (int i = 0; i < settings->count(); ++i) {
    settings->setCurrentIndex(i);
    QApplication::processEvents();
    EXPECT_EQ(settings->width(), SettingsView::fixedWidth) << i;
    EXPECT_EQ(window.width(), SettingsView::fixedWidth) << i;
    heights.push_back(window.height());
    // The shown page is given at least what it asks for, up to the screen's height.
    QWidget* page = settings->currentWidget();
    EXPECT_GE(page->height() + 2, page->sizeHint().height()) << i;
  }
  // Privacy (a short tab) and Writing (a long one) do not share one height.
  EXPECT_LT(heights[3], heights[2]);
  // Going back to a tab gives its height again.
  settings->setCurrentIndex(3);
  QApplication::processEvents();
  EXPECT_EQ(window.height(), heights[3]);
}

TEST_F(SettingsWindowTest, RowShowsTheOrganisationsNoteAndLocksItsControl) {
  struct Case {
    const char* name;
    std::optional<QString> detail;
    bool managed;
  } cases[] = {
      {"plain", std::nullopt, false},
      {"managed with detail", QStringLiteral("Why it matters."), true},
      {"managed without detail", std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget top;
    auto* box = new QCheckBox;
    Row row(QStringLiteral("Title"), c.detail, c.managed, box, &top);
    EXPECT_EQ(row.titleLabel()->text(), QStringLiteral("Title"));
    EXPECT_EQ(!row.detailLabel()->isHidden(), c.detail.has_value());
    EXPECT_EQ(!row.noteLabel()->isHidden(), c.managed);
    EXPECT_EQ(row.noteLabel()->text(), QStringLiteral("Set by your organisation"));
    EXPECT_EQ(box->isEnabled(), !c.managed);
    // The control does not answer a click while managed.
    const bool before = box->isChecked();
    box->click();
    EXPECT_EQ(box->isChecked() != before, !c.managed);
  }
}

TEST_F(SettingsWindowTest, ALongDetailWrapsInsideTheWindow) {
  QWidget top;
  Row row(QStringLiteral("Title"), QStringLiteral("word ").repeated(60), false, new QCheckBox,
          &top);
  EXPECT_TRUE(row.detailLabel()->wordWrap());
  EXPECT_TRUE(row.hasHeightForWidth());
  EXPECT_GT(row.heightForWidth(200), row.heightForWidth(540));
}

// Each key the organisation forces: the control shows its value, is locked, and a click leaves
// the settings file as it was.
TEST_F(SettingsWindowTest, ManagedKeysLockTheirControlsAndLeaveTheFileAlone) {
  struct Case {
    const char* key;
    json value;
    const char* row;      // the Row holding the control
    const char* control;  // the control itself
    int tab;
  } cases[] = {
      {"readSelection", false, "readSelectionRow", "readSelection", 1},
      {"attachClipboard", true, "attachClipboardRow", "attachClipboard", 1},
      {"assistEnabled", false, "assistEnabledRow", "assistEnabled", 2},
      {"logActivity", false, "activityRow", "logActivity", 3},
      {"autoUpdate", false, "autoUpdateRow", "autoUpdate", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    writeManaged({{c.key, c.value}});
    start(platformSettings());
    SettingsView& settings = view();
    QWidget& tab = *settings.widget(c.tab);
    Row* row = child<Row>(tab, c.row);
    auto* box = child<QCheckBox>(tab, c.control);
    ASSERT_TRUE(row && box);
    EXPECT_TRUE(row->managed());
    EXPECT_FALSE(row->noteLabel()->isHidden());
    EXPECT_FALSE(box->isEnabled());
    EXPECT_EQ(box->isChecked(), c.value.get<bool>());
    const std::string file = settingsFile();
    box->click();
    EXPECT_EQ(settingsFile(), file);
    EXPECT_EQ(box->isChecked(), c.value.get<bool>());
    std::filesystem::remove(folder_ / "managed.json");
  }
}

// A save that fails leaves every control and the model as they were.
TEST_F(SettingsWindowTest, AFailedSaveLeavesControlsAndModelUnchanged) {
  desktop::fake::FakeLoginItem login;
  struct Case {
    const char* name;
    int tab;
    std::function<void(QWidget&)> act;
    std::function<QVariant(QWidget&)> read;
  };
  auto checkbox = [](const char* name) {
    return std::pair{std::function<void(QWidget&)>(
                         [name](QWidget& tab) { child<QCheckBox>(tab, name)->click(); }),
                     std::function<QVariant(QWidget&)>([name](QWidget& tab) {
                       return QVariant(child<QCheckBox>(tab, name)->isChecked());
                     })};
  };
  auto picker = [](const char* name, QString entry) {
    return std::pair{std::function<void(QWidget&)>([name, entry](QWidget& tab) {
                       choose(child<QComboBox>(tab, name), entry);
                     }),
                     std::function<QVariant(QWidget&)>([name](QWidget& tab) {
                       return QVariant(child<QComboBox>(tab, name)->currentIndex());
                     })};
  };
  std::vector<Case> cases;
  auto add = [&](const char* name, int tab, auto pair) {
    cases.push_back({name, tab, pair.first, pair.second});
  };
  add("island", 1, checkbox("island"));
  add("keep open", 1, checkbox("keepOpen"));
  add("shortcut", 1, picker("shortcut", QStringLiteral("Ctrl+Shift+K")));
  add("prefer", 1, picker("prefer", QStringLiteral("Fastest")));
  add("assistant", 2, checkbox("assistEnabled"));
  add("pause", 2, picker("pause", QStringLiteral("3 s")));
  add("autopilot", 2, picker("autopilot", QStringLiteral("Spelling")));
  add("code editors", 2, checkbox("editor"));
  add("activity", 3, checkbox("logActivity"));
  add("automatic updates", 4, checkbox("autoUpdate"));
  cases.push_back(
      {"appearance", 1, [](QWidget& tab) { child<QPushButton>(tab, "theme-dark")->click(); },
       [](QWidget& tab) { return QVariant(child<QPushButton>(tab, "theme-dark")->isChecked()); }});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(platformSettings());
    SettingsParts parts;
    parts.loginItem = &login;
    SettingsView& settings = view(parts);
    QWidget& tab = *settings.widget(c.tab);
    const Settings before = model_->settings();
    const QVariant shownBefore = c.read(tab);
    blockSaves();
    c.act(tab);
    EXPECT_EQ(model_->settings(), before);
    EXPECT_EQ(c.read(tab), shownBefore);
    std::filesystem::remove_all(store_->folder() / "settings.json");
  }
}

// A tab taller than the room below the window's top makes the window reach the screen's foot and
// scroll its page, instead of growing past the screen for the window manager to push it up.
TEST_F(SettingsWindowTest, ATallerTabGrowsTheWindowDownToTheScreensFoot) {
  start(platformSettings());
  QWidget window(nullptr, Qt::Window);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* settings = new SettingsView(*model_, {});
  layout->addWidget(settings);
  window.adjustSize();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // Centred, as the window opens, on the short Workspace tab.
  window.move(screen.center() - window.rect().center());
  window.show();
  // Under a window manager the frame comes a moment after the window; offscreen there is none.
  test::waitUntil([&] { return window.frameGeometry() != window.geometry(); }, 1000);
  test::drainEvents();
  const int top = window.frameGeometry().top();
  settings->setCurrentIndex(2);
  test::waitUntil([&] { return window.frameGeometry().top() != top; }, 500);
  auto* writing = static_cast<QScrollArea*>(settings->currentWidget());
  ASSERT_GT(writing->sizeHint().height() + (window.height() - writing->height()),
            screen.bottom() + 1 - top)
      << "the Writing tab fits below the window's top on this screen";
  EXPECT_EQ(window.frameGeometry().top(), top);
  EXPECT_LE(window.frameGeometry().bottom(), screen.bottom());
  EXPECT_GT(writing->verticalScrollBar()->maximum(), 0);
  // A shorter tab gives back its own height.
  settings->setCurrentIndex(3);
  QApplication::processEvents();
  EXPECT_EQ(window.height(), window.sizeHint().height());
}

TEST_F(SettingsWindowTest, TheTabKeysTurnTheTabsWhereverTheFocusIsAndNeverChangeADropDown) {
  struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    int tab;
  };
  const Case cases[] = {
      {"Ctrl+PageDown", Qt::Key_PageDown, Qt::ControlModifier, 3},
      {"Ctrl+PageUp", Qt::Key_PageUp, Qt::ControlModifier, 1},
      {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, 3},
      {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 1},
  };
  start(platformSettings());
  QWidget window(nullptr, Qt::Window);
  SettingsView* settings = inActiveWindow(window);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings->setCurrentIndex(2);
    auto* language = settings->writing()->findChild<QComboBox*>(QStringLiteral("language"));
    ASSERT_NE(language, nullptr);
    ASSERT_EQ(language->currentIndex(), 0);
    language->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(language->hasFocus());
    qvn::test::typeKey(&window, c.key, c.modifiers);
    EXPECT_EQ(settings->currentIndex(), c.tab);
    EXPECT_EQ(language->currentIndex(), 0) << language->currentText().toStdString();
    EXPECT_EQ(model_->settings().assist.language, "");
  }
  // From the last tab the next one is the first.
  settings->setCurrentIndex(4);
  settings->about()->setFocus();
  qvn::test::typeKey(&window, Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(settings->currentIndex(), 0);
}

// A click on a tab, made while a control of the page in front holds the focus, leaves no control of
// the new page focused: the wheel over the Command bar tab's Shortcut then changes nothing.
TEST_F(SettingsWindowTest, ATabClickPutsTheFocusOnNoControlOfTheNewPage) {
  start(platformSettings());
  QWidget window(nullptr, Qt::Window);
  SettingsView* settings = inActiveWindow(window);
  for (int tab = 1; tab < settings->count(); ++tab) {
    SCOPED_TRACE(settings->tabText(tab).toStdString());
    settings->setCurrentIndex(tab - 1);
    test::drainEvents();
    // The focus on the page in front, where Tab from the tabs puts it.
    settings->tabBar()->setFocus(Qt::TabFocusReason);
    qvn::test::typeKey(&window, Qt::Key_Tab);
    ASSERT_TRUE(settings->widget(tab - 1)->isAncestorOf(QApplication::focusWidget()))
        << qvn::test::describe(QApplication::focusWidget()).toStdString();
    QTest::mouseClick(settings->tabBar(), Qt::LeftButton, Qt::NoModifier,
                      settings->tabBar()->tabRect(tab).center());
    test::drainEvents();
    ASSERT_EQ(settings->currentIndex(), tab);
    QWidget* focus = QApplication::focusWidget();
    EXPECT_FALSE(focus == settings->widget(tab) || settings->widget(tab)->isAncestorOf(focus))
        << qvn::test::describe(focus).toStdString();
    const std::string file = settingsFile();
    for (QWidget* control : wheelControls(*settings->widget(tab))) {
      const QVariant shown = valueOf(control);
      turnWheel(control, 3);
      test::drainEvents();
      EXPECT_EQ(valueOf(control), shown) << qvn::test::describe(control).toStdString();
    }
    EXPECT_EQ(settingsFile(), file);
  }
}

// The window as it first opens gives the Workspace tab all the height it needs, however its
// wrapped lines fall: a key kept in a file names its path, which wraps at the window's width.
TEST_F(SettingsWindowTest, TheFirstOpeningFitsTheWorkspaceTab) {
  for (int padding = 0; padding <= 96; padding += 4) {
    SCOPED_TRACE(padding);
    secrets_ = std::make_shared<SecretStore>(
        folder_ / ("support" + std::string(static_cast<size_t>(padding), 'x')),
        "local.quorvane.mac", Environment{{"QVN_MAC_NO_KEYCHAIN", "1"}}, keyStore_);
    start(platformSettings(), test::sampleAuth());
    ASSERT_TRUE(model_->keyPlace());
    ASSERT_NE(model_->keyPlace()->find("private file"), std::string::npos);
    // As the launch makes it: the view filling a plain window, sized before it is shown.
    QWidget window(nullptr, Qt::Window);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* settings = new SettingsView(*model_, {});
    layout->addWidget(settings);
    window.adjustSize();
    window.show();
    test::drainEvents();
    auto* page = static_cast<QScrollArea*>(settings->currentWidget());
    EXPECT_EQ(page->verticalScrollBar()->maximum(), 0)
        << "the page is " << page->verticalScrollBar()->maximum() << " short";
  }
}

}  // namespace
}  // namespace qvn::app
