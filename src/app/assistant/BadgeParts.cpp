/*
 * Turns one snapshot of the assistant's state into widgets: a collapsed row, or a card with a
 * header, an optional failure notice, a scrolling list and a footer. BadgeRules decides the texts,
 * the colours and which controls a row gets; the code here lays them out and connects clicks to
 * BadgeActions. The state is read only while the widgets are built, and click handlers keep copies
 * of the values they need, so a changed state calls for newly built widgets. The handlers hold the
 * actions object by reference, so it must outlive the widgets.
 */
#include "app/assistant/BadgeParts.h"

#include "app/assistant/BadgeActions.h"
#include "app/assistant/BadgeMenu.h"
#include "app/look/BrandMark.h"
#include "app/look/GlassButton.h"
#include "app/look/PlainToolTip.h"
#include "app/look/Symbols.h"
#include "app/look/Typography.h"
#include "app/look/WidgetKit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qvn::app::BadgeParts {
namespace {

using namespace WidgetKit;
using BadgeRules::fromUtf8;

// The side of the square check and warning symbols; no font is set from it.
constexpr int smallFontPoints = 11;

// Records the colour's name on the widget as a property. It paints nothing by itself: the visible
// colour comes from resolve(), so the two have to be given the same BadgeColor.
void setColorName(QWidget* widget, BadgeColor color) {
  widget->setProperty("qvnBadgeColor", QString::fromLatin1(toString(color)));
}

// A small control: the caption size, as the desktop draws its small buttons.
void makeSmall(QAbstractButton* button) {
  button->setFont(caption());
  // With this policy neither Tab nor a click gives the button the focus, so pressing it leaves the
  // focus where it was.
  button->setFocusPolicy(Qt::NoFocus);
  button->setCursor(Qt::PointingHandCursor);
}

// Digits of one width, so a count that changes does not shift the pill.
QFont monospacedDigits(const QFont& size) {
  QFont font = Typography::monospaced(size);
  // The weight is carried over from the given font, so a semibold caption stays semibold whatever
  // weight the monospaced font comes with.
  font.setWeight(size.weight());
  return font;
}

QPushButton* plainButton(const QString& title, QWidget* parent) {
  // A button reads a single `&` as the mark of a shortcut key, so the title is escaped first;
  // callers pass plain text and must not escape it themselves.
  auto* button = new QPushButton(BadgeRules::literalTitle(title), parent);
  makeSmall(button);
  return button;
}

QPushButton* borderless(const QString& title, QWidget* parent) {
  auto* button = plainButton(title, parent);
  button->setFlat(true);
  // A flat button may still draw its surface while pressed; the style sheet removes the border in
  // every state and narrows the side padding to 2 pixels.
  button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0 2px; }"));
  return button;
}

QLabel* secondaryLabel(const QString& text, const QFont& font, QWidget* parent) {
  QLabel* shown = label(text, font, parent);
  setTextColor(shown, secondary(shown));
  return shown;
}

// Returns the label it was given, so the call can wrap the expression that creates it.
QLabel* wrapping(QLabel* shown) {
  shown->setWordWrap(true);
  shown->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Its height follows its width, or a row narrowed by the list's scroll bar cuts its last lines.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  // setSizePolicy replaces the label's whole policy, and a newly made one has this flag off, so it
  // must be set here even though word wrap is already on.
  policy.setHeightForWidth(true);
  shown->setSizePolicy(policy);
  return shown;
}

// A widget standing `top` points lower than its neighbours, so it sits level with a first line.
QWidget* lowered(QWidget* inner, int top, int width, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, top, 0, 0);
  layout->setSpacing(0);
  // The layout makes `box` the parent of `inner`, so callers may create `inner` without a parent.
  layout->addWidget(inner, 0, Qt::AlignHCenter | Qt::AlignTop);
  // The stretch takes up extra height, so the widget stays `top` points from the upper edge when
  // the row grows taller.
  layout->addStretch(1);
  // A width of 0 leaves the box as wide as its content; a positive one fixes a column.
  if (width > 0) box->setFixedWidth(width);
  return box;
}

}  // namespace

Dot::Dot(BadgeColor color, double diameter, QWidget* parent)
    : QWidget(parent), color_(color), diameter_(diameter) {
  // The widget's side is a whole number while the circle is drawn at the full diameter, so
  // diameters should be whole. The callers here pass 6 and 8.
  const int side = static_cast<int>(diameter);
  setFixedSize(side, side);
  setColorName(this, color);
}

