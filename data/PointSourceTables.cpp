#include "PointSourceTables.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "ValueStream.h"

namespace dbsf {
namespace {

constexpr int kPerRing = kGridCount + 1;

std::string Number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// "FSD 50 cm, rings 1 to 300, value 8 of 32 (35 keV)": where a ring sum of a block stands.
std::string SumPlace(double fsd_cm, int k, double energy_keV) {
  return "FSD " + Number(fsd_cm) + " cm, rings 1 to 300, value " + std::to_string(k + 1) + " of " +
         std::to_string(kGridCount + 1) + " (" + detail::ValueStream::Number(energy_keV) + " keV)";
}

double RingSum(const RingArray& rings) {
  double sum = 1.0;
  for (int r = 1; r <= kRingCount; ++r) sum += rings[r];
  return sum;
}

void SumRings(const RingTable& table, GridArray& sums) {
  sums[0] = 0;
  for (int k = 1; k <= kGridCount; ++k) sums[k] = RingSum(table[k]);
}

// The file value by value: every check but those across the distances, with the message of the
// first failure.
Status ReadValuesInOrder(const std::string& path, PointSourceValues& read) {
  detail::ValueStream in(path);
  if (Status s = in.Open(); !s.ok()) return s;
  if (!in.SkipLine()) return in.Fail("the file ends early: no end to the header line, the distance count is missing");
  double count = 0;
  if (Status s = in.Read("distance list", 1, 1, 1, count); !s.ok()) return s;
  if (count != std::floor(count) || count < 1 || count > kMaxPointSourceDistances) {
    return in.Fail("distance list, value 1: the count of source distances " + Number(count) +
                   " is not a whole number from 1 to " + std::to_string(kMaxPointSourceDistances));
  }
  const int M = static_cast<int>(count);
  std::vector<double>& fsdList = read.tables.Fsd_cm;
  fsdList.resize(M);
  read.tables.DiffBsfAt.resize(M);
  read.ringSums.resize(M);
  for (int m = 0; m < M; ++m) {
    double& fsd = fsdList[m];
    if (Status s = in.Read("distance list", 1, m + 2, M + 1, fsd); !s.ok()) return s;
    if (!(fsd > 0)) return in.Fail("distance list, value " + std::to_string(m + 2) + ": the distance " + Number(fsd) + " cm is not above 0");
    if (m > 0 && !(fsd > fsdList[m - 1])) {
      return in.Fail("distance list, value " + std::to_string(m + 2) + ": the distance " + Number(fsd) +
                     " cm does not exceed the one before it, " + Number(fsdList[m - 1]) + " cm");
    }
  }
  GridArray gridEnergy{};
  BuildGridEnergy(gridEnergy);
  std::string valueNames[kGridCount + 1];
  for (int k = 1; k <= kGridCount; ++k)
    valueNames[k] = "divergent-beam dBSF at " + detail::ValueStream::Number(gridEnergy[k]) + " keV";
  for (int m = 0; m < M; ++m) {
    const std::string where = "FSD " + Number(fsdList[m]) + " cm, ring";
    RingTable& table = read.tables.DiffBsfAt[m];
    for (int r = 1; r <= kRingCount; ++r) {
      double ring = 0;
      // A shifted or truncated block would give every ring another ring's value.
      if (Status s = in.ReadCoordinate(where.c_str(), r, kPerRing, "ring number", r, kRingNumberTolerance, "", ring);
          !s.ok()) {
        return s;
      }
      for (int k = 1; k <= kGridCount; ++k) {
        if (Status s = in.ReadNonNegative(where.c_str(), r, k + 1, kPerRing, valueNames[k].c_str(), table[k][r]);
            !s.ok()) {
          return s;
        }
      }
    }
    // The same physical bound as the parallel table's: the BSF of the largest field stays in range.
    SumRings(table, read.ringSums[m]);
    for (int k = 1; k <= kGridCount; ++k) {
      const double sum = read.ringSums[m][k];
      if (!RingSumPossible(gridEnergy[k], sum)) {
        return in.Fail(SumPlace(fsdList[m], k, gridEnergy[k]) + ": the ring sum 1 + sum of the divergent-beam dBSF is " +
                       detail::ValueStream::Number(sum) + ", " + RingSumExpectation(gridEnergy[k]));
      }
    }
  }
  // An extra block, or values the count does not cover, would be a table of other distances.
  bool tooLong = false;
  if (const std::string_view extra = in.NextToken(tooLong); !extra.empty()) {
    return in.Fail("after the last distance block (FSD " + Number(fsdList[M - 1]) + " cm, ring 300): \"" +
                   EscapedText(extra) + "\" follows where the file must end (only blanks may follow; is the count " +
                   std::to_string(M) + " of distances right?)");
  }
  return {};
}

// The checks across distances, in the order the file's reader has always made them.
Status CheckAcrossDistances(const std::string& path, const PointSourceValues& read, const DataTables* parallel) {
  const auto fail = [&](const std::string& cause) { return detail::FileFailure(path, cause); };
  GridArray gridEnergy{};
  BuildGridEnergy(gridEnergy);
  const std::vector<double>& fsdList = read.tables.Fsd_cm;
  const int M = static_cast<int>(fsdList.size());
  // The BSF of a point source rises with its distance towards that of the parallel beam, its limit:
  // the ring sums must not fall from one distance to the next, nor exceed the parallel table's,
  // where the difference is large against the Monte Carlo noise of the sums (30 to 100 keV: 0.002
  // to 0.03 between the shipped nodes, their noise below 0.0005). A fall means swapped blocks or
  // distances.
  for (int k = 1; k <= kGridCount; ++k) {
    if (gridEnergy[k] < kMarginFrom_keV || gridEnergy[k] > kMarginTo_keV) continue;
    double before = 0;
    for (int m = 0; m < M; ++m) {
      const double sum = read.ringSums[m][k];
      if (m > 0 && sum < before) {
        return fail(SumPlace(fsdList[m], k, gridEnergy[k]) + ": the ring sum " + detail::ValueStream::Number(sum) +
                    " is below the " + detail::ValueStream::Number(before) + " of FSD " + Number(fsdList[m - 1]) +
                    " cm; the BSF of a point source rises with its distance (are two blocks swapped?)");
      }
      before = sum;
    }
    if (parallel != nullptr) {
      const double limit = RingSum(parallel->DiffBsf[k]);
      if (before > limit) {
        return fail(SumPlace(fsdList[M - 1], k, gridEnergy[k]) + ": the ring sum " +
                    detail::ValueStream::Number(before) + " is above the parallel-beam table's " +
                    detail::ValueStream::Number(limit) + ", the limit of a point source at any distance");
      }
    }
  }
  return {};
}

// The second step on values read from `path`.
Status FinishPointSourceTables(const std::string& path, PointSourceValues&& read, const DataTables* parallel,
                               PointSourceTables& tables) {
  if (Status s = CheckAcrossDistances(path, read, parallel); !s.ok()) return s;
  tables = std::move(read.tables);
  return {};
}

std::filesystem::path PointSourcePath(const std::string& directory) {
  return directory.empty() ? std::filesystem::path(kPointSourceFileName)
                           : std::filesystem::path(directory) / kPointSourceFileName;
}

}  // namespace

Status ReadPointSourceFile(const std::string& path, PointSourceTables& tables, const DataTables* parallel) {
  PointSourceValues read;
  if (Status s = ReadValuesInOrder(path, read); !s.ok()) return s;
  return FinishPointSourceTables(path, std::move(read), parallel, tables);
}

PointSourceRead ReadPointSourceFolder(const std::string& directory) {
  PointSourceRead read;
  read.path = PointSourcePath(directory).string();
  std::error_code ec;
  read.present = std::filesystem::symlink_status(read.path, ec).type() != std::filesystem::file_type::not_found;
  if (read.present) read.status = ReadValuesInOrder(read.path, read.values);
  return read;
}

Status FinishPointSourceFolder(PointSourceRead&& read, const DataTables* parallel,
                               std::optional<PointSourceTables>& tables) {
  if (!read.present) {
    tables.reset();
    return {};
  }
  if (!read.status.ok()) return read.status;
  PointSourceTables finished;
  if (Status s = FinishPointSourceTables(read.path, std::move(read.values), parallel, finished); !s.ok()) {
    return s;
  }
  tables = std::move(finished);
  return {};
}

Status LoadPointSourceTables(const std::string& directory, std::optional<PointSourceTables>& tables,
                             const DataTables* parallel) {
  return FinishPointSourceFolder(ReadPointSourceFolder(directory), parallel, tables);
}

}  // namespace dbsf
