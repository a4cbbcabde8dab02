// Shared pieces of the file-reader fuzz targets: an in-memory file the readers open by name, and an
// independent reading of the value-stream rule to compare the readers against.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "NumberText.h"

namespace dbsf::fuzz {

// A memory file, reopened by path through /proc/self/fd, so no disk is touched per input.
class MemoryFile {
 public:
  MemoryFile() {
    m_fd = memfd_create("dbsf-fuzz", 0);
    if (m_fd < 0) std::abort();
    m_path = "/proc/self/fd/" + std::to_string(m_fd);
  }
  const std::string& Write(std::string_view bytes) {
    if (ftruncate(m_fd, 0) != 0) std::abort();
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = pwrite(m_fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      if (n <= 0) std::abort();
      done += static_cast<std::size_t>(n);
    }
    return m_path;
  }

 private:
  int m_fd = -1;
  std::string m_path;
};

// The input a target reads. Byte 0 even: the fuzz bytes as they are. Byte 0 odd: a header line (where
// the file has one) and well-formed values, as many as bytes 1-2 say (counted from the start, or
// back from the last needed value when bit 1 of byte 0 is set), then the rest of the fuzz bytes; so
// the end of a table is reached as often as its beginning. Bits 2-4 choose the separator. Value n is
// coordinateOf(n) where the file puts a coordinate there (a ring number, a bin energy, a count), and
// otherwise small and positive, so that every value passes every check.
struct FileText {
  std::string text;
  std::vector<double> prefix;  // the well-formed values written before the fuzz bytes
  std::size_t tail = 0;        // where the fuzz bytes begin; 0 for raw input
};

template <typename CoordinateOf>
FileText MakeFileText(const std::uint8_t* data, std::size_t size, int needed, bool header,
                      const CoordinateOf& coordinateOf) {
  FileText out;
  if (size < 3 || (data[0] & 1) == 0) {
    out.text.assign(reinterpret_cast<const char*>(data), size);
    return out;
  }
  // The reader is one loop: its interesting counts are those near the start and near the end.
  const int offset = (data[1] | (data[2] << 8)) % 512;
  const int count = (data[0] & 2) ? needed - std::min(offset, needed) : std::min(offset, needed);
  out.text = header ? "header\n" : "";
  const char* separators[] = {" ", ",", "\t", "\r\n", ", "};
  for (int n = 0; n < count; ++n) {
    if (const std::optional<double> coordinate = coordinateOf(n)) {
      char text[32];
      std::snprintf(text, sizeof text, "%.17g", *coordinate);
      out.text += text;
      out.prefix.push_back(*coordinate);
    } else {
      // Short tokens, as the shipped files': a long one would cost the reader an allocation each.
      const bool small = n % 7 == 3;
      out.text += small ? "1.25e-3" : "2.5e-3";
      out.prefix.push_back(small ? 1.25e-3 : 2.5e-3);
    }
    out.text += separators[(data[0] >> 2) % 5];
  }
  out.tail = out.text.size();
  out.text.append(reinterpret_cast<const char*>(data + 3), size - 3);
  return out;
}

// Records of `perRecord` values, each beginning with its coordinate, record number x `coordinateStep`.
inline FileText MakeFileText(const std::uint8_t* data, std::size_t size, int needed, bool header, int perRecord,
                             double coordinateStep) {
  return MakeFileText(data, size, needed, header, [&](int n) -> std::optional<double> {
    if (n % perRecord != 0) return std::nullopt;
    return (n / perRecord + 1) * coordinateStep;
  });
}

// The bounds of a ring sum 1 + sum over the rings at grid energy k (1, 5, 10, ... 150 keV), as the
// readers state them: at most 1.8; at 30 to 100 keV at least 1.05; above 5 keV above 1; else 1 or more.
inline bool RingSumWithinBounds(int k, double sum) {
  const double energy_keV = k == 1 ? 1.0 : 5.0 * (k - 1);
  if (!(sum <= 1.8)) return false;
  if (energy_keV >= 30 && energy_keV <= 100) return sum >= 1.05;
  return energy_keV > 5 ? sum > 1 : sum >= 1;
}

struct Reading {
  bool ok = false;
  std::string place;            // on failure: "ring 3, value 5 of 32", or "header"
  std::vector<double> values;   // on success: the first `needed` values
};

// The stream rule read independently of the reader: optional byte-order mark, optional header line
// ended by LF, CR or CRLF, then tokens split at every run of separators; a token is a value only
// when it is at most 256 characters and one whole finite decimal number.
// A well-formed prefix is taken as written (its values are known) and reading goes on after it.
// `valueOk(n, value)` is the check of the n-th value (0-based) of the stream; the first value that
// is not a number or fails its check is the place of the failure.
template <class ValueOk>
inline Reading ReadStream(const FileText& file, int needed, int perRecord, const char* recordName, bool header,
                          bool byteOrderMark, ValueOk valueOk) {
  const std::string_view text = file.text;
  Reading out;
  std::size_t at = 0;
  out.values = file.prefix;
  if (file.tail > 0) {
    at = file.tail;
  } else if (byteOrderMark && text.substr(0, 3) == "\xEF\xBB\xBF") {
    at = 3;
  }
  if (header && file.tail == 0) {
    const std::size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos) {
      out.place = "header";
      return out;
    }
    at = end + 1;
    if (text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
  }
  const std::string_view separators(",\t\n\v\f\r ", 7);
  const auto placeOf = [&](int n) {
    return std::string(recordName) + " " + std::to_string(n / perRecord + 1) + ", value " +
           std::to_string(n % perRecord + 1) + " of " + std::to_string(perRecord);
  };
  for (int n = 0; n < static_cast<int>(out.values.size()); ++n) {
    if (!valueOk(n, out.values[static_cast<std::size_t>(n)])) {
      out.place = placeOf(n);
      return out;
    }
  }
  for (int n = static_cast<int>(out.values.size()); n < needed; ++n) {
    const std::size_t start = text.find_first_not_of(separators, at);
    const auto place = [&] { return placeOf(n); };
    if (start == std::string_view::npos) {
      out.place = place();
      return out;
    }
    std::size_t end = text.find_first_of(separators, start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view token = text.substr(start, end - start);
    const std::optional<double> value = token.size() <= 256 ? ParseDataToken(token) : std::nullopt;
    if (!value || !valueOk(n, *value)) {
      out.place = place();
      return out;
    }
    out.values.push_back(*value);
    at = end;
  }
  out.ok = true;
  return out;
}

inline void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
  }
}

}  // namespace dbsf::fuzz
