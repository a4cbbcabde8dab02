// The shipped data files, edited the way files get broken (a sign lost, a table in percent, records
// out of order, a row shifted, another table put in the place of one), through the program itself:
// each edit ends the run with exit status 2 and a message naming the file, the place and the cause,
// in the text, JSON and --hvl1 runs alike, and prints no result. The shipped files as they are give
// a result, and an edit of the columns that are read for nothing changes nothing.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AirCoefficients.h"
#include "DataTables.h"
#include "PointSourceTables.h"
#include "ProgramRun.h"
#include "SyntheticTables.h"

namespace dbsf {
namespace {

namespace fs = std::filesystem;

const fs::path kShare = DBSF_SHARE_DIR;

// A data file as lines of blank-separated words; the first line of the two files with a header
// is kept as it is.
struct Table {
  std::string header;  // with its line end; empty for the coefficient file
  std::vector<std::vector<std::string>> rows;
};

Table ReadTable(const fs::path& path, bool hasHeader) {
  std::istringstream in(testing::ReadWhole(path));
  Table t;
  std::string line;
  if (hasHeader && std::getline(in, line)) t.header = line + "\n";
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> row;
    for (std::string w; words >> w;) row.push_back(w);
    if (!row.empty()) t.rows.push_back(row);
  }
  return t;
}

void WriteTable(const fs::path& path, const Table& t) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << t.header;
  for (const auto& row : t.rows) {
    for (std::size_t i = 0; i < row.size(); ++i) out << (i ? " " : "") << row[i];
    out << "\n";
  }
}

// Rewrites one file of the folder through `edit`.
void Edit(const fs::path& dir, const char* name, const std::function<void(Table&)>& edit) {
  const bool hasHeader = std::string(name) != kCoefficientFileName;
  Table t = ReadTable(dir / name, hasHeader);
  edit(t);
  WriteTable(dir / name, t);
}

std::string Negated(const std::string& word) { return word[0] == '-' ? word.substr(1) : "-" + word; }
std::string Times(const std::string& word, double factor) {
  std::ostringstream out;
  out.precision(17);
  out << std::stod(word) * factor;
  return out.str();
}

struct DataEditCase {
  const char* name;
  std::function<void(const fs::path&)> edit;  // applied to a copy of the shipped folder
  const char* file;                           // the file the message names
  std::vector<std::string> fragments;         // the place and the cause
  const char* expectedFrom;                   // where the expected place and numbers come from
};

void PrintTo(const DataEditCase& c, std::ostream* os) { *os << c.name; }

class ShippedDataEdits : public ::testing::TestWithParam<DataEditCase> {
 protected:
  void SetUp() override {
    m_dir = testing::MakeTempDirectory(std::string("shipped-edit-") + GetParam().name);
    m_scratch = testing::MakeTempDirectory(std::string("shipped-edit-out-") + GetParam().name);
    for (const char* name : {kDiffBsfFileName, kCoefficientFileName, kAirCoefficientFileName, kPointSourceFileName}) {
      fs::copy_file(kShare / name, fs::path(m_dir) / name);
    }
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(m_dir, ec);
    fs::remove_all(m_scratch, ec);
  }
  fs::path m_dir, m_scratch;
};

TEST_P(ShippedDataEdits, EndWithStatus2NamingFilePlaceAndCause) {
  const DataEditCase& c = GetParam();
  SCOPED_TRACE(c.expectedFrom);
  c.edit(m_dir);
  const std::vector<std::vector<std::string>> runs = {
      {}, {"--json"}, {"--hvl1", "2.5"}, {"--map", (m_scratch / "map.csv").string()}};
  for (const auto& extra : runs) {
    std::vector<std::string> args{"--data", m_dir.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    SCOPED_TRACE(extra.empty() ? "text" : extra[0]);
    const testing::Ran r = testing::RunProgram(args, m_scratch);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, "") << "no result may be printed from a broken table";
    EXPECT_NE(r.err.find("data file problem: \"" + (m_dir / c.file).string() + "\": "), std::string::npos) << r.err;
    for (const std::string& fragment : c.fragments) {
      EXPECT_NE(r.err.find(fragment), std::string::npos) << "wanted: " << fragment << "\ngot: " << r.err;
    }
    EXPECT_FALSE(fs::exists(m_scratch / "map.csv"));
  }
}

