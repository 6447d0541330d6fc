/*
 * Shows the workspace's models in a table that can be filtered and sorted, or a placeholder when
 * nobody is signed in or there are no models. Sign-in changes, catalogue changes, typing in the
 * filter and header clicks all lead to ModelsView::refresh, which picks the page, has MainRules
 * filter and sort the cards and passes the result to ModelsTableModel. ModelsDelegate paints the
 * name and quality cells itself, while the other columns use the standard delegate with the text
 * from data(). The Refresh button only asks AppModel for new data; the table follows when its
 * signals arrive.
 */
#include "app/main/ModelsView.h"

#include "app/core/AppModel.h"
#include "app/look/Chip.h"
#include "app/look/Colors.h"
#include "app/look/GlassButton.h"
#include "app/look/PlainToolTip.h"
#include "app/look/SortHeader.h"
#include "app/look/TableColumns.h"
#include "app/look/Typography.h"
#include "app/look/WidgetKit.h"
#include "app/main/MainPage.h"
#include "qvnkit/core/Format.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace qvn::app {
namespace {

using namespace WidgetKit;

QString fromStd(const std::string& text) {
  return QString::fromStdString(text);
}

// The sum for both sides: the text is centred in its capsule, which leaves 7 to its left and 7 to
// its right.
constexpr double chipPadding = 14;
constexpr double chipHeight = 18;
constexpr double lineSpacing = 6;

// A chip drawn in place: capsule and text in the tone's colour.
void paintChip(QPainter* painter, const QPalette& palette, const QRectF& capsule,
               const QString& text, Chip::Tone tone) {
  const QColor color = Chip::color(tone, palette);
  QPainterPath path;
  // A radius of half the height makes the ends full half circles, 9 for a chip 18 high.
  path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
  painter->fillPath(path, Colors::withOpacity(color, Chip::backgroundOpacity(tone)));
  painter->setFont(Typography::caption2());
  painter->setPen(color);
  painter->drawText(capsule, Qt::AlignCenter, text);
}

}  // namespace

// ---- rows ----

void ModelsTableModel::setRows(std::vector<ModelCard> rows) {
  // A full reset, since filtering and sorting can change the number and the order of the rows at
  // once. Indexes held from before are invalid afterwards.
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

// The table is flat: a valid parent is a cell, and cells have no children. columnCount follows the
// same rule.
int ModelsTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ModelsTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : Column::columnTotal;
}

QVariant ModelsTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const ModelCard& card = rows_[static_cast<std::size_t>(index.row())];
  // Answered for any column, though only the quality cell's painting asks for it: the share of the
  // bar to fill.
  if (role == FillRole) return MainRules::qualityFill(card.quality);
  if (role == Qt::TextAlignmentRole) {
    if (index.column() == name) return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  }
  // The whole name, which the cell may elide, and the id; the platform's texts, shown through the
  // tooltip, which reads markup.
  if (role == Qt::ToolTipRole && index.column() == name) {
    return plainToolTip(fromStd(card.name) + QLatin1Char('\n') + fromStd(card.id));
  }
  // Screen readers get the same text as the cell shows, also for the two columns the delegate
  // paints itself.
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
  switch (index.column()) {
    case name:
      return fromStd(card.name);
    case input:
      return fromStd(Format::perMillion(card.inputUsdPerM));
    case output:
      return fromStd(Format::perMillion(card.outputUsdPerM));
    case context:
      return MainRules::contextCell(card.contextWindow);
    case quality:
      return MainRules::qualityCell(card.quality);
    case requests:
      return fromStd(Format::count(card.requests));
    case success:
      return MainRules::successCell(card.successRate);
    case spent:
      return fromStd(Format::usd(card.costUsd));
    default:
      return {};
  }
}

QVariant ModelsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // Indexed by Column, so the order and number of the titles must follow that enum; a column added
  // there without a title here would read past the end.
  static const char* titles[] = {"Model",   "In $/M",   "Out $/M", "Context",
                                 "Quality", "Requests", "Success", "Spent"};
  if (section < 0 || section >= Column::columnTotal) return {};
  return QString::fromLatin1(titles[section]);
}

