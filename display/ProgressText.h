// The progress window's text: the remaining share of the map points, as the windows show it.
#pragma once

#include <string>

namespace dbsf::display {

// The remaining share 100 - 100 x (n / T) in the progress pattern "##0": n points counted of T.
std::string ProgressText(long n, long T);

}  // namespace dbsf::display
