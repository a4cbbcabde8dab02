// The text files of the results, shared by the command line and the windows: the BSF map and the
// spectrum as CSV, every number in full precision.
#pragma once

#include <ostream>
#include <string>

#include "DataTables.h"
#include "Physics.h"

namespace dbsf {

// %.17g: the shortest form that is certain to read back as the same double.
std::string FullPrecision(double value);

// RelBsfMap as 201 lines of 201 values, line i = x index, column j = y index.
void WriteMapCsv(std::ostream& out, const RelBsfMapArray& map);
// bin,energy_keV,spectrum,dose_weight for bins 1..300.
void WriteSpectrumCsv(std::ostream& out, const BinArray& spectrum, const BinArray& doseWeight);

}  // namespace dbsf
