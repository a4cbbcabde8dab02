#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "DataTables.h"
#include "NumberText.h"
#include "ValueStream.h"

namespace dbsf {

using detail::ValueStream;

void BuildGridEnergy(GridArray& gridEnergy) {
  for (int k = 2; k <= kGridCount; ++k) gridEnergy[k] = 5.0 * (k - 1);
  gridEnergy[1] = 1.0;
}

Status ReadDiffBsfFile(const std::string& path, DataTables& tables) {
  ValueStream in(path);
  if (Status s = in.Open(); !s.ok()) return s;
  if (!in.SkipLine()) return in.Fail("the file ends early: no end to the header line, ring 1 is missing");
  auto table = tables.DiffBsf;
  constexpr int perRing = kGridCount + 1;
  for (int r = 1; r <= kRingCount; ++r) {
    double ignored = 0.0;
    if (Status s = in.Read("ring", r, 1, perRing, ignored); !s.ok()) return s;
    for (int k = 1; k <= kGridCount; ++k) {
      if (Status s = in.Read("ring", r, k + 1, perRing, table[k][r]); !s.ok()) return s;
    }
  }
  tables.DiffBsf = table;
  return {};
}

Status ReadCoefficientFile(const std::string& path, DataTables& tables) {
  ValueStream in(path);
  if (Status s = in.Open(); !s.ok()) return s;
  in.SkipByteOrderMark();
  BinArray target = tables.MuTarget, al = tables.MuAl, cu = tables.MuCu, skin = tables.MuEnSkin;
  constexpr int perBin = 7;
  for (int i = 1; i <= kBinCount; ++i) {
    double values[perBin + 1] = {};
    for (int v = 1; v <= perBin; ++v) {
      if (Status s = in.Read("bin", i, v, perBin, values[v]); !s.ok()) return s;
    }
    target[i] = values[2];
    al[i] = values[3];
    cu[i] = values[4];
    skin[i] = values[6];
  }
  tables.MuTarget = target;
  tables.MuAl = al;
  tables.MuCu = cu;
  tables.MuEnSkin = skin;
  return {};
}

Status LoadDataTables(const std::string& directory, DataTables& tables) {
  const auto inDirectory = [&](const char* name) {
    return directory.empty() ? std::string(name) : (std::filesystem::path(directory) / name).string();
  };
  DataTables loaded{};
  BuildGridEnergy(loaded.GridEnergy);
  if (Status s = ReadDiffBsfFile(inDirectory(kDiffBsfFileName), loaded); !s.ok()) return s;
  if (Status s = ReadCoefficientFile(inDirectory(kCoefficientFileName), loaded); !s.ok()) return s;
  tables = loaded;
  return {};
}

}  // namespace dbsf
