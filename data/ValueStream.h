// The value stream shared by the data-file readers (internal to the data library).
//
// A data file is an optional header line, then one stream of numbers separated by commas and/or
// white space regardless of line breaks. ValueStream reads it value by value, and a failure names
// the file, the record, the value position and the offending text, so every reader reports its
// errors the same way.
#pragma once

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "DataTables.h"
#include "NumberText.h"
#include "UsualNumber.h"

namespace dbsf::detail {

// Tokens longer than this cannot be numbers a table needs; the reader stops collecting there so a
// binary file without separators costs no memory, and reports such a token rather than cut it.
inline constexpr std::size_t kMaxTokenLength = 256;

inline bool IsSeparator(int c) { return c >= 0 && c < 256 && kSeparatorBytes[static_cast<unsigned>(c)]; }

// A data file's failure as every reader words it: the file's name in quotes, then the cause.
inline Status FileFailure(const std::string& path, const std::string& cause) { return {"\"" + path + "\": " + cause}; }

// Sequential reader of one data file: an optional header line, then one stream of values.
class ValueStream {
 public:
  explicit ValueStream(const std::string& path) : m_path(path) {}

  Status Open() {
    std::error_code ec;
    const auto status = std::filesystem::status(m_path, ec);
    if (std::filesystem::is_directory(status)) {
      return Fail("cannot be read: it is a folder, not a file");
    }
    // A named pipe, socket or device would block the open or never end: only plain files are data.
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
      return Fail("cannot be read: it is not a plain file (a pipe, socket or device)");
    }
    m_file.open(m_path, std::ios::binary);
    if (!m_file) return Fail(std::string("cannot be opened: ") + std::strerror(errno));
    m_buffer = m_file.rdbuf();
    m_chunk = std::make_unique_for_overwrite<char[]>(kChunkBytes);
    return {};
  }

  // A UTF-8 byte-order mark at the very start is an encoding mark, not text. Only the whole
  // three-byte mark is skipped: a stray 0xEF belongs to the first token and is reported there.
  void SkipByteOrderMark() {
    // The first read of a plain file fills the chunk, or holds the whole file when it is shorter.
    if (m_pos == m_end) Refill();
    if (m_end - m_pos >= 3 && m_pos[0] == '\xEF' && m_pos[1] == '\xBB' && m_pos[2] == '\xBF') m_pos += 3;
  }

  // One whole line up to LF, CR or CRLF; false when the file ended before any line end.
  bool SkipLine() {
    for (;;) {
      const int c = Bump();
      if (c == kEnd) return false;
      if (c == '\n') return true;
      if (c == '\r') {
        if (Peek() == '\n') Bump();
        return true;
      }
    }
  }

  // The next token; empty when the file has ended. A token longer than kMaxTokenLength is read to
  // its end, so that its rest never becomes the next value, but only its start is kept. The view
  // holds until the next call.
  std::string_view NextToken(bool& tooLong) {
    tooLong = false;
    for (int c = Peek(); c != kEnd && IsSeparator(c); c = Peek()) ++m_pos;
    // Most tokens lie whole in the chunk: seen where they stand, not copied.
    const char* start = m_pos;
    while (m_pos != m_end && !IsSeparatorByte(*m_pos)) ++m_pos;
    if (m_pos != m_end || start == m_pos) {
      const auto length = static_cast<std::size_t>(m_pos - start);
      tooLong = length > kMaxTokenLength;
      return {start, std::min(length, kMaxTokenLength)};
    }
    // A token that runs into the end of the chunk goes on in the next.
    m_token.assign(start, std::min(static_cast<std::size_t>(m_pos - start), kMaxTokenLength));
    tooLong = static_cast<std::size_t>(m_pos - start) > kMaxTokenLength;
    for (int c = Peek(); c != kEnd && !IsSeparator(c); c = Peek()) {
      if (m_token.size() < kMaxTokenLength) m_token.push_back(static_cast<char>(c)); else tooLong = true;
      ++m_pos;
    }
    return m_token;
  }

  // "ring 17, value 5 of 32": where a value stands.
  static std::string Place(const char* recordName, int record, int position, int perRecord) {
    return std::string(recordName) + " " + std::to_string(record) + ", value " + std::to_string(position) + " of " +
           std::to_string(perRecord);
  }

  // Reads one value; on failure the message names the record and the value position.
  Status Read(const char* recordName, int record, int position, int perRecord, double& value) {
    if (ReadUsual(value, Any)) return {};
    return ReadAny(recordName, record, position, perRecord, value);
  }

  // Reads a record's own coordinate (its ring number, its bin energy) and checks it against the
  // record's place in the file: a file shifted by a record, reversed or mis-sorted would otherwise
  // give every record another one's values. `tolerance` allows for the rounding of the printed
  // number and is well below the step between records.
  Status ReadCoordinate(const char* recordName, int record, int perRecord, const char* what, double expected,
                        double tolerance, const char* unit, double& value) {
    if (Status s = Read(recordName, record, 1, perRecord, value); !s.ok()) return s;
    if (std::fabs(value - expected) <= tolerance) return {};
    return Fail(Place(recordName, record, 1, perRecord) + ": the " + what + " is " + Number(value) + unit +
                ", expected " + Number(expected) + unit);
  }

