#include "Validation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "BeamQuality.h"
#include "Calculator.h"
#include "CoefficientFiles.h"
#include "Physics.h"
#include "PhotonData.h"
#include "TextFiles.h"

namespace dbsf::tools {
namespace {

std::string Fmt(const char* pattern, double value) { return FormatNumber(pattern, value); }

std::string Percent(double ours, double reference) { return Fmt("%+.2f %%", 100.0 * (ours / reference - 1.0)); }

std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The relative standard errors of the statistics file: per ring, and of the ring sums to R.
struct Statistics {
  std::vector<RingArray> ring, sum;  // [grid index 1..31][r]
};

std::optional<Statistics> ReadStatistics(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::string line;
  std::getline(in, line);
  Statistics s;
  s.ring.assign(kGridCount + 1, RingArray{});
  s.sum.assign(kGridCount + 1, RingArray{});
  int section = -1, r = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '#') {
      ++section;
      r = 0;
      continue;
    }
    if (section < 0 || section > 1 || ++r > kRingCount) return std::nullopt;
    std::istringstream fields(line);
    double ring = 0;
    fields >> ring;
    for (int k = 1; k <= kGridCount; ++k) fields >> (section == 0 ? s.ring : s.sum)[k][r];
    if (!fields) return std::nullopt;
  }
  if (section != 1 || r != kRingCount) return std::nullopt;
  return s;
}

}  // namespace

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
  for (int r = 1; r <= kRingCount && CircleRingShare(r, 0.5 * diameter_cm) > 0; ++r) {
    sum += InverseSquareWeight(r, fsd2) * ringDbsf[r];
  }
  return 1.0 + sum;
}

double CircularFieldBsfAtEnergy(const DataTables& tables, double E_keV, double diameter_cm, double fsd_cm) {
  GridArray atGrid{};
  for (int k = 1; k <= kGridCount; ++k) atGrid[k] = CircularFieldBsf(tables.DiffBsf[k], diameter_cm, fsd_cm);
  return InterpolateAtEnergy(atGrid, E_keV, tables.GridEnergy);
}

std::optional<std::vector<RingArray>> ReadRingColumns(const std::string& path, int columns) {
  std::ifstream in(path);
  std::string header;
  if (!in || !std::getline(in, header)) return std::nullopt;
  std::vector<RingArray> out(columns, RingArray{});
  for (int r = 1; r <= kRingCount; ++r) {
    double ring = 0;
    in >> ring;
    for (int c = 0; c < columns; ++c) in >> out[c][r];
    if (!in || ring != r) return std::nullopt;
  }
  return out;
}

std::optional<BinArray> ReadMuEnAir(const std::string& path) {
  std::ifstream in(path);
  std::string header;
  if (!in || !std::getline(in, header)) return std::nullopt;
  BinArray mu{};
  for (int i = 1; i <= kBinCount; ++i) {
    double E = 0;
    in >> E >> mu[i];
    if (!in || E != 0.5 * i) return std::nullopt;
  }
  return mu;
}

