#include "ProgramInfo.h"

#include <filesystem>
#include <fstream>

#include "AirCoefficients.h"
#include "DataTables.h"
#include "NumberText.h"
#include "PointSourceTables.h"

namespace dbsf {
namespace {

struct FileKind {
  const char* name;
  bool hasHeader;
};
constexpr FileKind kFiles[] = {{kDiffBsfFileName, true},
                               {kCoefficientFileName, false},
                               {kAirCoefficientFileName, true},
                               {kPointSourceFileName, true}};

// A header line longer than this is cut: it is shown, not parsed.
constexpr std::size_t kMaxProvenanceBytes = 4096;

}  // namespace

const char* ProgramVersion() { return DBSF_VERSION; }

std::vector<DataFileLine> DataFileLines(const std::string& directory) {
  std::vector<DataFileLine> lines;
  for (const FileKind& kind : kFiles) {
    DataFileLine line{kind.name, false, std::nullopt};
    const std::filesystem::path path = std::filesystem::path(directory.empty() ? "." : directory) / kind.name;
    std::error_code ec;
    std::ifstream file(path, std::ios::binary);
    line.present = file.is_open() && std::filesystem::is_regular_file(path, ec);
    if (line.present && kind.hasHeader) {
      std::string text(kMaxProvenanceBytes, '\0');
      file.getline(text.data(), static_cast<std::streamsize>(text.size()));
      text.resize(std::char_traits<char>::length(text.c_str()));
      while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
      line.provenance = text;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string VersionText(const std::string& program, const std::string& directory) {
  std::string text = program + " " + ProgramVersion() + "\n";
  text += std::string("Licence: ") + kLicenceName + " (see the LICENSE file)\n";
  text += "Data folder: " + (directory.empty() ? std::string("the current folder") : directory) + "\n";
  for (const DataFileLine& line : DataFileLines(directory)) {
    text += "  " + line.fileName + ": ";
    if (!line.present) {
      text += "(missing)";
    } else if (!line.provenance) {
      text += "(a file without a header line)";
    } else {
      text += EscapedText(*line.provenance, kMaxProvenanceBytes);  // never a raw control byte on the terminal
    }
    text += "\n";
  }
  return text;
}

}  // namespace dbsf
