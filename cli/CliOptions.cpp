#include "CliOptions.h"

#include "Session.h"

namespace dbsf::cli {
namespace {

// A thread count as typed: decimal digits only, 1 to kMaxThreads.
std::optional<unsigned> ThreadCountOf(const std::string& text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  unsigned count = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    count = 10 * count + static_cast<unsigned>(c - '0');
  }
  if (count < 1 || count > kMaxThreads) return std::nullopt;
  return count;
}

// An option of the whole run (not one of the beam's inputs) read into `o`; the problem otherwise.
std::string ReadRunOption(const std::string& name, const std::string& value, CliOptions& o, bool& mapFormatGiven) {
  if (value.empty()) return "option --" + name + " needs a non-empty value";
  if (name == "data") o.dataDirectory = value;
  if (name == "map") o.mapFile = value;
  if (name == "spectrum") o.spectrumFile = value;
  if (name == "batch") o.batchFile = value;
  if (name == "threads") {
    const auto count = ThreadCountOf(value);
    if (!count) {
      return "--threads takes a whole number from 1 to " + std::to_string(kMaxThreads) + ", not \"" +
             EscapedText(value) + "\"";
    }
    o.threads = *count;
  }
  if (name == "bsf_method") {
    const auto method = BsfMethodByName(value);
    if (!method) return "--bsf-method takes design or point-source, not \"" + EscapedText(value) + "\"";
    o.bsfMethod = *method;
  }
  if (name == "medium") {
    const auto medium = DoseMediumByName(value);
    if (!medium) return "--medium takes " + DoseMediumChoices() + ", not \"" + EscapedText(value) + "\"";
    o.medium = *medium;
  }
  if (name == "map_format") {
    if (value != "plain" && value != "annotated") {
      return "--map-format takes plain or annotated, not \"" + EscapedText(value) + "\"";
    }
    o.mapAnnotated = value == "annotated";
    mapFormatGiven = true;
  }
  if (name == "map_method") {
    const auto method = MapMethodByName(value);
    if (!method) return "--map-method takes design or exact, not \"" + EscapedText(value) + "\"";
    o.mapMethod = *method;
  }
  return {};
}

// What the options say together, once all are read; empty when they agree.
std::string CommandLineTogetherProblem(const CliOptions& o, bool mapFormatGiven) {
  for (const ExclusivePair& pair : kExclusivePairs) {
    if (o.inputs[pair.first] && o.inputs[pair.second]) return pair.bothGivenOptions;
  }
  // Texts that cannot be read at all are usage errors; values out of range are refusals later.
  if (const BeamResolution resolved = ResolveBeam(o.inputs); !resolved.ok()) {
    // The message begins with the input's name; the command line spells it as its option.
    std::string message = resolved.error;
    if (message.compare(0, resolved.input.size(), resolved.input) == 0) {
      message.replace(0, resolved.input.size(), OptionName(resolved.input));
    }
    return "--" + message;
  }
  if (mapFormatGiven && o.mapFile.empty()) return "--map-format goes with --map FILE.csv";
  if (!o.batchFile.empty() && (!o.mapFile.empty() || !o.spectrumFile.empty())) {
    return "--batch writes one row per case and cannot be combined with --map or --spectrum";
  }
  return {};
}

}  // namespace

