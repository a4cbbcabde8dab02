// ReadPointSourceFile on arbitrary bytes: never a crash or a hang; it accepts exactly the files the
// stream rule accepts whose values pass the checks (a whole count of 1 to 16 distances, each above
// 0 and above the one before, each block's ring numbers its rings within 0.1, no negative
// contribution, every ring sum 1 + sum over the rings within its bounds (fuzz::RingSumWithinBounds),
// not falling from one distance to the next at 30 to 100 keV, nothing but blanks after the last
// block), with their values, and otherwise names the file and the failing place and leaves the
// tables untouched.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "NumberText.h"
#include "PointSourceTables.h"

using namespace dbsf;

namespace {

constexpr int kPerRing = kGridCount + 1;
constexpr int kPerBlock = kRingCount * kPerRing;

std::string Digits17(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// The input as the reader sees it (fuzz::MakeFileText): bit 5 of byte 0 chooses 1 or 2 distances; the
// well-formed values are the count, the distances 40 and 50 cm, then ring records, each beginning
// with its ring number.
using Input = fuzz::FileText;

Input MakeInput(const std::uint8_t* data, std::size_t size) {
  const int distances = size < 1 ? 1 : 1 + ((data[0] >> 5) & 1);
  const int needed = 1 + distances + distances * kPerBlock;
  return fuzz::MakeFileText(data, size, needed, true, [distances](int n) -> std::optional<double> {
    if (n == 0) return distances;
    if (n <= distances) return 30 + 10 * n;
    const int inBlock = (n - 1 - distances) % kPerBlock;
    if (inBlock % kPerRing != 0) return std::nullopt;
    return inBlock / kPerRing + 1;
  });
}

struct Expected {
  bool ok = false;
  std::string place;  // on failure: text the message must hold
  std::vector<double> fsd;
  std::vector<double> values;  // the ring records, block after block
};

// The file read independently of the reader: a header line ended by LF, CR or CRLF, then tokens
// split at every run of separators, each a value only when it is at most 256 characters and one
// whole finite decimal number; the checks of each value where it stands.
Expected ReadIndependently(const Input& input) {
  const std::string_view text = input.text;
  Expected out;
  std::size_t at = input.tail;
  if (input.tail == 0) {
    const std::size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos) {
      out.place = "no end to the header line";
      return out;
    }
    at = end + 1;
    if (text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
  }
  const std::string_view separators(",\t\n\v\f\r ", 7);
  std::size_t prefixUsed = 0;
  const auto next = [&]() -> std::optional<double> {
    if (prefixUsed < input.prefix.size()) return input.prefix[prefixUsed++];
    const std::size_t start = text.find_first_not_of(separators, at);
    if (start == std::string_view::npos) return std::nullopt;
    std::size_t end = text.find_first_of(separators, start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view token = text.substr(start, end - start);
    at = end;
    return token.size() <= 256 ? ParseDataToken(token) : std::nullopt;
  };
  const std::optional<double> count = next();
  if (!count) {
    out.place = "distance list 1, value 1 of 1";
    return out;
  }
  if (!(*count >= 1 && *count <= kMaxPointSourceDistances && *count == std::floor(*count))) {
    out.place = "distance list, value 1: the count of source distances";
    return out;
  }
  const int distances = static_cast<int>(*count);
  for (int m = 0; m < distances; ++m) {
    const std::optional<double> fsd = next();
    const std::string place = "distance list 1, value " + std::to_string(m + 2) + " of " + std::to_string(distances + 1);
    if (!fsd) {
      out.place = place;
      return out;
    }
    if (!(*fsd > 0) || (m > 0 && !(*fsd > out.fsd.back()))) {
      out.place = "distance list, value " + std::to_string(m + 2) + ": the distance";
      return out;
    }
    out.fsd.push_back(*fsd);
  }
  for (int m = 0; m < distances; ++m) {
    const std::string block = "FSD " + Digits17(out.fsd[m]) + " cm, ring";
    for (int n = 0; n < kPerBlock; ++n) {
      const std::optional<double> v = next();
      const int r = n / kPerRing + 1;
      const bool fits = v && (n % kPerRing == 0 ? std::fabs(*v - r) <= kRingNumberTolerance : *v >= 0);
      if (!fits) {
        out.place = block + " " + std::to_string(r) + ", value " + std::to_string(n % kPerRing + 1) + " of 32";
        return out;
      }
      out.values.push_back(*v);
    }
    for (int k = 1; k <= kGridCount; ++k) {
      double sum = 1.0;  // summed as the reader sums, ring by ring
      for (int r = 1; r <= kRingCount; ++r)
        sum += out.values[static_cast<std::size_t>(m) * kPerBlock + (r - 1) * kPerRing + k];
      if (!fuzz::RingSumWithinBounds(k, sum)) {
        out.place = "FSD " + Digits17(out.fsd[m]) + " cm, rings 1 to 300, value " + std::to_string(k + 1) + " of 32";
        return out;
      }
    }
  }
  if (text.find_first_not_of(separators, at) != std::string_view::npos) {
    out.place = "after the last distance block";
    return out;
  }
  // From 30 to 100 keV (grid energies 7 to 21) the sums do not fall from one distance to the next.
  for (int k = 7; k <= 21; ++k) {
    for (int m = 1; m < distances; ++m) {
      double before = 1.0, sum = 1.0;
      for (int r = 1; r <= kRingCount; ++r) {
        before += out.values[static_cast<std::size_t>(m - 1) * kPerBlock + (r - 1) * kPerRing + k];
        sum += out.values[static_cast<std::size_t>(m) * kPerBlock + (r - 1) * kPerRing + k];
      }
      if (sum < before) {
        out.place = "FSD " + Digits17(out.fsd[m]) + " cm, rings 1 to 300, value " + std::to_string(k + 1) + " of 32";
        return out;
      }
    }
  }
  out.ok = true;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryFile file;
  const Input input = MakeInput(data, size);
  const std::string& path = file.Write(input.text);

  PointSourceTables tables;
  tables.Fsd_cm = {-1};
  tables.DiffBsfAt.assign(1, RingTable{});
  tables.DiffBsfAt[0][1][1] = -1;
  const Status status = ReadPointSourceFile(path, tables);
  const Expected expected = ReadIndependently(input);

  fuzz::Check(status.ok() == expected.ok, "accepted exactly when the independent reading accepts");
  if (status.ok()) {
    const std::size_t distances = tables.Fsd_cm.size();
    fuzz::Check(distances >= 1 && distances <= kMaxPointSourceDistances, "1 to 16 distances");
    fuzz::Check(tables.DiffBsfAt.size() == distances, "one ring table per distance");
    fuzz::Check(tables.Fsd_cm == expected.fsd, "the distances of the file");
    for (std::size_t m = 0; m < distances; ++m) {
      fuzz::Check(std::isfinite(tables.Fsd_cm[m]) && tables.Fsd_cm[m] > 0, "every distance finite and above 0");
      if (m > 0) fuzz::Check(tables.Fsd_cm[m] > tables.Fsd_cm[m - 1], "the distances increase");
      const RingTable& table = tables.DiffBsfAt[m];
      for (int k = 1; k <= kGridCount; ++k) {
        double sum = 1.0;
        for (int r = 1; r <= kRingCount; ++r) {
          const double v = table[k][r];
          fuzz::Check(std::isfinite(v) && v >= 0, "every contribution finite and not negative");
          fuzz::Check(v == expected.values[m * kPerBlock + (r - 1) * kPerRing + k], "the values of the file");
          sum += v;
        }
        fuzz::Check(fuzz::RingSumWithinBounds(k, sum), "every ring sum within its bounds");
      }
    }
  } else {
    fuzz::Check(status.message.rfind("\"" + path + "\": ", 0) == 0, "the message names the file");
    fuzz::Check(status.message.find(expected.place) != std::string::npos, "the message names the place");
    fuzz::Check(tables.Fsd_cm.size() == 1 && tables.Fsd_cm[0] == -1 && tables.DiffBsfAt.size() == 1 &&
                    tables.DiffBsfAt[0][1][1] == -1,
                "a failed read leaves the tables untouched");
  }
  return 0;
}
