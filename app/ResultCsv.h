// The text files of the results, shared by the command line and the windows: the BSF map and the
// spectrum as CSV, every number in the shortest form that reads back as the same double, and the
// quoting of a text cell.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "DataTables.h"
#include "NumberText.h"
#include "Physics.h"

namespace dbsf {

// A CSV cell for output, quoted (RFC 4180) when it holds a comma, a quote or a line end.
std::string CsvCell(std::string_view text);

// RelBsfMap as 201 lines of 201 values, line i = x index, column j = y index.
void WriteMapCsv(std::ostream& out, const RelBsfMapArray& map);
// bin,energy_keV,spectrum,dose_weight for bins 1..300.
void WriteSpectrumCsv(std::ostream& out, const BinArray& spectrum, const BinArray& doseWeight);

}  // namespace dbsf
