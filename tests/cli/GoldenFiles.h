// Outputs recorded once and compared byte for byte: the guard that a change of structure leaves
// every number, message and file the program writes as it was.
//
// Each case has one file under tests/cli/golden/<mode>/<case>.txt: the command line, the exit
// status, standard output and standard error, and each file the run wrote. A text longer than
// kWholeTextBytes is recorded as its length and FNV-1a digest, so that the golden files stay small;
// on a mismatch the whole actual text of the case is written beside the test program
// (golden-actual/<mode>/<case>.txt) for a diff.
//
// A change that alters an output on purpose (a new default, another JSON writer, a new column)
// records the files again, deliberately, and says so in its commit:
//   DBSF_RECORD_GOLDEN=1 ctest --preset ci -R Golden
// then review `git diff tests/cli/golden` line by line before committing it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace dbsf::testing {

inline constexpr std::size_t kWholeTextBytes = 4096;

inline std::string Fnv1a64(const std::string& text) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

// `text` with every occurrence of `what` replaced by `with` (a machine's folder by a placeholder).
inline std::string Replaced(std::string text, const std::string& what, const std::string& with) {
  if (what.empty()) return text;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
  return text;
}

// One section of a golden file: its heading, then the text whole, or its length and digest.
inline std::string GoldenSection(const std::string& heading, const std::string& text) {
  std::string section = "--- " + heading;
  if (text.size() <= kWholeTextBytes) return section + " (" + std::to_string(text.size()) + " bytes)\n" + text + "\n";
  return section + ": " + std::to_string(text.size()) + " bytes, fnv1a64 " + Fnv1a64(text) + "\n";
}

inline std::string ReadFileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Compares `actual` with the recorded file; with DBSF_RECORD_GOLDEN set, records it instead.
inline void ExpectGolden(const std::string& goldenDir, const std::string& mode, const std::string& name,
                         const std::string& actual) {
  namespace fs = std::filesystem;
  const fs::path golden = fs::path(goldenDir) / mode / (name + ".txt");
  if (std::getenv("DBSF_RECORD_GOLDEN")) {
    fs::create_directories(golden.parent_path());
    std::ofstream(golden, std::ios::binary) << actual;
    return;
  }
  ASSERT_TRUE(fs::exists(golden)) << golden << " is not recorded (DBSF_RECORD_GOLDEN=1 records it)";
  const std::string expected = ReadFileText(golden);
  if (expected != actual) {
    const fs::path copy = fs::current_path() / "golden-actual" / mode / (name + ".txt");
    std::error_code ec;
    fs::create_directories(copy.parent_path(), ec);
    std::ofstream(copy, std::ios::binary) << actual;
    ADD_FAILURE() << "the output differs from " << golden << "; the actual output is in " << copy;
    EXPECT_EQ(expected, actual);
  }
}

}  // namespace dbsf::testing
