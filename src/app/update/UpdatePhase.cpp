/*
 * Names each phase exactly as its enumerator is spelled; the views point at string literals, so
 * they stay valid for the whole run.
 */
#include "app/update/UpdatePhase.h"

namespace qvn::app {

std::string_view toString(UpdatePhase phase) {
  switch (phase) {
    case UpdatePhase::idle:
      return "idle";
    case UpdatePhase::checking:
      return "checking";
    case UpdatePhase::upToDate:
      return "upToDate";
    case UpdatePhase::available:
      return "available";
    case UpdatePhase::downloading:
      return "downloading";
    case UpdatePhase::ready:
      return "ready";
    case UpdatePhase::installing:
      return "installing";
    case UpdatePhase::failed:
      return "failed";
  }
  // Reached only by a value outside the enumerators.
  return "idle";
}

}  // namespace qvn::app
