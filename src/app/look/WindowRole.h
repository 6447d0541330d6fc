#pragma once

namespace qvn::app {

// Our top-level windows (the command bar, the island, the writing card, the settings and welcome
// windows) are plain widgets: Qt exposes those to screen readers as a "filler" with no window
// around it, so a screen reader never says a window opened. Once installed, every plain top-level
// widget that is a window or a tool window is exposed as a window, and one marked as a dialog as a
// dialog. Qt's own dialogs, main windows, menus, pop-ups and tooltips keep what Qt gives them.
namespace WindowRole {

// Installs the rule for the whole application; later calls do nothing. Call it once the
// QApplication exists (Qt installs its own rules then, and the last installed is asked first),
// before the windows are first read by a screen reader.
void install();

}  // namespace WindowRole
}  // namespace qvn::app
