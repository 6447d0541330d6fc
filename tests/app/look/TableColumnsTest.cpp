#include "app/look/TableColumns.h"

#include <QStandardItemModel>
#include <QTableView>

#include <gtest/gtest.h>

#include <memory>

namespace qvn::app {
namespace {

std::unique_ptr<QStandardItemModel> rows() {
  auto model = std::make_unique<QStandardItemModel>(3, 3);
  for (int row = 0; row < 3; ++row) {
    model->setItem(row, 0, new QStandardItem(QStringLiteral("model name %1").arg(row)));
    model->setItem(row, 1, new QStandardItem(QStringLiteral("$%1").arg(row)));
    model->setItem(row, 2, new QStandardItem(QStringLiteral("%1 ms").arg(row * 100)));
  }
  return model;
}

// The names take the room left over as the table's width changes, and a fitted table goes
// (shown, resized, its rows changed) without its fitter reaching into it as it is destroyed;
// the sanitizer build watches that last part.
TEST(TableColumns, TheNamesTakeTheRoomLeftAndTheTableGoesCleanly) {
  auto model = rows();
  auto* table = new QTableView;
  table->setModel(model.get());
  TableColumns::fit(table, {0, 60, 60}, 0);
  table->resize(600, 300);
  table->show();
  table->resize(700, 300);
  const int others = table->columnWidth(1) + table->columnWidth(2);
  EXPECT_EQ(table->columnWidth(0),
            std::max(TableColumns::neededWidth(table, 0), table->viewport()->width() - others));
  model->setItem(0, 0, new QStandardItem(QStringLiteral("a much longer model name than before")));
  EXPECT_GE(table->columnWidth(0), TableColumns::neededWidth(table, 0));
  delete table;
}

}  // namespace
}  // namespace qvn::app
