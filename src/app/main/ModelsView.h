#pragma once

#include "app/look/Chip.h"
#include "app/main/MainRules.h"
#include "qvnkit/core/ModelCard.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <vector>

class QLineEdit;
class QPushButton;
class QStackedLayout;
class QTableView;

namespace qvn::app {

class AppModel;

// The catalogue's rows as the table shows them.
class ModelsTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { name, input, output, context, quality, requests, success, spent, columnTotal };
  enum Role { CardRole = Qt::UserRole + 1, FillRole };

  using QAbstractTableModel::QAbstractTableModel;

  void setRows(std::vector<ModelCard> rows);
  const std::vector<ModelCard>& rows() const { return rows_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // The sort column a table column stands for; none for the columns without a sort value.
  static std::optional<MainRules::SortKey::Column> sortColumn(int column);

 private:
  std::vector<ModelCard> rows_;
};

// Draws the model's two lines with its chips, and the quality bar with its figure.
class ModelsDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  // The first line of a model's cell, `width` wide from x = 0: the name, elided as far as it must
  // be so that the chips after it stay inside the cell, then "reasoning" and "off" when they apply.
  struct NameLine {
    QString name;
    struct Tag {
      QString text;
      Chip::Tone tone = Chip::Tone::plain;
      double x = 0;
      double width = 0;
    };
    std::vector<Tag> chips;
  };
  static NameLine nameLine(const ModelCard& card, double width);
  // The most width a model's cell asks for: a longer name is elided and shown whole in the
  // cell's tooltip, so the column never pushes the others off the screen.
  static constexpr int nameWidthLimit = 420;

  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The models page: the workspace's catalogue with prices, context, quality and recent use,
// filtered by a search text and sorted by a header click.
class ModelsView : public QWidget {
  Q_OBJECT
 public:
  explicit ModelsView(AppModel& model, QWidget* parent = nullptr);

  void refresh();
  // A click on a column's header.
  void sortBy(int column);

  QLineEdit* filterField() const { return filter_; }
  QPushButton* refreshButton() const { return refresh_; }
  QTableView* table() const { return table_; }
  ModelsTableModel* rows() const { return rows_; }
  const std::vector<MainRules::SortKey>& sortKeys() const { return sort_; }
  // "signedOut", "empty" or "table".
  QString shownState() const;
  QWidget* signedOutPlaceholder() const { return signedOut_; }
  QWidget* emptyPlaceholder() const { return empty_; }

 private:
  AppModel& model_;
  QPushButton* refresh_ = nullptr;
  QLineEdit* filter_ = nullptr;
  QStackedLayout* stack_ = nullptr;
  QWidget* signedOut_ = nullptr;
  QWidget* empty_ = nullptr;
  QTableView* table_ = nullptr;
  ModelsTableModel* rows_ = nullptr;
  std::vector<MainRules::SortKey> sort_{{MainRules::SortKey::Column::requests, false}};
};

}  // namespace qvn::app
