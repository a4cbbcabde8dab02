#include "SyntheticTables.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace dbsf::testing {

DataTables MakeSyntheticTables() {
  DataTables t{};
  BuildGridEnergy(t.GridEnergy);
  for (int k = 1; k <= kGridCount; ++k) {
    const double E = t.GridEnergy[k];
    for (int r = 1; r <= kRingCount; ++r) {
      t.DiffBsf[k][r] = 0.16 * (1 + E / 40) * std::exp(-(r - 0.5) / (40 + E)) / (40 + E);
    }
  }
  for (int i = 1; i <= kBinCount; ++i) {
    const double E = i / 2.0;
    const double edge = E >= 69.5 ? 5.0 : 1.0;  // a K edge at 69.5 keV, tungsten-like
    t.MuTarget[i] = 19.3 * (edge * 4000 * std::pow(E, -2.7) + 0.1);
    t.MuAl[i] = 2.699 * (600 * std::pow(E, -3.0) + 0.15);
    t.MuCu[i] = 8.96 * (9000 * std::pow(E, -2.9) + 0.15);
    t.MuEnSkin[i] = 4000 * std::pow(E, -3.0) + 0.025;
  }
  return t;
}

void WriteDataFiles(const DataTables& t, const std::string& directory, const std::string& header) {
  std::filesystem::create_directories(directory);
  const auto path = [&](const char* name) { return (std::filesystem::path(directory) / name).string(); };
  std::FILE* dbsf = std::fopen(path(kDiffBsfFileName).c_str(), "w");
  std::FILE* att = std::fopen(path(kCoefficientFileName).c_str(), "w");
  if (!dbsf || !att) throw std::runtime_error("cannot write the test data files in " + directory);
  std::fprintf(dbsf, "%s\n", header.c_str());
  for (int r = 1; r <= kRingCount; ++r) {
    std::fprintf(dbsf, "%d", r);
    for (int k = 1; k <= kGridCount; ++k) std::fprintf(dbsf, " %.17g", t.DiffBsf[k][r]);
    std::fprintf(dbsf, "\n");
  }
  for (int i = 1; i <= kBinCount; ++i) {
    std::fprintf(att, "%.17g %.17g %.17g %.17g 0 %.17g 0\n", i / 2.0, t.MuTarget[i], t.MuAl[i], t.MuCu[i],
                 t.MuEnSkin[i]);
  }
  std::fclose(dbsf);
  std::fclose(att);
}

CalculationSettings DefaultCalculationSettings() {
  CalculationSettings s;
  s.TubeVoltage = 75;
  s.TargetAngle = 12;
  s.InherentAl = 2.5 * 0.1;
  s.AddedAl = 1.0 * 0.1;
  s.AddedCu = 0;
  s.FocusReceptorDistance = 100;
  s.SubjectThickness = 20;
  s.FocusSurfaceDistance = 80;
  s.Rectification = 1;
  return s;
}

std::string MakeTempDirectory(const std::string& tag) {
  std::random_device device;
  const auto base = std::filesystem::temp_directory_path() /
                    ("dbsf-test-" + tag + "-" + std::to_string(device()) + std::to_string(device()));
  std::filesystem::create_directories(base);
  return base.string();
}

}  // namespace dbsf::testing
