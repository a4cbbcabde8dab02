// Reading numbers from text: the input-box rule, the strict rule of the command line and batch
// files, and the data-file token rule; and showing offending text in a message.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace dbsf {

// The full-width forms a Japanese input method types for a number, as ASCII: the digits U+FF10 to
// U+FF19, the point U+FF0E, the signs U+FF0B and U+FF0D, U+FF45 and U+FF25 (e and E), and the
// ideographic space U+3000 (a blank). Every other byte is kept as it is. Text is UTF-8.
std::string FoldFullWidth(std::string_view text);

// `text` without the blanks (space, tab, CR, LF) at its ends: the one trim of the program, for
// boxes, options, batch cells and headers, unit codes and settings files alike.
std::string_view TrimBlanks(std::string_view text);

// The input-box rule: full-width forms folded first (FoldFullWidth); blanks (space, tab, CR, LF)
// anywhere are skipped; then the longest leading decimal number is taken: optional sign, digits
// with an optional '.', optional exponent (e or E, optional sign, digits). '.' is the decimal point
// whatever the locale; the first other character, a comma included, ends the number; a text without
// a leading number reads as 0. Overflow reads as +-infinity ("1e999"), underflow as 0 or a
// subnormal ("1e-400").
double ReadBoxNumber(std::string_view text);

// The strict rule for a value typed where no box shows how it was read (a command-line option, a
// batch-file cell): full-width forms folded first; then the whole text must be optional blanks, one
// decimal number by the data-token grammar below (no blanks inside), optional blanks, optionally one
// of `units` (the unit the window shows beside the box, e.g. "mm"; ASCII letters in any case),
// optional blanks. A value is finite. Otherwise `value` is empty and `problem` says why, with the
// text escaped and shortened: "\"l.5\" is not a decimal number (optionally followed by mm)".
struct StrictNumber {
  std::optional<double> value;
  std::string problem;  // empty when value holds
};
StrictNumber ReadStrictNumber(std::string_view text, std::initializer_list<std::string_view> units = {});

// A data-file token must be one whole decimal number by the same grammar (no blanks inside) with a
// finite value; anything else (letters, "nan", "inf", "1e999", a trailing unit) is not a number.
std::optional<double> ParseDataToken(std::string_view token);

// Text as a message shows it: printable ASCII and well-formed UTF-8 characters as they are; control
// bytes, bytes that are not UTF-8 and invisible or direction-changing characters as \xNN per byte;
// cut after `maxCharacters` characters with "..." appended.
std::string EscapedText(std::string_view text, std::size_t maxCharacters = 40);
// For texts shown whole (a CSV cell, a line of a report's messages): no cut.
inline constexpr std::size_t kWholeText = static_cast<std::size_t>(-1);

// A number as a message names it: six significant digits, printf's %g ("0.1", "81.5", "1e+10").
std::string MessageNumber(double value);

// A whole double as the integer it is exactly (|value| <= 2^53, not -0), as JSON writes it ("60",
// not "60.0"); empty for any other value.
std::optional<std::int64_t> ExactInteger(double value);

// The shortest text that reads back as the same double (std::to_chars without a format: fixed or
// scientific, whichever is shorter): "0.1", "1e-20", "100". Every file and JSON number of full
// precision, and every number handed on as text, is written by this one rule.
std::string FullPrecision(double value);
// The same text appended at `out` (32 characters always suffice); returns the new end.
char* AppendFullPrecision(char* out, char* end, double value);

}  // namespace dbsf

#include <string>

namespace dbsf {

// Number patterns of the displays: "#0.000" and "0.000" are FormatFixed(x, 3), "##0" and "###0"
// are FormatFixed(x, 0). The value is rounded from its exact binary value to the given decimals,
// halves away from zero; a value that rounds to zero is shown without a minus sign. Non-finite
// values never reach a display, but are spelled "nan", "inf" or "-inf" rather than as digits.
std::string FormatFixed(double value, int decimals);

}  // namespace dbsf