std::vector<TypicalBeam> TypicalBeams(const DataTables& tables, const std::optional<BinArray>& muEnAir) {
  std::vector<TypicalBeam> beams;
  for (double kV : {60.0, 80.0, 100.0, 120.0}) {
    for (double addedAl : {0.0, 1.5}) {
      TypicalBeam beam;
      beam.kV = kV;
      beam.addedAl_mm = addedAl;
      beams.push_back(beam);
    }
  }
  const FieldOption fields[3] = {FieldOption::Option4, FieldOption::Option5, FieldOption::Option6};
  for (TypicalBeam& beam : beams) {
    Calculator calc(tables);
    calc.SetDefaultSettings();
    calc.CommitBox(Box::Text5, Fmt("%g", beam.kV));
    calc.CommitBox(Box::Text3, Fmt("%g", beam.addedAl_mm));
    calc.CommitBox(Box::Text9, "100");
    calc.CommitBox(Box::Text8, "150");  // receptor beyond the subject, so the plausibility check passes
    for (int f = 0; f < 3; ++f) {
      const Outcome outcome = calc.Calculate(fields[f]);
      beam.bsf[f] = outcome.ok() ? calc.CentralBsf() : std::nan("");
    }
    if (muEnAir) {
      if (const auto q = ComputeBeamQuality(calc.Spectrum(), calc.Settings().TubeVoltage, tables, *muEnAir)) {
        beam.hvl1_mmAl = q->Hvl1_mmAl;
        beam.hvl2_mmAl = q->Hvl2_mmAl;
        beam.meanEnergy_keV = q->MeanEnergy_keV;
      }
    }
  }
  return beams;
}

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
  const auto runCell = [&](const std::optional<std::vector<RingArray>>& run, std::size_t e, double d, double ref) {
    if (!run) return std::string("- | - |");
    const double v = CircularFieldBsf((*run)[e], d, kReferenceFsd_cm);
    return Fmt("%.4f", v) + " | " + Percent(v, ref) + " |";
  };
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
  double runSigma = 0;
  for (const char* name : {kWaterRunFileName, kTissueRunFileName}) {
    std::string stats = name;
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
       << " % for d = 30 cm, ours always the higher for the large field. The excess grows with the field and the "
          "energy, that is with the share of photons that travel far sideways before coming back. Our slab is "
          "laterally infinite and 15 cm thick; a reference phantom of finite lateral size would lose part of that "
          "backscatter in the largest field, while a thicker one would add to it (going from 15 to 30 cm adds "
          "about 0.75 % to the 30 cm-field sum at 150 keV in this code, see README.md). Scoring kerma at the "
          "entrance plane rather than dose in a surface layer of finite depth, and the different cross-section "
          "libraries, are further candidates; the cause is not resolved here, and nothing was tuned to it.\n\n";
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

  // 3. Typical beams.
  const auto muEnAir = ReadMuEnAir(shareDir + "/" + kMuEnAirFileName);
  md << "## 3. Beam-centre BSF of typical beams\n\n"
     << "The calculator's own beam-centre BSF (skin dose, ICRU soft-tissue phantom, square fields at FSD "
        "100 cm; tungsten target 12 degrees, constant potential, 2.5 mm Al inherent filtration plus the added "
        "aluminium), with the half-value layers of the modelled spectrum (air kerma, narrow beam). Compare with "
        "published BSF tables at equal HVL (for example IAEA TRS-457, appendix, and Petoussi-Henss et al. "
        "1998, Phys. Med. Biol. 43, 2237), bearing in mind that those are for water phantoms and water or "
        "air kerma.\n\n"
     << "| kV | total Al mm | HVL1 mm Al | HVL2 mm Al | mean E keV | BSF 10x10 | BSF 20x20 | BSF 30x30 |\n"
     << "|---|---|---|---|---|---|---|---|\n";
  for (const TypicalBeam& b : TypicalBeams(tables, muEnAir)) {
    const auto opt = [](const std::optional<double>& v, const char* pattern) {
      return v ? Fmt(pattern, *v) : std::string("-");
    };
    md << "| " << Fmt("%g", b.kV) << " | " << Fmt("%g", 2.5 + b.addedAl_mm) << " | " << opt(b.hvl1_mmAl, "%.2f")
       << " | " << opt(b.hvl2_mmAl, "%.2f") << " | " << opt(b.meanEnergy_keV, "%.1f") << " | "
       << Fmt("%.3f", b.bsf[0]) << " | " << Fmt("%.3f", b.bsf[1]) << " | " << Fmt("%.3f", b.bsf[2]) << " |\n";
  }
  if (!muEnAir) md << "\n" << kMuEnAirFileName << " is missing: no half-value layers.\n";
  return md.str();
}

}  // namespace dbsf::tools
