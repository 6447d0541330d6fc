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
  // The most text, answer and reasoning together, one answer may bring: past it the reader
  // delivers nothing more, stops, and answerTooLong() turns true. A model's longest answers are
  // a small part of it.
  static constexpr std::size_t kAnswerLimit = std::size_t{4} << 20;
  // The most one answer's stream may carry, whatever it says: bytes of the body (comments,
  // keep-alives and events that say nothing included) and events (those skipped included). Past
  // either the reader delivers nothing more, stops, and streamTooLarge() turns true. A router
  // wraps each fragment of text in a couple of hundred bytes, so the byte limit leaves room for
  // the longest answer that fits kAnswerLimit in fragments of a word, and the event limit for
  // several times the longest answers a model writes in fragments of one token; the limits keep
  // a stream of decisions, keep-alives or one-byte fragments from running without end.
  static constexpr std::size_t kStreamLimit = std::size_t{64} << 20;
  static constexpr std::size_t kEventCountLimit = std::size_t{1} << 20;

  ChatStreamReader(Head head, Emit emit);

  // The target event, when the head named one. Call once, before the body.
  void start();
  // Reads one piece of the body; lines are handled as soon as their LF arrives.
  void feed(std::string_view bytes);
  // The last line and event, the fallback decision when the router sent none, then done.
  void finish(double elapsedMs);

  const std::optional<Decision>& lastDecision() const { return lastDecision_; }
  bool overflowed() const {
    return lineOverflowed_ || answerTooLong_ || streamTooLarge_ || parser_.overflowed();
  }
  bool answerTooLong() const { return answerTooLong_; }
  bool streamTooLarge() const { return streamTooLarge_; }

 private:
  void feedText(std::string_view bytes);
  void handleAll();
  void handle(const std::string& payload);
  // Counts `size` more bytes of text; false, once and for ever, when they pass kAnswerLimit.
  bool takeText(std::size_t size);

  Head head_;
  Emit emit_;
  std::string line_;     // bytes after the last LF
  std::string decoded_;  // scratch: the complete lines of one piece, as valid UTF-8
  bool lineOverflowed_ = false;
  bool answerTooLong_ = false;
  bool streamTooLarge_ = false;
  std::size_t textBytes_ = 0;
  std::size_t streamBytes_ = 0;
  std::size_t eventCount_ = 0;
  SSEParser parser_{kEventLimit};
  std::vector<std::string> payloads_;
  std::optional<Decision> lastDecision_;
};

}  // namespace qvn
