/*
 * Gives each event kind a fixed word, spelled like its enumerator, as a view of a string literal
 * that stays valid for the whole run.
 */
#include "app/core/IslandEvent.h"

namespace qvn::app {

std::string_view toString(IslandEvent::Kind kind) {
  switch (kind) {
    case IslandEvent::Kind::routing:
      return "routing";
    case IslandEvent::Kind::answering:
      return "answering";
    case IslandEvent::Kind::answered:
      return "answered";
    case IslandEvent::Kind::failed:
      return "failed";
    case IslandEvent::Kind::assistant:
      return "assistant";
    case IslandEvent::Kind::fixed:
      return "fixed";
    case IslandEvent::Kind::redacted:
      return "redacted";
    case IslandEvent::Kind::signedIn:
      return "signedIn";
    case IslandEvent::Kind::deviceCode:
      return "deviceCode";
    case IslandEvent::Kind::notice:
      return "notice";
    case IslandEvent::Kind::update:
      return "update";
  }
  // Reached only by a value outside the enumeration, such as the -1 that `kind()` yields for a
  // valueless variant.
  return "notice";
}

}  // namespace qvn::app
