// quorvane-fake-platform: serves the demo workspace on loopback so a person can point the
// application at it. Usage: quorvane-fake-platform [--port N] [--prefix /api/v1]
// Any non-empty key is accepted; the device flow approves on the second poll.

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "support/FakePlatform.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int) {
  stopRequested = 1;
}

int usage(const char* self) {
  std::cerr << "usage: " << self << " [--port N] [--prefix PATH]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  std::string prefix = "/api/v1";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if ((arg == "--port" || arg == "--prefix") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (arg == "--prefix") {
        prefix = value;
        continue;
      }
      char* end = nullptr;
      const long parsed = std::strtol(value.c_str(), &end, 10);
      if (end == value.c_str() || *end != '\0' || parsed < 0 || parsed > 65535) {
        return usage(argv[0]);
      }
      port = static_cast<int>(parsed);
    } else {
      return usage(argv[0]);
    }
  }

  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  try {
    qvn::test::FakePlatform platform(port);
    platform.serveDemoWorkspace(prefix);
    std::cout << "Quorvane fake platform listening on " << platform.baseUrl() << '\n'
              << "  router address: " << platform.baseUrl() << "  API prefix: " << prefix << '\n'
              << std::flush;
    // Each request in a line of its own, saying whether it carried a key (never the key), so a
    // person or a script can see the application is signed in.
    size_t logged = 0;
    while (!stopRequested) {
      struct timespec wait {
        0, 100 * 1000 * 1000
      };
      nanosleep(&wait, nullptr);
      const auto seen = platform.requests();
      for (; logged < seen.size(); ++logged) {
        const bool keyed = !seen[logged].header("Authorization").empty();
        std::cout << "request: " << seen[logged].method << ' ' << seen[logged].path
                  << (keyed ? " with a key" : " without a key") << '\n'
                  << std::flush;
      }
    }
  } catch (const std::exception& error) {
    std::cerr << "quorvane-fake-platform: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
