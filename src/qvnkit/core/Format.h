#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Short display texts for money, durations, counts and prices. Every function but count() writes
// "." as the decimal separator and no grouping whatever the process locale, and writes a finite
// number of a billion or more (in the unit shown) with three significant digits and an exponent
// ("$1.23e9", "4.00e305 s"), so a text stays short whatever number came from outside.
namespace qvn::Format {

// "$0", "$0.0042", "$0.500", "$12.30".
std::string usd(double amount);
// "412 ms", "1.5 s".
std::string ms(double milliseconds);
// Grouped as the current locale (LC_NUMERIC) writes numbers: "1,234,567" in an English locale.
std::string count(std::int64_t value);
// "—" without a price, "$3.46/M", "$1251/M".
std::string perMillion(std::optional<double> usdPerMillion);

}  // namespace qvn::Format
