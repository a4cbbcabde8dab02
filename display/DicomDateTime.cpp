#include "DicomDateTime.h"

#include <cctype>

namespace dbsf::ui {

namespace {

bool Digits(std::string_view text) {
  for (const char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Month 01-12, day 01-31, hour 00-23, minute 00-59, second 00-60 (a leap second).
bool InRange(std::string_view two, int low, int high) {
  const int v = (two[0] - '0') * 10 + (two[1] - '0');
  return v >= low && v <= high;
}

}  // namespace

std::string DicomDateTimeText(std::string_view dt) {
  const std::string asWritten(dt);
  std::string_view text = dt;
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);  // DT pads to even length
  std::string offset;
  if (const std::size_t sign = text.find_first_of("+-"); sign != std::string_view::npos) {
    const std::string_view zone = text.substr(sign + 1);
    if (zone.size() != 4 || !Digits(zone) || !InRange(zone.substr(0, 2), 0, 14) || !InRange(zone.substr(2), 0, 59)) {
      return asWritten;
    }
    offset.assign(1, ' ');
    offset += text[sign];
    offset.append(zone.substr(0, 2));
    offset += ':';
    offset.append(zone.substr(2));
    text = text.substr(0, sign);
  }
  if (const std::size_t point = text.find('.'); point != std::string_view::npos) {
    const std::string_view fraction = text.substr(point + 1);
    if (point != 14 || fraction.empty() || fraction.size() > 6 || !Digits(fraction)) return asWritten;
    text = text.substr(0, point);
  }
  // YYYY, then each of MM DD HH MM SS may follow.
  if (text.size() < 4 || text.size() > 14 || text.size() % 2 != 0 || !Digits(text)) return asWritten;
  static constexpr int kLow[] = {1, 1, 0, 0, 0}, kHigh[] = {12, 31, 23, 59, 60};
  static constexpr const char* kBefore[] = {"-", "-", " ", ":", ":"};
  std::string shown(text.substr(0, 4));
  for (std::size_t k = 0; 4 + 2 * k < text.size(); ++k) {
    const std::string_view two = text.substr(4 + 2 * k, 2);
    if (!InRange(two, kLow[k], kHigh[k])) return asWritten;
    shown += kBefore[k];
    shown += two;
  }
  return shown + offset;
}

}  // namespace dbsf::ui
