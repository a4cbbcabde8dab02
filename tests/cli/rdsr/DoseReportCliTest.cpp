// The dose-report front end: its command line, its CSV and JSON, its exit statuses. The beam physics
// here is a stand-in with round numbers, so that the entrance skin dose of each row can be worked
// out by hand (air kerma x BSF x ratio); the calculator's own numbers are tested in DoseReportRunTest.
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../MiniJson.h"
#include "DoseReportCli.h"
#include "RdsrFixtures.h"

namespace dbsf::cli {
namespace {

using namespace dbsf::rdsr;
using namespace dbsf::rdsr::testing;

// BSF 1.3 + 0.001 per kV, skin-air ratio 1.06, HVL1 3 mm Al.
BeamPhysics StandInPhysics(const ResolvedEvent& beam) {
  const double bsf = 1.3 + 0.001 * beam.beam.settings.TubeVoltage;
  std::optional<double> skinDose;
  if (beam.incidentAirKerma_Gy) skinDose = *beam.incidentAirKerma_Gy * bsf * 1.06;
  return BeamPhysics{3.0, bsf, 1.06, skinDose, "", std::nullopt, "design", std::nullopt, {}, std::nullopt, "skin-icrp", {}};
}

struct ModeRun {
  int status = -1;
  std::string out;
  std::string err;
  std::vector<std::vector<std::string>> rows;  // the CSV split into cells (no quoted commas here)
};

// keepGoing, when given, is asked with what the run has written so far.
ModeRun RunMode(const std::vector<std::string>& arguments,
                const std::function<bool(const std::string& out)>& keepGoing = {}) {
  ModeRun run;
  const DoseReportParse parse = ParseDoseReportCommandLine(arguments);
  if (!parse.ok()) {
    run.err = parse.error;
    return run;
  }
  std::ostringstream out, err;
  KeepGoing asked;
  if (keepGoing) asked = [&] { return keepGoing(out.str()); };
  const BeamCalculator standIn = [](const ResolvedEvent& beam, const CalculationRequest&) {
    return EventCalculation{StandInPhysics(beam)};
  };
  run.status = RunDoseReportCli(parse.options, standIn, out, err, {}, asked);
  run.out = out.str();
  run.err = err.str();
  std::istringstream lines(run.out);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, ',')) cells.push_back(cell);
    if (!line.empty() && line.back() == ',') cells.push_back("");
    run.rows.push_back(cells);
  }
  return run;
}

std::size_t Column(const ModeRun& run, const std::string& name) {
  const auto& header = run.rows.at(0);
  const auto it = std::find(header.begin(), header.end(), name);
  EXPECT_NE(it, header.end()) << name;
  return static_cast<std::size_t>(it - header.begin());
}

class DoseReportCli : public ::testing::Test {
 protected:
  void SetUp() override {
    FixtureReport report;
    report.events.push_back(TypicalEvent("1.2.3.20.1"));
    FixtureEvent second = TypicalEvent("1.2.3.20.2");
    second.kvp = Num{"100", "kV"};
    second.doseRp = Num{"2", "mGy"};
    report.events.push_back(second);
    ASSERT_EQ(WriteDoseReport(report, m_folder / "good.dcm"), "");
    FixtureReport partly = report;
    partly.events[1].kvp = Num{"0", "kV"};
    ASSERT_EQ(WriteDoseReport(partly, m_folder / "partly.dcm"), "");
    FixtureReport molybdenum = report;
    molybdenum.events[1].filters.push_back(
        {molybdenum.events[1].filters.at(0).type, Molybdenum(), Num{"0.03", "mm"}, Num{"0.03", "mm"}});
    ASSERT_EQ(WriteDoseReport(molybdenum, m_folder / "molybdenum.dcm"), "");
    std::ofstream(m_folder / "notes.txt") << "not a dose report\n";
  }
  std::string Path(const char* name) const { return (m_folder / name).string(); }
  TempFolder m_folder;
};

