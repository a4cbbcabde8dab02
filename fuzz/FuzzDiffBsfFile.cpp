// ReadDiffBsfFile on arbitrary bytes: never a crash or a hang; it accepts exactly the files the
// stream rule accepts whose values pass the checks (each ring number its ring within 0.1, no
// negative differential BSF, every ring sum 1 + sum over the rings from 1 to 1.8), with their
// values, and otherwise names the file and the failing place and leaves the table untouched.
#include <cmath>
#include <cstdint>
#include <string>

#include "DataTables.h"
#include "FuzzSupport.h"

using namespace dbsf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryFile file;
  constexpr int perRing = kGridCount + 1;
  constexpr int needed = kRingCount * perRing;
  const fuzz::FileText text = fuzz::MakeFileText(data, size, needed, true, perRing, 1.0);
  const std::string& path = file.Write(text.text);

  DataTables tables{};
  for (auto& row : tables.DiffBsf) row.fill(-1);
  const Status status = ReadDiffBsfFile(path, tables);
  const auto valueOk = [](int n, double v) {
    if (n % perRing == 0) return std::fabs(v - (n / perRing + 1)) <= kRingNumberTolerance;
    return v >= 0;
  };
  fuzz::Reading expected = fuzz::ReadStream(text, needed, perRing, "ring", true, false, valueOk);
  if (expected.ok) {
    for (int k = 1; k <= kGridCount && expected.ok; ++k) {
      double sum = 1.0;  // summed as the reader sums, ring by ring
      for (int r = 1; r <= kRingCount; ++r) sum += expected.values[(r - 1) * perRing + k];
      if (!fuzz::RingSumWithinBounds(k, sum)) {
        expected.ok = false;
        expected.place = "rings 1 to 300, value " + std::to_string(k + 1) + " of " + std::to_string(perRing);
      }
    }
  }

  fuzz::Check(status.ok() == expected.ok, "accepted exactly when the stream rule accepts");
  if (status.ok()) {
    for (int r = 1; r <= kRingCount; ++r) {
      for (int k = 1; k <= kGridCount; ++k) {
        fuzz::Check(tables.DiffBsf[k][r] == expected.values[(r - 1) * perRing + k], "the values of the file");
      }
    }
    for (int r = 0; r <= kRingCount; ++r) fuzz::Check(tables.DiffBsf[0][r] == -1, "grid index 0 untouched");
    for (int k = 0; k <= kGridCount; ++k) fuzz::Check(tables.DiffBsf[k][0] == -1, "ring 0 untouched");
  } else {
    fuzz::Check(status.message.rfind("\"" + path + "\": ", 0) == 0, "the message names the file");
    if (expected.place == "header") {
      fuzz::Check(status.message.find("header line") != std::string::npos, "the message names the header");
    } else {
      fuzz::Check(status.message.find(expected.place) != std::string::npos, "the message names the place");
    }
    for (const auto& row : tables.DiffBsf) {
      for (double v : row) fuzz::Check(v == -1, "a failed read leaves the table untouched");
    }
  }
  return 0;
}
