#pragma once

#include "qvnkit/core/UsageReport.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace qvn::app {

// Where everything of the requests-per-day chart goes, computed from the days and the area alone
// so the drawing can be checked as numbers.
struct UsageChartGeometry {
  struct Bar {
    QRectF rect;
    QString day;
    std::int64_t requests = 0;
  };
  struct Label {
    QRectF rect;
    QString text;
  };
  struct Tick {
    double y = 0;  // the grid line's height in the area
    QRectF rect;   // the value's text, right of the bars
    QString text;
  };

  std::vector<Bar> bars;
  std::vector<Label> labels;  // x axis, thinned so that no two overlap
  std::vector<Tick> ticks;    // y axis, none in the flat form
  double radius = 0;
  bool flat = false;
};

namespace UsageChart {

inline constexpr double flatGap = 3;
inline constexpr double flatTallest = 150;
inline constexpr double flatLeast = 2;
inline constexpr double flatRadius = 3;
inline constexpr double barRadius = 4;
// The least room between two day labels: closer, two dates read as one run of digits.
inline constexpr double labelSpace = 12;

// The largest requests of the days, at least 1.
std::int64_t peak(const std::vector<UsageReport::Day>& days);
// The day's label: its last five characters.
QString dayLabel(const std::string& day);
// A flat bar's height: requests × 150 / peak in floating point, at least 2.
double flatHeight(std::int64_t requests, std::int64_t peak);

// `labelWidth` measures a label's text as it will be drawn.
UsageChartGeometry layout(const std::vector<UsageReport::Day>& days, QSizeF area, bool flat,
                          const std::function<double(const QString&)>& labelWidth);

// The help text of the bar under the point: "2025-06-01: 12 requests"; none off the bars.
std::optional<QString> tooltipAt(const UsageChartGeometry& geometry, QPointF point);

}  // namespace UsageChart

// The chart drawn with a painter from the geometry above, in the form Rendering::flat() asks for
// unless one is given.
class UsageChartView : public QWidget {
  Q_OBJECT
 public:
  explicit UsageChartView(QWidget* parent = nullptr);

  void setDays(std::vector<UsageReport::Day> days);
  void setFlat(bool flat);
  bool flat() const { return flat_; }
  UsageChartGeometry geometryNow() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  std::vector<UsageReport::Day> days_;
  bool flat_;
};

}  // namespace qvn::app
