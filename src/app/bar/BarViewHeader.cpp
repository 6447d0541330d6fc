/*
 * Builds the row of mark, context slot, preference menu and four buttons, and keeps it in step
 * with the bar. The constructor creates the lasting widgets and ends in refresh(), which hands the
 * changing parts to rebuildContext() and rebuildPrefer(). Both store a key of what they last
 * showed as a dynamic property and return early while it still matches. A click changes the bar
 * controller, its session or the saved settings, not the header; the header shows the outcome at
 * the next refresh().
 */
#include "app/bar/BarViewHeader.h"

#include "app/bar/BarController.h"
#include "app/bar/BarViewRules.h"
#include "app/core/AppModel.h"
#include "app/look/Colors.h"
#include "app/look/PlainToolTip.h"
#include "app/look/Symbols.h"
#include "app/look/WidgetKit.h"
#include "qvnkit/settings/Objective.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace qvn::app {
namespace {

using namespace WidgetKit;

// The size is passed along because a string_view need not end in a zero byte.
QString fromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The pixmap is a square as high as a line of the given font, so the symbol matches the text
// beside it. The property keeps the symbol's name readable once it has become a pixmap.
QLabel* symbolLabel(Symbol symbol, const QFont& font, QWidget* parent) {
  auto* shown = new QLabel(parent);
  const int side = QFontMetrics(font).height();
  shown->setPixmap(Symbols::icon(symbol).pixmap(side, side));
  shown->setProperty("qvnSymbol", symbol.text());
  return shown;
}

}  // namespace

BarViewHeader::BarViewHeader(BarController& bar, const std::function<QWidget*(QWidget*)>& mark,
                             QWidget* parent)
    : QWidget(parent), bar_(bar) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 12, 14, 8);
  row->setSpacing(8);

  // The factory may be empty or return null; a blank widget then holds the same 16 by 16 place, so
  // the row keeps its shape.
  QWidget* markWidget = mark ? mark(this) : nullptr;
  if (markWidget == nullptr) markWidget = new QWidget(this);
  markWidget->setFixedSize(16, 16);
  row->addWidget(markWidget, 0, Qt::AlignVCenter);

  // A layout of its own lets rebuildContext() empty and refill this part without touching its
  // neighbours in the row.
  contextSlot_ = new QHBoxLayout;
  contextSlot_->setContentsMargins(0, 0, 0, 0);
  contextSlot_->setSpacing(0);
  row->addLayout(contextSlot_);
  row->addSpacing(8);
  row->addStretch(1);

  prefer_ = new QToolButton(this);
  prefer_->setAutoRaise(true);
  prefer_->setPopupMode(QToolButton::InstantPopup);
  prefer_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  takesTabFocus(prefer_);
  prefer_->setFont(medium(caption()));
  prefer_->setIconSize(QSize(12, 12));
  setSymbol(prefer_, Symbol("slider.horizontal.3"));
  prefer_->setToolTip(QStringLiteral("What the router should prefer"));
  // The menu opens on a plain press, so the arrow Qt would draw for it is taken away along with
  // its width.
  prefer_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
  preferMenu_ = new QMenu(prefer_);
  prefer_->setMenu(preferMenu_);
  row->addWidget(prefer_, 0, Qt::AlignVCenter);

  history_ = iconButton(Symbol("clock.arrow.circlepath"), QStringLiteral("History (Ctrl+H)"),
                        QStringLiteral("History"), this);
  // A button's shortcut ends in the same clicked signal as the mouse, so one handler serves both.
  history_->setShortcut(QKeySequence(QStringLiteral("Ctrl+H")));
  connect(history_, &QToolButton::clicked, this,
          [this] { bar_.setShowHistory(!bar_.showHistory()); });
  row->addWidget(history_, 0, Qt::AlignVCenter);

  // Tooltip and accessible name stay empty here because they depend on the pinned state; refresh()
  // sets them before the constructor returns.
  pin_ = iconButton(Symbol("pin"), QString(), QString(), this);
  connect(pin_, &QToolButton::clicked, this, [this] { bar_.setPinned(!bar_.pinned()); });
  row->addWidget(pin_, 0, Qt::AlignVCenter);

  newChat_ = iconButton(Symbol("plus.bubble"), QStringLiteral("New chat (Ctrl+N)"),
                        QStringLiteral("New chat"), this);
  newChat_->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
  connect(newChat_, &QToolButton::clicked, this, [this] { bar_.newChat(); });
  row->addWidget(newChat_, 0, Qt::AlignVCenter);

  // Close only hides: the conversation and the context wait for the next showing. Esc is not
  // bound here; the panel hands it to the controller's step-back ladder.
  close_ = iconButton(Symbol("xmark"), QStringLiteral("Close (Esc)"),
                      QStringLiteral("Close the bar"), this);
  connect(close_, &QToolButton::clicked, this, [this] { bar_.hide(); });
  row->addWidget(close_, 0, Qt::AlignVCenter);

  for (QWidget* child : {static_cast<QWidget*>(prefer_), static_cast<QWidget*>(history_),
                         static_cast<QWidget*>(pin_), static_cast<QWidget*>(newChat_),
                         static_cast<QWidget*>(close_)}) {
    setTextColor(child, secondary(this));
  }
  // Comes last because it writes to the slot, the menu and the pin button, which must exist by
  // then.
  refresh();
}

