#include "app/settings/SettingsPage.h"

#include "app/look/WheelGuard.h"
#include "app/look/WidgetKit.h"
#include "app/settings/SettingsLook.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace qvn::app {
namespace {

// The width the window gives a page's content: the window's fixed width less the tab frame and
// the page's margins.
constexpr int kContentWidth = 560 - 8;
// What the window's title bar and the tab bar take from the screen's height.
constexpr int kWindowChrome = 140;

}  // namespace

SettingsPage::SettingsPage(QWidget* parent) : QScrollArea(parent) {
  // The wheel that turns the page must not change the choices it passes over.
  WheelGuard::install();
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  WidgetKit::scrollsToFocus(this);
  auto* content = new QWidget;
  column_ = new QVBoxLayout(content);
  column_->setContentsMargins(16, 16, 16, 16);
  column_->setSpacing(6);
  column_->addStretch(1);
  setWidget(content);
}

SettingsPage::Section SettingsPage::addSection(const QString& header, const QString& footer,
                                               bool richFooter) {
  Section section;
  section.box = new QGroupBox(header, widget());
  section.layout = new QVBoxLayout(section.box);
  section.layout->setSpacing(4);
  // Before the closing stretch, so sections stay at the top of a tall page.
  const int at = column_->count() - 1;
  column_->insertWidget(at, section.box);
  if (!footer.isEmpty()) {
    section.footer = SettingsLook::captionLabel(QString(), widget());
    if (richFooter) {
      section.footer->setTextFormat(Qt::RichText);
    }
    section.footer->setText(footer);
    column_->insertWidget(at + 1, section.footer);
  }
  column_->insertSpacing(column_->count() - 1, 8);
  return section;
}

int SettingsPage::contentHeight() const {
  const QWidget* content = widget();
  // The page's own width, not its viewport's: a scroll bar shown while the page was too short
  // would otherwise make the content look taller than it is once the page has its height.
  const int width = this->width() > 100 ? this->width() - 2 * frameWidth() : kContentWidth;
  // Measured as if a scroll bar took its share of the width, so wrapped lines are never
  // counted shorter than they turn out, with a little room for rounding in the rows.
  const int narrowed = width - verticalScrollBar()->sizeHint().width();
  const int height = content->hasHeightForWidth() ? content->heightForWidth(narrowed)
                                                  : content->sizeHint().height();
  constexpr int kSlack = 8;
  return std::max(height, content->minimumSizeHint().height()) + 2 * frameWidth() + kSlack;
}

QSize SettingsPage::sizeHint() const {
  int height = contentHeight();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    height = std::min(height, std::max(200, screen->availableGeometry().height() - kWindowChrome));
  }
  return {kContentWidth, height};
}

void SettingsPage::reveal(QWidget* widget) {
  if (widget == nullptr) return;
  QPointer<QWidget> target(widget);
  // After the rest of this turn (the press may change more of the page), and once every layout
  // between the message and the page has taken it in: each level asks the next in a posted
  // request of its own.
  QTimer::singleShot(0, this, [this, target] {
    if (!target) return;
    for (int level = 0; level < 8; ++level) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    if (target->isVisibleTo(this)) ensureWidgetVisible(target, 0, 12);
  });
}

QSize SettingsPage::minimumSizeHint() const {
  return {kContentWidth, 120};
}

}  // namespace qvn::app
