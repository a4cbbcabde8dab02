// Reading numbers from text: the input-box rule and the data-file token rule.
#pragma once

#include <optional>
#include <string_view>

namespace dbsf {

// The input-box rule: blanks (space, tab, CR, LF) anywhere are skipped; then the longest leading
// decimal number is taken: optional sign, digits with an optional '.', optional exponent
// (e or E, optional sign, digits). '.' is the decimal point whatever the locale; the first other
// character, a comma included, ends the number; a text without a leading number reads as 0.
// Overflow reads as +-infinity ("1e999"), underflow as 0 or a subnormal ("1e-400").
double ReadBoxNumber(std::string_view text);

// A data-file token must be one whole decimal number by the same grammar (no blanks inside) with a
// finite value; anything else (letters, "nan", "inf", "1e999", a trailing unit) is not a number.
std::optional<double> ParseDataToken(std::string_view token);

}  // namespace dbsf

#include <string>

namespace dbsf {

// Number patterns of the displays: "#0.000" and "0.000" are FormatFixed(x, 3), "##0" and "###0"
// are FormatFixed(x, 0). The value is rounded from its exact binary value to the given decimals,
// halves away from zero; a value that rounds to zero is shown without a minus sign. Non-finite
// values never reach a display, but are spelled "nan", "inf" or "-inf" rather than as digits.
std::string FormatFixed(double value, int decimals);

}  // namespace dbsf
