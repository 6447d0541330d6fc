#pragma once

#include <cstdint>
#include <string_view>

namespace qvn {

// A quick estimate of what a text costs a language model: a quarter token per Unicode scalar,
// and 1.2 tokens per kana, CJK ideograph or Hangul syllable, rounded up.
std::int64_t estimateTokens(std::string_view text);

}  // namespace qvn
