#include "app/look/TableColumns.h"

#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <algorithm>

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

void fit(QTableView* table, std::vector<int> least) {
  // Measuring a column lays out the text of each of its cells: a change measures only the
  // columns it touched.
  const auto fitColumns = [table, least](int first, int last) {
    QHeaderView* header = table->horizontalHeader();
    last = std::min(last, table->model()->columnCount() - 1);
    for (int column = std::max(first, 0); column <= last; ++column) {
      if (header->sectionResizeMode(column) == QHeaderView::Stretch) continue;
      const int floor =
          column < static_cast<int>(least.size()) ? least[static_cast<std::size_t>(column)] : 0;
      const int need = std::max(floor, neededWidth(table, column));
      if (table->columnWidth(column) != need) table->setColumnWidth(column, need);
    }
  };
  const auto fitAll = [table, fitColumns] { fitColumns(0, table->model()->columnCount() - 1); };
  // Changed cells widen their column when they need more room; it narrows again at the next
  // reset, so a cell that changes every second costs one measure, not one per cell of its column.
  const auto fitCells = [table](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
    QHeaderView* header = table->horizontalHeader();
    for (int column = topLeft.column(); column <= bottomRight.column(); ++column) {
      if (header->sectionResizeMode(column) == QHeaderView::Stretch) continue;
      int need = table->columnWidth(column);
      for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        need = std::max(need, cellWidth(table, table->model()->index(row, column)));
      }
      if (table->columnWidth(column) != need) table->setColumnWidth(column, need);
    }
  };
  QAbstractItemModel* model = table->model();
  QObject::connect(model, &QAbstractItemModel::modelReset, table, fitAll);
  QObject::connect(model, &QAbstractItemModel::dataChanged, table, fitCells);
  QObject::connect(model, &QAbstractItemModel::layoutChanged, table, fitAll);
  QObject::connect(model, &QAbstractItemModel::rowsInserted, table, fitAll);
  fitAll();
}

}  // namespace qvn::app::TableColumns
