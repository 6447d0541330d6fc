#include "app/settings/SettingsView.h"

#include "app/core/AppModel.h"
#include "app/look/Symbols.h"
#include "app/settings/AboutSettings.h"
#include "app/settings/BarSettings.h"
#include "app/settings/PrivacySettings.h"
#include "app/settings/WorkspaceSettings.h"
#include "app/settings/WritingSettings.h"
#include "desktop/Bridge.h"
#include "desktop/spell/EnchantSpellEngine.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLayout>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

#include <algorithm>

namespace qvn::app {

SettingsView::SettingsView(AppModel& model, SettingsParts parts, QWidget* parent)
    : QTabWidget(parent) {
  setObjectName(QStringLiteral("settings"));
  setDocumentMode(false);
  if (!parts.openUrl) {
    parts.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  }
  if (!parts.spellLanguages) {
    parts.spellLanguages = [] { return desktop::EnchantSpellEngine::installedDictionaries(); };
  }
  if (!parts.requestTrust) {
    parts.requestTrust = [&model] { model.bridge().requestTrust(); };
  }

  workspace_ = new WorkspaceSettings(model, parts.openUrl);
  bar_ = new BarSettings(model, parts.loginItem, parts.shortcutState);
  writing_ = new WritingSettings(model, parts.writing, parts.spellLanguages, parts.requestTrust);
  privacy_ = new PrivacySettings(model, parts.requestTrust);
  about_ = new AboutSettings(model, parts.updates, parts.openUrl);

  addTab(workspace_, Symbols::icon(Symbol("person.crop.circle")), QStringLiteral("Workspace"));
  addTab(bar_, Symbols::icon(Symbol("keyboard")), QStringLiteral("Command bar"));
  addTab(writing_, Symbols::icon(Symbol("text.badge.checkmark")), QStringLiteral("Writing"));
  addTab(privacy_, Symbols::icon(Symbol("hand.raised")), QStringLiteral("Privacy"));
  addTab(about_, Symbols::icon(Symbol("info.circle")), QStringLiteral("About"));

  // The tab keys turn the tabs wherever the focus is, and never reach a focused control: a
  // drop-down would take Ctrl+PageDown as a choice, and save it.
  const auto turn = [this](int step) {
    setCurrentIndex((currentIndex() + step + count()) % count());
  };
  for (const auto& [keys, step] :
       {std::pair{QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
        std::pair{QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1},
        std::pair{QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
        std::pair{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
        std::pair{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1}}) {
    auto* shortcut = new QShortcut(keys, this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, [turn, step = step] { turn(step); });
  }

  setFixedWidth(fixedWidth);
  connect(this, &QTabWidget::currentChanged, this, &SettingsView::keepFocusOffTheNewPage);
  connect(this, &QTabWidget::currentChanged, this, &SettingsView::followShownTab);
  followShownTab();
}

QSize SettingsView::aroundPage(QSize page) const {
  // Once laid out, what the tab bar and the frame take is known exactly.
  if (const QWidget* shown = currentWidget(); shown && isVisible() && shown->height() > 0) {
    const int chrome = height() - shown->height();
    if (chrome > 0) return {fixedWidth, page.height() + chrome};
  }
  QStyleOptionTabWidgetFrame option;
  initStyleOption(&option);
  const QSize bar = tabBar()->sizeHint();
  const QSize contents(std::max(page.width(), bar.width()), page.height() + bar.height());
  return style()->sizeFromContents(QStyle::CT_TabWidget, &option, contents, this);
}

QSize SettingsView::sizeHint() const {
  const QWidget* page = currentWidget();
  return aroundPage(page ? page->sizeHint() : QSize(fixedWidth, 0));
}

QSize SettingsView::minimumSizeHint() const {
  const QWidget* page = currentWidget();
  return aroundPage(page ? page->minimumSizeHint() : QSize(fixedWidth, 0));
}

void SettingsView::showEvent(QShowEvent* event) {
  QTabWidget::showEvent(event);
  // The window was sized before it was shown, from estimates: the tab frame's share and the
  // pages as they were before showing them (a tab fills in what it shows when it comes up).
  // Once shown both are known exactly, and the window takes the height the tab needs.
  if (!event->spontaneous()) followShownTab();
}

void SettingsView::keepFocusOffTheNewPage() {
  // The pages' stack hands a focus that was on the page going away to the first control of the
  // page coming up, a drop-down or a slider the person never chose: the wheel would then change
  // it. The focus goes to the tabs instead, where the person turned the page.
  QWidget* focus = QApplication::focusWidget();
  QWidget* page = currentWidget();
  if (focus != nullptr && page != nullptr && (focus == page || page->isAncestorOf(focus))) {
    tabBar()->setFocus(Qt::OtherFocusReason);
  }
}

void SettingsView::followShownTab() {
  // The stack inside asks for the largest of its pages; pages not shown are told to ask for
  // nothing, so the window takes the height of the one in front.
  for (int i = 0; i < count(); ++i) {
    QWidget* page = widget(i);
    const bool shown = i == currentIndex();
    page->setSizePolicy(QSizePolicy::Preferred,
                        shown ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    page->updateGeometry();
  }
  updateGeometry();
  QWidget* top = window();
  if (top->layout()) top->layout()->activate();
  // The page already keeps within the screen's height, and scrolls beyond it.
  int height = top->sizeHint().height();
  // A shown window grows downwards only as far as the screen goes: a window taller than the room
  // below its top would be pushed up the screen by the window manager.
  if (const QScreen* screen = top->screen(); screen != nullptr && top->isVisible()) {
    const QRect frame = top->frameGeometry();
    const int below =
        screen->availableGeometry().bottom() + 1 - frame.top() - (frame.height() - top->height());
    height = std::max(std::min(height, below), top->minimumSizeHint().height());
  }
  top->resize(top->width(), height);
}

}  // namespace qvn::app
