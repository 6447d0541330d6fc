/*
 * Turns the raw bytes of a streamed answer into chat events. feed() gathers bytes into whole
 * lines, repairs their UTF-8 and gives them to the SSE parser, whose payloads handleAll() passes
 * one by one to handle(), where the JSON becomes thinking, delta and decision events. The expected
 * order is start(), feed() for the pieces as they come, then finish(), which flushes what is left
 * and closes the answer. Size counters run alongside, and once one passes its limit feed() ignores
 * further input.
 */
#include "qvnkit/client/ChatStreamReader.h"

#include <algorithm>
#include <cstring>

#include <nlohmann/json.hpp>

#include "qvnkit/core/JsonRead.h"

namespace qvn {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence at the front of `bytes`, or 0 when it is ill-formed; then
// `bad` is the length of its maximal ill-formed subpart (at least 1).
size_t sequenceLength(std::string_view bytes, size_t& bad) {
  const auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = at(0);
  size_t need = 0;
  // Only the second byte has a narrower range for some leads: E0 needs at least A0 and F0 at least
  // 90, which rules out overlong forms.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    bad = 1;
    return 0;
  }
  for (size_t i = 1; i <= need; ++i) {
    const unsigned char lo = i == 1 ? low : 0x80;
    const unsigned char hi = i == 1 ? high : 0xBF;
    if (i >= bytes.size() || at(i) < lo || at(i) > hi) {
      // The offending byte is not counted, so it is read again as a possible start: E2 82 41 gives
      // a bad length of 2, then one U+FFFD followed by "A".
      bad = i;
      return 0;
    }
  }
  return need + 1;
}

}  // namespace

void appendValidUtf8(std::string_view bytes, std::string& out) {
  size_t i = 0;
  while (i < bytes.size()) {
    // Runs of ASCII are copied in one append, without checking them sequence by sequence.
    size_t run = i;
    while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80) ++run;
    out.append(bytes.data() + i, run - i);
    i = run;
    if (i >= bytes.size()) break;
    size_t bad = 0;
    const size_t length = sequenceLength(bytes.substr(i), bad);
    if (length > 0) {
      out.append(bytes.data() + i, length);
      i += length;
    } else {
      out.append(kReplacement);
      i += bad;
    }
  }
}

ChatStreamReader::ChatStreamReader(Head head, Emit emit)
    : head_(std::move(head)), emit_(std::move(emit)) {}

void ChatStreamReader::start() {
  if (head_.target) emit_(ChatEvent::target(*head_.target, head_.requestId));
}

void ChatStreamReader::feed(std::string_view bytes) {
  if (overflowed()) return;
  // Comparing with the room left avoids an overflowing sum, and the subtraction cannot wrap
  // because streamBytes_ grows only after passing this test.
  if (bytes.size() > kStreamLimit - streamBytes_) {
    streamTooLarge_ = true;
    line_.clear();
    return;
  }
  streamBytes_ += bytes.size();
  const void* found = std::memchr(bytes.data(), '\n', bytes.size());
  if (!found) {
    if (bytes.size() > kLineLimit - std::min(kLineLimit, line_.size())) {
      lineOverflowed_ = true;
      line_.clear();
      return;
    }
    // Kept undecoded: a character split between two pieces would look ill-formed if its first half
    // were repaired now.
    line_.append(bytes);
    return;
  }
  // Everything up to the last LF forms whole lines; the rest waits for its LF. The line
  // buffer is emptied at every LF, whatever the bytes were, so one bad byte costs one
  // replacement character and never the rest of the answer.
  const size_t lastLf = bytes.rfind('\n');
  decoded_.clear();
  if (line_.empty()) {
    appendValidUtf8(bytes.substr(0, lastLf + 1), decoded_);
  } else {
    line_.append(bytes.substr(0, lastLf + 1));
    appendValidUtf8(line_, decoded_);
    line_.clear();
  }
  line_.append(bytes.substr(lastLf + 1));
  if (line_.size() > kLineLimit) {
    lineOverflowed_ = true;
    line_.clear();
  }
  parser_.feedInto(decoded_, payloads_);
  handleAll();
}

