#include "CliOptions.h"

namespace dbsf::cli {
namespace {

std::string Normalised(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c == '-') c = '_';
  }
  return out;
}

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<std::size_t> BoxIndexByName(std::string_view name) {
  const std::string wanted = Normalised(name);
  const auto& boxes = Boxes();
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (wanted == boxes[i].cliName) return i;
  }
  return std::nullopt;
}

std::optional<std::int16_t> ParseWaveform(std::string_view text) {
  const std::string_view v = Trimmed(text);
  if (v == "1") return std::int16_t{1};
  if (v == "2") return std::int16_t{2};
  if (v == "3") return std::int16_t{3};
  return std::nullopt;
}

std::optional<FieldOption> ParseField(std::string_view text) {
  const std::string_view v = Trimmed(text);
  if (v == "10") return FieldOption::Option4;
  if (v == "20") return FieldOption::Option5;
  if (v == "30") return FieldOption::Option6;
  if (v == "40") return FieldOption::Option7;
  return std::nullopt;
}

std::string BoxText(const CaseInputs& inputs, std::size_t index, const CaseInputs* fallback) {
  if (inputs.boxTexts[index]) return *inputs.boxTexts[index];
  if (fallback && fallback->boxTexts[index]) return *fallback->boxTexts[index];
  return Boxes()[index].defaultText;
}

std::optional<std::string> Hvl1TextOf(const CaseInputs& inputs, const CaseInputs* fallback) {
  if (inputs.hvl1Text) return inputs.hvl1Text;
  if (inputs.boxTexts[*BoxIndexByName("added_al")]) return std::nullopt;
  if (fallback) return fallback->hvl1Text;
  return std::nullopt;
}

ParseResult ParseCommandLine(const std::vector<std::string>& arguments) {
  ParseResult result;
  CliOptions& o = result.options;
  for (std::size_t n = 0; n < arguments.size(); ++n) {
    const std::string& argument = arguments[n];
    if (argument == "--help" || argument == "-h") {
      o.help = true;
      continue;
    }
    if (argument.size() < 3 || argument.compare(0, 2, "--") != 0) {
      result.error = "unexpected argument \"" + argument + "\" (options begin with --)";
      return result;
    }
    const std::size_t equals = argument.find('=');
    const std::string name = Normalised(argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2));
    if (name == "json") {
      if (equals != std::string::npos) {
        result.error = "--json takes no value";
        return result;
      }
      o.json = true;
      continue;
    }

    const auto box = BoxIndexByName(name);
    const bool known = box || name == "hvl1" || name == "data" || name == "waveform" || name == "field" || name == "map" ||
                       name == "spectrum" || name == "batch";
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

    if (box) {
      o.inputs.boxTexts[*box] = value;
    } else if (name == "hvl1") {
      o.inputs.hvl1Text = value;
    } else if (name == "waveform") {
      o.inputs.waveform = ParseWaveform(value);
      if (!o.inputs.waveform) {
        result.error = "--waveform must be 1, 2 or 3, not \"" + value + "\"";
        return result;
      }
    } else if (name == "field") {
      o.inputs.field = ParseField(value);
      if (!o.inputs.field) {
        result.error = "--field must be 10, 20, 30 or 40, not \"" + value + "\"";
        return result;
      }
    } else {
      if (value.empty()) {
        result.error = "option --" + name + " needs a non-empty value";
        return result;
      }
      if (name == "data") o.dataDirectory = value;
      if (name == "map") o.mapFile = value;
      if (name == "spectrum") o.spectrumFile = value;
      if (name == "batch") o.batchFile = value;
    }
  }
  if (o.inputs.hvl1Text && o.inputs.boxTexts[*BoxIndexByName("added_al")]) {
    result.error = "--hvl1 and --added-al cannot be combined: give the measured HVL1 or the added filter";
    return result;
  }
  if (!o.batchFile.empty() && (o.json || !o.mapFile.empty() || !o.spectrumFile.empty())) {
    result.error = "--batch writes one CSV row per case and cannot be combined with --json, --map or --spectrum";
  }
  return result;
}

