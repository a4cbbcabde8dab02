#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "DataTables.h"
#include "NumberText.h"

namespace dbsf {
namespace {

// Tokens longer than this cannot be numbers a table needs; the reader stops collecting there so a
// binary file without separators costs no memory.
constexpr std::size_t kMaxTokenLength = 256;

bool IsSeparator(int c) {
  return c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The offending text as a reader can see it: printable ASCII as is, other bytes as \xNN, cut short.
std::string Printable(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size() && i < 40; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f) {
      out.push_back(static_cast<char>(c));
    } else {
      static const char* hex = "0123456789ABCDEF";
      out += "\\x";
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  if (text.size() > 40) out += "...";
  return out;
}

// Sequential reader of one data file: an optional header line, then one stream of values.
class ValueStream {
 public:
  explicit ValueStream(const std::string& path) : m_path(path) {}

  Status Open() {
    std::error_code ec;
    if (std::filesystem::is_directory(m_path, ec)) {
      return Fail("cannot be read: it is a folder, not a file");
    }
    m_file.open(m_path, std::ios::binary);
    if (!m_file) return Fail(std::string("cannot be opened: ") + std::strerror(errno));
    m_buffer = m_file.rdbuf();
    return {};
  }

  // A UTF-8 byte-order mark at the very start is an encoding mark, not text.
  void SkipByteOrderMark() {
    if (m_buffer->sgetc() != 0xEF) return;
    m_buffer->sbumpc();
    if (m_buffer->sgetc() == 0xBB) m_buffer->sbumpc();
    if (m_buffer->sgetc() == 0xBF) m_buffer->sbumpc();
  }

  // One whole line up to LF, CR or CRLF; false when the file ended before any line end.
  bool SkipLine() {
    for (;;) {
      const int c = m_buffer->sbumpc();
      if (c == std::char_traits<char>::eof()) return false;
      if (c == '\n') return true;
      if (c == '\r') {
        if (m_buffer->sgetc() == '\n') m_buffer->sbumpc();
        return true;
      }
    }
  }

  // The next token; empty when the file has ended.
  std::string NextToken() {
    const int eof = std::char_traits<char>::eof();
    int c = m_buffer->sgetc();
    while (c != eof && IsSeparator(c)) {
      m_buffer->sbumpc();
      c = m_buffer->sgetc();
    }
    std::string token;
    while (c != eof && !IsSeparator(c)) {
      if (token.size() <= kMaxTokenLength) token.push_back(static_cast<char>(c));
      m_buffer->sbumpc();
      c = m_buffer->sgetc();
      if (token.size() > kMaxTokenLength) break;
    }
    return token;
  }

  // Reads one value; on failure the message names the record and the value position.
  Status Read(const char* recordName, int record, int position, int perRecord, double& value) {
    const std::string token = NextToken();
    const std::string place = std::string(recordName) + " " + std::to_string(record) + ", value " +
                              std::to_string(position) + " of " + std::to_string(perRecord);
    if (token.empty()) {
      return Fail("the file ends early: " + place + " is missing (" + std::to_string(m_valuesRead) +
                  " values read)");
    }
    const auto number = ParseDataToken(token);
    if (!number) return Fail(place + ": \"" + Printable(token) + "\" is not a finite number");
    value = *number;
    ++m_valuesRead;
    return {};
  }

  Status Fail(const std::string& cause) const { return {"\"" + m_path + "\": " + cause}; }

 private:
  std::string m_path;
  std::ifstream m_file;
  std::streambuf* m_buffer = nullptr;
  long m_valuesRead = 0;
};

}  // namespace

void BuildGridEnergy(GridArray& gridEnergy) {
  for (int k = 2; k <= kGridCount; ++k) gridEnergy[k] = 5.0 * (k - 1);
  gridEnergy[1] = 1.0;
}

Status ReadDiffBsfFile(const std::string& path, DataTables& tables) {
  ValueStream in(path);
  if (Status s = in.Open(); !s.ok()) return s;
  if (!in.SkipLine()) return in.Fail("the file ends early: no end to the header line, ring 1 is missing");
  auto table = tables.DiffBsf;
  constexpr int perRing = kGridCount + 1;
  for (int r = 1; r <= kRingCount; ++r) {
    double ignored = 0.0;
    if (Status s = in.Read("ring", r, 1, perRing, ignored); !s.ok()) return s;
    for (int k = 1; k <= kGridCount; ++k) {
      if (Status s = in.Read("ring", r, k + 1, perRing, table[k][r]); !s.ok()) return s;
    }
  }
  tables.DiffBsf = table;
  return {};
}

Status ReadCoefficientFile(const std::string& path, DataTables& tables) {
  ValueStream in(path);
  if (Status s = in.Open(); !s.ok()) return s;
  in.SkipByteOrderMark();
  BinArray target = tables.MuTarget, al = tables.MuAl, cu = tables.MuCu, skin = tables.MuEnSkin;
  constexpr int perBin = 7;
  for (int i = 1; i <= kBinCount; ++i) {
    double values[perBin + 1] = {};
    for (int v = 1; v <= perBin; ++v) {
      if (Status s = in.Read("bin", i, v, perBin, values[v]); !s.ok()) return s;
    }
    target[i] = values[2];
    al[i] = values[3];
    cu[i] = values[4];
    skin[i] = values[6];
  }
  tables.MuTarget = target;
  tables.MuAl = al;
  tables.MuCu = cu;
  tables.MuEnSkin = skin;
  return {};
}

Status LoadDataTables(const std::string& directory, DataTables& tables) {
  const auto inDirectory = [&](const char* name) {
    return directory.empty() ? std::string(name) : (std::filesystem::path(directory) / name).string();
  };
  DataTables loaded{};
  BuildGridEnergy(loaded.GridEnergy);
  if (Status s = ReadDiffBsfFile(inDirectory(kDiffBsfFileName), loaded); !s.ok()) return s;
  if (Status s = ReadCoefficientFile(inDirectory(kCoefficientFileName), loaded); !s.ok()) return s;
  tables = loaded;
  return {};
}

}  // namespace dbsf
