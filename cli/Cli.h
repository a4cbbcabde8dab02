// dbsf-cli: the calculator without windows, for physicists and scripts.
//
// The options' texts are read into one Beam by app/ (ResolveBeam: the window's defaults under what
// was given, each box text by the strict rule), and app/'s operations on that Beam give every number
// (EvaluateBeam; for --map, ComputeBeamDistribution), the same operations the windows and Python
// run. Refusals are printed on stderr (exit 1), data-file problems likewise (exit 2). The beam-centre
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
