// The windows' pure pieces, without Qt: the map's colour classes, the pixel <-> millimetre mapping,
// the mouse read-out and the progress text.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "MapDisplay.h"
#include "NumberText.h"
#include "ProgressText.h"

namespace dbsf {
namespace {

TEST(MapDisplay, ColourClassesAtTheirBoundaries) {
  const struct {
    double v;
    int colourClass;
    display::Rgb rgb;
  } rows[] = {
      {100, 1, {255, 0, 255}},     {250, 1, {255, 0, 255}},       {99.0000001, 1, {255, 0, 255}},
      {99, 2, {255, 0, 0}},        {98, 3, {255, 192, 0}},        {96.5, 3, {255, 192, 0}},
      {96, 4, {255, 255, 0}},      {93, 5, {146, 208, 80}},       {91, 6, {0, 176, 80}},
      {89, 7, {0, 176, 240}},      {87, 8, {0, 112, 192}},        {85, 9, {112, 48, 160}},
      {83, 10, {126, 126, 126}},   {81, 11, {200, 200, 200}},     {80.0000001, 11, {200, 200, 200}},
      {80, 12, {0, 0, 0}},         {0, 12, {0, 0, 0}},            {-5, 12, {0, 0, 0}},
      {std::nan(""), 12, {0, 0, 0}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(display::ColourClassOf(row.v), row.colourClass);
    EXPECT_TRUE(display::ColourOfClass(row.colourClass) == row.rgb);
  }
}

TEST(MapDisplay, PixelsAndMillimetresMapSymmetricallyAboutTheAxis) {
  // 501 pixels for 500 mm; pixel 250 is the axis; by hand: (250 + x) x 501 / 500, rounded down.
  const struct {
    double mm;
    int column;
  } rows[] = {{0, 250}, {1, 251}, {-1, 249}, {100, 350}, {-100, 150}, {200, 450}, {-200, 50}, {-250, 0}, {249.9, 500}};
  for (const auto& row : rows) {
    EXPECT_EQ(display::MapColumnOf(row.mm), row.column);
    EXPECT_EQ(display::MapRowOf(-row.mm), row.column);
  }
  // Pixel centres: (column - 250) x 500 / 501 mm.
  EXPECT_FLOAT_EQ(display::MapXOfColumn(250), 0.0f);
  EXPECT_FLOAT_EQ(display::MapXOfColumn(400), float(150 * 500.0 / 501));
  EXPECT_FLOAT_EQ(display::MapYOfRow(100), float(150 * 500.0 / 501));
  EXPECT_FLOAT_EQ(display::MapXOfColumn(0), float(-250 * 500.0 / 501));
  for (int column = 0; column < display::kMapPixels; ++column) EXPECT_EQ(display::MapColumnOf(display::MapXOfColumn(column)), column);
}

TEST(MapDisplay, ReadOutRoundsHalvesToEvenAndStopsAtTheFieldEdge) {
  // A map whose entries all differ, so that every index read shows.
  auto map = std::make_unique<RelBsfMapArray>();
  for (int i = 0; i < kMapSize; ++i)
    for (int j = 0; j < kMapSize; ++j) (*map)[i][j] = 50 + 0.2 * i + 0.001 * j;
  const double bsf = 1.25;
  const struct {
    float x, y;
    double half;
    bool inside;
    int i, j;
    const char *tx, *ty;
  } rows[] = {
      {0.5f, 0, 150, true, 0, 0, "1", "0"},      {1.5f, 0, 150, true, 2, 0, "2", "0"},
      {2.5f, 0, 150, true, 2, 0, "3", "0"},      {-2.5f, -1.5f, 150, true, 2, 2, "-3", "-2"},
      {-30, 40, 150, true, 30, 40, "-30", "40"}, {30, -40, 150, true, 30, 40, "30", "-40"},
      {149.7f, 0, 150, true, 150, 0, "150", "0"}, {150, 0, 150, false, 0, 0, "", ""},
      {0, -150, 150, false, 0, 0, "", ""},       {49.6f, 49.4f, 50, true, 50, 49, "50", "49"},
      {199.9f, 199.9f, 200, true, 200, 200, "200", "200"}, {-0.3f, 0.2f, 50, true, 0, 0, "0", "0"},
  };
  for (const auto& row : rows) {
    const display::Readout r = display::ReadoutAt(row.x, row.y, row.half, bsf, *map);
    EXPECT_EQ(r.inside, row.inside);
    if (!row.inside) continue;
    EXPECT_EQ(r.i, row.i);
    EXPECT_EQ(r.j, row.j);
    EXPECT_EQ(r.x, row.tx);
    EXPECT_EQ(r.y, row.ty);
    EXPECT_EQ(r.bsf, FormatFixed(0.01 * bsf * (50 + 0.2 * row.i + 0.001 * row.j), 3));
  }
}

// For the 10 x 10 cm field, T = 51 x 52 / 2 = 1326: just below 100 after the first point, 50 at the
// half, 0 at the last point (then still being computed); 99.5 exactly (n = 1 of 200) rounds up.
TEST(ProgressText, IsTheRemainingShareInWholePercent) {
  EXPECT_EQ(display::ProgressText(1, 1326), "100");  // 100 - 100 / 1326 = 99.92
  EXPECT_EQ(display::ProgressText(663, 1326), "50");
  EXPECT_EQ(display::ProgressText(664, 1326), "50");  // 49.92
  EXPECT_EQ(display::ProgressText(1326, 1326), "0");
  EXPECT_EQ(display::ProgressText(1, 200), "100");    // 99.5, halves away from zero
  EXPECT_EQ(display::ProgressText(2, 200), "99");
}

}  // namespace
}  // namespace dbsf
