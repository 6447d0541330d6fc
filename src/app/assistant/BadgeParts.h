#pragma once

#include "app/assistant/BadgeRules.h"
#include "app/look/Symbol.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

namespace qvn::app {

class BadgeActions;

// The pieces the badge is built from. Each is made from a snapshot of the assistant's state and
// calls back only through the badge's actions; none keeps state of its own.
namespace BadgeParts {

// A filled circle in one of the badge's colours (property "qvnBadgeColor" names it).
class Dot : public QWidget {
 public:
  Dot(BadgeColor color, double diameter, QWidget* parent = nullptr);
  BadgeColor color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  BadgeColor color_;
  double diameter_;
};

// A symbol drawn in a colour (properties "qvnSymbol" and "qvnBadgeColor" name them).
QLabel* symbol(Symbol name, BadgeColor color, int size, QWidget* parent = nullptr);

// The collapsed badge: a 28-point row that tells what the assistant is doing. A click opens the
// card when there are items; otherwise it does nothing.
class Pill : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int height = 28;
  Pill(const BadgeState& state, BadgeActions& actions, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The expanded badge: header, the list of insights and findings (scrolling past 260 points) and
// the footer of whole-field operations, 360 points wide.
QWidget* card(const BadgeState& state, BadgeActions& actions, QWidget* parent = nullptr);
inline constexpr int cardWidth = 360;
inline constexpr int listMaxHeight = 260;

// One row of the card per finding and per insight.
QWidget* findingRow(const WritingFinding& finding, BadgeActions& actions,
                    QWidget* parent = nullptr);
QWidget* insightRow(const Insight& insight, BadgeActions& actions, QWidget* parent = nullptr);

}  // namespace BadgeParts
}  // namespace qvn::app
