#pragma once

#include "desktop/AppKind.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace qvn::desktop {

// The application in front, as the bridge sees it. Every later operation on the application goes
// through its process id.
struct FrontApp {
  QString name;                  // "the app" when the desktop gives none
  std::optional<QString> appId;  // desktop-file id (case kept), else the window class
  std::int32_t pid = 0;
  AppKind kind = AppKind::other;

  bool operator==(const FrontApp&) const = default;
};

}  // namespace qvn::desktop
