#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/look/FlowLayout.h"

namespace qvn::app {
namespace {

// Asks for more room than the area has but could do with less.
class Wide : public QWidget {
 public:
  using QWidget::QWidget;
  QSize sizeHint() const override { return {300, 20}; }
  QSize minimumSizeHint() const override { return {40, 20}; }
};

// Gaps only between items and lines: the last item of a line may end at the margin, and nothing
// is added below the last line.
TEST(FlowLayoutTest, PlacementBetweenMarginsTable) {
  const FlowLayout::Spacing spacing{8, 8, 0};
  const QMargins margins(14, 0, 14, 0);
  struct Case {
    const char* name;
    std::vector<QSize> items;
    int width;
    std::vector<QPoint> positions;
    int height;
  } cases[] = {
      {"empty", {}, 200, {}, 0},
      {"ending exactly at the margin stays", {{82, 20}, {82, 20}}, 200, {{14, 0}, {104, 0}}, 20},
      {"one point over moves down", {{82, 20}, {83, 20}}, 200, {{14, 0}, {14, 28}}, 48},
      {"wider than the area: a line of its own",
       {{50, 20}, {300, 30}, {50, 20}},
       200,
       {{14, 0}, {14, 28}, {14, 66}},
       86},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto placement = FlowLayout::place(c.items, c.width, spacing, margins);
    EXPECT_EQ(placement.positions, c.positions);
    EXPECT_EQ(placement.height, c.height);
  }
}

TEST(FlowLayoutTest, HiddenItemsLeaveNoGapAndAWideOneIsNarrowedToTheArea) {
  QWidget area;
  auto* layout = new FlowLayout(&area, {8, 8, 0});
  layout->setContentsMargins(14, 0, 14, 0);
  auto* hidden = new QPushButton(QStringLiteral("hidden"), &area);
  hidden->setFixedSize(60, 20);
  hidden->hide();
  auto* wide = new Wide(&area);
  auto* small = new QPushButton(QStringLiteral("small"), &area);
  small->setFixedSize(40, 20);
  layout->addWidget(hidden);
  layout->addWidget(wide);
  layout->addWidget(small);

  layout->setGeometry(QRect(0, 0, 200, 48));
  EXPECT_EQ(wide->geometry(), QRect(14, 0, 172, 20));
  EXPECT_EQ(small->pos(), QPoint(14, 28));
  EXPECT_EQ(layout->heightForWidth(200), 48);
}

}  // namespace
}  // namespace qvn::app
