#include "app/look/TableColumns.h"

#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <algorithm>

namespace qvn::app::TableColumns {

int neededWidth(const QTableView* table, int column) {
  const QAbstractItemModel* model = table->model();
  const QHeaderView* header = table->horizontalHeader();
  int need = header->isHidden() ? 0 : header->sectionSizeHint(column);
  for (int row = 0; row < model->rowCount(); ++row) {
    const QModelIndex index = model->index(row, column);
    QStyleOptionViewItem option;
    option.initFrom(table);
    if (const QVariant font = index.data(Qt::FontRole); font.isValid()) {
      option.font = font.value<QFont>();
      option.fontMetrics = QFontMetrics(option.font);
    }
    need = std::max(need, table->itemDelegateForIndex(index)->sizeHint(option, index).width());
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
  QAbstractItemModel* model = table->model();
  QObject::connect(model, &QAbstractItemModel::modelReset, table, fitAll);
  QObject::connect(model, &QAbstractItemModel::dataChanged, table,
                   [fitColumns](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                     fitColumns(topLeft.column(), bottomRight.column());
                   });
  QObject::connect(model, &QAbstractItemModel::layoutChanged, table, fitAll);
  QObject::connect(model, &QAbstractItemModel::rowsInserted, table, fitAll);
  fitAll();
}

}  // namespace qvn::app::TableColumns
