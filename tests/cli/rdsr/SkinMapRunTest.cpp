// dbsf-cli --rdsr FILE --skin-map PREFIX on the shipped data: the files, the JSON block and the
// peak against the event's own entrance skin dose carried to the phantom's skin by hand.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../MiniJson.h"
#include "../ProgramRun.h"
#include "Cli.h"
#include "RdsrFixtures.h"
#include "ReportRun.h"

namespace dbsf::rdsr {
namespace {

using namespace dbsf::rdsr::testing;
using dbsf::testing::Json;

// Two PA events 40 cm apart along the table and a third without positioner angles.
std::string WriteProcedure(const TempFolder& folder, const std::string& patientSize = "",
                           const std::string& patientWeight = "") {
  FixtureReport fixture = TwoSpotProcedure();
  fixture.patientSize = patientSize;
  fixture.patientWeight = patientWeight;
  const std::string path = (folder / "report.dcm").string();
  EXPECT_EQ(WriteDoseReport(fixture, path), "");
  return path;
}

TEST(SkinMapRun, WritesTheMapFilesAndItsSummary) {
  TempFolder folder;
  const std::string path = WriteProcedure(folder);
  const std::string prefix = (folder / "skin").string();
  const Output run = RunOnShippedData({"--rdsr", path, "--json", "--skin-map", prefix});
  ASSERT_EQ(run.status, 0) << run.err;
  const Json report = dbsf::testing::ParseJson(run.out)["reports"].items.at(0);
  const Json& m = report["skin_map"];
  EXPECT_EQ(m["phantom"].text, "plane");
  EXPECT_EQ(m["grid_mm"].number, 5);
  EXPECT_EQ(m["events_used"].number, 2);
  EXPECT_EQ(m["events_skipped"].number, 1);
  EXPECT_EQ(m["skipped"].items.at(0)["event"].text, "1.2.3.50.3");
  EXPECT_EQ(m["skipped"].items.at(0)["reason"].text, "no positioner angles");
  // Separate spots: only one event reaches the peak.
  ASSERT_EQ(m["peak_contributions"].items.size(), 1u);
  EXPECT_EQ(m["peak_location"]["region"].text.rfind("posterior", 0), 0u);

  // By hand: the event's entrance skin dose holds at the reference point, 60 cm from the focus and
  // 15 cm below the isocentre, and has the table's transmission in it already (the row takes the
  // map's central-ray T, checked here against the beam's own HVL1: 1.5 mm Al of table and pad leave
  // about 2^(-1.5 / HVL1), within 2 % for the hardening over that first 1.5 mm). The phantom's back
  // lies half its thickness below the isocentre, 75 - t/2 cm from the focus.
  const double thickness = m["patient"]["thickness_cm"].number;
  EXPECT_NEAR(thickness, 20 * std::sqrt((73.0 / 70) / (176.0 / 174)), 1e-9);  // the MIRD trunk, scaled
  const double T = m["central_ray_table_transmission"].items.at(0)["table_transmission"].number;
  const double hvl1 = report["events"].items.at(0)["hvl1_mm_al"].number;
  EXPECT_NEAR(T, std::pow(2.0, -1.5 / hvl1), 0.02);
  EXPECT_EQ(report["events"].items.at(0)["table_transmission"].number, T);
  const double esd = report["events"].items.at(0)["entrance_skin_dose_gy"].number;
  const double d = 75 - 0.5 * thickness;
  const double expected = esd * (60 / d) * (60 / d);
  // The nearest grid point lies up to 2.5 mm beside the axis.
  EXPECT_NEAR(m["peak_skin_dose_gy"].number, expected, 2e-3 * expected);

  // The files: the CSV's lines, the .npy's shape, a PNG.
  const std::string csv = dbsf::testing::ReadWhole(prefix + ".csv");
  EXPECT_EQ(csv.rfind("u_cm,x_cm,y_cm,z_cm,dose_gy\n", 0), 0u);
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 401 * 121 + 1);  // 200 cm x 60 cm every 5 mm
  const std::string npy = dbsf::testing::ReadWhole(prefix + ".npy");
  ASSERT_GT(npy.size(), 128u);
  EXPECT_EQ(npy.substr(0, 6), "\x93NUMPY");
  EXPECT_NE(npy.find("'shape': (401, 121)"), std::string::npos);
  const std::size_t headerEnd = 10 + static_cast<unsigned char>(npy[8]) + 256 * static_cast<unsigned char>(npy[9]);
  EXPECT_EQ(headerEnd % 64, 0u);
  EXPECT_EQ(npy.size() - headerEnd, 401u * 121u * 8u);
  EXPECT_EQ(dbsf::testing::ReadWhole(prefix + ".png").substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST(SkinMapRun, TheCylinderAndItsCommandLine) {
  TempFolder folder;
  const std::string path = WriteProcedure(folder);
  const std::string prefix = (folder / "cyl").string();
  const Output run = RunOnShippedData({"--rdsr", path, "--skin-map", prefix, "--phantom", "cylinder", "--grid-mm", "10",
                          "--patient-height-cm", "170", "--patient-mass-kg", "80"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("skin-dose map (cylinder, 10 mm): peak "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("1.2.3.50.3 not placed: no positioner angles"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("skin-dose map default: table axes +longitudinal +lateral -height (DICOM's definitions)"), std::string::npos);
  const struct { std::vector<std::string> args; const char* message; } refusals[] = {
      {{"--rdsr", path, "--phantom", "cylinder"}, "shape the map of --skin-map PREFIX"},
      {{"--rdsr", path, "--skin-map", prefix, "--phantom", "sphere"}, "--phantom takes plane or cylinder, not \"sphere\""},
      {{"--rdsr", path, path, "--skin-map", prefix}, "--skin-map maps one dose report"},
      {{"--rdsr", path, "--skin-map", prefix, "--grid-mm", "0.5"}, "--grid-mm: 0.5 is outside [1, 50]"},
  };
  for (const auto& r : refusals) {
    const Output o = RunOnShippedData(r.args);
    EXPECT_EQ(o.status, 64) << r.message;
    EXPECT_NE(o.err.find(r.message), std::string::npos) << o.err;
  }
}

// The report's Patient's Size and Weight describe this patient and stand before the options, which
// stand where the report is silent; a size of 0 (unknown) is not a size. The output says which.
TEST(SkinMapRun, ThePatientIsTheReportsWhereItGivesOne) {
  const struct {
    const char* name;
    std::string size, weight;
    std::vector<std::string> options;
    double height_cm, mass_kg;
    const char *heightFrom, *massFrom;
  } cases[] = {
      {"report over options", "1.60", "90", {"--patient-height-cm", "180", "--patient-mass-kg", "60"}, 160, 90, "report", "report"},
      {"options, report silent", "", "", {"--patient-height-cm", "180", "--patient-mass-kg", "60"}, 180, 60, "option", "option"},
      {"size 0 is unknown", "0", "85", {}, 176, 85, "default", "report"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string path = WriteProcedure(folder, c.size, c.weight);
    std::vector<std::string> args = {"--rdsr", path, "--json", "--skin-map", (folder / "skin").string(), "--phantom", "cylinder"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Output run = RunOnShippedData(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const Json patient = dbsf::testing::ParseJson(run.out)["reports"].items.at(0)["skin_map"]["patient"];
    EXPECT_NEAR(patient["height_cm"].number, c.height_cm, 1e-9);
    EXPECT_NEAR(patient["mass_kg"].number, c.mass_kg, 1e-9);
    EXPECT_EQ(patient["height_from"].text, c.heightFrom);
    EXPECT_EQ(patient["mass_from"].text, c.massFrom);
    // The MIRD trunk (40 x 20 cm at 70 kg, 174 cm), its cross-section scaled by mass / height.
    const double scale = std::sqrt((c.mass_kg / 70) / (c.height_cm / 174));
    EXPECT_NEAR(patient["thickness_cm"].number, 20 * scale, 1e-9);
    EXPECT_NEAR(patient["width_cm"].number, 40 * scale, 1e-9);
  }
}


// The dose report's rows take the skin-dose map's table transmission where the user gives none:
// the central ray's, through the table top and pad, only where it crosses the table. Expected
// values by hand: the path factor 1 / cos of the ray's angle to the table's normal (LAO 30:
// 1 / cos 30 deg; a head tilt of 20 deg turns the patient under a vertical beam by 20 deg); about
// 2^(-1.5 L / HVL1) of the beam left after 1.5 mm Al of table and pad along a path L times as long
// (within 2 % for the hardening); a beam from the patient's side misses the table. The rows with
// T = 1 given are the reference the others must be T times.
TEST(SkinMapRun, TheReportsRowsTakeTheMapsTableTransmission) {
  TempFolder folder;
  FixtureReport fixture;
  fixture.events = {PlacedEvent("1.2.3.70.1"), PlacedEvent("1.2.3.70.2", "30"), PlacedEvent("1.2.3.70.3"),
                    PlacedEvent("1.2.3.70.4", "90"), TypicalEvent("1.2.3.70.5")};
  fixture.events[2].tableHeadTilt = Num{"20", "deg"};
  const std::string path = (folder / "report.dcm").string();
  ASSERT_EQ(WriteDoseReport(fixture, path), "");
  const auto run = [&](std::vector<std::string> options) {
    std::vector<std::string> args = {"--rdsr", path, "--json"};
    args.insert(args.end(), options.begin(), options.end());
    const Output o = RunOnShippedData(args);
    EXPECT_EQ(o.status, 0) << o.err;
    return dbsf::testing::ParseJson(o.out)["reports"].items.at(0);
  };
  const Json modelled = run({"--skin-map", (folder / "skin").string()});
  const Json unit = run({"--table-transmission", "1"});
  const double hvl1 = modelled["events"].items.at(0)["hvl1_mm_al"].number;
  const double lao30 = 1 / std::cos(30 * std::acos(-1.0) / 180), tilt20 = 1 / std::cos(20 * std::acos(-1.0) / 180);
  const struct {
    const char* name;
    std::size_t event;
    double pathFactor;  // 0: the central ray misses the table; -1: not modelled
    const char* flag;
  } cases[] = {
      {"PA", 0, 1, "1.5 mm Al at 1 times their thickness"},
      {"LAO 30", 1, lao30, "1.5 mm Al at 1.1547 times their thickness"},
      {"PA, head tilted 20", 2, tilt20, "1.5 mm Al at 1.06418 times their thickness"},
      {"LAO 90", 3, 0, "the central ray misses the table"},
      {"no positioner angles", 4, -1, nullptr},
  };
  const Json& central = modelled["skin_map"]["central_ray_table_transmission"];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json& row = modelled["events"].items.at(c.event);
    const Json& reference = unit["events"].items.at(c.event);
    const double T = row["table_transmission"].number;
    if (c.pathFactor > 0) {
      EXPECT_NEAR(T, std::pow(2.0, -1.5 * c.pathFactor / hvl1), 0.02);
    } else {
      EXPECT_EQ(T, 1.0);
    }
    const bool flagged = row["flags"].text.find("table_transmission_modelled") != std::string::npos;
    EXPECT_EQ(flagged, c.flag != nullptr) << row["flags"].text;
    if (c.flag) {
      EXPECT_NE(row["flags"].text.find(c.flag), std::string::npos) << row["flags"].text;
    }
    // The same T as the map's central ray, and every dose of the row T times the unattenuated one.
    if (c.pathFactor >= 0) {
      EXPECT_EQ(central.items.at(c.event)["table_transmission"].number, T);
    }
    for (const char* dose : {"incident_air_kerma_gy", "entrance_surface_air_kerma_gy", "entrance_skin_dose_gy"}) {
      EXPECT_NEAR(row[dose].number, T * reference[dose].number, 1e-12 * reference[dose].number) << dose;
    }
  }
  // The oblique path attenuates more than the normal one.
  EXPECT_LT(modelled["events"].items.at(1)["table_transmission"].number,
            modelled["events"].items.at(2)["table_transmission"].number);
  EXPECT_LT(modelled["events"].items.at(2)["table_transmission"].number,
            modelled["events"].items.at(0)["table_transmission"].number);
  double sum = 0;
  for (const Json& row : modelled["events"].items) sum += row["entrance_skin_dose_gy"].number;
  EXPECT_NEAR(modelled["totals"]["report"]["entrance_skin_dose_sum_gy"].number, sum, 1e-15);
  // Both notes: how the modelled rows were found, and that the event without angles has no table.
  std::string notes;
  for (const Json& n : modelled["notes"].items) notes += n.text + "\n";
  EXPECT_NE(notes.find("through the skin-dose map's table top and pad"), std::string::npos) << notes;
  EXPECT_NE(notes.find("table and the pad is not accounted for"), std::string::npos) << notes;

  // A factor the user gives stands for every event as given: the option, and before it the device's.
  std::ofstream(folder / "devices.ini") << "[device]\nobserver_uid = " << fixture.observerUid << "\ntable_transmission = 0.6\n";
  const struct {
    const char* name;
    std::vector<std::string> options;
    double T;
  } given[] = {
      {"option", {"--table-transmission", "0.7"}, 0.7},
      {"device over option", {"--table-transmission", "0.7", "--device-settings", (folder / "devices.ini").string()}, 0.6},
  };
  for (const auto& g : given) {
    SCOPED_TRACE(g.name);
    const Json report = run(g.options);
    for (std::size_t k = 0; k < report["events"].items.size(); ++k) {
      const Json& row = report["events"].items.at(k);
      EXPECT_EQ(row["table_transmission"].number, g.T) << k;
      EXPECT_EQ(row["flags"].text.find("table_transmission_modelled"), std::string::npos) << k;
      EXPECT_NEAR(row["entrance_skin_dose_gy"].number, g.T * unit["events"].items.at(k)["entrance_skin_dose_gy"].number,
                  1e-15);
    }
    for (const Json& n : report["notes"].items) EXPECT_EQ(n.text.find("skin-dose map's table"), std::string::npos);
  }
}

}  // namespace
}  // namespace dbsf::rdsr
