/*
 * Checks the text helpers on ICU strings: conversion from UTF-8, counting and walking of grapheme
 * clusters, and trimming. Spans are half-open and count UTF-16 code units, while counts are in
 * user-visible characters. Counting is checked three ways, against a fixed number, ICU's own break
 * iterator and the walker.
 */
#include <gtest/gtest.h>

#include <unicode/brkiter.h>
#include <unicode/locid.h>

#include <memory>
#include <string>
#include <vector>

#include "qvnkit/checks/IcuText.h"

namespace qvn {
namespace {

std::int64_t countWithBreakIterator(const icu::UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> iterator(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  iterator->setText(text);
  std::int64_t count = 0;
  for (std::int32_t b = iterator->next(); b != icu::BreakIterator::DONE; b = iterator->next()) {
    ++count;
  }
  return count;
}

TEST(IcuText, GraphemeCountTable) {
  struct Case {
    std::string text;
    std::int64_t characters;
  };
  const std::vector<Case> cases{
      {"", 0},
      {"abc", 3},
      {"a\r\nb", 3},
      {"\r\r\n\n", 3},
      {"e\u0301", 1},
      {"ab\u0301c", 3},
      {"\r\n\u0301", 2},
      {"🇩🇪🇫🇷", 2},
      {"👨‍👩‍👧 ok", 4},
      {"\u1100\u1161\u11A8x", 2},
      {"caf\u00e9 \u0915\u094D\u0937 \u00ff\u0300", 8},
  };
  for (const auto& c : cases) {
    const icu::UnicodeString text = icutext::fromUtf8(c.text);
    EXPECT_EQ(icutext::graphemeCount(text), c.characters) << c.text;
    EXPECT_EQ(icutext::graphemeCount(text), countWithBreakIterator(text)) << c.text;
    std::int64_t walked = 0;
    icutext::GraphemeWalker walker(text);
    icutext::Span cluster;
    while (walker.next(cluster)) ++walked;
    EXPECT_EQ(walked, c.characters) << c.text;
  }
}

TEST(IcuText, AssignUtf8ReusesOneString) {
  const std::vector<std::pair<std::string, std::u16string>> cases{
      {std::string(5000, 'a') + "é", std::u16string(5000, u'a') + u"é"},
      {"ab", u"ab"},
      {"", u""},
      {"\xff\xfe ok", u"\uFFFD\uFFFD ok"},
      {"😀 x", u"😀 x"},
      {"\xF0\x9F\x98", u"\uFFFD"},
  };
  // One target serves all rows, longest first, so that leftovers of the 5001-unit text would show
  // in the short ones.
  icu::UnicodeString target;
  for (const auto& [utf8, utf16] : cases) {
    icutext::assignUtf8(target, utf8);
    // The length is passed along because getBuffer does not promise a terminating null.
    EXPECT_EQ(std::u16string(target.getBuffer(), static_cast<std::size_t>(target.length())), utf16);
    EXPECT_EQ(target, icutext::fromUtf8(utf8));
  }
}

TEST(IcuText, TrimmedSpanTable) {
  struct Case {
    std::string text;
    icutext::Span span;
  };
  // Text made only of blanks gives an empty span at its end, {6, 6}, not {0, 0}. The emoji takes
  // two units, hence {0, 2}.
  const std::vector<Case> cases{
      {"", {0, 0}},
      {" \t\n\r\v\f", {6, 6}},
      {"  ab  ", {2, 4}},
      {"\u00a0\u3000x\u2028\u2029\u0085", {2, 3}},
      {"\u200bx\u200b", {0, 3}},  // a zero-width space is no space separator
      {"😀 ", {0, 2}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(icutext::trimmedSpan(icutext::fromUtf8(c.text)), c.span) << c.text;
  }
}

}  // namespace
}  // namespace qvn
