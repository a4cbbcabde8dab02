// The command line run in this process on the shipped data, for the dose-report tests.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "Cli.h"

namespace dbsf::rdsr::testing {

struct Output {
  int status = -1;
  std::string out, err;
};

// dbsf-cli --data <shipped data> ARGUMENTS, its status and what it wrote.
inline Output RunOnShippedData(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"--data", DBSF_SHARE_DIR});
  std::ostringstream out, err;
  Output o;
  o.status = dbsf::cli::RunCli(arguments, "dbsf-cli", out, err);
  o.out = out.str();
  o.err = err.str();
  return o;
}

}  // namespace dbsf::rdsr::testing
