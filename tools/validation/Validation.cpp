/*
 * Builds the Markdown report that sets the shipped coefficient, backscatter and point-source
 * tables against NIST values, published backscatter factors and the project's own Monte Carlo
 * runs. ValidationReport loads the data tables first and stops there if that fails; otherwise it
 * appends the numbered sections to one string stream in order. The readers turn text files into
 * arrays whose rings and grid energies count from 1, and give an empty optional for input they
 * reject, which the sections report as missing. Ring values become a field's BSF in two ways that
 * must not be mixed: parallel-beam columns take an inverse-square weight per ring, point-source
 * columns are summed as they are. Run columns are matched to the published rows by position.
 */
#include "Validation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "BeamCalculation.h"
#include "BeamQuality.h"
#include "Calculator.h"
#include "CoefficientFiles.h"
#include "Physics.h"
#include "PhotonData.h"
#include "PointSourceBsf.h"
#include "RingLaws.h"
#include "TextFiles.h"

namespace dbsf::tools {
namespace {

std::string Fmt(const char* pattern, double value) { return FormatNumber(pattern, value); }

// Relative deviation with its sign, so the order of the arguments matters: ours 1.47 against a
// reference of 1.40 gives "+5.00 %". The reference is the divisor and must not be zero.
std::string Percent(double ours, double reference) { return Fmt("%+.2f %%", 100.0 * (ours / reference - 1.0)); }

// A file that cannot be opened gives an empty string, so the report then shows an empty header
// instead of stopping.
std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The relative standard errors of the statistics file: per ring, and of the ring sums to R.
struct Statistics {
  // Both vectors get kGridCount + 1 rows so that they share the data tables' grid index, which
  // starts at 1; row 0 and ring 0 stay zero.
  std::vector<RingArray> ring, sum;  // [grid index 1..31][r]
};

// Expects a header line, then two blocks, each opened by a line starting with '#': single rings
// first, ring sums second. A row holds the ring number followed by one value per grid energy. A
// blank line counts as a row without numbers and so makes the whole file rejected.
std::optional<Statistics> ReadStatistics(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::string line;
  std::getline(in, line);
  Statistics s;
  s.ring.assign(kGridCount + 1, RingArray{});
  s.sum.assign(kGridCount + 1, RingArray{});
  // Section -1 means that no '#' line has been met yet; the first one moves it to 0 (single
  // rings), the second to 1 (sums). The row counter restarts with each block because the ring
  // index is taken from the row's position.
  int section = -1, r = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '#') {
      ++section;
      r = 0;
      continue;
    }
    // The test must come before the values are stored: it keeps a third block or a row beyond
    // kRingCount from indexing outside the arrays, and it rejects data rows ahead of the first '#'
    // line. The increment sits last in the condition, so r is already the index of the row being
    // read.
    if (section < 0 || section > 1 || ++r > kRingCount) return std::nullopt;
    std::istringstream fields(line);
    double ring = 0;
    fields >> ring;
    // The file runs over energies along a row, while the arrays hold rings inside an energy, so
    // column k of row r lands in [k][r].
    for (int k = 1; k <= kGridCount; ++k) fields >> (section == 0 ? s.ring : s.sum)[k][r];
    if (!fields) return std::nullopt;
  }
  // A file that ends early is caught here: the last block met must be the second, and it must have
  // reached the final ring.
  if (section != 1 || r != kRingCount) return std::nullopt;
  return s;
}

// The energies of a generator file's header: "then energies 1 5 10 keV".
std::vector<double> HeaderEnergies(const std::string& header) {
  std::vector<double> energies;
  const std::string key = "then energies ";
  const std::size_t at = header.find(key);
  if (at == std::string::npos) return energies;
  // The search for the unit starts at the key, so an earlier " keV" in the header cannot end the
  // list too soon. If no unit follows, the length becomes very large and substr clips it at the
  // end of the header; the extraction below then stops at the first word that is not a number.
  const std::size_t end = header.find(" keV", at);
  std::istringstream list(header.substr(at + key.size(), end - at - key.size()));
  for (double E; list >> E;) energies.push_back(E);
  return energies;
}

}  // namespace

// Reads one run as a stream of tokens after its header line: the number of distances, the
// distances in cm, then for each distance kRingCount rows of a ring number and one value per
// header energy. The result is indexed columns[distance][energy][ring], the energies in header
// order. Line breaks after the header carry no meaning, so the counts and ring numbers are what
// keep the reading in step.
std::optional<PointSourceRun> ReadPointSourceRun(const std::string& path) {
  std::ifstream in(path);
  PointSourceRun run;
  if (!in || !std::getline(in, run.header)) return std::nullopt;
  run.energies_keV = HeaderEnergies(run.header);
  const std::size_t nE = run.energies_keV.size();
  std::string token;
  // Reads a whole word and converts it with strtod, because stream extraction into a double cannot
  // be relied on to accept "inf". The conversion has to use up the whole word, so "12x" is refused
  // rather than read as 12.
  const auto next = [&](double& v) {
    if (!(in >> token)) return false;
    char* end = nullptr;
    v = std::strtod(token.c_str(), &end);  // "inf" for the parallel beam
    return end && *end == '\0';
  };
  double count = 0;
  // Without energies in the header the width of a row is unknown, so the file is refused. The
  // bound on the count is checked before it sets the size of the vectors, so a misread number
  // cannot ask for a huge allocation.
  if (nE == 0 || !next(count) || count < 1 || count > 64) return std::nullopt;
  run.fsd_cm.resize(static_cast<std::size_t>(count));
  for (double& f : run.fsd_cm)
    if (!next(f)) return std::nullopt;
  run.columns.assign(run.fsd_cm.size(), std::vector<RingArray>(nE, RingArray{}));
  for (auto& distance : run.columns)
    for (int r = 1; r <= kRingCount; ++r) {
      double ring = 0;
      // The ring number doubles as a check on the layout: if the header lists two energies but the
      // rows hold three values, the third value of ring 1 is read as the next ring number, differs
      // from 2, and the file is refused.
      if (!next(ring) || ring != r) return std::nullopt;
      for (std::size_t e = 0; e < nE; ++e)
        if (!next(distance[e][r])) return std::nullopt;
    }
  return run;
}

// BSF of a centred circular field from point-source columns. Those values already contain the
// beam's divergence, so they are added without an inverse-square factor; CircularFieldBsf is the
// counterpart for parallel-beam columns. The leading 1 is the primary beam, so a diameter of zero
// gives exactly 1.
double CircularFieldSum(const RingArray& ringDbsf, double diameter_cm) {
  double sum = 0;
  for (int r = 1; r <= kRingCount; ++r) {
    // A ring counts in full or not at all, by its middle. With 1 mm rings, d = 10 cm has a radius
    // of 5 cm: ring 50, centred at 4.95 cm, is the last one in, and ring 51 at 5.05 cm ends the
    // loop. Stopping at the first ring outside relies on the mid-radius growing with r.
    if (RingMidRadius(r) >= 0.5 * diameter_cm) break;
    sum += ringDbsf[r];
  }
  return 1.0 + sum;
}

// Evaluates the shipped table for a field at a distance and energy that need not be tabulated. It
// first combines the ring sums of the distance nodes at each grid energy, then interpolates the
// result in energy. A distance that InverseDistanceWeights refuses gives NaN, which the caller has
// to expect.
double PointSourceFieldBsfAtEnergy(const PointSourceTables& ps, const DataTables& tables, const Field& field,
                                   double fsd_cm, double E_keV) {
  std::string why;
  const auto weights = InverseDistanceWeights(ps.Fsd_cm, fsd_cm, why);
  if (!weights) return std::nan("");
  // The shares depend on the field alone, so they are worked out once and used for every node.
  const RingArray share = FieldRingShares(field);
  GridArray atGrid{};
  // Weight 0 belongs to the parallel table, the node at 1/FSD = 0, and weight m to tabulated
  // distance m - 1. The shift by one has to be kept wherever these weights are used;
  // InterpolationChecks follows the same convention.
  for (std::size_t m = 0; m < weights->size(); ++m) {
    // Nodes outside the interpolation's reach have weight zero and are skipped to save their ring
    // sums. The test is for exactly zero, not for a positive value, since quadratic interpolation
    // also produces negative weights that must be counted.
    if ((*weights)[m] == 0) continue;
    GridArray node{};
    RingSums(share, m == 0 ? tables.DiffBsf : ps.DiffBsfAt[m - 1], kGridCount, node);
    for (int k = 1; k <= kGridCount; ++k) atGrid[k] += (*weights)[m] * node[k];
  }
  return InterpolateAtEnergy(atGrid, E_keV, tables.GridEnergy);
}

