// --map-format annotated: the plain map's values, each line after its x in mm, under a line of the
// y coordinates and comment lines that name the beam; the plain map stays the default; a format
// that is not known, or one without --map, is a usage error.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliTestSupport.h"
#include "ProgramRun.h"

namespace dbsf {
namespace {

namespace fs = std::filesystem;

const fs::path kShare = DBSF_SHARE_DIR;

TEST(CliMapFormat, AnnotatedIsThePlainMapWithItsBeamAndMillimetres) {
  const fs::path scratch = testing::MakeTempDirectory("cli-map-format");
  const std::vector<std::string> beam = {"--data", kShare.string(), "--kv", "90", "--added-cu", "0.1",
                                         "--field", "20", "--fsd", "70", "--waveform", "2"};
  const auto run = [&](const std::string& file, std::vector<std::string> extra) {
    std::vector<std::string> args = beam;
    args.insert(args.end(), {"--map", (scratch / file).string()});
    args.insert(args.end(), extra.begin(), extra.end());
    return testing::RunProgram(args, scratch);
  };
  const testing::Ran byDefault = run("default.csv", {});
  const testing::Ran plain = run("plain.csv", {"--map-format", "plain"});
  const testing::Ran annotated = run("annotated.csv", {"--map-format=annotated"});
  ASSERT_EQ(byDefault.status, 0) << byDefault.err;
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(annotated.status, 0) << annotated.err;
  const std::string plainText = testing::ReadWhole(scratch / "plain.csv");
  EXPECT_EQ(testing::ReadWhole(scratch / "default.csv"), plainText);

  const std::vector<std::string> values = cli::testsupport::SplitLines(plainText);
  const std::vector<std::string> lines = cli::testsupport::SplitLines(testing::ReadWhole(scratch / "annotated.csv"));
  ASSERT_EQ(values.size(), 201u);
  // Comment lines, then the coordinates' line, then 201 lines.
  std::size_t k = 0;
  std::string comments;
  while (k < lines.size() && lines[k].rfind("# ", 0) == 0) comments += lines[k++] + "\n";
  ASSERT_EQ(lines.size(), k + 1 + 201);
  for (const char* named : {"90 kV", "target angle 12 deg", "inherent filter 2.5 mm Al", "1 mm Al + 0.1 mm Cu",
                            "waveform 2 (three-phase 12-peak)", "field 20 x 20 cm", "focus-skin distance 70 cm",
                            "map method design", "beam-centre BSF 1.", "HVL1 "}) {
    EXPECT_NE(comments.find(named), std::string::npos) << named << "\n" << comments;
  }
  std::string header = "x_mm\\y_mm";
  for (int j = 0; j <= 200; ++j) {
    header += ',';
    header += std::to_string(j);
  }
  EXPECT_EQ(lines[k], header);
  for (int i = 0; i <= 200; ++i) EXPECT_EQ(lines[k + 1 + i], std::to_string(i).append(",").append(values[i])) << i;
  fs::remove_all(scratch);
}

TEST(CliMapFormat, AnUnknownFormatOrOneWithoutAMapIsAUsageError) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* says;
  } rows[] = {
      {"unknown", {"--map", "m.csv", "--map-format", "matrix"}, "--map-format takes plain or annotated"},
      {"without --map", {"--map-format", "annotated"}, "--map-format goes with --map"},
  };
  const fs::path scratch = testing::MakeTempDirectory("cli-map-format-usage");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> args = {"--data", kShare.string()};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const testing::Ran ran = testing::RunProgram(args, scratch);
    EXPECT_EQ(ran.status, 64);
    EXPECT_NE(ran.err.find(row.says), std::string::npos) << ran.err;
    EXPECT_FALSE(fs::exists(scratch / "m.csv"));
  }
  fs::remove_all(scratch);
}

}  // namespace
}  // namespace dbsf
