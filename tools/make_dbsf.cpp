// Computes the differential-BSF table by Monte Carlo and writes it with its statistics file.
//
//   dbsf_make_dbsf [--out FOLDER] [--histories N] [--batches B] [--seed S] [--threads T]
//                  [--thickness CM] [--cutoff C] [--energies E1,E2,...] [--phantom NAME]
//                  [--scoring NAME] [--name BASE]
//
// Defaults: the 31 grid energies 1, 5, 10, ... 150 keV, ICRU four-component soft tissue 15 cm thick,
// skin (ICRP) kerma, seed 20260101, 100 batches, every core; files BASE.dat and BASE-stats.dat with
// BASE = dBSF-SkinDose-SoftPhantom. The output does not depend on the thread count.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>

#include "CoefficientFiles.h"
#include "DbsfFiles.h"
#include "TextFiles.h"
#include "PhotonData.h"
#include "Transport.h"

namespace {

using namespace dbsf::tools;

std::string Clock(double seconds) {
  const long s = std::lround(seconds);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%ldh%02ldm%02lds", s / 3600, s / 60 % 60, s % 60);
  return buffer;
}

}  // namespace

int main(int argc, char** argv) {
  RunSettings s;
  for (int k = 1; k <= 31; ++k) s.energies_keV.push_back(k == 1 ? 1.0 : 5.0 * (k - 1));
  std::string folder = ".", phantomName = kPhantomMaterial, scoringName = kSkinMaterial;
  std::string base = "dBSF-SkinDose-SoftPhantom";
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      if (i + 1 >= argc) throw std::invalid_argument("missing value after " + arg);
      const std::string value = argv[++i];
      if (arg == "--out") folder = value;
      else if (arg == "--histories") s.histories = std::stoll(value);
      else if (arg == "--batches") s.batches = std::stoi(value);
      else if (arg == "--seed") s.seed = std::stoull(value);
      else if (arg == "--threads") s.threads = std::stoi(value);
      else if (arg == "--thickness") s.thickness_cm = std::stod(value);
      else if (arg == "--cutoff") s.cutoff = std::stod(value);
      else if (arg == "--phantom") phantomName = value;
      else if (arg == "--scoring") scoringName = value;
      else if (arg == "--name") base = value;
      else if (arg == "--energies") {
        s.energies_keV.clear();
        std::stringstream list(value);
        std::string item;
        while (std::getline(list, item, ',')) s.energies_keV.push_back(std::stod(item));
      } else {
        throw std::invalid_argument("unknown option " + arg);
      }
    }
    const Material phantom = NistMaterial(phantomName);
    const Material scoring = NistMaterial(scoringName);
    double Emax = 0;
    for (double E : s.energies_keV) Emax = std::max(Emax, E);
    std::fprintf(stderr, "tabulating cross sections...\n");
    const TransportTables tables = BuildTransportTables(phantom, scoring, Emax);
    const auto start = std::chrono::steady_clock::now();
    const RunResult result = RunTransport(tables, s, [&](std::int64_t done, std::int64_t total) {
      const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const double share = static_cast<double>(done) / static_cast<double>(total);
      const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0;
      const double left = rate > 0 ? static_cast<double>(total - done) / rate : 0;
      const int bar = static_cast<int>(40.0 * share);
      std::fprintf(stderr, "\r[%-40s] %5.1f %%  %.3g histories/s  %s left ", std::string(bar, '#').c_str(),
                   100.0 * share, rate, Clock(left).c_str());
      std::fflush(stderr);
    });
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "\ntransport took %s\n", Clock(elapsed).c_str());
    const RunDescription d{phantom.name, scoring.name, phantom.density_g_cm3};
    const bool ok = WriteTextFile(folder + "/" + base + ".dat", DbsfFileText(result, s, d)) &&
                    WriteTextFile(folder + "/" + base + "-stats.dat", StatisticsFileText(result, s, d));
    return ok ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dbsf_make_dbsf: %s\n", e.what());
    return 2;
  }
}
