// The tables' usual numbers ("1.12642595e-04", "0.5", "-3", "300") read in one pass, in place: the
// one conversion of ParseDataToken's fast path and of the file readers' inner loop (internal to the
// data library).
#pragma once

#include <array>
#include <cstdint>

namespace dbsf::detail {

// The exact powers of ten a double holds (10^22 is the last below 2^53 * 2^22).
inline constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The bytes that separate the values of a data file: comma and the C locale's white space.
inline constexpr std::array<bool, 256> kSeparatorBytes = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : {',', ' ', '\t', '\n', '\r', '\v', '\f'}) table[c] = true;
  return table;
}();
inline bool IsSeparatorByte(char c) { return kSeparatorBytes[static_cast<unsigned char>(c)]; }

inline unsigned DigitValue(char c) { return static_cast<unsigned char>(c) - static_cast<unsigned>('0'); }

// The decimal digits from `p` on, appended to `mantissa` (which wraps past 19 digits: the caller
// counts them); returns where they stop.
inline const char* ReadDigits(const char* p, const char* end, std::uint64_t& mantissa) {
  for (unsigned d; p != end && (d = DigitValue(*p)) < 10; ++p) mantissa = 10 * mantissa + d;
  return p;
}

// Reads, from `p` up to `end`, a number of the data-token grammar whose value is
// m x 10^e with an integer m of at most 15 digits (so below 2^53) and |e| <= 22. Both factors are
// exact doubles, so the one multiplication or division rounds the exact value correctly (Clinger's
// fast path): the double strtod gives. Returns where the number stops (the caller checks that its
// token ends there), or nullptr when the text there is no number of that form; such text, a valid
// number or not, is for the general path.
inline const char* ReadUsualNumber(const char* p, const char* end, double& value) {
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  std::uint64_t mantissa = 0;
  const char* const integerStart = p;
  p = ReadDigits(p, end, mantissa);
  long digits = p - integerStart;
  int scale = 0;
  if (p != end && *p == '.') {
    const char* const fractionStart = ++p;
    p = ReadDigits(p, end, mantissa);
    scale = -static_cast<int>(p - fractionStart);
    digits += p - fractionStart;
  }
  // More than 15 digits may pass 2^53 (and 64 bits, where the mantissa above has wrapped).
  if (digits == 0 || digits > 15) return nullptr;
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool exponentNegative = false;
    if (p != end && (*p == '+' || *p == '-')) exponentNegative = *p++ == '-';
    int exponent = 0;
    const char* const exponentStart = p;
    // Four digits at most: a longer exponent stops the number inside it, which no token accepts.
    for (unsigned d; p != end && p - exponentStart < 4 && (d = DigitValue(*p)) < 10; ++p) {
      exponent = 10 * exponent + static_cast<int>(d);
    }
    if (p == exponentStart) return nullptr;
    scale += exponentNegative ? -exponent : exponent;
  }
  if (scale < -22 || scale > 22) return nullptr;
  const double magnitude = scale < 0 ? static_cast<double>(mantissa) / kExactPowersOfTen[-scale]
                                     : static_cast<double>(mantissa) * kExactPowersOfTen[scale];
  value = negative ? -magnitude : magnitude;
  return p;
}

}  // namespace dbsf::detail
