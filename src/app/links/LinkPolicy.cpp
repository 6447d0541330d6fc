#include "app/links/LinkPolicy.h"

#include <QDesktopServices>

namespace qvn::app {

bool isOpenableLink(const QUrl& url) {
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("mailto")) return !url.path().isEmpty();
  return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}

void openLinkSafely(const QUrl& url) {
  if (!isOpenableLink(url)) return;
  if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0) {
    // A new address holding only the path: every query field of the original is left behind.
    QUrl address;
    address.setScheme(QStringLiteral("mailto"));
    address.setPath(url.path(QUrl::FullyEncoded), QUrl::TolerantMode);
    QDesktopServices::openUrl(address);
    return;
  }
  QDesktopServices::openUrl(url);
}

}  // namespace qvn::app
