// The inputs of one beam, one row each: its name (the command-line option with underscores, the
// batch column and the Python keyword), how its text is read, its box, unit, default and help.
// The command line's options, the batch's columns (read and written), Python's keywords and the
// settings lines of --help are all made from kBeamInputs; adding an input is one row here plus
// its meaning for the beam (ResolveBeamNumbers).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "Calculator.h"

namespace dbsf {

enum class Input {
  Kv, Angle, InherentAl, AddedAl, Hvl1, AddedCu, Waveform, Field, Circle, Fsd, Fid, Thickness, MonoKev, AirKerma,
  BsfMethod, Medium
};
inline constexpr std::size_t kInputCount = 16;

// How an input's text is read.
enum class InputKind {
  Box,         // one of the window's boxes: the strict box rule with the box's unit
  Waveform,    // exactly 1, 2 or 3
  Field,       // a square's side or width x height, cm
  Circle,      // a circle's diameter, cm: one decimal number
  Number,      // one decimal number, no unit
  UnitNumber,  // one decimal number, optionally followed by `unit`
  BsfMethod,   // design or point-source
  Medium,      // skin-icrp, skin-icru46, tissue-icru44 or water
};

struct InputInfo {
  Input input;
  const char* name;  // option without dashes (as underscores), batch column, Python keyword
  InputKind kind;
  Box box;           // the box of a Box input (Text1 for the others: not used)
  const char* unit;  // UnitNumber's unit
  // The end of "<name> must be ..., not \"text\"" for a text that cannot be read (Waveform, Field,
  // Circle, Number, BsfMethod); the other kinds name their own problem.
  const char* mustBe;
  // On the command line an option of the whole run (--bsf-method, --medium: the session's), in a
  // batch a cell of the row's own.
  bool runOptionOnCommandLine;
  // Its place among the batch's input columns in the output (1 first); 0: not one of them (the
  // output names what the row used in a column of its own).
  int batchOutputPlace;
  // Its place among Python's beam keywords (1 first); 0: not a keyword (the methods' own argument).
  int pythonPlace;
  // Python: a NaN in this keyword means "not given" (one array can mix beams with and without).
  bool nanMeansAbsent;
  // Its place among the settings lines of --help (1 first).
  int helpPlace;
  // The --help line: the value's placeholder, the text after it ("%d" stands for the default
  // text, which DefaultText gives), wrapped lines indented to the text's column.
  const char* helpValue;
  const char* help;
};

// In the order a batch header's columns are listed. The places: batch output, Python, --help.
inline constexpr InputInfo kBeamInputs[kInputCount] = {
    {Input::Kv, "kv", InputKind::Box, Box::Text5, "", "", false, 1, 1, false, 1, "V", "peak tube voltage, kV [%d]"},
    {Input::Angle, "angle", InputKind::Box, Box::Text1, "", "", false, 2, 2, false, 2, "A",
     "anode target angle, degrees [%d]"},
    {Input::InherentAl, "inherent_al", InputKind::Box, Box::Text2, "", "", false, 3, 3, false, 3, "T",
     "inherent filtration, mm Al [%d]"},
    {Input::AddedAl, "added_al", InputKind::Box, Box::Text3, "", "", false, 4, 4, true, 4, "T",
     "added aluminium filter, mm [%d]"},
    {Input::Hvl1, "hvl1", InputKind::UnitNumber, Box::Text1, "mm", "", false, 0, 13, true, 6, "MM",
     "instead of --added-al: the measured first half-value layer, mm Al; the\n"
     "added aluminium (0 to 50 mm) for which the modelled HVL1 equals it is\n"
     "found, reported and used (needs MuEn-Air.dat)"},
    {Input::AddedCu, "added_cu", InputKind::Box, Box::Text4, "", "", false, 5, 5, false, 5, "T",
     "added copper filter, mm [%d]"},
    {Input::Waveform, "waveform", InputKind::Waveform, Box::Text1, "", "1, 2 or 3", false, 6, 6, false, 7, "W",
     "1 constant potential / inverter, 2 three-phase 12-peak,\n"
     "3 single-phase full-wave [%d]"},
    {Input::Field, "field", InputKind::Field, Box::Text1, "", "the side of a square or width x height, in cm (30, 12.4x17)",
     false, 7, 7, true, 8, "S | WxH",
     "the field at the entrance surface, cm: a square's side (10, 20, 30 and 40\n"
     "are the window's four fields) or width x height, each side 1 to 40 [%d]"},
    {Input::Circle, "circle", InputKind::Circle, Box::Text1, "", "a diameter in cm", false, 11, 8, true, 9, "D",
     "instead of --field: a circular field of diameter D cm (1 to 40)"},
    {Input::Fsd, "fsd", InputKind::Box, Box::Text9, "", "", false, 8, 9, false, 10, "D",
     "focus-surface distance, cm [%d]"},
    {Input::Fid, "fid", InputKind::Box, Box::Text8, "", "", false, 9, 10, true, 11, "D",
     "focus-receptor distance, cm (plausibility check only) [%d]"},
    {Input::Thickness, "thickness", InputKind::Box, Box::Text23, "", "", false, 10, 11, true, 12, "D",
     "subject thickness, cm (plausibility check only) [%d]\n"
     "the check (thickness not above FID - FSD) runs only when --fid or\n"
     "--thickness (or a batch row's fid or thickness) is given; otherwise the\n"
     "output says it was not run"},
    {Input::MonoKev, "mono_kev", InputKind::Number, Box::Text1, "", "a photon energy in keV", false, 12, 12, true, 13,
     "E", "a monoenergetic beam of E keV (1 to 150) in place of the modelled spectrum"},
    {Input::AirKerma, "air_kerma", InputKind::Number, Box::Text1, "", "an air kerma in mGy", false, 13, 14, true, 14,
     "K",
     "incident air kerma free in air at the entrance-surface point (no\n"
     "backscatter), mGy: the entrance skin dose K x (mu_en/rho)skin/air x BSF\n"
     "(needs MuEn-Air.dat) and the entrance-surface air kerma K x BSF are\n"
     "reported"},
    {Input::BsfMethod, "bsf_method", InputKind::BsfMethod, Box::Text1, "", "design or point-source", true, 0, 0, false,
     15, "M",
     "the beam-centre BSF that the skin dose uses: point-source (the divergent\n"
     "beam of a point source at the FSD, from dBSF-SkinDose-PointSource.dat;\n"
     "FSDs from the table's shortest distance up) or design (the window's\n"
     "number: the parallel-beam ring table, each ring weighted by the inverse\n"
     "square at the surface) [%d]; both BSFs are\n"
     "reported, and the output says which one was used; where the point-source\n"
     "BSF is absent the design's is used and bsf_method_fallback says why"},
    {Input::Medium, "medium", InputKind::Medium, Box::Text1, "", "", true, 0, 0, false, 16, "M",
     "the medium of the skin dose, whose mu_en/rho over air's is the ratio:\n"
     "skin-icrp (the window's: ICRP skin), skin-icru46 (ICRU 46 adult skin),\n"
     "tissue-icru44 (ICRU 44 soft tissue) or water (the others need\n"
     "MuEn-Media.dat) [%d]; the output names it (medium)"},
};

constexpr const InputInfo& InfoOf(Input input) { return kBeamInputs[static_cast<std::size_t>(input)]; }

// Two inputs of which a case gives one: the second replaces the first when layered, and a case
// with both is refused, blaming `blamed`, with these words (the command line's with its options).
struct ExclusivePair {
  Input first, second, blamed;
  const char* bothGiven;
  const char* bothGivenOptions;
};
inline constexpr ExclusivePair kExclusivePairs[] = {
    {Input::Hvl1, Input::AddedAl, Input::Hvl1,
     "hvl1 and added_al are both given; give the measured HVL1 or the added filter, not both",
     "--hvl1 and --added-al cannot be combined: give the measured HVL1 or the added filter"},
    {Input::Field, Input::Circle, Input::Circle,
     "field and circle are both given; give a square or rectangular field or a circle",
     "--field and --circle cannot be combined: give a square or rectangular field or a circle"},
};

// The input of a name ("added_al" or "added-al"); nullopt if none.
std::optional<Input> InputByName(std::string_view name);
// The input of a box.
Input InputOf(Box box);
// The default as --help shows it: the box's default text, "1", "30", "point-source", "skin-icrp";
// empty where the input has none.
std::string DefaultText(Input input);

// The inputs in the order of one list: the batch's input columns of the output, Python's keywords.
std::array<Input, 13> BatchOutputInputs();
std::array<Input, 14> PythonKeywordInputs();

// The names of every input a batch header may name, in table order: "kv, angle, ..., medium".
std::string BatchColumnList();

// The settings lines of --help, one option a line (wrapped lines indented to the text's column).
std::string InputHelpLines();

}  // namespace dbsf