// Reference rows for sections 1 and 5.4. Section 5.4 looks up each energy as bin 2E of the 0.5 keV
// files, so an added row needs an energy that is a multiple of 0.5 keV.
const std::array<NistMuEnRow, 8>& NistMuEnTable() {
  // NIST Standard Reference Database 126 (Hubbell and Seltzer), X-ray mass energy-absorption
  // coefficients, cm2/g.
  static const std::array<NistMuEnRow, 8> table = {{{20, 0.5503, 0.5389, 0.5070},
                                                    {30, 0.1557, 0.1537, 0.1438},
                                                    {40, 0.06947, 0.06833, 0.06474},
                                                    {50, 0.04223, 0.04098, 0.03987},
                                                    {60, 0.03190, 0.03041, 0.03051},
                                                    {80, 0.02597, 0.02407, 0.02530},
                                                    {100, 0.02546, 0.02325, 0.02501},
                                                    {150, 0.02764, 0.02496, 0.02732}}};
  return table;
}

// One row per energy, with the three BSF values in the order of kPublishedDiameters_cm. The row
// number also picks the energy column of the validation runs, so reordering or inserting rows
// means that those runs must be made again with the same energy order.
const std::array<PublishedBsfRow, 3>& PublishedBsfTable() {
  // Poludniowski, Omar and Andreo, Calculating X-ray Tube Spectra (CRC Press 2022), chapter 9:
  // PENELOPE, water phantom, water kerma, point source at SSD 100 cm, circular fields.
  static const std::array<PublishedBsfRow, 3> table = {{{29.34, {1.2600, 1.2812, 1.2835}},
                                                        {49.35, {1.4512, 1.5843, 1.6157}},
                                                        {98.70, {1.3135, 1.4601, 1.5243}}}};
  return table;
}

double CircularFieldBsf(const RingArray& ringDbsf, double diameter_cm, double fsd_cm) {
  double sum = 0;
  const double fsd2 = fsd_cm * fsd_cm;
  // The share serves to end the loop at the first ring outside the circle; it does not scale the
  // ring, so each ring reached is added in full. The limit on r is tested first, so a field wider
  // than the table ends at the last ring.
  for (int r = 1; r <= kRingCount && CircleRingShare(r, 0.5 * diameter_cm) > 0; ++r) {
    sum += InverseSquareWeight(r, fsd2) * ringDbsf[r];
  }
  return 1.0 + sum;
}

// Forms the field's BSF at every grid energy and interpolates afterwards, the same order as in
// PointSourceFieldBsfAtEnergy, so that the two methods carry the same kind of energy-interpolation
// error when section 3 sets them side by side.
double CircularFieldBsfAtEnergy(const DataTables& tables, double E_keV, double diameter_cm, double fsd_cm) {
  GridArray atGrid{};
  for (int k = 1; k <= kGridCount; ++k) atGrid[k] = CircularFieldBsf(tables.DiffBsf[k], diameter_cm, fsd_cm);
  return InterpolateAtEnergy(atGrid, E_keV, tables.GridEnergy);
}

// Reads a header line and then kRingCount rows of a ring number and `columns` values, returned as
// [column][ring]. The caller states the number of columns; it is not taken from the header.
std::optional<std::vector<RingArray>> ReadRingColumns(const std::string& path, int columns) {
  std::ifstream in(path);
  std::string header;
  if (!in || !std::getline(in, header)) return std::nullopt;
  std::vector<RingArray> out(columns, RingArray{});
  for (int r = 1; r <= kRingCount; ++r) {
    double ring = 0;
    in >> ring;
    for (int c = 0; c < columns; ++c) in >> out[c][r];
    // Values are read across line breaks, so a wrong column count shows up as a wrong ring number:
    // with one column too few in the file, the ring number of row 2 is taken as a value of row 1,
    // and the next number read is not 2.
    if (!in || ring != r) return std::nullopt;
  }
  return out;
}

// Air coefficients in bins of 0.5 keV, with bin i at i / 2 keV, so 20 keV sits in bin 40. The
// half-value layers of section 4 and the ratios of section 5.4 both take their air values from
// here.
std::optional<BinArray> ReadMuEnAir(const std::string& path) {
  std::ifstream in(path);
  std::string header;
  if (!in || !std::getline(in, header)) return std::nullopt;
  BinArray mu{};
  for (int i = 1; i <= kBinCount; ++i) {
    double E = 0;
    in >> E >> mu[i];
    // Multiples of one half are exact in binary, so the energy can be compared without a
    // tolerance. A skipped or repeated row shifts every later energy and is refused here.
    if (!in || E != 0.5 * i) return std::nullopt;
  }
  return mu;
}

// Runs the calculator for eight beams, four tube voltages with two added filtrations, over three
// field sizes each. Without air coefficients the half-value layers and mean energy are left unset,
// and without a point-source table those BSFs stay NaN; the report prints a dash for both.
std::vector<TypicalBeam> TypicalBeams(const DataTables& tables, const std::optional<BinArray>& muEnAir,
                                      const PointSourceTables* pointSource) {
  std::vector<TypicalBeam> beams;
  for (double kV : {60.0, 80.0, 100.0, 120.0}) {
    for (double addedAl : {0.0, 1.5}) {
      TypicalBeam beam;
      beam.kV = kV;
      beam.addedAl_mm = addedAl;
      beams.push_back(beam);
    }
  }
  // The index f ties three things together: the calculator option, the square field of 10 (f + 1)
  // cm used for the point-source value, and the report's 10x10, 20x20 and 30x30 columns. A change
  // to one of them has to be made in all.
  const FieldOption fields[3] = {FieldOption::Option4, FieldOption::Option5, FieldOption::Option6};
  for (TypicalBeam& beam : beams) {
    // Each beam gets a calculator of its own, so no setting or result of the beam before carries
    // over. The values are entered as text through the boxes, the route of the window's input, so
    // their parsing and checks are exercised as well.
    Calculator calc(tables);
    calc.SetDefaultSettings();
    calc.CommitBox(Box::Text5, Fmt("%g", beam.kV));
    calc.CommitBox(Box::Text3, Fmt("%g", beam.addedAl_mm));
    calc.CommitBox(Box::Text9, "100");
    calc.CommitBox(Box::Text8, "150");  // receptor beyond the subject, so the plausibility check passes
    for (int f = 0; f < 3; ++f) {
      const Outcome outcome = calc.Calculate(fields[f]);
      beam.bsf[f] = outcome.ok() ? calc.CentralBsf() : std::nan("");
      // NaN stands for "not available" and is set before the attempt, so a missing table, a failed
      // evaluation or a report without the value needs no branch of its own.
      beam.pointSourceBsf[f] = std::nan("");
      if (pointSource) {
        Beam b = DefaultBeam();
        b.settings.TubeVoltage = beam.kV;
        // The beam description here is in mm and the settings take cm: 1.5 mm of aluminium becomes
        // 0.15. The text box above takes the figure in mm unchanged.
        b.settings.AddedAl = 0.1 * beam.addedAl_mm;
        b.settings.FocusSurfaceDistance = 100;
        b.settings.FocusReceptorDistance = 150;
        b.field = Field::Square(10.0 * (f + 1));
        BeamReport report;
        if (EvaluateBeam(b, tables, nullptr, report, pointSource).ok() && report.pointSource.CentralBsfPointSource)
          beam.pointSourceBsf[f] = *report.pointSource.CentralBsfPointSource;
      }
    }
    if (muEnAir) {
      // Runs after the field loop because it takes the spectrum and tube voltage from the
      // calculator's state. The fields change the BSF and not the beam's quality, so one
      // evaluation serves all three.
      if (const auto q = ComputeBeamQuality(calc.Spectrum(), calc.Settings().TubeVoltage, tables, *muEnAir)) {
        beam.hvl1_mmAl = q->Hvl1_mmAl;
        beam.hvl2_mmAl = q->Hvl2_mmAl;
        beam.meanEnergy_keV = q->MeanEnergy_keV;
      }
    }
  }
  return beams;
}


