#include "desktop/ClipboardContent.h"

namespace qvn::desktop {

ClipboardContent ClipboardContent::plainText(const QString& text) {
  return ClipboardContent{{{QStringLiteral("text/plain"), text.toUtf8()}}};
}

}  // namespace qvn::desktop
