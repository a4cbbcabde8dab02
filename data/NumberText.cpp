#include "NumberText.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <locale.h>
#include <string>
#include <system_error>

#include "UsualNumber.h"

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

// A decimal number already checked by LeadingNumberLength, as the nearest double. std::from_chars
// never looks at the locale and rounds correctly, like strtod (and several times faster, which the
// 46 000 numbers of the point-source table feel at every start); the values it does not give (an
// overflow to infinity, an underflow to zero) are left to strtod in the "C" locale, so every text
// reads as it always has.
double ConvertNumber(std::string_view number) {
  if (!number.empty() && number.front() == '+') number.remove_prefix(1);  // from_chars takes no '+'
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error == std::errc() && end == number.data() + number.size()) return value;
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return strtod_l(std::string(number).c_str(), nullptr, cLocale);
}

}  // namespace

std::string FoldFullWidth(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = [&](std::size_t at) { return at < text.size() ? static_cast<unsigned char>(text[at]) : 0u; };
    const unsigned b0 = byte(i), b1 = byte(i + 1), b2 = byte(i + 2);
    char ascii = 0;
    if (b0 == 0xEF && b1 == 0xBC) {  // U+FF00..U+FF3F
      if (b2 >= 0x90 && b2 <= 0x99) ascii = static_cast<char>('0' + (b2 - 0x90));
      if (b2 == 0x8E) ascii = '.';
      if (b2 == 0x8B) ascii = '+';
      if (b2 == 0x8D) ascii = '-';
      if (b2 == 0xA5) ascii = 'E';
    } else if (b0 == 0xEF && b1 == 0xBD && b2 == 0x85) {  // U+FF45
      ascii = 'e';
    } else if (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80) {  // U+3000
      ascii = ' ';
    }
    if (ascii != 0) {
      out.push_back(ascii);
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

double ReadBoxNumber(std::string_view text) {
  const std::string folded = FoldFullWidth(text);
  std::string compact;
  compact.reserve(folded.size());
  for (char c : folded) {
    if (!IsBlank(c)) compact.push_back(c);
  }
  const std::size_t length = LeadingNumberLength(compact);
  if (length == 0) return 0.0;
  compact.resize(length);
  return ConvertNumber(compact);
}

std::optional<double> ParseDataToken(std::string_view token) {
  // The tables' usual form in one pass; anything else, a valid number or not, by the general path.
  const char* const end = token.data() + token.size();
  if (double value; !token.empty() && detail::ReadUsualNumber(token.data(), end, value) == end) return value;
  if (token.empty() || LeadingNumberLength(token) != token.size()) return std::nullopt;
  const double value = ConvertNumber(token);
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

namespace {

// `text` escaped (EscapedText) in double quotes, as a problem names it. Built by appending to the
// opening quote: GCC 12 warns (-Wrestrict, a false positive of its inlined insert) on
// "\"" + std::string&&, which inserts at the front of the temporary.
std::string QuotedText(std::string_view text) {
  std::string out = "\"";
  out += EscapedText(text);
  out += '"';
  return out;
}

// Units compare with ASCII letters in any case ("KV" is "kV"); other bytes exactly ("度").
bool SameUnit(std::string_view typed, std::string_view unit) {
  if (typed.size() != unit.size()) return false;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(typed[i]) != lower(unit[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<std::int64_t> ExactInteger(double value) {
  // Up to 2^53 every whole double is an exact integer; -0 keeps its sign as a double.
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) <= 9007199254740992.0 &&
      !(value == 0 && std::signbit(value))) {
    return static_cast<std::int64_t>(value);
  }
  return std::nullopt;
}

StrictNumber ReadStrictNumber(std::string_view text, std::initializer_list<std::string_view> units) {
  const std::string folded = FoldFullWidth(text);
  const std::string_view s = TrimBlanks(folded);
  StrictNumber out;
  if (s.empty()) {
    out.problem = "the value is empty";
    return out;
  }
  const std::size_t length = LeadingNumberLength(s);
  const std::string_view rest = TrimBlanks(s.substr(length));
  bool unitOk = rest.empty();
  for (std::string_view unit : units) unitOk = unitOk || SameUnit(rest, unit);
  if (length == 0 || !unitOk) {
    std::string hint;
    for (std::string_view unit : units) hint += (hint.empty() ? " (optionally followed by " : " or ") + std::string(unit);
    if (!hint.empty()) hint += ")";
    out.problem = QuotedText(text) + " is not a decimal number" + hint;
    return out;
  }
  const double value = ConvertNumber(s.substr(0, length));
  if (!std::isfinite(value)) {
    out.problem = QuotedText(text) + " is not a finite number";
    return out;
  }
  out.value = value;
  return out;
}

std::string EscapedText(std::string_view text, std::size_t maxCharacters) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  std::size_t shown = 0, i = 0;
  const auto escapeByte = [&](unsigned char c) {
    out += "\\x";
    out.push_back(hex[c >> 4]);
    out.push_back(hex[c & 15]);
  };
  while (i < text.size() && shown < maxCharacters) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    ++shown;
    if (c >= 0x20 && c < 0x7f) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    // A well-formed UTF-8 sequence (no overlong form, no surrogate, at most U+10FFFF)?
    std::size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    char32_t point = length == 2 ? c & 0x1Fu : length == 3 ? c & 0x0Fu : c & 0x07u;
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char next = i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
      if ((next & 0xC0) != 0x80) {
        length = 0;
        break;
      }
      point = (point << 6) | (next & 0x3Fu);
    }
    const bool wellFormed = length > 0 && !(length == 3 && point < 0x800) && !(length == 4 && point < 0x10000) &&
                            !(point >= 0xD800 && point <= 0xDFFF) && point <= 0x10FFFF;
    // Characters that print nothing or turn the text around would hide what the file holds.
    const bool invisible = point < 0xA0 || (point >= 0x200B && point <= 0x200F) || (point >= 0x2028 && point <= 0x202E) ||
                           (point >= 0x2060 && point <= 0x2069) || point == 0xFEFF;
    if (wellFormed && !invisible) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      escapeByte(c);
      ++i;
    }
  }
  if (i < text.size()) out += "...";
  return out;
}

}  // namespace dbsf

#include <cstdio>

namespace dbsf {

char* AppendFullPrecision(char* out, char* end, double value) { return std::to_chars(out, end, value).ptr; }

std::string FullPrecision(double value) {
  char text[40];
  return std::string(text, AppendFullPrecision(text, text + sizeof text, value));
}

std::string MessageNumber(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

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