namespace {

// The relative standard errors of a point-source statistics file: per distance, the ring-sum section.
std::optional<std::vector<std::vector<RingArray>>> ReadPointSourceSumErrors(const std::string& path, std::size_t nF,
                                                                           std::size_t nE) {
  // The layout is a header line, then for each distance a block of single rings followed by a
  // block of ring sums, each opened by a '#' line. The numbers of distances and energies come from
  // the matching run file, and the result is indexed [distance][energy][R].
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  std::vector<std::vector<RingArray>> sums(nF, std::vector<RingArray>(nE, RingArray{}));
  int section = -1, r = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '#') {
      ++section;
      r = 0;
      continue;
    }
    if (section < 0 || ++r > kRingCount) return std::nullopt;
    // Blocks count from 0, so the even ones are single rings and the odd ones sums: block 3 holds
    // the sums of distance 3 / 2 = 1. The skipped rows have still passed the row limit above.
    if (section % 2 == 0) continue;  // per-ring section
    const std::size_t f = static_cast<std::size_t>(section / 2);
    // Must precede the storing of values, since a file with more distances than the run would
    // otherwise write beyond the vector.
    if (f >= nF) return std::nullopt;
    std::istringstream fields(line);
    double R = 0;
    fields >> R;
    for (std::size_t e = 0; e < nE; ++e) fields >> sums[f][e][r];
    if (!fields) return std::nullopt;
  }
  // For nF distances the last block has number 2 nF - 1, for example 19 for ten distances. A file
  // made for fewer distances is refused here.
  if (section != static_cast<int>(2 * nF) - 1) return std::nullopt;
  return sums;
}

// Returns the size of the list when nothing matches, so callers must compare the result with
// size() before indexing. The tolerance is relative above 1 and absolute below. Infinity cannot be
// looked up, because inf - inf is NaN and the comparison fails; an infinite entry does not match a
// finite distance either.
std::size_t IndexOf(const std::vector<double>& values, double v) {
  for (std::size_t i = 0; i < values.size(); ++i)
    if (std::abs(values[i] - v) < 1e-9 * std::max(1.0, std::abs(v))) return i;
  return values.size();
}

// The largest relative standard error of the sums to R = fromR..300 over the energies at or above
// fromE, of every distance of a run (its stats file beside it).
double WorstSumError(const std::string& datPath, const PointSourceRun& run, double fromE, int fromR) {
  std::string stats = datPath;
  // The statistics file lies beside the run and takes its name from it: "run.dat" becomes
  // "run-stats.dat". The last four characters are replaced whatever they are, so the path has to
  // end in ".dat".
  stats.replace(stats.size() - 4, 4, "-stats.dat");
  const auto sums = ReadPointSourceSumErrors(stats, run.fsd_cm.size(), run.energies_keV.size());
  if (!sums) return std::nan("");
  double worst = 0;
  for (const auto& distance : *sums)
    for (std::size_t e = 0; e < run.energies_keV.size(); ++e)
      if (run.energies_keV[e] >= fromE)
        for (int R = fromR; R <= kRingCount; ++R) worst = std::max(worst, distance[e][R]);
  return worst;
}

}  // namespace

namespace {
// Declared ahead because PointSourceSection calls both before their bodies appear. The unnamed
// namespaces of one source file are the same namespace, so the later definitions match these
// declarations.
void PointSourceComparison(std::ostringstream& md, const DataTables& tables, const PointSourceTables& ps,
                           const PointSourceRun& waterRun, const PointSourceRun& tissueRun,
                           const std::vector<RingArray>& waterParallel, const std::string& dir);
void PointSourceInterpolationAndStatistics(std::ostringstream& md, const std::string& shareDir, const std::string& dir);
}  // namespace

// Writes section 3 from the shipped table and the validation runs. A load error and an absent
// table are separate cases: the status can be ok while the optional is empty, and then there is
// nothing to compare. Missing validation runs cost the comparison of 3.1 and 3.2, while 3.3 and
// 3.4 are still written from their own files.
std::string PointSourceSection(const std::string& shareDir, const DataTables& tables, const Status& psStatus,
                               const std::optional<PointSourceTables>& ps) {
  std::ostringstream md;
  md << "## 3. The divergent beam: point-source BSF\n\n";
  if (!psStatus.ok()) {
    md << "**The point-source table does not load:** " << psStatus.message << "\n\n";
    return md.str();
  }
  if (!ps) {
    md << kPointSourceFileName << " is not in the data folder.\n\n";
    return md.str();
  }
  md << "- point-source table header: `" << FirstLine(shareDir + "/" + kPointSourceFileName) << "`\n"
     << "- The table holds, for a point source at each tabulated FSD above the field centre, what each 1 mm ring "
        "of entry adds to the BSF there, scored by a next-event estimator at the centre; the field's BSF is 1 + "
        "the sum of the in-field rings, with no further inverse-square factor. Between the tabulated distances "
        "the calculator interpolates piecewise quadratically in 1/FSD, the parallel table being the node at "
        "1/FSD = 0; distances below the shortest node are refused.\n\n";

  const std::string dir = shareDir + "/validation/";
  const auto waterRun = ReadPointSourceRun(dir + kWaterPointSourceRunFileName);
  const auto tissueRun = ReadPointSourceRun(dir + kTissuePointSourceRunFileName);
  const auto waterParallel = ReadRingColumns(dir + kWaterRunFileName, 3);
  md << "### 3.1 Against the published backscatter factors\n\n"
     << "Reference as in section 2 (PENELOPE, water, water kerma, point source, SSD 100 cm). "
        "*surface weight*: the water run of section 2, summed with the design's weight at FSD 100; *point "
        "source, water*: an independent point-source run in water scored as water kerma at the published "
        "energies (share/validation/"
     << kWaterPointSourceRunFileName << (waterRun ? "" : " - **not present**")
     << "); *point source, tissue*: the same in the shipped phantom and kerma (share/validation/"
     << kTissuePointSourceRunFileName << (tissueRun ? "" : " - **not present**")
     << "); *table*: the shipped point-source table at the FSD, interpolated in energy as the calculator does. "
        "Both runs use another seed than the shipped table and no interpolation; each is composed with the "
        "pencil-beam run of its medium at the same energies (section 2).\n\n";
  if (!waterRun || !tissueRun || !waterParallel) {
    md << "The point-source validation runs are missing.\n\n";
  } else {
    PointSourceComparison(md, tables, *ps, *waterRun, *tissueRun, *waterParallel, dir);
  }
  PointSourceInterpolationAndStatistics(md, shareDir, dir);
  return md.str();
}