// Places and numbers: the shipped files as printed (ring 1 at 1 keV is 1.12642960e-04, bin 1 of the
// coefficient file "0.5 178156.6277 ...", of the air file "0.5 14465.4031"), and the ring sums of
// the shipped table summed outside the program: 1.0035 at 5 keV and 1.0172 at 10 keV, so x 100 the
// first sum above 1.8 is that of 10 keV (2.72), grid energy 3 and so value 4 of each ring.
INSTANTIATE_TEST_SUITE_P(
    Table, ShippedDataEdits,
    ::testing::ValuesIn(std::vector<DataEditCase>{
        {"DiffBsfNegated",
         [](const fs::path& d) {
           Edit(d, kDiffBsfFileName, [](Table& table) {
             for (auto& row : table.rows) {
               for (std::size_t i = 1; i < row.size(); ++i) row[i] = Negated(row[i]);
             }
           });
         },
         kDiffBsfFileName, {"ring 1, value 2 of 32: the differential BSF at 1 keV is -0.00011264296, expected 0 or more"},
         "the first value of ring 1 as shipped, with its sign changed"},
        {"DiffBsfTimes100",
         [](const fs::path& d) {
           Edit(d, kDiffBsfFileName, [](Table& table) {
             for (auto& row : table.rows) {
               for (std::size_t i = 1; i < row.size(); ++i) row[i] = Times(row[i], 100);
             }
           });
         },
         kDiffBsfFileName,
         {"rings 1 to 300, value 4 of 32 (10 keV): the ring sum 1 + sum of the differential BSF is 2.7",
          "expected 1 to 1.8"},
         "ring sums summed outside the program: 1 + 100 x 0.0172 at 10 keV"},
        {"DiffBsfAllZero",
         [](const fs::path& d) {
           Edit(d, kDiffBsfFileName, [](Table& table) {
             for (auto& row : table.rows) std::fill(row.begin() + 1, row.end(), std::string("0"));
           });
         },
         kDiffBsfFileName,
         {"rings 1 to 300, value 4 of 32 (10 keV): the ring sum 1 + sum of the differential BSF is 1, expected 1 to "
          "1.8, and above 1 above 5 keV"},
         "a table of zeros gives every BSF as 1; 10 keV is the first grid energy above 5 keV"},
        // The point-source file: rows 1 to 300 the block of FSD 40 cm, then 50, 70, 100 and 150 cm.
        {"PointSourceAllZero",
         [](const fs::path& d) {
           Edit(d, kPointSourceFileName, [](Table& table) {
             for (std::size_t n = 1; n < table.rows.size(); ++n) {
               std::fill(table.rows[n].begin() + 1, table.rows[n].end(), std::string("0"));
             }
           });
         },
         kPointSourceFileName,
         {"FSD 25 cm, rings 1 to 300, value 4 of 32 (10 keV): the ring sum 1 + sum of the divergent-beam dBSF is 1, "
          "expected 1 to 1.8, and above 1 above 5 keV"},
         "the first block at the first grid energy above 5 keV"},
        {"PointSourceBlocksOf100And150Swapped",
         [](const fs::path& d) {
           Edit(d, kPointSourceFileName, [](Table& table) {
             std::swap_ranges(table.rows.begin() + 1501, table.rows.begin() + 1801, table.rows.begin() + 1801);
           });
         },
         kPointSourceFileName,
         {"FSD 150 cm, rings 1 to 300, value 8 of 32 (30 keV): the ring sum 1.310", "is below the 1.312",
          "of FSD 100 cm"},
         "ring sums of the shipped blocks summed outside the program: 1.3106 (100 cm) and 1.3126 (150 cm) at 30 keV"},
        {"PointSourceExtraBlock",
         [](const fs::path& d) {
           Edit(d, kPointSourceFileName, [](Table& table) {
             table.rows[0][0] = std::string("6");  // "7 25 30 40 50 70 100 150" becomes "6 25 30 40 50 70 100"
             table.rows[0].pop_back();
           });
         },
         kPointSourceFileName, {"after the last distance block (FSD 100 cm, ring 300): \"1\" follows"},
         "six distances named, seven blocks given: the seventh block's first ring number follows"},
        {"PointSourceTrailingGarbage",
         [](const fs::path& d) { Edit(d, kPointSourceFileName, [](Table& table) { table.rows.emplace_back(1, std::string("end")); }); },
         kPointSourceFileName, {"after the last distance block (FSD 150 cm, ring 300): \"end\" follows"},
         "a word after the last block"},
        {"RingsInReverseOrder",
         [](const fs::path& d) { Edit(d, kDiffBsfFileName, [](Table& table) { std::reverse(table.rows.begin(), table.rows.end()); }); },
         kDiffBsfFileName, {"ring 1, value 1 of 32: the ring number is 300, expected 1"}, "the last record first"},
        {"ValidationTableInPlaceOfTheTable",
         [](const fs::path& d) {
           fs::copy_file(kShare / "validation" / "dBSF-Water-validation.dat", d / kDiffBsfFileName,
                         fs::copy_options::overwrite_existing);
         },
         kDiffBsfFileName, {"ring 2, value 1 of 32: the ring number is 9, expected 2"},
         "the validation table has 4 values a ring: ring 1 takes 8 of its rows, ring 2 starts at its ring 9"},
        {"AttenuationShiftedOneRow",
         [](const fs::path& d) {
           Edit(d, kCoefficientFileName, [](Table& table) {
             table.rows.erase(table.rows.begin());
             table.rows.push_back(table.rows.back());
           });
         },
         kCoefficientFileName, {"bin 1, value 1 of 7: the energy is 1 keV, expected 0.5 keV"},
         "bin 2's row (1 keV) stands first"},
        {"AttenuationReversed",
         [](const fs::path& d) { Edit(d, kCoefficientFileName, [](Table& table) { std::reverse(table.rows.begin(), table.rows.end()); }); },
         kCoefficientFileName, {"bin 1, value 1 of 7: the energy is 150 keV, expected 0.5 keV"}, "150 keV first"},
        {"AttenuationEnergiesInMeV",
         [](const fs::path& d) {
           Edit(d, kCoefficientFileName, [](Table& table) {
             for (auto& row : table.rows) row[0] = Times(row[0], 0.001);
           });
         },
         kCoefficientFileName, {"bin 1, value 1 of 7: the energy is 0.0005 keV, expected 0.5 keV"}, "0.5 keV / 1000"},
        {"TungstenNegated",
         [](const fs::path& d) {
           Edit(d, kCoefficientFileName, [](Table& table) {
             for (auto& row : table.rows) row[1] = Negated(row[1]);
           });
         },
         kCoefficientFileName,
         {"bin 1, value 2 of 7: the tungsten attenuation coefficient is -178156.6277, expected a value above 0"},
         "bin 1 as shipped, with its sign changed"},
        {"SkinCoefficientZeroInOneBin",
         [](const fs::path& d) { Edit(d, kCoefficientFileName, [](Table& table) { table.rows[149][5] = "0"; }); },
         kCoefficientFileName,
         {"bin 150, value 6 of 7: the skin energy-absorption coefficient is 0, expected a value above 0"},
         "row 150 (75 keV), value 6"},
        {"AirCoefficientsNegated",
         [](const fs::path& d) {
           Edit(d, kAirCoefficientFileName, [](Table& table) {
             for (auto& row : table.rows) row[1] = Negated(row[1]);
           });
         },
         kAirCoefficientFileName,
         {"bin 1, value 2 of 2: the energy-absorption coefficient of air is -14465.4031, expected a value above 0"},
         "the air file's bin 1 as shipped, with its sign changed"},
        {"AirCoefficientZeroAtTheTop",
         [](const fs::path& d) { Edit(d, kAirCoefficientFileName, [](Table& table) { table.rows.back()[1] = "0"; }); },
         kAirCoefficientFileName,
         {"bin 300, value 2 of 2: the energy-absorption coefficient of air is 0, expected a value above 0"},
         "the last row"},
        {"AirCoefficientsOverflowTheKerma",
         [](const fs::path& d) {
           Edit(d, kAirCoefficientFileName, [](Table& table) {
             for (auto& row : table.rows) row[1] = "1e308";
           });
         },
         kAirCoefficientFileName, {"the air coefficients give no half-value layer or skin-to-air ratio"},
         "every coefficient a number, but the air kerma, sum of N E mu_en over the bins, overflows"},
        {"AirFileShiftedOneRow",
         [](const fs::path& d) {
           Edit(d, kAirCoefficientFileName, [](Table& table) {
             table.rows.erase(table.rows.begin());
             table.rows.push_back(table.rows.back());
           });
         },
         kAirCoefficientFileName, {"bin 1, value 1 of 2: the energy is 1 keV, expected 0.5 keV"},
         "bin 2's row first"},
    }),
    [](const ::testing::TestParamInfo<DataEditCase>& row) { return std::string(row.param.name); });

