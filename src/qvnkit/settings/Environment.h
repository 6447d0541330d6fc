#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qvn {

// The process environment as the stores read it, passed in so that tests choose it.
using Environment = std::map<std::string, std::string, std::less<>>;

// The variable's value, or none when it is absent or the empty text (a value of blanks counts).
inline std::optional<std::string> nonEmptyVariable(const Environment& env, std::string_view name) {
  const auto it = env.find(name);
  if (it == env.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

}  // namespace qvn