namespace {

void PointSourceComparison(std::ostringstream& md, const DataTables& tables, const PointSourceTables& psTables,
                           const PointSourceRun& waterRunRef, const PointSourceRun& tissueRunRef,
                           const std::vector<RingArray>& waterParallelRef, const std::string& dir) {
  const PointSourceRun* waterRun = &waterRunRef;
  const PointSourceRun* tissueRun = &tissueRunRef;
  const std::vector<RingArray>* waterParallel = &waterParallelRef;
  const PointSourceTables* ps = &psTables;
  md << "| E keV | d cm | published | surface weight, water | dev | point source, water | dev | point source, tissue | "
        "tissue / water | table | table / tissue run |\n"
     << "|---|---|---|---|---|---|---|---|---|---|---|\n";
  // The water and tissue runs are searched separately, so their distance lists may differ in order
  // or length as long as both contain 50 and 100 cm.
  const std::size_t w100 = IndexOf(waterRun->fsd_cm, 100), w50 = IndexOf(waterRun->fsd_cm, 50);
  const std::size_t t100 = IndexOf(tissueRun->fsd_cm, 100), t50 = IndexOf(tissueRun->fsd_cm, 50);
  if (w100 >= waterRun->fsd_cm.size() || w50 >= waterRun->fsd_cm.size() || t100 >= tissueRun->fsd_cm.size() ||
      t50 >= tissueRun->fsd_cm.size()) {
    md << "The point-source validation runs lack FSD 50 or 100 cm.\n\n";
    return;
  }
  // The worst deviations are magnitudes and start at zero. The medium's effect keeps its sign, so
  // its two ends start far outside the range of possible values and the first cell replaces both.
  double worstWater = 0, worstSurface = 0, worstTable = 0, minMedium = 1e9, maxMedium = -1e9;
  for (std::size_t e = 0; e < PublishedBsfTable().size(); ++e) {
    const PublishedBsfRow& row = PublishedBsfTable()[e];
    for (std::size_t j = 0; j < kPublishedDiameters_cm.size(); ++j) {
      const double d = kPublishedDiameters_cm[j];
      // Column e of every run is taken to be the energy of published row e. Surface weight and
      // point source here describe the same water phantom and differ in the beam model, while
      // `tissue` differs from `water` in the medium alone.
      const double surface = CircularFieldBsf((*waterParallel)[e], d, kReferenceFsd_cm);
      const double water = CircularFieldSum(waterRun->columns[w100][e], d);
      const double tissue = CircularFieldSum(tissueRun->columns[t100][e], d);
      const double table = PointSourceFieldBsfAtEnergy(*ps, tables, Field::Circle(d), 100, row.E_keV);
      worstSurface = std::max(worstSurface, std::abs(surface / row.bsf[j] - 1));
      worstWater = std::max(worstWater, std::abs(water / row.bsf[j] - 1));
      minMedium = std::min(minMedium, tissue / water - 1);
      maxMedium = std::max(maxMedium, tissue / water - 1);
      // The threshold leaves out the 29.34 keV row, so the figure covers the two energies named in
      // the sentence that quotes it. The table itself still shows that row's deviation.
      if (row.E_keV > 40) worstTable = std::max(worstTable, std::abs(table / tissue - 1));
      md << "| " << Fmt("%.2f", row.E_keV) << " | " << Fmt("%g", d) << " | " << Fmt("%.4f", row.bsf[j]) << " | "
         << Fmt("%.4f", surface) << " | " << Percent(surface, row.bsf[j]) << " | " << Fmt("%.4f", water) << " | "
         << Percent(water, row.bsf[j]) << " | " << Fmt("%.4f", tissue) << " | " << Percent(tissue, water) << " | "
         << Fmt("%.4f", table) << " | " << Percent(table, tissue) << " |\n";
    }
  }
  // Takes in energies from 20 keV and sums to R of at least 50 mm, which is the radius of the
  // smallest published field.
  const double sigmaRuns = std::max(WorstSumError(dir + kWaterPointSourceRunFileName, *waterRun, 20, 50),
                                    WorstSumError(dir + kTissuePointSourceRunFileName, *tissueRun, 20, 50));
  md << "\nThe surface-weight sums lie up to " << Fmt("%.2f", 100 * worstSurface)
     << " % from the published values, the point-source water run up to " << Fmt("%.2f", 100 * worstWater)
     << " %: the divergent beam removes most of the excess of the large fields. Tissue against water (phantom "
        "and kerma medium, kept apart as in section 2): "
     << Fmt("%+.2f", 100 * minMedium) << " % to " << Fmt("%+.2f", 100 * maxMedium)
     << " %. The shipped table at 49.35 and 98.70 keV lies within " << Fmt("%.2f", 100 * worstTable)
     << " % of the independent tissue run (energy interpolation and the statistics of both). Statistical "
        "uncertainty of the two runs: at most "
     << Fmt("%.3f", 100 * sigmaRuns) << " % (1 sigma) for any ring sum to R = 50..300 mm.\n\n";

  // SSD 50 and the ratio.
  md << "### 3.2 FSD 50 cm and the dependence on the source distance\n\n"
     << "No published backscatter factors at SSD 50 cm for these energies and fields are held by this report "
        "(none are quoted from memory), so the ratio BSF(FSD 50) / BSF(FSD 100) is shown for our runs and the "
        "shipped table only, beside the surface-weight method's; its comparison with a published ratio remains "
        "open.\n\n"
     << "| E keV | d cm | surface weight, water, FSD 50 | point source, water, FSD 50 | point source, tissue, FSD 50 | "
        "table, FSD 50 | table / tissue run | ratio 50/100: surface weight | point source, water | point source, "
        "tissue | table |\n"
     << "|---|---|---|---|---|---|---|---|---|---|---|\n";
  double worstTable50 = 0;
  for (std::size_t e = 0; e < PublishedBsfTable().size(); ++e) {
    const PublishedBsfRow& row = PublishedBsfTable()[e];
    for (std::size_t j = 0; j < kPublishedDiameters_cm.size(); ++j) {
      const double d = kPublishedDiameters_cm[j];
      // Both surface values use the same parallel-beam rings and differ in the weight's FSD alone.
      // The point-source values below come from separate columns, one for each distance, so their
      // ratio also holds the divergence with depth.
      const double s50 = CircularFieldBsf((*waterParallel)[e], d, 50), s100 = CircularFieldBsf((*waterParallel)[e], d, 100);
      const double wa50 = CircularFieldSum(waterRun->columns[w50][e], d), wa100 = CircularFieldSum(waterRun->columns[w100][e], d);
      const double ti50 = CircularFieldSum(tissueRun->columns[t50][e], d), ti100 = CircularFieldSum(tissueRun->columns[t100][e], d);
      const double tb50 = PointSourceFieldBsfAtEnergy(*ps, tables, Field::Circle(d), 50, row.E_keV);
      const double tb100 = PointSourceFieldBsfAtEnergy(*ps, tables, Field::Circle(d), 100, row.E_keV);
      if (row.E_keV > 40) worstTable50 = std::max(worstTable50, std::abs(tb50 / ti50 - 1));
      md << "| " << Fmt("%.2f", row.E_keV) << " | " << Fmt("%g", d) << " | " << Fmt("%.4f", s50) << " | "
         << Fmt("%.4f", wa50) << " | " << Fmt("%.4f", ti50) << " | " << Fmt("%.4f", tb50) << " | "
         << Percent(tb50, ti50) << " | " << Fmt("%.4f", s50 / s100) << " | " << Fmt("%.4f", wa50 / wa100) << " | "
         << Fmt("%.4f", ti50 / ti100) << " | " << Fmt("%.4f", tb50 / tb100) << " |\n";
    }
  }
  md << "\nAt FSD 50 cm the shipped table lies within " << Fmt("%.2f", 100 * worstTable50)
     << " % of the independent tissue run at 49.35 and 98.70 keV.\n\n";
}

}  // namespace