// The header uses this to tell which columns sort, sortBy to turn a click into a key, and refresh
// in reverse, trying each column to find where the indicator belongs. A new sortable column
// therefore needs only its case here and a key in MainRules.
std::optional<MainRules::SortKey::Column> ModelsTableModel::sortColumn(int column) {
  switch (column) {
    case name:
      return MainRules::SortKey::Column::name;
    case quality:
      return MainRules::SortKey::Column::quality;
    case requests:
      return MainRules::SortKey::Column::requests;
    case spent:
      return MainRules::SortKey::Column::spent;
    default:
      return std::nullopt;
  }
}

// ---- delegate ----

ModelsDelegate::NameLine ModelsDelegate::nameLine(const ModelCard& card, double width) {
  NameLine line;
  const QFontMetricsF chipMetrics(Typography::caption2());
  double chipsWidth = 0;
  const auto add = [&](const QString& text, Chip::Tone tone) {
    // x stays 0 for now: it depends on the width of the elided name, which is known only after all
    // chips have been measured.
    line.chips.push_back({text, tone, 0, chipMetrics.horizontalAdvance(text) + chipPadding});
    chipsWidth += lineSpacing + line.chips.back().width;
  };
  if (card.reasoning) add(QStringLiteral("reasoning"), Chip::Tone::reasoning);
  if (!card.enabled) add(QStringLiteral("off"), Chip::Tone::plain);
  // The name gives way first; the chips keep their full size.
  const QFontMetricsF nameMetrics(Typography::body());
  // With a width of 200 and one chip whose text is 50 wide, the chip takes 64 and its gap 6,
  // leaving 130 for the name. A name 100 wide then puts the chip at 106, ending at 170. The lower
  // bound of 0 covers cells narrower than their chips.
  const double room = std::max(0.0, width - chipsWidth);
  line.name = nameMetrics.elidedText(fromStd(card.name), Qt::ElideRight, room);
  // Without a name the start is one gap to the left, so that the first chip lands at 0 and not at
  // 6.
  double x = line.name.isEmpty() ? -lineSpacing : nameMetrics.horizontalAdvance(line.name);
  for (NameLine::Tag& chip : line.chips) {
    x += lineSpacing;
    chip.x = x;
    x += chip.width;
  }
  return line;
}

void ModelsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
  // The cast needs the view to use ModelsTableModel directly; a proxy model in between would make
  // it invalid. The row is not checked against the size here, unlike in data().
  const auto* rows = static_cast<const ModelsTableModel*>(index.model());
  const ModelCard& card = rows->rows()[static_cast<std::size_t>(index.row())];
  const QPalette& palette = option.palette;
  if (index.column() == ModelsTableModel::name) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // These margins, 6 at the sides and 4 above and below, are the 12 and 8 that sizeHint adds;
    // change them together.
    const QRect area = option.rect.adjusted(6, 4, -6, -4);
    const QFont body = Typography::body();
    const QFont small = Typography::caption2();
    const QFontMetrics bodyMetrics(body);
    // At least the height of a chip, so that a small body font does not let the capsules run into
    // the second line.
    const int firstHeight = std::max(bodyMetrics.height(), 18);
    painter->setFont(body);
    painter->setPen(palette.color(QPalette::Text));
    const NameLine line = nameLine(card, area.width());
    // Chips are not shortened, so in a very narrow column they can reach past the cell; the clip
    // keeps them out of the next one.
    painter->setClipRect(option.rect);
    painter->drawText(QRect(area.left(), area.top(), area.width(), firstHeight),
                      Qt::AlignLeft | Qt::AlignVCenter, line.name);
    const double middle = area.top() + firstHeight / 2.0;
    for (const NameLine::Tag& chip : line.chips) {
      paintChip(painter, palette,
                QRectF(area.left() + chip.x, middle - chipHeight / 2, chip.width, chipHeight),
                chip.text, chip.tone);
    }
    painter->setFont(small);
    painter->setPen(Colors::secondaryText(palette));
    // The second line has the full width to itself, as the chips sit on the first. A model without
    // a vendor shows its id here.
    painter->drawText(QRect(area.left(), area.top() + firstHeight + 1, area.width(),
                            QFontMetrics(small).height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(small).elidedText(fromStd(card.vendor.value_or(card.id)),
                                                     Qt::ElideRight, area.width()));
    painter->restore();
    return;
  }
  if (index.column() == ModelsTableModel::quality) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QString text = index.data(Qt::DisplayRole).toString();
    const QFont small = Typography::caption2();
    const double fill = index.data(ModelsTableModel::FillRole).toDouble();
    const double textWidth = QFontMetricsF(small).horizontalAdvance(text);
    // Bar, gap and figure are centred as one group. A figure 24 wide gives a total of 90, so the
    // bar starts 45 left of the centre and the text 66 after that, just past the bar and the gap.
    const double total = 60 + 6 + textWidth;
    const double left = option.rect.center().x() - total / 2;
    const QRectF track(left, option.rect.center().y() - 2, 60, 4);
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, 2, 2);
    painter->fillPath(trackPath, Colors::withOpacity(palette.color(QPalette::Text), 0.12));
    QPainterPath fillPath;
    // A fill of 0.5 covers 30 of the 60. The value is not limited here, so qualityFill has to stay
    // between 0 and 1 for the bar to keep inside its track.
    fillPath.addRoundedRect(QRectF(track.topLeft(), QSizeF(60 * fill, 4)), 2, 2);
    painter->fillPath(fillPath, Colors::clay(palette));
    painter->setFont(small);
    painter->setPen(palette.color(QPalette::Text));
    painter->drawText(QRectF(left + 66, option.rect.top(), textWidth + 2, option.rect.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, text);
    painter->restore();
    return;
  }
  QStyledItemDelegate::paint(painter, option, index);
}

