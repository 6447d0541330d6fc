#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qvn {

// Deepest nesting of arrays and objects read from outside. Real answers stay far below it; a
// deeper document is refused rather than turned into a value whose text form exhausts the stack.
inline constexpr std::size_t kJsonDepthLimit = 256;

// Reads a whole JSON document from bytes that came from outside (platform answers, stream
// events, files). Unlike the bare parser it
//  - refuses any NUL byte (the parser would stop there and take what came before as the document),
//  - refuses nesting deeper than kJsonDepthLimit,
//  - reads a number beyond the range of double as null, keeping the rest of the document,
//  - reads each byte that is not part of valid UTF-8 as U+FFFD.
// None when the bytes are not one JSON document.
std::optional<nlohmann::json> readJson(std::string_view bytes);

}  // namespace qvn