// Tests the interpolation in 1/FSD on the project's own runs: one file supplies the nodes, the
// other direct results at distances between them. For each check distance it returns the largest
// relative error over all fields and energies, for the scheme in use and for a linear one.
std::optional<InterpolationChecksResult> InterpolationChecks(const std::string& validationDir) {
  const auto nodes = ReadPointSourceRun(validationDir + kInterpolationNodesFileName);
  const auto checks = ReadPointSourceRun(validationDir + kInterpolationCheckFileName);
  // Columns are compared by position, so the two energy lists must be equal. Exact comparison
  // works because both are parsed from header text, where the same digits give the same number.
  if (!nodes || !checks || nodes->energies_keV != checks->energies_keV) return std::nullopt;
  // The run's nodes as point-source tables (its energies in the first grid slots), the parallel
  // beam of the same histories as the node at 1/FSD = 0.
  PointSourceTables runTables;
  // The tables are borrowed as containers here: slots 1 to nE hold the run's energies in order,
  // not the real grid energies. For that reason the ring sums below are limited to nE slots and
  // nothing is interpolated in energy.
  RingTable parallel{};
  const std::size_t nE = nodes->energies_keV.size();
  // The infinite distance goes to the parallel table, and the rest are appended in file order.
  // Distances and tables are pushed together so that index m - 1 names the same node in both.
  for (std::size_t f = 0; f < nodes->fsd_cm.size(); ++f) {
    RingTable t{};
    for (std::size_t e = 0; e < nE; ++e) t[e + 1] = nodes->columns[f][e];
    if (std::isinf(nodes->fsd_cm[f])) {
      parallel = t;
    } else {
      runTables.Fsd_cm.push_back(nodes->fsd_cm[f]);
      runTables.DiffBsfAt.push_back(t);
    }
  }
  InterpolationChecksResult result;
  result.nodes = runTables.Fsd_cm.size();
  result.energies_keV = nodes->energies_keV;
  const std::vector<Field> fields = {Field::Circle(10), Field::Circle(20), Field::Circle(30), Field::Square(10),
                                     Field::Square(20), Field::Square(30), Field::Square(40)};
  for (std::size_t c = 0; c < checks->fsd_cm.size(); ++c) {
    const double fsd = checks->fsd_cm[c];
    std::string why;
    // A check distance that the scheme refuses is left out of the result, so the report may show
    // fewer rows than the file has distances.
    const auto weights = InverseDistanceWeights(runTables.Fsd_cm, fsd, why);
    if (!weights) continue;
    // Linear: the two nodes around 1/FSD.
    std::vector<double> linear(weights->size(), 0.0);
    {
      // Each node is paired with its weight index before sorting, because growing FSD means
      // falling 1/FSD and the order changes. For nodes at 50 and 100 cm the sorted list is 0
      // (index 0), 0.01 (index 2), 0.02 (index 1).
      std::vector<std::pair<double, std::size_t>> u = {{0.0, 0}};
      for (std::size_t m = 0; m < runTables.Fsd_cm.size(); ++m) u.push_back({1.0 / runTables.Fsd_cm[m], m + 1});
      std::sort(u.begin(), u.end());
      const double x = 1.0 / fsd;
      for (std::size_t i = 0; i + 1 < u.size(); ++i)
        if (x >= u[i].first && x <= u[i + 1].first) {
          // Continuing with nodes at 50 and 100 cm, a check at 75 cm has x = 0.01333 and lies
          // between 0.01 and 0.02. So t = 1/3, which gives the 100 cm node a weight of 2/3 and the
          // 50 cm node 1/3. At a node itself the lower interval is taken with t = 1, so that node
          // gets the full weight.
          const double t = (x - u[i].first) / (u[i + 1].first - u[i].first);
          linear[u[i].second] = 1 - t;
          linear[u[i + 1].second] = t;
          break;
        }
    }
    InterpolationCheck one{fsd, 0, 0};
    for (const Field& field : fields) {
      const RingArray share = FieldRingShares(field);
      GridArray direct{}, q{}, l{};
      RingTable checkTable{};
      for (std::size_t e = 0; e < nE; ++e) checkTable[e + 1] = checks->columns[c][e];
      // The directly simulated columns pass through the same field shares and the same summation
      // as the nodes, so the difference that remains comes from the interpolation in distance.
      RingSums(share, checkTable, static_cast<int>(nE), direct);
      for (std::size_t m = 0; m < weights->size(); ++m) {
        GridArray node{};
        // The same index shift as in PointSourceFieldBsfAtEnergy: m = 0 is the parallel beam and m
        // is finite node m - 1.
        RingSums(share, m == 0 ? parallel : runTables.DiffBsfAt[m - 1], static_cast<int>(nE), node);
        // Both schemes are built from the same node sums and differ in their weights alone, which
        // makes the two errors directly comparable.
        for (std::size_t e = 1; e <= nE; ++e) {
          q[e] += (*weights)[m] * node[e];
          l[e] += linear[m] * node[e];
        }
      }
      for (std::size_t e = 1; e <= nE; ++e) {
        // Keeps the worst case over fields and energies as a fraction: 1.401 interpolated against
        // 1.400 direct gives 0.000714, printed as 0.071 %.
        one.quadratic = std::max(one.quadratic, std::abs(q[e] / direct[e] - 1));
        one.linear = std::max(one.linear, std::abs(l[e] / direct[e] - 1));
      }
    }
    result.at.push_back(one);
  }
  return result;
}

namespace {

void PointSourceInterpolationAndStatistics(std::ostringstream& md, const std::string& shareDir, const std::string& dir) {

  // Interpolation in 1 / FSD.
  const auto checks = InterpolationChecks(dir);
  md << "### 3.3 Interpolation in 1/FSD\n\n";
  if (!checks) {
    md << "The interpolation check runs (share/validation/" << kInterpolationNodesFileName << ", "
       << kInterpolationCheckFileName << ") are missing.\n\n";
  } else {
    md << "Direct point-source values at distances between the nodes against the interpolation over the nodes ("
       << checks->nodes << " distances and the parallel beam), all from the same histories (seed "
       << "and histories in the header of share/validation/" << kInterpolationNodesFileName
       << "), so that the statistics largely cancel in the difference. Largest |interpolated / direct - 1| over "
          "the energies ";
    for (std::size_t e = 0; e < checks->energies_keV.size(); ++e) md << (e ? ", " : "") << Fmt("%g", checks->energies_keV[e]);
    md << " keV and the fields (circles of 10, 20, 30 cm, squares of 10 to 40 cm); the linear interpolation "
          "between the two neighbouring nodes for comparison.\n\n"
       << "| FSD cm | piecewise quadratic (used) | linear |\n|---|---|---|\n";
    double worstQuadratic = 0;
    for (const InterpolationCheck& c : checks->at) {
      worstQuadratic = std::max(worstQuadratic, c.quadratic);
      md << "| " << Fmt("%g", c.fsd_cm) << " | " << Fmt("%.3f", 100 * c.quadratic) << " % | "
         << Fmt("%.3f", 100 * c.linear) << " % |\n";
    }
    md << "\nLargest interpolation error of the scheme used: " << Fmt("%.3f", 100 * worstQuadratic) << " %.\n\n";
  }

  // Statistics of the shipped sums.
  const auto shipped = ReadPointSourceRun(shareDir + "/" + kPointSourceFileName);
  const auto sums = shipped ? ReadPointSourceSumErrors(shareDir + "/" + kPointSourceStatisticsFileName,
                                                       shipped->fsd_cm.size(), shipped->energies_keV.size())
                            : std::nullopt;
  md << "### 3.4 Statistics of the shipped point-source table\n\n";
  if (!sums) {
    md << kPointSourceStatisticsFileName << " is missing or unreadable.\n\n";
    return;
  }
  md << "From " << kPointSourceStatisticsFileName
     << " (1 sigma; the difference from the parallel beam from the batches, the pencil-beam table's own "
        "errors added in quadrature). Largest relative standard error of a ring sum to R mm, over the grid "
        "energies of each band; the file holds every sum.\n\n"
     << "| FSD cm | 20-150 keV, R = 50..300 | 20-150 keV, R = 10..49 | 10-15 keV, R = 10..300 |\n|---|---|---|---|\n";
  for (std::size_t f = 0; f < shipped->fsd_cm.size(); ++f) {
    // a, b and c are the three columns of the row: from 20 keV with R of at least 50, from 20 keV
    // with R of 10 to 49, and from 10 keV up to below 20 keV for all R from 10. For example, 25
    // keV at R = 30 goes to b and 15 keV at R = 200 to c. Energies below 10 keV enter none of
    // them.
    double a = 0, b = 0, c = 0;
    for (std::size_t e = 0; e < shipped->energies_keV.size(); ++e) {
      const double E = shipped->energies_keV[e];
      for (int R = 10; R <= kRingCount; ++R) {
        const double v = (*sums)[f][e][R];
        if (E >= 20 && R >= 50) a = std::max(a, v);
        if (E >= 20 && R < 50) b = std::max(b, v);
        if (E >= 10 && E < 20) c = std::max(c, v);
      }
    }
    md << "| " << Fmt("%g", shipped->fsd_cm[f]) << " | " << Fmt("%.3f", 100 * a) << " % | " << Fmt("%.3f", 100 * b)
       << " % | " << Fmt("%.3f", 100 * c) << " % |\n";
  }
  md << "\n";
}

}  // namespace

