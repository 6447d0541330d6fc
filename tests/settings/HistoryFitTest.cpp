/*
 * Checks that saved history stays within a byte limit and a JSON value limit. The first test ties
 * the value counter to the reader's own limit. The second runs a table of histories through the
 * writer, reads each result back under the same limit, and compares it with what was given: which
 * threads stay, which messages stay, and where texts were cut. The helpers build threads with
 * fixed ids and times, so the expected text is repeatable.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvnkit/core/JsonRead.h"
#include "qvnkit/settings/HistoryFit.h"

namespace qvn {
namespace {

using nlohmann::json;

Message message(const std::string& role, std::string content) {
  return Message{"m", role, std::move(content), std::nullopt};
}

// The title matters to the byte cases: titles are expected back whole, so a long one uses up room
// that cutting message texts can't win back. Three titles of 1500 bytes overrun a limit of 4000,
// while two leave just under 1000 for everything else.
LocalThread thread(const std::string& id, std::vector<Message> messages, std::string title = "T") {
  return LocalThread{.id = id,
                     .title = std::move(title),
                     .conversationId = std::nullopt,
                     .messages = std::move(messages),
                     .updatedAt = instantFromUnixSeconds(1.7e9)};
}

// The layout the writer must match byte for byte when nothing is trimmed: two-space indent, dates
// as reference seconds, and a closing newline.
std::string plainText(const std::vector<LocalThread>& threads) {
  json list = json::array();
  for (const auto& t : threads) list.push_back(t.toJson(DateForm::referenceSeconds));
  return list.dump(2) + "\n";
}

// The threads a file's text reads back as, through the reader the store uses with its limit.
std::vector<LocalThread> readBack(const std::string& text, std::size_t valueLimit) {
  // A text with more than valueLimit values is refused here, so reading back is itself the check
  // of that limit. The failure is recorded without stopping, because a fatal assertion can't be
  // used in a function that returns a value.
  const auto doc = readJson(text, nullptr, valueLimit);
  EXPECT_TRUE(doc && doc->is_array()) << "the text does not read back within its value limit";
  std::vector<LocalThread> threads;
  if (!doc || !doc->is_array()) return threads;
  for (const auto& item : *doc) threads.push_back(LocalThread::decode(item));
  return threads;
}

TEST(HistoryFit, CountsValuesAsTheReaderDoes) {
  // The optional conversation id and decision are filled in so that their values are counted too.
  LocalThread answered = thread("t", {message("user", "q"), message("assistant", "a")});
  answered.conversationId = "c";
  answered.messages[1].decision = Decision{.requestId = "r", .target = "m", .confidence = 0.5};
  const json cases[] = {
      json::array(),
      json::object(),
      json::parse(R"({"a": [1, -2.5e3, true, false, null, "x"], "b": {"c": {}}})"),
      answered.toJson(),
  };
  for (const auto& value : cases) {
    // The count must be exact: the reader accepts the text at this limit and refuses it at one
    // less. Even an empty array has to count as at least one, since zero minus one would wrap to a
    // huge limit and be accepted.
    const std::size_t count = jsonValueCount(value);
    EXPECT_TRUE(readJson(value.dump(), nullptr, count).has_value()) << value.dump();
    EXPECT_FALSE(readJson(value.dump(), nullptr, count - 1).has_value()) << value.dump();
  }
}

// A history that fits is written exactly as it is; one that does not is trimmed no further than it
// must be, and always reads back within both limits.
TEST(HistoryFit, TrimsOnlyTheSavedCopyAndOnlyAsFarAsItMust) {
  const std::string question = "What is in the draft?";
  const std::string longAnswer(4000, 'a');
  const std::string quoted(2000, '"');       // two bytes each, written
  const std::string controls(1000, '\x01');  // six bytes each, written
  // Each round adds a two-byte and a four-byte character, 9000 bytes in all, so a cut at an
  // arbitrary byte could split either one.
  std::string accents;
  for (int i = 0; i < 1500; ++i) accents += "\xC3\xA9\xF0\x9F\x98\x80";  // é and an emoji

  // Threads are listed newest first, and keptIds is the expected front part of that list. An empty
  // keptIds still requires a readable, empty array.
  struct Case {
    const char* name;
    std::vector<LocalThread> threads;
    std::size_t keep, byteLimit, valueLimit;
    std::vector<std::string> keptIds;
    std::size_t cutMessages;  // messages whose text ends cut
  } cases[] = {
      {"fits: written as it is",
       {thread("t2", {message("user", question), message("assistant", longAnswer)}),
        thread("t1", {message("user", question)})},
       50,
       100000,
       1000,
       {"t2", "t1"},
       0},
      {"keep counts first",
       {thread("t2", {message("user", question)}), thread("t1", {message("user", question)})},
       1,
       100000,
       1000,
       {"t2"},
       0},
      {"too many bytes: the long answers are cut, every thread stays",
       {thread("t3", {message("user", question), message("assistant", longAnswer)}),
        thread("t2", {message("user", question), message("assistant", longAnswer + "b")}),
        thread("t1", {message("user", question), message("assistant", "short")})},
       50,
       5000,
       1000,
       {"t3", "t2", "t1"},
       2},
      {"escaped texts are measured as written",
       {thread("t2", {message("user", quoted), message("assistant", controls)}),
        thread("t1", {message("assistant", longAnswer)})},
       50,
       6000,
       1000,
       {"t2", "t1"},
       3},
      {"a text is cut between characters",
       {thread("t1", {message("assistant", accents)})},
       50,
       3001,
       1000,
       {"t1"},
       1},
      {"too many values: the oldest threads are left out",
       {thread("t3", {message("user", "a"), message("assistant", "b")}),
        thread("t2", {message("user", "a"), message("assistant", "b")}),
        thread("t1", {message("user", "a"), message("assistant", "b")})},
       50,
       100000,
       50,
       {"t3", "t2"},
       0},
      {"the newest thread alone has too many values: its latest messages stay",
       {thread("t2", {message("user", "1"), message("assistant", "2"), message("user", "3"),
                      message("assistant", "4")}),
        thread("t1", {message("user", "a")})},
       50,
       100000,
       25,
       {"t2"},
       0},
      {"too many bytes besides the texts: the oldest threads are left out",
       {thread("t3", {message("assistant", longAnswer)}, std::string(1500, 't')),
        thread("t2", {message("assistant", longAnswer)}, std::string(1500, 't')),
        thread("t1", {message("assistant", longAnswer)}, std::string(1500, 't'))},
       50,
       4000,
       1000,
       {"t3", "t2"},
       2},
      {"nothing fits",
       {thread("t1", {message("user", "a")}, std::string(100, 't'))},
       50,
       50,
       1000,
       {},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = historyFileText(c.threads, c.keep, c.byteLimit, c.valueLimit);
    // Measured on the whole file text, so indentation, escapes and the last newline count towards
    // the limit.
    EXPECT_LE(text.size(), c.byteLimit);
    const auto kept = readBack(text, c.valueLimit);
    std::vector<std::string> ids;
    for (const auto& t : kept) ids.push_back(t.id);
    EXPECT_EQ(ids, c.keptIds);

    std::size_t cut = 0;
    // Written length of the first cut text in this case, zero until one is found. It lives outside
    // the loops so that cuts in different threads are compared with each other.
    std::size_t cutLength = 0;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      // Pairing by index works because threads are dropped only from the end of the list.
      const LocalThread& given = c.threads[i];
      EXPECT_EQ(kept[i].title, given.title);
      // Latest messages first kept: the kept ones are the end of the given ones.
      ASSERT_LE(kept[i].messages.size(), given.messages.size());
      // Messages are dropped from the front. If two of four remain, skipped is 2 and the first
      // kept message is compared with the third given one.
      const std::size_t skipped = given.messages.size() - kept[i].messages.size();
      for (std::size_t m = 0; m < kept[i].messages.size(); ++m) {
        const std::string& original = given.messages[skipped + m].content;
        const std::string& saved = kept[i].messages[m].content;
        if (saved == original) continue;
        ++cut;
        // The start of the text, then the mark; every cut text as long as the others.
        const std::string mark = "\u2026";
        // Fatal, because the subtraction below would wrap on a text shorter than the mark, which
        // takes three bytes in UTF-8.
        ASSERT_GE(saved.size(), mark.size());
        EXPECT_EQ(saved.substr(saved.size() - mark.size()), mark);
        EXPECT_EQ(original.substr(0, saved.size() - mark.size()),
                  saved.substr(0, saved.size() - mark.size()));
        // Length is compared as escaped JSON, not as raw bytes. One control character takes six
        // bytes written, so equal shares can differ by a few bytes, which the tolerance of 8
        // allows. Dumping also throws on invalid UTF-8, so a split character can't pass.
        const std::size_t written = json(saved).dump().size();
        if (cutLength == 0) cutLength = written;
        EXPECT_NEAR(static_cast<double>(written), static_cast<double>(cutLength), 8.0);
      }
    }
    EXPECT_EQ(cut, c.cutMessages);
    // With two cut texts and a limit of 5000, the file must be longer than 4984 bytes.
    if (c.cutMessages > 0) {
      // As much as fits: cutting leaves less than a few bytes a text unused.
      EXPECT_GT(text.size() + 8 * c.cutMessages, c.byteLimit);
    }
    // Only an untrimmed history can be compared whole; cases that drop threads or cut texts are
    // left to the checks above.
    if (c.cutMessages == 0 && c.keptIds.size() == c.threads.size()) {
      EXPECT_EQ(text, plainText(std::vector<LocalThread>(c.threads.begin(),
                                                         c.threads.begin() + kept.size())));
    }
  }
}

}  // namespace
}  // namespace qvn
