/*
 * Feeds text to SSEParser in pieces and checks which data payloads come out after each piece,
 * which only on flush(), and that nothing stays behind. An event ends at a blank line, so the
 * parser must carry unfinished text from one feed to the next.
 */
#include <gtest/gtest.h>

#include "qvnkit/client/SSEParser.h"

namespace qvn {
namespace {

// One stream, cut into pieces the way a network might deliver it.
struct ParserCase {
  const char* name;
  std::vector<std::string> pieces;
  std::vector<std::vector<std::string>> perPiece;  // what each feed returns
  std::vector<std::string> flushed;                // what flush() returns afterwards
};

// The split cases show the carry-over. With "data: a\n", "\ndata: b\n" and "\n", the first feed
// returns nothing, the second completes "a" and the third completes "b".
TEST(SSEParserTest, CutsEventsAsTheRouterSendsThem) {
  const ParserCase cases[] = {
      {"one blank after the colon is dropped", {"data: hello\n\n"}, {{"hello"}}, {}},
      {"no blank", {"data:hello\n\n"}, {{"hello"}}, {}},
      {"only one blank is dropped", {"data:  hello\n\n"}, {{" hello"}}, {}},
      {"a tab stays", {"data:\thello\n\n"}, {{"\thello"}}, {}},
      {"two data lines join with LF", {"data: a\ndata: b\n\n"}, {{"a\nb"}}, {}},
      {"CR LF line ends", {"data: a\r\ndata: b\r\n\r\ndata: c\r\n\r\n"}, {{"a\nb", "c"}}, {}},
      {"event field only", {"event: ping\n\n"}, {{}}, {}},
      {"comment only", {": keep-alive\n\n"}, {{}}, {}},
      {"other fields around data", {"event: x\ndata: v\nid: 7\nretry: 10\n\n"}, {{"v"}}, {}},
      {"not data lines", {" data: a\nDATA: b\ndata\n\n"}, {{}}, {}},
      {"the done marker is passed on", {"data: [DONE]\n\n"}, {{"[DONE]"}}, {}},
      {"empty data", {"data:\n\n"}, {{""}}, {}},
      {"split inside a line", {"data: hel", "lo\n\n"}, {{}, {"hello"}}, {}},
      {"flush ends the last event", {"data: tail\n"}, {{}}, {"tail"}},
      {"flush without LF", {"data: tail"}, {{}}, {"tail"}},
      {"blank lines before data", {"\n\n\n\n\ndata: x\n\n"}, {{"x"}}, {}},
      {"third event waits", {"data: 1\n\ndata: 2\n\ndata: 3\n"}, {{"1", "2"}}, {"3"}},
      {"split between the two LFs", {"data: a\n", "\ndata: b\n", "\n"}, {{}, {"a"}, {"b"}}, {}},
      {"lone CR is text", {"data: a\rb\n\n"}, {{"a\rb"}}, {}},
      {"UTF-8 passes through",
       {"data: caf\xC3\xA9 \xE2\x9C\x93\n\n"},
       {{"caf\xC3\xA9 \xE2\x9C\x93"}},
       {}},
  };
  for (const ParserCase& c : cases) {
    SCOPED_TRACE(c.name);
    SSEParser parser;
    // The loop indexes perPiece by piece number, so a table row of uneven lengths must stop here.
    ASSERT_EQ(c.pieces.size(), c.perPiece.size());
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      EXPECT_EQ(parser.feed(c.pieces[i]), c.perPiece[i]) << "piece " << i;
    }
    EXPECT_EQ(parser.flush(), c.flushed);
    EXPECT_TRUE(parser.empty());
    // A second flush must not repeat the tail already handed out.
    EXPECT_EQ(parser.flush(), std::vector<std::string>{});
  }
}

// feedInto() appends to the caller's vector, so results pile up there while the parser itself is
// empty after each complete event.
TEST(SSEParserTest, BufferHoldsOnlyTheUnfinishedTail) {
  SSEParser parser;
  std::vector<std::string> all;
  for (int i = 0; i < 1000; ++i) {
    parser.feedInto("data: " + std::to_string(i) + "\n\n", all);
    EXPECT_TRUE(parser.empty());
  }
  ASSERT_EQ(all.size(), 1000u);
  EXPECT_EQ(all.back(), "999");
}

}  // namespace
}  // namespace qvn
