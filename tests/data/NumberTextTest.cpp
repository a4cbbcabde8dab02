#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <vector>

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
      {"full_width_digits", "\xEF\xBC\x97\xEF\xBC\x95", 75, "full-width 75 (U+FF17 U+FF15) folds to 75"},
      {"full_width_point", "\xEF\xBC\x91\xEF\xBC\x8E\xEF\xBC\x95", 1.5, "full-width 1.5: U+FF0E is the point"},
      {"full_width_minus", "\xEF\xBC\x8D\xEF\xBC\x92.5", -2.5, "U+FF0D is the minus sign"},
      {"full_width_plus", "\xEF\xBC\x8B" "4", 4, "U+FF0B is the plus sign"},
      {"full_width_exponent", "1\xEF\xBD\x85\xEF\xBC\x93", 1000, "U+FF45 (e) and a full-width 3"},
      {"full_width_capital_exponent", "25\xEF\xBC\xA5\xEF\xBC\x8D" "1", 2.5, "U+FF25 (E) and U+FF0D"},
      {"ideographic_space_inside", "7\xE3\x80\x80" "5", 75, "U+3000 is a blank and is skipped like one"},
      {"full_width_comma_ends", "1\xEF\xBC\x8C" "5", 1, "U+FF0C is no point: it ends the number like any other character"},
      {"full_width_unit_after", "\xEF\xBC\x97\xEF\xBC\x95\xEF\xBD\x8B\xEF\xBC\xB6", 75, "75 then full-width kV"},
      {"other_full_width_letter", "\xEF\xBD\x8C.5", 0, "full-width l (U+FF4C) is a letter, not a digit"},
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

struct StrictCase {
  const char* name;
  std::string text;
  std::initializer_list<std::string_view> units;
  std::optional<double> expected;  // nullopt: refused with `problem`
  std::string problem;
};

// Every data token reads as the nearest double, bit for bit what the C library's strtod gives: the
// shortest round-trip texts, 17 and 25 significant digits, halfway cases, subnormals, the edges of
// overflow and underflow, signs, and the forms the data files use ("1.5e-03", "0.00e+00").
TEST(ParseDataToken, ReadsEveryNumberAsStrtodDoesBitForBit) {
  std::mt19937_64 random(21);
  std::vector<std::string> texts = {"0",        "-0",        "+1.5",      "1.",        ".5",     "5e-324",
                                    "2.4703282292062327e-324",  "2.4703282292062328e-324", "1e-400",
                                    "1.7976931348623157e308",   "1.7976931348623158e308", "9007199254740993",
                                    "0.1",      "1.5e-03",   "0.00e+00",  "1E5",       "123456789012345678901234567890"};
  char buffer[64];
  for (int n = 0; n < 20000; ++n) {
    const std::uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    const int digits[] = {6, 15, 16, 17, 25};
    std::snprintf(buffer, sizeof buffer, "%.*e", digits[n % 5], value);
    texts.push_back(buffer);
    // Ordinary magnitudes as the tables print them.
    const double ordinary = std::ldexp(static_cast<double>(bits >> 11), -53) * std::pow(10.0, n % 9 - 4);
    std::snprintf(buffer, sizeof buffer, n % 2 ? "%.17g" : "%.8f", ordinary);
    texts.push_back(buffer);
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const double expected = std::strtod(text.c_str(), nullptr);  // the "C" locale of a test program
    const std::optional<double> read = ParseDataToken(text);
    if (!std::isfinite(expected)) {
      EXPECT_FALSE(read);
      continue;
    }
    ASSERT_TRUE(read);
    std::uint64_t a, b;
    std::memcpy(&a, &*read, sizeof a);
    std::memcpy(&b, &expected, sizeof b);
    EXPECT_EQ(a, b);
  }
}

