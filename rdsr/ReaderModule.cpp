// The one entry of the dose-report reader's shared module (see ReaderLoader.cpp): ReadDoseReport
// with DCMTK, under a C name that the loader looks up.
#include "DoseReport.h"

extern "C" __attribute__((visibility("default"))) void dbsf_rdsr_read_dose_report_stoppable(
    const std::string& path, const dbsf::rdsr::KeepGoing& keepGoing, dbsf::rdsr::ReadResult& result) {
  result = dbsf::rdsr::ReadDoseReport(path, keepGoing);
}
