// Text of the differential-BSF file and of its statistics file.
//
// "dBSF-SkinDose-SoftPhantom.dat": one header line (generator version, materials, thickness,
// histories, seed, cutoff, xraylib version), then one record per ring r = 1..300: r and the
// dBSF of that ring at each energy of the run, "%.8e" separated by blanks.
// The statistics file: one header line; "#"-led section lines; per ring r the relative standard
// error (1 sigma) of dBSF(E, r) at each energy; then per R the relative standard error of the sum
// over rings 1..R.
//
// The point-source file (one file for every source distance of a run): one header line, then the
// number M of source distances and the M distances in cm, increasing; then, for each distance in
// that order, one record per ring r = 1..300: r and D(E, r; FSD) at each energy of the run. Its
// statistics file has the two sections above for each distance in turn, each "#" line naming it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Transport.h"

namespace dbsf::tools {

inline constexpr const char* kGeneratorVersion = "dbsf_make_dbsf 1.0";

struct RunDescription {
  std::string phantom;  // material name
  std::string scoring;  // material whose mu_en is scored
  double density_g_cm3 = 1.0;
};

std::string RunHeader(const RunSettings& s, const RunDescription& d);
std::string DbsfFileText(const RunResult& r, const RunSettings& s, const RunDescription& d);
std::string StatisticsFileText(const RunResult& r, const RunSettings& s, const RunDescription& d);

// A pencil-beam table as written by DbsfFileText, with the absolute standard errors from its
// statistics file (BASE-stats.dat beside BASE.dat).
struct ParallelTable {
  std::string header;
  std::vector<double> energies_keV;
  std::vector<std::vector<double>> dbsf, ringAbsError, sumAbsError;  // [energy][r], r = 1..300
};
// Absent, with the reason in `why`, when either file cannot be read or does not have the form above.
std::optional<ParallelTable> ReadParallelTable(const std::string& datPath, std::string& why);

// D(FSD) = the pencil beam's dBSF + (point source at FSD - point source, parallel beam): the
// control-variate estimate of RunPointSource; the two parts are independent, so their errors add in
// quadrature. A value below 0 (0 within its statistics) is written as 0.
RunResult AddParallel(const RunResult& minusParallel, const ParallelTable& parallel);

// `parallel`: the header of the pencil-beam table added to the differences, or empty for a plain run.
std::string PointSourceHeader(const RunSettings& s, const RunDescription& d, const std::vector<double>& fsd_cm,
                              const std::string& parallel = {});
std::string PointSourceFileText(const std::vector<RunResult>& r, const RunSettings& s, const RunDescription& d,
                                const std::vector<double>& fsd_cm, const std::string& parallel = {});
std::string PointSourceStatisticsText(const std::vector<RunResult>& r, const RunSettings& s, const RunDescription& d,
                                      const std::vector<double>& fsd_cm, const std::string& parallel = {});

// Two or more point-source files (each with its statistics file) of runs at the same energies, as
// one: the distances of all, increasing, each block of records and of statistics copied as its run
// wrote it (so the numbers are those of the runs, digit for digit); the header names the distances
// and then, for each run, its distances and its own header in brackets. Absent, with the reason in
// `why`, when a file cannot be read, is not of that form, or two runs share a distance or differ in
// their energies.
struct JoinedPointSourceFiles {
  std::string table, statistics;
};
std::optional<JoinedPointSourceFiles> JoinPointSourceFiles(const std::vector<std::string>& datPaths, std::string& why);

}  // namespace dbsf::tools