TEST(ReadStrictNumber, TakesOneWholeNumberAndTheBoxsUnitOrNamesWhatIsWrong) {
  const std::initializer_list<std::string_view> mm = {"mm"}, kV = {"kV"}, angle = {"\xE5\xBA\xA6", "deg"};
  const std::string notNumber = " is not a decimal number";
  const StrictCase cases[] = {
      {"letter_l_for_one", "l.5", mm, std::nullopt, "\"l.5\"" + notNumber + " (optionally followed by mm)"},
      {"letter_o_for_zero", "8O", kV, std::nullopt, "\"8O\"" + notNumber + " (optionally followed by kV)"},
      {"decimal_comma", "1,5", mm, std::nullopt, "\"1,5\"" + notNumber + " (optionally followed by mm)"},
      {"unit_of_the_box", "1.5mm", mm, 1.5, ""},
      {"unit_after_a_blank", " 1.5 mm ", mm, 1.5, ""},
      {"full_width_one_point_five", "\xEF\xBC\x91.\xEF\xBC\x95", mm, 1.5, ""},
      {"full_width_seventy_five", "\xEF\xBC\x97\xEF\xBC\x95", kV, 75, ""},
      {"kilovolts", "75kV", kV, 75, ""},
      {"unit_in_capitals", "75 KV", kV, 75, ""},
      {"nul_inside", std::string("8\0 0", 4), kV, std::nullopt, "\"8\\x00 0\"" + notNumber + " (optionally followed by kV)"},
      {"empty", "", kV, std::nullopt, "the value is empty"},
      {"blanks_only", " \t\xE3\x80\x80", kV, std::nullopt, "the value is empty"},
      {"another_unit", "1.5 cm", mm, std::nullopt, "\"1.5 cm\"" + notNumber + " (optionally followed by mm)"},
      {"degrees_sign", "12\xE5\xBA\xA6", angle, 12, ""},
      {"degrees_word", "12 deg", angle, 12, ""},
      {"no_unit_allowed", "20mm", {}, std::nullopt, "\"20mm\"" + notNumber},
      {"blank_inside", "7 5", kV, std::nullopt, "\"7 5\"" + notNumber + " (optionally followed by kV)"},
      {"exponent", "1.5e1", kV, 15, ""},
      {"negative", "-0.5", mm, -0.5, ""},
      {"overflow", "1e999", kV, std::nullopt, "\"1e999\" is not a finite number"},
      {"underflow", "1e-400", kV, 0, ""},
      {"word", "nan", kV, std::nullopt, "\"nan\"" + notNumber + " (optionally followed by kV)"},
      {"long_garbage", std::string(100, 'x'), {}, std::nullopt, "\"" + std::string(40, 'x') + "...\"" + notNumber},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const StrictNumber read = ReadStrictNumber(c.text, c.units);
    EXPECT_EQ(read.value, c.expected);
    EXPECT_EQ(read.problem, c.problem);
  }
}

TEST(EscapedText, ShowsCharactersAndEscapesWhatWouldHideTheText) {
  const struct {
    const char* name;
    std::string text;
    std::string shown;
  } cases[] = {
      {"ascii", "abc 1.5", "abc 1.5"},
      {"control_bytes", std::string("\x01\0\x7f", 3), "\\x01\\x00\\x7F"},
      {"japanese", "\xE5\xBA\xA6", "\xE5\xBA\xA6"},
      {"lone_lead_byte", "\xEF" "0.5", "\\xEF0.5"},
      {"cut_sequence_at_the_end", "1\xE5\xBA", "1\\xE5\\xBA"},
      {"overlong_slash", "\xC0\xAF", "\\xC0\\xAF"},
      {"surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"c1_control", "\xC2\x85", "\\xC2\\x85"},
      {"byte_order_mark", "\xEF\xBB\xBF" "1", "\\xEF\\xBB\\xBF1"},
      {"right_to_left_override", "\xE2\x80\xAE" "1", "\\xE2\\x80\\xAE1"},
      {"cut_after_forty_characters", std::string(39, 'a') + "\xE5\xBA\xA6" "bc", std::string(39, 'a') + "\xE5\xBA\xA6..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EscapedText(c.text), c.shown);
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
