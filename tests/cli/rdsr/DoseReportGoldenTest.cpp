// dbsf-cli --rdsr on dose reports written by the fixtures, on the shipped data: the CSV, the JSON
// and the messages compared byte for byte with the outputs recorded in tests/cli/golden/dose-report
// (see ../GoldenFiles.h for how and when to record them again).
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../GoldenFiles.h"
#include "Cli.h"
#include "RdsrFixtures.h"

namespace dbsf::rdsr {
namespace {

using namespace dbsf::rdsr::testing;
using dbsf::testing::GoldenSection;
using dbsf::testing::Replaced;

// Builds a handful of dose reports and companion files once for the suite, then runs the command
// line in process on them with different options. Each test turns its runs into one text record of
// options, exit status, stdout and stderr, and hands that to the golden comparison.
// Machine-dependent paths are replaced before comparing, so a record depends only on the fixtures,
// the shipped data and the program. Changing a fixture value, a file name or the order of runs
// therefore changes the recorded outputs too.
const std::string kShare = DBSF_SHARE_DIR;
const std::string kGolden = DBSF_GOLDEN_DIR;

class DoseReportGolden : public ::testing::Test {
 protected:
  // Runs once before the first test. A failed ASSERT returns from here at once, leaving the later
  // files unwritten.
  static void SetUpTestSuite() {
    s_folder = new TempFolder;
    const TempFolder& f = *s_folder;
    FixtureReport two;
    two.events.push_back(TypicalEvent("1.2.3.40.1"));
    FixtureEvent second = TypicalEvent("1.2.3.40.2");
    second.kvp = Num{"100", "kV"};
    second.doseRp = Num{"2", "mGy"};
    // A wedge from 0 to 0.4 mm counts as its mean, 0.2 mm Cu.
    second.filters = {{{"113651", "DCM", "Wedge filter"}, Copper(), Num{"0", "mm"}, Num{"0.4", "mm"}}};
    two.events.push_back(second);
    // The total of 0.003 Gy is the sum of the two events, 1 mGy + 2 mGy.
    two.totals.push_back({SinglePlane(), Num{"0.0003", "Gy.m2"}, Num{"0.003", "Gy"}, ReferencePoint15cm()});
    ASSERT_EQ(WriteDoseReport(two, f / "two.dcm"), "");
    ASSERT_EQ(WriteDoseReport(GeneratedProcedure(12), f / "procedure.dcm"), "");

    FixtureReport refused;
    refused.events.push_back(TypicalEvent("1.2.3.41.1"));
    FixtureEvent high = TypicalEvent("1.2.3.41.2");
    high.kvp = Num{"151", "kV"};
    refused.events.push_back(high);
    FixtureEvent zero = TypicalEvent("1.2.3.41.3");
    zero.kvp = Num{"0", "kV"};
    refused.events.push_back(zero);
    FixtureEvent tiny = TypicalEvent("1.2.3.41.4");
    // 15 mm at 1000 mm from the focus is 9 mm at 600 mm. The DAP stays the typical one, which
    // means 43.2 cm2 at 1 mGy against 0.9 x 6 = 5.4 cm2 here, so collimation and DAP disagree.
    tiny.fieldWidth = Num{"15", "mm"};
    refused.events.push_back(tiny);
    FixtureEvent noField = TypicalEvent("1.2.3.41.5");
    noField.fieldWidth.reset();
    noField.fieldHeight.reset();
    refused.events.push_back(noField);
    FixtureEvent molybdenum = TypicalEvent("1.2.3.41.6");
    // Added beside the typical copper filter, not in its place, and reusing that filter's type.
    molybdenum.filters.push_back({molybdenum.filters.at(0).type, Molybdenum(), Num{"0.03", "mm"}, Num{"0.03", "mm"}});
    refused.events.push_back(molybdenum);
    FixtureEvent table = TypicalEvent("1.2.3.41.7");
    // With no distance to the reference point, it has to come from the definition: 1200 mm - 300
    // mm = 90 cm. The table plane matters only to runs that ask for it.
    table.sourceToTablePlane = Num{"700", "mm"};
    table.sourceToReferencePoint.reset();
    table.referencePointCode = ReferencePoint30cm();
    table.sourceToDetector = Num{"1200", "mm"};
    refused.events.push_back(table);
    ASSERT_EQ(WriteDoseReport(refused, f / "refused.dcm", {{EditKind::EmptyTextValue, "125203", 1, ""}}), "");
    std::ofstream(f / "notes.txt") << "not a dose report\n";
    // Written in another letter case than the reports' maker and model, which still match.
    std::ofstream(f / "devices.ini") << "[device]\nmanufacturer = acme medical\nmodel = ANGIO ONE\n"
                                     << "target_angle_deg = 10\ninherent_al_mm = 3.5\nwaveform = 2\n";
  }
  static void TearDownTestSuite() {
    delete s_folder;
    s_folder = nullptr;
  }
  static std::string Path(const char* name) { return (*s_folder / name).string(); }

