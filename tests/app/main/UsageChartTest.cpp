/*
 * Checks the geometry of the usage bar chart without painting anything. The tests turn bare
 * request counts into days, hand them to layout with a plot size and a text measuring function,
 * and read back bars, labels and ticks. The third argument picks the look: true gives flat bars
 * without labels, false gives an axis with ticks and thinned day labels. Text widths come from the
 * function passed in, so results do not depend on installed fonts. tooltipAt reads a finished
 * geometry, so a layout has to come first.
 */
#include <gtest/gtest.h>

#include <limits>

#include "app/main/UsageChart.h"

namespace qvn::app {
namespace {

using UsageChart::layout;
using UsageChart::tooltipAt;

// Fills Day by position: the count goes into both the second and the third field and the rest are
// zero, so reordering the fields of Day changes what the tests feed in.
UsageReport::Day day(std::string name, std::int64_t requests) {
  return UsageReport::Day{std::move(name), requests, requests, 0, 0, 0};
}

// Every character 7 points wide, like a small font.
double sevenEach(const QString& text) {
  return 7.0 * static_cast<double>(text.size());
}

TEST(UsageChartTest, FlatBarHeights) {
  struct Case {
    const char* name;
    std::int64_t requests;
    std::int64_t peak;
    double height;
  };
  constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
  const Case cases[] = {
      {"idle day keeps a sliver", 0, 10, 2},
      {"the peak is full height", 10, 10, 150},
      {"half", 5, 10, 75},
      {"tiny share still shows", 1, 1000, 2},
      {"peak of one", 1, 1, 150},
      // requests × 150 would overflow an integer; in floating point it is the full bar.
      {"huge counts", most, most, 150},
      {"huge half", most / 2, most, 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Heights are a share of 150, never below 2: 5 of 10 gives 75, while 1 of 1000 would give 0.15
    // and is raised to 2.
    EXPECT_NEAR(UsageChart::flatHeight(c.requests, c.peak), c.height, 1e-6);
  }
  // The peak is at least 1 even without requests, so taking a share of it cannot divide by zero.
  EXPECT_EQ(UsageChart::peak({}), 1);
  EXPECT_EQ(UsageChart::peak({day("a", 0), day("b", 0)}), 1);
  EXPECT_EQ(UsageChart::peak({day("a", 4), day("b", 9)}), 9);
}

TEST(UsageChartTest, FlatBarsShareTheWidthThreePointsApartOnTheBottom) {
  // Two gaps of 3 leave (306 - 6) / 3 = 100 for each bar, so the left edges fall at 0, 103 and
  // 206.
  const auto geometry = layout({day("2025-06-01", 0), day("2025-06-02", 1), day("2025-06-03", 1)},
                               QSizeF(306, 152), true, sevenEach);
  ASSERT_EQ(geometry.bars.size(), 3u);
  EXPECT_TRUE(geometry.labels.empty());
  EXPECT_DOUBLE_EQ(geometry.radius, 3);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(geometry.bars[i].rect.width(), 100);
    EXPECT_DOUBLE_EQ(geometry.bars[i].rect.left(), static_cast<double>(i) * 103);
    EXPECT_DOUBLE_EQ(geometry.bars[i].rect.bottom(), 152);
  }
  EXPECT_DOUBLE_EQ(geometry.bars[0].rect.height(), 2);
  EXPECT_DOUBLE_EQ(geometry.bars[1].rect.height(), 150);
}

TEST(UsageChartTest, NoDaysDrawNothing) {
  const auto geometry = layout({}, QSizeF(400, 150), false, sevenEach);
  EXPECT_TRUE(geometry.bars.empty());
  EXPECT_TRUE(geometry.labels.empty());
  EXPECT_FALSE(tooltipAt(geometry, QPointF(10, 10)).has_value());
}

TEST(UsageChartTest, AxisLabelsAreTheLastFiveCharactersThinnedToFit) {
  EXPECT_EQ(UsageChart::dayLabel("2025-06-01"), "06-01");
  EXPECT_EQ(UsageChart::dayLabel("Mon"), "Mon");

  std::vector<UsageReport::Day> month;
  for (int i = 1; i <= 30; ++i) {
    // The zero padding keeps every name ten characters long, so the label cut from its end is a
    // full month and day.
    month.push_back(day("2025-06-" + std::string(i < 10 ? "0" : "") + std::to_string(i), i));
  }
  // Repeated texts are labels like any other: a week of "Mon".."Sun" twice keeps them all.
  const auto geometry = layout(month, QSizeF(500, 152), false, sevenEach);
  ASSERT_EQ(geometry.bars.size(), 30u);
  ASSERT_GE(geometry.labels.size(), 2u);
  // Thirty labels of 5 × 7 = 35 points need 1050, more than the 500 given, so some must go.
  EXPECT_LT(geometry.labels.size(), 30u);
  EXPECT_EQ(geometry.labels.front().text, "06-01");
  for (std::size_t i = 1; i < geometry.labels.size(); ++i) {
    EXPECT_LE(geometry.labels[i - 1].rect.right(), geometry.labels[i].rect.left())
        << "labels " << i - 1 << " and " << i << " overlap";
  }
  // Wide enough, every day is labelled, also when two days carry the same text.
  const auto wide =
      layout({day("Mon", 1), day("Tue", 2), day("Mon", 3)}, QSizeF(600, 152), false, sevenEach);
  ASSERT_EQ(wide.labels.size(), 3u);
  EXPECT_EQ(wide.labels[0].text, "Mon");
  EXPECT_EQ(wide.labels[2].text, "Mon");
  EXPECT_DOUBLE_EQ(wide.radius, 4);
  EXPECT_FALSE(wide.ticks.empty());
}

// At every width, from the smallest window up, the dates thin out instead of running together,
// also where the first and the last are pulled inside the plot.
TEST(UsageChartTest, DayLabelsKeepRoomBetweenThemAtEveryWidth) {
  // "11-18" in the desktop's caption font.
  const auto measured = [](const QString&) { return 26.1; };
  for (const int days : {7, 30}) {
    std::vector<UsageReport::Day> window;
    // The names run up to "2025-11-39"; they are handled as text, so they need not be real dates.
    for (int i = 0; i < days; ++i) window.push_back(day("2025-11-" + std::to_string(10 + i), 40));
    // Thirty labels of 26.1 take 783 points before any spacing, so the sweep covers widths that
    // force thinning and widths with room to spare.
    for (int width = 120; width <= 1000; width += 3) {
      SCOPED_TRACE(testing::Message() << days << " days, " << width << " wide");
      const auto geometry = layout(window, QSizeF(width, 180), false, measured);
      ASSERT_FALSE(geometry.labels.empty());
      EXPECT_EQ(geometry.labels.front().text, "11-10");
      for (std::size_t i = 1; i < geometry.labels.size(); ++i) {
        ASSERT_GE(geometry.labels[i].rect.left() - geometry.labels[i - 1].rect.right(),
                  UsageChart::labelSpace)
            << "labels " << i - 1 << " and " << i;
      }
    }
  }
}

TEST(UsageChartTest, BarsRiseWithRequestsAndTheTallestFitsTheArea) {
  const auto geometry =
      layout({day("a", 10), day("b", 40), day("c", 0)}, QSizeF(400, 152), false, sevenEach);
  ASSERT_EQ(geometry.bars.size(), 3u);
  EXPECT_GT(geometry.bars[1].rect.height(), geometry.bars[0].rect.height());
  // The axis starts at zero, so 40 requests stand exactly four times as high as 10. An idle day
  // gets no sliver here, unlike in the flat look.
  EXPECT_NEAR(geometry.bars[1].rect.height(), 4 * geometry.bars[0].rect.height(), 1e-6);
  EXPECT_DOUBLE_EQ(geometry.bars[2].rect.height(), 0);
  for (const auto& bar : geometry.bars) EXPECT_GE(bar.rect.top(), 0);
  for (const auto& tick : geometry.ticks)
    EXPECT_GE(tick.rect.left(), geometry.bars[2].rect.right());
}

TEST(UsageChartTest, TooltipNamesTheDayUnderThePointer) {
  // Each bar is (206 - 3) / 2 = 101.5 wide, so the gap starts at 101.5. The last check points
  // exactly there: a bar's right edge does not belong to its column.
  const auto geometry =
      layout({day("2025-06-01", 12), day("2025-06-02", 0)}, QSizeF(206, 152), true, sevenEach);
  EXPECT_EQ(tooltipAt(geometry, QPointF(50, 140)), QStringLiteral("2025-06-01: 12 requests"));
  // Above a short bar, in its column, still names it.
  EXPECT_EQ(tooltipAt(geometry, QPointF(150, 10)), QStringLiteral("2025-06-02: 0 requests"));
  // The gap between two bars names nothing.
  EXPECT_FALSE(tooltipAt(geometry, QPointF(101.5, 140)).has_value());
}

}  // namespace
}  // namespace qvn::app
