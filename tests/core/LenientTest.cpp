/*
 * Checks the small readers that take loosely typed JSON and give either a usable value or nothing.
 * Numbers go through num, and truncateToInt64 guards the step to a whole number. The lenient
 * functions apply such rules to a named key of an object. The tests fix where each rule stops:
 * which types count as a number, a boolean or a text, and what one bad list element does to the
 * list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "qvnkit/core/Lenient.h"

namespace qvn {
namespace {

using nlohmann::json;

TEST(Num, ReadsNumbersAndBooleansOnly) {
  struct Case {
    const char* name;
    std::optional<json> value;
    std::optional<double> expected;
  };
  // Booleans count as 1 and 0, but digits in a string do not count as a number. The largest
  // unsigned value has no exact double and is rounded to 2^64 on both sides of the comparison. NaN
  // and infinity cannot occur in JSON text, yet a value built in memory can hold them.
  const Case cases[] = {
      {"integer", json(7), 7.0},
      {"negative integer", json(-3), -3.0},
      {"unsigned beyond int64", json(18446744073709551615ULL), 18446744073709551615.0},
      {"fraction", json(2.5), 2.5},
      {"true", json(true), 1.0},
      {"false", json(false), 0.0},
      {"digit string", json("7"), std::nullopt},
      {"null", json(nullptr), std::nullopt},
      {"array", json::array({1}), std::nullopt},
      {"object", json::object({{"a", 1}}), std::nullopt},
      {"absent", std::nullopt, std::nullopt},
      {"NaN", json(std::nan("")), std::nullopt},
      {"infinity", json(std::numeric_limits<double>::infinity()), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An absent value is passed as a null pointer, which must give no number, just as a JSON null
    // does.
    EXPECT_EQ(num(c.value ? &*c.value : nullptr), c.expected);
  }
}

TEST(Num, GuardedTruncationToInt64) {
  struct Case {
    double value;
    std::optional<std::int64_t> expected;
  };
  // The range is not symmetric: -2^63 is a valid 64-bit integer, while 2^63 is one past the
  // largest. That largest integer has no exact double, so an upper check has to be "less than
  // 2^63"; comparing against the converted maximum with "not greater" would let 2^63 through into
  // an undefined cast.
  const Case cases[] = {
      {2.9, 2},
      {-2.9, -2},
      {-0.5, 0},
      {0, 0},
      {-9223372036854775808.0, std::numeric_limits<std::int64_t>::min()},
      {9223372036854775808.0, std::nullopt},
      {1e19, std::nullopt},
      {-1e19, std::nullopt},
      {std::nan(""), std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
      {-std::numeric_limits<double>::infinity(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(truncateToInt64(c.value), c.expected);
  }
}

TEST(TextForm, WritesAnyPresentValue) {
  struct Case {
    json value;
    std::string expected;
  };
  // Strings come out without quotes, and null gives an empty text. Whole doubles lose their
  // fraction, so 42.0 gives "42" where dump() would write "42.0", and negative zero loses its
  // sign.
  const Case cases[] = {
      {json("abc"), "abc"},      {json(""), ""},
      {json(" x "), " x "},      {json(42), "42"},
      {json(42.0), "42"},        {json(42.5), "42.5"},
      {json(-7), "-7"},          {json(-0.0), "0"},
      {json(0.1), "0.1"},        {json(true), "true"},
      {json(nullptr), ""},       {json(1e300), "1e+300"},
      {json::array({1}), "[1]"}, {json(12345678901234567ULL), "12345678901234567"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    EXPECT_EQ(textForm(c.value), c.expected);
  }
}

TEST(LenientFields, EachRuleOnASampleObject) {
  const json raw = json::parse(R"({
    "text": "hi", "emptyText": "", "numberText": 3, "nullText": null,
    "int": 2.9, "negInt": -0.5, "intString": "3", "huge": 1e19,
    "boolTrue": true, "boolOne": 1, "boolZero": 0.0, "boolTwo": 2, "boolString": "true",
    "ts": 1700000000.5, "isoTs": "2024-01-01T00:00:00Z",
    "objects": [{"a": 1}, {"b": 2}], "mixed": [{"a": 1}, 3], "notList": {"a": 1},
    "values": ["x", 3, 4.5]
  })");

  EXPECT_EQ(lenient::text(raw, "text"), "hi");
  EXPECT_EQ(lenient::text(raw, "emptyText"), "");
  // A number is not accepted as text here. The same key does give "3" through textFormOrEmpty
  // further down, which converts instead of refusing.
  EXPECT_EQ(lenient::text(raw, "numberText"), std::nullopt);
  EXPECT_EQ(lenient::text(raw, "nullText"), std::nullopt);
  EXPECT_EQ(lenient::text(raw, "absent"), std::nullopt);
  EXPECT_EQ(lenient::text(raw, "TEXT"), std::nullopt) << "keys are case-sensitive";

  // Fractions are cut toward zero, so 2.9 gives 2 and -0.5 gives 0. The value 1e19 is a number but
  // does not fit, and so reads as absent.
  EXPECT_EQ(lenient::integer(raw, "int"), 2);
  EXPECT_EQ(lenient::integer(raw, "negInt"), 0);
  EXPECT_EQ(lenient::integer(raw, "intString"), std::nullopt);
  EXPECT_EQ(lenient::integer(raw, "huge"), std::nullopt);

  EXPECT_EQ(lenient::boolean(raw, "boolTrue"), true);
  // The numbers 1 and 0 stand for true and false, also when written as 0.0. Any other number, such
  // as 2, is neither.
  EXPECT_EQ(lenient::boolean(raw, "boolOne"), true);
  EXPECT_EQ(lenient::boolean(raw, "boolZero"), false);
  EXPECT_EQ(lenient::boolean(raw, "boolTwo"), std::nullopt);
  EXPECT_EQ(lenient::boolean(raw, "boolString"), std::nullopt);

  EXPECT_EQ(lenient::instant(raw, "ts"), instantFromUnixSeconds(1700000000.5));
  // Times are read from Unix seconds, fractions included; a date written as text gives nothing.
  EXPECT_EQ(lenient::instant(raw, "isoTs"), std::nullopt);

  EXPECT_EQ(lenient::objectList(raw, "objects").size(), 2u);
  // One element that is not an object empties the whole list, so a caller does not get a shortened
  // list that looks complete.
  EXPECT_TRUE(lenient::objectList(raw, "mixed").empty());
  EXPECT_TRUE(lenient::objectList(raw, "notList").empty());
  // This list converts its elements, so mixed types are fine here, unlike in objectList.
  EXPECT_EQ(lenient::textFormList(raw, "values"), (std::vector<std::string>{"x", "3", "4.5"}));
  EXPECT_TRUE(lenient::textFormList(raw, "text").empty());
  EXPECT_EQ(lenient::textFormOrEmpty(raw, "numberText"), "3");
  EXPECT_EQ(lenient::textFormOrEmpty(raw, "absent"), "");
}

TEST(LenientFields, ANonObjectReadsAsEmpty) {
  for (const json& value : {json(nullptr), json::array({1}), json("x"), json(3)}) {
    SCOPED_TRACE(value.dump());
    // The lookup must check the type before searching for the key, since these values have no
    // members. The other readers then see the key as absent.
    EXPECT_EQ(lenient::find(value, "x"), nullptr);
    EXPECT_EQ(lenient::text(value, "x"), std::nullopt);
    EXPECT_TRUE(lenient::objectList(value, "x").empty());
  }
}

}  // namespace
}  // namespace qvn
