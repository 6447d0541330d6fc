/*
 * Names a poll outcome in text, spelled like its enumerator; a value outside the enumerators reads
 * as "pending", which continues the flow.
 */
#include "qvnkit/core/DevicePoll.h"

namespace qvn {

std::string_view toString(DevicePoll::Kind kind) {
  switch (kind) {
    case DevicePoll::Kind::denied:
      return "denied";
    case DevicePoll::Kind::expired:
      return "expired";
    case DevicePoll::Kind::approved:
      return "approved";
    case DevicePoll::Kind::pending:
      return "pending";
    case DevicePoll::Kind::slowDown:
      return "slowDown";
  }
  return "pending";
}

}  // namespace qvn
