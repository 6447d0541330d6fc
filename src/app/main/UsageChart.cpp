/*
 * Turns daily request counts into a bar chart with tooltips. The geometry is worked out apart from
 * the widget: layout() takes the days, an area and a function that measures text, and returns
 * rectangles and texts without drawing. The view stores just the days and the flat switch, and
 * computes the geometry anew for each paint and each tooltip, so both work from the same bars.
 * Flat mode yields bars alone; the other mode adds a y axis, grid lines and day labels.
 */
#include "app/main/UsageChart.h"

#include "app/look/Colors.h"
#include "app/look/PlainToolTip.h"
#include "app/look/Rendering.h"
#include "app/look/Typography.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace qvn::app {
namespace UsageChart {
namespace {

constexpr double axisHeight = 18;  // room for the x labels under the bars
constexpr double topRoom = 8;      // half a value label above the highest grid line
constexpr double labelGap = 6;     // room between the bars and the y labels
constexpr double barShare = 0.7;   // a bar's part of its day's slot

// A round step for the y axis: 1, 2 or 5 times a power of ten, at least `raw`.
double niceStep(double raw) {
  // Written as a negation so that NaN, which fails every comparison, is caught along with zero and
  // negative values; the logarithm below needs a positive, finite number.
  if (!(raw > 0) || !std::isfinite(raw)) return 1;
  // The power of ten at or below `raw`: for 37 it is 10, and of the candidates 10, 20 and 50 the
  // last is the first to reach 37.
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    if (factor * power >= raw) return factor * power;
  }
  return 10 * power;
}

QString tickText(double value) {
  // Large values are written with three significant digits, such as 2e+15. That keeps the axis
  // narrow and numbers beyond 64 bits away from llround().
  if (value >= 1e15) return QString::number(value, 'g', 3);
  return QString::number(static_cast<qint64>(std::llround(value)));
}

}  // namespace

std::int64_t peak(const std::vector<UsageReport::Day>& days) {
  // Starts at 1, so an empty list or one of zeros still gives a peak to divide by.
  std::int64_t most = 1;
  for (const auto& day : days) most = std::max(most, day.requests);
  return most;
}

QString dayLabel(const std::string& day) {
  const QString text = QString::fromStdString(day);
  // The last five characters, which for a day written as year, month and day are the month and the
  // day. Shorter texts pass whole.
  return text.size() <= 5 ? text : text.right(5);
}

double flatHeight(std::int64_t requests, std::int64_t peak) {
  // The peak gets flatTallest, a fixed height that does not depend on the widget: 50 requests
  // against a peak of 200 get a quarter of it. No bar falls below flatLeast, so a day without
  // requests still shows a stub.
  const double top = static_cast<double>(std::max<std::int64_t>(peak, 1));
  const double height = static_cast<double>(requests) * flatTallest / top;
  return std::max(std::isfinite(height) ? height : 0.0, flatLeast);
}

UsageChartGeometry layout(const std::vector<UsageReport::Day>& days, QSizeF area, bool flat,
                          const std::function<double(const QString&)>& labelWidth) {
  UsageChartGeometry geometry;
  geometry.flat = flat;
  const std::size_t count = days.size();
  // The divisions below need at least one day and an area with a size; otherwise the geometry
  // stays without bars.
  if (count == 0 || area.width() <= 0 || area.height() <= 0) return geometry;
  const double n = static_cast<double>(count);
  const std::int64_t top = peak(days);

  if (flat) {
    geometry.radius = flatRadius;
    // Between n bars lie n - 1 gaps: with a gap of 2, seven bars in a width of 100 get (100 - 12)
    // / 7, about 12.6 each. Where the gaps alone fill the area the width is 0, not negative.
    const double width = std::max(0.0, (area.width() - flatGap * (n - 1)) / n);
    for (std::size_t i = 0; i < count; ++i) {
      const double height = flatHeight(days[i].requests, top);
      const double x = static_cast<double>(i) * (width + flatGap);
      geometry.bars.push_back({QRectF(x, area.height() - height, width, height),
                               QString::fromStdString(days[i].day), days[i].requests});
    }
    return geometry;
  }

  geometry.radius = barRadius;
  // The y axis: four steps of a round size that reach the peak.
  const double step = niceStep(static_cast<double>(top) / 4.0);
  const double ceiling = step * std::ceil(static_cast<double>(top) / step);
  // The y labels are measured before anything is placed, as the widest decides how much width is
  // left for the bars.
  double axisWidth = 0;
  // Half a step of slack keeps the top line in when the added fractions end slightly above the
  // ceiling.
  for (double value = 0; value <= ceiling + step / 2; value += step) {
    axisWidth = std::max(axisWidth, labelWidth(tickText(value)));
  }
  axisWidth += labelGap;
  const double plotWidth = std::max(0.0, area.width() - axisWidth);
  const double plotBottom = std::max(0.0, area.height() - axisHeight);
  const double plotHeight = std::max(0.0, plotBottom - topRoom);
  for (double value = 0; value <= ceiling + step / 2; value += step) {
    // y grows downwards, so the value 0 lies at plotBottom and the ceiling at the top of the plot.
    const double y = plotBottom - value / ceiling * plotHeight;
    geometry.ticks.push_back(
        {y, QRectF(plotWidth + labelGap, y - 8, axisWidth - labelGap, 16), tickText(value)});
  }

  // A plot 350 wide with 7 days has slots of 50 and bars of 35, each 7.5 in from the edge of its
  // slot.
  const double slot = plotWidth / n;
  const double barWidth = slot * barShare;
  for (std::size_t i = 0; i < count; ++i) {
    // A negative count is drawn as 0, but the bar carries the count as it came, and the tooltip
    // shows that.
    const double requests = static_cast<double>(std::max<std::int64_t>(days[i].requests, 0));
    const double height = requests / ceiling * plotHeight;
    const double x = static_cast<double>(i) * slot + (slot - barWidth) / 2;
    geometry.bars.push_back({QRectF(x, plotBottom - height, barWidth, height),
                             QString::fromStdString(days[i].day), days[i].requests});
  }

  // Labels every `every` days, the fewest steps that leave room between each two; the labels at
  // the ends are pulled inside the plot, which may bring them closer to their neighbours.
  double widest = 0;
  for (const auto& day : days) widest = std::max(widest, labelWidth(dayLabel(day.day)));
  const auto placed = [&](std::size_t every) {
    std::vector<UsageChartGeometry::Label> labels;
    for (std::size_t i = 0; i < count; i += every) {
      const QString text = dayLabel(days[i].day);
      const double width = labelWidth(text);
      const double centre = static_cast<double>(i) * slot + slot / 2;
      // std::clamp needs its upper bound at or above the lower one, hence the inner max; a label
      // wider than the plot starts at 0.
      const double left = std::clamp(centre - width / 2, 0.0, std::max(0.0, plotWidth - width));
      labels.push_back({QRectF(left, plotBottom + 2, width, axisHeight - 2), text});
    }
    return labels;
  };
  const auto apart = [](const std::vector<UsageChartGeometry::Label>& labels) {
    for (std::size_t i = 1; i < labels.size(); ++i) {
      if (labels[i].rect.left() - labels[i - 1].rect.right() < labelSpace) return false;
    }
    return true;
  };
  // Labels 30 wide with a space of 6 in slots of 10 need every fourth day, as 36 / 10 rounds up to
  // 4. A plot without width takes `count` as the step, which labels the first day alone.
  std::size_t every =
      slot > 0 ? std::max<std::size_t>(
                     1, static_cast<std::size_t>(std::ceil((widest + labelSpace) / slot)))
               : count;
  every = std::min(every, count);
  // The first step assumes centred labels. Where the ends pulled inside crowd their neighbours,
  // the step grows; at `count` a single label is left, so the loop ends.
  geometry.labels = placed(every);
  while (!apart(geometry.labels) && every < count) geometry.labels = placed(++every);
  return geometry;
}

