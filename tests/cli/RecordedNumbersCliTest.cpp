// A guard on the numbers themselves: the batch on the shipped data files, for a table of beams over
// every waveform, 40 to 150 kV, filters, squares, rectangles and circles, FSDs from 50 to 110 cm, a
// measured HVL1, monoenergetic beams and skin doses, must give every result within 1e-12 (relative)
// of the value the program gave for it before the data readers, the spectrum and the batch were made
// faster (recorded with 17 significant digits at commit 0c8b429). A speed-up may change the last
// bits of a sum; it may not change a number a user reads.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliTestSupport.h"

namespace dbsf {
namespace {

using cli::testsupport::RunProgram;
using cli::testsupport::SplitCommas;
using cli::testsupport::SplitLines;

constexpr double kRelativeTolerance = 1e-12;

constexpr const char* kBeams =
    "kv,angle,inherent_al,added_al,hvl1,added_cu,waveform,field,circle,fsd,fid,mono_kev,air_kerma\n"
    "40,12,2.5,0,,0,1,10,,50,150,,\n"
    "40,16,2.5,1.0,,0,3,30,,80,150,,2.0\n"
    "50,12,2.5,1.0,,0,2,20,,100,150,,\n"
    "55.5,10,2.0,2.0,,0.1,1,12.4x17,,65,150,,4.2\n"
    "60,20,3.0,0.5,,0,3,40,,110,150,,\n"
    "70,12,2.5,1.0,,0.2,2,5x40,,70,150,,\n"
    "75,12,2.5,1.0,,0,1,30,,80,150,,\n"
    "75,12,2.5,1.0,,0,2,30,,80,150,,\n"
    "75,12,2.5,1.0,,0,3,30,,80,150,,\n"
    "80,8,2.5,3.0,,0.3,1,,20,90,150,,1.5\n"
    "90,14,2.5,,3.8,0,1,25x15,,60,150,,\n"
    "100,12,2.5,1.5,,0.1,2,35,,100,150,,\n"
    "100,12,2.5,1.5,,0.1,3,,7.5,55,150,,\n"
    "110,18,2.5,0,,0.2,1,1,,75,150,,\n"
    "120,12,2.5,2.5,,0.3,2,40x10,,105,150,,\n"
    "125,12,2.5,1.0,,0.1,3,15,,85,150,,3.3\n"
    "135,11,2.5,4.0,,0,1,33,,95,150,,\n"
    "150,12,2.5,1.0,,0.3,1,40,,100,150,,\n"
    "150,12,2.5,1.0,,0.3,2,40,,100,150,,\n"
    "150,20,2.5,5.0,,0,3,10x20,,50,150,,\n"
    ",,,,,,,30,,80,150,49.35,\n"
    ",,,,,,,,10,60,150,20,1.0\n"
    ",,,,,,,10,,,,,\n"
    ",,,,,,,20,,,,,\n"
    ",,,,,,,30,,,,,\n"
    ",,,,,,,40,,,,,\n";

// The columns compared, in the order of Recorded::value.
constexpr const char* kColumns[] = {"central_bsf", "hvl1_mm_al", "hvl2_mm_al", "mean_energy_kev", "added_al_mm_found", "skin_air_muen_ratio", "entrance_skin_dose_mgy", "central_bsf_point_source"};

struct Recorded {
  long line;
  std::optional<double> value[8];
};

constexpr std::nullopt_t none = std::nullopt;

// Lines 24 to 27: the window's default settings at its four square fields.
constexpr long kFirstWindowLine = 24;

// Line of the batch file, then the columns above; none where the cell is empty.
const Recorded kRecorded[] = {
    {2, {1.2174611691213257, 1.3657790923616258, 1.6883517433927246, 27.95420204722913, none, 0.9202660020883967, none, 1.212750378543143}},
    {3, {1.2375415873018698, 1.426980032884987, 1.6925200425479046, 27.790453219954983, none, 0.9200039512613766, 2.2770863003359922, 1.2328501082401506}},
    {4, {1.3193085154002524, 2.0564853140557067, 2.5821357439365107, 33.25294425871582, none, 0.9246858969968015, none, 1.3132619071557405}},
    {5, {1.4086972713317156, 3.393137951390286, 3.969523757422646, 39.24229989345401, none, 0.93447389434676, 5.528841465407412, 1.3972189990016208}},
    {6, {1.340946805074999, 2.113841925971921, 2.7662392368876887, 34.925355686341575, none, 0.9267441406431146, none, 1.3335987175058517}},
    {7, {1.3738353807502925, 4.911140541550287, 5.716249702445094, 46.84828387357426, none, 0.9527995076113367, none, 1.3654786871582907}},
    {8, {1.4358947863860079, 3.0596504194290612, 4.2531976656468915, 42.720635760765354, none, 0.9398537636746959, none, 1.4208333743289405}},
    {9, {1.4331130199050588, 3.0258324775815133, 4.199558967021019, 42.4564160004922, none, 0.9393261691492131, none, 1.418230710742347}},
    {10, {1.404266092563405, 2.7068145426773698, 3.7023752855325114, 40.177877783677616, none, 0.934905666189636, none, 1.3911251394309307}},
    {11, {1.5690755042224913, 6.8185750698657435, 7.606031961293595, 54.439776762263996, none, 0.9761185352862177, 2.2974055244027127, 1.552703658133771}},
    {12, {1.44919626967819, 3.8, 5.370120849324445, 47.91455096086989, 1.5424590288793376, 0.951215379730296, none, 1.4316984590318336}},
    {13, {1.584390562771011, 5.800271105402013, 7.3529925783400625, 54.9269672405658, none, 0.9723876353508468, none, 1.562948979450078}},
    {14, {1.336677384045913, 5.2633560031485604, 6.681175223721754, 52.208074493344704, none, 0.9648068599937589, none, 1.330508991078625}},
    {15, {1.0756357103837162, 6.763350066214066, 8.365539728100448, 59.13747017495019, none, 0.984536515281492, none, 1.075448150112727}},
    {16, {1.5048262866490196, 8.827320659071583, 10.062971189187948, 66.31536819043086, none, 1.0070710683751518, none, 1.492031436612273}},
    {17, {1.4854600931483375, 6.043144267354234, 7.863235566525027, 57.632227714594805, none, 0.9781637566960653, 4.794976642949013, 1.4727829208253678}},
    {18, {1.5820036010590386, 6.9520445294658, 9.085374890940498, 63.09223368541485, none, 0.9914550485334299, none, 1.558458264233993}},
    {19, {1.622385950599687, 9.833839487360907, 11.390387822274125, 73.47276628006968, none, 1.0209690923861343, none, 1.593969268688311}},
    {20, {1.6236466811174124, 9.772167670773415, 11.320414921007629, 73.08999904746133, none, 1.0202393483728478, none, 1.5952390162804804}},
    {21, {1.4503064235322176, 6.647077034017198, 8.770181339813082, 61.91917744562903, none, 0.98791974654418, none, 1.431698480728376}},
    {22, {1.6532430096801105, 6.8181947225458694, 6.818512683012439, 49.35, none, 0.9647874841297751, none, 1.6256405448624798}},
    {23, {1.1190949759041666, 0.7461532791612718, 0.7461532791612718, 20, none, 0.9187971208177919, 1.0282212417824044, 1.1178287770344648}},
    {24, {1.349656495701448, 3.0596504194290612, 4.2531976656468915, 42.720635760765354, none, 0.9398537636746959, none, 1.3435737347520904}},
    {25, {1.4174444678368403, 3.0596504194290612, 4.2531976656468915, 42.720635760765354, none, 0.9398537636746959, none, 1.4054235765793368}},
    {26, {1.4358947863860079, 3.0596504194290612, 4.2531976656468915, 42.720635760765354, none, 0.9398537636746959, none, 1.4208333743289405}},
    {27, {1.4413466585683536, 3.0596504194290612, 4.2531976656468915, 42.720635760765354, none, 0.9398537636746959, none, 1.425012949271169}},
};

TEST(RecordedNumbers, StayWithinOneInATrillionOfTheirRecordedValues) {
  const std::string scratch = testing::MakeTempDirectory("recorded-numbers");
  const std::string batch = scratch + "/beams.csv";
  std::ofstream(batch, std::ios::binary) << kBeams;
  // The skin doses were recorded with the design's BSF, then the default.
  const auto r = RunProgram({"--threads", "3", "--bsf-method", "design", "--batch", batch}, DBSF_SHARE_DIR);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = SplitLines(r.out);
  ASSERT_EQ(lines.size(), std::size(kRecorded) + 1);
  const std::vector<std::string> header = SplitCommas(lines[0]);
  std::vector<std::size_t> at;
  for (const char* name : kColumns) {
    const auto found = std::find(header.begin(), header.end(), name);
    ASSERT_NE(found, header.end()) << name;
    at.push_back(static_cast<std::size_t>(found - header.begin()));
  }
  for (std::size_t n = 0; n < std::size(kRecorded); ++n) {
    const Recorded& recorded = kRecorded[n];
    const std::vector<std::string> cells = SplitCommas(lines[n + 1]);
    SCOPED_TRACE(lines[n + 1]);
    ASSERT_EQ(std::stol(cells[0]), recorded.line);
    for (std::size_t k = 0; k < std::size(kColumns); ++k) {
      SCOPED_TRACE(kColumns[k]);
      const std::string& cell = cells.at(at[k]);
      if (!recorded.value[k]) {
        EXPECT_EQ(cell, "");
        continue;
      }
      ASSERT_NE(cell, "");
      const double expected = *recorded.value[k];
      // The window's default beam at its four fields: the design's own numbers, bit for bit (the
      // cell is the shortest text that reads back as the same double).
      if (recorded.line >= kFirstWindowLine && k == 0) {
        EXPECT_EQ(std::stod(cell), expected) << cell;
        continue;
      }
      EXPECT_LE(std::abs(std::stod(cell) - expected), kRelativeTolerance * std::abs(expected)) << cell;
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
}

}  // namespace
}  // namespace dbsf
