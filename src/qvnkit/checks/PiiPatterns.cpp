#include "qvnkit/checks/PiiPatterns.h"

#include <array>
#include <memory>

#include "qvnkit/checks/IcuText.h"

namespace qvn {

namespace {
// Secrets are recognised by the public prefixes of widely used token formats: two model
// providers' secret keys, a code host's access tokens, a cloud provider's access-key ids, a team
// chat's tokens, our own workspace keys, and JSON Web Tokens (whose header always opens with
// the base64url form of `{"`).
constexpr std::u16string_view kSecret =
    uR"(\b(?:sk-[A-Za-z0-9_-]{20,}|sk-ant-[A-Za-z0-9_-]{20,}|gh[pousr]_[A-Za-z0-9]{30,})"
    uR"(|AKIA[0-9A-Z]{16}|xox[baprs]-[A-Za-z0-9-]{10,}|qvn_[A-Za-z0-9_-]{16,})"
    uR"(|eyJ[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{10,})\b)";

constexpr std::array<std::u16string_view, 8> kSources{
    kSecret,
    uR"([\w.+-]+@[\w-]+\.[\w.-]+)",
    uR"(\b(?:\d{4}[ -]?){3}\d{4}\b)",
    uR"(\b[A-Z]{2}\d{2}[A-Z0-9]{11,30}\b)",
    uR"(\b\d{3}-\d{2}-\d{4}\b)",
    uR"(\b\d{4}\s\d{4}\s\d{4}\b)",
    uR"(\+?\d[\d\s().-]{8,}\d)",
    uR"(\b(?:\d{1,3}\.){3}\d{1,3}\b)",
};

std::size_t indexOf(PiiType type) {
  return static_cast<std::size_t>(type);
}

using PatternTable = std::array<std::unique_ptr<icu::RegexPattern>, 8>;

const PatternTable& table() {
  static const PatternTable compiled = [] {
    PatternTable built;
    for (std::size_t i = 0; i < built.size(); ++i) built[i] = icutext::compilePattern(kSources[i]);
    return built;
  }();
  return compiled;
}
}  // namespace

const icu::RegexPattern* piiPattern(PiiType type) {
  return table()[indexOf(type)].get();
}

std::u16string_view piiPatternSource(PiiType type) {
  return kSources[indexOf(type)];
}

}  // namespace qvn