void BarViewHeader::refresh() {
  rebuildContext();
  rebuildPrefer();
  const bool pinned = bar_.pinned();
  setSymbol(pin_, pinned ? Symbol("pin.fill") : Symbol("pin"));
  pin_->setToolTip(pinned ? QStringLiteral("Unpin") : QStringLiteral("Keep open"));
  pin_->setAccessibleName(pinned ? QStringLiteral("Unpin the bar")
                                 : QStringLiteral("Keep the bar open"));
}

// Fills the slot in one of three ways: the chip when both a context and its source are set, else
// "Over" and the name of the application in front, else a bare spacer.
void BarViewHeader::rebuildContext() {
  const auto& context = bar_.context();
  const auto& source = bar_.contextSource();
  const auto& front = bar_.frontApp();
  // Rebuilt only when what it shows changed, so a streamed answer does not redraw the header.
  const QVariantList key{context ? QVariant(*context) : QVariant(),
                         source ? QVariant(*source) : QVariant(),
                         front ? QVariant(front->name) : QVariant(),
                         front ? QVariant(static_cast<int>(front->kind)) : QVariant()};
  // A missing value enters the key as an invalid QVariant, and the key has four entries, so the
  // empty list read before the first build never equals it. The application's kind counts too,
  // because the quick prompts depend on it.
  if (property("qvnContextKey").toList() == key && contextSlot_->count() > 0) return;
  setProperty("qvnContextKey", key);
  clear(contextSlot_);
  // contextChip() must not return the chip just cleared; the pointer is set again only where a new
  // chip is built.
  chip_ = nullptr;

  if (context && source) {
    auto* capsule = new RoundedFill(
        -1,
        [](const QPalette& palette) {
          return Colors::withOpacity(palette.color(QPalette::WindowText), 0.06);
        },
        this);
    capsule->setFixedHeight(24);
    setPlainToolTip(capsule, BarViewRules::contextHelp(*context));
    auto* items = new QHBoxLayout(capsule);
    items->setContentsMargins(8, 0, 8, 0);
    items->setSpacing(6);
    items->addWidget(symbolLabel(BarViewRules::contextChipIcon(*source), caption2(), capsule));
    auto* text =
        new ElidedLabel(BarViewRules::contextChipText(*source, *context), caption(), capsule);
    text->setObjectName(QStringLiteral("contextText"));
    items->addWidget(text, 1);
    // With no application known there is no kind to choose prompts by, and the chip carries just
    // its text and the drop button.
    if (front) {
      for (const BarViewRules::QuickPrompt& quick : BarViewRules::quickPrompts(front->kind)) {
        QPushButton* button = linkButton(QString::fromUtf8(quick.label), capsule);
        button->setObjectName(QStringLiteral("quickPrompt"));
        const std::string prompt = quick.prompt;
        connect(button, &QPushButton::clicked, this, [this, prompt] {
          // The draft must be set first, since send() is given no text of its own.
          bar_.session().setDraft(prompt);
          bar_.send();
        });
        items->addWidget(button);
      }
    }
    QToolButton* drop = iconButton(Symbol("xmark.circle.fill"), QString(),
                                   QStringLiteral("Drop the context"), capsule);
    drop->setIconSize(QSize(12, 12));
    // Context and source go together, as the chip needs both.
    connect(drop, &QToolButton::clicked, this,
            [this] { bar_.setContext(std::nullopt, std::nullopt); });
    items->addWidget(drop);
    // The chip takes what its text needs, up to the room the buttons leave.
    capsule->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    chip_ = capsule;
    contextSlot_->addWidget(capsule, 1, Qt::AlignVCenter);
    return;
  }
  if (front) {
    QLabel* over = label(QStringLiteral("Over ") + front->name, caption(), this);
    over->setObjectName(QStringLiteral("overApp"));
    setTextColor(over, secondary(this));
    contextSlot_->addWidget(over, 0, Qt::AlignVCenter);
    return;
  }
  // Nothing stands between the mark and the space; a spacer keeps the slot counted as built.
  contextSlot_->addSpacing(0);
}

// The face is written on each call, but the menu is remade only when quality, cost or latency
// differs from the stored key, because the checkmark follows those three.
void BarViewHeader::rebuildPrefer() {
  const Objective current = bar_.model().settings().objective;
  const QString face = QString::fromStdString(current.presetLabel());
  prefer_->setText(face);
  prefer_->setAccessibleName(QStringLiteral("Prefer ") + face);
  const QVariantList key{current.quality, current.cost, current.latency};
  if (property("qvnPreferKey").toList() == key && !preferMenu_->actions().isEmpty()) return;
  setProperty("qvnPreferKey", key);
  // The chosen item may be the one whose signal is running: it goes once control is back.
  for (QAction* old : preferMenu_->actions()) {
    preferMenu_->removeAction(old);
    old->deleteLater();
  }
  for (const ObjectivePreset& preset : Objective::presets()) {
    QAction* item = preferMenu_->addAction(fromView(preset.label));
    // An objective that equals no preset leaves the whole menu without a checkmark.
    if (preset.value == current) item->setIcon(Symbols::icon(Symbol("checkmark")));
    item->setProperty("qvnMarked", preset.value == current);
    const Objective chosen = preset.value;
    connect(item, &QAction::triggered, this, [this, chosen] {
      // The settings are read at the click, not when the menu was built, so a change made to
      // another setting in between is kept and only the objective is replaced.
      Settings settings = bar_.model().settings();
      settings.objective = chosen;
      // A failed save changes nothing for the person: the face keeps the settings in force.
      (void)bar_.model().save(settings);
    });
  }
}

}  // namespace qvn::app
