// What the programs say about themselves: the version, the licence and the data files they read,
// each with its provenance line (the first line of a file that has one), for --version and About.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace dbsf {

// The version of the programs, the Python package and the Debian package alike.
const char* ProgramVersion();

// The licence dbsf is released under (the LICENSE file of the source tree).
inline constexpr const char* kLicenceName = "MIT";

// One data file of a data folder and the line that says how it was made.
struct DataFileLine {
  std::string fileName;
  bool present = false;
  std::optional<std::string> provenance;  // absent: missing, or a file without a header line
};

// The data files in the order the start-up reads them: the differential-BSF table, the coefficient
// file (it has no header line), the air coefficients and the point-source table (both optional).
std::vector<DataFileLine> DataFileLines(const std::string& directory);

// `program version`, the licence, the data folder and each file with its provenance line: the text
// of --version.
std::string VersionText(const std::string& program, const std::string& directory);

}  // namespace dbsf
