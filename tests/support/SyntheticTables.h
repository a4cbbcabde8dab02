// Smooth synthetic data tables for tests, and writers of the two data files.
//
// The tables are made from closed formulas (power laws with a tungsten-like K edge for the
// attenuation, an exponential fall-off over the rings for the differential BSF), so a test can
// derive expected values independently. Values are written with 17 significant digits and so read
// back bit for bit.
#pragma once

#include <string>

#include "DataTables.h"
#include "Physics.h"

namespace dbsf::testing {

// GridEnergy built; DiffBsf(k, r) = 0.16 (1 + E_k / 40) exp(-(r - 0.5) / (40 + E_k)) / (40 + E_k), whose
// ring sums 1 + sum over r rise from 1.16 (1 keV) to 1.60 (150 keV), inside the range a real phantom
// gives; mu values as documented in the .cpp; every filled entry is positive and finite.
DataTables MakeSyntheticTables();

// Writes both files into `directory` in the shipped layout (one record per line, blank separated).
void WriteDataFiles(const DataTables& tables, const std::string& directory,
                    const std::string& header = "synthetic differential BSF table for tests");

// The window's default settings in internal units (75 kV, 12 degrees, 2.5 + 1.0 mm Al, no Cu,
// FID 100, thickness 20, FSD 80 cm, constant potential), typed-in values times 0.1 for the filters.
CalculationSettings DefaultCalculationSettings();

// A fresh, empty folder under the system's temporary folder, named after `tag`.
std::string MakeTempDirectory(const std::string& tag);

}  // namespace dbsf::testing
