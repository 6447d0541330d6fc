#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qvn {

// Cuts the text of a server-sent event stream into the data of its events. Only what the chat
// stream needs is understood: "data:" lines, blank lines ending an event, LF and CR LF line ends.
// Event names, ids, retry hints and comments are skipped; payloads are not interpreted.
class SSEParser {
 public:
  // An event whose text, comments included, grows past `eventLimit` bytes without its blank line
  // ends the parse: overflowed() turns true and nothing more is read.
  explicit SSEParser(std::size_t eventLimit = std::size_t{8} << 20) : eventLimit_(eventLimit) {}

  // The data of every event that this piece completes, in order. A CR LF pair is turned into LF
  // within the piece only; callers that split pairs across pieces get a lone CR kept as text.
  std::vector<std::string> feed(std::string_view text);
  // As feed, appending to `out` so a hot reader can reuse one vector.
  void feedInto(std::string_view text, std::vector<std::string>& out);

  // The data of the last, unterminated event; empties the buffer.
  std::vector<std::string> flush();
  void flushInto(std::vector<std::string>& out);

  bool empty() const { return buffer_.empty(); }
  bool overflowed() const { return overflowed_; }

 private:
  static void takeBlock(std::string_view block, std::vector<std::string>& out);

  std::size_t eventLimit_;
  bool overflowed_ = false;
  std::string buffer_;
};

}  // namespace qvn