TEST_F(DoseReportCli, WritesOneCsvRowPerEventWithTheHandWorkedSkinDose) {
  const ModeRun run = RunMode({"--rdsr", Path("good.dcm")});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.rows.size(), 3u) << run.out;
  const std::vector<std::string> leading = {
      "file", "event_uid", "datetime", "event_type", "plane", "kvp", "al_mm", "cu_mm", "field_width_cm",
      "field_height_cm", "fsd_cm", "skin_plane", "hvl1_mm_al", "central_bsf", "skin_air_muen_ratio",
      "dose_rp_gy", "d_rp_cm", "entrance_skin_dose_gy"};
  ASSERT_GE(run.rows[0].size(), leading.size());
  EXPECT_EQ(std::vector<std::string>(run.rows[0].begin(), run.rows[0].begin() + leading.size()), leading);
  EXPECT_EQ(run.rows[0][run.rows[0].size() - 2], "flags");
  EXPECT_EQ(run.rows[0].back(), "error");

  const auto& first = run.rows[1];
  EXPECT_EQ(first[Column(run, "file")], Path("good.dcm"));
  EXPECT_EQ(first[Column(run, "event_uid")], "1.2.3.20.1");
  EXPECT_EQ(first[Column(run, "plane")], "single");
  EXPECT_EQ(std::stod(first[Column(run, "kvp")]), 80.0);
  EXPECT_EQ(std::stod(first[Column(run, "cu_mm")]), 0.3);
  EXPECT_NEAR(std::stod(first[Column(run, "field_width_cm")]), 7.2, 1e-12);
  EXPECT_NEAR(std::stod(first[Column(run, "field_height_cm")]), 6.0, 1e-12);
  EXPECT_EQ(std::stod(first[Column(run, "fsd_cm")]), 60.0);
  EXPECT_EQ(first[Column(run, "skin_plane")], "reference_point");
  EXPECT_EQ(std::stod(first[Column(run, "target_angle_deg")]), 12.0);
  EXPECT_EQ(std::stod(first[Column(run, "inherent_al_mm")]), 2.5);
  EXPECT_EQ(std::stod(first[Column(run, "waveform")]), 1.0);
  // 1 mGy at the skin plane (the reference point), x (1.3 + 0.080) x 1.06
  EXPECT_NEAR(std::stod(first[Column(run, "entrance_skin_dose_gy")]), 0.001 * 1.38 * 1.06, 1e-15);
  EXPECT_EQ(first[Column(run, "error")], "");
  const auto& second = run.rows[2];
  EXPECT_NEAR(std::stod(second[Column(run, "entrance_skin_dose_gy")]), 0.002 * 1.40 * 1.06, 1e-15);

  EXPECT_NE(run.err.find("same skin spot"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("table and the pad is not accounted for"), std::string::npos) << run.err;
}

TEST_F(DoseReportCli, AnEventThatCannotBeComputedKeepsItsRowAndTheStatusIsOne) {
  const ModeRun run = RunMode({"--rdsr", Path("partly.dcm")});
  EXPECT_EQ(run.status, 1);
  ASSERT_EQ(run.rows.size(), 3u);
  EXPECT_EQ(run.rows[1][Column(run, "error")], "");
  EXPECT_EQ(run.rows[2][Column(run, "error")], "no KVP");
  EXPECT_NE(run.rows[2][Column(run, "flags")].find("kvp_zero"), std::string::npos);
  EXPECT_EQ(run.rows[2][Column(run, "central_bsf")], "");
  EXPECT_EQ(run.rows[2][Column(run, "entrance_skin_dose_gy")], "");
  EXPECT_NE(run.err.find("1 of 2 events computed; 1 not computed (see the error column)"), std::string::npos) << run.err;
}

TEST_F(DoseReportCli, AFiltrationThatCannotBeUsedShowsNoFilterNumbers) {
  // The copper filter alone is known; a number in al_mm or cu_mm would read as the event's whole
  // filtration.
  const ModeRun run = RunMode({"--rdsr", Path("molybdenum.dcm")});
  EXPECT_EQ(run.status, 1);
  ASSERT_EQ(run.rows.size(), 3u);
  EXPECT_NE(run.rows[1][Column(run, "cu_mm")], "");
  EXPECT_EQ(run.rows[2][Column(run, "al_mm")], "");
  EXPECT_EQ(run.rows[2][Column(run, "cu_mm")], "");
  EXPECT_NE(run.rows[2][Column(run, "flags")].find("filter_material_unknown"), std::string::npos);
  EXPECT_NE(run.rows[2][Column(run, "error")], "");
}

TEST_F(DoseReportCli, AFileThatIsNoDoseReportGives65AndTheOthersStillRun) {
  const ModeRun run = RunMode({"--rdsr", Path("notes.txt"), Path("good.dcm")});
  EXPECT_EQ(run.status, 65);
  EXPECT_EQ(run.rows.size(), 3u);
  EXPECT_NE(run.err.find(Path("notes.txt") + ": not a DICOM file"), std::string::npos) << run.err;
}

