/*
 * Checks the JSON reader at its borders: which bytes it refuses as a whole and which it repairs.
 * Malformed text, too many values and too deep nesting give no document, and an optional
 * out-parameter tells the first two reasons apart. A number outside the range of a double or a
 * broken character does not cost the document; it becomes null or a replacement character while
 * its neighbours stay readable. Large inputs are generated from the limits themselves, so the
 * tests follow a change of limit.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "qvnkit/core/JsonRead.h"
#include "qvnkit/core/Lenient.h"

namespace qvn {
namespace {

using nlohmann::json;
using namespace std::string_literals;

TEST(ReadJson, RefusesWhatIsNotOneDocument) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The s suffix keeps the bytes after an embedded NUL; a plain literal would end there and the
  // row would test a shorter, different text. The last row makes sure that tolerance for
  // overflowing numbers does not extend to bad syntax after one.
  const Case cases[] = {
      {"NUL then junk after an object", "{\"a\":1}\0junk"s},
      {"NUL right after the document", "[1]\0"s},
      {"NUL inside a string", "{\"a\":\"x\0y\"}"s},
      {"escaped NUL byte", "{\"a\":\"x\\\0\"}"s},
      {"trailing junk", "{} x"},
      {"stray comma", "{\"a\":1,}"},
      {"empty", ""},
      {"number followed by junk that would overflow", "[1e400x]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readJson(c.bytes), std::nullopt);
  }
}

// Every value costs the reader memory whatever its text ("{}" takes some hundred bytes), so a
// document is refused by its number of values before any is made; member names count.
TEST(ReadJson, RefusesMoreValuesThanTheLimit) {
  // For example, list("{}", 3) gives "[{},{},{}]", which is four values because the outer array
  // counts too.
  const auto list = [](const std::string& item, std::size_t count) {
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) text += (i ? "," : "") + item;
    return text + "]";
  };
  struct Case {
    const char* name;
    std::string bytes;
    bool read;
  };
  // Hence limit minus one items is the largest list that passes. An object with one member costs
  // three values: itself, the name and the number. The last row has commas and letters inside its
  // strings, which must not be counted as further values.
  const Case cases[] = {
      {"empty objects up to the limit", list("{}", kJsonValueLimit - 1), true},
      {"one empty object more", list("{}", kJsonValueLimit), false},
      {"literals and numbers", list("true,false,null,-1", kJsonValueLimit / 4), false},
      {"member names count", list(R"({"a":1})", kJsonValueLimit / 3 + 1), false},
      {"strings", list(R"("t,f,n")", kJsonValueLimit - 1), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with the reason that is not expected, so the check below passes only if the reader
    // has really written one.
    JsonRefusal refusal = JsonRefusal::notJson;
    const auto read = readJson(c.bytes, &refusal);
    EXPECT_EQ(read.has_value(), c.read);
    if (!c.read) {
      EXPECT_EQ(refusal, JsonRefusal::tooManyValues);
    }
  }
  // A reader that expects more may raise the limit.
  EXPECT_TRUE(readJson(list("{}", kJsonValueLimit), nullptr, kJsonValueLimit + 1).has_value());
  JsonRefusal refusal = JsonRefusal::tooManyValues;
  EXPECT_EQ(readJson("{,}", &refusal), std::nullopt);
  EXPECT_EQ(refusal, JsonRefusal::notJson);
}

TEST(ReadJson, RefusesNestingBeyondTheLimitAndKeepsItsTextFormBounded) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_EQ(readJson(deep), std::nullopt);
  const std::string deepInObject =
      "{\"metadata\":" + std::string(100000, '{') + std::string(100000, '}') + "}";
  EXPECT_EQ(readJson(deepInObject), std::nullopt);

  // The limit itself is still allowed. Writing the value back as text must also cope with this
  // depth and give the same brackets.
  const std::string atLimit = std::string(kJsonDepthLimit, '[') + std::string(kJsonDepthLimit, ']');
  const auto read = readJson(atLimit);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(textForm(*read), atLimit);
  // Brackets inside strings are text, not nesting.
  const std::string quoted = "{\"a\":\"" + std::string(100000, '[') + "\"}";
  const auto text = readJson(quoted);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ((*text)["a"].get<std::string>().size(), 100000u);
}

TEST(ReadJson, KeepsTheRestOfTheDocumentAroundAnUnreadableValue) {
  // 1e400 and -2E999 are too large for a double and become null, not infinity. 1e-400 is too small
  // and becomes 0, which is an ordinary number.
  const auto numbers = readJson(R"({"items":[{"id":"a","cost":1e400},{"id":"b","cost":-2E999}],
                                    "n":2.5,"tiny":1e-400})");
  ASSERT_TRUE(numbers.has_value());
  EXPECT_EQ((*numbers)["items"][0]["id"], "a");
  EXPECT_TRUE((*numbers)["items"][0]["cost"].is_null());
  EXPECT_TRUE((*numbers)["items"][1]["cost"].is_null());
  EXPECT_EQ((*numbers)["n"], 2.5);
  EXPECT_EQ((*numbers)["tiny"], 0.0);
  // An integer of 400 digits is beyond the largest double, about 1.8e308, so it is treated like an
  // overflowing exponent and the 7 after it survives.
  const auto digits = readJson("[" + std::string(400, '9') + ", 7]");
  ASSERT_TRUE(digits.has_value());
  EXPECT_TRUE((*digits)[0].is_null());
  EXPECT_EQ((*digits)[1], 7);

  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;
  };
  // EF BF BD is the UTF-8 form of the replacement character U+FFFD. Bad raw bytes get one each:
  // the cut-off pair E2 82 gives two, the encoded surrogate three. A lone surrogate escape gives
  // one in total. After an unpaired high escape the reader must look at the next escape afresh, or
  // it would lose the valid pair that follows. Some expected texts are split before "b" or "A"
  // because a C++ hex escape would swallow those letters as digits.
  const Case cases[] = {
      {"lone continuation byte", "{\"t\":\"a\x80z\"}", "a\xEF\xBF\xBDz"},
      {"truncated sequence", "{\"t\":\"a\xE2\x82\"}", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"overlong encoding", "{\"t\":\"\xC0\xAF\"}", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"encoded surrogate", "{\"t\":\"\xED\xA0\x80\"}", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"valid text kept", "{\"t\":\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"}",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"number-like text kept", "{\"t\":\"1e400\"}", "1e400"},
      {"lone high surrogate escape", R"({"t":"a\ud800b"})", "a\xEF\xBF\xBD" "b"},
      {"high surrogate escape at the end", R"({"t":"a\uD800"})", "a\xEF\xBF\xBD"},
      {"lone low surrogate escape", R"({"t":"\udc00z"})", "\xEF\xBF\xBDz"},
      {"two high surrogate escapes", R"({"t":"\ud800\ud83d\ude00"})",
       "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {"high escape then a plain escape", R"({"t":"\ud800\u0041"})", "\xEF\xBF\xBD" "A"},
      {"surrogate pair kept", R"({"t":"\ud83d\ude00"})", "\xF0\x9F\x98\x80"},
      {"escaped backslash before u", R"({"t":"\\ud800"})", "\\ud800"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = readJson(c.bytes);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ((*read)["t"].get<std::string>(), c.expected);
  }
}

}  // namespace
}  // namespace qvn
