// The optional divergent-beam table: differential BSF of a point source, per source distance.
//
// "dBSF-SkinDose-PointSource.dat": line 1 a header of free text; then the number M of source
// distances (a whole number, 1 to kMaxPointSourceDistances), the M distances in cm (finite, above 0,
// strictly increasing); then for each distance in that order 300 records of 32 values: the ring
// number r (checked: 1, 2, ... 300) and D(E, r; FSD) at the 31 grid energies of DiffBsf. The values
// are one stream separated by commas and/or white space, as in the other files, and nothing may
// follow the last block but blanks. Each block's ring sums are bounded as the parallel table's
// (RingSumPossible), and from 30 to 100 keV they must not fall from one distance to the next nor,
// given the parallel table, exceed its sums.
//
// D(E, r; FSD) is what ring r of the entrance surface, irradiated by a point source at distance FSD
// above the point of interest, adds to the BSF there: the beam-centre BSF of a field is 1 + the sum
// over the rings of their in-field share times D, with no further inverse-square factor (the
// divergence of the beam with depth, its oblique entry and the fall-off of the fluence are in D).
// The parallel table DiffBsf is the limit FSD -> infinity.
//
// A folder without the file is not an error: there is then no point-source BSF.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "DataTables.h"

namespace dbsf {

inline constexpr const char* kPointSourceFileName = "dBSF-SkinDose-PointSource.dat";
inline constexpr int kMaxPointSourceDistances = 16;

struct PointSourceTables {
  std::vector<double> Fsd_cm;        // increasing
  std::vector<RingTable> DiffBsfAt;  // one table per distance, in the order of Fsd_cm
};

// Reads the whole file; `tables` is changed only when every value was read and checked. A failure
// names the file, the place (distance list, or distance, ring and value position) and the cause.
// `parallel`, when given, is the parallel-beam table the sums may not exceed.
Status ReadPointSourceFile(const std::string& path, PointSourceTables& tables, const DataTables* parallel = nullptr);

// Reads kPointSourceFileName from `directory` (empty: the current folder). No such file: success
// with `tables` empty. A file that is there but cannot be read or is broken: the reader's failure,
// `tables` unchanged.
Status LoadPointSourceTables(const std::string& directory, std::optional<PointSourceTables>& tables,
                             const DataTables* parallel = nullptr);

// LoadPointSourceTables in two steps, so that the file can be read while the parallel table is:
// ReadPointSourceFolder reads the file and makes every check that needs no other distance's block
// nor the parallel table; FinishPointSourceFolder makes the checks across the distances and against
// `parallel`, and gives LoadPointSourceTables's result. The first step's failure is given by the
// second, so a caller that reads other files meanwhile can report their failures first, as when
// the files are read one after the other.
struct PointSourceValues {
  PointSourceTables tables;
  std::vector<GridArray> ringSums;  // per distance: 1 + the sum over the rings at each grid energy
};
struct PointSourceRead {
  std::string path;
  bool present = false;  // false: no such file
  Status status;         // the failure of the first step
  PointSourceValues values;
};
PointSourceRead ReadPointSourceFolder(const std::string& directory);
Status FinishPointSourceFolder(PointSourceRead&& read, const DataTables* parallel,
                               std::optional<PointSourceTables>& tables);

}  // namespace dbsf
