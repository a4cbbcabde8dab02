// Computes the differential-BSF table by Monte Carlo and writes it with its statistics file.
//
//   dbsf_make_dbsf [--out FOLDER] [--histories N] [--batches B] [--seed S] [--threads T]
//                  [--thickness CM] [--cutoff C] [--energies E1,E2,...] [--phantom NAME]
//                  [--scoring NAME] [--name BASE] [--fsd F1,F2,...] [--parallel TABLE]
//                  [--check-fsd F1,F2,...] [--source-rings N]
//   dbsf_make_dbsf --join A.dat,B.dat [--out FOLDER] [--name BASE]
//
// Defaults: the 31 grid energies 1, 5, 10, ... 150 keV, ICRU four-component soft tissue 15 cm thick,
// skin (ICRP) kerma, seed 20260101, 100 batches, every core; files BASE.dat and BASE-stats.dat with
// BASE = dBSF-SkinDose-SoftPhantom. The output does not depend on the thread count.
// --fsd selects the point-source mode: a divergent beam from a focus at each distance (cm; "inf" for a
// parallel beam), scored at the field centre by ring of entry, into BASE.dat and BASE-stats.dat with
// BASE = dBSF-SkinDose-PointSource unless --name says otherwise. With --parallel (a pencil-beam table
// of this generator at the same energies, for the same phantom and kerma, with its statistics file),
// the list must hold inf, and the file holds the finite distances only, each as the table plus the
// difference of its run from the parallel-beam run of the same histories (a control variate).
// --check-fsd adds distances that ride on the same histories and go to BASE-check.dat (and its
// statistics file) instead: the direct values at distances between the nodes, against which an
// interpolation over the nodes is measured free of most of the statistics. --source-rings (default
// 420, 42 cm) is the number of 1 mm rings over which the first collisions are drawn; distances below
// 37.5 cm need more (490 from 25 cm).
// --join A.dat,B.dat,... runs nothing: it writes the point-source files of several runs at the same
// energies as one (BASE.dat and BASE-stats.dat), the distances of all in order, each distance's
// records and statistics as its run wrote them.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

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

std::vector<double> NumberList(const std::string& text) {
  std::vector<double> values;
  std::stringstream list(text);
  std::string item;
  while (std::getline(list, item, ',')) values.push_back(std::stod(item));
  return values;
}

std::vector<std::string> PathList(const std::string& text) {
  std::vector<std::string> paths;
  std::stringstream list(text);
  for (std::string item; std::getline(list, item, ',');) paths.push_back(item);
  return paths;
}

}  // namespace

