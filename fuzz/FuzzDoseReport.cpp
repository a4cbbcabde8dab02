// ReadDoseReport on arbitrary bytes: never a crash or a hang; every input is either a report or a
// refusal whose message names the file and gives a cause. Every number of a report is finite where
// it is present, the derived filtration and receptor field are usable values (finite, not negative;
// the field and the KVP above 0), and the events are numbered in order.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "DoseReport.h"
#include "FuzzSupport.h"

using namespace dbsf;
using namespace dbsf::rdsr;

namespace {

void CheckPresentFinite(const std::optional<double>& value, const char* what) {
  if (value) fuzz::Check(std::isfinite(*value), what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryFile file;
  const std::string& path = file.Write(std::string_view(reinterpret_cast<const char*>(data), size));
  const ReadResult result = ReadDoseReport(path);
  if (!result.ok()) {
    const std::string prefix = path + ": ";
    fuzz::Check(result.error.rfind(prefix, 0) == 0, "a refusal names the file");
    fuzz::Check(result.error.size() > prefix.size(), "a refusal gives a cause");
    return 0;
  }
  const DoseReport& report = *result.report;
  fuzz::Check(report.file == path, "the report names its file");
  for (const AccumulatedDose& totals : report.accumulated) {
    CheckPresentFinite(totals.doseRpTotal_Gy, "Dose (RP) Total finite");
    CheckPresentFinite(totals.dapTotal_Gym2, "Dose Area Product Total finite");
  }
  int number = 0;
  for (const IrradiationEvent& event : report.events) {
    fuzz::Check(event.number == ++number, "events numbered in order from 1");
    CheckPresentFinite(event.kvp_kV, "KVP finite");
    if (event.kvp_kV) fuzz::Check(*event.kvp_kV > 0.0, "a KVP of 0 or less is no KVP");
    for (const XRayFilter& filter : event.filters) {
      CheckPresentFinite(filter.minimum_mm, "filter minimum finite");
      CheckPresentFinite(filter.maximum_mm, "filter maximum finite");
    }
    CheckPresentFinite(event.fieldHeight_mm, "field height finite");
    CheckPresentFinite(event.fieldWidth_mm, "field width finite");
    CheckPresentFinite(event.fieldArea_m2, "field area finite");
    CheckPresentFinite(event.sourceToDetector_mm, "source to detector finite");
    CheckPresentFinite(event.sourceToIsocenter_mm, "source to isocenter finite");
    CheckPresentFinite(event.sourceToReferencePoint_mm, "source to reference point finite");
    CheckPresentFinite(event.sourceToTablePlane_mm, "source to table plane finite");
    CheckPresentFinite(event.doseRp_Gy, "Dose (RP) finite");
    CheckPresentFinite(event.dap_Gym2, "Dose Area Product finite");
    fuzz::Check(std::isfinite(event.addedAl_mm) && event.addedAl_mm >= 0.0, "aluminium sum finite, not negative");
    fuzz::Check(std::isfinite(event.addedCu_mm) && event.addedCu_mm >= 0.0, "copper sum finite, not negative");
    fuzz::Check(event.receptorFieldWidth_mm.has_value() == event.receptorFieldHeight_mm.has_value(),
                "receptor field width and height given together");
    for (const auto& side : {event.receptorFieldWidth_mm, event.receptorFieldHeight_mm}) {
      if (side) fuzz::Check(std::isfinite(*side) && *side > 0.0, "receptor field side finite, above 0");
    }
  }
  return 0;
}
