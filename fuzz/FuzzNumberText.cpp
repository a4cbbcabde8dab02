// The number rules on arbitrary text, against an independent reading with std::from_chars:
// ReadBoxNumber (full-width forms folded, blanks skipped, longest leading decimal number, else 0),
// ReadStrictNumber (folded, one whole finite decimal number between blanks, optionally followed by
// the unit), ParseDataToken (one whole finite decimal number), and FormatFixed (the displayed digits
// are the value rounded to the shown decimals, never "-0.000").
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "NumberText.h"

using namespace dbsf;
using fuzz::Check;

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The full-width forms by their UTF-8 spelling, replaced where they stand.
std::string Folded(std::string_view text) {
  static const struct {
    std::string_view utf8;
    char ascii;
  } forms[] = {{"\uFF10", '0'}, {"\uFF11", '1'}, {"\uFF12", '2'}, {"\uFF13", '3'}, {"\uFF14", '4'},
               {"\uFF15", '5'}, {"\uFF16", '6'}, {"\uFF17", '7'}, {"\uFF18", '8'}, {"\uFF19", '9'},
               {"\uFF0E", '.'}, {"\uFF0B", '+'}, {"\uFF0D", '-'}, {"\uFF45", 'e'}, {"\uFF25", 'E'},
               {"\u3000", ' '}};
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& form : forms) {
      if (text.substr(i, form.utf8.size()) == form.utf8) {
        out.push_back(form.ascii);
        i += form.utf8.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out.push_back(text[i++]);
  }
  return out;
}

struct Prefix {
  bool number = false;  // a decimal number starts the text
  bool exact = false;   // from_chars read a value (not out of range)
  std::size_t length = 0;
  double value = 0;
};

// The longest leading decimal number of `s` by std::from_chars, which also reads "inf", "nan" and
// needs no sign; so the sign is taken here and the first character after it must be a digit or a
// point followed by a digit.
Prefix LeadingNumber(std::string_view s) {
  Prefix p;
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  const bool starts = i < s.size() && (IsDigit(s[i]) || (s[i] == '.' && i + 1 < s.size() && IsDigit(s[i + 1])));
  if (!starts) return p;
  double value = 0;
  const auto result = std::from_chars(s.data() + i, s.data() + s.size(), value, std::chars_format::general);
  p.number = true;
  p.length = static_cast<std::size_t>(result.ptr - s.data());
  p.exact = result.ec == std::errc();
  p.value = negative ? -value : value;
  return p;
}

void CheckFormat(double x) {
  if (!std::isfinite(x) || std::fabs(x) > 1e12) return;
  for (int decimals : {0, 3}) {
    const std::string text = FormatFixed(x, decimals);
    std::size_t i = text[0] == '-' ? 1 : 0;
    const std::size_t point = text.find('.');
    Check(decimals == 0 ? point == std::string::npos : point != std::string::npos && text.size() - point - 1 == 3u,
          "FormatFixed shows exactly the asked decimals");
    for (; i < text.size(); ++i) Check(IsDigit(text[i]) || i == point, "FormatFixed writes digits only");
    const double shown = std::strtod(text.c_str(), nullptr);
    const double half = decimals == 0 ? 0.5 : 0.0005;
    Check(std::fabs(shown - x) <= half * (1 + 1e-9) + std::fabs(x) * 1e-15, "FormatFixed rounds to the nearest");
    Check(!(text[0] == '-' && shown == 0), "FormatFixed never shows a negative zero");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // The box rule.
  const double box = ReadBoxNumber(text);
  const std::string folded = Folded(text);
  std::string compact;
  for (char c : folded) {
    if (!IsBlank(c)) compact.push_back(c);
  }
  const Prefix lead = LeadingNumber(compact);
  Check(!std::isnan(box), "a box never reads as NaN");
  if (!lead.number) {
    Check(box == 0, "a text without a leading number reads 0");
  } else if (lead.exact) {
    Check(box == lead.value, "the box reads its leading number");
  } else {
    Check(std::isinf(box) || std::fabs(box) < 2.3e-308, "out of range reads as infinity or underflows");
  }
  CheckFormat(box);

  // The strict rule, with the unit of a filter box.
  const StrictNumber strict = ReadStrictNumber(text, {"mm"});
  std::string_view trimmed = folded;
  while (!trimmed.empty() && IsBlank(trimmed.front())) trimmed.remove_prefix(1);
  while (!trimmed.empty() && IsBlank(trimmed.back())) trimmed.remove_suffix(1);
  const Prefix number = LeadingNumber(trimmed);
  std::string_view rest = number.number ? trimmed.substr(number.length) : trimmed;
  while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
  const bool unitOk = rest.empty() || (rest.size() == 2 && (rest[0] | 0x20) == 'm' && (rest[1] | 0x20) == 'm');
  Check(strict.value.has_value() == strict.problem.empty(), "a strict reading is a value or a problem");
  if (strict.value) {
    Check(number.number && unitOk, "a strict value is one number and at most the unit");
    Check(std::isfinite(*strict.value), "a strict value is finite");
    if (number.exact) Check(*strict.value == number.value, "a strict value reads its number");
  } else if (number.number && number.exact && unitOk) {
    Check(!std::isfinite(number.value), "every finite number with at most the unit is accepted");
  }

  // The data-token rule (tokens have no separators; try the text as it is).
  const std::optional<double> token = ParseDataToken(text);
  const Prefix whole = LeadingNumber(text);
  const bool isWholeNumber = whole.number && whole.length == text.size();
  if (token) {
    Check(std::isfinite(*token), "a data token is finite");
    Check(isWholeNumber, "a data token is one whole decimal number");
    if (whole.exact) Check(*token == whole.value, "a data token reads its number");
    else Check(std::fabs(*token) < 2.3e-308, "only underflow is out of range and accepted");
  } else {
    Check(!isWholeNumber || !whole.exact || !std::isfinite(whole.value), "every finite whole number is accepted");
  }

  // Raw doubles for the formatting.
  if (size >= 8) {
    double raw;
    std::memcpy(&raw, data, 8);
    CheckFormat(raw);
  }
  return 0;
}
