/*
 * Points clients at loopback servers and keeps the setup of a test to one call. settingsFor copies
 * a fake platform's address into Settings, clientFor adds a key and options, and each option
 * builder changes one field and leaves the others at their defaults. For peers that break HTTP,
 * RawReplyServer runs a plain TCP server on its own thread, and settingsAt takes its address.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "qvnkit/client/PlatformClient.h"
#include "support/FakePlatform.h"

namespace qvn::testing {

inline Settings settingsFor(const test::FakePlatform& platform, std::string prefix = "/api/v1",
                            std::string tenant = "") {
  Settings settings;
  settings.platformUrl = platform.baseUrl();
  settings.apiPrefix = std::move(prefix);
  settings.tenant = std::move(tenant);
  return settings;
}

inline Settings settingsAt(std::string address) {
  Settings settings;
  settings.platformUrl = std::move(address);
  return settings;
}

// The address of a loopback port that nothing listens on any more.
inline std::string closedAddress() {
  test::FakePlatform gone;
  return gone.baseUrl();
}

inline ClientOptions callTimeout(std::chrono::milliseconds idle) {
  ClientOptions options;
  options.callTimeout = idle;
  return options;
}

inline ClientOptions answerTimeout(std::chrono::milliseconds idle) {
  ClientOptions options;
  options.answerTimeout = idle;
  return options;
}

inline ClientOptions stoppedBy(std::stop_token stop) {
  ClientOptions options;
  options.stop = std::move(stop);
  return options;
}

inline PlatformClient clientFor(const test::FakePlatform& platform,
                                std::optional<std::string> key = std::string("sk-test"),
                                std::string prefix = "/api/v1", ClientOptions options = {}) {
  return PlatformClient(settingsFor(platform, std::move(prefix)), std::move(key),
                        std::move(options));
}

// A loopback peer that answers every connection with fixed bytes and hangs up: a server that
// does not speak HTTP, or says nothing at all.
class RawReplyServer {
 public:
  // The port is left at 0 for bind, so the kernel picks a free one and getsockname reads it back.
  // The thread starts last, once socket_ and port_ are set.
  explicit RawReplyServer(std::string reply) : reply_(std::move(reply)) {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(socket_, 8);
    socklen_t length = sizeof address;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        const int peer = ::accept(socket_, nullptr, nullptr);
        if (peer < 0 || stopping_) {
          if (peer >= 0) ::close(peer);
          return;
        }
        // One read takes up to 4096 bytes of the request and drops them. Closing with unread bytes
        // can reset the connection, and the client would then see a reset instead of a plain end.
        char buffer[4096];
        (void)::recv(peer, buffer, sizeof buffer, 0);
        // MSG_NOSIGNAL keeps a client that has already gone from killing the test process with
        // SIGPIPE.
        if (!reply_.empty()) (void)::send(peer, reply_.data(), reply_.size(), MSG_NOSIGNAL);
        ::close(peer);
      }
    });
  }
  ~RawReplyServer() {
    // Set before the shutdown: if accept still hands over a connection, the loop closes it
    // unanswered and returns, so join can finish.
    stopping_ = true;
    ::shutdown(socket_, SHUT_RDWR);
    ::close(socket_);
    thread_.join();
  }
  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  std::string reply_;
  int socket_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace qvn::testing
