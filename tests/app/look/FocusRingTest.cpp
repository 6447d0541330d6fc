#include "app/look/FocusRing.h"

#include "app/look/GlassSurface.h"
#include "app/look/WidgetKit.h"
#include "support/FocusWalk.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace qvn::app {
namespace {

// A line edit to start from, then the kit's buttons and a card a button lies under.
struct Row {
  QWidget window;
  QLineEdit* field = nullptr;
  QToolButton* icon = nullptr;
  QPushButton* link = nullptr;
  QPushButton* card = nullptr;

  Row() {
    auto* column = new QVBoxLayout(&window);
    field = new QLineEdit(&window);
    column->addWidget(field);
    icon = WidgetKit::iconButton(Symbol("doc.on.doc"), QStringLiteral("Copy"),
                                 QStringLiteral("Copy"), &window);
    column->addWidget(icon);
    link = WidgetKit::linkButton(QStringLiteral("Redact"), &window);
    column->addWidget(link);
    // A button whose whole face is a glass card over it, as the overview's tips are.
    card = new QPushButton(&window);
    card->setFlat(true);
    auto* inside = new QVBoxLayout(card);
    inside->setContentsMargins(0, 0, 0, 0);
    inside->addWidget(new GlassSurface(new QLabel(QStringLiteral("Tip")), 14));
    card->setMinimumSize(160, 60);
    WidgetKit::takesTabFocus(card, 14);
    column->addWidget(card);
    window.resize(240, 220);
    test::activate(&window);
    field->setFocus(Qt::OtherFocusReason);
  }
};

TEST(FocusRing, TheKitsButtonsAreTabStopsThatShowTheirFocus) {
  Row row;
  const std::vector<QWidget*> stops = test::tabStops(&row.window);
  const std::vector<QWidget*> expected{row.icon, row.link, row.card, row.field};
  EXPECT_EQ(stops, expected) << "Tab reaches every button of the kit, in order";
  for (QWidget* stop : {static_cast<QWidget*>(row.icon), static_cast<QWidget*>(row.link),
                        static_cast<QWidget*>(row.card)}) {
    EXPECT_TRUE(test::focusShows(stop)) << test::describe(stop).toStdString();
  }
}

TEST(FocusRing, AClickLeavesTheFocusWhereThePersonTypes) {
  Row row;
  for (QAbstractButton* button :
       {static_cast<QAbstractButton*>(row.icon), static_cast<QAbstractButton*>(row.link),
        static_cast<QAbstractButton*>(row.card)}) {
    SCOPED_TRACE(test::describe(button).toStdString());
    int clicks = 0;
    const auto counted =
        QObject::connect(button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    // A press and a release of the mouse's button, as the window system delivers them: a button
    // that takes the focus on a click takes it here.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    QApplication::processEvents();
    QObject::disconnect(counted);
    EXPECT_EQ(clicks, 1) << "the click reached the button";
    EXPECT_TRUE(row.field->hasFocus()) << test::describe(QApplication::focusWidget()).toStdString();
  }
}

TEST(FocusRing, TheRingIsHiddenWithoutFocusAndAddedOnce) {
  Row row;
  WidgetKit::takesTabFocus(row.card);
  EXPECT_EQ(row.card->findChildren<QWidget*>(QStringLiteral("qvnFocusRing")).size(), 1);
  // Revealing a container's new children does not show the ring.
  WidgetKit::revealNew(&row.window);
  const QImage before = row.card->grab().toImage();
  row.card->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  EXPECT_NE(row.card->grab().toImage(), before);
  row.field->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  EXPECT_EQ(row.card->grab().toImage(), before) << "the ring goes with the focus";
}

}  // namespace
}  // namespace qvn::app