  // The CSV and the JSON run (or the `modes` asked for) of the files with the options, as sections.
  static std::string Runs(std::vector<std::string> files, const std::vector<std::string>& options,
                          std::vector<bool> modes = {false, true}) {
    std::string record = "options:";
    for (const std::string& o : options) record += " " + o;
    // Options can hold a path in the temporary folder, as --device-settings does, and that path
    // must not reach the record.
    record = Replaced(record, s_folder->path().string(), "<reports>") + "\n";
    for (const bool json : modes) {
      std::vector<std::string> args = {"--data", kShare, "--rdsr"};
      for (const std::string& f : files) args.push_back(Path(f.c_str()));
      args.insert(args.end(), options.begin(), options.end());
      if (json) args.push_back("--json");
      std::ostringstream out, err;
      const int status = dbsf::cli::RunCli(args, "dbsf-cli", out, err);
      // Applied to both streams, since messages as well as rows name files.
      const auto clean = [&](const std::string& t) {
        return Replaced(Replaced(t, s_folder->path().string(), "<reports>"), kShare, "<data>");
      };
      record += std::string("=== ") + (json ? "json" : "csv") + ": status " + std::to_string(status) + "\n" +
                GoldenSection("stdout", clean(out.str())) + GoldenSection("stderr", clean(err.str()));
    }
    return record;
  }
  // Shared by all tests of the suite, so a test that altered a file here would change what the
  // others read.
  static inline TempFolder* s_folder = nullptr;
};

TEST_F(DoseReportGolden, TwoEventsWithTotals) {
  dbsf::testing::ExpectGolden(kGolden, "dose-report", "TwoEvents", Runs({"two.dcm"}, {}));
}

TEST_F(DoseReportGolden, GeneratedBiplaneProcedure) {
  dbsf::testing::ExpectGolden(kGolden, "dose-report", "Procedure", Runs({"procedure.dcm"}, {}));
}

// The good report comes last, so the record shows that reading goes on after the file that is no
// report.
TEST_F(DoseReportGolden, RefusedEventsAndAFileThatIsNoReport) {
  dbsf::testing::ExpectGolden(kGolden, "dose-report", "Refused", Runs({"refused.dcm", "notes.txt", "two.dcm"}, {}));
}

TEST_F(DoseReportGolden, SkinPlaneAndTubeOptions) {
  // Here the table event's skin lies at 70 + 2 = 72 cm.
  std::string record = Runs({"two.dcm", "refused.dcm"}, {"--skin-plane", "table", "--support-offset", "2"});
  // For the first event the air kerma becomes 1 mGy x (60 / 50)^2 x 0.8 = 1.152 mGy.
  record += Runs({"two.dcm"}, {"--fsd", "50", "--table-transmission", "0.8", "--default-field", "12x10"});
  record += Runs({"two.dcm"}, {"--angle", "10", "--inherent-al", "3.5", "--waveform", "2"});
  record += Runs({"two.dcm"}, {"--bsf-method", "point-source"});
  // The file sets the same angle, inherent filtration and waveform as the options two runs above,
  // this time through the device match.
  record += Runs({"refused.dcm"}, {"--device-settings", Path("devices.ini")});
  dbsf::testing::ExpectGolden(kGolden, "dose-report", "Options", record);
}

TEST_F(DoseReportGolden, CommandLineRefusalsAndHelp) {
  std::string record = Runs({"two.dcm"}, {"--help"});
  // Mostly values at or past a limit, such as 0 and 90 degrees, which are refused themselves; --kv
  // belongs to the single-beam mode.
  for (const std::vector<std::string>& options :
       std::vector<std::vector<std::string>>{{"--angle", "90"}, {"--angle", "0"}, {"--angle", "91"},
                                             {"--inherent-al", "-1"}, {"--fsd", "0"}, {"--waveform", "4"},
                                             {"--table-transmission", "1.5"}, {"--default-field", "axb"},
                                             {"--kv", "80"}}) {
    // CSV mode only, unlike the help run above, which is recorded in both modes.
    record += Runs({"two.dcm"}, options, {false});
  }
  dbsf::testing::ExpectGolden(kGolden, "dose-report", "CommandLine", record);
}

}  // namespace
}  // namespace dbsf::rdsr
