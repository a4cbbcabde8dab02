// The optional point-source file "dBSF-SkinDose-PointSource.dat": the distance list and one ring
// table per distance, read by the stream rule of the other files, absent without harm, and refused
// with file, place and cause when broken.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    std::ofstream(Path(), std::ios::binary) << Text(tokens, separator, perLine, header);
  }
  // The file's text: the header line, then the tokens, `perLine` to a line.
  static std::string Text(const std::vector<std::string>& tokens, const std::string& separator = " ",
                          int perLine = 32, const std::string& header = "divergent-beam dBSF",
                          const std::string& lineEnd = "\n") {
    std::string text = header + lineEnd;
    for (std::size_t n = 0; n < tokens.size(); ++n) text += tokens[n] + ((n + 1) % perLine == 0 ? lineEnd : separator);
    return text;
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


// ---- The reading in pieces, one thread each ----

// Two readings are the same bit for bit: the distances, every table entry (the unused row and
// column 0 too) and the ring sums.
void ExpectSameBits(const PointSourceValues& got, const PointSourceValues& want) {
  ASSERT_EQ(got.tables.Fsd_cm.size(), want.tables.Fsd_cm.size());
  ASSERT_EQ(got.tables.DiffBsfAt.size(), want.tables.DiffBsfAt.size());
  ASSERT_EQ(got.ringSums.size(), want.ringSums.size());
  EXPECT_EQ(std::memcmp(got.tables.Fsd_cm.data(), want.tables.Fsd_cm.data(), want.tables.Fsd_cm.size() * sizeof(double)), 0);
  EXPECT_EQ(std::memcmp(got.tables.DiffBsfAt.data(), want.tables.DiffBsfAt.data(),
                        want.tables.DiffBsfAt.size() * sizeof(RingTable)),
            0);
  EXPECT_EQ(std::memcmp(got.ringSums.data(), want.ringSums.data(), want.ringSums.size() * sizeof(GridArray)), 0);
}

// Cuts that make `pieces` pieces of about equal size.
std::vector<std::size_t> EvenCuts(std::size_t size, int pieces) {
  std::vector<std::size_t> cuts;
  for (int i = 1; i < pieces; ++i) cuts.push_back(size * i / pieces);
  return cuts;
}

// The file read in order, then in pieces at `cuts`: the same status and values, bit for bit.
// Returns whether the pieces gave the result (else the reader in order read it again).
bool ExpectPiecesAsInOrder(const std::string& path, const std::vector<std::size_t>& cuts, Status& status,
                           PointSourceValues& values) {
  PointSourceValues inOrder;
  status = detail::ReadPointSourceValuesAt(path, nullptr, inOrder);
  bool inPieces = false;
  const Status piecewise = detail::ReadPointSourceValuesAt(path, &cuts, values, &inPieces);
  EXPECT_EQ(piecewise.message, status.message);
  if (status.ok()) ExpectSameBits(values, inOrder);
  return inPieces;
}

TEST_F(PointSourceFile, PiecesReadEveryLayoutToTheValuesOfTheReaderInOrderBitForBit) {
  const std::vector<double> fsd = {40, 50, 70, 100, 150};
  std::vector<std::string> usual = GoodTokens(fsd);  // 17 digits: ParseDataToken's general path
  for (std::size_t n = 1 + fsd.size(); n < usual.size(); ++n) {
    char text[40];
    std::snprintf(text, sizeof text, "%.8e", std::strtod(usual[n].c_str(), nullptr));  // the one-pass form
    usual[n] = text;
  }
  struct Layout {
    const char* name;
    std::vector<std::string> tokens;
    std::string text;
  };
  const Layout layouts[] = {
      {"blanks, 32 to a line", GoodTokens(fsd), Text(GoodTokens(fsd))},
      {"one-pass numbers, CRLF", usual, Text(usual, " ", 32, "divergent-beam dBSF", "\r\n")},
      {"commas and blanks, 7 to a line, CR", usual, Text(usual, ", ", 7, "dBSF", "\r")},
      {"tabs, one long line", GoodTokens(fsd), Text(GoodTokens(fsd), "\t", 1000000)},
      {"runs of every separator, blanks after the end", usual,
       Text(usual, " \t,\v\f,,", 5, "a header, 1 2 3 of numbers too") + " \t\r\n, \n"},
      {"an empty header line", usual, Text(usual, " ", 32, "")},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    std::ofstream(Path(), std::ios::binary) << layout.text;
    for (const int pieces : {1, 2, 7}) {
      SCOPED_TRACE(std::to_string(pieces) + " pieces");
      Status status;
      PointSourceValues values;
      EXPECT_TRUE(ExpectPiecesAsInOrder(Path(), EvenCuts(layout.text.size(), pieces), status, values));
      ASSERT_TRUE(status.ok()) << status.message;
      // And the values are the doubles strtod reads from the tokens.
      for (std::size_t m = 0; m < fsd.size(); ++m) {
        for (int r = 1; r <= kRingCount; r += 37) {
          for (int k = 1; k <= kGridCount; ++k) {
            const std::string& token = layout.tokens[At(5, static_cast<int>(m), r, k + 1)];
            ASSERT_EQ(values.tables.DiffBsfAt[m][k][r], std::strtod(token.c_str(), nullptr)) << token;
          }
        }
      }
    }
  }
}

TEST_F(PointSourceFile, PiecesReadTheShippedTableToTheValuesOfTheReaderInOrderBitForBit) {
  const std::string shipped = (fs::path(DBSF_SHARE_DIR) / kPointSourceFileName).string();
  for (const int pieces : {1, 2, 3, 4, 7}) {
    SCOPED_TRACE(std::to_string(pieces) + " pieces");
    Status status;
    PointSourceValues values;
    EXPECT_TRUE(ExpectPiecesAsInOrder(shipped, EvenCuts(fs::file_size(shipped), pieces), status, values));
    EXPECT_TRUE(status.ok()) << status.message;
  }
}

// The offsets at which each token of `text` begins and ends, after its header line.
std::vector<std::pair<std::size_t, std::size_t>> TokenSpans(const std::string& text) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  const auto separator = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == ','; };
  std::size_t p = text.find('\n') + 1;
  while (p < text.size()) {
    while (p < text.size() && separator(text[p])) ++p;
    const std::size_t start = p;
    while (p < text.size() && !separator(text[p])) ++p;
    if (p > start) spans.emplace_back(start, p);
  }
  return spans;
}

