// Values typed on the command line and in batch cells, through the program itself: a whole decimal
// number, optionally with the unit the window shows beside that box, is read as that number;
// anything else is refused, naming the option or the line and column and showing the text. Settings
// without physical meaning are refused naming the option; and the "no spectrum" refusal names the
// setting that causes it.
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DataTables.h"
#include "ProgramRun.h"
#include "SyntheticTables.h"

namespace dbsf {
namespace {

namespace fs = std::filesystem;

const fs::path kShare = DBSF_SHARE_DIR;

class CliValues : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_scratch = new fs::path(testing::MakeTempDirectory("cli-values")); }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(*s_scratch, ec);
    delete s_scratch;
  }
  static testing::Ran Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--data", kShare.string()});
    return testing::RunProgram(args, *s_scratch);
  }
  static fs::path* s_scratch;
};
fs::path* CliValues::s_scratch = nullptr;

TEST_F(CliValues, ANumberWithTheBoxsUnitIsThatNumber) {
  struct Case {
    std::vector<std::string> typed;
    std::vector<std::string> plain;     // the same values written plainly
    std::vector<std::string> baseline = {};  // the same run without the value, which must differ
  };
  const Case cases[] = {
      {{"--added-al", "1.5mm"}, {"--added-al", "1.5"}},
      {{"--added-al", " 1.5 mm "}, {"--added-al", "1.5"}},
      {{"--added-al", "\xEF\xBC\x91.\xEF\xBC\x95"}, {"--added-al", "1.5"}},  // full-width 1 and 5
      {{"--inherent-al", "\xEF\xBC\x93\xEF\xBC\x8E\xEF\xBC\x90"}, {"--inherent-al", "3.0"}},  // 3, point, 0
      {{"--kv", "\xEF\xBC\x98\xEF\xBC\x90"}, {"--kv", "80"}},  // full-width 80
      {{"--kv", "80kV"}, {"--kv", "80"}},
      {{"--kv", "80 kv"}, {"--kv", "80"}},
      {{"--angle", "15\xE5\xBA\xA6"}, {"--angle", "15"}},  // 15 degrees as the window's unit label writes it
      {{"--angle", "15 deg"}, {"--angle", "15"}},
      {{"--fsd", "70cm"}, {"--fsd", "70"}},
      {{"--added-cu", "0.1mm"}, {"--added-cu", "0.1"}},
      // The receptor distance and the thickness show only in the plausibility check: 120 cm lets a
      // 30 cm subject pass where the default 100 cm warns; a full-width 25 cm subject warns.
      {{"--fid", "1.2e2", "--thickness", "30"}, {"--fid", "120", "--thickness", "30"}, {"--thickness", "30"}},
      {{"--thickness", "\xEF\xBC\x92\xEF\xBC\x95\xE3\x80\x80"}, {"--thickness", "25"}},
  };
  const testing::Ran defaults = Run({});
  ASSERT_EQ(defaults.status, 0) << defaults.err;
  const testing::Ran fullWidthDefault = Run({"--kv", "\xEF\xBC\x97\xEF\xBC\x95"});  // full-width 75
  EXPECT_EQ(fullWidthDefault.status, 0) << fullWidthDefault.err;
  EXPECT_EQ(fullWidthDefault.out, defaults.out);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed[0] + " " + c.typed[1]);
    const testing::Ran typed = Run(c.typed);
    const testing::Ran plain = Run(c.plain);
    EXPECT_EQ(typed.status, plain.status) << typed.err;
    EXPECT_EQ(typed.out, plain.out);
    EXPECT_EQ(typed.err, plain.err);
    // The value reached the calculation: without it the run differs.
    const testing::Ran without = c.baseline.empty() ? defaults : Run(c.baseline);
    EXPECT_TRUE(plain.status != without.status || plain.out != without.out);
  }
}

TEST_F(CliValues, AnythingElseIsRefusedNamingTheOptionAndTheText) {
  struct Case {
    const char* option;
    std::string text;
    std::string message;  // the whole of stderr's first line
  };
  const Case cases[] = {
      {"--added-al", "l.5", "--added-al: \"l.5\" is not a decimal number (optionally followed by mm)"},
      {"--kv", "8O", "--kv: \"8O\" is not a decimal number (optionally followed by kV)"},
      {"--inherent-al", "1,5", "--inherent-al: \"1,5\" is not a decimal number (optionally followed by mm)"},
      {"--added-al", "1.5cm", "--added-al: \"1.5cm\" is not a decimal number (optionally followed by mm)"},
      {"--fsd", "80mm", "--fsd: \"80mm\" is not a decimal number (optionally followed by cm)"},
      {"--angle", "twelve", "--angle: \"twelve\" is not a decimal number (optionally followed by \xE5\xBA\xA6 or deg)"},
      {"--kv", "", "--kv: the value is empty"},
      {"--kv", "7 5", "--kv: \"7 5\" is not a decimal number (optionally followed by kV)"},
      {"--fid", "1e999", "--fid: \"1e999\" is not a finite number"},
      {"--thickness", std::string(60, '9') + "x",
       "--thickness: \"" + std::string(40, '9') + "...\" is not a decimal number (optionally followed by cm)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.text);
    const testing::Ran r = Run({c.option, c.text});
    EXPECT_EQ(r.status, 64);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "dbsf-cli: " + c.message);
    EXPECT_EQ(r.out, "");
  }
}