void Dot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // Resolved at each paint, so the dot takes up a changed palette the next time it is drawn.
  painter.setBrush(resolve(color_, palette()));
  painter.drawEllipse(QRectF(0, 0, diameter_, diameter_));
}

QLabel* symbol(Symbol name, BadgeColor color, int size, QWidget* parent) {
  auto* shown = new QLabel(parent);
  shown->setProperty("qvnSymbol", name.text());
  setColorName(shown, color);
  // Unlike Dot, the colour is fixed here: it is resolved once from the label's palette and goes
  // into the pixmap, so a later palette change needs a new symbol.
  const QIcon icon = Symbols::icon(name, resolve(color, shown->palette()));
  shown->setPixmap(icon.pixmap(size, size));
  // Keeps the square even when the icon can supply only a smaller pixmap, so neighbours in a row
  // do not shift.
  shown->setFixedSize(size, size);
  return shown;
}

// Builds the row from left to right: the lead, then the outcome or the count, then Undo. Nothing
// updates these children afterwards; another state needs another Pill.
Pill::Pill(const BadgeState& state, BadgeActions& actions, QWidget* parent)
    : QAbstractButton(parent) {
  setObjectName(QStringLiteral("pill"));
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(height);
  setPlainToolTip(this, BadgeRules::pillHelp(state));
  setAccessibleName(QStringLiteral("Writing assistant"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 0, 10, 0);
  row->setSpacing(6);
  row->setAlignment(Qt::AlignVCenter);

  const BadgeRules::PillContent content = BadgeRules::pillContent(state);
  const BadgeColor tint = BadgeRules::tint(state);
  // Every case below must set this, as it is used right after the switch. A new Lead value needs a
  // case of its own here.
  QWidget* lead = nullptr;
  switch (content.lead) {
    case BadgeRules::PillContent::Lead::progress: {
      auto* busy = new QProgressBar(this);
      busy->setRange(0, 0);  // indeterminate
      busy->setTextVisible(false);
      busy->setFixedSize(18, 6);
      busy->setAccessibleName(QStringLiteral("Checking"));
      lead = busy;
      break;
    }
    case BadgeRules::PillContent::Lead::check:
      lead = symbol(Symbol("checkmark"), tint, smallFontPoints, this);
      break;
    case BadgeRules::PillContent::Lead::warning:
      lead = symbol(Symbol("exclamationmark.triangle"), tint, smallFontPoints, this);
      break;
    case BadgeRules::PillContent::Lead::dot:
      lead = new Dot(tint, 8, this);
      break;
  }
  lead->setObjectName(QStringLiteral("lead"));
  row->addWidget(lead, 0, Qt::AlignVCenter);
  // pillContent sets the label for an applied status and the count for idle or issues, so a pill
  // shows at most one of the two.
  if (content.label) {
    QLabel* outcome = secondaryLabel(*content.label, caption(), this);
    outcome->setObjectName(QStringLiteral("outcome"));
    row->addWidget(outcome, 0, Qt::AlignVCenter);
  }
  if (content.count) {
    QLabel* count = label(*content.count, monospacedDigits(semibold(caption())), this);
    count->setObjectName(QStringLiteral("count"));
    row->addWidget(count, 0, Qt::AlignVCenter);
  }
  if (content.undo) {
    QPushButton* undo = linkButton(QStringLiteral("Undo"), this);
    undo->setObjectName(QStringLiteral("undo"));
    // The undo button takes its own mouse presses, so clicking it does not also click the pill
    // around it and open the card.
    connect(undo, &QPushButton::clicked, this, [&actions] { actions.undo(); });
    row->addWidget(undo, 0, Qt::AlignVCenter);
  }
  // Both values are copied because the handler runs after the constructor's `state` reference may
  // be gone. The click asks for the opposite of the expansion seen at building time: a pill made
  // from a collapsed state with 2 items calls setExpanded(true), and one without items calls
  // nothing.
  const bool hasItems = state.itemCount() > 0;
  const bool expanded = state.expanded;
  connect(this, &QAbstractButton::clicked, this, [&actions, hasItems, expanded] {
    if (hasItems) actions.setExpanded(!expanded);
  });
}

QSize Pill::sizeHint() const {
  // The layout's hint already contains the 10-point margins at both sides. Only the width is taken
  // from it; the height stays 28 whatever the content would like. The 24 serves only a pill
  // without a layout.
  const QSize inner = layout() ? layout()->sizeHint() : QSize(24, height);
  return {inner.width(), height};
}

// QAbstractButton leaves paintEvent pure virtual, so the class needs this override even to draw
// nothing.
void Pill::paintEvent(QPaintEvent*) {
  // A plain button: the glass behind it is its only surface.
}

// Lays out a coloured dot, the text column and one control from left to right. Without a parent
// the caller owns the returned row until a layout or another widget takes it.
QWidget* findingRow(const WritingFinding& finding, BadgeActions& actions, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("finding"));
  row->setProperty("qvnFindingId", fromUtf8(finding.id()));
  row->setAccessibleName(BadgeRules::findingLabel(finding));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(8);
  layout->setAlignment(Qt::AlignTop);

  // Created without a parent because lowered() puts it in a box. With 6 points above it and a
  // diameter of 6, its centre lies 9 points below the top of that box.
  auto* dot = new Dot(BadgeRules::findingColor(finding.kind), 6);
  dot->setObjectName(QStringLiteral("dot"));
  layout->addWidget(lowered(dot, 6, 0, row), 0, Qt::AlignTop);

  auto* text = new QWidget(row);
  auto* column = new QVBoxLayout(text);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* change = new QWidget(text);
  auto* changeRow = new QHBoxLayout(change);
  changeRow->setContentsMargins(0, 0, 0, 0);
  changeRow->setSpacing(4);
  QFont originalFont = callout();
  // The original is struck out only when something replaces it; a finding without a replacement
  // shows its text unmarked.
  originalFont.setStrikeOut(finding.replacement.has_value());
  // Only the label gets the display form, which shortens long text and makes blank text visible.
  // The handlers below work on the finding itself, with its full text.
  QLabel* original =
      secondaryLabel(BadgeRules::displayForm(fromUtf8(finding.original)), originalFont, change);
  original->setObjectName(QStringLiteral("original"));
  changeRow->addWidget(original, 0, Qt::AlignVCenter);
  if (finding.replacement) {
    QLabel* arrow = symbol(Symbol("arrow.right"), BadgeColor::secondary, 10, change);
    arrow->setObjectName(QStringLiteral("arrow"));
    changeRow->addWidget(arrow, 0, Qt::AlignVCenter);
    QLabel* replacement =
        label(BadgeRules::displayForm(fromUtf8(*finding.replacement)), semibold(callout()), change);
    replacement->setObjectName(QStringLiteral("replacement"));
    changeRow->addWidget(replacement, 0, Qt::AlignVCenter);
  }
  // Keeps the original, the arrow and the replacement together at the left instead of spreading
  // them over the column.
  changeRow->addStretch(1);
  column->addWidget(change);
  QLabel* message = wrapping(secondaryLabel(fromUtf8(finding.message), caption(), text));
  message->setObjectName(QStringLiteral("message"));
  column->addWidget(message);
  // The text column is the only part with a stretch factor, so it takes the spare width and the
  // control ends up at the right edge.
  layout->addWidget(text, 1);
  layout->addSpacing(4);

  // A replacement with at least two choices gets Fix and an arrow with a menu, a replacement with
  // fewer gets Fix alone, and a finding without one can only be dismissed.
  switch (BadgeRules::findingControl(finding)) {
    case BadgeRules::FindingControl::menu: {
      auto* split = new QWidget(row);
      auto* pair = new QHBoxLayout(split);
      pair->setContentsMargins(0, 0, 0, 0);
      pair->setSpacing(0);
      QPushButton* fix = plainButton(QStringLiteral("Fix"), split);
      fix->setObjectName(QStringLiteral("fix"));
      fix->setAccessibleName(BadgeRules::fixName(finding));
      // The finding is captured by value: the click comes long after this function has returned,
      // when the caller's object may no longer exist. Fix applies the replacement the finding
      // already carries.
      QObject::connect(fix, &QPushButton::clicked, fix,
                       [&actions, finding] { actions.apply(finding); });
      auto* more = new QToolButton(split);
      more->setObjectName(QStringLiteral("fixMenu"));
      more->setArrowType(Qt::DownArrow);
      more->setFocusPolicy(Qt::NoFocus);
      more->setAccessibleName(BadgeRules::moreFixesName(finding));
      // Gives the arrow the height of Fix, so that with the zero spacing the two read as one split
      // control.
      more->setFixedHeight(fix->sizeHint().height());
      auto* menu = new BadgeMenu(more);
      for (const std::string& choice : finding.choices) {
        // Each item gets its own copy of the finding with the replacement swapped, so every pick
        // goes through the same apply(). For "teh" with the choices "the" and "tea", the second
        // item applies a finding whose replacement is "tea".
        WritingFinding chosen = finding;
        chosen.replacement = choice;
        menu->addItem(fromUtf8(choice), [&actions, chosen] { actions.apply(chosen); });
      }
      menu->addSeparator();
      menu->addItem(BadgeRules::ignoreTitle(finding),
                    [&actions, finding] { actions.ignore(finding); });
      QObject::connect(more, &QToolButton::clicked, menu, &BadgeMenu::toggle);
      pair->addWidget(fix);
      pair->addWidget(more);
      layout->addWidget(split, 0, Qt::AlignTop);
      break;
    }
    case BadgeRules::FindingControl::fix: {
      QPushButton* fix = plainButton(QStringLiteral("Fix"), row);
      fix->setObjectName(QStringLiteral("fix"));
      fix->setAccessibleName(BadgeRules::fixName(finding));
      QObject::connect(fix, &QPushButton::clicked, fix,
                       [&actions, finding] { actions.apply(finding); });
      layout->addWidget(fix, 0, Qt::AlignTop);
      break;
    }
    case BadgeRules::FindingControl::dismiss: {
      QPushButton* dismiss = borderless(QStringLiteral("Dismiss"), row);
      dismiss->setObjectName(QStringLiteral("dismiss"));
      dismiss->setAccessibleName(BadgeRules::dismissFindingName(finding));
      // Dismissing a finding is the same request as the Ignore item of the menu above: both call
      // ignore() with the whole finding.
      QObject::connect(dismiss, &QPushButton::clicked, dismiss,
                       [&actions, finding] { actions.ignore(finding); });
      layout->addWidget(dismiss, 0, Qt::AlignTop);
      break;
    }
  }
  return row;
}

