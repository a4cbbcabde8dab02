// ReadCoefficientFile on arbitrary bytes: never a crash or a hang; it accepts exactly the files the
// stream rule accepts (after an optional UTF-8 byte-order mark) whose bin energies match their bins
// and whose used coefficients are above 0, with columns 2, 3, 4 and 6 in the four tables, and
// otherwise names the file and the failing place and leaves the tables untouched.
#include <cmath>
#include <cstdint>
#include <string>

#include "DataTables.h"
#include "FuzzSupport.h"

using namespace dbsf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryFile file;
  constexpr int perBin = 7;
  constexpr int needed = kBinCount * perBin;
  const fuzz::FileText text = fuzz::MakeFileText(data, size, needed, false, perBin, 0.5);
  const std::string& path = file.Write(text.text);

  DataTables tables{};
  tables.MuTarget.fill(-2);
  tables.MuAl.fill(-3);
  tables.MuCu.fill(-4);
  tables.MuEnSkin.fill(-5);
  const Status status = ReadCoefficientFile(path, tables);
  // Value 1 is the bin energy within 0.05 keV; the used values 2, 3, 4 and 6 are above 0.
  const auto valueOk = [](int n, double v) {
    const int position = n % perBin + 1;
    if (position == 1) return std::fabs(v - (n / perBin + 1) / 2.0) <= kBinEnergyTolerance_keV;
    if (position == 5 || position == 7) return true;
    return v > 0;
  };
  const fuzz::Reading expected = fuzz::ReadStream(text, needed, perBin, "bin", false, true, valueOk);

  fuzz::Check(status.ok() == expected.ok, "accepted exactly when the stream rule accepts");
  if (status.ok()) {
    for (int i = 1; i <= kBinCount; ++i) {
      const double* v = &expected.values[(i - 1) * perBin];
      fuzz::Check(tables.MuTarget[i] == v[1] && tables.MuAl[i] == v[2] && tables.MuCu[i] == v[3] &&
                      tables.MuEnSkin[i] == v[5],
                  "columns 2, 3, 4 and 6 of the file");
    }
    fuzz::Check(tables.MuTarget[0] == -2 && tables.MuAl[0] == -3 && tables.MuCu[0] == -4 && tables.MuEnSkin[0] == -5,
                "bin 0 untouched");
  } else {
    fuzz::Check(status.message.rfind("\"" + path + "\": ", 0) == 0, "the message names the file");
    fuzz::Check(status.message.find(expected.place) != std::string::npos, "the message names the place");
    for (int i = 0; i <= kBinCount; ++i) {
      fuzz::Check(tables.MuTarget[i] == -2 && tables.MuAl[i] == -3 && tables.MuCu[i] == -4 && tables.MuEnSkin[i] == -5,
                  "a failed read leaves the tables untouched");
    }
  }
  return 0;
}
