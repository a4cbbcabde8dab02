#include "MapDisplay.h"

#include <cmath>

#include "NumberText.h"

namespace dbsf::display {

namespace {
// Lower bounds of classes 1 to 11; every test is strictly greater-than.
constexpr std::array<double, 11> kClassLowerBounds = {99, 98, 96, 94, 92, 90, 88, 86, 84, 82, 80};
constexpr std::array<Rgb, 12> kClassColours = {{
    {255, 0, 255},    // magenta
    {255, 0, 0},      // red
    {255, 192, 0},    // orange
    {255, 255, 0},    // yellow
    {146, 208, 80},   // light green
    {0, 176, 80},     // green
    {0, 176, 240},    // light blue
    {0, 112, 192},    // blue
    {112, 48, 160},   // purple
    {126, 126, 126},  // grey
    {200, 200, 200},  // light grey
    {0, 0, 0},        // black
}};
}  // namespace

int ColourClassOf(double v) {
  for (int k = 0; k < static_cast<int>(kClassLowerBounds.size()); ++k) {
    if (v > kClassLowerBounds[k]) return k + 1;
  }
  return 12;
}

Rgb ColourOfClass(int colourClass) {
  if (colourClass < 1 || colourClass > 12) return kClassColours[11];
  return kClassColours[colourClass - 1];
}

const std::array<LegendEntry, 11>& LegendEntries() {
  static const std::array<LegendEntry, 11> entries = {{
      {"Label16", "99 -100", 34, 0},
      {"Label17", "98 - 99", 40, 24},
      {"Label18", "96 - 98", 40, 48},
      {"Label19", "94 - 96", 40, 72},
      {"Label14", "92 - 94", 40, 100},
      {"Label20", "90 - 92", 40, 128},
      {"Label21", "88 - 90", 40, 152},
      {"Label22", "86 - 88", 40, 176},
      {"Label32", "84 - 86", 40, 200},
      {"Label33", "82 - 84", 40, 224},
      {"Label13", "80 - 82", 40, 248},
  }};
  return entries;
}

namespace {
constexpr double kPixelsPerMm = kMapPixels / (2 * kMapHalfSpan_mm);  // 501 / 500
}

int MapColumnOf(double x_mm) { return static_cast<int>(std::floor((x_mm + kMapHalfSpan_mm) * kPixelsPerMm)); }
int MapRowOf(double y_mm) { return static_cast<int>(std::floor((kMapHalfSpan_mm - y_mm) * kPixelsPerMm)); }

float MapXOfColumn(int column) { return static_cast<float>((column - 250) / kPixelsPerMm); }
float MapYOfRow(int row) { return static_cast<float>((250 - row) / kPixelsPerMm); }

int LegendColumnOf(double x) { return static_cast<int>(std::floor(x * kLegendWidth_px / 100.0)); }
int LegendRowOf(double y) { return static_cast<int>(std::floor(y * kLegendHeight_px / 110.0)); }

int MapIndexOf(float mm) {
  // rint rounds in the current rounding mode, which is to nearest, halves to even.
  return static_cast<int>(std::rint(std::fabs(static_cast<double>(mm))));
}

Readout ReadoutAt(float x_mm, float y_mm, double halfFieldMm, double centralBsf, const RelBsfMapArray& map) {
  Readout out;
  const double x = x_mm;
  const double y = y_mm;
  if (!(std::fabs(x) < halfFieldMm && std::fabs(y) < halfFieldMm)) return out;
  out.i = MapIndexOf(x_mm);
  out.j = MapIndexOf(y_mm);
  if (out.i >= kMapSize || out.j >= kMapSize) return Readout{};  // only past a 200 mm half side
  out.inside = true;
  out.x = FormatFixed(x, 0);
  out.y = FormatFixed(y, 0);
  out.bsf = FormatFixed(0.01 * centralBsf * map[out.i][out.j], 3);
  return out;
}

}  // namespace dbsf::display
