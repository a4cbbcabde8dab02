// The map file's text formatted on several threads: the same bytes as the text of every cell in
// order, for any thread count and any order of the pieces; pieces handed on one at a time, whole
// lines each; and nothing handed on after the first piece the file refused.
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ResultCsv.h"
#include "ThreadCrew.h"

namespace dbsf {
namespace {

// A map with what the text must keep apart: 0 and -0 side by side (equal, but not the same bits,
// so not the same text), runs of one value (as outside a field), values of every length from "1"
// to 17 digits with an exponent, subnormal and huge ones, and a mirror about the diagonal.
std::unique_ptr<RelBsfMapArray> Fixture() {
  auto map = std::make_unique<RelBsfMapArray>();
  std::uint64_t state = 0x243F6A8885A308D3ull;
  for (int i = 0; i < kMapSize; ++i) {
    for (int j = 0; j <= i; ++j) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;  // Knuth's MMIX LCG
      const double u = static_cast<double>(state >> 11) / 9007199254740992.0;  // [0, 1)
      double v = 100 * u;
      if (i > 150) v = 0;                              // a field's outside: one value
      if (i > 150 && j % 7 == 3) v = -0.0;             // ... with -0 among the zeros
      if (i % 10 == 1) v = std::round(v);              // short texts
      if (j == 5) v = 4.9e-324 * (1 + i);              // subnormal
      if (j == 6) v = std::numeric_limits<double>::max() / (1 + i);
      if (j == 7) v = -1e-300 * u;
      (*map)[i][j] = (*map)[j][i] = v;
    }
  }
  (*map)[0][0] = 100;
  return map;
}

// Every cell's text, cells joined by ',' and lines ended by '\n', one cell at a time.
std::string CellByCell(const RelBsfMapArray& map) {
  std::string text;
  for (int i = 0; i < kMapSize; ++i) {
    for (int j = 0; j < kMapSize; ++j) text += FullPrecision(map[i][j]) + (j + 1 < kMapSize ? "," : "\n");
  }
  return text;
}

struct Loops {
  ThreadCrew two{1}, three{2}, eight{7};
  static IndexLoop On(ThreadCrew& crew) {
    return [&crew](std::size_t count, const std::function<void(std::size_t)>& body) { crew.ForEach(count, body); };
  }
  // Pieces in the order n-1, n-2, ..., 0: each found ready only once every later one waits.
  static void Backwards(std::size_t count, const std::function<void(std::size_t)>& body) {
    for (std::size_t k = count; k-- > 0;) body(k);
  }
  std::vector<std::pair<const char*, IndexLoop>> All() {
    return {{"in order", {}}, {"backwards", &Backwards}, {"2 threads", On(two)}, {"3 threads", On(three)},
            {"8 threads", On(eight)}};
  }
};

TEST(MapCsvPieces, JoinToEveryCellsTextInOrderForAnyLoop) {
  const auto map = Fixture();
  const std::string expected = CellByCell(*map);
  ASSERT_NE(expected.find(",0,-0,"), std::string::npos) << "the fixture has no -0 beside a 0";
  EXPECT_EQ(expected.rfind("100,", 0), 0u);
  EXPECT_EQ(MapCsvText(*map), expected);
  Loops loops;
  for (const auto& [name, loop] : loops.All()) {
    SCOPED_TRACE(name);
    std::string joined;
    std::atomic<int> inside{0};
    int pieces = 0;
    MapCsvPieces(
        *map,
        [&](std::string_view piece) {
          EXPECT_EQ(inside.fetch_add(1), 0) << "two pieces handed on at once";
          EXPECT_TRUE(!piece.empty() && piece.back() == '\n') << "a piece that is not whole lines";
          joined.append(piece);
          ++pieces;
          inside.fetch_sub(1);
          return true;
        },
        loop);
    EXPECT_EQ(joined, expected);
    EXPECT_GT(pieces, 1) << "the text was not handed on in pieces";
  }
}

TEST(MapCsvPieces, HandOnNothingAfterThePieceTheFileRefused) {
  const auto map = Fixture();
  const std::string expected = CellByCell(*map);
  Loops loops;
  for (const auto& [name, loop] : loops.All()) {
    for (const int refused : {1, 3}) {
      SCOPED_TRACE(std::string(name) + ", piece " + std::to_string(refused) + " refused");
      std::string taken;
      int calls = 0;
      MapCsvPieces(
          *map,
          [&](std::string_view piece) {
            ++calls;
            if (calls == refused) return false;
            taken.append(piece);
            return true;
          },
          loop);
      EXPECT_EQ(calls, refused) << "pieces handed on after a refused one";
      EXPECT_EQ(taken, expected.substr(0, taken.size())) << "the pieces before it are not the text's beginning";
    }
  }
}

}  // namespace
}  // namespace dbsf
