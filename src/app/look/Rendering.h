#pragma once

#include <QString>

#include <optional>

namespace qvn::app {

// Whether glass surfaces must be drawn opaque. Decided once per process: translucency needs a
// compositing manager, and some runs ask for the plain look on purpose.
class Rendering {
 public:
  struct Inputs {
    std::optional<QString> flatVariable;  // value of QVN_MAC_FLAT, none when unset
    QString platformName;                 // Qt platform plugin ("xcb", "offscreen", ...)
    bool compositorRunning = false;
  };

  // The first read probes the environment and the display; later reads return the same answer.
  static bool flat();

  // The rule itself: the variable equal to exactly "1", the offscreen platform, or no compositing
  // manager, each gives the flat look.
  static bool decide(const Inputs& inputs);

  // What the running process looks like to decide().
  static Inputs probe();

 private:
  Rendering() = delete;
};

}  // namespace qvn::app
