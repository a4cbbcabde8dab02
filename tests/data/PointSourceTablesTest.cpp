// The optional point-source file "dBSF-SkinDose-PointSource.dat": the distance list and one ring
// table per distance, read by the stream rule of the other files, absent without harm, and refused
// with file, place and cause when broken.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PointSourceTables.h"
#include "SyntheticTables.h"

namespace dbsf {
namespace {

namespace fs = std::filesystem;

// A value that differs for every distance, ring and grid energy, so a shifted read shows.
double D(int m, int r, int k) { return 1e-3 * (m + 1) * std::exp(-r / 80.0) * (1 + 0.01 * k); }

std::string Digits17(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

// The tokens of a good file after its header: count, distances, then the ring records.
std::vector<std::string> GoodTokens(const std::vector<double>& fsd) {
  std::vector<std::string> tokens = {std::to_string(fsd.size())};
  for (double f : fsd) tokens.push_back(Digits17(f));
  for (std::size_t m = 0; m < fsd.size(); ++m)
    for (int r = 1; r <= kRingCount; ++r) {
      tokens.push_back(std::to_string(r));
      for (int k = 1; k <= kGridCount; ++k) tokens.push_back(Digits17(D(static_cast<int>(m), r, k)));
    }
  return tokens;
}

// Index of value `position` (1..32) of ring r in block m, for a file with `distances` distances.
std::size_t At(int distances, int m, int r, int position) {
  return 1 + distances + static_cast<std::size_t>(m) * kRingCount * 32 + static_cast<std::size_t>(r - 1) * 32 +
         (position - 1);
}

class PointSourceFile : public ::testing::Test {
 protected:
  void SetUp() override { m_dir = testing::MakeTempDirectory("pointsource"); }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }
  std::string Path() const { return (fs::path(m_dir) / kPointSourceFileName).string(); }
  void Write(const std::vector<std::string>& tokens, const std::string& separator = " ", int perLine = 32,
             const std::string& header = "divergent-beam dBSF") {
    std::ofstream out(Path(), std::ios::binary);
    out << header << "\n";
    for (std::size_t n = 0; n < tokens.size(); ++n) out << tokens[n] << ((n + 1) % perLine == 0 ? "\n" : separator);
  }
  std::string m_dir;
};

TEST_F(PointSourceFile, ReadsEveryDistanceAndRingWhateverTheLayout) {
  const std::vector<double> fsd = {40, 50, 70, 100, 150};
  struct Layout {
    const char* name;
    std::string separator;
    int perLine;
  };
  for (const Layout& layout : {Layout{"blanks, 32 to a line", " ", 32}, Layout{"commas, 7 to a line", ",", 7},
                               Layout{"tabs, one long line", "\t", 1000000}}) {
    SCOPED_TRACE(layout.name);
    Write(GoodTokens(fsd), layout.separator, layout.perLine);
    std::ofstream(Path(), std::ios::app) << " \t\r\n, \n";  // blanks and commas may follow the last block
    std::optional<PointSourceTables> tables;
    const Status status = LoadPointSourceTables(m_dir, tables);
    ASSERT_TRUE(status.ok()) << status.message;
    ASSERT_TRUE(tables.has_value());
    ASSERT_EQ(tables->Fsd_cm, fsd);
    ASSERT_EQ(tables->DiffBsfAt.size(), fsd.size());
    for (std::size_t m = 0; m < fsd.size(); ++m) {
      EXPECT_EQ(tables->DiffBsfAt[m][0][1], 0);  // index 0 stays empty
      for (int r = 1; r <= kRingCount; ++r)
        for (int k = 1; k <= kGridCount; ++k) ASSERT_EQ(tables->DiffBsfAt[m][k][r], D(static_cast<int>(m), r, k));
    }
  }
}

TEST_F(PointSourceFile, AFolderWithoutTheFileHasNoPointSourceTables) {
  std::optional<PointSourceTables> tables = PointSourceTables{};
  const Status status = LoadPointSourceTables(m_dir, tables);
  EXPECT_TRUE(status.ok()) << status.message;
  EXPECT_FALSE(tables.has_value());
}

TEST_F(PointSourceFile, BrokenFilesAreRefusedWithFilePlaceAndCause) {
  const std::vector<double> fsd = {50, 100};
  struct Case {
    const char* name;
    std::size_t dropFrom;   // tokens from here on left out (0: none)
    std::size_t replaceAt;  // token replaced by `text` (SIZE_MAX: none)
    const char* text;
    const char* place;  // expected in the message
    std::function<void(std::vector<std::string>&)> change = nullptr;  // a further edit of the tokens
  };
  // The tokens of block m (32 x 300 from At(2, m, 1, 1)).
  const auto block = [](std::vector<std::string>& t, int m) {
    return t.begin() + static_cast<std::ptrdiff_t>(At(2, m, 1, 1));
  };
  constexpr std::ptrdiff_t kBlock = kRingCount * 32;
  const std::size_t none = SIZE_MAX;
  const Case cases[] = {
      {"no distances", 0, 0, "0", "the count of source distances 0 is not a whole number from 1 to 16"},
      {"a fractional count", 0, 0, "2.5", "the count of source distances 2.5"},
      {"too many distances", 0, 0, "17", "is not a whole number from 1 to 16"},
      {"distances out of order", 0, 2, "40", "value 3: the distance 40 cm does not exceed the one before it, 50 cm"},
      {"a distance of 0", 0, 1, "0", "value 2: the distance 0 cm is not above 0"},
      {"the second block ends early", At(2, 1, 300, 32), none, "", "FSD 100 cm, ring 300, value 32 of 32 is missing"},
      {"a misnumbered ring", 0, At(2, 0, 17, 1), "18", "FSD 50 cm, ring 17, value 1 of 32: the ring number is 18, expected 17"},
      {"a word for a value", 0, At(2, 1, 5, 3), "n/a", "FSD 100 cm, ring 5, value 3 of 32: \"n/a\" is not a finite number"},
      {"a negative contribution", 0, At(2, 0, 250, 31), "-1e-6",
       "FSD 50 cm, ring 250, value 31 of 32: the divergent-beam dBSF at 145 keV is -1e-06, expected 0 or more"},
      {"a table in percent", 0, At(2, 1, 1, 2), "95", "FSD 100 cm, rings 1 to 300, value 2 of 32 (1 keV): the ring sum"},
      {"a table of zeros", 0, none,  "",
       "FSD 50 cm, rings 1 to 300, value 4 of 32 (10 keV): the ring sum 1 + sum of the divergent-beam dBSF is 1, "
       "expected 1 to 1.8, and above 1 above 5 keV",
       [](std::vector<std::string>& t) {
         for (std::size_t n = At(2, 0, 1, 1); n < t.size(); ++n) {
           if ((n - At(2, 0, 1, 1)) % 32 != 0) t[n].assign(1, '0');
         }
       }},
      // D of block 0 at 30 keV sums to 1e-3 x 1.07 x sum over r of e^(-r/80) = 1.07 x 0.077629 (a geometric
      // series), so 1 + 0.0831 = 1.0831: above 1.05; scaled by 0.6, 1.0498 is not.
      {"little backscatter at 30 keV", 0, none, "",
       "FSD 50 cm, rings 1 to 300, value 8 of 32 (30 keV): the ring sum 1 + sum of the divergent-beam dBSF is 1.049",
       [](std::vector<std::string>& t) {
         for (int r = 1; r <= kRingCount; ++r) t[At(2, 0, r, 8)] = Digits17(0.6 * D(0, r, 7));
       }},
      {"blocks swapped", 0, none, "",
       "FSD 100 cm, rings 1 to 300, value 8 of 32 (30 keV): the ring sum 1.083",
       [&](std::vector<std::string>& t) { std::swap_ranges(block(t, 0), block(t, 0) + kBlock, block(t, 1)); }},
      {"a word after the last block", 0, none, "",
       "after the last distance block (FSD 100 cm, ring 300): \"end\" follows where the file must end",
       [](std::vector<std::string>& t) { t.push_back("end"); }},
      {"an extra block", 0, none, "", "after the last distance block (FSD 100 cm, ring 300): \"1\" follows",
       [&](std::vector<std::string>& t) {
         const std::vector<std::string> last(block(t, 1), block(t, 1) + kBlock);
         t.insert(t.end(), last.begin(), last.end());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> tokens = GoodTokens(fsd);
    if (c.dropFrom > 0) tokens.resize(c.dropFrom);
    if (c.replaceAt != none) tokens[c.replaceAt] = c.text;
    if (c.change) c.change(tokens);
    Write(tokens);
    std::optional<PointSourceTables> tables;
    const Status status = LoadPointSourceTables(m_dir, tables);
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.message.find(kPointSourceFileName), std::string::npos) << status.message;
    EXPECT_NE(status.message.find(c.place), std::string::npos) << status.message;
    EXPECT_FALSE(tables.has_value());  // left as it was
  }
}

// The point-source BSF rises towards the parallel beam's with distance, never beyond it: a table
// whose sums at 30 to 100 keV exceed those of the parallel table it is loaded with is refused.
TEST_F(PointSourceFile, SumsAboveTheParallelTablesAreRefused) {
  Write(GoodTokens({50, 100}));
  DataTables parallel{};
  // Block 1 (FSD 100 cm) sums to 1 + 2 x 0.077629 x (1 + 0.01 k) at grid energy k: 1.1661 at 30 keV.
  for (int k = 1; k <= kGridCount; ++k)
    for (int r = 1; r <= kRingCount; ++r) parallel.DiffBsf[k][r] = D(1, r, k);
  std::optional<PointSourceTables> tables;
  Status status = LoadPointSourceTables(m_dir, tables, &parallel);
  EXPECT_TRUE(status.ok()) << status.message << " (equal to the parallel table is its limit)";
  parallel.DiffBsf[7][150] -= 1e-4;
  tables.reset();
  status = LoadPointSourceTables(m_dir, tables, &parallel);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.message.find("FSD 100 cm, rings 1 to 300, value 8 of 32 (30 keV): the ring sum 1.166"),
            std::string::npos)
      << status.message;
  EXPECT_NE(status.message.find("is above the parallel-beam table's 1.166"), std::string::npos) << status.message;
  EXPECT_FALSE(tables.has_value());
}

// The reading in two steps (the first while the parallel table is read): the checks across the
// distances and against the parallel table wait for the second, which gives their message; a file
// absent or broken in the first step is given by the second as LoadPointSourceTables gives it.
TEST_F(PointSourceFile, TheChecksAcrossDistancesAreTheSecondStepsAndEveryFailureComesFromIt) {
  std::vector<std::string> tokens = GoodTokens({50, 100});
  std::swap_ranges(tokens.begin() + static_cast<std::ptrdiff_t>(At(2, 0, 1, 1)),
                   tokens.begin() + static_cast<std::ptrdiff_t>(At(2, 1, 1, 1)),
                   tokens.begin() + static_cast<std::ptrdiff_t>(At(2, 1, 1, 1)));
  Write(tokens);
  PointSourceRead read = ReadPointSourceFolder(m_dir);
  EXPECT_TRUE(read.present);
  EXPECT_TRUE(read.status.ok()) << read.status.message;
  std::optional<PointSourceTables> tables;
  Status status = FinishPointSourceFolder(std::move(read), nullptr, tables);
  // Block 1 now holds D(0, r, k): at 30 keV 1 + 1.07 x 0.077629 = 1.0831 (the sum in the refusal
  // table above), below block 0's 1 + 2 x 1.07 x 0.077629 = 1.1661.
  EXPECT_NE(status.message.find("FSD 100 cm, rings 1 to 300, value 8 of 32 (30 keV): the ring sum 1.083"),
            std::string::npos)
      << status.message;
  EXPECT_FALSE(tables.has_value());

  tokens[At(2, 1, 5, 3)] = "n/a";
  Write(tokens);
  read = ReadPointSourceFolder(m_dir);
  EXPECT_NE(read.status.message.find("FSD 100 cm, ring 5, value 3 of 32: \"n/a\" is not a finite number"),
            std::string::npos)
      << read.status.message;
  const std::string message = read.status.message;
  tables = PointSourceTables{};
  EXPECT_EQ(FinishPointSourceFolder(std::move(read), nullptr, tables).message, message);
  EXPECT_TRUE(tables.has_value()) << "left as it was";

  fs::remove(Path());
  read = ReadPointSourceFolder(m_dir);
  EXPECT_FALSE(read.present);
  EXPECT_TRUE(FinishPointSourceFolder(std::move(read), nullptr, tables).ok());
  EXPECT_FALSE(tables.has_value());
}

}  // namespace
}  // namespace dbsf
