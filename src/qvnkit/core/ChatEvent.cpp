/*
 * Names a chat event's kind in one fixed lowercase word; a value outside the enumerators leaves
 * the switch and reads as "done".
 */
#include "qvnkit/core/ChatEvent.h"

namespace qvn {

std::string_view toString(ChatEvent::Kind kind) {
  switch (kind) {
    case ChatEvent::Kind::target:
      return "target";
    case ChatEvent::Kind::thinking:
      return "thinking";
    case ChatEvent::Kind::delta:
      return "delta";
    case ChatEvent::Kind::decision:
      return "decision";
    case ChatEvent::Kind::done:
      return "done";
  }
  return "done";
}

}  // namespace qvn
