// dbsf-cli with any field (--field WxH, --circle), a monoenergetic beam (--mono-kev) and the skin
// dose from an air kerma (--air-kerma), single and in a batch.
//
// The skin-to-air ratio is recomputed here from the spectrum the program prints, the synthetic skin
// coefficients and this file's own air coefficients, by a plain sum; the rectangle's numbers are
// checked by symmetry and against the square's designed path, the physics by the physics tests.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliTestSupport.h"
#include "SyntheticTables.h"

namespace dbsf::cli {
namespace {

namespace fs = std::filesystem;
using dbsf::testing::Json;
using dbsf::testing::ParseJson;
using namespace testsupport;

double AirMuEn(double E_keV) { return 3.9 * std::pow(E_keV / 10, -3.05) + 0.022; }

using FieldAndSkinDoseTest = DataFoldersTest<AirMuEn>;

TEST_F(FieldAndSkinDoseTest, FieldsAreReportedInTheirOwnShape) {
  const Json rect = RunJson({"--field", "12.4x17"}, *s_noAir);
  const Json turned = RunJson({"--field", "17 x 12.4"}, *s_noAir);
  const Json square = RunJson({"--field", "30x30"}, *s_noAir);
  const Json designed = RunJson({"--field", "30"}, *s_noAir);
  const Json defaults = RunJson({}, *s_noAir);
  const Json circle = RunJson({"--circle", "10"}, *s_noAir);
  const Json between = RunJson({"--field", "25"}, *s_noAir);
  const Json f20 = RunJson({"--field", "20"}, *s_noAir);
  ASSERT_EQ(rect.kind, Json::Kind::Object);

  EXPECT_EQ(rect["field_shape"].text, "rectangle");
  EXPECT_EQ(rect["field_width_cm"].number, 12.4);
  EXPECT_EQ(rect["field_height_cm"].number, 17);
  EXPECT_EQ(rect["field_diameter_cm"].kind, Json::Kind::Null);
  EXPECT_EQ(rect["field_size_cm"].kind, Json::Kind::Null);  // the half side of a square only
  EXPECT_EQ(rect["settings"]["FieldOption"].kind, Json::Kind::Null);
  EXPECT_EQ(rect["inputs"]["field"].text, "12.4x17");
  // Width and height change places without changing the beam-centre BSF.
  EXPECT_EQ(turned["central_bsf"].number, rect["central_bsf"].number);
  EXPECT_EQ(turned["field_width_cm"].number, 17);
  // 30 x 30 is the designed 30 cm square, to the last bit.
  EXPECT_EQ(square["field_shape"].text, "square");
  EXPECT_EQ(square["central_bsf"].number, defaults["central_bsf"].number);
  EXPECT_EQ(designed["central_bsf"].number, defaults["central_bsf"].number);
  EXPECT_EQ(square["field_size_cm"].number, 15);
  EXPECT_EQ(square["settings"]["FieldOption"].number, 30);
  // A square that is none of the four lies between its neighbours; a smaller field scatters less.
  EXPECT_EQ(between["settings"]["FieldOption"].kind, Json::Kind::Null);
  EXPECT_EQ(between["field_size_cm"].number, 12.5);
  EXPECT_GT(between["central_bsf"].number, f20["central_bsf"].number);
  EXPECT_LT(between["central_bsf"].number, defaults["central_bsf"].number);
  EXPECT_LT(rect["central_bsf"].number, f20["central_bsf"].number);
  EXPECT_EQ(circle["field_shape"].text, "circle");
  EXPECT_EQ(circle["field_diameter_cm"].number, 10);
  EXPECT_EQ(circle["inputs"]["circle"].number, 10);
  EXPECT_EQ(circle["inputs"]["field"].kind, Json::Kind::Null);

  const RunResult text = RunProgram({"--field", "12.4x17"}, *s_noAir);
  EXPECT_NE(text.out.find("field 12.4 x 17 cm at FSD 80 cm"), std::string::npos) << text.out;
  const RunResult round = RunProgram({"--circle", "10"}, *s_noAir);
  EXPECT_NE(round.out.find("circular field 10 cm in diameter"), std::string::npos) << round.out;
}

TEST_F(FieldAndSkinDoseTest, InputsOutsideTheTablesAreRefusedNamingTheOption) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> causes;
  };
  const Case cases[] = {
      {"side above 40 cm", {"--field", "41"}, {"rings to 30 cm", "(--field)"}},
      {"side below 1 cm", {"--field", "0.5x10"}, {"0.5 cm", "(--field)"}},
      {"height above 40 cm", {"--field", "10x45"}, {"45 cm", "(--field)"}},
      {"circle above 40 cm", {"--circle", "50"}, {"diameter", "(--circle)"}},
      {"energy below 1 keV", {"--mono-kev", "0.5"}, {"1 keV to 150 keV", "(--mono-kev)"}},
      {"energy above 150 keV", {"--mono-kev", "151"}, {"(--mono-kev)"}},
      {"negative air kerma", {"--air-kerma", "-1"}, {"(--air-kerma)"}},
      {"air kerma whose dose overflows", {"--air-kerma", "1.7e308"}, {"air kerma 1.7e+308 mGy is above 1e+09 mGy", "(--air-kerma)"}},
      {"air kerma just above 1 MGy", {"--air-kerma", "1000000000.0000001"}, {"air kerma 1000000000.0000001 mGy", "(--air-kerma)"}},
      {"map of a circle", {"--circle", "10", "--map", "unused.csv"}, {"not for circles", "(--circle)"}},
      {"filter search for one energy", {"--mono-kev", "50", "--hvl1", "3"}, {"(--hvl1)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = RunProgram(c.args, *s_withAir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    for (const std::string& cause : c.causes) EXPECT_NE(r.err.find(cause), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists("unused.csv"));
}

// The ratio by a plain sum over the printed spectrum: E N (mu_en/rho)skin over E N (mu_en/rho)air.
double RatioFromSpectrum(const Json& spectrum) {
  const DataTables t = testing::MakeSyntheticTables();
  double skin = 0, air = 0;
  for (int i = 1; i <= kBinCount; ++i) {
    const double E = i / 2.0, n = spectrum.items[i].number;
    skin += E * n * t.MuEnSkin[i];
    air += E * n * AirMuEn(E);
  }
  return skin / air;
}

TEST_F(FieldAndSkinDoseTest, SkinDoseIsAirKermaTimesTheMuEnRatioTimesTheBsf) {
  for (const std::vector<std::string>& beam : {std::vector<std::string>{},
                                               {"--kv", "120", "--added-cu", "0.3", "--field", "12.4x17"},
                                               {"--kv", "60", "--waveform", "3", "--circle", "20"}}) {
    std::vector<std::string> args = beam;
    args.insert(args.end(), {"--air-kerma", "2.5"});
    const Json j = RunJson(args, *s_withAir);
    ASSERT_EQ(j.kind, Json::Kind::Object);
    const double ratio = RatioFromSpectrum(j["spectrum"]);
    EXPECT_NEAR(j["skin_air_muen_ratio"].number, ratio, 1e-13 * ratio);
    EXPECT_NEAR(j["entrance_skin_dose_mgy"].number, 2.5 * ratio * j["central_bsf"].number, 1e-12);
    EXPECT_EQ(j["air_kerma_mgy"].number, 2.5);
    EXPECT_EQ(j["skin_dose_absent_because"].kind, Json::Kind::Null);
  }
  // Without an air kerma the ratio alone; without the air table neither, and the text says why.
  const Json noKerma = RunJson({}, *s_withAir);
  EXPECT_EQ(noKerma["skin_air_muen_ratio"].kind, Json::Kind::Number);
  EXPECT_EQ(noKerma["entrance_skin_dose_mgy"].kind, Json::Kind::Null);
  const Json noAir = RunJson({"--air-kerma", "2.5"}, *s_noAir);
  EXPECT_EQ(noAir["skin_air_muen_ratio"].kind, Json::Kind::Null);
  EXPECT_EQ(noAir["entrance_skin_dose_mgy"].kind, Json::Kind::Null);
  EXPECT_NE(noAir["skin_dose_absent_because"].text.find("MuEn-Air.dat"), std::string::npos);
  const RunResult text = RunProgram({"--air-kerma", "2.5"}, *s_noAir);
  EXPECT_NE(text.out.find("no skin dose: the data folder has no MuEn-Air.dat"), std::string::npos) << text.out;
  const RunResult withDose = RunProgram({"--air-kerma", "2.5"}, *s_withAir);
  EXPECT_NE(withDose.out.find("entrance skin dose "), std::string::npos) << withDose.out;
}

// A monoenergetic beam on a bin energy is that bin alone: the ratio is the two coefficients' ratio
// there, the mean energy the energy, and the HVL that of one exponential, ln 2 / mu.
TEST_F(FieldAndSkinDoseTest, MonoenergeticBeamOnABinIsThatBinAlone) {
  const Json j = RunJson({"--mono-kev", "50", "--air-kerma", "1"}, *s_withAir);
  ASSERT_EQ(j.kind, Json::Kind::Object);
  const DataTables t = testing::MakeSyntheticTables();
  EXPECT_NEAR(j["skin_air_muen_ratio"].number, t.MuEnSkin[100] / AirMuEn(50), 1e-14);
  EXPECT_EQ(j["mean_energy_kev"].number, 50);
  EXPECT_NEAR(j["hvl1_mm_al"].number, 10 * std::log(2.0) / t.MuAl[100], 1e-9);
  EXPECT_NEAR(j["hvl2_mm_al"].number, j["hvl1_mm_al"].number, 1e-9);
  EXPECT_EQ(j["spectrum"].items[100].number, 1);
  EXPECT_EQ(j["mono_kev"].number, 50);
  const RunResult text = RunProgram({"--mono-kev", "50"}, *s_withAir);
  EXPECT_NE(text.out.find("monoenergetic beam of 50 keV"), std::string::npos) << text.out;
}

TEST_F(FieldAndSkinDoseTest, RectangleMapCoversTheWholeQuadrant) {
  const std::string folder = testing::MakeTempDirectory("field-map");
  const std::string path = (fs::path(folder) / "map.csv").string();
  const RunResult r = RunProgram({"--field", "12.4x17", "--map", path}, *s_noAir);
  ASSERT_EQ(r.status, 0) << r.err;
  std::ifstream in(path);
  std::vector<std::vector<double>> map;
  for (std::string line; std::getline(in, line);) {
    std::vector<double> row;
    for (const std::string& cell : SplitCommas(line)) row.push_back(std::strtod(cell.c_str(), nullptr));
    map.push_back(row);
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
  ASSERT_EQ(map.size(), 201u);
  ASSERT_EQ(map[0].size(), 201u);
  EXPECT_EQ(map[0][0], 100);
  EXPECT_GT(map[62][85], 0);  // the field corner, x = 6.2 cm, y = 8.5 cm
  EXPECT_EQ(map[63][0], 0);
  EXPECT_EQ(map[0][86], 0);
  // No diagonal symmetry: the BSF falls faster across the narrow side.
  EXPECT_LT(map[60][0], map[0][60]);
}

TEST_F(FieldAndSkinDoseTest, BatchRowsTakeFieldsCirclesEnergiesAndAirKerma) {
  const std::string folder = testing::MakeTempDirectory("field-batch");
  const std::string cases = (fs::path(folder) / "cases.csv").string();
  std::ofstream(cases) << "kv,field,circle,mono_kev,air_kerma\n"
                          "80,12.4x17,,,2\n"   // line 2
                          "80,,10,,\n"         // line 3: its circle replaces the command line's field
                          ",,,49.35,1.5\n"     // line 4
                          "80,20,10,,\n";      // line 5: both: a bad row
  const RunResult r = RunProgram({"--field", "25", "--batch", cases}, *s_withAir);
  std::error_code ec;
  fs::remove_all(folder, ec);
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> lines = SplitLines(r.out);
  ASSERT_EQ(lines.size(), 5u) << r.out;
  const std::vector<std::string> header = SplitCommas(lines[0]);
  const auto column = [&](const char* name) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  const std::size_t bsf = column("central_bsf"), dose = column("entrance_skin_dose_mgy"),
                    ratio = column("skin_air_muen_ratio"), field = column("field"), circle = column("circle"),
                    error = column("error");
  ASSERT_LT(error, header.size());
  struct Good {
    std::size_t row;
    std::vector<std::string> single;
    const char* field;
    const char* circle;
  };
  const Good good[] = {
      {1, {"--kv", "80", "--field", "12.4x17", "--air-kerma", "2"}, "12.4x17", ""},
      {2, {"--kv", "80", "--circle", "10"}, "", "10"},
      {3, {"--field", "25", "--mono-kev", "49.35", "--air-kerma", "1.5"}, "25", ""},
  };
  for (const Good& g : good) {
    SCOPED_TRACE(lines[g.row]);
    const std::vector<std::string> cells = SplitCommas(lines[g.row]);
    ASSERT_EQ(cells.size(), header.size());
    const Json single = RunJson(g.single, *s_withAir);
    EXPECT_EQ(std::strtod(cells[bsf].c_str(), nullptr), single["central_bsf"].number);
    EXPECT_EQ(std::strtod(cells[ratio].c_str(), nullptr), single["skin_air_muen_ratio"].number);
    if (single["entrance_skin_dose_mgy"].kind == Json::Kind::Number) {
      EXPECT_EQ(std::strtod(cells[dose].c_str(), nullptr), single["entrance_skin_dose_mgy"].number);
    } else {
      EXPECT_EQ(cells[dose], "");
    }
    EXPECT_EQ(cells[field], g.field);
    EXPECT_EQ(cells[circle], g.circle);
    EXPECT_EQ(cells[error], "");
  }
  const std::vector<std::string> bad = SplitCommas(lines[4]);
  EXPECT_EQ(bad[bsf], "");
  EXPECT_NE(bad[error].find("field and circle are both given"), std::string::npos) << lines[4];
}

}  // namespace
}  // namespace dbsf::cli
