#pragma once

#include <QString>

class QWidget;

namespace qvn::app {

// A tooltip is read as HTML when its text looks like markup, and HTML loads pictures from local
// paths. Text from outside (the platform's, another application's, a file's) goes through these
// so it always shows as the very characters it holds, line breaks kept.

// The tooltip text that shows `text` literally.
QString plainToolTip(const QString& text);
// Gives the widget `text` as its tooltip, shown literally.
void setPlainToolTip(QWidget* widget, const QString& text);

}  // namespace qvn::app
