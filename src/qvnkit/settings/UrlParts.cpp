/*
 * Cuts a URL reference into scheme, authority, path, query and fragment, joins such parts back
 * into text, and encodes single query values. Parsing first checks the whole text against the
 * permitted characters, then narrows one view step by step, copying each part out as it is cut
 * off. Nothing is decoded: percent escapes stay in the parts as written, and joining adds none.
 */
#include "qvnkit/settings/UrlParts.h"

#include <cctype>

namespace qvn {

namespace {

bool isAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isHex(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isUnreserved(char c) {
  return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
// "%" is absent here because wellFormed() accepts it only with two hex digits after it.
bool isAllowed(char c) {
  if (isUnreserved(c)) return true;
  switch (c) {
    case ':':
    case '/':
    case '?':
    case '#':
    case '[':
    case ']':
    case '@':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
      return true;
    default:
      return false;
  }
}

bool wellFormed(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // Both digits must lie inside the text: "%4" at the end has i + 2 equal to the size and is
      // refused.
      if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
      i += 2;
    } else if (!isAllowed(c)) {
      return false;
    }
  }
  return true;
}

bool splitAuthority(std::string_view authority, UrlParts& out) {
  // The last "@" ends the userinfo, so "a@b@host" gives userinfo "a@b" and host "host".
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    out.userinfo = std::string(authority.substr(0, at));
    authority.remove_prefix(at + 1);
  }
  std::string_view rest;
  // The colons of an IPv6 literal must not be taken for the port's: "[::1]:80" gives host "[::1]"
  // and leaves ":80" in rest.
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return false;
    out.host = std::string(authority.substr(0, close + 1));
    rest = authority.substr(close + 1);
  } else {
    const auto colon = authority.find(':');
    out.host = std::string(authority.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view{} : authority.substr(colon);
  }
  // Brackets belong only around an IPv6 literal.
  const bool bracketed = !out.host.empty() && out.host.front() == '[';
  if (!bracketed && out.host.find_first_of("[]") != std::string::npos) return false;
  if (rest.empty()) return true;
  // Can fail only after a closing bracket, as in "[::1]x"; otherwise rest begins at the colon
  // found above.
  if (rest.front() != ':') return false;
  rest.remove_prefix(1);
  for (char c : rest)
    if (!isDigit(c)) return false;
  out.port = std::string(rest);
  return true;
}

}  // namespace

std::optional<UrlParts> UrlParts::parse(std::string_view text) {
  if (!wellFormed(text)) return std::nullopt;
  UrlParts out;
  // A scheme is a letter, then letters, digits, "+", "-" or ".", up to the first ":" that comes
  // before any "/", "?" or "#".
  const auto colon = text.find(':');
  const auto delim = text.find_first_of("/?#");
  if (colon != std::string_view::npos && colon > 0 &&
      (delim == std::string_view::npos || colon < delim)) {
    const auto candidate = text.substr(0, colon);
    bool ok = isAlpha(candidate.front());
    for (char c : candidate)
      ok = ok && (isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.');
    if (!ok) return std::nullopt;
    out.scheme = std::string(candidate);
    text.remove_prefix(colon + 1);
  }
  // The fragment goes before the query, since a "?" after "#" belongs to the fragment: "a#b?c" has
  // no query.
  if (const auto hash = text.find('#'); hash != std::string_view::npos) {
    out.fragment = std::string(text.substr(hash + 1));
    text = text.substr(0, hash);
  }
  if (const auto q = text.find('?'); q != std::string_view::npos) {
    out.query = std::string(text.substr(q + 1));
    text = text.substr(0, q);
  }
  if (text.starts_with("//")) {
    text.remove_prefix(2);
    // With query and fragment gone, the authority runs to the next slash or the end; that slash
    // stays in the path.
    const auto slash = text.find('/');
    out.hasAuthority = true;
    if (!splitAuthority(text.substr(0, slash), out)) return std::nullopt;
    text = slash == std::string_view::npos ? std::string_view{} : text.substr(slash);
  }
  out.path = std::string(text);
  return out;
}

std::string UrlParts::toString() const {
  std::string s;
  if (!scheme.empty()) s += scheme + ":";
  if (hasAuthority) {
    s += "//";
    if (!userinfo.empty()) s += userinfo + "@";
    s += host;
    if (!port.empty()) s += ":" + port;
  }
  s += path;
  // Tests presence, not content: "a?" parses to an empty query and gets its "?" back.
  if (query) s += "?" + *query;
  if (fragment) s += "#" + *fragment;
  return s;
}

std::string percentEncodeQueryValue(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that a byte above 0x7F gives table indexes from 0 to 15: 0xC3 becomes "%C3".
  for (unsigned char c : value) {
    if (isUnreserved(static_cast<char>(c))) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

}  // namespace qvn
