// The validation of the shipped data, kept with the data as a markdown report.
//
// Pipeline: (1) the mass energy-absorption coefficients of this project's method against NIST SRD
// 126 for water, dry air and ICRU four-component tissue; (2) circular-field ring sums of the shipped
// differential-BSF table, with the inverse-square weight of a point source, against published
// monoenergetic backscatter factors (Poludniowski, Omar and Andreo, Calculating X-ray Tube Spectra,
// CRC Press 2022, chapter 9, PENELOPE; water phantom, water kerma), and the same sums from a
// separate Monte Carlo run in water scored as water kerma at the published energies, which
// separates the transport from the choice of phantom and kerma medium; (3) the divergent-beam
// (point-source) BSF: the shipped point-source table and independent point-source runs in water and
// tissue against the same published values, the dependence on the source distance, the
// interpolation in 1 / FSD measured against direct values at distances between the nodes, and the
// statistics of every shipped sum; (4) the beam-centre BSF of the calculator for typical beams, both
// the design's and the point-source one, with their half-value layers.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "DataTables.h"
#include "FieldBsf.h"
#include "PointSourceTables.h"

namespace dbsf::tools {

inline constexpr const char* kStatisticsFileName = "dBSF-SkinDose-SoftPhantom-stats.dat";
inline constexpr const char* kWaterRunFileName = "dBSF-Water-validation.dat";  // in share/validation/
// The shipped table's own phantom and kerma, run at the published energies: isolates the energy interpolation.
inline constexpr const char* kTissueRunFileName = "dBSF-Tissue-validation.dat";  // in share/validation/
inline constexpr const char* kReportFileName = "VALIDATION.md";
inline constexpr double kReferenceFsd_cm = 100.0;

// NIST SRD 126 mass energy-absorption coefficients, cm2/g.
struct NistMuEnRow {
  double E_keV;
  double water, air, tissue;
};
const std::array<NistMuEnRow, 8>& NistMuEnTable();

// Published monoenergetic BSF (water phantom, water kerma, SSD 100 cm) for circular fields of
// diameter 10, 20 and 30 cm.
struct PublishedBsfRow {
  double E_keV;
  std::array<double, 3> bsf;
};
inline constexpr std::array<double, 3> kPublishedDiameters_cm = {10, 20, 30};
const std::array<PublishedBsfRow, 3>& PublishedBsfTable();

// 1 + sum over the rings whose mid-radius (r - 0.5 mm) lies below d / 2 of w(r) dBSF(r), with
// w = FSD^2 / (FSD^2 + rho^2); ringDbsf indexed by ring 1..300.
double CircularFieldBsf(const RingArray& ringDbsf, double diameter_cm, double fsd_cm);
// The same at energy E from the table, linear in energy between the grid energies.
double CircularFieldBsfAtEnergy(const DataTables& tables, double E_keV, double diameter_cm, double fsd_cm);

// A ring table of any number of energy columns as the generator writes it (header line, then
// records r, v1 .. vn). Absent when the file cannot be read or is short.
std::optional<std::vector<RingArray>> ReadRingColumns(const std::string& path, int columns);

// "MuEn-Air.dat": header line, then 300 records of E and mu_en/rho. Absent when unreadable.
std::optional<BinArray> ReadMuEnAir(const std::string& path);

// Point-source runs in share/validation/: independent of the shipped table (another seed), at the
// published energies, FSD 50 and 100 cm, each composed with the pencil-beam run of its medium.
inline constexpr const char* kWaterPointSourceRunFileName = "dBSF-Water-PointSource-validation.dat";
inline constexpr const char* kTissuePointSourceRunFileName = "dBSF-Tissue-PointSource-validation.dat";
// The interpolation check: nodes (with the parallel beam, "inf") and distances between them, all on
// the same histories, in share/validation/.
inline constexpr const char* kInterpolationNodesFileName = "dBSF-SkinDose-PointSource-interpolation.dat";
inline constexpr const char* kInterpolationCheckFileName = "dBSF-SkinDose-PointSource-interpolation-check.dat";
inline constexpr const char* kPointSourceStatisticsFileName = "dBSF-SkinDose-PointSource-stats.dat";

// A point-source file of the generator: the distances ("inf" allowed) and, per distance, one ring
// column per energy of its header. Absent when unreadable or short.
struct PointSourceRun {
  std::string header;
  std::vector<double> energies_keV;
  std::vector<double> fsd_cm;
  std::vector<std::vector<RingArray>> columns;  // [distance][energy]
};
std::optional<PointSourceRun> ReadPointSourceRun(const std::string& path);

// 1 + the sum over the rings whose mid-radius lies below d / 2 (no weight: a point-source column).
double CircularFieldSum(const RingArray& ringDbsf, double diameter_cm);

// The calculator's point-source BSF of a field for a single energy E (linear in energy between the
// grid energies) at distance fsd_cm, from the shipped tables; NaN when the distance is refused.
double PointSourceFieldBsfAtEnergy(const PointSourceTables& ps, const DataTables& tables, const Field& field,
                                   double fsd_cm, double E_keV);

// The interpolation check of share/validation/ (validationDir ends in '/'): for each distance of
// the check file, the largest |interpolated / direct - 1| over its energies and the fields (circles
// of 10, 20, 30 cm, squares of 10 to 40 cm), by the calculator's piecewise quadratic interpolation
// in 1/FSD over the run's nodes and by linear interpolation between the two neighbouring nodes.
// Absent when the files are missing or at different energies.
struct InterpolationCheck {
  double fsd_cm;
  double quadratic, linear;
};
struct InterpolationChecksResult {
  std::size_t nodes = 0;  // finite distances (the parallel beam besides)
  std::vector<double> energies_keV;
  std::vector<InterpolationCheck> at;
};
std::optional<InterpolationChecksResult> InterpolationChecks(const std::string& validationDir);

// A typical beam of the report and what the calculator gives for it.
struct TypicalBeam {
  double kV;
  double addedAl_mm;  // besides the default 2.5 mm Al inherent filtration
  std::array<double, 3> bsf{};  // square fields 10, 20, 30 cm at FSD 100 cm
  std::array<double, 3> pointSourceBsf{};  // the same by the point-source table (NaN when absent)
  std::optional<double> hvl1_mmAl, hvl2_mmAl, meanEnergy_keV;
};
std::vector<TypicalBeam> TypicalBeams(const DataTables& tables, const std::optional<BinArray>& muEnAir,
                                      const PointSourceTables* pointSource = nullptr);

// Section 3 of the report: the divergent beam (point-source table, validation runs, interpolation,
// statistics).
std::string PointSourceSection(const std::string& shareDir, const DataTables& tables, const Status& pointSourceStatus,
                               const std::optional<PointSourceTables>& pointSource);

// The whole report for the data folder `shareDir`.
std::string ValidationReport(const std::string& shareDir);

}  // namespace dbsf::tools
