// A DICOM date-time (DT) as the dose-report window shows it.
#pragma once

#include <string>
#include <string_view>

namespace dbsf::ui {

// "YYYYMMDDHHMMSS.FFFFFF&ZZXX" (PS3.5 6.2; the components from the right may be left out) as
// "YYYY-MM-DD HH:MM:SS", the clock time the device wrote (its local time), the fraction dropped
// and an offset from UTC kept after a blank ("+01:00"). A text that is not such a date-time is
// returned as it is, so nothing the report says is hidden.
std::string DicomDateTimeText(std::string_view dt);

}  // namespace dbsf::ui
