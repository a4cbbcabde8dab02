// dbsf-cli --rdsr on the shipped data, one fixture per situation. For each event the beam at the skin
// (field, FSD) and the air kerma carried to it are worked out by hand; the expected BSF, skin-air
// ratio and HVL1 are the single-beam mode's for that same beam (dbsf-cli --json --field WxH --fsd F
// ...), and the expected entrance skin dose is the hand formula
//   Dose (RP) x (d_RP / FSD)^2 x table transmission x BSF x ratio
// over those numbers.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../MiniJson.h"
#include "../ProgramRun.h"
#include "Cli.h"
#include "RdsrFixtures.h"

namespace dbsf::rdsr {
namespace {

using namespace dbsf::rdsr::testing;
using dbsf::testing::Json;

const std::string kShare = DBSF_SHARE_DIR;

struct Output {
  int status = -1;
  std::string out, err;
};

Output RunProgram(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"--data", kShare});
  std::ostringstream out, err;
  Output o;
  o.status = dbsf::cli::RunCli(arguments, "dbsf-cli", out, err);
  o.out = out.str();
  o.err = err.str();
  return o;
}

std::string Text(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

struct RunCase {
  const char* name;
  std::function<void(FixtureEvent&)> change;
  std::vector<std::string> options;  // of the dose-report run
  // The beam at the skin by hand, as the single-beam mode's options.
  double kv, al_mm, cu_mm, width_cm, height_cm, fsd_cm;
  double angle_deg = 12.0, inherentAl_mm = 2.5;
  int waveform = 1;
  double airKerma_Gy = 0.001;  // Dose (RP) x (d_RP / FSD)^2 x transmission
};

std::vector<RunCase> RunCases() {
  return {
      {"ReferencePointAt60cm", nullptr, {}, 80, 0, 0.3, 7.2, 6.0, 60},
      {"CopperWedgeAtItsMean",
       [](FixtureEvent& e) {
         e.kvp = Num{"70", "kV"};
         e.filters = {{{"113651", "DCM", "Wedge filter"}, Copper(), Num{"0", "mm"}, Num{"0.4", "mm"}}};
       },
       {}, 70, 0, 0.2, 7.2, 6.0, 60},
      {"AluminiumAndCopper",
       [](FixtureEvent& e) {
         e.kvp = Num{"90", "kV"};
         e.filters = {{{"113653", "DCM", "Flat filter"}, Aluminium(), Num{"1", "mm"}, Num{"1", "mm"}},
                      {{"113653", "DCM", "Flat filter"}, Copper(), Num{"0.1", "mm"}, Num{"0.1", "mm"}}};
       },
       {}, 90, 1.0, 0.1, 7.2, 6.0, 60},
      {"FieldOnlyAsAreaIsASquare",
       [](FixtureEvent& e) {
         e.kvp = Num{"100", "kV"};
         e.fieldWidth.reset();
         e.fieldHeight.reset();
         e.fieldArea = Num{"0.04", "m2"};  // 200 mm square at SID 1000 mm -> 120 mm at 600 mm
       },
       {}, 100, 0, 0.3, 12.0, 12.0, 60},
      {"TablePlanePlusSupportOffset",
       [](FixtureEvent& e) { e.sourceToTablePlane = Num{"700", "mm"}; },
       {"--skin-plane", "table", "--support-offset", "2"}, 80, 0, 0.3, 8.64, 7.2, 72,
       12.0, 2.5, 1, 0.001 * (60.0 / 72.0) * (60.0 / 72.0)},
      {"FixedFsdWithTableTransmission", nullptr, {"--fsd", "50", "--table-transmission", "0.8"}, 80, 0, 0.3, 6.0, 5.0,
       50, 12.0, 2.5, 1, 0.001 * 1.44 * 0.8},
      {"ReferencePoint30cmInFrontOfTheDetector",
       [](FixtureEvent& e) {
         e.sourceToReferencePoint.reset();
         e.referencePointCode = ReferencePoint30cm();
         e.sourceToDetector = Num{"1200", "mm"};  // d_RP = 90 cm
         e.doseRp = Num{"2", "mGy"};
       },
       {}, 80, 0, 0.3, 9.0, 7.5, 90, 12.0, 2.5, 1, 0.002},
      {"PlaneBInOtherUnits",
       [](FixtureEvent& e) {
         e.plane = PlaneB();
         e.sourceToDetector = Num{"130", "cm"};
         e.sourceToReferencePoint = Num{"0.65", "m"};
         e.fieldWidth = Num{"12", "cm"};
         e.doseRp = Num{"1.5", "mGy"};
       },
       {}, 80, 0, 0.3, 6.0, 5.0, 65, 12.0, 2.5, 1, 0.0015},
      {"TubeFromTheOptions", nullptr, {"--angle", "10", "--inherent-al", "3.5", "--waveform", "2"}, 80, 0, 0.3, 7.2,
       6.0, 60, 10.0, 3.5, 2},
  };
}

class DoseReportRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(DoseReportRun, EachEventIsTheSingleBeamModesBeamWithTheHandWorkedSkinDose) {
  const RunCase& c = GetParam();
  TempFolder folder;
  FixtureReport fixture;
  FixtureEvent event = TypicalEvent("1.2.3.30.1");
  if (c.change) c.change(event);
  fixture.events.push_back(event);
  const std::string path = (folder / "report.dcm").string();
  ASSERT_EQ(WriteDoseReport(fixture, path), "");

  std::vector<std::string> arguments = {"--rdsr", path, "--json"};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  const Output report = RunProgram(arguments);
  ASSERT_EQ(report.status, 0) << report.err;
  const Json json = dbsf::testing::ParseJson(report.out);
  const Json& e = json["reports"].items.at(0)["events"].items.at(0);
  EXPECT_EQ(e["error"].text, "");
  EXPECT_NEAR(e["field_width_cm"].number, c.width_cm, 1e-12);
  EXPECT_NEAR(e["field_height_cm"].number, c.height_cm, 1e-12);
  EXPECT_NEAR(e["fsd_cm"].number, c.fsd_cm, 1e-12);
  EXPECT_NEAR(e["incident_air_kerma_gy"].number, c.airKerma_Gy, 1e-15);

  const Output single = RunProgram({"--json", "--kv", Text(c.kv), "--added-al", Text(c.al_mm), "--added-cu", Text(c.cu_mm),
                             "--angle", Text(c.angle_deg), "--inherent-al", Text(c.inherentAl_mm), "--waveform",
                             std::to_string(c.waveform), "--field", Text(c.width_cm) + "x" + Text(c.height_cm),
                             "--fsd", Text(c.fsd_cm), "--thickness", "0"});
  ASSERT_EQ(single.status, 0) << single.err;
  const Json beam = dbsf::testing::ParseJson(single.out);
  const double bsf = beam["central_bsf"].number;
  const double ratio = beam["skin_air_muen_ratio"].number;
  EXPECT_EQ(e["central_bsf"].number, bsf);
  EXPECT_EQ(e["skin_air_muen_ratio"].number, ratio);
  EXPECT_EQ(e["hvl1_mm_al"].number, beam["hvl1_mm_al"].number);
  // The skin dose by the BSF of the default method, the point-source one (the shipped table covers these FSDs).
  EXPECT_EQ(e["bsf_method"].text, "point-source");
  EXPECT_EQ(e["central_bsf_point_source"].number, beam["central_bsf_point_source"].number);
  const double used = beam["central_bsf_point_source"].number;
  const double expected = c.airKerma_Gy * used * ratio;
  EXPECT_NEAR(e["entrance_skin_dose_gy"].number, expected, 1e-12 * expected);
  EXPECT_NEAR(e["entrance_surface_air_kerma_gy"].number, c.airKerma_Gy * used, 1e-12 * c.airKerma_Gy * used);
  const Json& totals = json["reports"].items.at(0)["totals"]["report"];
  EXPECT_NEAR(totals["entrance_skin_dose_sum_gy"].number, expected, 1e-12 * expected);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DoseReportRun, ::testing::ValuesIn(RunCases()),
                         [](const ::testing::TestParamInfo<RunCase>& param) { return std::string(param.param.name); });

TEST(DoseReportRun, DeviceSettingsAndRefusedEventsInOneReport) {
  TempFolder folder;
  FixtureReport fixture;
  fixture.events.push_back(TypicalEvent("1.2.3.31.1"));
  FixtureEvent high = TypicalEvent("1.2.3.31.2");
  high.kvp = Num{"151", "kV"};
  fixture.events.push_back(high);
  FixtureEvent zero = TypicalEvent("1.2.3.31.3");
  zero.kvp = Num{"0", "kV"};
  fixture.events.push_back(zero);
  FixtureEvent tiny = TypicalEvent("1.2.3.31.4");
  tiny.fieldWidth = Num{"15", "mm"};  // 0.9 cm at the skin
  fixture.events.push_back(tiny);
  const std::string path = (folder / "report.dcm").string();
  ASSERT_EQ(WriteDoseReport(fixture, path), "");
  std::ofstream(folder / "devices.ini") << "[device]\nmanufacturer = acme medical\nmodel = ANGIO ONE\n"
                                        << "target_angle_deg = 10\ninherent_al_mm = 3.5\nwaveform = 2\n";

  const Output report = RunProgram({"--rdsr", path, "--device-settings", (folder / "devices.ini").string(), "--json"});
  EXPECT_EQ(report.status, 1) << report.err;
  const Json json = dbsf::testing::ParseJson(report.out);
  const auto& events = json["reports"].items.at(0)["events"].items;
  ASSERT_EQ(events.size(), 4u);
  const Output single = RunProgram({"--json", "--kv", "80", "--added-al", "0", "--added-cu", "0.3", "--angle", "10",
                             "--inherent-al", "3.5", "--waveform", "2", "--field", "7.2x6", "--fsd", "60",
                             "--thickness", "0"});
  ASSERT_EQ(single.status, 0) << single.err;
  EXPECT_EQ(events[0]["central_bsf"].number, dbsf::testing::ParseJson(single.out)["central_bsf"].number);
  EXPECT_EQ(events[0]["target_angle_deg"].number, 10.0);
  EXPECT_NE(events[1]["error"].text.find("above 150 kV"), std::string::npos) << events[1]["error"].text;
  EXPECT_EQ(events[1]["central_bsf"].kind, Json::Kind::Null);
  EXPECT_EQ(events[2]["error"].text, "no KVP");
  EXPECT_NE(events[3]["error"].text.find("outside 1 to 40 cm"), std::string::npos) << events[3]["error"].text;
  const Json& totals = json["reports"].items.at(0)["totals"]["report"];
  EXPECT_EQ(totals["events"].number, 4.0);
  EXPECT_EQ(totals["computed"].number, 1.0);
  EXPECT_NEAR(totals["entrance_skin_dose_sum_gy"].number, events[0]["entrance_skin_dose_gy"].number, 1e-18);
  EXPECT_NEAR(totals["dose_rp_gy"].number, 0.004, 1e-15);
}

TEST(DoseReportRun, BadFilesExit65AndTheCsvStillHoldsTheGoodReport) {
  TempFolder folder;
  FixtureReport fixture;
  fixture.events.push_back(TypicalEvent("1.2.3.32.1"));
  const std::string good = (folder / "good.dcm").string();
  ASSERT_EQ(WriteDoseReport(fixture, good), "");
  const std::string image = (folder / "image.dcm").string();
  ASSERT_EQ(WriteImage(image), "");
  const std::string nested = (folder / "nested.dcm").string();
  ASSERT_EQ(WriteNestedReport(nested, 6000), "");  // would overflow the stack of DCMTK's reading
  const Output o = RunProgram({"--rdsr", image, nested, good});
  EXPECT_EQ(o.status, 65);
  EXPECT_NE(o.err.find(image + ": DICOM, but not a structured report"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find(nested + ": refused: its content is nested more than 200 levels deep"), std::string::npos)
      << o.err;
  std::istringstream lines(o.out);
  std::string header, row, extra;
  ASSERT_TRUE(std::getline(lines, header));
  ASSERT_TRUE(std::getline(lines, row));
  EXPECT_FALSE(std::getline(lines, extra));
  EXPECT_EQ(row.rfind(good + ",1.2.3.32.1,", 0), 0u) << row;

  const std::string zeros = (folder / "zeros.dcm").string();
  std::ofstream(zeros).close();
  std::filesystem::resize_file(zeros, 1ULL << 30);  // sparse: no disk blocks
  const Output refused = RunProgram({"--rdsr", zeros, "--json"});
  EXPECT_EQ(refused.status, 65);
  EXPECT_NE(refused.err.find(zeros + ": not a DICOM file"), std::string::npos) << refused.err;
  EXPECT_EQ(dbsf::testing::ParseJson(refused.out)["reports"].items.at(0)["file"].text, zeros);

  const Output usage = RunProgram({"--rdsr"});
  EXPECT_EQ(usage.status, 64);
  EXPECT_NE(usage.err.find("needs at least one dose report file"), std::string::npos);
  const Output help = RunProgram({"--rdsr", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--skin-plane"), std::string::npos);
}

// The program itself, as a shell runs it: rows on a real standard output, and a standard output
// that cannot be written (full disk, closed, no reader) ends the run with 73 and the cause.
TEST(DoseReportRun, TheProgramChecksItsStandardOutput) {
  TempFolder folder;
  FixtureReport fixture;
  fixture.events = {TypicalEvent("1.2.3.33.1"), TypicalEvent("1.2.3.33.2")};
  const std::string path = (folder / "report.dcm").string();
  ASSERT_EQ(WriteDoseReport(fixture, path), "");
  const std::vector<std::string> args = {"--data", kShare, "--rdsr", path};

  const dbsf::testing::Ran ok = dbsf::testing::RunProgram(args, folder.path());
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(std::count(ok.out.begin(), ok.out.end(), '\n'), 3) << ok.out;
  for (const auto output : {dbsf::testing::StandardOutput::FullDisk, dbsf::testing::StandardOutput::Closed,
                            dbsf::testing::StandardOutput::ReaderGone}) {
    dbsf::testing::ProgramRun run;
    run.args = args;
    run.output = output;
    const dbsf::testing::Ran failed = dbsf::testing::RunProgram(run, folder.path());
    EXPECT_EQ(failed.status, 73) << failed.err;
    EXPECT_NE(failed.err.find("cannot write standard output"), std::string::npos) << failed.err;
  }
}

}  // namespace
}  // namespace dbsf::rdsr
