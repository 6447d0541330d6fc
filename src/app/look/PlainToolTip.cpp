#include "app/look/PlainToolTip.h"

#include <QTextDocument>
#include <QWidget>

namespace qvn::app {

QString plainToolTip(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  // Escaped, with each line break kept as one; the wrapper makes sure it is read as markup.
  return QStringLiteral("<qt>") + Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) +
         QStringLiteral("</qt>");
}

void setPlainToolTip(QWidget* widget, const QString& text) {
  widget->setToolTip(plainToolTip(text));
}

}  // namespace qvn::app