QSize ModelsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  if (index.column() == ModelsTableModel::name) {
    // The whole name and its chips, or the vendor line under them if that is wider.
    const auto* rows = static_cast<const ModelsTableModel*>(index.model());
    const ModelCard& card = rows->rows()[static_cast<std::size_t>(index.row())];
    // With unlimited room nothing is elided, so the chips sit where the full name would put them,
    // and the end of the last chip is the width of the whole line.
    const NameLine line = nameLine(card, std::numeric_limits<double>::max());
    double width = QFontMetricsF(Typography::body()).horizontalAdvance(line.name);
    if (!line.chips.empty()) width = line.chips.back().x + line.chips.back().width;
    width = std::max(width, QFontMetricsF(Typography::caption2())
                                .horizontalAdvance(fromStd(card.vendor.value_or(card.id))));
    // Limited before the cast, as a double too large for int has no defined conversion. A width of
    // 300.2 becomes 301 and then 313 with the margins; one of 500 becomes 512 and is cut to 420.
    size.setWidth(std::min(static_cast<int>(std::min(std::ceil(width), 1e6)) + 12, nameWidthLimit));
  }
  // Mirrors paint: first line, a gap of 1, second line and the margins. With a body height of 17
  // and a caption height of 13 this is 18 + 1 + 13 + 8 = 40.
  const int twoLines = std::max(QFontMetrics(Typography::body()).height(), 18) + 1 +
                       QFontMetrics(Typography::caption2()).height() + 8;
  size.setHeight(std::max(size.height(), twoLines));
  return size;
}

// ---- the page ----

