/*
 * Checks that text holding markup characters is shown letter for letter, both from the string
 * plainToolTip returns and from the tooltip setPlainToolTip leaves on a button.
 */
#include "app/look/PlainToolTip.h"

#include <gtest/gtest.h>

#include <QTextDocument>
#include <QToolButton>

namespace qvn::app {
namespace {

// What a tooltip with this text shows, read the way the tooltip reads it.
QString shownBy(const QString& toolTip) {
  if (!Qt::mightBeRichText(toolTip)) return toolTip;
  QTextDocument document;
  document.setHtml(toolTip);
  return document.toPlainText();
}

TEST(PlainToolTipTest, ShowsEveryTextLiterally) {
  // HTML folds a bare newline into a space, so the last case fails if the line break is not
  // carried over into the markup.
  const QString cases[] = {
      QStringLiteral("2 writing suggestions"),       QStringLiteral("<b>Tools</b> & more"),
      QStringLiteral("<img src=\"/dev/zero\">"),     QStringLiteral("R&amp;D <i>x</i>"),
      QStringLiteral("<h1>first</h1>\nsecond line"),
  };
  for (const QString& text : cases) {
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(shownBy(plainToolTip(text)), text);
    QToolButton button;
    setPlainToolTip(&button, text);
    EXPECT_EQ(shownBy(button.toolTip()), text);
  }
  EXPECT_EQ(plainToolTip(QStringLiteral("plain")), QStringLiteral("plain"));
}

}  // namespace
}  // namespace qvn::app