void ChatStreamReader::finish(double elapsedMs) {
  // A body may end without a final LF, so the leftover bytes are decoded and parsed before the
  // parser is flushed.
  if (!line_.empty()) {
    decoded_.clear();
    appendValidUtf8(line_, decoded_);
    line_.clear();
    parser_.feedInto(decoded_, payloads_);
  }
  parser_.flushInto(payloads_);
  handleAll();
  // A reader of the events thus gets a decision even if no payload carried one, built from the
  // head with "auto" standing in for an unnamed target.
  if (!lastDecision_) {
    Decision fallback;
    fallback.requestId = head_.requestId.value_or("");
    fallback.traceId = head_.traceId;
    fallback.target = head_.target.value_or("auto");
    fallback.confidence = 0;
    fallback.latencyMs = elapsedMs;
    fallback.fallback = false;
    emit_(ChatEvent::decision(std::move(fallback)));
  }
  emit_(ChatEvent::done());
}

void ChatStreamReader::handleAll() {
  for (const std::string& payload : payloads_) {
    if (answerTooLong_ || streamTooLarge_) break;
    // Counted before the payload is looked at, so "[DONE]" and payloads that yield nothing use up
    // the limit too.
    if (++eventCount_ > kEventCountLimit) {
      streamTooLarge_ = true;
      break;
    }
    handle(payload);
  }
  payloads_.clear();
}

bool ChatStreamReader::takeText(std::size_t size) {
  // With 4 bytes of room left, a piece of 4 is accepted and one of 5 is refused whole; text is not
  // cut to fit.
  if (answerTooLong_ || size > kAnswerLimit - textBytes_) {
    answerTooLong_ = true;
    return false;
  }
  textBytes_ += size;
  return true;
}

void ChatStreamReader::handle(const std::string& payload) {
  using nlohmann::json;
  if (payload == "[DONE]") return;  // the end of the body ends the answer, not this marker
  // Text that does not parse becomes a null value, fails the object test and is skipped without
  // ending the stream.
  const json chunk = readJson(payload).value_or(json());
  if (!chunk.is_object()) return;

  if (const auto choices = chunk.find("choices");
      choices != chunk.end() && choices->is_array() && !choices->empty()) {
    bool allObjects = true;
    // One choice that is not an object discards the text of the whole list, but the decision
    // further down is still read.
    for (const json& choice : *choices) allObjects = allObjects && choice.is_object();
    const json& first = choices->front();
    const auto delta = allObjects ? first.find("delta") : first.end();
    if (allObjects && delta != first.end() && delta->is_object()) {
      // "reasoning_content" wins whenever it is a string, even an empty one; "reasoning" is
      // consulted only otherwise, so a chunk with both does not deliver its reasoning twice.
      const json* reasoning = nullptr;
      if (const auto it = delta->find("reasoning_content"); it != delta->end() && it->is_string()) {
        reasoning = &*it;
      } else if (const auto alt = delta->find("reasoning");
                 alt != delta->end() && alt->is_string()) {
        reasoning = &*alt;
      }
      if (reasoning && !reasoning->get_ref<const std::string&>().empty()) {
        // Returning here skips the rest of the payload, its decision included.
        if (!takeText(reasoning->get_ref<const std::string&>().size())) return;
        emit_(ChatEvent::thinking(reasoning->get<std::string>()));
      }
      if (const auto content = delta->find("content");
          content != delta->end() && content->is_string() &&
          !content->get_ref<const std::string&>().empty()) {
        if (!takeText(content->get_ref<const std::string&>().size())) return;
        emit_(ChatEvent::delta(content->get<std::string>()));
      }
    }
  }

  if (const auto meta = chunk.find("quorvane"); meta != chunk.end() && meta->is_object()) {
    Decision decision = Decision::fromMeta(*meta, head_.requestId, head_.target, head_.traceId);
    // Stored before the move below empties `decision`; a later decision replaces it, and its
    // presence stops finish() from emitting the fallback.
    lastDecision_ = decision;
    emit_(ChatEvent::decision(std::move(decision)));
  }
}

}  // namespace qvn
