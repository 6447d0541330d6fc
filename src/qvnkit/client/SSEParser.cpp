#include "qvnkit/client/SSEParser.h"

#include <algorithm>

namespace qvn {

std::vector<std::string> SSEParser::feed(std::string_view text) {
  std::vector<std::string> out;
  feedInto(text, out);
  return out;
}

void SSEParser::feedInto(std::string_view text, std::vector<std::string>& out) {
  if (overflowed_) return;
  // Only the newly appended text can hold a blank line that was not there before, apart from
  // one LF left at the end of the old tail.
  size_t scanFrom = buffer_.empty() ? 0 : buffer_.size() - 1;
  // Copy in runs between CR LF pairs, dropping each pair's CR.
  while (!text.empty()) {
    size_t pair = text.find("\r\n");
    if (pair == std::string_view::npos) pair = text.size();
    buffer_.append(text.substr(0, pair));
    text.remove_prefix(std::min(text.size(), pair + 1));
  }

  size_t consumed = 0;
  for (;;) {
    const size_t end = buffer_.find("\n\n", scanFrom);
    if (end == std::string::npos) break;
    takeBlock(std::string_view(buffer_).substr(consumed, end - consumed), out);
    consumed = end + 2;
    scanFrom = consumed;
  }
  if (consumed > 0) buffer_.erase(0, consumed);
  if (buffer_.size() > eventLimit_) {
    overflowed_ = true;
    buffer_.clear();
  }
}

std::vector<std::string> SSEParser::flush() {
  std::vector<std::string> out;
  flushInto(out);
  return out;
}

void SSEParser::flushInto(std::vector<std::string>& out) {
  if (buffer_.empty() || overflowed_) return;
  feedInto("\n\n", out);
  buffer_.clear();
}

void SSEParser::takeBlock(std::string_view block, std::vector<std::string>& out) {
  constexpr std::string_view kField = "data:";
  bool any = false;
  std::string joined;
  size_t start = 0;
  while (start <= block.size()) {
    size_t end = block.find('\n', start);
    if (end == std::string_view::npos) end = block.size();
    std::string_view line = block.substr(start, end - start);
    if (line.starts_with(kField)) {
      line.remove_prefix(kField.size());
      if (!line.empty() && line.front() == ' ') line.remove_prefix(1);
      if (any) joined.push_back('\n');
      joined.append(line);
      any = true;
    }
    start = end + 1;
  }
  if (any) out.push_back(std::move(joined));
}

}  // namespace qvn
