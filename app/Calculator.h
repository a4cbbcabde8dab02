// Settings, start-up and the calculation and distribution commands, without any window.
//
// Calculator holds the values the windows and the CLI share: the data tables, the committed
// settings, FieldSize, HalfFieldMm, DistributionReady and the results. A front end commits the
// texts of its eight boxes (CommitBox), sets the waveform, and runs Calculate with the selected
// field-size option; the distribution is computed by ComputeDistribution. Inputs the model cannot
// handle are refused before anything is computed, and a refused or implausible calculation changes
// no result.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DataTables.h"
#include "FieldBsf.h"
#include "NumberText.h"
#include "Physics.h"

namespace dbsf {

// The eight input boxes of the main window, in their commit order.
enum class Box { Text1, Text2, Text3, Text4, Text5, Text8, Text9, Text23 };

struct BoxInfo {
  Box box;
  const char* name;           // the control's name, e.g. "Text5"
  const char* cliName;        // the CLI option without dashes, e.g. "kv"
  const char* defaultText;    // the default box text
  double defaultValue;        // the default setting, the constant itself (not read back from the text)
  double factor;              // 0.1 for the three filter boxes (mm typed, cm stored), else 1
  double CalculationSettings::*field;
  const char* settingName;    // the field's name in CalculationSettings, e.g. "TubeVoltage"
  const char* caption;        // the row caption of the main window, e.g. "　Ｘ線管電圧"
  const char* unit;           // the unit shown beside the box: "度", "mm", "kV" or "cm"
};

// Text1, Text2, Text3, Text4, Text5, Text8, Text9, Text23.
const std::array<BoxInfo, 8>& Boxes();
const BoxInfo& InfoOf(Box box);

// The four field-size options; the value is the full side in cm.
enum class FieldOption { Option4 = 10, Option5 = 20, Option6 = 30, Option7 = 40 };
inline double FullSideOf(FieldOption option) { return static_cast<double>(static_cast<int>(option)); }
inline double HalfSideOf(FieldOption option) { return 0.5 * FullSideOf(option); }
std::optional<FieldOption> FieldOptionFromSide(double fullSide_cm);
// The four in the order of the window's buttons.
inline constexpr std::array<FieldOption, 4> kFieldOptions = {FieldOption::Option4, FieldOption::Option5,
                                                              FieldOption::Option6, FieldOption::Option7};
// The option whose square is nearest in side to the square root of the field's W x H (the smaller
// square where two are as near).
FieldOption NearestFieldOption(const Field& field);

// The box text committed to its field: the box-number rule, then x 0.1 for the filter boxes.
double CommittedValue(Box box, std::string_view text);

// The row caption without its leading blank or ideographic space, as a message names the row:
// "Ｘ線管電圧".
std::string CaptionOf(Box box);

// A box's value typed where no box shows how it was read (a command-line option, a batch cell): the
// strict number rule (ReadStrictNumber) with the box's unit, then x 0.1 for the filter boxes. A
// refusal's `problem` begins with the box's CLI name: "added_al: \"l.5\" is not a decimal number
// (optionally followed by mm)".
StrictNumber StrictBoxValue(Box box, std::string_view text);
// The same number as typed, in the box's unit (mm for the filters), and its setting.
StrictNumber StrictBoxNumber(Box box, std::string_view text);
double SettingOfBox(Box box, double boxNumber);
// A number in its box's unit into its setting (SettingOfBox), and a setting back in its box's unit
// (x 10 for the filter boxes), as a box shows it. The product with 0.1 does not always come back
// exactly (3 mm is stored as 0.30000000000000004 cm, which x 10 is 3.0000000000000004): an output
// that must show a filter as it was given keeps the number it was given.
void SetBoxNumber(CalculationSettings& settings, Box box, double boxNumber);
double BoxNumberOf(Box box, double setting);
double BoxNumberOf(const CalculationSettings& settings, Box box);

struct Beam;

// Why a calculation or distribution did not run.
enum class Refusal {
  None,
  Implausible,            // subject thicker than FID - FSD: the model's own warning
  NonFiniteInput,         // a box holds an infinite value (e.g. 1e999)
  TubeVoltageTooHigh,     // above 150 kV: beyond the tables
  TargetAngleUnusable,    // the anode path factor 1 / tan(angle) is not finite (a subnormal angle)
  TargetAngleOutOfRange,  // a target angle not strictly between 0 and 90 degrees: no real anode
  DistanceNotPositive,    // a focus-surface or focus-receptor distance of 0 or less
  NegativeThickness,      // a filter or the subject thinner than nothing
  NoSpectrum,             // the spectrum total is 0 or not finite (e.g. below about 1 kV)
  NoSkinDose,             // the skin-dose weights have no positive, finite total
  NonFiniteResult,        // a result came out infinite or not a number
  NoCalculation,          // a distribution was asked for before any calculation
  FieldOutOfRange,        // a field side or diameter outside 1 to 40 cm
  MonoEnergyOutOfRange,   // a monoenergetic energy outside 1 to 150 keV
  AirKermaUnusable,       // an air kerma that is negative or not finite
  AirKermaTooHigh,        // an air kerma above kMaxAirKerma_mGy (1 MGy): no exposure of a patient
  FocusSurfaceTooNear,    // a focus-surface distance below kMinFocusSurfaceDistance_cm (1 um)
  Hvl1Unusable,           // a measured HVL1 that is not finite, or that no added aluminium reaches
  NoAirCoefficients,      // a figure needs MuEn-Air.dat and the data folder has none
  NoDistribution,         // the field has no distribution (a circle)
  Cancelled,              // the progress hook stopped the distribution
};

// A measured HVL1 that no added aluminium of the search reaches: the target, and the HVL1 the model
// gives with no added aluminium and with the most the search tries (kMaxAddedAlForHvl1_cm).
struct Hvl1Reach {
  double target_mmAl = 0;
  double withNoAddedAl_mmAl = 0;
  double withMostAddedAl_mmAl = 0;
};

struct Outcome {
  Refusal refusal = Refusal::None;
  std::optional<Box> box;  // the box to correct, where one is to blame
  std::string input;       // else the input to correct by its CLI name ("field", "hvl1", ...), if any
  std::string message;     // English, for the CLI and logs
  // Where several boxes together are to blame (no spectrum from two filters together): all of them
  // in commit order, `box` the first. Empty otherwise.
  std::vector<Box> boxes = {};
  std::optional<Hvl1Reach> hvl1Reach = {};  // Hvl1Unusable for a target out of reach
  bool ok() const { return refusal == Refusal::None; }
};

// The Japanese of a refusal, the one spelling of each: a pattern with %1 for the row caption of the
// box to blame (the captions joined by "・" where several are) and %2 for its unit. The windows
// translate the pattern (context "Messages") and fill it with their captions; JapaneseMessage
// fills it with the core's.
const char* JapanesePattern(const Outcome& outcome);
// The box whose caption and unit fill the pattern: the one to blame, else the refusal's own.
Box BlamedBox(const Outcome& outcome);
// The Japanese text a window shows for a refusal (the plausibility warning for Implausible).
std::string JapaneseMessage(const Outcome& outcome);

class Calculator {
 public:
  Calculator() = default;
  explicit Calculator(const DataTables& tables) : m_tables(tables) {}

