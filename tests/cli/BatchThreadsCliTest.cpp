// The batch on several threads: the same bytes on standard output and on stderr, and the same exit
// status, for any --threads, on a file of 500 rows with refused and malformed ones among them; and
// the first row that cannot be written still ends the run at the same byte for every thread count.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliTestSupport.h"
#include "ProgramRun.h"

namespace dbsf {
namespace {

namespace fs = std::filesystem;
using cli::testsupport::DataFoldersTest;
using cli::testsupport::SplitLines;

double AirMuEn(double E_keV) { return 3.7 * std::pow(E_keV / 10, -3.02) + 0.023; }

// 500 rows of random beams (fixed seed); every 23rd row refused by a limit of the model (200 kV),
// every 37th malformed ("1,5" split into two cells), every 41st an unreadable number, every 53rd
// both of a pair (hvl1 and added_al), and blank lines that are skipped.
std::string BatchText() {
  std::mt19937 random(21);
  const auto pick = [&](double low, double high, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::to_string(std::round(std::uniform_real_distribution<double>(low, high)(random) * scale) / scale);
  };
  std::string text = "kv,angle,added_al,hvl1,added_cu,waveform,field,fsd,fid\n";
  for (int row = 1; row <= 500; ++row) {
    if (row % 97 == 0) text += "\n";
    std::string kv = pick(40, 150, 1), al = pick(0, 5, 2), hvl1;
    std::string field = pick(5, 40, 1) + "x" + pick(5, 40, 1);
    std::string tail;
    if (row % 23 == 0) kv = "200";
    if (row % 41 == 0) al = "l.5";
    if (row % 53 == 0) hvl1 = "3.1";
    if (row % 37 == 0) tail = ",extra";
    text += kv + "," + pick(8, 20, 1) + "," + al + "," + hvl1 + "," + (row % 3 ? "0" : "0.1") + "," +
            std::to_string(1 + row % 3) + "," + field + "," + pick(50, 110, 1) + ",150" + tail + "\n";
  }
  return text;
}

class BatchThreads : public DataFoldersTest<AirMuEn> {
 protected:
  void SetUp() override {
    scratch = testing::MakeTempDirectory("batch-threads");
    batch = scratch / "cases.csv";
    std::ofstream(batch, std::ios::binary) << BatchText();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(scratch, ec);
  }
  testing::Ran Run(const std::string& threads, rlim_t fileSizeLimit = RLIM_INFINITY) {
    testing::ProgramRun run;
    run.args = {"--data", *s_withAir, "--threads", threads, "--batch", batch.string()};
    run.fileSizeLimit = fileSizeLimit;
    const fs::path place = scratch / ("run-" + threads);
    fs::create_directories(place);
    return testing::RunProgram(run, place);
  }
  fs::path scratch, batch;
};

TEST_F(BatchThreads, WriteTheSameBytesForAnyThreadCount) {
  const testing::Ran one = Run("1");
  ASSERT_EQ(one.status, 1) << one.err;  // refused rows make the status 1; every other row is written
  const std::vector<std::string> lines = SplitLines(one.out);
  ASSERT_EQ(lines.size(), 501u);  // the header and one line per row, the blank lines skipped
  // Rows in the order of the file, each with its own line number (blank lines counted).
  long previous = 1;
  int refused = 0;
  for (std::size_t n = 1; n < lines.size(); ++n) {
    const long number = std::stol(lines[n]);
    EXPECT_GT(number, previous) << lines[n];
    previous = number;
    if (lines[n].back() != ',') ++refused;  // a good row ends with its empty error cell
  }
  EXPECT_EQ(refused, 21 + 13 + 12 + 9);  // every 23rd, 37th, 41st and 53rd row; no row is two of them (23 x 37 > 500)
  EXPECT_EQ(static_cast<int>(SplitLines(one.err).size()), refused);

  for (const char* threads : {"2", "7"}) {
    SCOPED_TRACE(std::string("--threads ") + threads);
    const testing::Ran many = Run(threads);
    EXPECT_EQ(many.status, one.status);
    EXPECT_TRUE(many.out == one.out) << "standard output differs from the run on one thread";
    EXPECT_EQ(many.err, one.err);
  }
}

TEST_F(BatchThreads, StopAtTheFirstRowThatCannotBeWrittenForAnyThreadCount) {
  const testing::Ran whole = Run("1");
  const std::vector<std::string> lines = SplitLines(whole.out);
  ASSERT_EQ(lines.size(), 501u) << whole.err;
  // A file-size limit in the middle of row 301: the header and 300 rows fit, the next row does not.
  std::size_t fits = 0;
  for (std::size_t n = 0; n <= 300; ++n) fits += lines[n].size() + 1;
  const rlim_t limit = fits + lines[301].size() / 2;

  std::string firstErr;
  for (const char* threads : {"1", "2", "7"}) {
    SCOPED_TRACE(std::string("--threads ") + threads);
    const testing::Ran cut = Run(threads, limit);
    EXPECT_EQ(cut.status, 73);
    EXPECT_EQ(cut.out, whole.out.substr(0, limit)) << "the output is not the whole run's cut at the limit";
    const std::vector<std::string> errLines = SplitLines(cut.err);
    ASSERT_FALSE(errLines.empty());
    EXPECT_EQ(errLines.back(), std::string("dbsf-cli: cannot write standard output: ") + std::strerror(EFBIG));
    // Only rows up to the one that failed are reported: nothing after it is told as done.
    for (std::size_t n = 0; n + 1 < errLines.size(); ++n) {
      const std::size_t at = errLines[n].find(" line ");
      ASSERT_NE(at, std::string::npos) << errLines[n];
      EXPECT_LE(std::stol(errLines[n].substr(at + 6)), std::stol(lines[301])) << errLines[n];
    }
    if (firstErr.empty()) firstErr = cut.err;
    EXPECT_EQ(cut.err, firstErr);
  }
}

TEST(BatchThreadsOption, RefusesCountsThatAreNotWholeNumbersFromOneUp) {
  for (const char* bad : {"0", "-1", "1.5", "two", "", "1025", "99999"}) {
    SCOPED_TRACE(bad);
    const cli::testsupport::RunResult r = cli::testsupport::RunProgram({"--threads", bad, "--batch", "x.csv"}, "");
    EXPECT_EQ(r.status, 64);
    EXPECT_NE(r.err.find("--threads"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace dbsf