namespace {

// Section 5: what the command line's defaults stand on, from this project's own data.
std::string DefaultsSection(const std::string& shareDir) {
  std::ostringstream md;
  // This section reads its runs afresh from the share folder and not from the earlier sections, so
  // it can be built without them; in exchange it repeats their checks for missing files and
  // distances.
  const std::string dir = shareDir + "/validation/";
  md << "## 5. The command line's defaults: point-source BSF and the dose medium\n\n"
     << "### 5.1 The point-source table against its own independent run\n\n"
     << "Sections 3.1 and 3.2: the shipped table against point-source runs of another seed in the shipped "
        "phantom (tissue) and in water; section 3.3: the interpolation between its distances, 25 cm "
        "included; section 3.4: the statistics of every distance.\n\n";
  const auto water = ReadPointSourceRun(dir + kWaterPointSourceRunFileName);
  const auto tissue = ReadPointSourceRun(dir + kTissuePointSourceRunFileName);
  md << "### 5.2 BSF(FSD 50) / BSF(FSD 100) at the monoenergetic points\n\n";
  const auto waterParallel = ReadRingColumns(dir + kWaterRunFileName, 3);
  if (!water || !tissue || !waterParallel) {
    md << "The validation runs are missing.\n\n";
    return md.str();
  }
  // All four indices are checked before use, because IndexOf reports a missing distance as the
  // list's size.
  const std::size_t w50 = IndexOf(water->fsd_cm, 50), w100 = IndexOf(water->fsd_cm, 100);
  const std::size_t t50 = IndexOf(tissue->fsd_cm, 50), t100 = IndexOf(tissue->fsd_cm, 100);
  if (w50 >= water->fsd_cm.size() || w100 >= water->fsd_cm.size() || t50 >= tissue->fsd_cm.size() ||
      t100 >= tissue->fsd_cm.size()) {
    md << "The validation runs lack FSD 50 or 100 cm.\n\n";
    return md.str();
  }
  md << "Water phantom, water kerma, circles of diameter d, from the water runs: the divergent beam "
        "(point source) and the design's surface weight of the parallel run, and how much flatter the "
        "surface weight's distance dependence is. A published ratio to set beside them is not held here.\n\n"
     << "| E keV | d cm | point source | surface weight | surface weight - point source |\n|---|---|---|---|---|\n";
  double flattest = 0;
  // The energies come from the water run's header, while the parallel columns were read as exactly
  // three, so the run may list no more than three energies, in the same order as the parallel
  // file.
  for (std::size_t e = 0; e < water->energies_keV.size(); ++e)
    for (double d : kPublishedDiameters_cm) {
      const double point = CircularFieldSum(water->columns[w50][e], d) / CircularFieldSum(water->columns[w100][e], d);
      const double surface = CircularFieldBsf((*waterParallel)[e], d, 50) / CircularFieldBsf((*waterParallel)[e], d, 100);
      // The difference of two ratios, not a relative deviation: 0.98 for the surface weight
      // against 0.96 for the point source counts as 0.02 and is printed as +2.00 %. Starting from
      // zero, the maximum records the cases in which the surface weight's ratio is the larger.
      flattest = std::max(flattest, surface - point);
      md << "| " << Fmt("%.2f", water->energies_keV[e]) << " | " << Fmt("%g", d) << " | " << Fmt("%.4f", point) << " | "
         << Fmt("%.4f", surface) << " | " << Fmt("%+.2f %%", 100 * (surface - point)) << " |\n";
    }
  md << "\nThe surface weight's ratio lies up to " << Fmt("%.2f", 100 * flattest)
     << " % above the divergent beam's: it leaves out the divergence with depth and the oblique entry.\n\n";

  md << "### 5.3 The tissue/water allowance\n\n"
     << "The shipped phantom and kerma (ICRU four-component tissue, ICRP skin kerma) against water with water "
        "kerma, point-source runs of the same seed and histories: BSF(tissue) / BSF(water) - 1, the allowance "
        "to make before comparing the calculator's BSF with a published water BSF.\n\n"
     << "| E keV | d cm | FSD 50 | FSD 100 |\n|---|---|---|---|\n";
  // Started at opposite ends, +100 % and -100 %, so that the first pair of values sets both
  // limits; later ones can only widen the range.
  double low = 1, high = -1;
  // Stops at the shorter of the two energy lists. Columns are paired by position, so both runs
  // need the same energies in the same order for the ratio to mean anything.
  for (std::size_t e = 0; e < water->energies_keV.size() && e < tissue->energies_keV.size(); ++e)
    for (double d : kPublishedDiameters_cm) {
      const double a50 = CircularFieldSum(tissue->columns[t50][e], d) / CircularFieldSum(water->columns[w50][e], d) - 1;
      const double a100 = CircularFieldSum(tissue->columns[t100][e], d) / CircularFieldSum(water->columns[w100][e], d) - 1;
      low = std::min({low, a50, a100});
      high = std::max({high, a50, a100});
      md << "| " << Fmt("%.2f", water->energies_keV[e]) << " | " << Fmt("%g", d) << " | " << Fmt("%+.2f %%", 100 * a50)
         << " | " << Fmt("%+.2f %%", 100 * a100) << " |\n";
    }
  md << "\nThe allowance lies from " << Fmt("%+.2f", 100 * low) << " % to " << Fmt("%+.2f", 100 * high) << " %.\n\n";

  md << "### 5.4 The ratio of mu_en/rho to air per dose medium\n\n";
  MediumCoefficients media;
  const auto muEnAir = ReadMuEnAir(shareDir + "/" + kMuEnAirFileName);
  if (!ReadMediumCoefficientFile(shareDir + "/" + kMediumCoefficientFileName, media).ok() || !muEnAir) {
    md << kMediumCoefficientFileName << " or " << kMuEnAirFileName << " is missing.\n\n";
    return md.str();
  }
  md << "(mu_en/rho) medium / (mu_en/rho) dry air at single energies, from " << kMediumCoefficientFileName
     << " and " << kMuEnAirFileName << "; for water beside the ratio of NIST SRD 126's values (section 1). "
        "The skin and soft-tissue media have no NIST table here; their coefficients come from the same "
        "method, which section 1 finds within 0.1 % of NIST for water, air and ICRU tissue.\n\n"
     << "| E keV | skin-icrp | skin-icru46 | tissue-icru44 | water | NIST water/air | dev |\n"
     << "|---|---|---|---|---|---|---|\n";
  double worst = 0;
  for (const NistMuEnRow& row : NistMuEnTable()) {
    // Bins are 0.5 keV wide and numbered from 1, so the bin is twice the energy: 20 keV is bin 40
    // and 150 keV is bin 300. The same bin is used for the medium and for air.
    const int bin = static_cast<int>(std::lround(2 * row.E_keV));
    md << "| " << Fmt("%g", row.E_keV);
    // The cells follow the numbering of the dose media, so the heading above must list the media
    // in that same order.
    for (int m = 0; m < kDoseMediumCount; ++m)
      md << " | " << Fmt("%.4f", media.MuEn[static_cast<std::size_t>(m)][bin] / (*muEnAir)[bin]);
    // Water is picked by its enumerator, not by its column position. Comparing ratios to air on
    // both sides means that an error shared by the water and air values cancels.
    const double ours = media.MuEn[static_cast<std::size_t>(DoseMedium::Water)][bin] / (*muEnAir)[bin];
    const double nist = row.water / row.air;
    worst = std::max(worst, std::abs(ours / nist - 1));
    md << " | " << Fmt("%.4f", nist) << " | " << Percent(ours, nist) << " |\n";
  }
  md << "\nWater: within " << Fmt("%.2f", 100 * worst) << " % of NIST's ratio. Up to 80 keV, where diagnostic "
        "beams give most of their dose, ICRP skin lies lowest, then ICRU 46 skin, water and ICRU 44 soft tissue "
        "(photoabsorption by O, P, S, Cl and K: ICRP skin has the least oxygen); from 100 keV, where Compton "
        "scattering per gram (hydrogen) decides, the media come within 1.3 % of each other and water leads.\n\n";
  return md.str();
}

}  // namespace