// Lays out an icon, the title over the detail, an action button if the insight has one, and a
// dismiss button. As with findingRow, the parent or else the caller owns the result.
QWidget* insightRow(const Insight& insight, BadgeActions& actions, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("insight"));
  row->setProperty("qvnInsightId", fromUtf8(insight.id()));
  row->setAccessibleName(BadgeRules::insightLabel(insight));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(8);
  // The icon and the action keep to the top one by one: the text takes the row's whole height.

  QWidget* icon = nullptr;
  const auto symbolName = BadgeRules::insightSymbol(insight.kind);
  // A kind without a symbol, which is cost, shows the brand mark instead.
  if (!symbolName) {
    icon = new BrandMark(14, false);
  } else {
    icon = symbol(*symbolName, BadgeRules::color(insight.kind), 12);
  }
  icon->setObjectName(QStringLiteral("icon"));
  // The box is 14 wide for both sorts of icon, so the titles of all insight rows start at the same
  // place; a 12-point symbol stands centred with 1 point at each side.
  layout->addWidget(lowered(icon, 3, 14, row), 0, Qt::AlignTop);

  auto* text = new QWidget(row);
  auto* column = new QVBoxLayout(text);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  QLabel* title = wrapping(label(fromUtf8(insight.title), medium(callout()), text));
  title->setObjectName(QStringLiteral("title"));
  // At most two lines: the rest is cut off.
  title->setMaximumHeight(2 * title->fontMetrics().lineSpacing());
  column->addWidget(title);
  QLabel* detail = wrapping(secondaryLabel(fromUtf8(insight.detail), caption(), text));
  detail->setObjectName(QStringLiteral("detail"));
  column->addWidget(detail);
  layout->addWidget(text, 1);
  layout->addSpacing(4);

  // An insight whose action is None gets no action button and keeps only its dismiss button.
  if (!std::holds_alternative<Insight::None>(insight.action)) {
    QPushButton* act = plainButton(fromUtf8(std::string(insight.actionLabel())), row);
    act->setObjectName(QStringLiteral("action"));
    act->setAccessibleName(BadgeRules::insightActionName(insight));
    glassButton(act, true);
    const BadgeColor tint = BadgeRules::insightActionColor(insight.kind);
    setColorName(act, tint);
    // The tint goes into the button's own copy of the palette, under the Button role; it is the
    // same colour that the property names.
    QPalette palette = act->palette();
    palette.setColor(QPalette::Button, resolve(tint, palette));
    act->setPalette(palette);
    QObject::connect(act, &QPushButton::clicked, act, [&actions, insight] {
      // The alternative held by `action` decides the call: Redact passes its types and the
      // insight, Ask passes its prompt, Route passes nothing. The pointers refer to the handler's
      // own copy of the insight. A new alternative needs a branch here, or its button does
      // nothing.
      if (const auto* redact = std::get_if<Insight::Redact>(&insight.action)) {
        actions.redact(redact->types, insight);
      } else if (const auto* ask = std::get_if<Insight::Ask>(&insight.action)) {
        actions.ask(fromUtf8(ask->prompt));
      } else if (std::holds_alternative<Insight::Route>(insight.action)) {
        actions.route();
      }
    });
    layout->addWidget(act, 0, Qt::AlignTop);
  }
  QToolButton* dismiss = iconButton(Symbol("xmark"), QString(), QStringLiteral("Dismiss"), row);
  dismiss->setObjectName(QStringLiteral("dismiss"));
  dismiss->setAccessibleName(BadgeRules::dismissInsightName(insight));
  dismiss->setFont(caption2());
  QObject::connect(dismiss, &QToolButton::clicked, dismiss,
                   [&actions, insight] { actions.dismiss(insight); });
  layout->addWidget(dismiss, 0, Qt::AlignTop);
  return row;
}

