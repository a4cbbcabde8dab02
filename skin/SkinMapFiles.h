// The skin-dose map as files: CSV (one line per skin point with its coordinates), NumPy's .npy
// (rows along y, columns as the map's), and a PNG picture with a colour bar in Gy and the peak
// marked (libpng). Each returns the file's bytes; the front end writes them where it is told.
#pragma once

#include <string>

#include "SkinDoseMap.h"

namespace dbsf::skin {

// "u_cm,x_cm,y_cm,z_cm,dose_gy" and one line per point, rows of y in turn; u is the map's column
// coordinate (x on the plane, the arc length from the posterior midline on the cylinder).
std::string SkinMapCsv(const SkinMap& map);

// NPY format 1.0: little-endian doubles of shape (rows, columns), C order.
std::string SkinMapNpy(const SkinMap& map);

// The map with the head at the top (the patient's left on the right of a plane map, the unrolled
// circumference from left to right on the cylinder), a colour bar from 0 to the peak with its
// values in Gy, and a cross at the peak.
std::string SkinMapPng(const SkinMap& map);

// The colour of a fraction 0..1 of the peak (the viridis scale's five anchors, linear between).
struct Rgb {
  unsigned char r = 0, g = 0, b = 0;
};
Rgb DoseColour(double fraction);

}  // namespace dbsf::skin
