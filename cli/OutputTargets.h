// The outputs of one run, checked before anything is computed: two outputs naming one file (by any
// spelling or link) would leave only the second, and an output naming a file the run reads (a data
// file) would destroy it. Streams and devices (/dev/stdout, a pipe) may be named more than once.
#pragma once

#include <string>
#include <vector>

namespace dbsf::cli {

struct NamedFile {
  std::string what;  // "--map", or "the data file"
  std::string path;
};

// Empty when every output is a file of its own and none is read by the run; otherwise the refusal:
// "--map \"a.csv\" and --spectrum \"./a.csv\" are the same file; give each output a file of its own"
// or "--map \"x.dat\" is the data file \"x.dat\" of this run; it would be overwritten".
std::string CheckOutputTargets(const std::vector<NamedFile>& outputs, const std::vector<NamedFile>& inputs);

}  // namespace dbsf::cli
