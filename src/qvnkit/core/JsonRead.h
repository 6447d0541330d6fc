#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qvn {

// Deepest nesting of arrays and objects read from outside. Real answers stay far below it; a
// deeper document is refused rather than turned into a value whose text form exhausts the stack.
inline constexpr std::size_t kJsonDepthLimit = 256;

// Most values one document read from outside may hold: objects, arrays, strings (member names
// included), numbers and literals. Reading costs around a hundred bytes per value whatever its
// text, so "[{},{},…]" would take thirty times its size; the platform's largest real answers hold
// a few ten thousand.
inline constexpr std::size_t kJsonValueLimit = std::size_t{1} << 17;

// Why readJson() gave none.
enum class JsonRefusal {
  notJson,        // not one JSON document, or one nested too deep
  tooManyValues,  // more values than the limit
};

// Reads a whole JSON document from bytes that came from outside (platform answers, stream
// events, files). Unlike the bare parser it
//  - refuses any NUL byte (the parser would stop there and take what came before as the document),
//  - refuses nesting deeper than kJsonDepthLimit,
//  - refuses more values than `valueLimit`, counted before any is made,
//  - reads a number beyond the range of double as null, keeping the rest of the document,
//  - reads each byte that is not part of valid UTF-8 as U+FFFD,
//  - reads each "\uXXXX" surrogate escape that is not half of a pair as U+FFFD.
// None when the bytes are not one JSON document; `refusal`, when given, then tells why.
std::optional<nlohmann::json> readJson(std::string_view bytes, JsonRefusal* refusal = nullptr,
                                       std::size_t valueLimit = kJsonValueLimit);

}  // namespace qvn
