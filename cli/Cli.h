// dbsf-cli: the calculator without windows, for physicists and scripts.
//
// The front end drives dbsf::Calculator exactly as the main window does: the defaults, a commit of
// each box whose option was given (the text as typed), the waveform, the calculation command with
// the selected field-size option and, for --map, the distribution command. Refusals of the
// calculator are printed on stderr (exit 1), data-file problems likewise (exit 2). The beam-centre
// BSF is printed as the window shows it ("#0.000"); --json gives every result in full precision.
// When the data folder also holds "MuEn-Air.dat", the half-value layers and the mean energy of the
// modelled spectrum are added; without it they are absent, never guessed. With --hvl1 the added
// aluminium is the one for which the modelled HVL1 equals the given value (needs that file); a
// target that no filter from 0 to 50 mm reaches refuses the case rather than using the box's filter.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "CliOptions.h"

namespace dbsf::cli {

// Runs the program on `arguments` (without the program name). `programPath` is argv[0], used to
// find the data shipped beside the program. Returns the exit status.
int RunCli(const std::vector<std::string>& arguments, const std::string& programPath, std::ostream& out,
           std::ostream& err);

}  // namespace dbsf::cli