// A batch file's cells by the same rule: good texts give the BSF of the plain value, bad ones
// refuse their line, naming the column and showing the text; an empty cell takes the default.
TEST_F(CliValues, BatchCellsFollowTheSameRule) {
  const fs::path cases = *s_scratch / "cells.csv";
  {
    std::ofstream out(cases, std::ios::binary);
    out << "kv,added_al\n";
    out << "80,1.5\n";                                        // line 2: the plain values
    out << "80kV,1.5mm\n";                                    // line 3
    out << "\xEF\xBC\x98\xEF\xBC\x90,\xEF\xBC\x91.\xEF\xBC\x95\n";  // line 4: full-width 80 and 1.5
    out << "80,l.5\n";                                        // line 5
    out << std::string("8\0 0", 4) << ",1.5\n";               // line 6: a NUL byte in the cell
    out << "80,1,5\n";                                        // line 7: three cells
    out << "80,\"1,5\"\n";                                    // line 8: a decimal comma, quoted
    out << ",\n";                                             // line 9: empty cells, the defaults
  }
  const testing::Ran r = Run({"--batch", cases.string()});
  EXPECT_EQ(r.status, 1);
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    std::istringstream split(line);
    for (std::string cell; std::getline(split, cell, ',');) cells.push_back(cell);
    rows.push_back(cells);
  }
  ASSERT_EQ(rows.size(), 9u) << r.out;
  std::size_t bsf = 0;
  while (bsf < rows[0].size() && rows[0][bsf] != "central_bsf") ++bsf;
  ASSERT_LT(bsf, rows[0].size());
  const std::string plain = rows[1][bsf];
  EXPECT_FALSE(plain.empty());
  EXPECT_EQ(rows[2][bsf], plain);
  EXPECT_EQ(rows[3][bsf], plain);
  EXPECT_NE(rows[8][bsf], plain);  // the defaults: 75 kV, 1.0 mm
  EXPECT_FALSE(rows[8][bsf].empty());
  const char* refusals[] = {
      "line 5: added_al: \"l.5\" is not a decimal number (optionally followed by mm)",
      "line 6: kv: \"8\\x00 0\" is not a decimal number (optionally followed by kV)",
      "line 7: 3 cells where the header names 2",
      "line 8: added_al: \"1,5\" is not a decimal number (optionally followed by mm)",
  };
  for (const char* refusal : refusals) EXPECT_NE(r.err.find(refusal), std::string::npos) << refusal << "\n" << r.err;
  EXPECT_EQ(r.out.find('\0'), std::string::npos) << "a NUL byte was copied into the output";
}

TEST_F(CliValues, BatchLinesBeyondTheCapAndFoldersAreRefusedByName) {
  const fs::path cases = *s_scratch / "long.csv";
  {
    std::ofstream out(cases, std::ios::binary);
    out << "kv\n75\n" << std::string(100 * 1024, '7') << "\n80\n";
  }
  const testing::Ran r = Run({"--batch", cases.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("line 3: the line is longer than 65536 bytes"), std::string::npos) << r.err.substr(0, 300);
  EXPECT_LT(r.err.size() + r.out.size(), 4000u) << "the long line was echoed";
  EXPECT_NE(r.out.find("\n4,80,"), std::string::npos) << "the line after the long one still runs";

  const testing::Ran folder = Run({"--batch", s_scratch->string()});
  EXPECT_EQ(folder.status, 64);
  std::ostringstream expected;
  expected << '"' << s_scratch->string() << "\" is a folder, not a batch file";
  EXPECT_NE(folder.err.find(expected.str()), std::string::npos) << folder.err;
}

TEST_F(CliValues, SettingsWithoutPhysicalMeaningAreRefusedNamingTheOption) {
  struct Case {
    std::vector<std::string> args;
    const char* named;  // the option the refusal names; nullptr: computed
  };
  const Case cases[] = {
      {{"--fsd", "0"}, "(--fsd)"},
      {{"--fsd", "-80"}, "(--fsd)"},
      {{"--fsd", "0.5"}, nullptr},
      {{"--fsd", "5e-324"}, "is below 0.0001 cm"},
      {{"--angle", "-12"}, "(--angle)"},
      {{"--angle", "0"}, "(--angle)"},
      {{"--angle", "90"}, "(--angle)"},
      {{"--angle", "120"}, "(--angle)"},
      {{"--angle", "89.9"}, nullptr},
      {{"--added-al", "-0.5"}, "(--added-al)"},
      {{"--inherent-al", "-1"}, "(--inherent-al)"},
      {{"--added-cu", "-0.1"}, "(--added-cu)"},
      {{"--added-cu", "0"}, nullptr},
      {{"--thickness", "-5"}, "(--thickness)"},
      {{"--thickness", "0"}, nullptr},
      {{"--fid", "0"}, "(--fid)"},
      {{"--fid", "-100"}, "(--fid)"},
      // No spectrum: the tube voltage, one filter, or the two filters together. 150 kV leaves photons
      // up to 149.5 keV, where the shipped coefficients are 0.3726 /cm (Al) and 1.996 /cm (Cu): 1500
      // cm of Al (mu t = 559) or 200 cm of Cu (399) alone leaves a spectrum, both (958) underflow
      // every bin below the smallest double (e^-745).
      {{"--kv", "0.5"}, "(--kv)"},
      {{"--kv", "150", "--added-cu", "5000"}, "(--added-cu)"},
      {{"--kv", "150", "--added-al", "15000"}, nullptr},
      {{"--kv", "150", "--added-cu", "2000"}, nullptr},
      {{"--kv", "150", "--added-al", "15000", "--added-cu", "2000"}, "(--added-al, --added-cu)"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const testing::Ran r = Run(c.args);
    if (!c.named) {
      EXPECT_EQ(r.status, 0) << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err.rfind("dbsf-cli: input refused: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace dbsf