ParseResult ParseCommandLine(const std::vector<std::string>& arguments) {
  ParseResult result;
  CliOptions& o = result.options;
  bool mapFormatGiven = false;
  for (std::size_t n = 0; n < arguments.size(); ++n) {
    const std::string& argument = arguments[n];
    if (argument == "--help" || argument == "-h") {
      o.help = true;
      continue;
    }
    if (argument == "--version" || argument == "-V") {
      o.version = true;
      continue;
    }
    if (argument.size() < 3 || argument.compare(0, 2, "--") != 0) {
      result.error = "unexpected argument \"" + argument + "\" (options begin with --)";
      return result;
    }
    const std::size_t equals = argument.find('=');
    const std::string name = NormalisedName(argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2));
    if (name == "json") {
      if (equals != std::string::npos) {
        result.error = "--json takes no value";
        return result;
      }
      o.json = true;
      continue;
    }

    // The beam's inputs but those that are options of the whole run (handled below by name).
    std::optional<Input> input = InputByName(name);
    if (input && InfoOf(*input).runOptionOnCommandLine) input.reset();
    const bool known = input || name == "data" || name == "map" || name == "spectrum" || name == "batch" ||
                       name == "bsf_method" || name == "medium" || name == "map_method" || name == "map_format" || name == "threads";
    if (!known) {
      result.error = "unknown option \"" + argument.substr(0, equals) + "\"";
      return result;
    }
    std::string value;
    if (equals != std::string::npos) {
      value = argument.substr(equals + 1);
    } else if (n + 1 < arguments.size()) {
      value = arguments[++n];  // taken as it is, even when it begins with '-' (a negative FSD)
    } else {
      result.error = "option --" + name + " needs a value";
      return result;
    }

    if (input) {
      o.inputs[*input] = value;
    } else if (std::string problem = ReadRunOption(name, value, o, mapFormatGiven); !problem.empty()) {
      result.error = std::move(problem);
      return result;
    }
  }
  result.error = CommandLineTogetherProblem(o, mapFormatGiven);
  return result;
}