TEST_F(DoseReportCli, AStoppedRunEndsWith130AndReadsNoFurtherReport) {
  struct Case {
    const char* name;
    std::function<bool(const std::string&)> keepGoing;
    int status;
    std::size_t rows;  // the header and two rows per report
    bool secondSummarised;
  };
  const std::string first = Path("good.dcm");
  const Case cases[] = {
      {"never stopped", [](const std::string&) { return true; }, 1, 5, true},  // 1: partly.dcm has an event not computed
      {"stopped before the first report", [](const std::string&) { return false; }, 130, 1, false},
      {"stopped once the first report is out",
       [&](const std::string& out) { return out.find(first) == std::string::npos; }, 130, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ModeRun run = RunMode({"--rdsr", first, Path("partly.dcm")}, c.keepGoing);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.rows.size(), c.rows) << run.out;
    EXPECT_EQ(run.err.find(Path("partly.dcm") + ": ") != std::string::npos, c.secondSummarised) << run.err;
    const std::string last = ": stopped\n";
    const bool stopped = run.err.size() >= last.size() && run.err.compare(run.err.size() - last.size(), last.size(), last) == 0;
    EXPECT_EQ(stopped, c.status == 130) << run.err;
  }
}

TEST_F(DoseReportCli, JsonHoldsDeviceEventsTotalsAndNotes) {
  const ModeRun run = RunMode({"--rdsr", Path("good.dcm"), "--json", Path("notes.txt")});
  EXPECT_EQ(run.status, 65);
  const auto json = dbsf::testing::ParseJson(run.out);
  const auto& reports = json["reports"].items;
  ASSERT_EQ(reports.size(), 2u);
  const auto& report = reports[0];
  EXPECT_EQ(report["file"].text, Path("good.dcm"));
  EXPECT_EQ(report["device"]["manufacturer"].text, "ACME Medical");
  EXPECT_EQ(report["device"]["observer_uid"].text, "1.2.826.0.1.3680043.10.543.1");
  ASSERT_EQ(report["events"].items.size(), 2u);
  const auto& event = report["events"].items[1];
  EXPECT_EQ(event["event_uid"].text, "1.2.3.20.2");
  EXPECT_EQ(event["kvp"].number, 100.0);
  EXPECT_NEAR(event["entrance_skin_dose_gy"].number, 0.002 * 1.40 * 1.06, 1e-15);
  EXPECT_EQ(event["error"].text, "");
  const auto& totals = report["totals"];
  ASSERT_EQ(totals["planes"].items.size(), 1u);
  EXPECT_EQ(totals["planes"].items[0]["plane"].text, "single");
  EXPECT_NEAR(totals["report"]["dose_rp_gy"].number, 0.003, 1e-15);
  EXPECT_NEAR(totals["report"]["entrance_skin_dose_sum_gy"].number, 0.001 * 1.38 * 1.06 + 0.002 * 1.40 * 1.06, 1e-15);
  EXPECT_EQ(totals["report"]["events"].number, 2.0);
  EXPECT_EQ(totals["report"]["reported_dose_rp_total_gy"].kind, dbsf::testing::Json::Kind::Null);
  EXPECT_NE(report["notes"].items.at(0).text.find("upper bound of the peak skin dose"), std::string::npos);
  EXPECT_NE(report["notes"].items.at(1).text.find("at the reference point"), std::string::npos);
  EXPECT_NE(report["notes"].items.at(2).text.find("table and the pad is not accounted for"), std::string::npos);
  EXPECT_EQ(json["settings"]["skin_plane"].text, "reference_point");
  EXPECT_EQ(json["settings"]["target_angle_deg"].number, 12.0);
  EXPECT_EQ(json["settings"]["inherent_al_mm"].number, 2.5);
  EXPECT_EQ(json["settings"]["table_transmission"].number, 1.0);
  EXPECT_EQ(reports[1]["file"].text, Path("notes.txt"));
  EXPECT_NE(reports[1]["error"].text.find("not a DICOM file"), std::string::npos);
}

TEST_F(DoseReportCli, SkinPlaneOptionsMoveTheSkin) {
  const struct {
    std::vector<std::string> options;
    double fsd_cm;
    const char* plane;
    double airKerma_Gy;  // 1 mGy at 60 cm carried to the skin, x transmission
  } cases[] = {
      {{"--skin-plane", "table", "--support-offset=2"}, 0.0, "table_plane", 0.0},  // the fixture has no table plane
      {{"--fsd", "50"}, 50.0, "fixed_fsd", 0.001 * 1.44},
      {{"--skin-plane=fixed", "--fsd", "75", "--table-transmission", "0.8"}, 75.0, "fixed_fsd", 0.001 * 0.64 * 0.8},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"--rdsr", Path("good.dcm")};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ModeRun run = RunMode(arguments);
    SCOPED_TRACE(c.options[0] + " " + c.options[1]);
    ASSERT_GE(run.rows.size(), 2u) << run.err;
    const auto& row = run.rows[1];
    EXPECT_EQ(row[Column(run, "skin_plane")], c.plane);
    if (c.fsd_cm > 0) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(std::stod(row[Column(run, "fsd_cm")]), c.fsd_cm);
      EXPECT_NEAR(std::stod(row[Column(run, "incident_air_kerma_gy")]), c.airKerma_Gy, 1e-15);
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(row[Column(run, "error")].find("no Distance Source to Table Plane"), std::string::npos);
    }
  }
}

