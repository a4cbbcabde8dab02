#include "DbsfFiles.h"

#include <cstdio>

#include "PhotonData.h"
#include "TextFiles.h"

namespace dbsf::tools {
namespace {

std::string Format(const char* pattern, double value) { return FormatNumber(pattern, value); }

std::string EnergyList(const RunSettings& s) {
  std::string text;
  for (std::size_t e = 0; e < s.energies_keV.size(); ++e) {
    if (e) text += ' ';
    text += Format("%g", s.energies_keV[e]);
  }
  return text;
}

std::string Table(const std::vector<std::vector<double>>& columns, const char* pattern) {
  std::string text;
  for (int r = 1; r <= kRings; ++r) {
    text += std::to_string(r);
    for (const auto& column : columns) text += ' ' + Format(pattern, column[r]);
    text += '\n';
  }
  return text;
}

}  // namespace

std::string RunHeader(const RunSettings& s, const RunDescription& d) {
  return std::string(kGeneratorVersion) + "; dBSF per 1 mm ring (record: ring r = outer radius mm, then energies " +
         EnergyList(s) + " keV); slab \"" + d.phantom + "\" " + Format("%g", d.density_g_cm3) + " g/cm3, " +
         Format("%g", s.thickness_cm) + " cm thick, laterally infinite; pencil beam, normal incidence; kerma of \"" +
         d.scoring + "\"; histories " + std::to_string(s.histories) + " per energy in " + std::to_string(s.batches) +
         " batches; seed " + std::to_string(s.seed) + "; cutoff c " + Format("%g", s.cutoff) +
         "; survival biasing with Russian roulette; xraylib " + XraylibVersion();
}

std::string DbsfFileText(const RunResult& r, const RunSettings& s, const RunDescription& d) {
  return RunHeader(s, d) + '\n' + Table(r.dbsf, "%.8e");
}

std::string StatisticsFileText(const RunResult& r, const RunSettings& s, const RunDescription& d) {
  return "Relative standard errors (1 sigma, from the batches) of: " + RunHeader(s, d) + '\n' +
         "# per ring: r, then the relative standard error of dBSF(E, r) at each energy\n" +
         Table(r.ringRelError, "%.3e") +
         "# per radius: R mm, then the relative standard error of the sum of dBSF over rings 1..R at each energy\n" +
         Table(r.sumRelError, "%.3e");
}

}  // namespace dbsf::tools
