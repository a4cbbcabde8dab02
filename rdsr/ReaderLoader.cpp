// ReadDoseReport for every program: the reader itself, with DCMTK and the libraries DCMTK brings
// (ICU, libxml2, libtiff and more), is a shared module of its own, opened the first time a report is
// read. A program that never reads one (a single beam, a batch) neither loads nor relocates them,
// which is a good part of the whole start-up of a command-line run.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "DoseReport.h"

namespace dbsf::rdsr {
namespace {

namespace fs = std::filesystem;

using ReadEntry = void (*)(const std::string&, const KeepGoing&, ReadResult&);

struct Reader {
  ReadEntry read = nullptr;
  std::string problem;  // why there is none
};

// Where the module may stand: beside the program or the library holding this code (the build's bin
// folder, an installed lib/dbsf folder beside bin), where it is installed, where it was built.
std::vector<fs::path> Places() {
  std::vector<fs::path> places;
  const auto besides = [&](const fs::path& file) {
    if (file.empty()) return;
    const fs::path folder = file.parent_path();
    places.push_back(folder / DBSF_RDSR_READER_NAME);
    places.push_back(folder.parent_path() / "lib" / "dbsf" / DBSF_RDSR_READER_NAME);
  };
  char self[PATH_MAX] = {};
  if (const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1); n > 0) {
    besides(fs::path(std::string(self, static_cast<std::size_t>(n))));
  }
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&ReadDoseReport), &info) != 0 && info.dli_fname && *info.dli_fname) {
    std::error_code ec;
    besides(fs::weakly_canonical(info.dli_fname, ec));
  }
  places.push_back(DBSF_RDSR_READER_INSTALLED);
  places.push_back(DBSF_RDSR_READER_BUILT);
  return places;
}

Reader Open() {
  Reader reader;
  std::string tried;
  for (const fs::path& place : Places()) {
    std::error_code ec;
    if (!fs::is_regular_file(place, ec)) continue;
    void* module = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      const char* why = ::dlerror();
      tried += (tried.empty() ? "" : "; ") + std::string(why ? why : place.string());
      continue;
    }
    if (void* entry = ::dlsym(module, "dbsf_rdsr_read_dose_report_stoppable")) {
      reader.read = reinterpret_cast<ReadEntry>(entry);
      return reader;  // kept open for the rest of the run
    }
    tried += (tried.empty() ? "" : "; ") + place.string() + " has no reader entry";
    ::dlclose(module);
  }
  reader.problem = "the dose-report reader " + std::string(DBSF_RDSR_READER_NAME) + " cannot be loaded (" +
                   (tried.empty() ? "not found beside the program nor where it is installed" : tried) + ")";
  return reader;
}

}  // namespace

ReadResult ReadDoseReport(const std::string& path, const KeepGoing& keepGoing) {
  static const Reader reader = Open();  // opened once, by the first caller; thread-safe
  ReadResult result;
  if (!reader.read) {
    result.error = path + ": " + reader.problem;
    return result;
  }
  reader.read(path, keepGoing, result);
  return result;
}

}  // namespace dbsf::rdsr
