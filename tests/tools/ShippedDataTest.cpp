// The shipped data files: the program's own readers load them, and their numbers agree with
// published tables (NIST) that were not used to make them.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "DataTables.h"

namespace {

// Checks the data files in the compile-time directory kShare along two separate paths. LoadShipped
// goes through the program's own loader, and its tests judge the resulting tables by range, trend
// and reference coefficients. Records parses the raw text instead, so the layout tests can pin row
// counts, column counts and key columns without relying on that loader. Each test reads its files
// afresh, so the tests share no mutable state and can run in any order.
const std::string kShare = DBSF_SHARE_DIR;

dbsf::DataTables LoadShipped() {
  dbsf::DataTables tables;
  const dbsf::Status status = dbsf::LoadDataTables(kShare, tables);
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value. After a failed load the calling test therefore still runs on whatever the tables
  // hold.
  EXPECT_TRUE(status.ok()) << status.message;
  return tables;
}

TEST(ShippedData, BothTablesLoadWithTheProgramsReaderAndHoldPositiveFiniteValues) {
  const dbsf::DataTables t = LoadShipped();
  // Grid, ring and bin indices all start at 1; slot 0 is not examined.
  for (int k = 1; k <= dbsf::kGridCount; ++k) {
    for (int r = 1; r <= dbsf::kRingCount; ++r) {
      // Zero is accepted here, whereas the coefficients below must be strictly positive.
      ASSERT_TRUE(std::isfinite(t.DiffBsf[k][r]) && t.DiffBsf[k][r] >= 0) << "k " << k << " r " << r;
    }
  }
  for (int i = 1; i <= dbsf::kBinCount; ++i) {
    for (double v : {t.MuTarget[i], t.MuAl[i], t.MuCu[i], t.MuEnSkin[i]}) {
      ASSERT_TRUE(std::isfinite(v) && v > 0) << "bin " << i;
    }
  }
  // Backscatter per ring falls off with the radius at every energy above 20 keV.
  for (int k = 5; k <= dbsf::kGridCount; ++k) EXPECT_GT(t.DiffBsf[k][20], 10 * t.DiffBsf[k][280]) << "k " << k;
}

// NIST XCOM / SRD 126 mass attenuation coefficients with coherent scattering, cm2/g, times the
// densities the table is made for.
TEST(ShippedData, AttenuationCoefficientsAgreeWithNistWithinOnePercent) {
  const dbsf::DataTables t = LoadShipped();
  struct Row {
    const char* name;
    double E_keV;
    int column;
    double nist;
    double density;
  };
  const Row rows[] = {
      {"W 20 keV", 20, 2, 65.73, 19.3},  {"W 60 keV", 60, 2, 3.713, 19.3},  {"W 80 keV above K edge", 80, 2, 7.810, 19.3},
      {"W 100 keV", 100, 2, 4.438, 19.3}, {"W 150 keV", 150, 2, 1.581, 19.3}, {"Al 20 keV", 20, 3, 3.441, 2.699},
      {"Al 30 keV", 30, 3, 1.128, 2.699}, {"Al 60 keV", 60, 3, 0.2778, 2.699}, {"Al 100 keV", 100, 3, 0.1704, 2.699},
      {"Al 150 keV", 150, 3, 0.1378, 2.699}, {"Cu 20 keV", 20, 4, 33.79, 8.96}, {"Cu 50 keV", 50, 4, 2.613, 8.96},
      {"Cu 100 keV", 100, 4, 0.4584, 8.96}, {"Cu 150 keV", 150, 4, 0.2217, 8.96},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Bins are 0.5 keV wide and numbered from 1, so 20 keV is bin 40 and 150 keV is bin 300.
    const int bin = static_cast<int>(std::lround(2 * row.E_keV));
    const double value = row.column == 2 ? t.MuTarget[bin] : row.column == 3 ? t.MuAl[bin] : t.MuCu[bin];
    // The tables hold linear coefficients per cm, hence the density factor: tungsten at 20 keV
    // should be near 65.73 x 19.3 = 1268.6. Comparing the ratio with 1 makes the tolerance
    // relative, the same for large and small values.
    EXPECT_NEAR(value / (row.nist * row.density), 1.0, 0.01);
  }
}

// Reads a file's records after `headerLines` lines as rows of numbers.
std::vector<std::vector<double>> Records(const std::string& path, int headerLines) {
  // A file that cannot be opened yields no rows, which the callers' row-count assertions catch.
  std::ifstream in(path);
  std::string line;
  for (int i = 0; i < headerLines; ++i) std::getline(in, line);
  std::vector<std::vector<double>> rows;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<double> row;
    double v;
    while (fields >> v) row.push_back(v);
    // A blank line still adds an empty row, and parsing stops at the first field that is not a
    // number, so stray text shows up as a wrong row or column count.
    rows.push_back(row);
  }
  return rows;
}

TEST(ShippedData, CoefficientFileHasNoHeaderAndSevenValuesPerBinStartingWithTheEnergy) {
  const auto rows = Records(kShare + "/Att_coeff2020.dat", 0);
  // Fatal, because the loop indexes rows up to 299.
  ASSERT_EQ(rows.size(), 300u);
  for (int i = 1; i <= 300; ++i) {
    ASSERT_EQ(rows[i - 1].size(), 7u) << "bin " << i;
    // Exact comparison works because multiples of 0.5 have exact binary representations.
    EXPECT_EQ(rows[i - 1][0], 0.5 * i);
  }
}

TEST(ShippedData, AirFileHasAHeaderThenEnergyAndNistMuEnPerBin) {
  std::ifstream in(kShare + "/MuEn-Air.dat");
  std::string header;
  std::getline(in, header);
  EXPECT_NE(header.find("xraylib"), std::string::npos);
  const auto rows = Records(kShare + "/MuEn-Air.dat", 1);
  ASSERT_EQ(rows.size(), 300u);
  for (int i = 1; i <= 300; ++i) {
    ASSERT_EQ(rows[i - 1].size(), 2u) << "bin " << i;
    ASSERT_EQ(rows[i - 1][0], 0.5 * i);
  }
  // NIST SRD 126, dry air, cm2/g.
  const std::pair<double, double> nist[] = {{20, 0.5389}, {40, 0.06833}, {60, 0.03041}, {100, 0.02325}, {150, 0.02496}};
  // Row index is bin minus one: 20 keV is bin 40, so row 39.
  for (const auto& [E, mu] : nist) EXPECT_NEAR(rows[static_cast<std::size_t>(2 * E) - 1][1] / mu, 1.0, 0.01) << E;
}

TEST(ShippedData, DiffBsfHeaderRecordsTheRunAndEveryRecordStartsWithItsRing) {
  std::ifstream in(kShare + "/dBSF-SkinDose-SoftPhantom.dat");
  std::string header;
  std::getline(in, header);
  for (const char* word : {"histories", "seed", "cutoff", "xraylib", "cm thick", "Tissue, Soft (ICRU four-component)",
                           "Skin (ICRP)", "dbsf_make_dbsf"}) {
    EXPECT_NE(header.find(word), std::string::npos) << word;
  }
  const auto rows = Records(kShare + "/dBSF-SkinDose-SoftPhantom.dat", 1);
  ASSERT_EQ(rows.size(), 300u);
  for (int r = 1; r <= 300; ++r) {
    // The ring number plus 31 values.
    ASSERT_EQ(rows[r - 1].size(), 32u);
    EXPECT_EQ(rows[r - 1][0], r);
  }
}

}  // namespace
