// Every window by keyboard: the focus a window gives as it opens is marked, and so is every stop
// Tab reaches from there.

#include <QApplication>
#include <QWidget>

#include <string>

#include "app/start/EveryWindow.h"
#include "support/FocusWalk.h"

namespace qvn::app {
namespace {

class FocusMarkTest : public test::EveryWindowFixture {};

TEST_F(FocusMarkTest, EveryWindowMarksItsFirstFocusAndEveryTabStop) {
  startSignedIn();
  int stops = 0;
  forEachWindow([&](QWidget& window, const std::string& name) {
    SCOPED_TRACE(name);
    // The window as it opens, before any key: the desktop's styles have seen no Tab in it yet.
    window.hide();
    window.setAttribute(Qt::WA_KeyboardFocusChange, false);
    drainEvents();
    qvn::test::activate(&window);
    drainEvents();
    QWidget* first = QApplication::focusWidget();
    if (first != nullptr && window.isAncestorOf(first)) {
      EXPECT_TRUE(qvn::test::focusShows(first))
          << "the first focus shows no mark: " << qvn::test::describe(first).toStdString();
    }
    for (QWidget* stop : qvn::test::tabStops(&window)) {
      if (!window.isAncestorOf(stop)) continue;
      ++stops;
      EXPECT_TRUE(qvn::test::focusShows(stop))
          << "a stop shows no mark: " << qvn::test::describe(stop).toStdString();
    }
    window.hide();
    drainEvents();
  });
  EXPECT_GT(stops, 0) << "the walk met no stop";
}

}  // namespace
}  // namespace qvn::app
