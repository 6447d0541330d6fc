#pragma once

#include <chrono>

namespace qvn::app::CaretRest {

// From now on the text caret in every window of the application stops blinking once nobody has
// typed, clicked or moved the focus for `rest`, and stays drawn; the next key, click or focus
// change makes it blink again. A caret that blinks on in a window left open wakes the processor
// twice a second and repaints for nothing, as the desktop's own toolkit knows, whose carets rest
// after ten seconds too. One filter on the application does it for every window; later calls do
// nothing.
void install(std::chrono::milliseconds rest = std::chrono::seconds(10));

}  // namespace qvn::app::CaretRest
