/*
 * Formats a count's unfinished percentage.
 */
#include "ProgressText.h"

#include "NumberText.h"

namespace dbsf::display {

std::string ProgressText(long n, long T) {
  // Without the casts, 1 / 4 would truncate to 0.
  return FormatFixed(100 - 100 * (static_cast<double>(n) / static_cast<double>(T)), 0);
}

}  // namespace dbsf::display