// Stacks header, failure notice, list and footer from top to bottom. The width is fixed first
// because the height of the list is measured against it further down.
QWidget* card(const BadgeState& state, BadgeActions& actions, QWidget* parent) {
  auto* card = new QWidget(parent);
  card->setObjectName(QStringLiteral("card"));
  card->setFixedWidth(cardWidth);
  auto* stack = new QVBoxLayout(card);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);

  // Header.
  auto* header = new QWidget(card);
  header->setObjectName(QStringLiteral("header"));
  setTextColor(header, secondary(header));
  auto* top = new QHBoxLayout(header);
  top->setContentsMargins(12, 10, 12, 6);
  top->setSpacing(8);
  // Uses the same rule as the pill's lead, so the colour stays the same when the badge opens.
  auto* tint = new Dot(BadgeRules::tint(state), 8, header);
  tint->setObjectName(QStringLiteral("tint"));
  top->addWidget(tint, 0, Qt::AlignVCenter);
  QLabel* count = label(BadgeRules::headerText(state), semibold(caption()), header);
  count->setObjectName(QStringLiteral("count"));
  top->addWidget(count, 0, Qt::AlignVCenter);
  if (state.appName) {
    const QString text = QStringLiteral("· ") + *state.appName;
    QLabel* app = secondaryLabel(text, caption(), header);
    app->setObjectName(QStringLiteral("app"));
    // The tool tip keeps the whole name, since the label itself is cut at 160 points.
    setPlainToolTip(app, *state.appName);
    // One line: a long name is cut with an ellipsis.
    app->setText(app->fontMetrics().elidedText(text, Qt::ElideRight, 160));
    top->addWidget(app, 0, Qt::AlignVCenter);
  }
  top->addStretch(1);
  top->addSpacing(8);
  QToolButton* more =
      iconButton(Symbol("ellipsis.circle"), QString(), QStringLiteral("More"), header);
  more->setObjectName(QStringLiteral("more"));
  auto* menu = new BadgeMenu(more);
  // Without an app name there is nothing to exclude, so the menu starts with the settings item.
  if (state.appName) {
    const QString app = *state.appName;
    menu->addItem(QStringLiteral("Never check ") + app,
                  [&actions, app] { actions.neverCheck(app); });
  }
  menu->addItem(QStringLiteral("Writing settings\u2026"), [&actions] { actions.openSettings(); });
  menu->addItem(QStringLiteral("Turn the assistant off"), [&actions] { actions.turnOff(); });
  QObject::connect(more, &QToolButton::clicked, menu, &BadgeMenu::toggle);
  top->addWidget(more, 0, Qt::AlignVCenter);
  QToolButton* collapse =
      iconButton(Symbol("xmark"), QString(), QStringLiteral("Collapse"), header);
  collapse->setObjectName(QStringLiteral("collapse"));
  QObject::connect(collapse, &QToolButton::clicked, collapse,
                   [&actions] { actions.setExpanded(false); });
  top->addWidget(collapse, 0, Qt::AlignVCenter);
  stack->addWidget(header);

  // A write that failed, said while the card is open: which one and why.
  if (const auto failure = BadgeRules::failureLine(state)) {
    auto* notice = new QWidget(card);
    notice->setObjectName(QStringLiteral("failure"));
    auto* line = new QHBoxLayout(notice);
    line->setContentsMargins(12, 0, 12, 6);
    line->setSpacing(6);
    // Always red, while the text beside it comes from failureLine; the box sets the mark 1 point
    // lower than the top of the text.
    QLabel* mark =
        symbol(Symbol("exclamationmark.triangle"), BadgeColor::red, smallFontPoints, notice);
    line->addWidget(lowered(mark, 1, 0, notice), 0, Qt::AlignTop);
    QLabel* text = wrapping(label(*failure, caption(), notice));
    text->setObjectName(QStringLiteral("failureText"));
    line->addWidget(text, 1);
    notice->setAccessibleName(*failure);
    stack->addWidget(notice);
  }

  // The list.
  auto* area = new QScrollArea(card);
  area->setObjectName(QStringLiteral("list"));
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Makes the rows follow the width of the viewport, so the wrapped texts break to fit instead of
  // running out of sight; there is no horizontal scroll bar to reach them.
  area->setWidgetResizable(true);
  area->viewport()->setAutoFillBackground(false);
  WidgetKit::scrollsToFocus(area);
  // Made without a parent; setWidget below hands it to the scroll area, which then owns it and
  // every row in it.
  auto* rows = new QWidget;
  rows->setObjectName(QStringLiteral("rows"));
  rows->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(rows);
  column->setContentsMargins(8, 0, 8, 0);
  column->setSpacing(4);
  for (const Insight& insight : state.insights)
    column->addWidget(insightRow(insight, actions, rows));
  if (BadgeRules::showsDivider(state)) {
    auto* divider = new QFrame(rows);
    divider->setObjectName(QStringLiteral("divider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setContentsMargins(0, 2, 0, 2);
    // The margins of 2 above and 2 below leave 1 point for the line.
    divider->setFixedHeight(5);
    column->addWidget(divider);
  }
  for (const WritingFinding& finding : state.findings) {
    column->addWidget(findingRow(finding, actions, rows));
  }
  column->addStretch(1);
  area->setWidget(rows);
  // Applies styles and fonts to the rows before they are measured; heights taken from unpolished
  // widgets could differ from the ones shown.
  rows->ensurePolished();
  // Wrapped text has a height only for a given width, so the rows are measured at the card's width
  // of 360; the plain hint serves when nothing in them wraps. Rows needing 180 give a list 180
  // high, rows needing 400 give 260 and a scroll bar.
  const int natural =
      rows->hasHeightForWidth() ? rows->heightForWidth(cardWidth) : rows->sizeHint().height();
  // Exactly as tall as the rows until they need more than the limit; then it scrolls.
  area->setFixedHeight(std::clamp(natural, 0, listMaxHeight));
  stack->addWidget(area);

  // Footer.
  auto* footer = new QWidget(card);
  footer->setObjectName(QStringLiteral("footer"));
  auto* bottom = new QHBoxLayout(footer);
  bottom->setContentsMargins(12, 10, 12, 10);
  bottom->setSpacing(8);
  // Left out when no finding has a replacement, as there would be nothing to apply.
  if (BadgeRules::offersFixAll(state.findings)) {
    QPushButton* fixAll = plainButton(QStringLiteral("Fix all"), footer);
    fixAll->setObjectName(QStringLiteral("fixAll"));
    glassButton(fixAll, true);
    QObject::connect(fixAll, &QPushButton::clicked, fixAll, [&actions] { actions.applyAll(); });
    bottom->addWidget(fixAll);
  }
  // Offered whatever the state holds, since it works on the whole text and not on the findings.
  QPushButton* improve = plainButton(QStringLiteral("Improve with AI"), footer);
  improve->setObjectName(QStringLiteral("improve"));
  improve->setProperty("qvnSymbol", QStringLiteral("sparkles"));
  improve->setIcon(Symbols::icon(Symbol("sparkles")));
  improve->setToolTip(
      QStringLiteral("Send the text to the router and put the answer back into the field"));
  glassButton(improve, false);
  QObject::connect(improve, &QPushButton::clicked, improve, [&actions] { actions.improve(); });
  bottom->addWidget(improve);
  bottom->addStretch(1);
  // Depends on canUndo alone, whereas the pill offers Undo only while its status is applied. An
  // open card can therefore still undo after the status has moved on.
  if (state.canUndo) {
    QPushButton* undo = borderless(QStringLiteral("Undo"), footer);
    undo->setObjectName(QStringLiteral("undo"));
    QObject::connect(undo, &QPushButton::clicked, undo, [&actions] { actions.undo(); });
    bottom->addWidget(undo);
  }
  stack->addWidget(footer);
  return card;
}

}  // namespace qvn::app::BadgeParts
