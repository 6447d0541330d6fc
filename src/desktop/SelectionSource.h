#pragma once

#include "desktop/AccessElement.h"

#include <cstdint>
#include <optional>

namespace qvn::desktop {

// Where the selection of the application in front is read from, fixed at the moment the person
// asked for it: once the bar has the keyboard, the application's focus moves and the primary
// selection may change hands, but the text read later is still the one selected then.
struct SelectionSource {
  // The application's focused element then; none when it showed none.
  ElementRef element;
  // Who held the desktop's primary selection then; none when the desktop cannot tell.
  std::optional<std::uint64_t> primaryOwner;
};

}  // namespace qvn::desktop
