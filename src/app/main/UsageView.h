#pragma once

#include "qvnkit/client/PlatformError.h"

#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qvn::app {

class AppModel;
class ErrorBanner;
class Tile;
class UsageChartView;

// The usage page: the workspace's requests, tokens, spend and mean latency over the last 7 or 30
// days, requests per day as a chart, and requests and spend per client and per model. A new
// page starts at 30 days and loads nothing until its window is changed. Without a report on
// screen, a failed refresh of all the workspace data shows as a failed load of its own would.
class UsageView : public QWidget {
  Q_OBJECT
 public:
  explicit UsageView(AppModel& model, QWidget* parent = nullptr);

  std::int64_t days() const { return days_; }
  // The picker's choice; the segment already chosen loads nothing.
  void choose(std::int64_t days);
  void refresh();

  QPushButton* segment(std::int64_t days) const { return days == 7 ? week_ : month_; }
  // "signedOut", "loading", "failed" or "report".
  QString shownState() const { return state_; }
  const std::vector<Tile*>& tiles() const { return tiles_; }
  UsageChartView* chart() const { return chart_; }
  ErrorBanner* errorBanner() const { return banner_; }
  QPushButton* retryButton() const { return retry_; }
  // The slice lists' row labels, "By client" then "By model"; empty lists hold the empty text.
  QStringList sliceLabels(bool byClient) const;
  // The title and card of one slice list.
  QWidget* sliceGroup(bool byClient) const;

 private:
  void load();
  void fillSlices(QVBoxLayout* card, bool byClient);

  AppModel& model_;
  std::int64_t days_ = 30;
  std::optional<PlatformError> failure_;
  // The window of the page's own load still under way, and the number of its latest load.
  std::optional<std::int64_t> pending_;
  std::uint64_t loads_ = 0;
  QString state_;
  QPushButton* week_ = nullptr;
  QPushButton* month_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QWidget* signedOut_ = nullptr;
  QWidget* loading_ = nullptr;
  QWidget* failed_ = nullptr;
  QVBoxLayout* failedBox_ = nullptr;
  ErrorBanner* banner_ = nullptr;
  QPushButton* retry_ = nullptr;
  QWidget* report_ = nullptr;
  std::vector<Tile*> tiles_;
  UsageChartView* chart_ = nullptr;
  QVBoxLayout* clients_ = nullptr;
  QVBoxLayout* models_ = nullptr;
  QVBoxLayout* clientsHalf_ = nullptr;
  QVBoxLayout* modelsHalf_ = nullptr;
};

}  // namespace qvn::app
