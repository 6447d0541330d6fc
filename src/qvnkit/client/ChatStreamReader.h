#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qvnkit/client/SSEParser.h"
#include "qvnkit/core/ChatEvent.h"
#include "qvnkit/core/Decision.h"

namespace qvn {

// Appends `bytes` to `out` as valid UTF-8: every ill-formed sequence becomes U+FFFD (one per
// maximal ill-formed subpart), so a broken byte never hides the text around it.
void appendValidUtf8(std::string_view bytes, std::string& out);

// Turns the body of a streamed chat answer into chat events. It knows nothing of the network:
// the transfer hands it the body piece by piece, in order, and calls finish() at its end.
class ChatStreamReader {
 public:
  using Emit = std::function<void(ChatEvent&&)>;

  // What the answer's head said.
  struct Head {
    std::optional<std::string> requestId;
    std::optional<std::string> traceId;
    std::optional<std::string> target;
  };

  // The most one line (bytes without an LF) and one event may hold; past either the reader
  // stops and overflowed() turns true.
  static constexpr std::size_t kLineLimit = std::size_t{4} << 20;
  static constexpr std::size_t kEventLimit = std::size_t{8} << 20;

  ChatStreamReader(Head head, Emit emit);

  // The target event, when the head named one. Call once, before the body.
  void start();
  // Reads one piece of the body; lines are handled as soon as their LF arrives.
  void feed(std::string_view bytes);
  // The last line and event, the fallback decision when the router sent none, then done.
  void finish(double elapsedMs);

  const std::optional<Decision>& lastDecision() const { return lastDecision_; }
  bool overflowed() const { return lineOverflowed_ || parser_.overflowed(); }

 private:
  void feedText(std::string_view bytes);
  void handleAll();
  void handle(const std::string& payload);

  Head head_;
  Emit emit_;
  std::string line_;     // bytes after the last LF
  std::string decoded_;  // scratch: the complete lines of one piece, as valid UTF-8
  bool lineOverflowed_ = false;
  SSEParser parser_{kEventLimit};
  std::vector<std::string> payloads_;
  std::optional<Decision> lastDecision_;
};

}  // namespace qvn
