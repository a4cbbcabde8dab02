// What the tests of dbsf-cli share: running the front end in-process, its JSON, CSV cells, and an
// air-coefficient file written from a formula.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AirCoefficients.h"
#include "Cli.h"
#include "DataTables.h"
#include "MiniJson.h"
#include "SyntheticTables.h"

namespace dbsf::cli::testsupport {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the front end with --data pointing at `dataDir` (none when empty: the default search).
inline RunResult RunProgram(std::vector<std::string> args, const std::string& dataDir) {
  if (!dataDir.empty()) {
    args.insert(args.begin(), dataDir);
    args.insert(args.begin(), "--data");
  }
  std::ostringstream out, err;
  RunResult r;
  r.status = RunCli(args, "dbsf-cli", out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

// The same with --json; the parsed object, or an empty value when the run failed.
inline dbsf::testing::Json RunJson(std::vector<std::string> args, const std::string& dataDir) {
  args.push_back("--json");
  const RunResult r = RunProgram(args, dataDir);
  EXPECT_EQ(r.status, 0) << r.err;
  return r.status == 0 ? dbsf::testing::ParseJson(r.out) : dbsf::testing::Json{};
}

// The lines of a text, without their line ends.
inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The comma-separated cells of one CSV line; a trailing comma gives a last, empty cell.
inline std::vector<std::string> SplitCommas(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  std::istringstream in(line);
  while (std::getline(in, cell, ',')) cells.push_back(cell);
  if (!line.empty() && line.back() == ',') cells.push_back("");
  return cells;
}

// "MuEn-Air.dat" in `directory`: a header line, then E and muEn(E) for bins 1..300, 17 digits.
inline void WriteAirFile(const std::string& directory, double (*muEn)(double E_keV)) {
  const std::string path = (std::filesystem::path(directory) / kAirCoefficientFileName).string();
  std::FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr) << path;
  std::fprintf(f, "energy_keV, mu_en/rho of dry air (cm2/g) -- synthetic, for tests\n");
  for (int i = 1; i <= kBinCount; ++i) std::fprintf(f, "%.17g, %.17g\n", i / 2.0, muEn(i / 2.0));
  std::fclose(f);
}

// A temporary data folder holding the synthetic tables, and an air file when `muEn` is given; for a
// test suite's set-up. RemoveDataFolder deletes it again.
inline std::unique_ptr<std::string> MakeDataFolder(const char* tag, double (*muEn)(double E_keV) = nullptr) {
  auto folder = std::make_unique<std::string>(dbsf::testing::MakeTempDirectory(tag));
  dbsf::testing::WriteDataFiles(dbsf::testing::MakeSyntheticTables(), *folder);
  if (muEn) WriteAirFile(*folder, muEn);
  return folder;
}

inline void RemoveDataFolder(std::unique_ptr<std::string>& folder) {
  std::error_code ec;
  if (folder) std::filesystem::remove_all(*folder, ec);
  folder.reset();
}

// A test suite whose cases share two data folders, made once when the suite starts and removed when
// it ends: s_noAir with the synthetic tables only, s_withAir with an air file from `MuEn` as well.
template <double (*MuEn)(double E_keV)>
class DataFoldersTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_withAir = MakeDataFolder("air", MuEn);
    s_noAir = MakeDataFolder("noair");
  }
  static void TearDownTestSuite() {
    RemoveDataFolder(s_withAir);
    RemoveDataFolder(s_noAir);
  }
  static inline std::unique_ptr<std::string> s_withAir;
  static inline std::unique_ptr<std::string> s_noAir;
};

}  // namespace dbsf::cli::testsupport