TEST_F(PointSourceFile, ATokenIsReadWholeWhereverACutFallsInOrAroundIt) {
  const std::vector<std::string> tokens = GoodTokens({60});
  const std::string text = Text(tokens, " \t");
  std::ofstream(Path(), std::ios::binary) << text;
  const auto spans = TokenSpans(text);
  ASSERT_EQ(spans.size(), tokens.size());
  // A ring number, a value, the body's first token and the file's last; every cut from two bytes
  // before each to one after it, alone, beside a cut just after it and twice.
  for (const std::size_t n : {At(1, 0, 150, 1), At(1, 0, 150, 17), At(1, 0, 1, 1), tokens.size() - 1}) {
    const auto [start, stop] = spans[n];
    for (std::size_t cut = start - 2; cut <= std::min(stop + 1, text.size()); ++cut) {
      for (const std::vector<std::size_t>& cuts :
           {std::vector<std::size_t>{cut}, std::vector<std::size_t>{cut, cut + 1}, std::vector<std::size_t>{cut, cut}}) {
        SCOPED_TRACE("token " + std::to_string(n) + ", cut at " + std::to_string(cut) + " of " +
                     std::to_string(start) + " to " + std::to_string(stop) + ", " + std::to_string(cuts.size() + 1) +
                     " pieces");
        Status status;
        PointSourceValues values;
        EXPECT_TRUE(ExpectPiecesAsInOrder(Path(), cuts, status, values));
        EXPECT_TRUE(status.ok()) << status.message;
      }
    }
  }
  // Cuts in the header line, before the distances (which the first piece must hold), at the very
  // start and at the very end: the same values whichever reader gives them.
  for (const std::vector<std::size_t>& cuts :
       {std::vector<std::size_t>{5}, std::vector<std::size_t>{spans[1].first}, std::vector<std::size_t>{0},
        std::vector<std::size_t>{text.size(), text.size() + 9}}) {
    Status status;
    PointSourceValues values;
    ExpectPiecesAsInOrder(Path(), cuts, status, values);
    EXPECT_TRUE(status.ok()) << status.message;
  }
}

