// Regenerates the validation report of the shipped data.
//
//   dbsf_validation_report [--share FOLDER]   (default: share; writes FOLDER/VALIDATION.md)
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>

#include "Validation.h"

int main(int argc, char** argv) {
  std::string share = "share";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--share") == 0 && i + 1 < argc) {
      share = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--share FOLDER]\n", argv[0]);
      return 2;
    }
  }
  try {
    const std::string path = share + "/" + dbsf::tools::kReportFileName;
    std::ofstream out(path, std::ios::binary);
    out << dbsf::tools::ValidationReport(share);
    out.close();
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    std::fprintf(stderr, "wrote %s\n", path.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dbsf_validation_report: %s\n", e.what());
    return 1;
  }
}
