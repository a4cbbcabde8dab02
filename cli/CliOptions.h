// The command line of dbsf-cli: options, their parsing and the usage text.
//
// Every setting is given as the user would type it into the window's box and goes through the same
// number rule and commit; the waveform and field-size options take exactly the option values
// (1, 2, 3 and 10, 20, 30, 40). "--name value" and "--name=value" are both accepted; a value may
// begin with '-' (a negative distance). The last of repeated options wins. --hvl1 replaces
// --added-al (the two cannot be combined).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Calculator.h"

namespace dbsf::cli {

// Exit statuses (sysexits.h numbering where the program has no code of its own).
inline constexpr int kExitDone = 0;
inline constexpr int kExitRefused = 1;       // plausibility check or a limit of the model
inline constexpr int kExitDataFile = 2;      // a data file is missing, short or broken
inline constexpr int kExitUsage = 64;        // EX_USAGE: bad command line or batch header
inline constexpr int kExitCannotWrite = 73;  // EX_CANTCREAT: an output file cannot be written

// The settings of one case, as typed: a box text only where one was given.
struct CaseInputs {
  std::array<std::optional<std::string>, 8> boxTexts;  // indexed like Boxes()
  std::optional<std::int16_t> waveform;                // Rectification 1, 2 or 3
  std::optional<FieldOption> field;
  // --hvl1 / the batch column hvl1: the measured first half-value layer in mm Al, as typed. The
  // added aluminium is then searched for instead of taken from its box.
  std::optional<std::string> hvl1Text;
};

struct CliOptions {
  bool help = false;
  bool json = false;
  std::string dataDirectory;  // --data; empty: the search of FindDataDirectory
  std::string mapFile;
  std::string spectrumFile;
  std::string batchFile;
  CaseInputs inputs;
};

struct ParseResult {
  CliOptions options;
  std::string error;  // empty: the command line is valid
  bool ok() const { return error.empty(); }
};

ParseResult ParseCommandLine(const std::vector<std::string>& arguments);

// The index into Boxes() of a box by its option name ("added_al" or "added-al"); nullopt if none.
std::optional<std::size_t> BoxIndexByName(std::string_view name);

// The option values of the waveform and field-size options; nullopt for any other text. Blanks
// around the value are allowed.
std::optional<std::int16_t> ParseWaveform(std::string_view text);
std::optional<FieldOption> ParseField(std::string_view text);

// The case's box text for box `index`: the given text, else `fallback`'s, else the window default.
std::string BoxText(const CaseInputs& inputs, std::size_t index, const CaseInputs* fallback = nullptr);

// The HVL1 target text the case uses, or nullopt when it takes its added aluminium from the box.
// The case's own hvl1 or added_al wins over `fallback`'s (a batch row over the command line).
std::optional<std::string> Hvl1TextOf(const CaseInputs& inputs, const CaseInputs* fallback = nullptr);

std::string UsageText();

}  // namespace dbsf::cli
