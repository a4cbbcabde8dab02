#include "PointSourceTables.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "ValueStream.h"

namespace dbsf {
namespace {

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

}  // namespace

Status ReadPointSourceFile(const std::string& path, PointSourceTables& tables, const DataTables* parallel) {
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
  PointSourceTables read;
  read.Fsd_cm.resize(M);
  read.DiffBsfAt.resize(M);
  for (int m = 0; m < M; ++m) {
    double& fsd = read.Fsd_cm[m];
    if (Status s = in.Read("distance list", 1, m + 2, M + 1, fsd); !s.ok()) return s;
    if (!(fsd > 0)) return in.Fail("distance list, value " + std::to_string(m + 2) + ": the distance " + Number(fsd) + " cm is not above 0");
    if (m > 0 && !(fsd > read.Fsd_cm[m - 1])) {
      return in.Fail("distance list, value " + std::to_string(m + 2) + ": the distance " + Number(fsd) +
                     " cm does not exceed the one before it, " + Number(read.Fsd_cm[m - 1]) + " cm");
    }
  }
  GridArray gridEnergy{};
  BuildGridEnergy(gridEnergy);
  std::string valueNames[kGridCount + 1];
  for (int k = 1; k <= kGridCount; ++k)
    valueNames[k] = "divergent-beam dBSF at " + detail::ValueStream::Number(gridEnergy[k]) + " keV";
  constexpr int perRing = kGridCount + 1;
  for (int m = 0; m < M; ++m) {
    const std::string where = "FSD " + Number(read.Fsd_cm[m]) + " cm, ring";
    for (int r = 1; r <= kRingCount; ++r) {
      double ring = 0;
      // A shifted or truncated block would give every ring another ring's value.
      if (Status s = in.ReadCoordinate(where.c_str(), r, perRing, "ring number", r, kRingNumberTolerance, "", ring);
          !s.ok()) {
        return s;
      }
      for (int k = 1; k <= kGridCount; ++k) {
        if (Status s = in.ReadNonNegative(where.c_str(), r, k + 1, perRing, valueNames[k].c_str(), read.DiffBsfAt[m][k][r]);
            !s.ok()) {
          return s;
        }
      }
    }
    // The same physical bound as the parallel table's: the BSF of the largest field stays in range.
    for (int k = 1; k <= kGridCount; ++k) {
      const double sum = RingSum(read.DiffBsfAt[m][k]);
      if (!RingSumPossible(gridEnergy[k], sum)) {
        return in.Fail(SumPlace(read.Fsd_cm[m], k, gridEnergy[k]) + ": the ring sum 1 + sum of the divergent-beam dBSF is " +
                       detail::ValueStream::Number(sum) + ", " + RingSumExpectation(gridEnergy[k]));
      }
    }
  }
  // An extra block, or values the count does not cover, would be a table of other distances.
  bool tooLong = false;
  if (const std::string_view extra = in.NextToken(tooLong); !extra.empty()) {
    return in.Fail("after the last distance block (FSD " + Number(read.Fsd_cm[M - 1]) + " cm, ring 300): \"" +
                   EscapedText(extra) + "\" follows where the file must end (only blanks may follow; is the count " +
                   std::to_string(M) + " of distances right?)");
  }
  // The BSF of a point source rises with its distance towards that of the parallel beam, its limit:
  // the ring sums must not fall from one distance to the next, nor exceed the parallel table's,
  // where the difference is large against the Monte Carlo noise of the sums (30 to 100 keV: 0.002
  // to 0.03 between the shipped nodes, their noise below 0.0005). A fall means swapped blocks or
  // distances.
  for (int k = 1; k <= kGridCount; ++k) {
    if (gridEnergy[k] < kMarginFrom_keV || gridEnergy[k] > kMarginTo_keV) continue;
    double before = 0;
    for (int m = 0; m < M; ++m) {
      const double sum = RingSum(read.DiffBsfAt[m][k]);
      if (m > 0 && sum < before) {
        return in.Fail(SumPlace(read.Fsd_cm[m], k, gridEnergy[k]) + ": the ring sum " + detail::ValueStream::Number(sum) +
                       " is below the " + detail::ValueStream::Number(before) + " of FSD " + Number(read.Fsd_cm[m - 1]) +
                       " cm; the BSF of a point source rises with its distance (are two blocks swapped?)");
      }
      before = sum;
    }
    if (parallel != nullptr) {
      const double limit = RingSum(parallel->DiffBsf[k]);
      if (before > limit) {
        return in.Fail(SumPlace(read.Fsd_cm[M - 1], k, gridEnergy[k]) + ": the ring sum " +
                       detail::ValueStream::Number(before) + " is above the parallel-beam table's " +
                       detail::ValueStream::Number(limit) + ", the limit of a point source at any distance");
      }
    }
  }
  tables = std::move(read);
  return {};
}

Status LoadPointSourceTables(const std::string& directory, std::optional<PointSourceTables>& tables,
                             const DataTables* parallel) {
  namespace fs = std::filesystem;
  const fs::path path = directory.empty() ? fs::path(kPointSourceFileName) : fs::path(directory) / kPointSourceFileName;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (status.type() == fs::file_type::not_found) {
    tables.reset();
    return {};
  }
  PointSourceTables read;
  if (Status s = ReadPointSourceFile(path.string(), read, parallel); !s.ok()) return s;
  tables = std::move(read);
  return {};
}

}  // namespace dbsf
