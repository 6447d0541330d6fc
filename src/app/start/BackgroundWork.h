#pragma once

#include <chrono>
#include <functional>

namespace qvn::app {

// On the way out: waits at most `limit` for the work on the global thread pool (the activity
// upload), which the application object would otherwise wait for without end as it goes. When
// some is still running, `leave` is called with `status`; the default ends the process at once,
// leaving that work unfinished.
void finishBackgroundWork(int status, std::chrono::milliseconds limit,
                          const std::function<void(int)>& leave = {});

}  // namespace qvn::app