  // Reads a value that must be above 0 (an attenuation or energy-absorption coefficient).
  Status ReadPositive(const char* recordName, int record, int position, int perRecord, const char* what,
                      double& value) {
    if (ReadUsual(value, Positive)) return {};
    return ReadPositiveAny(recordName, record, position, perRecord, what, value);
  }

  // Reads a value that must not be negative (a differential backscatter factor).
  Status ReadNonNegative(const char* recordName, int record, int position, int perRecord, const char* what,
                         double& value) {
    if (ReadUsual(value, NonNegative)) return {};
    return ReadNonNegativeAny(recordName, record, position, perRecord, what, value);
  }

  // What the Read functions accept.
  static bool Any(double) { return true; }
  static bool Positive(double value) { return value > 0; }
  static bool NonNegative(double value) { return value >= 0; }

  // The next value when it is of the tables' usual form (ReadUsualNumber), lies whole in the chunk,
  // as nearly every value does, and passes `accept`: read in place, in one pass, and true.
  // Otherwise false, with nothing consumed but the separators before it; the Read functions then
  // read it by the general path, which gives the same double for such a token and the message for a
  // bad one. A reader's inner loop may call it first and those only when it declines.
  template <class Accept>
  bool ReadUsual(double& value, Accept accept) {
    const char* p = m_pos;
    while (p != m_end && IsSeparatorByte(*p)) ++p;
    m_pos = p;
    if (p == m_end) return false;
    double read;
    const char* const stop = ReadUsualNumber(p, m_end, read);
    if (stop == nullptr || stop == m_end || !IsSeparatorByte(*stop) || !accept(read)) return false;
    m_pos = stop;
    value = read;
    ++m_valuesRead;
    return true;
  }

  // A value as a message shows it: up to 10 significant digits, so the file's own digits show.
  static std::string Number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
  }

  Status Fail(const std::string& cause) const { return FileFailure(m_path, cause); }

 private:
  // The general paths of the Read functions: any token, and the messages.
  [[gnu::noinline]] Status ReadAny(const char* recordName, int record, int position, int perRecord, double& value) {
    bool tooLong = false;
    const std::string_view token = NextToken(tooLong);
    // Spelled out only on failure: a file of 9,600 values should not build 9,600 messages.
    const auto place = [&] { return Place(recordName, record, position, perRecord); };
    if (token.empty()) {
      return Fail("the file ends early: " + place() + " is missing (" + std::to_string(m_valuesRead) +
                  " values read)");
    }
    if (tooLong) {
      return Fail(place() + ": \"" + EscapedText(token) + "\" is longer than " + std::to_string(kMaxTokenLength) +
                  " characters, not a number");
    }
    const auto number = ParseDataToken(token);
    if (!number) return Fail(place() + ": \"" + EscapedText(token) + "\" is not a finite number");
    value = *number;
    ++m_valuesRead;
    return {};
  }
  [[gnu::noinline]] Status ReadPositiveAny(const char* recordName, int record, int position, int perRecord,
                                           const char* what, double& value) {
    if (Status s = ReadAny(recordName, record, position, perRecord, value); !s.ok()) return s;
    if (value > 0) return {};
    return Fail(Place(recordName, record, position, perRecord) + ": the " + what + " is " + Number(value) +
                ", expected a value above 0");
  }
  [[gnu::noinline]] Status ReadNonNegativeAny(const char* recordName, int record, int position, int perRecord,
                                              const char* what, double& value) {
    if (Status s = ReadAny(recordName, record, position, perRecord, value); !s.ok()) return s;
    if (value >= 0) return {};
    return Fail(Place(recordName, record, position, perRecord) + ": the " + what + " is " + Number(value) +
                ", expected 0 or more");
  }

  static constexpr int kEnd = -1;
  static constexpr std::size_t kChunkBytes = 64 * 1024;

  // The file is read a chunk at a time: bounded memory for a file of any size, and a scan over
  // plain bytes in place of a stream call per character.
  bool Refill() {
    const std::streamsize n = m_buffer->sgetn(m_chunk.get(), static_cast<std::streamsize>(kChunkBytes));
    m_pos = m_chunk.get();
    m_end = m_pos + (n > 0 ? n : 0);
    return n > 0;
  }
  int Peek() {
    if (m_pos == m_end && !Refill()) return kEnd;
    return static_cast<unsigned char>(*m_pos);
  }
  int Bump() {
    const int c = Peek();
    if (c != kEnd) ++m_pos;
    return c;
  }

  std::string m_path;
  std::ifstream m_file;
  std::streambuf* m_buffer = nullptr;
  std::unique_ptr<char[]> m_chunk;
  const char* m_pos = nullptr;
  const char* m_end = nullptr;
  std::string m_token;  // a token that crosses the end of a chunk
  long m_valuesRead = 0;
};


}  // namespace dbsf::detail
