#pragma once

#include <string>
#include <string_view>

namespace qvn::app {

// Where the updater stands.
enum class UpdatePhase {
  idle,         // nothing has happened yet
  checking,     // a manifest request is under way
  upToDate,     // the last answer offered nothing
  available,    // an offer that is not downloaded
  downloading,  // the offered file is being fetched
  ready,        // the verified file waits to be installed
  installing,   // the in-place swap is under way
  failed,       // the last step failed; the problem says why
};

std::string_view toString(UpdatePhase phase);

// A failure of the swap, in the words the person sees.
struct UpdateFailure {
  std::string why;
  bool operator==(const UpdateFailure&) const = default;
};

}  // namespace qvn::app
