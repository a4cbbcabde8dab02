// The dbsf-cli program itself on bad data folders: a data-file problem ends the process with exit
// status 2, a message on stderr naming the file, the place and the cause, and nothing on stdout;
// a pipe in place of a file is refused, not waited on.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DataTables.h"
#include "ProgramRun.h"
#include "SyntheticTables.h"

namespace dbsf {
namespace {

namespace fs = std::filesystem;

using testing::CliProgram;
using testing::ReadWhole;

// Runs the program with --data `dir`.
testing::Ran RunCliProgram(const fs::path& dir, const fs::path& scratch) {
  return testing::RunProgram({"--data", dir.string()}, scratch);
}

struct CliBadFolderCase {
  const char* name;
  std::function<void(const fs::path&)> damage;  // applied to a folder holding both good files
  int status;
  std::vector<std::string> fragments;  // what stderr must hold (on status 2)
};

void PrintTo(const CliBadFolderCase& c, std::ostream* os) { *os << c.name; }

void ReplaceFirst(const fs::path& file, const std::string& from, const std::string& to) {
  std::string text = ReadWhole(file);
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, from.size(), to);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

class CliBadFolders : public ::testing::TestWithParam<CliBadFolderCase> {};

TEST_P(CliBadFolders, EndWithStatus2AndAMessageOrRunNormally) {
  const CliBadFolderCase& c = GetParam();
  ASSERT_TRUE(fs::exists(CliProgram())) << CliProgram();
  const fs::path dir = testing::MakeTempDirectory(std::string("cli-bad-") + c.name);
  const fs::path scratch = testing::MakeTempDirectory(std::string("cli-bad-out-") + c.name);
  testing::WriteDataFiles(testing::MakeSyntheticTables(), dir.string());
  c.damage(dir);

  const testing::Ran r = RunCliProgram(dir, scratch);
  EXPECT_EQ(r.status, c.status) << r.err;
  if (c.status == 2) {
    EXPECT_EQ(r.out, "") << "no result may be printed after a data-file problem";
    for (const std::string& fragment : c.fragments) {
      EXPECT_NE(r.err.find(fragment), std::string::npos) << "wanted: " << fragment << "\ngot: " << r.err;
    }
  } else {
    EXPECT_NE(r.out.find("BSF"), std::string::npos) << r.out;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::remove_all(scratch, ec);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliBadFolders,
    ::testing::ValuesIn(std::vector<CliBadFolderCase>{
        {"MissingCoefficientFile", [](const fs::path& d) { fs::remove(d / kCoefficientFileName); }, 2,
         {kCoefficientFileName, "cannot be opened"}},
        {"FolderInPlaceOfFile",
         [](const fs::path& d) {
           fs::remove(d / kDiffBsfFileName);
           fs::create_directory(d / kDiffBsfFileName);
         },
         2, {kDiffBsfFileName, "it is a folder"}},
        {"NamedPipeInPlaceOfFile",
         [](const fs::path& d) {
           fs::remove(d / kDiffBsfFileName);
           ASSERT_EQ(mkfifo((d / kDiffBsfFileName).c_str(), 0600), 0);
         },
         2, {kDiffBsfFileName, "not a plain file"}},
        {"NotANumberInCoefficients",
         // Bin 1 is written "0.5 <mu_target> ..."; its first value becomes a word.
         [](const fs::path& d) { ReplaceFirst(d / kCoefficientFileName, "0.5 ", "nan "); }, 2,
         {kCoefficientFileName, "bin 1, value 1 of 7", "\"nan\" is not a finite number"}},
        {"DiffBsfCutShort",
         [](const fs::path& d) {
           const std::string text = ReadWhole(d / kDiffBsfFileName);
           std::ofstream(d / kDiffBsfFileName, std::ios::binary | std::ios::trunc)
               << text.substr(0, text.find("\n150 "));  // rings 1..149 only
         },
         2, {kDiffBsfFileName, "ends early", "ring 150, value 1 of 32 is missing"}},
        {"HundredMegabytesAfterTheNeededValues",
         [](const fs::path& d) { fs::resize_file(d / kDiffBsfFileName, 100u << 20); }, 0, {}},
    }),
    [](const ::testing::TestParamInfo<CliBadFolderCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace dbsf
