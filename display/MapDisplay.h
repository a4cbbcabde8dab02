// The pure pieces of the distribution window, without Qt: the colour classes of the map and the
// legend, the pixel <-> millimetre mapping of the map picture and of the legend picture, and the
// mouse read-out (cross-hair limit, map index, the three read-out texts).
//
// The map picture's drawing area is 501 x 501 pixels for 500 mm (-250 to +250, y upwards), so a
// millimetre is 1.002 pixels. A point at x mm lands in the pixel whose area contains it; a pixel
// reports the millimetres of its centre. Pixel 250 is the beam axis in both directions, and the
// mapping is symmetric about it, so the four mirrored quadrants of the map line up exactly.
#pragma once

#include <array>
#include <string>

#include "Distribution.h"

namespace dbsf::display {

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Class 1 (v > 99, magenta) to 11 (v > 80, light grey); 12 (black) for anything else, NaN included.
int ColourClassOf(double relativeBsf_percent);
Rgb ColourOfClass(int colourClass);

struct LegendEntry {
  const char* name;  // the label's control name
  const char* text;  // its caption
  int left_px;       // left edge inside the legend's drawing area
  int top_px;        // top edge inside the legend's drawing area
};
// The labels beside legend bands 0 to 10 (classes 1 to 11), from the top.
const std::array<LegendEntry, 11>& LegendEntries();

inline constexpr int kMapPixels = 501;        // the map picture's drawing area, both directions
inline constexpr double kMapHalfSpan_mm = 250;

int MapColumnOf(double x_mm);  // may lie outside 0..500 for points off the picture
int MapRowOf(double y_mm);
float MapXOfColumn(int column);  // the millimetres of the pixel centre, single precision
float MapYOfRow(int row);

inline constexpr int kLegendWidth_px = 93;
inline constexpr int kLegendHeight_px = 269;
int LegendColumnOf(double x);  // legend units: x 0..100 across, y 0..110 downwards
int LegendRowOf(double y);

// |mm| rounded to the nearest whole number, halves to even: the map index under the pointer.
int MapIndexOf(float mm);

struct Readout {
  bool inside = false;  // the cross-hair is shown and the three texts are set
  int i = 0;            // map indexes read (valid when inside)
  int j = 0;
  std::string x;        // "###0"
  std::string y;        // "###0"
  std::string bsf;      // "0.000": 0.01 x CentralBsf x RelBsfMap(i, j)
};
// Inside means |x| < halfFieldMm and |y| < halfFieldMm, both strictly.
Readout ReadoutAt(float x_mm, float y_mm, double halfFieldMm, double centralBsf, const RelBsfMapArray& map);

}  // namespace dbsf::display
