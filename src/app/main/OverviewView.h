#pragma once

#include "qvnkit/core/ActivityRow.h"
#include "qvnkit/core/Instant.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QTableView;
class QHBoxLayout;
class QVBoxLayout;

namespace qvn::app {

class AppModel;
class ErrorBanner;
class Tile;

// The first twelve rows of the request log for one table.
class ActivityTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { when, model, client, result, latency, cost, feedback, columnTotal };
  enum Role { OkRole = Qt::UserRole + 1, FeedbackRole };

  using QAbstractTableModel::QAbstractTableModel;

  void setRows(std::vector<ActivityRow> rows, Instant now);
  const std::vector<ActivityRow>& rows() const { return rows_; }
  // The ages read at `now`; the "When" cells whose text changes are drawn again.
  void setNow(Instant now);
  // How long every age shown keeps its text; none without rows.
  std::optional<std::chrono::milliseconds> untilAgesChange(Instant now) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<ActivityRow> rows_;
  std::vector<QString> ages_;
};

// Draws the result chip and the feedback symbol of the request log.
class ActivityDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The overview page: a welcome card while signed out; signed in, the last refresh's error, four
// figure tiles, the recent requests and tips for what to do next.
class OverviewView : public QWidget {
  Q_OBJECT
 public:
  OverviewView(AppModel& model, std::function<void(const QUrl&)> openUrl,
               QWidget* parent = nullptr);

  void refresh();

  QWidget* welcomeCard() const { return welcome_; }
  QLabel* welcomeText() const { return welcomeText_; }
  QPushButton* signInButton() const { return signIn_; }
  QWidget* dashboard() const { return dashboard_; }
  ErrorBanner* errorBanner() const { return banner_; }
  const std::vector<Tile*>& tiles() const { return tiles_; }
  QTableView* recentTable() const { return table_; }
  ActivityTableModel* recentRows() const { return rows_; }
  QLabel* emptyLog() const { return emptyLog_; }
  // The tips shown now, each a button named by its title.
  std::vector<QPushButton*> tips() const;
  QPushButton* refreshButton() const { return refresh_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void scheduleRefresh();
  void rebuildTips();
  void signIn();
  // Reads the ages now and, while the page is on screen, again when the first of them would read
  // differently.
  void readAges();

  AppModel& model_;
  std::function<void(const QUrl&)> openUrl_;
  QPushButton* refresh_ = nullptr;
  QWidget* welcome_ = nullptr;
  QLabel* welcomeText_ = nullptr;
  QPushButton* signIn_ = nullptr;
  QWidget* dashboard_ = nullptr;
  QVBoxLayout* bannerSlot_ = nullptr;
  ErrorBanner* banner_ = nullptr;
  std::vector<Tile*> tiles_;
  QTableView* table_ = nullptr;
  ActivityTableModel* rows_ = nullptr;
  QLabel* emptyLog_ = nullptr;
  QHBoxLayout* tipsRow_ = nullptr;
  // The receiver of the next age read; gone while the page is hidden, which drops the read.
  QObject* ageTicks_ = nullptr;
  bool shown_ = false;
  bool pending_ = false;
};

}  // namespace qvn::app
