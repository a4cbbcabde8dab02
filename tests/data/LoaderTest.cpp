#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "DataTables.h"
#include "SyntheticTables.h"

namespace dbsf {
namespace {

namespace fs = std::filesystem;

std::string Write(const std::string& dir, const char* name, const std::string& content) {
  const std::string path = (fs::path(dir) / name).string();
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

// The 32 values of ring r and the 7 of bin i as the synthetic tables give them, 17 digits.
std::string RingValues(const DataTables& t, int r, const char* separator) {
  std::ostringstream out;
  out.precision(17);
  out << r;
  for (int k = 1; k <= kGridCount; ++k) out << separator << t.DiffBsf[k][r];
  return out.str();
}

class Loader : public ::testing::Test {
 protected:
  void SetUp() override { dir = testing::MakeTempDirectory("loader"); }
  void TearDown() override { fs::remove_all(dir); }
  std::string dir;
  DataTables expected = testing::MakeSyntheticTables();
};

TEST_F(Loader, GridEnergyStartsAtOneKeVThenStepsOfFive) {
  GridArray grid{};
  BuildGridEnergy(grid);
  EXPECT_EQ(grid[0], 0);
  EXPECT_EQ(grid[1], 1.0);
  for (int k = 2; k <= kGridCount; ++k) EXPECT_EQ(grid[k], 5.0 * (k - 1)) << "k = " << k;
  EXPECT_EQ(grid[31], 150);
}

TEST_F(Loader, ReadsBackWhatWasWrittenBitForBit) {
  testing::WriteDataFiles(expected, dir);
  DataTables t{};
  ASSERT_TRUE(LoadDataTables(dir, t).ok());
  EXPECT_EQ(t.GridEnergy, expected.GridEnergy);
  EXPECT_EQ(t.DiffBsf, expected.DiffBsf);
  EXPECT_EQ(t.MuTarget, expected.MuTarget);
  EXPECT_EQ(t.MuAl, expected.MuAl);
  EXPECT_EQ(t.MuCu, expected.MuCu);
  EXPECT_EQ(t.MuEnSkin, expected.MuEnSkin);
  EXPECT_EQ(t.DiffBsf[0], RingArray{});  // row 0 never filled
  EXPECT_EQ(t.MuAl[0], 0);
}

TEST_F(Loader, LayoutOfTheStreamDoesNotMatter) {
  // The same records on one line each, split over lines, comma separated, CRLF, and with a header of
  // numbers, an empty header, values after the last needed one, the bin energies in another printed
  // form and odd values in the unused columns 5 and 7.
  struct Layout {
    const char* name;
    std::string header;
    const char* separator;
    const char* lineEnd;
    std::string tail;
  };
  const Layout layouts[] = {
      {"blanks", "free text header", " ", "\n", ""},
      {"commas", "header, with, commas", ",", "\n", ""},
      {"comma_and_blank", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32",
       ", ", "\n", ""},
      {"crlf", "header", "\t", "\r\n", ""},
      {"empty_header", "", " ", "\n", ""},
      {"one_value_per_line", "header", "\n", "\n", ""},
      {"values_after_the_last", "header", " ", "\n", "1 2 3 not-a-number-never-read\n"},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    std::string dbsf = layout.header + layout.lineEnd;
    for (int r = 1; r <= kRingCount; ++r) dbsf += RingValues(expected, r, layout.separator) + layout.lineEnd;
    dbsf += layout.tail;
    std::ostringstream att;
    att.precision(17);
    for (int i = 1; i <= kBinCount; ++i) {
      // Column 1 is the bin energy, checked but not kept; columns 5 and 7 hold anything numeric.
      char energy[16];
      std::snprintf(energy, sizeof energy, "%.3e", i / 2.0);
      att << energy << layout.separator << expected.MuTarget[i] << layout.separator << expected.MuAl[i]
          << layout.separator << expected.MuCu[i] << layout.separator << -1e300 * i << layout.separator
          << expected.MuEnSkin[i] << layout.separator << "7e7" << layout.lineEnd;
    }
    att << layout.tail;
    Write(dir, kDiffBsfFileName, dbsf);
    Write(dir, kCoefficientFileName, att.str());
    DataTables t{};
    const Status status = LoadDataTables(dir, t);
    ASSERT_TRUE(status.ok()) << status.message;
    EXPECT_EQ(t.DiffBsf, expected.DiffBsf);
    EXPECT_EQ(t.MuTarget, expected.MuTarget);
    EXPECT_EQ(t.MuEnSkin, expected.MuEnSkin);
  }
}

TEST_F(Loader, TheCoefficientFileHasNoHeader) {
  testing::WriteDataFiles(expected, dir);
  // Its very first value is value 1 of bin 1: a text there is an error, not a skipped header.
  std::ifstream in(fs::path(dir) / kCoefficientFileName);
  std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Write(dir, kCoefficientFileName, "energy mu_W mu_Al\n" + body);
  DataTables t{};
  const Status status = LoadDataTables(dir, t);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.message.find("bin 1, value 1 of 7"), std::string::npos) << status.message;
  EXPECT_NE(status.message.find("\"energy\""), std::string::npos) << status.message;
}

TEST_F(Loader, FailuresNameTheFileThePlaceAndTheCauseAndChangeNoTable) {
  struct Failure {
    const char* name;
    const char* file;        // which file is broken
    std::string content;     // its content ("" with missing = true: no file)
    bool missing;
    std::string expectedParts[3];
  };
  std::string shortDbsf = "header\n";
  for (int r = 1; r < kRingCount; ++r) shortDbsf += RingValues(expected, r, " ") + "\n";
  shortDbsf += RingValues(expected, kRingCount, " ").substr(0, RingValues(expected, kRingCount, " ").rfind(' '));
  std::string badToken = "header\n" + RingValues(expected, 1, " ") + "\n2 0.1 0.2 0.3 abc\n";
  const Failure failures[] = {
      {"missing_dbsf", kDiffBsfFileName, "", true, {kDiffBsfFileName, "cannot be opened", "No such file"}},
      {"missing_coefficients", kCoefficientFileName, "", true, {kCoefficientFileName, "cannot be opened", ""}},
      {"one_value_short", kDiffBsfFileName, shortDbsf, false, {kDiffBsfFileName, "ends early", "ring 300, value 32 of 32"}},
      {"not_a_number", kDiffBsfFileName, badToken, false, {"ring 2, value 5 of 32", "\"abc\"", "not a finite number"}},
      {"empty", kDiffBsfFileName, "", false, {kDiffBsfFileName, "ends early", "ring 1"}},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    fs::remove_all(dir);
    testing::WriteDataFiles(expected, dir);
    if (f.missing) fs::remove(fs::path(dir) / f.file); else Write(dir, f.file, f.content);
    DataTables t = testing::MakeSyntheticTables();
    t.DiffBsf[3][7] = 42;  // a marker: a failed load must leave it
    const Status status = LoadDataTables(dir, t);
    ASSERT_FALSE(status.ok());
    for (const std::string& part : f.expectedParts) {
      EXPECT_NE(status.message.find(part), std::string::npos) << "missing \"" << part << "\" in: " << status.message;
    }
    EXPECT_EQ(t.DiffBsf[3][7], 42);
  }
}

}  // namespace
}  // namespace dbsf
