// The text files of the results, shared by the command line and the windows: the BSF map and the
// spectrum as CSV, every number in the shortest form that reads back as the same double, and the
// quoting of a text cell.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "BeamCalculation.h"
#include "DataTables.h"
#include "NumberText.h"
#include "Physics.h"

namespace dbsf {

// A CSV cell for output, quoted (RFC 4180) when it holds a comma, a quote or a line end.
std::string CsvCell(std::string_view text);

// RelBsfMap as 201 lines of 201 values, line i = x index, column j = y index.
void WriteMapCsv(std::ostream& out, const RelBsfMapArray& map);
// The same text as one string, and in pieces of at most 40 KB (8 lines) handed to `put` in order
// until it returns false, for a file written without holding the text. The pieces are formatted
// through `loop`, on several threads if it has them, and `put` is called from whichever thread
// finds the next piece ready, never from two at once; the bytes are the same for any loop.
std::string MapCsvText(const RelBsfMapArray& map);
void MapCsvPieces(const RelBsfMapArray& map, const std::function<bool(std::string_view)>& put,
                  const IndexLoop& loop = {});
// The map with its beam (dbsf-cli --map-format annotated, the window's "CSV with header"): comment
// lines beginning with "# " that name the settings, the field, the beam-centre BSF, HVL1 (when
// known) and the map's method; then a first line "x_mm\y_mm,0,1,...,200" and, before each line of
// WriteMapCsv's values, the line's x in mm (the map's indexes are millimetres from the beam axis, one
// quadrant).
void WriteAnnotatedMapCsv(std::ostream& out, const RelBsfMapArray& map, const BeamCalculation& calculation,
                          std::optional<double> hvl1_mmAl, MapMethod method);
// bin,energy_keV,spectrum,dose_weight for bins 1..300.
void WriteSpectrumCsv(std::ostream& out, const BinArray& spectrum, const BinArray& doseWeight);

}  // namespace dbsf
