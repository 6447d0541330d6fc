#pragma once

#include <QString>

#include <string_view>

namespace qvn::app {

// Fixed UTF-8 text (the brand's names and identifiers) as Qt text.
inline QString viewText(std::string_view value) {
  return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

}  // namespace qvn::app
