#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvnkit/checks/TokenEstimate.h"

namespace qvn {
namespace {

// UTF-8 of one scalar, so the table can name code points at the edges of the CJK ranges.
std::string scalar(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(TokenEstimate, Table) {
  struct Case {
    std::string name;
    std::string text;
    std::int64_t tokens;
  };
  const std::vector<Case> cases{
      {"empty", "", 0},
      {"four letters", "abcd", 1},
      {"five letters", "abcde", 2},
      {"blanks count", "  ab  ", 2},
      {"one ideograph", "漢", 2},
      {"two ideographs", "漢字", 3},
      {"five ideographs", repeat("漢", 5), 6},
      {"letters and ideograph", "abcd漢", 3},
      {"hiragana first", scalar(0x3040), 2},
      {"katakana last", scalar(0x30FF), 2},
      {"before hiragana", scalar(0x303F), 1},
      {"after katakana", scalar(0x3100), 1},
      {"ideographic space", scalar(0x3000), 1},
      {"half-width katakana", scalar(0xFF76), 1},
      {"extension A ideograph", scalar(0x3400), 1},
      {"unified first", scalar(0x4E00), 2},
      {"before unified", scalar(0x4DFF), 1},
      {"unified last", scalar(0x9FFF), 2},
      {"after unified", scalar(0xA000), 1},
      {"hangul first", scalar(0xAC00), 2},
      {"before hangul", scalar(0xABFF), 1},
      {"hangul last", scalar(0xD7AF), 2},
      {"after hangul", scalar(0xD7B0), 1},
      {"emoji with skin tone, two scalars", "👍🏽", 1},
      {"family emoji, five scalars", "👨‍👩‍👧", 2},
      {"eight emoji", repeat("😀", 8), 2},
      {"accented letters", "éééé", 1},
      {"combining accents count per scalar", "e\u0301e\u0301e\u0301", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(estimateTokens(c.text), c.tokens) << c.name;
}

}  // namespace
}  // namespace qvn
