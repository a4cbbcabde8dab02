// One resolved beam, and the one place where the texts a front end read become it.
//
// Every front end (the windows, dbsf-cli and its batch rows, a dose-report event, Python) gathers
// texts: the eight box texts as typed, the waveform and field options, a measured HVL1, a
// monoenergetic energy and an air kerma. LayerTexts puts one case's texts over another's (a batch
// row over the command line), ResolveBeam fills what is still absent with the window's defaults and
// reads everything into a Beam. What a Beam then gives is computed by the operations of
// BeamCalculation.h; a front end parses and shows, and holds nothing that app/ computes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "AirCoefficients.h"
#include "BeamInputs.h"
#include "Calculator.h"
#include "FieldBsf.h"

namespace dbsf {

// Which beam-centre BSF the skin dose (and every output built on it beyond the windows) uses.
enum class BsfMethod { Design, PointSource };
// The default of the outputs beyond the windows (the command line, its batch and JSON, the dose
// reports, Python).
inline constexpr BsfMethod kDefaultBsfMethod = BsfMethod::PointSource;
const char* BsfMethodName(BsfMethod method);  // "design", "point-source"
// "skin-icrp, skin-icru46, tissue-icru44 or water": the choices of a dose medium, for messages.
std::string DoseMediumChoices();
std::optional<BsfMethod> BsfMethodByName(std::string_view name);

// One beam, in the calculator's internal units.
struct Beam {
  // TubeVoltage kV, TargetAngle degrees, InherentAl / AddedAl / AddedCu cm (the boxes take mm),
  // FocusReceptorDistance, SubjectThickness, FocusSurfaceDistance cm, Rectification 1, 2 or 3.
  CalculationSettings settings;
  Field field;  // at the entrance surface: a square, a W x H rectangle or a circle, full sizes in cm
  // A single photon energy in place of the modelled spectrum (kV, angle, filters and waveform are
  // then not used).
  std::optional<double> monoEnergy_keV;
  // A measured first HVL: the added aluminium is then found for it (settings.AddedAl not used).
  std::optional<double> hvl1Target_mmAl;
  // Incident air kerma free in air at the entrance-surface point, without backscatter.
  std::optional<double> airKerma_mGy;
  // The plausibility check (the subject thicker than FID - FSD) compares two settings that enter no
  // number: the window always runs it on its boxes; a resolved case runs it only when it was given
  // the focus-receptor distance or the thickness, since the defaults' FID 100 and thickness 20 would
  // refuse every FSD above 80 cm that nobody typed. The outputs say when it was not run.
  bool checkPlausibility = true;
  // The skin dose's BSF method and medium when the case chose them (a batch row's cells); absent:
  // the session's, which is the command line's option, else the default.
  std::optional<BsfMethod> bsfMethod;
  std::optional<DoseMedium> medium;
};

// The largest air kerma taken: 1 MGy, a million times the skin doses of the longest fluoroscopic
// procedures, so that every dose formed from it (times a BSF below 2 and a mu_en/rho ratio near 1)
// stays a finite number.
inline constexpr double kMaxAirKerma_mGy = 1e9;

// The shortest focus-surface distance taken: 1 um. Below it the first 1 mm ring (centre 0.05 cm)
// weighs less than 4e-6 by the inverse square, so every ring sum is 1 within rounding and the BSF
// reads 1, or even a rounding below it, where no backscatter factor can be below 1. Real focal
// spots sit centimetres behind the tube port; 0.1 mm is still a geometry the model computes.
inline constexpr double kMinFocusSurfaceDistance_cm = 1e-4;

// The default beam: the window's defaults, the 30 x 30 cm field.
Beam DefaultBeam();

// The texts of one case as typed, one per input of kBeamInputs; absent where nothing was given.
// Field: "30" (square side) or "12.4x17" (W x H), cm; waveform "1", "2" or "3"; bsf_method
// "design" or "point-source"; medium "skin-icrp", ..., "water".
struct BeamTexts {
  std::array<std::optional<std::string>, kInputCount> texts;
  std::optional<std::string>& operator[](Input input) { return texts[static_cast<std::size_t>(input)]; }
  const std::optional<std::string>& operator[](Input input) const { return texts[static_cast<std::size_t>(input)]; }
  std::optional<std::string>& operator[](Box box) { return (*this)[InputOf(box)]; }
  const std::optional<std::string>& operator[](Box box) const { return (*this)[InputOf(box)]; }
};

// An option, column or option-value name as it is compared: each '-' read as '_' ("added-al" is
// "added_al").
std::string NormalisedName(std::string_view name);

// `primary` over `fallback`: each text of primary, else fallback's. Each of kExclusivePairs goes
// as one: primary's own either replaces both of fallback's (hvl1 and the added-aluminium box, field
// and circle).
BeamTexts LayerTexts(const BeamTexts& primary, const BeamTexts& fallback);

// Texts that cannot be read (a waveform other than 1, 2, 3; a field text that is not a side or
// W x H; a number that is no number; two texts that exclude each other) come back as an error naming
// the input; numbers out of range are not errors here but refusals of the calculation. No box shows
// how these texts are read, so a box text must be one decimal number, optionally followed by the
// unit the window shows beside the box (StrictBoxValue: "1.5mm", "75 kV", full-width digits
// folded), and so must hvl1 (mm); the field, circle, mono_kev and air_kerma texts must each be one
// decimal number (a field two, joined by x); bsf_method and medium one of their names. An error begins with the input's name. The beam checks
// plausibility when the texts give the focus-receptor distance or the subject thickness.
struct BeamResolution {
  Beam beam;
  std::string error;  // empty: resolved
  std::string input;  // the input to blame for an error: "waveform", "field", ...
  bool ok() const { return error.empty(); }
};
BeamResolution ResolveBeam(const BeamTexts& texts);

// One case's inputs as numbers, each in the unit of its box or option (the filters in mm, as the
// boxes take them); absent where not given. A front end that has numbers (Python) hands them over
// as they are; ResolveBeam on texts reads the texts into these first and then resolves them.
struct BeamNumbers {
  std::array<std::optional<double>, kInputCount> numbers;  // the inputs that are one number
  std::optional<Field> field;                              // a square or a W x H rectangle, cm
  std::optional<BsfMethod> bsfMethod;
  std::optional<DoseMedium> medium;
  std::optional<double>& operator[](Input input) { return numbers[static_cast<std::size_t>(input)]; }
  const std::optional<double>& operator[](Input input) const { return numbers[static_cast<std::size_t>(input)]; }
};
// Numbers to a Beam: the window's defaults under what was given. The errors are those of the texts
// that numbers can still make: two inputs that exclude each other, a waveform other than 1, 2, 3.
BeamResolution ResolveBeamNumbers(const BeamNumbers& numbers);

// The text of an input as the case used it: its own, else, for a box, the default text; absent for
// a box whose pair partner replaces it (the added aluminium when an HVL1 target is given).
std::optional<std::string> UsedText(const BeamTexts& texts, Input input);

// The field texts alone: "30" a square, "12.4x17" (also 'X' or U+00D7) W x H; a circle's diameter.
std::optional<Field> ParseFieldText(std::string_view text);
std::optional<Field> ParseCircleText(std::string_view text);
std::optional<std::int16_t> ParseWaveformText(std::string_view text);

// The field as a text that ParseFieldText / ParseCircleText read back: "30", "12.4x17", "10".
std::string FieldText(const Field& field);

// "square", "rectangle" or "circle".
const char* FieldShapeName(const Field& field);

// The designed field-size option of a field, when it is one of the four squares.
std::optional<FieldOption> FieldOptionOf(const Field& field);

}  // namespace dbsf
