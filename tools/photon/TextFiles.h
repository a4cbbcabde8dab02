// Small text helpers shared by the generators and the report: printf-style number text and the
// writing of a whole file with a note on stderr.
#pragma once

#include <string>

namespace dbsf::tools {

// One number in a printf pattern ("%.10g", "%+.2f %%").
std::string FormatNumber(const char* pattern, double value);

// Writes `text` to `path` (binary, so the bytes are the same on every platform); reports success or
// failure on stderr and returns whether the whole file was written.
bool WriteTextFile(const std::string& path, const std::string& text);

}  // namespace dbsf::tools
