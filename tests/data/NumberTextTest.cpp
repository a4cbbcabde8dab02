#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "NumberText.h"

namespace dbsf {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct BoxTextCase {
  const char* name;
  std::string text;
  double expected;
  const char* why;
};

TEST(ReadBoxNumber, TakesTheLongestLeadingDecimalNumber) {
  const BoxTextCase cases[] = {
      {"plain", "2.5", 2.5, "a decimal number"},
      {"empty", "", 0, "no number reads as 0"},
      {"letters", "abc", 0, "no leading number"},
      {"unit_after", "3mm", 3, "the first other character ends the number"},
      {"comma_ends", "1,5", 1, "a comma is not a decimal separator and ends the number"},
      {"blanks_inside", " 7 5 ", 75, "blanks anywhere are skipped"},
      {"tab_inside", "1\t2", 12, "tabs are blanks"},
      {"blank_in_fraction", "1 . 5", 1.5, "blanks skipped around the point"},
      {"exponent", "1e3", 1000, "exponent allowed"},
      {"exponent_upper_negative", "25E-1", 2.5, "E and a signed exponent"},
      {"exponent_without_digits", "4e", 4, "an exponent needs digits; 'e' then ends the number"},
      {"exponent_sign_only", "4e+", 4, "as above"},
      {"negative", "-2.5", -2.5, "a leading sign"},
      {"plus", "+4", 4, "a leading plus"},
      {"sign_then_blank", " - 3", -3, "blank between sign and digits skipped"},
      {"double_sign", "--5", 0, "a second sign is no number"},
      {"leading_point", ".5", 0.5, "digits after the point suffice"},
      {"trailing_point", "5.", 5, "digits before the point suffice"},
      {"point_only", ".", 0, "no digits"},
      {"sign_only", "-", 0, "no digits"},
      {"two_points", "1.2.3", 1.2, "the second point ends the number"},
      {"two_exponents", "1e5e6", 1e5, "the second e ends the number"},
      {"hex_prefix", "0x10", 0, "decimal only: x ends the number after 0"},
      {"nan_word", "nan", 0, "words are not numbers"},
      {"inf_word", "inf", 0, "words are not numbers"},
      {"full_width_digits", "\xEF\xBC\x97\xEF\xBC\x95", 0, "full-width 75 is not an ASCII number"},
      {"overflow", "1e999", kInf, "overflow reads as infinity"},
      {"negative_overflow", "-1e999", -kInf, "overflow reads as minus infinity"},
      {"underflow", "1e-400", 0, "underflow reads as 0"},
      {"long_digits", "123456789012345678901234567890", 123456789012345678901234567890.0,
       "correctly rounded like the compiler's literal"},
      {"very_long_digits", "1" + std::string(400, '0'), kInf, "400 zeros overflow"},
      {"tiny_long_fraction", "0." + std::string(400, '0') + "1", 0, "underflows to 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.why);
    EXPECT_EQ(ReadBoxNumber(c.text), c.expected);
  }
}

TEST(ReadBoxNumber, UsesThePointWhateverTheLocale) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  const std::string saved = previous ? previous : "C";
  bool switched = false;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
    if (std::setlocale(LC_ALL, name)) { switched = true; break; }
  }
  if (!switched) GTEST_SKIP() << "no locale with a comma decimal separator is installed";
  EXPECT_EQ(ReadBoxNumber("2.5"), 2.5);
  EXPECT_EQ(ReadBoxNumber("2,5"), 2);
  std::setlocale(LC_ALL, saved.c_str());
}

struct FormatCase {
  const char* name;
  double value;
  int decimals;
  const char* expected;
};

TEST(FormatFixed, RoundsTheExactBinaryValueHalvesAwayFromZero) {
  const FormatCase cases[] = {
      {"bsf", 1.2831, 3, "1.283"},
      {"exact_tie_up", 1.0625, 3, "1.063"},          // 1.0625 is exact in binary: a true tie
      {"binary_below_tie", 1.2345, 3, "1.234"},      // 1.2345 is stored as 1.23449999...
      {"carry", 0.9996, 3, "1.000"},
      {"carry_into_new_digit", 9.9996, 3, "10.000"},
      {"zero", 0, 3, "0.000"},
      {"tiny_negative", -0.0001, 3, "0.000"},
      {"negative", -1.5, 0, "-2"},
      {"progress_tie", 99.5, 0, "100"},
      {"progress_just_below_100", 99.92458521870287, 0, "100"},
      {"progress_low", 0.4, 0, "0"},
      {"progress_mid", 50, 0, "50"},
      {"integer_part_only", 123.4567, 0, "123"},
      {"trailing_zeros", 1.5, 3, "1.500"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatFixed(c.value, c.decimals), c.expected);
  }
}

}  // namespace
}  // namespace dbsf
