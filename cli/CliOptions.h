// The command line of dbsf-cli: options, their parsing and the usage text.
//
// Every box setting is given in the unit the window's box takes and is committed as the box
// commits it, but read by the strict rule (one number, optionally with the box's unit), since no box
// shows how the text was read; the waveform takes exactly the option values 1, 2, 3. The field is a
// square's side or width x height in cm (--field 30, --field 12.4x17), or a circle's diameter
// (--circle 10). "--name value" and "--name=value" are both accepted; a value may begin with '-' (a
// negative distance). The last of repeated options wins. --hvl1 replaces --added-al and --circle
// replaces --field (neither pair can be combined). The texts are resolved into a Beam by app/
// (ResolveBeam), for the command line and, layered under each row, for the batch.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Beam.h"
#include "BeamCalculation.h"

namespace dbsf::cli {

// Exit statuses (sysexits.h numbering where the program has no code of its own).
inline constexpr int kExitDone = 0;
inline constexpr int kExitRefused = 1;       // plausibility check or a limit of the model
inline constexpr int kExitDataFile = 2;      // a data file is missing, short or broken
inline constexpr int kExitUsage = 64;        // EX_USAGE: bad command line or batch header
inline constexpr int kExitCannotWrite = 73;  // EX_CANTCREAT: an output file cannot be written

struct CliOptions {
  bool help = false;
  bool version = false;  // --version, -V
  bool json = false;
  std::string dataDirectory;  // --data; empty: the search of FindDataDirectory
  std::string mapFile;
  std::string spectrumFile;
  std::string batchFile;
  BsfMethod bsfMethod = kDefaultBsfMethod;  // --bsf-method: the BSF the skin dose uses
  DoseMedium medium = kDefaultDoseMedium;   // --medium: the medium of the skin dose
  MapMethod mapMethod = kDefaultMapMethod;  // --map-method: the distribution --map writes
  bool mapAnnotated = false;                // --map-format annotated: the map with its beam and mm coordinates
  std::optional<unsigned> threads;          // --threads: a batch's rows at once, or a map's threads; none: all cores
  BeamTexts inputs;  // the settings as typed
};

// The most threads --threads takes.
inline constexpr unsigned kMaxThreads = 1024;

struct ParseResult {
  CliOptions options;
  std::string error;  // empty: the command line is valid
  bool ok() const { return error.empty(); }
};

ParseResult ParseCommandLine(const std::vector<std::string>& arguments);

std::string UsageText();


}  // namespace dbsf::cli