ModelsView::ModelsView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* header = new QWidget(this);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(20, 12, 20, 4);
  headerRow->setSpacing(8);
  headerRow->addWidget(label(QStringLiteral("Models"), semibold(systemSize(15)), header));
  headerRow->addStretch(1);
  filter_ = new QLineEdit(header);
  filter_->setPlaceholderText(QStringLiteral("Filter models"));
  filter_->setAccessibleName(filter_->placeholderText());
  filter_->setClearButtonEnabled(true);
  // The clear button is a child that QLineEdit creates when the button is enabled, so this search
  // has to come after that call.
  for (QToolButton* clear : filter_->findChildren<QToolButton*>()) {
    clear->setAccessibleName(QStringLiteral("Clear the filter"));
  }
  filter_->setFixedWidth(220);
  connect(filter_, &QLineEdit::textChanged, this, &ModelsView::refresh);
  headerRow->addWidget(filter_);
  refresh_ = new QPushButton(QStringLiteral("Refresh"), header);
  setSymbol(refresh_, Symbol("arrow.clockwise"));
  glassButton(refresh_, false);
  connect(refresh_, &QPushButton::clicked, this, [this] { model_.refreshAll(); });
  headerRow->addWidget(refresh_);
  outer->addWidget(header);

  auto* body = new QWidget(this);
  body->setContentsMargins(20, 8, 20, 20);
  stack_ = new QStackedLayout(body);
  signedOut_ = MainPage::placeholder(
      QStringLiteral("Sign in to see the catalogue"), Symbol("cpu"),
      QStringLiteral("The models the router can pick for your workspace, their prices and how "
                     "they have done lately."),
      body);
  empty_ = MainPage::placeholder(QStringLiteral("No models yet"), Symbol("cpu"),
                                 QStringLiteral("The workspace's catalogue is empty or still "
                                                "loading."),
                                 body);
  rows_ = new ModelsTableModel(this);
  table_ = new QTableView(body);
  // The headings of the sortable columns sort by keyboard too.
  table_->setHorizontalHeader(new SortHeader(
      [](int column) { return ModelsTableModel::sortColumn(column).has_value(); }, table_));
  table_->setAccessibleName(QStringLiteral("Models"));
  table_->setModel(rows_);
  // A view does not own its delegate; the parent given here is what deletes it.
  table_->setItemDelegate(new ModelsDelegate(table_));
  // The delegate paints no selected or focused look for its two columns, which fits a table whose
  // cells can be neither selected nor focused.
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setFocusPolicy(Qt::NoFocus);
  table_->setShowGrid(false);
  table_->setWordWrap(false);
  table_->setFrameShape(QFrame::NoFrame);
  table_->verticalHeader()->hide();
  // Row heights come from the delegate's sizeHint, which makes room for the two lines of the name
  // cell.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // Fetched after the SortHeader is installed; settings made on the earlier header would be lost
  // with it.
  QHeaderView* columns = table_->horizontalHeader();
  columns->setSectionsClickable(true);
  columns->setSortIndicatorShown(true);
  // The names get the room first: a window too narrow for every column scrolls sideways.
  TableColumns::fit(table_, {0, 80, 80, 70, 110, 80, 70, 80}, ModelsTableModel::name);
  connect(columns, &QHeaderView::sectionClicked, this, &ModelsView::sortBy);
  stack_->addWidget(signedOut_);
  stack_->addWidget(empty_);
  stack_->addWidget(table_);
  outer->addWidget(body, 1);

  connect(&model_, &AppModel::authChanged, this, &ModelsView::refresh);
  connect(&model_, &AppModel::modelsChanged, this, &ModelsView::refresh);
  // The first fill comes last, because refresh touches the stack, the filter, the table and its
  // rows, which must all exist by then.
  refresh();
}

void ModelsView::sortBy(int column) {
  const auto key = ModelsTableModel::sortColumn(column);
  if (!key) {
    refresh();  // puts the indicator back on the column that sorts
    return;
  }
  // The returned list must hold at least one key, since refresh reads its front without a check.
  sort_ = MainRules::clickSort(sort_, *key);
  refresh();
}

QString ModelsView::shownState() const {
  if (stack_->currentWidget() == signedOut_) return QStringLiteral("signedOut");
  if (stack_->currentWidget() == empty_) return QStringLiteral("empty");
  return QStringLiteral("table");
}

void ModelsView::refresh() {
  // Being signed out comes first, even if models are still held. The filter field is hidden with
  // either placeholder but keeps its text, which applies again once the table is back.
  if (!model_.auth()) {
    stack_->setCurrentWidget(signedOut_);
    filter_->setVisible(false);
    return;
  }
  // Tests the whole catalogue and not the filtered rows: a filter that matches nothing leaves an
  // empty table with the field still visible, so the text can be changed.
  if (model_.models().empty()) {
    stack_->setCurrentWidget(empty_);
    filter_->setVisible(false);
    return;
  }
  stack_->setCurrentWidget(table_);
  filter_->setVisible(true);
  auto rows = MainRules::modelRows(model_.models(), filter_->text(), sort_);
  // Equal rows are left alone, because a reset makes the view rebuild itself for nothing, for
  // example when a refresh brings the same catalogue.
  if (rows != rows_->rows()) rows_->setRows(std::move(rows));
  const MainRules::SortKey& first = sort_.front();
  // Requests is the fallback if no column stands for the leading key. Otherwise the loop finds it:
  // a leading key of spent gives column 7.
  int column = ModelsTableModel::requests;
  for (int c = 0; c < ModelsTableModel::columnTotal; ++c) {
    if (ModelsTableModel::sortColumn(c) == first.column) column = c;
  }
  // QHeaderView moves its indicator by itself on a click, so it is set on each pass through here,
  // even when the rows did not change.
  table_->horizontalHeader()->setSortIndicator(
      column, first.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

}  // namespace qvn::app