TEST_F(PointSourceFile, ABadTokenAtTheStartMiddleOrEndOfAPieceGivesTheMessageOfTheReaderInOrder) {
  const std::vector<double> fsd = {50, 100};
  const std::size_t n = At(2, 1, 5, 3);
  struct Case {
    const char* name;
    std::string token;  // in the place of token n
    const char* place;  // expected in the message (as the refusal table above has it)
  };
  const Case cases[] = {
      {"a word", "n/a", "FSD 100 cm, ring 5, value 3 of 32: \"n/a\" is not a finite number"},
      {"a negative value", "-1e-6", "FSD 100 cm, ring 5, value 3 of 32: the divergent-beam dBSF at 5 keV is -1e-06"},
      {"a number and a unit", "1e-4cm", "FSD 100 cm, ring 5, value 3 of 32: \"1e-4cm\" is not a finite number"},
      {"a token longer than any number", std::string(300, '1'),
       "FSD 100 cm, ring 5, value 3 of 32: \"111111111111111111111111111111111111111"},
      {"a misnumbered ring", "", "FSD 100 cm, ring 6, value 1 of 32: the ring number is 5, expected 6"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> tokens = GoodTokens(fsd);
    std::size_t bad = n;
    if (c.token.empty()) {
      bad = At(2, 1, 6, 1);
      tokens[bad] = "5";
    } else {
      tokens[bad] = c.token;
    }
    const std::string text = Text(tokens);
    std::ofstream(Path(), std::ios::binary) << text;
    const auto [start, stop] = TokenSpans(text)[bad];
    struct Where {
      const char* name;
      std::vector<std::size_t> cuts;
    };
    const Where wheres[] = {
        {"at the start of a piece", {start - 1}},
        {"in the middle of a piece", {start - 5000, stop + 5000}},
        {"at the end of a piece", {start + 1}},
        {"at the end of a piece, 7 pieces", {1000, 2000, start - 3000, start, start + 3000, stop + 3000}},
    };
    for (const Where& where : wheres) {
      SCOPED_TRACE(std::string(c.name) + ", " + where.name);
      Status status;
      PointSourceValues values;
      EXPECT_FALSE(ExpectPiecesAsInOrder(Path(), where.cuts, status, values));
      ASSERT_FALSE(status.ok());
      EXPECT_NE(status.message.find(c.place), std::string::npos) << status.message;
    }
  }
}

// A reading begun and never taken (another table failed) leaves its threads to end by themselves;
// every thread count reads the same, and the ordinary reading makes the same checks.
TEST_F(PointSourceFile, AReadingGivesTheSameForAnyThreadCountAndMayBeLeftUntaken) {
  Write(GoodTokens({50, 100}));
  { PointSourceReading untaken(m_dir, 4); }
  PointSourceValues inOrder;
  ASSERT_TRUE(detail::ReadPointSourceValuesAt(Path(), nullptr, inOrder).ok());
  for (const unsigned threads : {1u, 2u, 3u, 8u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    PointSourceRead read = PointSourceReading(m_dir, threads).Take();
    EXPECT_TRUE(read.present);
    ASSERT_TRUE(read.status.ok()) << read.status.message;
    ExpectSameBits(read.values, inOrder);
  }
  PointSourceReading gone((fs::path(m_dir) / "elsewhere").string(), 4);
  EXPECT_FALSE(gone.Take().present);
}

}  // namespace
}  // namespace dbsf
