/*
 * Builds a coaching card above a wrapping row of buttons made from the BarViewRules::starters()
 * table. The constructor creates the widgets once and ends with refresh(), which sets whether the
 * card is visible and which buttons are enabled. The order of buttons_ follows the table, so one
 * index means the same starter in the constructor, refresh() and tap(). A click goes to tap(),
 * which puts the starter's prompt in the session's draft and, for clipboard starters, may also
 * attach the text and send.
 */
#include "app/bar/BarViewStarters.h"

#include "app/bar/BarController.h"
#include "app/bar/BarViewRules.h"
#include "app/core/AppModel.h"
#include "app/look/Colors.h"
#include "app/look/FlowLayout.h"
#include "app/look/GlassButton.h"
#include "app/look/Symbols.h"
#include "app/look/WidgetKit.h"
#include "desktop/Bridge.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qvn::app {

using namespace WidgetKit;

BarViewStarters::BarViewStarters(BarController& bar, QWidget* parent) : QWidget(parent), bar_(bar) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 10);
  column->setSpacing(8);

  coaching_ = new QWidget(this);
  auto* outer = new QHBoxLayout(coaching_);
  outer->setContentsMargins(14, 0, 14, 0);
  auto* card = new RoundedFill(
      12, [](const QPalette& palette) { return Colors::withOpacity(Colors::clay(palette), 0.08); },
      coaching_);
  auto* line = new QHBoxLayout(card);
  line->setContentsMargins(10, 10, 10, 10);
  line->setSpacing(8);
  auto* sparkles = new QLabel(card);
  // The icon is a square as tall as one line of the caption font, so it keeps to the size of the
  // text beside it.
  const int side = QFontMetrics(caption()).height();
  sparkles->setPixmap(
      Symbols::icon(Symbol("sparkles"), Colors::clay(palette())).pixmap(side, side));
  line->addWidget(sparkles, 0, Qt::AlignVCenter);
  QLabel* text = label(
      QStringLiteral("Type a request and press Return. The router picks the model and says which "
                     "one, what it cost and how long it took. Nothing leaves this computer until "
                     "you send."),
      caption(), card);
  text->setWordWrap(true);
  setTextColor(text, secondary(this));
  line->addWidget(text, 1, Qt::AlignVCenter);
  outer->addWidget(card);
  column->addWidget(coaching_);

  // The buttons go on below when the desktop's fonts make them wider than the bar: a strip that
  // could not scroll cut the last ones off at the bar's edge.
  auto* strip = new QWidget(this);
  auto* row = new FlowLayout(strip, {8, 8, 0});
  row->setContentsMargins(14, 0, 14, 0);
  const auto table = BarViewRules::starters();
  for (std::size_t i = 0; i < table.size(); ++i) {
    auto* button = new QPushButton(QString::fromUtf8(table[i].label), strip);
    setSymbol(button, table[i].icon);
    button->setFont(caption());
    takesTabFocus(button);
    glassButton(button, false);
    connect(button, &QPushButton::clicked, this, [this, i] { tap(i); });
    buttons_.push_back(button);
    row->addWidget(button);
  }
  column->addWidget(strip);
  refresh();
}

void BarViewStarters::refresh() {
  coaching_->setVisible(bar_.coached());
  // The clipboard is not watched: the buttons show its state at this evaluation.
  const bool clipboard = bar_.model().bridge().clipboardText().has_value();
  const auto table = BarViewRules::starters();
  for (std::size_t i = 0; i < table.size(); ++i) {
    // With usesClipboard false the first half is already true, so such a button stays enabled
    // whatever the clipboard holds.
    buttons_[i]->setEnabled(!table[i].usesClipboard || clipboard);
  }
}

void BarViewStarters::tap(std::size_t index) {
  const BarViewRules::Starter& starter = BarViewRules::starters()[index];
  if (starter.usesClipboard) {
    // Read again now: the clipboard may have changed since the buttons were drawn.
    if (const std::optional<QString> text = bar_.model().bridge().clipboardText()) {
      bar_.setContext(*text, QStringLiteral("Clipboard"));
      bar_.session().setDraft(starter.prompt);
      // Draft and context are both set by now, so a request that is held stays in the bar ready to
      // send by hand.
      if (!BarViewRules::holdForReview(starter.prompt, *text)) bar_.send();
      return;
    }
  }
  // Also reached by a clipboard starter whose text has gone since its button was enabled: the
  // prompt becomes the draft and nothing is sent.
  bar_.session().setDraft(starter.prompt);
}

}  // namespace qvn::app
