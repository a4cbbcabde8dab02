// Output faults through the program itself, for the text, JSON and batch runs: a failed write of
// standard output or of a file ends the run with status 73 and the system's reason, the user's old
// file stays byte for byte, and an output that would overwrite another output or a data file is
// refused (status 64) before anything is computed.
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AirCoefficients.h"
#include "CliTestSupport.h"
#include "DataTables.h"
#include "ProgramRun.h"
#include "SyntheticTables.h"

namespace dbsf {
namespace {

namespace fs = std::filesystem;
using testing::StandardOutput;

const std::string kOld = "0,1,2\nthe user's map of yesterday\n";

double AirMuEn(double E_keV) { return 3.6 * std::pow(E_keV / 10, -3.0) + 0.024; }

std::vector<std::string> NamesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

enum class Mode { Text, Json, Batch };
const char* NameOf(Mode m) { return m == Mode::Text ? "Text" : m == Mode::Json ? "Json" : "Batch"; }

// The folders of one case: the data, the user's outputs (with yesterday's map), the program's
// stdout and stderr.
struct Places {
  fs::path data, outputs, scratch;
  fs::path map() const { return outputs / "map.csv"; }
  fs::path batch() const { return outputs / "cases.csv"; }
};

struct OutputFaultCase {
  const char* name;
  Mode mode;
  StandardOutput output;
  rlim_t fileSizeLimit;
  std::function<std::vector<std::string>(const Places&)> args;  // after --data
  int status;
  std::function<std::string(const Places&)> message;  // the whole of stderr
  const char* why;
};

void PrintTo(const OutputFaultCase& c, std::ostream* os) { *os << c.name << "_" << NameOf(c.mode); }

std::string StdoutFailure(int error) {
  return std::string("dbsf-cli: cannot write standard output: ") + std::strerror(error) + "\n";
}

// Every fault for every mode where the fault can happen; a batch run writes only standard output,
// so the file faults are those of its standard output there.
std::vector<OutputFaultCase> Cases() {
  std::vector<OutputFaultCase> cases;
  for (Mode mode : {Mode::Text, Mode::Json, Mode::Batch}) {
    const auto base = [mode](const Places& p) {
      if (mode == Mode::Batch) return std::vector<std::string>{"--batch", p.batch().string()};
      if (mode == Mode::Json) return std::vector<std::string>{"--json"};
      return std::vector<std::string>{};
    };
    const auto withMap = [mode, base](std::vector<std::string> more) {
      return [mode, base, more](const Places& p) {
        std::vector<std::string> a = base(p);
        for (const std::string& m : more) a.push_back(m == "MAP" ? p.map().string() : m == "DATA" ? (p.data / kCoefficientFileName).string() : m);
        (void)mode;
        return a;
      };
    };
    const auto fixed = [](std::string text) { return [text](const Places&) { return text; }; };
    cases.push_back({"FullDisk", mode, StandardOutput::FullDisk, RLIM_INFINITY, withMap({}), 73,
                     fixed(StdoutFailure(ENOSPC)),
                     "> /dev/full: the first flush fails; a batch stops there (its refused line 4 is never reached)"});
    cases.push_back({"ClosedStandardOutput", mode, StandardOutput::Closed, RLIM_INFINITY, withMap({}), 73,
                     fixed(StdoutFailure(EBADF)), ">&-: nothing can be written, and no file opened later takes its place"});
    cases.push_back({"ReaderGone", mode, StandardOutput::ReaderGone, RLIM_INFINITY, withMap({}), 73,
                     fixed(StdoutFailure(EPIPE)), "a closed pipe with SIGPIPE ignored stops the run"});
    if (mode == Mode::Batch) {
      cases.push_back({"FileSizeLimit", mode, StandardOutput::File, 100, withMap({}), 73, fixed(StdoutFailure(EFBIG)),
                       "a 100-byte limit cuts the header line of the output"});
      continue;
    }
    cases.push_back({"FileSizeLimit", mode, StandardOutput::File, 64 * 1024, withMap({"--map", "MAP"}), 73,
                     [](const Places& p) {
                       return "dbsf-cli: cannot write \"" + p.map().string() + "\": " + std::strerror(EFBIG) + "\n";
                     },
                     "the 201 x 201 map is far above 64 KiB: yesterday's map stays, no temporary file is left"});
    cases.push_back({"SamePathTwice", mode, StandardOutput::File, RLIM_INFINITY,
                     [base](const Places& p) {
                       std::vector<std::string> a = base(p);
                       for (const std::string& m : {std::string("--map"), p.map().string(), std::string("--spectrum"),
                                                    (p.outputs / "." / "map.csv").string()}) {
                         a.push_back(m);
                       }
                       return a;
                     },
                     64,
                     [](const Places& p) {
                       return "dbsf-cli: --map \"" + p.map().string() + "\" and --spectrum \"" +
                              (p.outputs / "." / "map.csv").string() +
                              "\" are the same file; give each output a file of its own\n";
                     },
                     "two spellings of one file: the second write would replace the first"});
    cases.push_back({"OntoADataFile", mode, StandardOutput::File, RLIM_INFINITY, withMap({"--map", "DATA"}), 64,
                     [](const Places& p) {
                       return "dbsf-cli: --map \"" + (p.data / kCoefficientFileName).string() +
                              "\" is the data file \"" + (p.data / kCoefficientFileName).string() +
                              "\" of this run; it would be overwritten\n";
                     },
                     "the tables read at start would be replaced by a map"});
  }
  return cases;
}

class OutputFaults : public ::testing::TestWithParam<OutputFaultCase> {};

TEST_P(OutputFaults, EndTheRunWithTheCauseAndKeepTheOldFile) {
  const OutputFaultCase& c = GetParam();
  SCOPED_TRACE(c.why);
  const std::string tag = std::string("output-fault-") + c.name + NameOf(c.mode);
  Places p{testing::MakeTempDirectory(tag + "-data"), testing::MakeTempDirectory(tag + "-outputs"),
           testing::MakeTempDirectory(tag + "-scratch")};
  testing::WriteDataFiles(testing::MakeSyntheticTables(), p.data.string());
  cli::testsupport::WriteAirFile(p.data.string(), AirMuEn);
  std::ofstream(p.map(), std::ios::binary) << kOld;
  // Lines 2 and 3 compute; line 4 is refused and would be reported, were the run not stopped.
  std::ofstream(p.batch(), std::ios::binary) << "kv,added_al\n75,1.0\n80,2\n200,1\n";
  const std::string dataBefore = testing::ReadWhole(p.data / kCoefficientFileName);
  const auto outputsBefore = NamesIn(p.outputs);

  testing::ProgramRun run;
  run.args = {"--data", p.data.string()};
  const std::vector<std::string> more = c.args(p);
  run.args.insert(run.args.end(), more.begin(), more.end());
  run.output = c.output;
  run.fileSizeLimit = c.fileSizeLimit;
  const testing::Ran r = testing::RunProgram(run, p.scratch);

  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(r.err, c.message(p));
  if (c.output == StandardOutput::File && c.fileSizeLimit == RLIM_INFINITY) {
    EXPECT_EQ(r.out, "") << "refused before anything is computed or printed";
  }
  EXPECT_EQ(testing::ReadWhole(p.map()), kOld) << "yesterday's map changed";
  EXPECT_EQ(testing::ReadWhole(p.data / kCoefficientFileName), dataBefore) << "a data file changed";
  EXPECT_EQ(NamesIn(p.outputs), outputsBefore) << "a file was left behind or created";
  for (const fs::path& dir : {p.data, p.outputs, p.scratch}) {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, OutputFaults, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<OutputFaultCase>& row) {
                           return std::string(row.param.name) + "_" + NameOf(row.param.mode);
                         });

// The same file reached through a link, and the air file as an output, are refused as well; a good
// run replaces yesterday's map whole.
TEST(OutputFiles, LinksAndTheAirFileAreSeenThroughAndAGoodRunReplacesTheMap) {
  const fs::path data = testing::MakeTempDirectory("outputs-links-data");
  const fs::path outputs = testing::MakeTempDirectory("outputs-links-outputs");
  const fs::path scratch = testing::MakeTempDirectory("outputs-links-scratch");
  testing::WriteDataFiles(testing::MakeSyntheticTables(), data.string());
  cli::testsupport::WriteAirFile(data.string(), AirMuEn);
  fs::create_symlink(data / kDiffBsfFileName, outputs / "link.csv");
  std::ofstream(outputs / "map.csv", std::ios::binary) << kOld;

  const testing::Ran linked = testing::RunProgram({"--data", data.string(), "--map", (outputs / "link.csv").string()}, scratch);
  EXPECT_EQ(linked.status, 64);
  EXPECT_NE(linked.err.find("is the data file \"" + (data / kDiffBsfFileName).string() + "\""), std::string::npos)
      << linked.err;
  const testing::Ran air =
      testing::RunProgram({"--data", data.string(), "--spectrum", (data / kAirCoefficientFileName).string()}, scratch);
  EXPECT_EQ(air.status, 64);
  EXPECT_NE(air.err.find("of this run; it would be overwritten"), std::string::npos) << air.err;

  const testing::Ran good = testing::RunProgram({"--data", data.string(), "--map", (outputs / "map.csv").string()}, scratch);
  EXPECT_EQ(good.status, 0) << good.err;
  const std::string map = testing::ReadWhole(outputs / "map.csv");
  EXPECT_EQ(std::count(map.begin(), map.end(), '\n'), 201);
  EXPECT_EQ(map.rfind("100,", 0), 0u);
  EXPECT_EQ(NamesIn(outputs), (std::vector<std::string>{"link.csv", "map.csv"}));
  for (const fs::path& dir : {data, outputs, scratch}) {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
}

}  // namespace
}  // namespace dbsf