int main(int argc, char** argv) {
  RunSettings s;
  for (int k = 1; k <= 31; ++k) s.energies_keV.push_back(k == 1 ? 1.0 : 5.0 * (k - 1));
  std::string folder = ".", phantomName = kPhantomMaterial, scoringName = kSkinMaterial;
  std::string base, parallelPath;
  std::vector<double> fsd_cm, check_cm;
  std::vector<std::string> joinPaths;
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
      else if (arg == "--source-rings") s.sourceRings = std::stoi(value);
      else if (arg == "--phantom") phantomName = value;
      else if (arg == "--scoring") scoringName = value;
      else if (arg == "--name") base = value;
      else if (arg == "--energies") s.energies_keV = NumberList(value);
      else if (arg == "--fsd") fsd_cm = NumberList(value);
      else if (arg == "--parallel") parallelPath = value;
      else if (arg == "--check-fsd") check_cm = NumberList(value);
      else if (arg == "--join") joinPaths = PathList(value);
      else {
        throw std::invalid_argument("unknown option " + arg);
      }
    }
    if (!joinPaths.empty()) {
      std::string why;
      const auto joined = JoinPointSourceFiles(joinPaths, why);
      if (!joined) throw std::invalid_argument(why);
      if (base.empty()) base = "dBSF-SkinDose-PointSource";
      return WriteTextFile(folder + "/" + base + ".dat", joined->table) &&
                     WriteTextFile(folder + "/" + base + "-stats.dat", joined->statistics)
                 ? 0
                 : 1;
    }
    const Material phantom = NistMaterial(phantomName);
    const Material scoring = NistMaterial(scoringName);
    double Emax = 0;
    for (double E : s.energies_keV) Emax = std::max(Emax, E);
    std::fprintf(stderr, "tabulating cross sections...\n");
    const TransportTables tables = BuildTransportTables(phantom, scoring, Emax);
    if (base.empty()) base = fsd_cm.empty() ? "dBSF-SkinDose-SoftPhantom" : "dBSF-SkinDose-PointSource";
    const auto start = std::chrono::steady_clock::now();
    const auto showProgress = [&](std::int64_t done, std::int64_t total) {
      const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const double share = static_cast<double>(done) / static_cast<double>(total);
      const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0;
      const double left = rate > 0 ? static_cast<double>(total - done) / rate : 0;
      const int bar = static_cast<int>(40.0 * share);
      std::fprintf(stderr, "\r[%-40s] %5.1f %%  %.3g histories/s  %s left ", std::string(bar, '#').c_str(),
                   100.0 * share, rate, Clock(left).c_str());
      std::fflush(stderr);
    };
    const RunDescription d{phantom.name, scoring.name, phantom.density_g_cm3};
    if (!fsd_cm.empty()) {
      std::optional<ParallelTable> parallel;
      if (!parallelPath.empty()) {
        std::string why;
        parallel = ReadParallelTable(parallelPath, why);
        if (!parallel) throw std::invalid_argument(why);
        if (parallel->energies_keV != s.energies_keV)
          throw std::invalid_argument(parallelPath + " is not at the energies of this run");
        const std::string slab = "slab \"" + phantom.name + "\" " + FormatNumber("%g", phantom.density_g_cm3) +
                                 " g/cm3, " + FormatNumber("%g", s.thickness_cm) + " cm thick";
        if (parallel->header.find(slab) == std::string::npos ||
            parallel->header.find("kerma of \"" + scoring.name + "\"") == std::string::npos)
          throw std::invalid_argument(parallelPath + " is not for this phantom, thickness and kerma");
      }
      std::vector<double> all = fsd_cm;
      all.insert(all.end(), check_cm.begin(), check_cm.end());
      const PointSourceResult results = RunPointSource(tables, s, all, showProgress);
      const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::fprintf(stderr, "\ntransport took %s\n", Clock(elapsed).c_str());
      if (parallel && results.minusParallel.empty()) throw std::invalid_argument("--parallel needs inf in the --fsd list");
      const std::string note = parallel ? parallel->header : std::string();
      // The distances [first, last) of the run, finite ones only when composed with the parallel table.
      const auto write = [&](std::size_t first, std::size_t last, const std::string& name) {
        std::vector<RunResult> out;
        std::vector<double> distances;
        for (std::size_t f = first; f < last; ++f) {
          if (parallel && std::isinf(all[f])) continue;
          out.push_back(parallel ? AddParallel(results.minusParallel[f], *parallel) : results.atDistance[f]);
          distances.push_back(all[f]);
        }
        return WriteTextFile(folder + "/" + name + ".dat", PointSourceFileText(out, s, d, distances, note)) &&
               WriteTextFile(folder + "/" + name + "-stats.dat", PointSourceStatisticsText(out, s, d, distances, note));
      };
      bool ok = write(0, fsd_cm.size(), base);
      if (!check_cm.empty()) ok = write(fsd_cm.size(), all.size(), base + "-check") && ok;
      return ok ? 0 : 1;
    }
    const RunResult result = RunTransport(tables, s, showProgress);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "\ntransport took %s\n", Clock(elapsed).c_str());
    const bool ok = WriteTextFile(folder + "/" + base + ".dat", DbsfFileText(result, s, d)) &&
                    WriteTextFile(folder + "/" + base + "-stats.dat", StatisticsFileText(result, s, d));
    return ok ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dbsf_make_dbsf: %s\n", e.what());
    return 2;
  }
}
