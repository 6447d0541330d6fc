/*
 * Exercises the strict helpers that turn points in time, numbers and object fields into JSON and
 * back. Where both directions exist, what is written is also read again. Refusals come in two
 * kinds: parseIsoText answers with an empty optional, while the helpers that work on JSON values
 * throw CodingError. Each test builds its own values, so the order of the tests does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "qvnkit/core/LocalCoding.h"

namespace qvn {
namespace {

using nlohmann::json;

TEST(LocalCoding, IsoTextIsUtcWithWholeSeconds) {
  struct Case {
    double unix;
    std::string text;
  };
  // The fraction is cut downwards, not towards zero: -1.5 becomes -2, hence 23:59:58, where
  // truncation would give -1 and 23:59:59. The year 2000 has a February 29 because it divides by
  // 400.
  const Case cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {1700000000, "2023-11-14T22:13:20Z"},
      {1700000000.999, "2023-11-14T22:13:20Z"},  // the fraction is cut, not rounded up
      {951782400, "2000-02-29T00:00:00Z"},
      {-1.5, "1969-12-31T23:59:58Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(coding::isoText(instantFromUnixSeconds(c.unix)), c.text);
    // The text has lost the fraction, so reading it back can only give the floored second.
    EXPECT_EQ(coding::parseIsoText(c.text), instantFromUnixSeconds(std::floor(c.unix)));
  }
}

TEST(LocalCoding, IsoReadingAcceptsExactlyOneForm) {
  const char* refused[] = {
      "2023-11-14T22:13:20.5Z",     // fraction
      "2023-11-14T22:13:20+00:00",  // offset instead of Z
      "2023-11-14T22:13:20",        // no zone
      "2023-11-14 22:13:20Z",       // space
      "2023-02-30T00:00:00Z",       // no such day
      "2023-13-01T00:00:00Z",       // no such month
      "2023-11-14T24:00:00Z",       // no such hour
      "2023-11-14T22:60:00Z",       // no such minute
      "2023-11-14T22:13:60Z",       // no leap seconds
      "",
      "1700000000",
  };
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    EXPECT_EQ(coding::parseIsoText(text), std::nullopt);
  }
}

TEST(LocalCoding, PointsInTimeInBothForms) {
  // A quarter is exact in binary, so the subtraction below gives 721692800.25 without rounding and
  // the round trip can be compared with plain equality.
  const Instant at = instantFromUnixSeconds(1700000000.25);
  // Seconds since 2001-01-01, fraction kept.
  EXPECT_EQ(coding::instant(at, DateForm::referenceSeconds), json(1700000000.25 - 978307200));
  EXPECT_EQ(coding::asInstant(json(0), DateForm::referenceSeconds),
            instantFromUnixSeconds(978307200));
  EXPECT_EQ(coding::asInstant(coding::instant(at, DateForm::referenceSeconds),
                              DateForm::referenceSeconds),
            at);
  EXPECT_EQ(coding::instant(at, DateForm::iso8601), json("2023-11-14T22:13:20Z"));

  // A text date in the numeric form and a number in the text form are both refused.
  EXPECT_THROW(coding::asInstant(json("2023-11-14T22:13:20Z"), DateForm::referenceSeconds),
               CodingError);
  EXPECT_THROW(coding::asInstant(json(0), DateForm::iso8601), CodingError);
  EXPECT_THROW(coding::instant(instantFromUnixSeconds(std::nan("")), DateForm::iso8601),
               CodingError);
}

TEST(LocalCoding, NumbersThatJsonCannotHoldAreRefused) {
  EXPECT_EQ(coding::number(2.5), json(2.5));
  // JSON has no literal for NaN or infinity, and nlohmann would print them as null, losing the
  // number without an error.
  EXPECT_THROW(coding::number(std::nan("")), CodingError);
  EXPECT_THROW(coding::number(std::numeric_limits<double>::infinity()), CodingError);
}

TEST(LocalCoding, RequiredValuesMustHaveTheirType) {
  // "big" is 2^64 - 1, which nlohmann holds as an unsigned integer; an unchecked conversion to a
  // signed 64-bit integer would turn it into -1.
  const json object = json::parse(R"({
    "int": 3, "wholeFloat": 3.0, "fraction": 3.5, "digits": "3", "big": 18446744073709551615,
    "text": "x", "bool": true, "null": null, "number": 2
  })");
  EXPECT_EQ(coding::integer(object, "int"), 3);
  EXPECT_EQ(coding::integer(object, "wholeFloat"), 3);
  EXPECT_EQ(coding::number(object, "number"), 2.0);
  EXPECT_EQ(coding::text(object, "text"), "x");
  EXPECT_EQ(coding::boolean(object, "bool"), true);

  struct Refusal {
    const char* name;
    // Wrapping the read delays it until EXPECT_THROW runs it, and lets reads with different result
    // types share one table.
    std::function<void()> read;
  };
  const Refusal refusals[] = {
      {"fraction as integer", [&] { coding::integer(object, "fraction"); }},
      {"digits as integer", [&] { coding::integer(object, "digits"); }},
      {"integer beyond range", [&] { coding::integer(object, "big"); }},
      {"number as text", [&] { coding::text(object, "int"); }},
      {"number as boolean", [&] { coding::boolean(object, "int"); }},
      {"text as number", [&] { coding::number(object, "text"); }},
      {"absent", [&] { coding::text(object, "absent"); }},
      {"null", [&] { coding::text(object, "null"); }},
      {"not an object", [&] { coding::text(json::array(), "text"); }},
      {"optional of the wrong type", [&] { coding::optionalText(object, "int"); }},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    EXPECT_THROW(r.read(), CodingError);
  }
  // Null and absent both count as no value here, but a value of the wrong type still throws, as
  // the last refusal above shows.
  EXPECT_EQ(coding::optionalText(object, "null"), std::nullopt);
  EXPECT_EQ(coding::optionalText(object, "absent"), std::nullopt);
  EXPECT_EQ(coding::optionalText(object, "text"), "x");
}

}  // namespace
}  // namespace qvn
