#pragma once

#include <string>

// Locale-independent decimal text of doubles, as the fixed-point conversion of printf would give
// it in the C locale ("." as separator, no grouping), without depending on the process locale.
namespace qvn::number_text {

// `value` rounded from its exact binary value to `decimals` decimals: fixed(2.5, 4) is "2.5000".
// Non-finite values give "nan", "-nan", "inf" or "-inf".
std::string fixed(double value, int decimals);

// An already rounded value as a plain integer text; negative zero writes as "0".
std::string whole(double roundedValue);

// The shortest text that reads back as `value` ("0.1", "42.5", "1e-07").
std::string shortest(double value);

}  // namespace qvn::number_text
