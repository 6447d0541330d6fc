#pragma once

#include "qvnkit/settings/Environment.h"

namespace qvn::app {

// This process's environment variables, as the stores and start-up read them.
Environment processEnvironment();

}  // namespace qvn::app
