// Article choice and case matching, used by the rules that replace a typed word.

#include <unicode/regex.h>

#include "qvnkit/writing/Writing.h"
#include "qvnkit/writing/WritingText.h"

namespace qvn::Writing {

namespace {

using text::Pattern;

struct ArticlePatterns {
  // Words that begin with a vowel letter but a consonant sound.
  Pattern aBefore{
      R"re(^(uni|use|usu|usa|eu|ewe|one|once|uk|ufo|url|utopi|ubiq|unanim|uranium|urin|util|ukulele))re",
      UREGEX_CASE_INSENSITIVE};
  // Words that begin with a silent h.
  Pattern anBefore{R"re(^(hour|honest|honou?r|heir|herb$|herbs$))re", UREGEX_CASE_INSENSITIVE};
  // Capital letters whose spoken names begin with a vowel sound.
  Pattern vowelSoundInitials{R"re(^[AEFHILMNORSX]$)re", 0};
  // All-capital words that are read as words, not spelled out.
  Pattern capsWords{
      R"re(^(LOT|ALL|THE|NOT|NEW|BIG|OLD|ONE|TWO|TOP|LOW|HOT|BAD|FEW|MAN|WAY|END|JOB|SET|GET|PUT|RUN|BUY|USE|YES|NO|OK|GO|DO|SO|UP|IT|IS|IN|ON|AT|TO|BY|OF|OR|IF|AN|AS|BE|WE|HE|ME|MY|US|AM|PM)$)re",
      0};
  Pattern initialism{R"re(^[A-Z]{2,}$)re", 0};
  Pattern capitalVowel{R"re([AEIOU])re", 0};
};

const ArticlePatterns& patterns() {
  static const ArticlePatterns instance;
  return instance;
}

bool wantsAnByLetter(const icu::UnicodeString& word) {
  const auto& p = patterns();
  if (p.anBefore.find(word)) return true;
  if (p.aBefore.find(word)) return false;
  if (word.isEmpty() || text::firstGraphemeLength(word) != 1) return false;
  return icu::UnicodeString(u"aeiouAEIOU").indexOf(word.charAt(0)) >= 0;
}

}  // namespace

bool wantsAn(std::string_view word) {
  const auto& p = patterns();
  const icu::UnicodeString w = text::fromUtf8(word);
  if (p.initialism.find(w)) {
    const bool readAsWord =
        p.capsWords.find(w) || (text::graphemeCount(w) >= 4 && p.capitalVowel.find(w));
    if (!readAsWord) {
      const icu::UnicodeString first(w, 0, text::firstGraphemeLength(w));
      return p.vowelSoundInitials.find(first);
    }
  }
  return wantsAnByLetter(w);
}

std::string matchCase(std::string_view original, std::string_view suggestion) {
  const icu::UnicodeString typed = text::fromUtf8(original);
  const icu::UnicodeString suggested = text::fromUtf8(suggestion);
  if (text::graphemeCount(typed) >= 2 && text::upper(typed) == typed) {
    return text::toUtf8(text::upper(suggested));
  }
  const icu::UnicodeString first(typed, 0, text::firstGraphemeLength(typed));
  if (!first.isEmpty() && text::lower(first) != first && text::upper(first) == first) {
    const std::int32_t n = text::firstGraphemeLength(suggested);
    icu::UnicodeString out = text::upper(icu::UnicodeString(suggested, 0, n));
    out.append(suggested, n, suggested.length() - n);
    return text::toUtf8(out);
  }
  return std::string(suggestion);
}

}  // namespace qvn::Writing
