// The one entry of the dose-report reader's shared module (see ReaderLoader.cpp): ReadDoseReport
// with DCMTK, under a C name that the loader looks up.
#include "DoseReport.h"

extern "C" __attribute__((visibility("default"))) void dbsf_rdsr_read_dose_report(const std::string& path,
                                                                                  dbsf::rdsr::ReadResult& result) {
  result = dbsf::rdsr::ReadDoseReport(path);
}
