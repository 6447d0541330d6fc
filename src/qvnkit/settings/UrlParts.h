#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qvn {

// A URL reference cut into its components (RFC 3986 shape). Parsing refuses characters a URL
// cannot hold unencoded (spaces, controls, non-ASCII, stray "%"), so what comes back can be put
// together again unchanged.
struct UrlParts {
  std::string scheme;  // empty for a relative reference
  bool hasAuthority = false;
  std::string userinfo;
  std::string host;  // as written; an IPv6 literal keeps its brackets
  std::string port;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  static std::optional<UrlParts> parse(std::string_view text);
  std::string toString() const;
};

// Percent-encodes everything but the unreserved characters, so a value can never add a query item.
std::string percentEncodeQueryValue(std::string_view value);

}  // namespace qvn
