#include "qvnkit/core/Format.h"

#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <memory>

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include "qvnkit/core/NumberText.h"

namespace qvn::Format {

namespace {

// From this magnitude on a number is written in scientific form, so that no text grows past a
// dozen characters however large the number that came from outside.
constexpr double kCompactFrom = 1e9;

bool large(double value) {
  return std::isfinite(value) && std::fabs(value) >= kCompactFrom;
}

// Three significant digits and a decimal exponent: "1.23e9", "-4.00e308".
std::string compact(double value) {
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::scientific, 2);
  if (result.ec != std::errc()) return number_text::shortest(value);
  std::string text(buffer.data(), result.ptr);
  // "1.23e+09" → "1.23e9"
  const std::size_t e = text.find('e');
  if (e != std::string::npos) {
    std::size_t digits = e + 1;
    if (digits < text.size() && text[digits] == '+') text.erase(digits, 1);
    const bool negative = digits < text.size() && text[digits] == '-';
    if (negative) ++digits;
    while (digits + 1 < text.size() && text[digits] == '0') text.erase(digits, 1);
  }
  return text;
}

}  // namespace

std::string usd(double amount) {
  if (amount == 0) return "$0";
  if (large(amount)) return "$" + compact(amount);
  if (amount < 0.01) return "$" + number_text::fixed(amount, 4);
  if (amount < 1) return "$" + number_text::fixed(amount, 3);
  return "$" + number_text::fixed(amount, 2);
}

std::string ms(double milliseconds) {
  if (milliseconds >= 1000) {
    const double seconds = milliseconds / 1000;
    return (large(seconds) ? compact(seconds) : number_text::fixed(seconds, 1)) + " s";
  }
  if (large(milliseconds)) return compact(milliseconds) + " ms";
  // std::round takes halves away from zero; a value with no whole-number form (NaN, -inf) still
  // writes as text instead of going through an integer.
  return number_text::whole(std::round(milliseconds)) + " ms";
}

namespace {

// The ICU name of the process's numeric locale: "de_DE.UTF-8@euro" gives "de_DE"; the C and POSIX
// locales, which group nothing, give ICU's POSIX locale.
std::string currentNumericLocale() {
  const char* current = std::setlocale(LC_NUMERIC, nullptr);
  std::string name = current != nullptr ? current : "C";
  name = name.substr(0, name.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return "en_US_POSIX";
  return name;
}

}  // namespace

std::string count(std::int64_t value) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale(currentNumericLocale().c_str());
  std::unique_ptr<icu::NumberFormat> formatter(icu::NumberFormat::createInstance(locale, status));
  if (U_SUCCESS(status) && formatter) {
    icu::UnicodeString text;
    formatter->format(static_cast<int64_t>(value), text);
    std::string out;
    text.toUTF8String(out);
    if (!out.empty()) return out;
  }
  return std::to_string(value);
}

std::string perMillion(std::optional<double> usdPerMillion) {
  if (!usdPerMillion) return "\u2014";
  if (large(*usdPerMillion)) return "$" + compact(*usdPerMillion) + "/M";
  if (*usdPerMillion >= 100) return "$" + number_text::fixed(*usdPerMillion, 0) + "/M";
  return "$" + number_text::fixed(*usdPerMillion, 2) + "/M";
}

}  // namespace qvn::Format