// The left edge of a bar counts and the right one does not, so touching bars do not both match. A
// point in a gap or on the axis gives nullopt.
std::optional<QString> tooltipAt(const UsageChartGeometry& geometry, QPointF point) {
  for (const auto& bar : geometry.bars) {
    // The whole column of a bar answers, so a short bar is as easy to point at as a tall one.
    if (point.x() >= bar.rect.left() && point.x() < bar.rect.right()) {
      return bar.day + QStringLiteral(": ") + QString::number(bar.requests) +
             QStringLiteral(" requests");
    }
  }
  return std::nullopt;
}

}  // namespace UsageChart

UsageChartView::UsageChartView(QWidget* parent) : QWidget(parent), flat_(Rendering::flat()) {
  setMinimumHeight(60);
  setMouseTracking(true);
}

void UsageChartView::setDays(std::vector<UsageReport::Day> days) {
  days_ = std::move(days);
  update();
}

void UsageChartView::setFlat(bool flat) {
  flat_ = flat;
  update();
}

UsageChartGeometry UsageChartView::geometryNow() const {
  // Must be the font that paintEvent() draws with, or the measured widths would not fit the
  // labels.
  const QFontMetricsF metrics(Typography::caption2());
  return UsageChart::layout(days_, QSizeF(size()), flat_, [&metrics](const QString& text) {
    return metrics.horizontalAdvance(text);
  });
}

void UsageChartView::paintEvent(QPaintEvent*) {
  const UsageChartGeometry geometry = geometryNow();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor clay = Colors::clay(palette());
  const QColor secondary = Colors::secondaryText(palette());

  painter.setFont(Typography::caption2());
  for (const auto& tick : geometry.ticks) {
    painter.setPen(QPen(Colors::withOpacity(secondary, 0.25), 1));
    painter.drawLine(QPointF(0, tick.y), QPointF(tick.rect.left(), tick.y));
    painter.setPen(secondary);
    painter.drawText(tick.rect, Qt::AlignRight | Qt::AlignVCenter, tick.text);
  }
  for (const auto& bar : geometry.bars) {
    if (bar.rect.height() <= 0) continue;
    QPainterPath path;
    // Held to half the shorter side, so a bar 3 high is rounded by at most 1.5.
    const double radius = std::min({geometry.radius, bar.rect.width() / 2, bar.rect.height() / 2});
    path.addRoundedRect(bar.rect, radius, radius);
    if (geometry.flat) {
      painter.fillPath(path, clay);
    } else {
      // The gradient spans the bar itself, so a short bar fades as fully as a tall one.
      QLinearGradient gradient(bar.rect.topLeft(), bar.rect.bottomLeft());
      gradient.setColorAt(0, clay);
      gradient.setColorAt(1, Colors::withOpacity(clay, 0.55));
      painter.fillPath(path, gradient);
    }
  }
  painter.setPen(secondary);
  for (const auto& label : geometry.labels) {
    painter.drawText(label.rect, Qt::AlignHCenter | Qt::AlignTop, label.text);
  }
}

bool UsageChartView::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    // Over a bar its text is shown; elsewhere the tooltip of the previous bar is taken away.
    if (const auto text = UsageChart::tooltipAt(geometryNow(), help->pos())) {
      QToolTip::showText(help->globalPos(), plainToolTip(*text), this);
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  return QWidget::event(event);
}

}  // namespace qvn::app
