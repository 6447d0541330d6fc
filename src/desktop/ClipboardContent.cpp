/*
 * Builds clipboard contents from a string as UTF-8 plain text; the secret form appends the hint as
 * a second format beside it.
 */
#include "desktop/ClipboardContent.h"

namespace qvn::desktop {

ClipboardContent ClipboardContent::plainText(const QString& text) {
  return ClipboardContent{{{QStringLiteral("text/plain"), text.toUtf8()}}};
}

ClipboardContent ClipboardContent::secretText(const QString& text) {
  ClipboardContent content = plainText(text);
  content.formats.emplace_back(QStringLiteral("x-kde-passwordManagerHint"), QByteArray("secret"));
  return content;
}

}  // namespace qvn::desktop
