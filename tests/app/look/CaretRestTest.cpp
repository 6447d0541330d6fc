#include "app/look/CaretRest.h"

#include "PaintCounter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyleHints>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>

#include <gtest/gtest.h>

namespace qvn::app {
namespace {

using namespace std::chrono_literals;

// Lets the event loop run for `ms` milliseconds.
void pass(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Whether the caret is drawn: a pixel in the caret's rectangle differs from the field's base.
bool caretDrawn(QWidget* field) {
  QWidget* surface = field;
  QRect caret = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  if (auto* text = qobject_cast<QPlainTextEdit*>(field)) {
    surface = text->viewport();
    caret = text->cursorRect();
  }
  const QImage image = surface->grab().toImage();
  const QColor base = field->palette().color(QPalette::Base);
  for (int y = caret.top(); y <= caret.bottom(); ++y) {
    for (int x = caret.left(); x <= caret.right(); ++x) {
      if (image.valid(x, y) && image.pixelColor(x, y) != base) return true;
    }
  }
  return false;
}

// A caret left alone stops blinking and stays drawn; typing, a click or a new focus makes every
// caret blink again, and it rests again after the same quiet.
TEST(CaretRest, ACaretLeftAloneStopsBlinkingAndTheNextKeyStartsItAgain) {
  QGuiApplication::styleHints()->setCursorFlashTime(200);
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* text = new QPlainTextEdit;
  auto* line = new QLineEdit;
  layout->addWidget(text);
  layout->addWidget(line);
  test::PaintCounter textPaints(text->viewport());
  test::PaintCounter linePaints(line);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  CaretRest::install(400ms);

  struct Field {
    const char* name;
    QWidget* widget;
    test::PaintCounter& paints;
  };
  for (const Field& field :
       {Field{"several lines", text, textPaints}, Field{"one line", line, linePaints}}) {
    SCOPED_TRACE(field.name);
    field.widget->setFocus();
    QTest::keyClick(field.widget, Qt::Key_A);
    field.paints.count = 0;
    pass(300);
    EXPECT_GT(field.paints.count, 0) << "blinks while the person types";
    EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), 200);

    pass(500);  // the rest has begun
    EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), 0);
    field.paints.count = 0;
    pass(700);
    EXPECT_EQ(field.paints.count, 0) << "no blink, no repaint at rest";
    EXPECT_TRUE(caretDrawn(field.widget)) << "the resting caret stays in sight";

    QTest::keyClick(field.widget, Qt::Key_B);
    EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), 200) << "the key wakes it";
    field.paints.count = 0;
    pass(300);
    EXPECT_GT(field.paints.count, 0) << "blinks again";
  }
}

}  // namespace
}  // namespace qvn::app
