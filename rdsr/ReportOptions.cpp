#include "ReportOptions.h"

#include "EventPhysics.h"

namespace dbsf::rdsr {

DoseReportSettings SettingsFrom(const ReportOptions& options) {
  DoseReportSettings s = DefaultDoseReportSettings();
  if (options.skinPlane) s.skinPlane = *options.skinPlane;
  if (options.supportOffset_cm) s.patientSupportOffset_cm = *options.supportOffset_cm;
  s.fixedFsd_cm = options.fixedFsd_cm;
  if (options.targetAngle_deg) s.targetAngle_deg = *options.targetAngle_deg;
  if (options.inherentAl_mm) s.inherentAl_mm = *options.inherentAl_mm;
  if (options.waveform) s.waveform = *options.waveform;
  if (options.tableTransmission) s.tableTransmission = *options.tableTransmission;
  s.defaultField = options.defaultField;
  if (options.fieldChoice) s.fieldChoice = *options.fieldChoice;
  if (options.fieldConsistencyFactor) s.fieldConsistencyFactor = *options.fieldConsistencyFactor;
  return s;
}

}  // namespace dbsf::rdsr