std::string UsageText() {
  return std::string(
             "Usage: dbsf-cli [--data DIR] [--kv 75] [--angle 12] [--inherent-al 2.5] [--added-al 1.0]\n"
             "                [--added-cu 0] [--waveform 1|2|3] [--field 30 | --field 12.4x17 | --circle 10]\n"
             "                [--fsd 80] [--fid 100] [--thickness 20] [--hvl1 MM (instead of --added-al)]\n"
             "                [--mono-kev E] [--air-kerma MGY] [--bsf-method point-source|design]\n"
             "                [--medium skin-icrp|skin-icru46|tissue-icru44|water]\n"
             "                [--map FILE.csv] [--map-method design|exact] [--map-format plain|annotated]\n"
             "                [--spectrum FILE.csv] [--threads N] [--json]\n"
             "       dbsf-cli [--data DIR] [settings as defaults] [--threads N] --batch CASES.csv\n"
             "       dbsf-cli --rdsr REPORT.dcm [MORE.dcm ...] [options]  (dose reports; see --rdsr --help)\n"
             "\n"
             "Computes the backscatter factor (BSF, on skin dose) at the centre of an X-ray field from the tube\n"
             "settings, as the calculator's main window does. Each value (option or batch cell) must be one\n"
             "decimal number with '.' as the point, optionally followed by the unit the window shows beside\n"
             "its box (\"1.5mm\", \"80 kV\", \"12deg\"; full-width digits are read as digits); anything else,\n"
             "\"1,5\" or \"l.5\" say, is refused. Settings that describe no real beam are refused: a\n"
             "focus-surface or focus-receptor distance of 0 or less, a target angle outside 0 to 90 degrees,\n"
             "a negative filter or subject thickness.\n"
             "\n"
             "Settings (unit as typed; default in brackets):\n") +
         InputHelpLines() +
         "\n"
         "Data and output:\n"
         "  --data DIR         folder holding dBSF-SkinDose-SoftPhantom.dat and Att_coeff2020.dat (and,\n"
         "                     optionally, MuEn-Air.dat for the half-value layers and the skin dose, and\n"
         "                     dBSF-SkinDose-PointSource.dat for the point-source BSF);\n"
         "                     without it the current folder, then the data shipped with the program\n"
         "  --map FILE.csv     also compute the BSF distribution over the field: 201 lines of 201 values,\n"
         "                     line i = x in mm, column j = y in mm, percent of the field centre (square\n"
         "                     and rectangular fields)\n"
         "  --map-method M     the distribution --map writes: design (the window's map, each corner\n"
         "                     rectangle's side counted as at least 1 cm) or exact (the ring table's\n"
         "                     share of each ring inside the field by area, no 1 cm clamp: the outer\n"
         "                     centimetre falls as the ring kernel gives it) [" + std::string(MapMethodName(kDefaultMapMethod)) + "]\n"
         "  --map-format F     plain (the 201 x 201 values alone) or annotated: comment lines (\"# \")\n"
         "                     naming the settings, the field, the beam-centre BSF, HVL1 and the method,\n"
         "                     then a first line and a first column of the coordinates in mm [plain]\n"
         "  --spectrum FILE.csv  write bin,energy_keV,spectrum,dose_weight for bins 1-300\n"
         "  --json             print one JSON object with the full results instead of the short text\n"
         "                     (the half-value layers, the mean energy and the skin dose are null\n"
         "                     without MuEn-Air.dat); with --batch one JSON object per row and line\n"
         "                     (JSON Lines) under the CSV's column names\n"
         "  --batch CASES.csv  one case per row; the header names any of kv, angle, inherent_al, added_al,\n"
         "                     hvl1, added_cu, waveform, field, circle, fsd, fid, thickness, mono_kev,\n"
         "                     air_kerma, bsf_method, medium; empty cells and missing columns take the\n"
         "                     settings given on the command line, else the defaults (a row's own hvl1\n"
         "                     or added_al replaces either from the command line, its own field or\n"
         "                     circle either; a row with both of a pair is refused; a row's bsf_method\n"
         "                     and medium take the options' names). Writes a CSV to stdout: line, the\n"
         "                     inputs, central_bsf (full precision), central_bsf_text, hvl1_mm_al,\n"
         "                     hvl2_mm_al, mean_energy_kev (empty without MuEn-Air.dat), hvl1_target,\n"
         "                     added_al_mm_found (empty without hvl1; added_al is then empty),\n"
         "                     skin_air_muen_ratio, entrance_skin_dose_mgy (empty without MuEn-Air.dat,\n"
         "                     the dose also without air_kerma), central_bsf_point_source (empty when\n"
         "                     absent), bsf_method (the BSF the dose used), bsf_method_fallback (why the\n"
         "                     design's BSF stood in for the point-source one; empty when it did not),\n"
         "                     entrance_surface_air_kerma_mgy (empty without air_kerma), medium,\n"
         "                     plausibility_checked (yes or no) and error (empty for a good row).\n"
         "                     A header that names map_method (design or exact; empty: --map-method)\n"
         "                     also computes each row's map and adds the columns map_method (after\n"
         "                     the inputs), edge_relative_bsf and corner_relative_bsf (before error):\n"
         "                     the map's percent of the field centre at (W/2, 0) and (W/2, H/2), each\n"
         "                     at the last whole mm inside the field (circles are refused)\n"
         "  --threads N        rows of a batch computed at once, 1 to 1024 [one per core], or threads of\n"
         "                     a --map [one per core, at most 8]; the output is the same for any N, a\n"
         "                     batch's written row by row in the order of the file\n"
         "  --help, -h         print this text\n"
         "  --version, -V      print the version, the licence and the data files with their provenance\n"
         "\n"
         "Output files are replaced whole (written beside the target, then renamed over it), so a failed\n"
         "write leaves the old file as it was; two outputs on one file, or an output on a data file, are\n"
         "refused before anything is computed.\n"
         "\n"
         "Exit status: 0 done; 1 input refused (message on stderr); 2 data-file problem; 64 usage error\n"
         "(also a value that is not a number); 73 an output file or standard output cannot be written (the\n"
         "system's reason on stderr; a batch stops at the first row it cannot write). In a batch, a refused\n"
         "or malformed row (or a line longer than 64 KiB) is reported with its line number, the other rows\n"
         "still run, and the status is 1.\n";
}

}  // namespace dbsf::cli
