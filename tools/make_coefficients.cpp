// Writes "Att_coeff2020.dat", "MuEn-Air.dat" and "MuEn-Media.dat" into the folder given (default:
// the current one).
//
//   dbsf_make_coefficients [--out FOLDER]
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>

#include "CoefficientFiles.h"
#include "DataTables.h"
#include "TextFiles.h"

int main(int argc, char** argv) {
  std::string folder = ".";
  for (int i = 1; i < argc; ++i) {
    // A trailing --out without a folder fails this test and ends in the usage message with status
    // 2. If the option is repeated, the last folder wins.
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      folder = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--out FOLDER]\n", argv[0]);
      return 2;
    }
  }
  try {
    // The chain stops at the first file that can't be written, so later ones are not attempted,
    // while those already written stay. A failed write and an exception both give status 1.
    const bool ok = dbsf::tools::WriteTextFile(folder + "/" + dbsf::kCoefficientFileName, dbsf::tools::CoefficientFileText()) &&
                    dbsf::tools::WriteTextFile(folder + "/" + dbsf::tools::kMuEnAirFileName, dbsf::tools::MuEnAirFileText()) &&
                    dbsf::tools::WriteTextFile(folder + "/" + dbsf::tools::kMuEnMediaFileName, dbsf::tools::MuEnMediaFileText());
    return ok ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
