// dbsf-cli --hvl1: the added aluminium found for a measured first half-value layer, and the batch
// column hvl1.
//
// The expected half-value layers are recomputed here from the spectrum the program prints, with
// this file's own air coefficients and the closed formula of the synthetic aluminium table, by
// plain bisection: nothing is taken from the search under test.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliTestSupport.h"
#include "SyntheticTables.h"

namespace dbsf::cli {
namespace {

namespace fs = std::filesystem;
using dbsf::testing::Json;
using dbsf::testing::ParseJson;
using namespace testsupport;

std::string Full(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// Dry air's mu_en/rho has a photoelectric part falling as about E^-3 and a flat Compton part; this
// shape (not the one of the other CLI tests) stands in for it.
double AirMuEn(double E_keV) { return 4.1 * std::pow(E_keV / 10, -3.1) + 0.021; }
// The synthetic aluminium table (tests/support), per cm.
double MuAl(double E_keV) { return 2.699 * (600 * std::pow(E_keV, -3.0) + 0.15); }

// HVL1 in mm Al of a printed spectrum: air kerma behind t of aluminium, halved by bisection.
double Hvl1ByBisection_mm(const Json& spectrum) {
  const auto kerma = [&](double t_cm) {
    double k = 0;
    for (int i = 1; i <= kBinCount; ++i) {
      const double E = i / 2.0;
      k += spectrum.items[i].number * E * AirMuEn(E) * std::exp(-MuAl(E) * t_cm);
    }
    return k;
  };
  const double half = kerma(0) / 2;
  double lo = 0, hi = 10;
  for (int n = 0; n < 200 && hi - lo > 0; ++n) {
    const double mid = 0.5 * (lo + hi);
    (kerma(mid) > half ? lo : hi) = mid;
  }
  return 10 * lo;
}

using Hvl1Test = DataFoldersTest<AirMuEn>;

TEST_F(Hvl1Test, FoundFilterGivesTheTargetHvl1AndTheBsfOfThatFilter) {
  struct Row {
    const char* name;
    std::vector<std::string> settings;
    const char* target_mm;
  };
  const Row rows[] = {
      {"75 kV defaults", {}, "3.5"},
      {"typed with a unit", {"--kv", "60"}, "2.8 mm"},
      {"120 kV single-phase with copper", {"--kv", "120", "--waveform", "3", "--added-cu", "0.1"}, "7"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> args = row.settings;
    args.insert(args.end(), {"--hvl1", row.target_mm});
    const Json searched = RunJson(args, *s_withAir);
    ASSERT_EQ(searched.kind, Json::Kind::Object);
    const double target = std::strtod(row.target_mm, nullptr);
    EXPECT_EQ(searched["hvl1_target_mm_al"].number, target);
    const double found_mm = searched["added_al_mm_for_hvl1"].number;
    ASSERT_GT(found_mm, 0);
    ASSERT_LT(found_mm, 50);
    EXPECT_EQ(searched["inputs"]["added_al"].kind, Json::Kind::Null);
    EXPECT_EQ(searched["inputs"]["hvl1"].text, row.target_mm);
    EXPECT_NEAR(Hvl1ByBisection_mm(searched["spectrum"]), target, 1e-9);
    EXPECT_EQ(searched["hvl1_mm_al"].number, searched["beam_quality"]["hvl1_mm_al"].number);

    // The same case with the reported filter typed into --added-al. The search's value in cm is
    // printed as 10 x cm and committed back as mm x 0.1: two roundings, so the filter, and with it
    // the BSF, may differ from the searched case in the last bits; 1e-12 is far above that and far
    // below any change of the filter that matters.
    args = row.settings;
    args.insert(args.end(), {"--added-al", Full(found_mm)});
    const Json typed = RunJson(args, *s_withAir);
    ASSERT_EQ(typed.kind, Json::Kind::Object);
    EXPECT_NEAR(typed["settings"]["AddedAl"].number, searched["settings"]["AddedAl"].number,
                1e-12 * searched["settings"]["AddedAl"].number);
    EXPECT_NEAR(typed["central_bsf"].number, searched["central_bsf"].number, 1e-12 * searched["central_bsf"].number);
    EXPECT_NEAR(Hvl1ByBisection_mm(typed["spectrum"]), target, 1e-9);
    EXPECT_EQ(typed["hvl1_target_mm_al"].kind, Json::Kind::Null);
    EXPECT_EQ(typed["added_al_mm_for_hvl1"].kind, Json::Kind::Null);

    // The short text names the filter found, and the beam quality one line each.
    args = row.settings;
    args.insert(args.end(), {"--hvl1", row.target_mm});
    const RunResult text = RunProgram(args, *s_withAir);
    ASSERT_EQ(text.status, 0) << text.err;
    char expected[120];
    std::snprintf(expected, sizeof expected, "\n  added Al for HVL1 %g mm: %.3f mm\n  HVL1 %.3f mm Al\n  HVL2 ", target,
                  found_mm, target);
    EXPECT_NE(text.out.find(expected), std::string::npos) << text.out;
    EXPECT_NE(text.out.find(" keV\n"), std::string::npos) << text.out;
  }
}

TEST_F(Hvl1Test, RefusalsNeverFallBackToTheBoxFilter) {
  // The reachable range, from runs with the two ends of the search typed as filters.
  const Json bare = RunJson({"--added-al", "0"}, *s_withAir);
  const Json thick = RunJson({"--added-al", "50"}, *s_withAir);
  char range[160];
  std::snprintf(range, sizeof range, "from %g mm Al (0 mm added) to %g mm Al (50 mm added)", bare["hvl1_mm_al"].number,
                thick["hvl1_mm_al"].number);
  char below[16], above[16];
  std::snprintf(below, sizeof below, "%g", 0.9 * bare["hvl1_mm_al"].number);
  std::snprintf(above, sizeof above, "%g", 1.1 * thick["hvl1_mm_al"].number);

  struct Case {
    const char* name;
    std::vector<std::string> args;
    const std::string* dataDir;
    int status;
    std::vector<std::string> causes;
  };
  const Case cases[] = {
      {"below the unfiltered beam", {"--hvl1", below}, s_withAir.get(), 1, {"HVL1 of " + std::string(below), range}},
      {"beyond 50 mm", {"--hvl1", above}, s_withAir.get(), 1, {"no added aluminium from 0 to 50 mm", range}},
      {"zero", {"--hvl1", "0"}, s_withAir.get(), 1, {range}},
      {"no air coefficients", {"--hvl1", "3"}, s_noAir.get(), 1, {"needs the air coefficients", "MuEn-Air.dat"}},
      {"not finite", {"--hvl1", "1e999"}, s_withAir.get(), 64, {"--hvl1: \"1e999\" is not a finite number"}},
      {"not a number", {"--hvl1", "3,5"}, s_withAir.get(), 64,
       {"--hvl1: \"3,5\" is not a decimal number (optionally followed by mm)"}},
      {"a refused setting as itself", {"--hvl1", "3", "--kv", "151"}, s_withAir.get(), 1, {"above 150 kV", "(--kv)"}},
      {"with --added-al", {"--added-al", "1", "--hvl1", "3"}, s_withAir.get(), 64, {"--hvl1 and --added-al"}},
      {"with --added-al after it", {"--hvl1=3", "--added-al=1"}, s_withAir.get(), 64, {"cannot be combined"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool json : {false, true}) {
      std::vector<std::string> args = c.args;
      if (json) args.push_back("--json");
      const RunResult r = RunProgram(args, *c.dataDir);
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.out, "");
      for (const std::string& cause : c.causes) EXPECT_NE(r.err.find(cause), std::string::npos) << r.err;
    }
  }
}

TEST_F(Hvl1Test, BatchRowsTakeHvl1OrAddedAlButNotBoth) {
  const std::string folder = testing::MakeTempDirectory("hvl1-batch");
  const std::string cases = (fs::path(folder) / "cases.csv").string();
  std::ofstream(cases) << "kv,hvl1,added_al\n"
                          "75,3.5,\n"     // line 2: its own target
                          "80,,2\n"       // line 3: its own filter replaces the command line's target
                          "75,3.5,2\n"    // line 4: both: a bad row
                          "60,,\n"        // line 5: the command line's target
                          "75,40,\n";     // line 6: out of reach
  const RunResult r = RunProgram({"--hvl1", "2.8", "--batch", cases}, *s_withAir);
  std::error_code ec;
  fs::remove_all(folder, ec);
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> lines = SplitLines(r.out);
  ASSERT_EQ(lines.size(), 6u) << r.out;
  const std::vector<std::string> header = SplitCommas(lines[0]);
  ASSERT_EQ(header.size(), 30u);
  const auto column = [&](const char* name) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  const std::size_t addedAl = column("added_al"), bsf = column("central_bsf"), target = column("hvl1_target"),
                    found = column("added_al_mm_found"), error = column("error");
  ASSERT_LT(error, header.size());
  EXPECT_EQ(error, header.size() - 1);

  struct Good {
    std::size_t row;
    std::vector<std::string> single;
    const char* target;
  };
  const Good good[] = {
      {1, {"--kv", "75", "--hvl1", "3.5"}, "3.5"},
      {2, {"--kv", "80", "--added-al", "2"}, ""},
      {4, {"--kv", "60", "--hvl1", "2.8"}, "2.8"},
  };
  for (const Good& g : good) {
    SCOPED_TRACE(lines[g.row]);
    const std::vector<std::string> cells = SplitCommas(lines[g.row]);
    ASSERT_EQ(cells.size(), header.size());
    const Json single = RunJson(g.single, *s_withAir);
    EXPECT_EQ(std::strtod(cells[bsf].c_str(), nullptr), single["central_bsf"].number);
    EXPECT_EQ(cells[target], g.target);
    EXPECT_EQ(cells[error], "");
    if (*g.target) {
      EXPECT_EQ(cells[addedAl], "");  // the box was not used
      EXPECT_EQ(std::strtod(cells[found].c_str(), nullptr), single["added_al_mm_for_hvl1"].number);
    } else {
      EXPECT_EQ(cells[addedAl], "2");
      EXPECT_EQ(cells[found], "");
    }
  }

  struct Bad {
    std::size_t row;
    const char* line;
    const char* cause;
  };
  const Bad bad[] = {{3, "4", "hvl1 and added_al are both given"}, {5, "6", "no added aluminium from 0 to 50 mm"}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.line);
    const std::vector<std::string> cells = SplitCommas(lines[b.row]);
    EXPECT_EQ(cells[0], b.line);
    EXPECT_EQ(cells[bsf], "");
    EXPECT_EQ(cells[found], "");
    EXPECT_NE(cells[error].find(b.cause), std::string::npos) << lines[b.row];
    EXPECT_NE(r.err.find(std::string("line ") + b.line + ": "), std::string::npos) << r.err;
  }
}

TEST_F(Hvl1Test, ShippedDataReachesAMeasuredHvl1OfThreeMillimetres) {
  // No --data: the current folder if it holds the tables, else the data shipped with the program.
  const Json j = RunJson({"--hvl1", "3.0"}, "");
  ASSERT_EQ(j.kind, Json::Kind::Object);
  ASSERT_EQ(j["hvl1_mm_al"].kind, Json::Kind::Number);
  char text[16];
  std::snprintf(text, sizeof text, "%.3f", j["hvl1_mm_al"].number);
  EXPECT_STREQ(text, "3.000");
  EXPECT_NEAR(j["hvl1_mm_al"].number, 3.0, 1e-9);
  // The nominal 1 mm of added aluminium gives a harder beam on these data, so less is needed.
  EXPECT_GT(j["added_al_mm_for_hvl1"].number, 0);
  EXPECT_LT(j["added_al_mm_for_hvl1"].number, 1);
}

}  // namespace
}  // namespace dbsf::cli