  // Settings to their defaults, DistributionReady = 0. (Box texts: BoxInfo::defaultText.)
  void SetDefaultSettings();

  void CommitBox(Box box, std::string_view text);
  void SetRectification(std::int16_t code) { m_settings.Rectification = code; }

  // The calculation command after the boxes are committed: FieldSize and HalfFieldMm from the
  // option, the plausibility check, the limits, the spectrum and the beam-centre BSF. On success
  // the results are replaced and DistributionReady = 0; otherwise no result changes (FieldSize and
  // HalfFieldMm keep the new values, as after the plausibility warning).
  Outcome Calculate(FieldOption selected);

  // The distribution command's computation for the option selected now, with the tube voltage
  // committed now and the dose weights of the last calculation. On success RelBsfMap and FieldSize
  // are replaced and DistributionReady = 1; a refusal or a stop by the progress hook
  // (Refusal::Cancelled) changes nothing. Uses the fast distribution, or the exact one when
  // SetMapMethod chose it.
  Outcome ComputeDistribution(FieldOption selected, const DistributionProgress& progress = {});
  // Which map the distribution command computes: the design's (at start-up) or the exact one.
  // Changing it sets DistributionReady = 0, so that the next command computes the map anew.
  void SetMapMethod(MapMethod method);
  MapMethod GetMapMethod() const { return m_mapMethod; }

  const DataTables& Tables() const { return m_tables; }
  const CalculationSettings& Settings() const { return m_settings; }
  // The beam the committed settings and a field-size option describe.
  Beam BeamFor(FieldOption selected) const;
  std::optional<double> FieldSize() const { return m_fieldSize; }
  std::optional<double> HalfFieldMm() const { return m_halfFieldMm; }
  std::int16_t DistributionReady() const { return m_distributionReady; }
  void SetDistributionReady(std::int16_t value) { m_distributionReady = value; }

  bool HasResult() const { return m_hasResult; }
  const BinArray& Spectrum() const { return m_spectrum; }
  const CentralBsfResult& Central() const { return m_central; }
  double CentralBsf() const { return m_central.CentralBsf; }
  // The beam-centre BSF as Label68 shows it ("#0.000"); empty before the first calculation.
  const std::string& CentralBsfText() const { return m_centralBsfText; }
  const RelBsfMapArray& RelBsfMap() const { return *m_map; }

 private:
  DataTables m_tables{};
  CalculationSettings m_settings{};
  std::optional<double> m_fieldSize;
  std::optional<double> m_halfFieldMm;
  std::int16_t m_distributionReady = 0;
  MapMethod m_mapMethod = kDefaultMapMethod;
  bool m_hasResult = false;
  BinArray m_spectrum{};
  CentralBsfResult m_central{};
  std::string m_centralBsfText;
  std::unique_ptr<RelBsfMapArray> m_map = std::make_unique<RelBsfMapArray>();
};

// Data folder search: the given folder; else the current folder if it holds both files; else the
// shipped data folder: ../share/dbsf beside the program (an installed program), the source tree's
// share/ (a program in its build tree), the installation's data folder. Returns the folder to load
// from ("" = the current folder, which then reports the missing file).
std::string FindDataDirectory(const std::string& explicitDirectory, const std::string& programPath);

// The folders that search looks in, in its order (the current folder as its absolute path), so that
// a failed start can say where the data were looked for.
std::vector<std::string> DataFolderCandidates(const std::string& explicitDirectory, const std::string& programPath);

}  // namespace dbsf