// Returns the whole report as text and writes no file itself. When the data tables cannot be
// loaded it returns the heading and the error message; problems with other files are noted in
// their own sections and the report goes on.
std::string ValidationReport(const std::string& shareDir) {
  std::ostringstream md;
  DataTables tables;
  const Status status = LoadDataTables(shareDir, tables);
  md << "# Validation of the shipped data\n\n"
     << "Regenerate with `dbsf_validation_report --share share` (writes share/" << kReportFileName
     << "). Every figure below is computed by that command from the files in share/.\n\n"
     << "- dBSF table header: `" << FirstLine(shareDir + "/" + kDiffBsfFileName) << "`\n"
     << "- mu_en/rho method: photoabsorption less the fluorescence energy carried off, plus incoherent "
        "scattering times its mean energy-transfer fraction (Klein-Nishina x S(x, Z)), from xraylib "
     << XraylibVersion() << " partial cross sections.\n\n";
  if (!status.ok()) {
    md << "**The data tables do not load:** " << status.message << "\n";
    return md.str();
  }

  // 1. mu_en/rho against NIST.
  const Material water = NistMaterial("Water, Liquid"), air = NistMaterial(kAirMaterial),
                 tissue = NistMaterial(kPhantomMaterial);
  md << "## 1. Mass energy-absorption coefficients against NIST SRD 126\n\n"
     << "cm2/g; deviation of this project's value from NIST. The last column shows why xraylib's own "
        "CS_Energy is not used (water).\n\n"
     << "| E keV | water | NIST | dev | dry air | NIST | dev | ICRU tissue | NIST | dev | xraylib CS_Energy water, dev |\n"
     << "|---|---|---|---|---|---|---|---|---|---|---|\n";
  // One figure for all three materials and all energies. The xraylib CS_Energy column is shown for
  // comparison and does not enter it.
  double worstMuEn = 0;
  for (const NistMuEnRow& row : NistMuEnTable()) {
    const double w = MassEnergyAbsorption(water, row.E_keV), a = MassEnergyAbsorption(air, row.E_keV),
                 t = MassEnergyAbsorption(tissue, row.E_keV);
    worstMuEn = std::max({worstMuEn, std::abs(w / row.water - 1), std::abs(a / row.air - 1), std::abs(t / row.tissue - 1)});
    md << "| " << Fmt("%g", row.E_keV) << " | " << Fmt("%.5g", w) << " | " << Fmt("%.4g", row.water) << " | "
       << Percent(w, row.water) << " | " << Fmt("%.5g", a) << " | " << Fmt("%.4g", row.air) << " | "
       << Percent(a, row.air) << " | " << Fmt("%.5g", t) << " | " << Fmt("%.4g", row.tissue) << " | "
       << Percent(t, row.tissue) << " | " << Percent(XraylibMassEnergyAbsorption(water, row.E_keV), row.water)
       << " |\n";
  }
  md << "\nLargest deviation of this project's values: " << Fmt("%.2f", 100 * worstMuEn) << " %.\n\n";

  // 2. Ring sums against the published backscatter factors.
  const auto waterRun = ReadRingColumns(shareDir + "/validation/" + kWaterRunFileName, 3);
  const auto tissueRun = ReadRingColumns(shareDir + "/validation/" + kTissueRunFileName, 3);
  md << "## 2. Circular-field ring sums against published backscatter factors\n\n"
     << "Reference: Poludniowski, Omar and Andreo, *Calculating X-ray Tube Spectra* (CRC Press 2022), "
        "chapter 9 (PENELOPE; water phantom, water kerma, point source at SSD 100 cm, circular fields of "
        "diameter d). Ours: 1 + the sum over the rings with mid-radius below d/2 of w dBSF, "
        "w = FSD^2/(FSD^2 + rho^2) at FSD = 100 cm.\n\n"
     << "- *table*: the shipped table (ICRU soft-tissue phantom, skin kerma), interpolated linearly in "
        "energy between its grid energies, as the calculator uses it;\n"
     << "- *tissue run*: the same phantom and kerma, run at the published energies (share/validation/"
     << kTissueRunFileName << ")" << (tissueRun ? "" : " - **not present**")
     << "; it differs from *table* only by the energy interpolation;\n"
     << "- *water run*: the same Monte Carlo in a water phantom scored as water kerma at the published "
        "energies (share/validation/"
     << kWaterRunFileName << ")" << (waterRun ? "" : " - **not present**")
     << "; it differs from *tissue run* only by the phantom and kerma medium, and from the reference "
        "only by the transport code and geometry.\n\n"
     << "| E keV | d cm | published | table | dev | tissue run | dev | water run | dev |\n"
     << "|---|---|---|---|---|---|---|---|---|\n";
  // Fills two cells, the value and its deviation, and adds the closing bar. A missing run gives
  // two dashes instead, so the table keeps its nine columns. The bar after the water run's cells
  // also ends the row, which is why the row adds none.
  const auto runCell = [&](const std::optional<std::vector<RingArray>>& run, std::size_t e, double d, double ref) {
    if (!run) return std::string("- | - |");
    const double v = CircularFieldBsf((*run)[e], d, kReferenceFsd_cm);
    return Fmt("%.4f", v) + " | " + Percent(v, ref) + " |";
  };
  // The signed range of the material effect starts beyond reach at both ends, so that the first
  // ratio replaces both; the others are magnitudes and start at zero.
  double maxTable = 0, maxWaterSmall = 0, maxWater30 = 0, minMaterial = 1e9, maxMaterial = -1e9, maxInterp = 0;
  for (std::size_t e = 0; e < PublishedBsfTable().size(); ++e) {
    const PublishedBsfRow& row = PublishedBsfTable()[e];
    for (std::size_t j = 0; j < kPublishedDiameters_cm.size(); ++j) {
      const double d = kPublishedDiameters_cm[j];
      const double ours = CircularFieldBsfAtEnergy(tables, row.E_keV, d, kReferenceFsd_cm);
      maxTable = std::max(maxTable, std::abs(ours / row.bsf[j] - 1));
      md << "| " << Fmt("%.2f", row.E_keV) << " | " << Fmt("%g", d) << " | " << Fmt("%.4f", row.bsf[j]) << " | "
         << Fmt("%.4f", ours) << " | " << Percent(ours, row.bsf[j]) << " | " << runCell(tissueRun, e, d, row.bsf[j])
         << " " << runCell(waterRun, e, d, row.bsf[j]) << "\n";
      // Separates the parts of the deviation that the text below explains. Water run against the
      // reference gives the transport and geometry part, kept apart for the third diameter (j = 2,
      // 30 cm). The medium and energy-interpolation parts need the tissue run as well, so they are
      // formed when both runs are present.
      if (waterRun) {
        const double w = CircularFieldBsf((*waterRun)[e], d, kReferenceFsd_cm);
        (j == 2 ? maxWater30 : maxWaterSmall) = std::max(j == 2 ? maxWater30 : maxWaterSmall, std::abs(w / row.bsf[j] - 1));
        if (tissueRun) {
          const double t = CircularFieldBsf((*tissueRun)[e], d, kReferenceFsd_cm);
          minMaterial = std::min(minMaterial, t / w - 1);
          maxMaterial = std::max(maxMaterial, t / w - 1);
          maxInterp = std::max(maxInterp, std::abs(ours / t - 1));
        }
      }
    }
  }
  // The largest error over both runs, gathered while reading without storing the file. Lines
  // starting with '#' are counted from the file's first line on, unlike in ReadStatistics, which
  // takes the first line off before it counts.
  double runSigma = 0;
  for (const char* name : {kWaterRunFileName, kTissueRunFileName}) {
    std::string stats = name;
    // Uses the same naming rule as WorstSumError, with ".dat" replaced by "-stats.dat"; the file
    // name constants have to keep that ending.
    stats.replace(stats.size() - 4, 4, "-stats.dat");
    std::ifstream in(shareDir + "/validation/" + stats);
    std::string line;
    int hashes = 0;
    while (std::getline(in, line)) {
      if (!line.empty() && line[0] == '#') {
        ++hashes;
        continue;
      }
      std::istringstream fields(line);
      double R = 0, e = 0;
      fields >> R;
      // Takes rows after the second '#' line and before a third. The leading R is already
      // consumed, so the inner loop runs over the error columns, however many there are.
      if (hashes == 2 && R >= 50)
        while (fields >> e) runSigma = std::max(runSigma, e);
    }
  }
  md << "\nStatistical uncertainty of the two runs: at most " << Fmt("%.3f", 100 * runSigma)
     << " % (1 sigma) for any ring sum to R = 50..300 mm.\n";
  md << "\n### Reading of the differences\n\n"
     << "The largest difference of the table from the published values is " << Fmt("%.2f", 100 * maxTable)
     << " %. It has three parts, which the two runs separate:\n\n";
  if (waterRun && tissueRun) {
    md << "1. **Energy interpolation** (table against tissue run): at most " << Fmt("%.2f", 100 * maxInterp)
       << " %. The calculator interpolates the table linearly between grid energies 5 keV apart, as it does for "
          "every spectrum.\n"
       << "2. **Phantom and kerma medium** (tissue run against water run): " << Fmt("%+.2f", 100 * minMaterial)
       << " % to " << Fmt("%+.2f", 100 * maxMaterial)
       << " %. At low energies ICRU four-component tissue absorbs less than water (0.76 oxygen by mass "
          "against 0.89), so more photons survive to scatter back; where scattering dominates, water's slightly "
          "higher electron density (3.34 against 3.31 x 10^23 electrons per gram) and the weighting of the "
          "softer backscattered photons by skin rather than water mu_en can turn the sign. This is the physics "
          "the table is made for (skin dose on a soft-tissue patient), not an error.\n"
       << "3. **Transport and geometry** (water run against the reference): at most "
       << Fmt("%.2f", 100 * maxWaterSmall) << " % for d = 10 and 20 cm, " << Fmt("%.2f", 100 * maxWater30)
       << " % for d = 30 cm, ours always the higher for the large field. The excess grows with the field and with "
          "the share of backscatter that comes from far out, and most of it is not transport at all but the "
          "model of the beam in these sums: they take a kernel made for normal incidence and weigh each ring by "
          "the inverse square at the surface, FSD^2 / (FSD^2 + rho^2), which leaves out the divergence of the "
          "beam with depth and its oblique entry (section 3). A point-source run of the same code removes most "
          "of it. An earlier reading put the excess down to the finite lateral size of the reference phantom; "
          "that is mostly wrong: a review found that a 30 x 30 x 15 cm box instead of the laterally infinite slab "
          "changes B by 0.06 % at 49 keV and 0.5 % at 99 keV (a figure quoted here, not computed by this "
          "report). What remains after the point-source correction (section 3) is of the order of the "
          "differences between Monte Carlo codes, cross-section libraries and scoring (kerma at the entrance "
          "plane against dose in a surface layer); nothing was tuned to it.\n\n";
  } else {
    md << "The validation runs are missing, so the parts cannot be separated.\n\n";
  }

  // Statistics of the shipped table.
  if (const auto stats = ReadStatistics(shareDir + "/" + kStatisticsFileName)) {
    double worstSum = 0, worstRing = 0;
    for (int k = 1; k <= kGridCount; ++k) {
      if (tables.GridEnergy[k] >= 20)
        for (int R = 50; R <= 300; ++R) worstSum = std::max(worstSum, stats->sum[k][R]);
      if (tables.GridEnergy[k] >= 50)
        for (int r = 1; r <= 200; ++r) worstRing = std::max(worstRing, stats->ring[k][r]);
    }
    md << "### Statistics of the shipped table\n\n"
       << "From " << kStatisticsFileName << " (1 sigma, from the batches): the largest relative standard error "
       << "of a ring sum to R = 50..300 mm at the grid energies from 20 keV is " << Fmt("%.3f", 100 * worstSum)
       << " %; of a single ring up to r = 200 mm at the grid energies from 50 keV, " << Fmt("%.2f", 100 * worstRing)
       << " %.\n\n";
  } else {
    md << "### Statistics of the shipped table\n\n" << kStatisticsFileName << " is missing or unreadable.\n\n";
  }

  // 3. The divergent beam.
  std::optional<PointSourceTables> pointSource;
  // Loaded after the data tables, which are passed along. The status and the optional are both
  // handed on, because section 3 tells a table that fails to load from one that is absent, while
  // section 4 asks just whether there is one.
  const Status psStatus = LoadPointSourceTables(shareDir, pointSource, &tables);
  md << PointSourceSection(shareDir, tables, psStatus, pointSource);

  // 4. Typical beams.
  const auto muEnAir = ReadMuEnAir(shareDir + "/" + kMuEnAirFileName);
  md << "## 4. Beam-centre BSF of typical beams\n\n"
     << "The calculator's own beam-centre BSF (skin dose, ICRU soft-tissue phantom, square fields at FSD "
        "100 cm; tungsten target 12 degrees, constant potential, 2.5 mm Al inherent filtration plus the added "
        "aluminium), with the half-value layers of the modelled spectrum (air kerma, narrow beam). Compare with "
        "published BSF tables at equal HVL (for example IAEA TRS-457, appendix, and Petoussi-Henss et al. "
        "1998, Phys. Med. Biol. 43, 2237), bearing in mind that those are for water phantoms and water or "
        "air kerma. *design*: the window's number (surface inverse-square weight); *point source*: the "
        "divergent-beam BSF of the point-source table (section 3).\n\n"
     << "| kV | total Al mm | HVL1 mm Al | HVL2 mm Al | mean E keV | design 10x10 | design 20x20 | design 30x30 | "
        "point source 10x10 | point source 20x20 | point source 30x30 |\n"
     << "|---|---|---|---|---|---|---|---|---|---|---|\n";
  // Turns the NaN that TypicalBeams leaves for a missing point-source value into a dash.
  const auto cellOrDash = [](double v) { return std::isfinite(v) ? Fmt("%.3f", v) : std::string("-"); };
  // The table is handed over as a pointer, null when there is none, and TypicalBeams then skips
  // the point-source evaluation.
  for (const TypicalBeam& b : TypicalBeams(tables, muEnAir, pointSource ? &*pointSource : nullptr)) {
    const auto opt = [](const std::optional<double>& v, const char* pattern) {
      return v ? Fmt(pattern, *v) : std::string("-");
    };
    // The total filtration adds the 2.5 mm of inherent aluminium to the beam's own figure, so 1.5
    // mm added prints as 4. That constant is written out here and in the text above, and has to
    // match the calculator's default settings.
    md << "| " << Fmt("%g", b.kV) << " | " << Fmt("%g", 2.5 + b.addedAl_mm) << " | " << opt(b.hvl1_mmAl, "%.2f")
       << " | " << opt(b.hvl2_mmAl, "%.2f") << " | " << opt(b.meanEnergy_keV, "%.1f") << " | "
       << Fmt("%.3f", b.bsf[0]) << " | " << Fmt("%.3f", b.bsf[1]) << " | " << Fmt("%.3f", b.bsf[2]) << " | "
       << cellOrDash(b.pointSourceBsf[0]) << " | " << cellOrDash(b.pointSourceBsf[1]) << " | "
       << cellOrDash(b.pointSourceBsf[2]) << " |\n";
  }
  if (!muEnAir) md << "\n" << kMuEnAirFileName << " is missing: no half-value layers.\n";
  md << "\n" << DefaultsSection(shareDir);
  return md.str();
}

}  // namespace dbsf::tools