std::string UsageText() {
  std::string defaults[8];
  for (std::size_t i = 0; i < Boxes().size(); ++i) defaults[i] = Boxes()[i].defaultText;
  const auto d = [&](const char* name) { return defaults[*BoxIndexByName(name)]; };
  return std::string(
             "Usage: dbsf-cli [--data DIR] [--kv 75] [--angle 12] [--inherent-al 2.5] [--added-al 1.0]\n"
             "                [--added-cu 0] [--waveform 1|2|3] [--field 10|20|30|40] [--fsd 80] [--fid 100]\n"
             "                [--thickness 20] [--hvl1 MM (instead of --added-al)] [--map FILE.csv]\n"
             "                [--spectrum FILE.csv] [--json]\n"
             "       dbsf-cli [--data DIR] [settings as defaults] --batch CASES.csv\n"
             "\n"
             "Computes the backscatter factor (BSF, on skin dose) at the centre of a square X-ray field from\n"
             "the tube settings, as the calculator's main window does. Each value is read as the window reads\n"
             "its box: the longest leading decimal number ('.' as the point), so \"3mm\" is 3 and \"1,5\" is 1.\n"
             "\n"
             "Settings (unit as typed; default in brackets):\n"
             "  --kv V             peak tube voltage, kV [") +
         d("kv") + "]\n  --angle A          anode target angle, degrees [" + d("angle") +
         "]\n  --inherent-al T    inherent filtration, mm Al [" + d("inherent_al") +
         "]\n  --added-al T       added aluminium filter, mm [" + d("added_al") +
         "]\n  --added-cu T       added copper filter, mm [" + d("added_cu") +
         "]\n"
         "  --hvl1 MM          instead of --added-al: the measured first half-value layer, mm Al; the\n"
         "                     added aluminium (0 to 50 mm) for which the modelled HVL1 equals it is\n"
         "                     found, reported and used (needs MuEn-Air.dat)\n"
         "  --waveform W       1 constant potential / inverter, 2 three-phase 12-peak,\n"
         "                     3 single-phase full-wave [1]\n"
         "  --field S          side of the square field at the surface, cm: 10, 20, 30 or 40 [30]\n"
         "  --fsd D            focus-surface distance, cm [" +
         d("fsd") + "]\n  --fid D            focus-receptor distance, cm (plausibility check only) [" + d("fid") +
         "]\n  --thickness D      subject thickness, cm (plausibility check only) [" + d("thickness") +
         "]\n"
         "\n"
         "Data and output:\n"
         "  --data DIR         folder holding dBSF-SkinDose-SoftPhantom.dat and Att_coeff2020.dat (and,\n"
         "                     optionally, MuEn-Air.dat for the half-value layers); without it the current\n"
         "                     folder, then the data shipped with the program\n"
         "  --map FILE.csv     also compute the BSF distribution over the field: 201 lines of 201 values,\n"
         "                     line i = x in mm, column j = y in mm, percent of the field centre\n"
         "  --spectrum FILE.csv  write bin,energy_keV,spectrum,dose_weight for bins 1-300\n"
         "  --json             print one JSON object with the full results instead of the short text\n"
         "                     (the half-value layers and the mean energy are null without MuEn-Air.dat)\n"
         "  --batch CASES.csv  one case per row; the header names any of kv, angle, inherent_al, added_al,\n"
         "                     hvl1, added_cu, waveform, field, fsd, fid, thickness; empty cells and\n"
         "                     missing columns take the settings given on the command line, else the\n"
         "                     defaults (a row's own hvl1 or added_al replaces either from the command\n"
         "                     line; a row with both is refused). Writes a CSV to stdout: line, the\n"
         "                     inputs, central_bsf (full precision), central_bsf_text, hvl1_mm_al,\n"
         "                     hvl2_mm_al, mean_energy_keV (empty without MuEn-Air.dat), hvl1_target,\n"
         "                     added_al_mm_found (empty without hvl1; added_al is then empty) and\n"
         "                     error (empty for a good row).\n"
         "  --help             print this text\n"
         "\n"
         "Exit status: 0 done; 1 input refused (message on stderr); 2 data-file problem; 64 usage error;\n"
         "73 an output file cannot be written. In a batch, a refused or malformed row is reported with its\n"
         "line number, the other rows still run, and the status is 1.\n";
}

}  // namespace dbsf::cli
