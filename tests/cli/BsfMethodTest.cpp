// Which BSF the skin dose uses, over beams x FSD x field shapes on the shipped data: by default the
// point-source BSF, named in every row, with the design's standing in (flagged, with the reason)
// where the point-source table does not reach; with --bsf-method design the numbers that dbsf-cli
// gave before the point-source BSF became the default, bit for bit (golden/README.md).
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliTestSupport.h"
#include "ProgramRun.h"

namespace dbsf::cli {
namespace {

using namespace testsupport;

const std::string kGolden = std::string(DBSF_GOLDEN_DIR) + "/bsf-method";

// A batch output as rows of named cells.
struct Table {
  std::vector<std::string> names;
  std::vector<std::map<std::string, std::string>> rows;
};

// The cells of one CSV line, a quoted cell ("a, b" with "" for a quote) as one.
std::vector<std::string> CsvCells(const std::string& line) {
  std::vector<std::string> cells(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      cells.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      cells.emplace_back();
    } else {
      cells.back() += c;
    }
  }
  return cells;
}

Table ReadCsv(const std::string& text) {
  Table t;
  const std::vector<std::string> lines = SplitLines(text);
  if (lines.empty()) return t;
  t.names = CsvCells(lines[0]);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> cells = CsvCells(lines[i]);
    std::map<std::string, std::string> row;
    for (std::size_t c = 0; c < t.names.size() && c < cells.size(); ++c) row[t.names[c]] = cells[c];
    t.rows.push_back(row);
  }
  return t;
}

Table RunCases(std::vector<std::string> extra) {
  std::vector<std::string> args = {"--fid", "1000", "--thickness", "0", "--batch", kGolden + "/cases.csv"};
  args.insert(args.end(), extra.begin(), extra.end());
  const RunResult run = RunProgram(args, DBSF_SHARE_DIR);
  EXPECT_EQ(run.status, 0) << run.err;
  return ReadCsv(run.out);
}

class BsfMethod : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_golden = ReadCsv(dbsf::testing::ReadWhole(kGolden + "/design.csv")); }
  static inline Table s_golden;
};

TEST_F(BsfMethod, DesignGivesTheNumbersItGaveBeforeBitForBit) {
  const Table design = RunCases({"--bsf-method", "design"});
  ASSERT_EQ(design.rows.size(), s_golden.rows.size());
  ASSERT_EQ(design.rows.size(), 45u);
  for (std::size_t i = 0; i < design.rows.size(); ++i) {
    SCOPED_TRACE("line " + s_golden.rows[i].at("line"));
    for (const std::string& name : s_golden.names) {
      if (name == "central_bsf_point_source") continue;  // the table has grown; not the design's number
      ASSERT_TRUE(design.rows[i].count(name)) << name;
      EXPECT_EQ(design.rows[i].at(name), s_golden.rows[i].at(name)) << name;
    }
    EXPECT_EQ(design.rows[i].at("bsf_method_fallback"), "");
    EXPECT_EQ(std::stod(design.rows[i].at("entrance_surface_air_kerma_mgy")), 2 * std::stod(s_golden.rows[i].at("central_bsf")));
  }
}

TEST_F(BsfMethod, TheDefaultIsThePointSourceBsfOrTheDesignsFlaggedWithTheReason) {
  const Table byDefault = RunCases({});
  ASSERT_EQ(byDefault.rows.size(), s_golden.rows.size());
  int pointSource = 0, fallback = 0;
  for (std::size_t i = 0; i < byDefault.rows.size(); ++i) {
    const auto& row = byDefault.rows[i];
    const auto& before = s_golden.rows[i];
    SCOPED_TRACE("line " + before.at("line") + ", FSD " + row.at("fsd"));
    // What the windows show, and the ratio, are the design's as before.
    for (const char* name : {"central_bsf", "central_bsf_text", "hvl1_mm_al", "skin_air_muen_ratio"})
      EXPECT_EQ(row.at(name), before.at(name)) << name;
    const double kerma = 2, ratio = std::stod(row.at("skin_air_muen_ratio"));
    if (!row.at("central_bsf_point_source").empty()) {
      ++pointSource;
      const double bsf = std::stod(row.at("central_bsf_point_source"));
      EXPECT_EQ(row.at("bsf_method"), "point-source");
      EXPECT_EQ(row.at("bsf_method_fallback"), "");
      EXPECT_EQ(std::stod(row.at("entrance_skin_dose_mgy")), kerma * ratio * bsf);
      EXPECT_EQ(std::stod(row.at("entrance_surface_air_kerma_mgy")), kerma * bsf);
      EXPECT_NE(row.at("entrance_skin_dose_mgy"), before.at("entrance_skin_dose_mgy"));
    } else {
      ++fallback;
      EXPECT_EQ(row.at("bsf_method"), "design");
      EXPECT_NE(row.at("bsf_method_fallback").find("the shortest of the point-source table"), std::string::npos);
      EXPECT_EQ(row.at("entrance_skin_dose_mgy"), before.at("entrance_skin_dose_mgy"));
      EXPECT_EQ(std::stod(row.at("entrance_surface_air_kerma_mgy")), kerma * std::stod(row.at("central_bsf")));
    }
  }
  EXPECT_GE(pointSource, 36);  // every FSD from 45 cm up, and 30 cm once the table reaches it
  EXPECT_EQ(pointSource + fallback, 45);
}

TEST_F(BsfMethod, JsonNamesTheMethodAndTheFallbackInEveryMode) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* method;
    bool fallback;
  };
  const Case cases[] = {
      {"default, in the table", {"--fsd", "100"}, "point-source", false},
      {"default, beyond the parallel node", {"--fsd", "400"}, "point-source", false},
      {"default, below the table", {"--fsd", "15"}, "design", true},
      {"design asked for", {"--fsd", "100", "--bsf-method", "design"}, "design", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    for (const char* a : {"--fid", "1000", "--thickness", "0", "--air-kerma", "3"}) args.push_back(a);
    const auto j = RunJson(args, DBSF_SHARE_DIR);
    EXPECT_EQ(j["bsf_method"].text, c.method);
    EXPECT_EQ(j["bsf_method_fallback"].kind == dbsf::testing::Json::Kind::Null, !c.fallback);
    const double used = std::string(c.method) == "design" ? j["central_bsf"].number : j["central_bsf_point_source"].number;
    EXPECT_EQ(j["entrance_surface_air_kerma_mgy"].number, 3 * used);
    EXPECT_EQ(j["entrance_skin_dose_mgy"].number, 3 * j["skin_air_muen_ratio"].number * used);
  }
}

}  // namespace
}  // namespace dbsf::cli
