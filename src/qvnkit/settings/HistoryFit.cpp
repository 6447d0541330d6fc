#include "qvnkit/settings/HistoryFit.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "qvnkit/core/LocalCoding.h"

namespace qvn {

using nlohmann::json;

namespace {

// Ends a message's text that was cut, so that nobody takes it for the whole answer.
constexpr std::string_view kCutMark = "\u2026";

// Bytes one byte of a string takes in the file: the writer escapes quotes, backslashes and control
// characters and writes UTF-8 as it is.
std::size_t writtenSize(unsigned char c) {
  switch (c) {
    case '"':
    case '\\':
    case '\b':
    case '\f':
    case '\n':
    case '\r':
    case '\t':
      return 2;
    default:
      return c < 0x20 ? 6 : 1;
  }
}

std::size_t writtenSize(std::string_view text) {
  std::size_t size = 0;
  for (const char c : text) size += writtenSize(static_cast<unsigned char>(c));
  return size;
}

// Bytes of the UTF-8 sequence that a byte leads; any other byte stands alone.
std::size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// The length of the longest start of `text` that ends between two characters and takes at most
// `room` bytes written.
std::size_t prefixWithin(std::string_view text, std::size_t room) {
  std::size_t end = 0;
  std::size_t used = 0;
  while (end < text.size()) {
    const auto lead = static_cast<unsigned char>(text[end]);
    const std::size_t length = std::min(sequenceLength(lead), text.size() - end);
    const std::size_t size = length == 1 ? writtenSize(lead) : length;
    if (size > room - used) break;
    used += size;
    end += length;
  }
  return end;
}

// Bytes a thread's text takes as an item of the file's list, where every line after its first is
// indented by two more spaces (line breaks inside strings are written escaped).
std::size_t sizeInList(const std::string& text) {
  return text.size() + 2 * static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The file's bytes around `threads` items: "[", a line break, two spaces before each item, a comma
// and a line break between two, a line break, "]" and the last line break; "[]" and a line break
// when empty.
std::size_t frameSize(std::size_t threads) {
  return 4 * threads + 3;
}

// The file's text from its threads' texts, in the form the writer gives a list (two spaces of
// indent).
std::string fileText(const std::vector<std::string>& threads) {
  if (threads.empty()) return "[]\n";
  std::size_t size = frameSize(threads.size());
  for (const auto& text : threads) size += sizeInList(text);
  std::string file;
  file.reserve(size);
  file += "[\n";
  for (std::size_t i = 0; i < threads.size(); ++i) {
    if (i > 0) file += ",\n";
    file += "  ";
    std::string_view rest = threads[i];
    for (auto at = rest.find('\n'); at != std::string_view::npos; at = rest.find('\n')) {
      file.append(rest.substr(0, at + 1));
      file += "  ";
      rest.remove_prefix(at + 1);
    }
    file.append(rest);
  }
  file += "\n]\n";
  return file;
}

// Keeps the latest messages of a thread that fit within `room` values with the rest of the
// thread; false when not even the thread without messages fits.
bool keepLatestMessages(json& thread, std::size_t room) {
  json& messages = thread["messages"];
  const std::size_t fixed = jsonValueCount(thread) - jsonValueCount(messages) + 1;
  if (fixed > room) return false;
  auto& list = messages.get_ref<json::array_t&>();
  std::size_t used = fixed;
  std::size_t first = list.size();
  while (first > 0) {
    const std::size_t values = jsonValueCount(list[first - 1]);
    if (values > room - used) break;
    used += values;
    --first;
  }
  list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(first));
  return true;
}

// The highest written length of a message's text for which all of them together take at most
// `room` bytes, each longer text cut to it; `sizes` are the written lengths, longest first.
std::size_t cutLength(const std::vector<std::size_t>& sizes, std::size_t room) {
  std::size_t rest = 0;
  for (const std::size_t size : sizes) rest += size;
  // With the k longest cut to a length between the (k+1)-th length and the k-th, the texts take
  // k times the length plus the rest.
  for (std::size_t k = 1; k <= sizes.size(); ++k) {
    rest -= sizes[k - 1];
    if (rest > room) continue;
    const std::size_t length = (room - rest) / k;
    const std::size_t below = k < sizes.size() ? sizes[k] : 0;
    if (length >= below) return length;
  }
  return 0;
}

}  // namespace

std::size_t jsonValueCount(const json& value) {
  std::size_t count = 1;
  if (value.is_object()) {
    for (const auto& member : value.items()) count += 1 + jsonValueCount(member.value());
  } else if (value.is_array()) {
    for (const auto& item : value) count += jsonValueCount(item);
  }
  return count;
}

std::string historyFileText(const std::vector<LocalThread>& threads, std::size_t keep,
                            std::size_t byteLimit, std::size_t valueLimit) {
  std::vector<const LocalThread*> pointers;
  pointers.reserve(threads.size());
  for (const LocalThread& thread : threads) pointers.push_back(&thread);
  return historyFileText(pointers, keep, byteLimit, valueLimit);
}

std::string historyFileText(const std::vector<const LocalThread*>& threads, std::size_t keep,
                            std::size_t byteLimit, std::size_t valueLimit) {
  json list = json::array();
  auto& items = list.get_ref<json::array_t&>();
  const std::size_t count = std::min(keep, threads.size());
  items.reserve(count);
  std::size_t values = 1;  // the list
  for (std::size_t i = 0; i < count && values < valueLimit; ++i) {
    json thread = threads[i]->toJson(DateForm::referenceSeconds);
    const std::size_t threadValues = jsonValueCount(thread);
    if (threadValues > valueLimit - values) {
      if (i == 0 && keepLatestMessages(thread, valueLimit - values)) {
        items.push_back(std::move(thread));
      }
      break;
    }
    values += threadValues;
    items.push_back(std::move(thread));
  }

  std::string text = list.dump(2);
  text += '\n';
  if (text.size() <= byteLimit) return text;
  text = std::string();

  std::vector<std::string> texts;
  texts.reserve(items.size());
  for (const auto& thread : items) texts.push_back(thread.dump(2));

  // What each thread takes besides its messages' texts, and those texts with their lengths.
  std::vector<std::size_t> others;
  std::vector<std::vector<std::pair<std::size_t, std::string*>>> contents;
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto& messageTexts = contents.emplace_back();
    std::size_t written = 0;
    for (auto& message : items[i]["messages"]) {
      auto& content = message["content"].get_ref<std::string&>();
      messageTexts.emplace_back(writtenSize(content), &content);
      written += messageTexts.back().first;
    }
    others.push_back(sizeInList(texts[i]) - written);
  }
  std::size_t fixed = frameSize(items.size());
  for (const std::size_t other : others) fixed += other;
  while (!items.empty() && fixed > byteLimit) {
    fixed -= others.back() + frameSize(1) - frameSize(0);
    others.pop_back();
    contents.pop_back();
    texts.pop_back();
    items.pop_back();
  }

  if (fixed <= byteLimit) {
    std::vector<std::size_t> sizes;
    for (const auto& messageTexts : contents) {
      for (const auto& [written, content] : messageTexts) sizes.push_back(written);
    }
    std::sort(sizes.begin(), sizes.end(), std::greater<>());
    const std::size_t length = cutLength(sizes, byteLimit - fixed);
    for (std::size_t i = 0; i < items.size(); ++i) {
      bool cut = false;
      for (const auto& [written, content] : contents[i]) {
        if (written <= length) continue;
        cut = true;
        if (length < kCutMark.size()) {
          content->clear();
          continue;
        }
        content->resize(prefixWithin(*content, length - kCutMark.size()));
        content->append(kCutMark);
      }
      if (cut) texts[i] = items[i].dump(2);
    }
  }

  text = fileText(texts);
  if (text.size() > byteLimit) throw std::length_error("the history does not fit its file");
  return text;
}

}  // namespace qvn
