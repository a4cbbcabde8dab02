#include "PointSourceTables.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "ValueStream.h"

namespace dbsf {
namespace {

std::string Number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

}  // namespace

Status ReadPointSourceFile(const std::string& path, PointSourceTables& tables) {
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
  read.DiffBsfAt.assign(M, RingTable{});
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
      double sum = 1.0;
      for (int r = 1; r <= kRingCount; ++r) sum += read.DiffBsfAt[m][k][r];
      if (!(sum >= kMinRingSum && sum <= kMaxRingSum)) {
        return in.Fail("FSD " + Number(read.Fsd_cm[m]) + " cm, rings 1 to 300, value " + std::to_string(k + 1) + " of " +
                       std::to_string(perRing) + " (" + detail::ValueStream::Number(gridEnergy[k]) +
                       " keV): the ring sum 1 + sum of the divergent-beam dBSF is " + detail::ValueStream::Number(sum) +
                       ", expected " + detail::ValueStream::Number(kMinRingSum) + " to " +
                       detail::ValueStream::Number(kMaxRingSum));
      }
    }
  }
  tables = read;
  return {};
}

Status LoadPointSourceTables(const std::string& directory, std::optional<PointSourceTables>& tables) {
  namespace fs = std::filesystem;
  const fs::path path = directory.empty() ? fs::path(kPointSourceFileName) : fs::path(directory) / kPointSourceFileName;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (status.type() == fs::file_type::not_found) {
    tables.reset();
    return {};
  }
  PointSourceTables read;
  if (Status s = ReadPointSourceFile(path.string(), read); !s.ok()) return s;
  tables = read;
  return {};
}

}  // namespace dbsf
