#include <QLabel>

#include <gtest/gtest.h>

#include "app/settings/FlowWrap.h"

namespace qvn::app {
namespace {

std::vector<QSize> sizes(int count, QSize size) {
  return std::vector<QSize>(static_cast<size_t>(count), size);
}

TEST(FlowWrapTest, PlacementTable) {
  struct Case {
    const char* name;
    std::vector<QSize> items;
    int width;
    std::vector<QPoint> positions;
    int height;
  } cases[] = {
      {"empty", {}, 400, {}, 30},
      {"ten chips of 90 in 400",
       sizes(10, {90, 24}),
       400,
       {{0, 0},
        {96, 0},
        {192, 0},
        {288, 0},
        {0, 30},
        {96, 30},
        {192, 30},
        {288, 30},
        {0, 60},
        {96, 60}},
       90},
      {"ending exactly at the edge stays", sizes(2, {94, 24}), 200, {{0, 0}, {100, 0}}, 30},
      {"one point over moves down", sizes(2, {95, 24}), 200, {{0, 0}, {0, 30}}, 60},
      {"tallest item of the line decides",
       {{50, 40}, {50, 10}, {50, 10}},
       120,
       {{0, 0}, {56, 0}, {0, 46}},
       62},
      {"wider than the area: a line of its own, no band above",
       {{500, 24}, {50, 24}},
       400,
       {{0, 0}, {0, 30}},
       60},
      {"wider than the area after others",
       {{50, 24}, {500, 24}, {50, 24}},
       400,
       {{0, 0}, {0, 30}, {0, 60}},
       90},
      {"short", sizes(1, {40, 10}), 400, {{0, 0}}, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto placement = FlowWrap::place(c.items, c.width);
    EXPECT_EQ(placement.positions, c.positions);
    EXPECT_EQ(placement.height, c.height);
  }
}

TEST(FlowWrapTest, TheAreaReportsItsHeightForAWidthAndPlacesAnewAfterAResize) {
  FlowWrap area(
      {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")},
      [](const QString& text) {
        auto* label = new QLabel(text);
        label->setFixedSize(90, 24);
        return label;
      });
  EXPECT_TRUE(area.hasHeightForWidth());
  EXPECT_EQ(area.heightForWidth(400), 30);
  EXPECT_EQ(area.heightForWidth(200), 60);
  EXPECT_EQ(area.heightForWidth(100), 120);

  area.layout()->setGeometry(QRect(0, 0, 400, 30));
  auto labels = area.findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 4);
  EXPECT_EQ(labels[3]->pos(), QPoint(288, 0));

  area.layout()->setGeometry(QRect(0, 0, 200, 60));
  EXPECT_EQ(labels[0]->pos(), QPoint(0, 0));
  EXPECT_EQ(labels[2]->pos(), QPoint(0, 30));
  EXPECT_EQ(labels[3]->pos(), QPoint(96, 30));
}

}  // namespace
}  // namespace qvn::app
