#include "BoxReading.h"

#include <cmath>

#include "NumberText.h"

namespace dbsf::ui {

std::optional<std::string> PartlyReadBoxNumber(Box box, std::string_view text) {
  if (TrimBlanks(FoldFullWidth(text)).empty()) return std::nullopt;
  const double read = ReadBoxNumber(text);
  if (!std::isfinite(read)) return std::nullopt;
  if (StrictBoxValue(box, text).value) return std::nullopt;  // the whole text is the number
  return MessageNumber(read);
}

}  // namespace dbsf::ui
