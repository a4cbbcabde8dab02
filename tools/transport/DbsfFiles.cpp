/*
 * Writes the dBSF result tables and their error tables as text, and reads such files back to
 * combine them. The headers double as data: the readers find the energies between "then energies "
 * and " keV", so the header wording and the parsing must change together. A pencil-beam table can
 * be read with its statistics and added to point-source results, and several point-source files
 * can be joined into one ordered by distance. The readers return nullopt on the failures they
 * detect and put the reason in why.
 */
#include "DbsfFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "PhotonData.h"
#include "TextFiles.h"

namespace dbsf::tools {
namespace {

std::string Format(const char* pattern, double value) { return FormatNumber(pattern, value); }

// The readers parse this blank-separated list back from the header. "%g" keeps six significant
// digits.
std::string EnergyList(const RunSettings& s) {
  std::string text;
  for (std::size_t e = 0; e < s.energies_keV.size(); ++e) {
    if (e) text += ' ';
    text += Format("%g", s.energies_keV[e]);
  }
  return text;
}

// Columns are indexed [energy][ring] and rings count from 1, so each column needs kRings + 1
// entries and entry 0 is not printed. A line holds the ring number and then one value per energy.
std::string Table(const std::vector<std::vector<double>>& columns, const char* pattern) {
  std::string text;
  for (int r = 1; r <= kRings; ++r) {
    text += std::to_string(r);
    for (const auto& column : columns) text += ' ' + Format(pattern, column[r]);
    text += '\n';
  }
  return text;
}

std::string Distances(const std::vector<double>& fsd_cm, const char* separator) {
  std::string text;
  for (std::size_t f = 0; f < fsd_cm.size(); ++f) text += (f ? separator : "") + Format("%g", fsd_cm[f]);
  return text;
}

}  // namespace

// The text has no line break, because callers append one and the readers take the header as
// exactly one line.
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

// Layout is a header line, then two sections that each start with a "#" line. ReadParallelTable
// relies on this order: single rings first, sums over rings 1..R second.
std::string StatisticsFileText(const RunResult& r, const RunSettings& s, const RunDescription& d) {
  return "Relative standard errors (1 sigma, from the batches) of: " + RunHeader(s, d) + '\n' +
         "# per ring: r, then the relative standard error of dBSF(E, r) at each energy\n" +
         Table(r.ringRelError, "%.3e") +
         "# per radius: R mm, then the relative standard error of the sum of dBSF over rings 1..R at each energy\n" +
         Table(r.sumRelError, "%.3e");
}


// A non-empty parallel is quoted in brackets at the end, after this header's own energy list. The
// readers search for the first "then energies ", so the quoted text does not mislead them.
std::string PointSourceHeader(const RunSettings& s, const RunDescription& d, const std::vector<double>& fsd_cm,
                              const std::string& parallel) {
  return std::string(kGeneratorVersion) +
         "; divergent-beam dBSF per 1 mm ring of entry, scored at the field centre on the surface (after the "
         "source distances, per distance: record ring r = outer radius mm, then energies " +
         EnergyList(s) + " keV); point source at FSD " + Distances(fsd_cm, ", ") + " cm on the axis; slab \"" +
         d.phantom + "\" " + Format("%g", d.density_g_cm3) + " g/cm3, " + Format("%g", s.thickness_cm) +
         " cm thick, laterally infinite; kerma of \"" + d.scoring + "\"; histories " + std::to_string(s.histories) +
         " per energy, shared by every distance, in " + std::to_string(s.batches) +
         " batches, equal per source ring of the first collision (" + std::to_string(s.sourceRings) +
         " rings of 1 mm); seed " +
         std::to_string(s.seed) + "; next-event estimator, exclusion radius " + Format("%g", kExclusionRadius_cm) +
         " cm or " + Format("%g", kExclusionMeanFreePaths) +
         " mean free path; survival biasing with Russian roulette; xraylib " + XraylibVersion() +
         (parallel.empty() ? std::string()
                           : "; D = pencil-beam dBSF + (D at FSD - D of a parallel beam from the same histories), the "
                             "pencil-beam table: [" + parallel + "]");
}

// The second line gives the number of distances and then the distances, e.g. "2 50 100" for 50 and
// 100 cm. The tables follow in the same order, so r and fsd_cm must correspond by index.
std::string PointSourceFileText(const std::vector<RunResult>& r, const RunSettings& s, const RunDescription& d,
                                const std::vector<double>& fsd_cm, const std::string& parallel) {
  std::string text = PointSourceHeader(s, d, fsd_cm, parallel) + '\n' + std::to_string(fsd_cm.size()) + ' ' +
                     Distances(fsd_cm, " ") + '\n';
  for (const RunResult& one : r) text += Table(one.dbsf, "%.8e");
  return text;
}

std::string PointSourceStatisticsText(const std::vector<RunResult>& r, const RunSettings& s, const RunDescription& d,
                                      const std::vector<double>& fsd_cm, const std::string& parallel) {
  std::string text =
      "Relative standard errors (1 sigma, from the batches) of: " + PointSourceHeader(s, d, fsd_cm, parallel) + '\n';
  for (std::size_t f = 0; f < r.size(); ++f) {
    // ReadPointSourceRunText rebuilds this "FSD ... cm" text to recognise a section, so both
    // places need the same format.
    const std::string at = "FSD " + Format("%g", fsd_cm[f]) + " cm";
    text += "# " + at + ", per ring: r, then the relative standard error of D(E, r) at each energy\n" +
            Table(r[f].ringRelError, "%.3e") + "# " + at +
            ", per radius: R mm, then the relative standard error of the sum of D over rings 1..R at each energy\n" +
            Table(r[f].sumRelError, "%.3e");
  }
  return text;
}

// Reads the table and then its statistics file, and converts the relative errors to absolute ones,
// which is the form AddParallel needs.
std::optional<ParallelTable> ReadParallelTable(const std::string& datPath, std::string& why) {
  ParallelTable p;
  std::ifstream in(datPath);
  if (!in || !std::getline(in, p.header)) {
    why = datPath + ": cannot be read";
    return std::nullopt;
  }
  const std::string key = "then energies ";
  // The search for " keV" starts at the key, so an earlier mention of the unit in the header
  // cannot end the list.
  const std::size_t at = p.header.find(key), end = p.header.find(" keV", at == std::string::npos ? 0 : at);
  if (at == std::string::npos || end == std::string::npos) {
    why = datPath + ", line 1: no energy list";
    return std::nullopt;
  }
  std::istringstream energies(p.header.substr(at + key.size(), end - at - key.size()));
  for (double E; energies >> E;) p.energies_keV.push_back(E);
  const std::size_t n = p.energies_keV.size();
  const auto readTable = [&](std::istream& from, std::vector<std::vector<double>>& into, const std::string& where) {
    // One extra entry per column keeps the index equal to the ring number; entry 0 stays 0.
    into.assign(n, std::vector<double>(kRings + 1, 0.0));
    for (int r = 1; r <= kRings; ++r) {
      double ring = 0;
      from >> ring;
      for (std::size_t e = 0; e < n; ++e) from >> into[e][r];
      // Values are read as a plain stream of numbers, so a missing or surplus one shifts what
      // follows. Checking the ring number of every record exposes the shift at the next record.
      if (!from || ring != r) {
        why = where + ": record " + std::to_string(r) + " is short or misnumbered";
        return false;
      }
    }
    return true;
  };
  if (n == 0 || !readTable(in, p.dbsf, datPath)) {
    if (n == 0) why = datPath + ", line 1: empty energy list";
    return std::nullopt;
  }
  std::string stats = datPath;
  // The last four characters are replaced, so "pencil.dat" leads to "pencil-stats.dat". The path
  // must therefore end in a four-character extension.
  stats.replace(stats.size() - 4, 4, "-stats.dat");
  std::ifstream st(stats);
  std::string line;
  std::vector<std::vector<double>> ringRel, sumRel;
  // readTable stops right after the last number. The final getline consumes the remaining line
  // end; without it the next section would read an empty line where its "#" line belongs.
  const auto section = [&](std::vector<std::vector<double>>& into) {
    return std::getline(st, line) && line.rfind("#", 0) == 0 && readTable(st, into, stats) &&
           std::getline(st, line);  // the rest of the last record's line
  };
  if (!st || !std::getline(st, line) || !section(ringRel) || !section(sumRel)) {
    // readTable may already have named the bad record, and that more precise message is kept.
    if (why.empty()) why = stats + ": cannot be read or lacks its two sections";
    return std::nullopt;
  }
  p.ringAbsError = ringRel;
  p.sumAbsError = sumRel;
  // The sum's relative error refers to the sum over rings 1..r, not to the single ring. With 0.2
  // and 0.1 in rings 1 and 2 and a relative error of 0.01 for the sum, the absolute error at ring
  // 2 is 0.01 x 0.3 = 0.003.
  for (std::size_t e = 0; e < n; ++e) {
    double running = 0;
    for (int r = 1; r <= kRings; ++r) {
      running += p.dbsf[e][r];
      p.ringAbsError[e][r] = ringRel[e][r] * p.dbsf[e][r];
      p.sumAbsError[e][r] = sumRel[e][r] * running;
    }
  }
  return p;
}

// Adds the pencil-beam table to a difference result, ring by ring. Energies are matched by index
// alone, so both arguments must hold the same energies in the same order.
RunResult AddParallel(const RunResult& minusParallel, const ParallelTable& parallel) {
  RunResult r = minusParallel;
  for (std::size_t e = 0; e < r.dbsf.size(); ++e) {
    double running = 0;
    for (int ring = 1; ring <= kRings; ++ring) {
      // A sum below 0 arises only where the value is 0 within its statistics (rings that the lowest
      // energies do not reach); it is written as 0.
      r.dbsf[e][ring] = std::max(0.0, r.dbsf[e][ring] + parallel.dbsf[e][ring]);
      // The running sum uses the values after the cut at 0, so it agrees with the rings that are
      // written.
      running += r.dbsf[e][ring];
      // The errors are combined in quadrature, as for independent results: 0.003 and 0.004 give
      // 0.005.
      r.ringAbsError[e][ring] = std::hypot(minusParallel.ringAbsError[e][ring], parallel.ringAbsError[e][ring]);
      r.sumAbsError[e][ring] = std::hypot(minusParallel.sumAbsError[e][ring], parallel.sumAbsError[e][ring]);
      // The relative error is formed anew from the combined value; a value of 0 gets 0 instead of
      // a division by zero.
      r.ringRelError[e][ring] = r.dbsf[e][ring] != 0 ? r.ringAbsError[e][ring] / std::abs(r.dbsf[e][ring]) : 0.0;
      r.sumRelError[e][ring] = running != 0 ? r.sumAbsError[e][ring] / std::abs(running) : 0.0;
    }
  }
  return r;
}

namespace {

// One run's point-source file as text: its header, distances, and per distance the 300 record lines
// and the two statistics sections (each with its "#" line).
struct PointSourceRunText {
  // The energies stay as header text, and so do the records below, so joining never reformats a
  // number.
  std::string header, energies;
  std::vector<double> fsd_cm;
  std::vector<std::string> records, statistics;  // per distance
};

// Checks the structure of one run's two files while keeping their lines verbatim. Only the ring
// numbers, the distances and the energy list are interpreted.
std::optional<PointSourceRunText> ReadPointSourceRunText(const std::string& datPath, std::string& why) {
  PointSourceRunText run;
  std::ifstream in(datPath);
  std::string line;
  if (!in || !std::getline(in, run.header) || !std::getline(in, line)) {
    why = datPath + ": cannot be read";
    return std::nullopt;
  }
  // Headers written before the source rings were a setting said the same in fewer words; they all
  // drew their first collisions over 420 rings.
  const std::string before = " per energy and distance, in ", beforeEnd = " batches, equal per ring of entry;";
  // For example, "in 20 batches, equal per ring of entry;" becomes "in 20 batches, equal per
  // source ring of the first collision (420 rings of 1 mm);". The batch count is carried over, and
  // a header without both phrases is left as it is.
  if (const std::size_t a = run.header.find(before); a != std::string::npos) {
    const std::size_t b = run.header.find(beforeEnd, a);
    if (b != std::string::npos) {
      const std::string batches = run.header.substr(a + before.size(), b - a - before.size());
      run.header.replace(a, b + beforeEnd.size() - a,
                         " per energy, shared by every distance, in " + batches +
                             " batches, equal per source ring of the first collision (420 rings of 1 mm);");
    }
  }
  const std::string key = "then energies ";
  const std::size_t at = run.header.find(key), end = run.header.find(" keV", at == std::string::npos ? 0 : at);
  if (at == std::string::npos || end == std::string::npos) {
    why = datPath + ", line 1: no energy list";
    return std::nullopt;
  }
  run.energies = run.header.substr(at + key.size(), end - at - key.size());
  std::istringstream list(line);
  std::size_t count = 0;
  list >> count;
  run.fsd_cm.resize(count);
  for (double& f : run.fsd_cm) list >> f;
  // A line with fewer distances than its count puts the stream in a failed state, which this test
  // catches.
  if (!list || count == 0) {
    why = datPath + ", line 2: not a count and list of distances";
    return std::nullopt;
  }
  for (std::size_t f = 0; f < count; ++f) {
    std::string block;
    for (int r = 1; r <= kRings; ++r) {
      // stoi converts the leading integer and stops at the blank, so only the ring number is
      // compared.
      if (!std::getline(in, line) || std::stoi(line) != r) {
        why = datPath + ": distance " + std::to_string(f + 1) + ", record " + std::to_string(r) + " is missing or misnumbered";
        return std::nullopt;
      }
      block += line + '\n';
    }
    run.records.push_back(block);
  }
  std::string stats = datPath;
  stats.replace(stats.size() - 4, 4, "-stats.dat");
  std::ifstream st(stats);
  if (!st || !std::getline(st, line)) {
    why = stats + ": cannot be read";
    return std::nullopt;
  }
  for (std::size_t f = 0; f < count; ++f) {
    std::string block;
    for (int section = 0; section < 2; ++section) {
      // Each distance has two sections in a row, single rings and then sums, and both "#" lines
      // begin with its FSD. The " cm" in the prefix keeps 5 from matching 50.
      if (!std::getline(st, line) || line.rfind("# FSD " + Format("%g", run.fsd_cm[f]) + " cm", 0) != 0) {
        why = stats + ": no section of FSD " + Format("%g", run.fsd_cm[f]) + " cm where one belongs";
        return std::nullopt;
      }
      block += line + '\n';
      for (int r = 1; r <= kRings; ++r) {
        if (!std::getline(st, line)) {
          why = stats + ": a section of FSD " + Format("%g", run.fsd_cm[f]) + " cm ends early";
          return std::nullopt;
        }
        block += line + '\n';
      }
    }
    run.statistics.push_back(block);
  }
  return run;
}

}  // namespace

// Reads every run first, then merges their distances; the first problem ends the join without a
// result.
std::optional<JoinedPointSourceFiles> JoinPointSourceFiles(const std::vector<std::string>& datPaths, std::string& why) {
  std::vector<PointSourceRunText> runs;
  for (const std::string& path : datPaths) {
    auto run = ReadPointSourceRunText(path, why);
    if (!run) return std::nullopt;
    // The lists are compared as text, so the same energies in another order or notation are
    // refused. Every table in the joined file shares the one list in its header.
    if (!runs.empty() && run->energies != runs.front().energies) {
      why = path + " is not at the energies of " + datPaths.front();
      return std::nullopt;
    }
    runs.push_back(std::move(*run));
  }
  // (distance, run, block), increasing in distance.
  struct Block {
    // A block only points to its text by run and position within that run, so sorting moves no
    // records.
    double fsd_cm;
    std::size_t run, index;
  };
  std::vector<Block> blocks;
  for (std::size_t k = 0; k < runs.size(); ++k)
    for (std::size_t f = 0; f < runs[k].fsd_cm.size(); ++f) blocks.push_back({runs[k].fsd_cm[f], k, f});
  std::sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.fsd_cm < b.fsd_cm; });
  std::vector<double> all;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    // After sorting, equal distances are neighbours, so comparing with the previous block finds
    // every duplicate.
    if (b > 0 && blocks[b].fsd_cm == blocks[b - 1].fsd_cm) {
      why = "two runs hold FSD " + Format("%g", blocks[b].fsd_cm) + " cm";
      return std::nullopt;
    }
    all.push_back(blocks[b].fsd_cm);
  }
  std::string header = std::string(kGeneratorVersion) + "; divergent-beam dBSF per 1 mm ring of entry, scored at the "
                       "field centre on the surface (after the source distances, per distance: record ring r = "
                       "outer radius mm, then energies " + runs.front().energies + " keV); point source at FSD " +
                       Distances(all, ", ") + " cm on the axis, joined from " + std::to_string(runs.size()) +
                       " runs, each distance's records as its run wrote them";
  // Each run's own header is quoted whole, which keeps its seed, histories and other settings with
  // the distances they belong to.
  for (const PointSourceRunText& run : runs)
    header += "; FSD " + Distances(run.fsd_cm, ", ") + " cm: [" + run.header + "]";
  JoinedPointSourceFiles joined;
  joined.table = header + '\n' + std::to_string(all.size()) + ' ' + Distances(all, " ") + '\n';
  joined.statistics = "Relative standard errors (1 sigma, from the batches) of: " + header + '\n';
  // Both files follow the sorted order, which is also the order of the distances on the table's
  // second line.
  for (const Block& b : blocks) {
    joined.table += runs[b.run].records[b.index];
    joined.statistics += runs[b.run].statistics[b.index];
  }
  return joined;
}

}  // namespace dbsf::tools
