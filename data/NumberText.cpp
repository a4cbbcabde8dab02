#include "NumberText.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace dbsf {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the longest prefix of `s` that is a decimal number, 0 if none.
std::size_t LeadingNumberLength(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) { ++i; ++digits; }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) { ++i; ++digits; }
  }
  if (digits == 0) return 0;
  std::size_t mantissaEnd = i;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    std::size_t expDigits = 0;
    while (j < s.size() && IsDigit(s[j])) { ++j; ++expDigits; }
    if (expDigits > 0) return j;
  }
  return mantissaEnd;
}

// strtod in the "C" locale, whatever the process locale says about the decimal point.
double ConvertCLocale(const std::string& number) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return strtod_l(number.c_str(), nullptr, cLocale);
}

}  // namespace

double ReadBoxNumber(std::string_view text) {
  std::string compact;
  compact.reserve(text.size());
  for (char c : text) {
    if (!IsBlank(c)) compact.push_back(c);
  }
  const std::size_t length = LeadingNumberLength(compact);
  if (length == 0) return 0.0;
  compact.resize(length);
  return ConvertCLocale(compact);
}

std::optional<double> ParseDataToken(std::string_view token) {
  if (token.empty() || LeadingNumberLength(token) != token.size()) return std::nullopt;
  const double value = ConvertCLocale(std::string(token));
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace dbsf

#include <cstdio>

namespace dbsf {

std::string FormatFixed(double value, int decimals) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // 80 fractional digits hold the exact binary value of every double above 2^-27 in magnitude;
  // anything smaller rounds to zero at the few decimals shown, with no tie to decide.
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%.80f", std::fabs(value));
  std::string digits(buffer);
  const std::size_t point = digits.find('.');
  std::string kept = digits.substr(0, point) + digits.substr(point + 1, decimals);
  const bool roundUp = digits[point + 1 + decimals] >= '5';
  if (roundUp) {
    int i = static_cast<int>(kept.size()) - 1;
    while (i >= 0 && kept[i] == '9') kept[i--] = '0';
    if (i < 0) kept.insert(kept.begin(), '1'); else ++kept[i];
  }
  std::string integerPart = kept.substr(0, kept.size() - decimals);
  std::string fraction = kept.substr(kept.size() - decimals);
  std::size_t firstNonZero = integerPart.find_first_not_of('0');
  integerPart = firstNonZero == std::string::npos ? "0" : integerPart.substr(firstNonZero);
  std::string out = integerPart;
  if (decimals > 0) out += "." + fraction;
  const bool isZero = out.find_first_not_of("0.") == std::string::npos;
  if (std::signbit(value) && !isZero) out.insert(out.begin(), '-');
  return out;
}

}  // namespace dbsf
