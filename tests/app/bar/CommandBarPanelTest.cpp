/*
 * Drives the command bar's Qt window through BarController and checks showing, hiding, closing,
 * placement and Esc. Each test calls start() before building a controller on *model_, and reaches
 * the panel through bar.panel() after show(). Events go out with sendEvent, which returns only
 * once they are handled, so the checks can follow directly.
 */
#include "app/bar/CommandBarPanel.h"

#include "BarFixture.h"
#include "app/bar/BarView.h"
#include "app/bar/BarViewComposer.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>

namespace qvn::app {
namespace {

using test::BarFixture;

class CommandBarPanelTest : public BarFixture {};

TEST_F(CommandBarPanelTest, ShowsHidesAndKeepsItsWidth) {
  start();
  // QPointer turns null when its widget is deleted, so the isNull checks below prove that this
  // very label outlives hiding and closing.
  QPointer<QLabel> content;
  BarDesk desk = BarDesk::qt([&](BarController&) {
    content = new QLabel(QStringLiteral("bar content"));
    return content.data();
  });
  BarController bar(*model_, desk);
  bar.show();
  auto* panel = dynamic_cast<CommandBarPanel*>(bar.panel());
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_TRUE(panel->isShown());
  EXPECT_EQ(panel->width(), 676);
  EXPECT_EQ(panel->height(), 140);
  EXPECT_TRUE(panel->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(panel->windowFlags() & Qt::WindowStaysOnTopHint);
  // Qt's window types share bits, so the type is masked out and compared whole; a plain bit test
  // for Qt::Tool would also pass for a Qt::Dialog.
  EXPECT_EQ(panel->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_EQ(panel->content(), content.data());
  EXPECT_EQ(panel->accessibleName(), QStringLiteral("Quorvane command bar"));

  // The view shrinks it; the next presentation keeps the width and the least height.
  panel->resize(900, 60);
  bar.hide();
  EXPECT_FALSE(panel->isVisible());
  bar.show();
  EXPECT_EQ(bar.panel(), panel) << "made once, only hidden afterwards";
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->width(), 676);
  EXPECT_EQ(panel->height(), 120);
  EXPECT_FALSE(content.isNull()) << "the content survives hiding";

  // Esc steps back through the controller: nothing to clear, so it hides.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(panel, &escape);
  EXPECT_TRUE(escape.isAccepted());
  EXPECT_FALSE(panel->isVisible());

  // A window manager's close only hides it.
  bar.show();
  QCloseEvent close;
  QCoreApplication::sendEvent(panel, &close);
  // A QCloseEvent starts out accepted, so false here means the panel itself refused the close.
  EXPECT_FALSE(close.isAccepted());
  EXPECT_FALSE(panel->isVisible());
  EXPECT_FALSE(content.isNull());
}

TEST_F(CommandBarPanelTest, FramesConvertBetweenBottomLeftAndQt) {
  start();
  BarController bar(*model_, BarDesk::qt());
  bar.show();
  auto* panel = dynamic_cast<CommandBarPanel*>(bar.panel());
  ASSERT_NE(panel, nullptr);
  const QRect primary = QGuiApplication::primaryScreen()->geometry();
  panel->setFrame(ScreenRect{100, 200, 676, 150});
  // ScreenRect counts y upwards from the bottom of the primary screen, so the top edge lies 200 +
  // 150 = 350 above that bottom. On a screen 1080 high with its origin at 0, Qt's y is 730.
  EXPECT_EQ(panel->geometry(),
            QRect(100 + primary.x(), primary.y() + primary.height() - 350, 676, 150));
  EXPECT_EQ(panel->frame(), (ScreenRect{100, 200, 676, 150}));
}

TEST_F(CommandBarPanelTest, EscapeInTheRequestFieldStepsBack) {
  start();
  QPointer<BarView> view;
  BarDesk desk = BarDesk::qt([&](BarController& controller) {
    view = new BarView(controller);
    return view.data();
  });
  BarController bar(*model_, desk);
  bar.show();
  bar.setContext(QStringLiteral("attached text"), QStringLiteral("Clipboard"));
  ASSERT_FALSE(view.isNull());
  ComposerEdit* field = view->composer()->field();
  bar.session().setDraft("typed");
  ASSERT_TRUE(bar.context().has_value());
  ASSERT_TRUE(bar.panel()->isShown());

  // The key lands on the field that holds the focus, not on the panel itself.
  struct Step {
    bool contextAfter;
    bool shownAfter;
  };
  // The first Esc drops the attached context and leaves the panel up; the second finds no context
  // and hides it. The typed draft outlives both.
  const Step steps[] = {{false, true}, {false, false}};
  for (const Step& step : steps) {
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &escape);
    EXPECT_EQ(bar.context().has_value(), step.contextAfter);
    EXPECT_EQ(bar.panel()->isShown(), step.shownAfter);
  }
  EXPECT_EQ(bar.session().draft(), "typed");
}

}  // namespace
}  // namespace qvn::app