TEST_F(DoseReportCli, DeviceSettingsFileSetsTheTube) {
  std::ofstream(m_folder / "devices.ini") << "[device]\nobserver_uid = 1.2.826.0.1.3680043.10.543.1\n"
                                          << "target_angle_deg = 10\ninherent_al_mm = 3\n";
  const ModeRun run = RunMode({"--rdsr", Path("good.dcm"), "--device-settings", Path("devices.ini"), "--angle", "14"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(std::stod(run.rows[1][Column(run, "target_angle_deg")]), 10.0);
  EXPECT_EQ(std::stod(run.rows[1][Column(run, "inherent_al_mm")]), 3.0);
  EXPECT_NE(run.rows[1][Column(run, "flags")].find("device_settings"), std::string::npos);

  std::ofstream(m_folder / "bad.ini") << "[device]\ncolour = red\n";
  const ModeRun bad = RunMode({"--rdsr", Path("good.dcm"), "--device-settings", Path("bad.ini")});
  EXPECT_EQ(bad.status, 64);
  EXPECT_NE(bad.err.find("bad.ini:2: unknown key 'colour'"), std::string::npos) << bad.err;
}

TEST(DoseReportCommandLine, RefusesWhatCannotBeMeant) {
  const struct {
    std::vector<std::string> arguments;
    const char* error;
  } cases[] = {
      {{"--rdsr"}, "needs at least one dose report file"},
      {{"--rdsr", "a.dcm", "--fsd", "50", "--skin-plane", "table"}, "cannot be combined"},
      {{"--rdsr", "a.dcm", "--skin-plane", "fixed"}, "needs --fsd"},
      {{"--rdsr", "a.dcm", "--skin-plane", "skin"}, "is not reference-point, table or fixed"},
      {{"--rdsr", "a.dcm", "--support-offset", "2"}, "applies to --skin-plane table only"},
      {{"--rdsr", "a.dcm", "--waveform", "4"}, "is not 1, 2 or 3"},
      {{"--rdsr", "a.dcm", "--table-transmission", "0"}, "--table-transmission: 0 is outside (0, 1]"},
      {{"--rdsr", "a.dcm", "--angle", "12mm"}, "--angle: \"12mm\" is not a decimal number"},
      {{"--rdsr", "a.dcm", "--fsd=-5"}, "the focus-surface distance is -5 cm; a distance from the focus must be above 0 cm (--fsd)"},
      {{"--rdsr", "a.dcm", "--default-field", "12x"}, "is not a side or WIDTHxHEIGHT"},
      // Sides the calculator refuses are refused on the command line, not once per event.
      {{"--rdsr", "a.dcm", "--default-field", "0x0"}, "--default-field: 0x0: each side must be from 1 to 40 cm"},
      {{"--rdsr", "a.dcm", "--default-field", "-5x5"}, "-5x5: each side must be from 1 to 40 cm"},
      {{"--rdsr", "a.dcm", "--default-field", "41x41"}, "41x41: each side must be from 1 to 40 cm"},
      {{"--rdsr", "a.dcm", "--default-field", "40x0.5"}, "40x0.5: each side must be from 1 to 40 cm"},
      {{"--rdsr", "a.dcm", "--kv", "80"}, "unknown option --kv"},
      {{"--rdsr=yes", "a.dcm"}, "takes no value"},
      {{"--rdsr", "a.dcm", "--fsd"}, "needs a value"},
  };
  for (const auto& c : cases) {
    const DoseReportParse parse = ParseDoseReportCommandLine(c.arguments);
    EXPECT_NE(parse.error.find(c.error), std::string::npos) << c.arguments.back() << " -> " << parse.error;
  }
  const DoseReportParse good =
      ParseDoseReportCommandLine({"--rdsr", "a.dcm", "b.dcm", "--default-field", "12.4x17", "--angle", "10 deg",
                                  "--inherent-al=3mm", "--", "--c.dcm"});
  ASSERT_TRUE(good.ok()) << good.error;
  EXPECT_EQ(good.options.files, (std::vector<std::string>{"a.dcm", "b.dcm", "--c.dcm"}));
  EXPECT_EQ(good.options.defaultField->width_cm, 12.4);
  EXPECT_EQ(good.options.defaultField->height_cm, 17.0);
  EXPECT_EQ(*good.options.targetAngle_deg, 10.0);
  EXPECT_EQ(*good.options.inherentAl_mm, 3.0);
  EXPECT_TRUE(IsDoseReportCommandLine({"--kv", "80", "--rdsr", "x"}));
  EXPECT_FALSE(IsDoseReportCommandLine({"--kv", "80", "--", "--rdsr"}));
}

}  // namespace
}  // namespace dbsf::cli