TEST(ShippedDataThroughTheProgram, LoadAndGiveTheSameResultWhateverTheUnreadColumnsHold) {
  const fs::path dir = testing::MakeTempDirectory("shipped-unread-columns");
  const fs::path scratch = testing::MakeTempDirectory("shipped-unread-columns-out");
  for (const char* name : {kDiffBsfFileName, kCoefficientFileName, kAirCoefficientFileName}) {
    fs::copy_file(kShare / name, dir / name);
  }
  const testing::Ran shipped = testing::RunProgram({"--data", dir.string()}, scratch);
  EXPECT_EQ(shipped.status, 0) << shipped.err;
  EXPECT_EQ(shipped.out.rfind("BSF at the beam centre: 1.", 0), 0u) << shipped.out;
  EXPECT_NE(shipped.out.find("HVL1 "), std::string::npos) << shipped.out;

  Edit(dir, kCoefficientFileName, [](Table& table) {
    for (auto& row : table.rows) {
      row[4] = "-1e300";
      row[6] = "0";
    }
  });
  const testing::Ran edited = testing::RunProgram({"--data", dir.string()}, scratch);
  EXPECT_EQ(edited.status, 0) << edited.err;
  EXPECT_EQ(edited.out, shipped.out);
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::remove_all(scratch, ec);
}

}  // namespace
}  // namespace dbsf
