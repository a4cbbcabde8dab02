// --map-method: the design's map by default, bit for bit, and the exact corner-rectangle sum on
// request, on the shipped tables.
#include <filesystem>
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

TEST(CliMapMethod, TheDesignStaysTheDefaultAndTheExactMapFallsToTheEdge) {
  const fs::path scratch = testing::MakeTempDirectory("cli-map-method");
  const std::vector<std::string> beam = {"--data", kShare.string(), "--kv", "80", "--added-cu", "0.3",
                                         "--field", "20", "--fsd", "1000", "--fid", "1100"};
  const auto run = [&](const std::string& file, std::vector<std::string> extra) {
    std::vector<std::string> args = beam;
    args.insert(args.end(), {"--map", (scratch / file).string(), "--json"});
    args.insert(args.end(), extra.begin(), extra.end());
    return testing::RunProgram(args, scratch);
  };
  const testing::Ran plain = run("plain.csv", {});
  const testing::Ran design = run("design.csv", {"--map-method", "design"});
  const testing::Ran exact = run("exact.csv", {"--map-method=exact"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(design.status, 0) << design.err;
  ASSERT_EQ(exact.status, 0) << exact.err;
  EXPECT_EQ(testing::ReadWhole(scratch / "plain.csv"), testing::ReadWhole(scratch / "design.csv"));
  EXPECT_NE(plain.out.find("\"map_method\": \"design\""), std::string::npos) << plain.out;
  EXPECT_NE(exact.out.find("\"map_method\": \"exact\""), std::string::npos) << exact.out;

  // 20 x 20 cm at 80 kV + 0.3 mm Cu, FSD 1000 cm, from a separate direct 2-D integration of the
  // same ring kernel over the field (edge midpoint 82.6 %, corner 73.5 %); the design's map reads
  // 90.1 % and 83.5 % there.
  const auto d = testing::ReadMapFile(scratch / "design.csv");
  const auto e = testing::ReadMapFile(scratch / "exact.csv");
  ASSERT_EQ(e.size(), 201u);
  EXPECT_NEAR(d[100][0], 90.1, 0.05);
  EXPECT_NEAR(d[100][100], 83.5, 0.05);
  EXPECT_NEAR(e[100][0], 82.6, 0.05 + 0.002 * 82.6);
  EXPECT_NEAR(e[100][100], 73.5, 0.05 + 0.002 * 73.5);
  EXPECT_EQ(e[0][0], 100);

  const testing::Ran wrong = run("wrong.csv", {"--map-method", "exakt"});
  EXPECT_EQ(wrong.status, 64);
  EXPECT_NE(wrong.err.find("--map-method takes design or exact, not \"exakt\""), std::string::npos) << wrong.err;
  std::error_code ec;
  fs::remove_all(scratch, ec);
}

}  // namespace
}  // namespace dbsf
