#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace qvn::desktop {

// Everything the clipboard holds, format by format (MIME type and bytes), so a paste can put back
// images, files and rich text as well as plain text.
struct ClipboardContent {
  std::vector<std::pair<QString, QByteArray>> formats;

  bool empty() const { return formats.empty(); }
  static ClipboardContent plainText(const QString& text);
  // Plain text with the hint clipboard managers honour to keep no copy: for text that passes
  // through the clipboard only to be pasted into a field, which may hold a secret.
  static ClipboardContent secretText(const QString& text);

  bool operator==(const ClipboardContent&) const = default;
};

}  // namespace qvn::desktop
