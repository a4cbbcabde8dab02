// A batch whose header names map_method: each row gains its map's relative BSF at the field's edge
// midpoint and corner, the same numbers as the single beam's --map writes, and a batch without the
// column is not touched.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliTestSupport.h"
#include "ProgramRun.h"
#include "SyntheticTables.h"

namespace dbsf {
namespace {

namespace fs = std::filesystem;

const fs::path kShare = DBSF_SHARE_DIR;

std::vector<std::vector<double>> ReadMap(const fs::path& path) {
  std::vector<std::vector<double>> rows;
  for (const std::string& line : cli::testsupport::SplitLines(testing::ReadWhole(path))) {
    std::vector<double> row;
    for (const std::string& cell : cli::testsupport::SplitCommas(line)) row.push_back(std::stod(cell));
    rows.push_back(row);
  }
  return rows;
}

// The batch's output as rows of cells under the header's names.
struct Table {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  std::string Cell(std::size_t row, const std::string& column) const {
    for (std::size_t c = 0; c < header.size(); ++c) {
      if (header[c] == column) return rows.at(row).at(c);
    }
    ADD_FAILURE() << "no column " << column;
    return {};
  }
};

Table ReadTable(const std::string& csv) {
  Table t;
  const auto lines = cli::testsupport::SplitLines(csv);
  if (lines.empty()) return t;
  t.header = cli::testsupport::SplitCommas(lines[0]);
  for (std::size_t i = 1; i < lines.size(); ++i) t.rows.push_back(cli::testsupport::SplitCommas(lines[i]));
  return t;
}

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class BatchMapMethod : public ::testing::Test {
 protected:
  void SetUp() override { scratch = testing::MakeTempDirectory("cli-batch-map-method"); }
  testing::Ran Batch(const std::string& csv, std::vector<std::string> extra = {}) {
    WriteText(scratch / "cases.csv", csv);
    std::vector<std::string> args = {"--data", kShare.string(), "--batch", (scratch / "cases.csv").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return testing::RunProgram(args, scratch);
  }
  // The map the single beam writes with --map for these options, read back.
  std::vector<std::vector<double>> SingleBeamMap(std::vector<std::string> beam, const std::string& method) {
    const fs::path file = scratch / ("map-" + method + ".csv");
    std::vector<std::string> args = {"--data", kShare.string(), "--map", file.string(), "--map-method", method};
    args.insert(args.end(), beam.begin(), beam.end());
    const testing::Ran ran = testing::RunProgram(args, scratch);
    EXPECT_EQ(ran.status, 0) << ran.err;
    return ReadMap(file);
  }
  fs::path scratch;
};

TEST_F(BatchMapMethod, EachRowReadsTheEdgeAndCornerOfTheMapOfItsMethod) {
  const testing::Ran ran = Batch(
      "kv,added_cu,field,fsd,fid,map_method\n"
      "80,0.3,20,1000,1100,exact\n"
      "80,0.3,20,1000,1100,design\n"
      "80,0.3,12x16,100,120, exact \n");
  ASSERT_EQ(ran.status, 0) << ran.err;
  const Table t = ReadTable(ran.out);
  ASSERT_EQ(t.rows.size(), 3u);
  EXPECT_EQ(t.header.back(), "error");
  EXPECT_EQ(t.header[t.header.size() - 3], "edge_relative_bsf");
  EXPECT_EQ(t.header[t.header.size() - 2], "corner_relative_bsf");

  // 20 x 20 cm at 80 kV + 0.3 mm Cu, FSD 1000 cm: a direct 2-D integration of the ring kernel over
  // the field gives the exact sum 82.6 % at the edge midpoint and 73.5 % at the corner.
  EXPECT_EQ(t.Cell(0, "map_method"), "exact");
  EXPECT_NEAR(std::stod(t.Cell(0, "edge_relative_bsf")), 82.6, 0.05);
  EXPECT_NEAR(std::stod(t.Cell(0, "corner_relative_bsf")), 73.5, 0.05);

  // Every row against the map the single beam writes, at x = the half width (100 and 60 mm) on the
  // axis and at the corner (y = 100 and 80 mm).
  const struct {
    std::size_t row;
    std::vector<std::string> beam;
    const char* method;
    int x_mm, y_mm;
  } rows[] = {
      {0, {"--kv", "80", "--added-cu", "0.3", "--field", "20", "--fsd", "1000", "--fid", "1100"}, "exact", 100, 100},
      {1, {"--kv", "80", "--added-cu", "0.3", "--field", "20", "--fsd", "1000", "--fid", "1100"}, "design", 100, 100},
      {2, {"--kv", "80", "--added-cu", "0.3", "--field", "12x16", "--fsd", "100", "--fid", "120"}, "exact", 60, 80},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    const auto map = SingleBeamMap(r.beam, r.method);
    ASSERT_EQ(map.size(), 201u);
    EXPECT_EQ(std::stod(t.Cell(r.row, "edge_relative_bsf")), map[r.x_mm][0]);
    EXPECT_EQ(std::stod(t.Cell(r.row, "corner_relative_bsf")), map[r.x_mm][r.y_mm]);
    EXPECT_EQ(map[r.x_mm + 1][0], 0);  // the next point lies outside the field: x_mm is its edge
  }
  EXPECT_LT(std::stod(t.Cell(2, "corner_relative_bsf")), std::stod(t.Cell(2, "edge_relative_bsf")));
}

TEST_F(BatchMapMethod, AnEmptyCellTakesTheCommandLinesMethodAndABadOneRefusesItsRow) {
  const testing::Ran ran = Batch("field,map_method\n20,\n20,fast\n20,design\n", {"--map-method", "exact"});
  EXPECT_EQ(ran.status, 1);
  const Table t = ReadTable(ran.out);
  ASSERT_EQ(t.rows.size(), 3u);
  EXPECT_EQ(t.Cell(0, "map_method"), "exact");
  EXPECT_EQ(t.Cell(2, "map_method"), "design");
  EXPECT_LT(std::stod(t.Cell(0, "edge_relative_bsf")), std::stod(t.Cell(2, "edge_relative_bsf")));
  // The bad row: its cell as written, no results, the cause; the rows around it still run.
  EXPECT_EQ(t.Cell(1, "map_method"), "fast");
  EXPECT_EQ(t.Cell(1, "central_bsf"), "");
  EXPECT_EQ(t.Cell(1, "edge_relative_bsf"), "");
  EXPECT_NE(ran.err.find("line 3: map_method must be design or exact, not \"fast\""), std::string::npos) << ran.err;
}

TEST_F(BatchMapMethod, ACircleIsRefusedAsTheSingleBeamsMapRefusesItAndNoColumnMeansNoMap) {
  const testing::Ran circle = Batch("circle,map_method\n10,exact\n");
  EXPECT_EQ(circle.status, 1);
  EXPECT_NE(circle.err.find("not for circles"), std::string::npos) << circle.err;
  EXPECT_EQ(ReadTable(circle.out).Cell(0, "edge_relative_bsf"), "");

  const testing::Ran plain = Batch("field\n20\n", {"--map-method", "exact"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out.find("map_method"), std::string::npos);
  EXPECT_EQ(plain.out.find("relative_bsf"), std::string::npos);
}

}  // namespace
}  // namespace dbsf
