#include "app/look/TableColumns.h"

#include <QAbstractItemDelegate>
#include <QEvent>
#include <QHeaderView>
#include <QObject>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <algorithm>
#include <numeric>

namespace qvn::app::TableColumns {

namespace {

int cellWidth(const QTableView* table, const QModelIndex& index) {
  QStyleOptionViewItem option;
  option.initFrom(table);
  if (const QVariant font = index.data(Qt::FontRole); font.isValid()) {
    option.font = font.value<QFont>();
    option.fontMetrics = QFontMetrics(option.font);
  }
  return table->itemDelegateForIndex(index)->sizeHint(option, index).width();
}

// Keeps the columns of one table fitted: what each column's texts need is measured when the rows
// change, and the widths are shared out again when the table's width changes.
class Fitter : public QObject {
 public:
  Fitter(QTableView* table, std::vector<int> least, int names)
      : QObject(table),
        table_(table),
        viewport_(table->viewport()),
        least_(std::move(least)),
        names_(names) {
    QHeaderView* header = table_->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setStretchLastSection(false);
    viewport_->installEventFilter(this);
    QAbstractItemModel* model = table_->model();
    connect(model, &QAbstractItemModel::modelReset, this, &Fitter::measureAll);
    connect(model, &QAbstractItemModel::layoutChanged, this, &Fitter::measureAll);
    connect(model, &QAbstractItemModel::rowsInserted, this, &Fitter::measureAll);
    connect(model, &QAbstractItemModel::dataChanged, this, &Fitter::measureCells);
    measureAll();
  }

 protected:
  // The viewport still sends events while the table is being destroyed, when the table is no
  // longer a table and must not be called: the filter knows the viewport by the pointer it kept
  // and calls into the table for resizes only, which destruction does not send.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == viewport_ && event->type() == QEvent::Resize) share();
    return false;
  }

 private:
  int least(int column) const {
    return column < static_cast<int>(least_.size()) ? least_[static_cast<std::size_t>(column)] : 0;
  }

  // Measuring a column lays out the text of each of its cells: a change measures only the cells
  // it touched.
  void measureAll() {
    const int columns = table_->model()->columnCount();
    need_.assign(static_cast<std::size_t>(std::max(columns, 0)), 0);
    for (int column = 0; column < columns; ++column) {
      need_[static_cast<std::size_t>(column)] = neededWidth(table_, column);
    }
    share();
  }

  // A changed cell widens its column when it needs more room; the column narrows again at the
  // next reset, so a cell that changes every second costs one measure, not one per cell of its
  // column.
  void measureCells(const QModelIndex& topLeft, const QModelIndex& bottomRight) {
    bool wider = false;
    for (int column = topLeft.column(); column <= bottomRight.column(); ++column) {
      if (column < 0 || column >= static_cast<int>(need_.size())) continue;
      int& need = need_[static_cast<std::size_t>(column)];
      for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const int cell = cellWidth(table_, table_->model()->index(row, column));
        if (cell > need) {
          need = cell;
          wider = true;
        }
      }
    }
    if (wider) share();
  }

  void share() {
    const int columns = static_cast<int>(need_.size());
    if (columns == 0) return;
    std::vector<int> width(need_.begin(), need_.end());
    // What the other columns may give up: their extra width beyond what their texts need.
    std::vector<int> spare(need_.size(), 0);
    for (int column = 0; column < columns; ++column) {
      if (column == names_) continue;
      const auto c = static_cast<std::size_t>(column);
      spare[c] = std::max(0, least(column) - need_[c]);
      width[c] = need_[c] + spare[c];
    }
    const int room = table_->viewport()->width();
    const int total = std::accumulate(width.begin(), width.end(), 0);
    const int spareTotal = std::accumulate(spare.begin(), spare.end(), 0);
    const int shortBy = std::min(std::max(total - room, 0), spareTotal);
    if (shortBy > 0) {
      // Each gives up its part of the extra, in proportion.
      int given = 0;
      for (int column = 0; column < columns; ++column) {
        const auto c = static_cast<std::size_t>(column);
        if (spare[c] == 0) continue;
        const int part = static_cast<int>(static_cast<long long>(shortBy) * spare[c] / spareTotal);
        width[c] -= part;
        given += part;
      }
      for (int column = 0; column < columns && given < shortBy; ++column) {
        const auto c = static_cast<std::size_t>(column);
        if (width[c] > need_[c]) {
          --width[c];
          ++given;
        }
      }
    }
    if (names_ >= 0 && names_ < columns) {
      const int others =
          std::accumulate(width.begin(), width.end(), 0) - width[static_cast<std::size_t>(names_)];
      width[static_cast<std::size_t>(names_)] =
          std::max(need_[static_cast<std::size_t>(names_)], room - others);
    }
    for (int column = 0; column < columns; ++column) {
      const int w = width[static_cast<std::size_t>(column)];
      if (table_->columnWidth(column) != w) table_->setColumnWidth(column, w);
    }
  }

  QTableView* table_;
  QWidget* viewport_;
  std::vector<int> least_;
  int names_;
  std::vector<int> need_;
};

}  // namespace

int neededWidth(const QTableView* table, int column) {
  const QAbstractItemModel* model = table->model();
  const QHeaderView* header = table->horizontalHeader();
  int need = header->isHidden() ? 0 : header->sectionSizeHint(column);
  for (int row = 0; row < model->rowCount(); ++row) {
    need = std::max(need, cellWidth(table, model->index(row, column)));
  }
  return need;
}

void fit(QTableView* table, std::vector<int> least, int names) {
  new Fitter(table, std::move(least), names);
}

}  // namespace qvn::app::TableColumns
