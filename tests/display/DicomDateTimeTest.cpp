// The dose-report window's date-times: DICOM DT values (PS3.5 6.2) by hand, and texts that are not
// one kept as written.
#include <gtest/gtest.h>

#include "DicomDateTime.h"

namespace dbsf {
namespace {

// The digits given set the precision shown: 12 end at the minute, 8 at the day, 4 at the year. A
// fraction is dropped, and an offset is appended without shifting the clock, so 10:15:30 with
// -0500 still reads 10:15:30.
TEST(DicomDateTime, ShowsTheDevicesClockTimeAndKeepsWhatIsNoDateTime) {
  const struct {
    const char* name;
    const char* dt;
    // For a text refused as a date-time this equals dt character for character: "202401311015.5"
    // comes back whole, not cut to its valid minute part.
    const char* shown;
  } rows[] = {
      {"to the second", "20240131101530", "2024-01-31 10:15:30"},
      {"with a fraction", "20240131101530.123456", "2024-01-31 10:15:30"},
      {"with an offset from UTC", "20240131101530+0100", "2024-01-31 10:15:30 +01:00"},
      {"fraction and a negative offset", "20240131101530.5-0500", "2024-01-31 10:15:30 -05:00"},
      {"padded to even length", "20240131101530.1 ", "2024-01-31 10:15:30"},
      {"to the minute", "202401311015", "2024-01-31 10:15"},
      {"the date only", "20240131", "2024-01-31"},
      {"the year only", "2024", "2024"},
      {"a leap second", "20161231235960", "2016-12-31 23:59:60"},
      {"month 13 is kept as written", "20241331101530", "20241331101530"},
      {"hour 24 is kept as written", "20240131241530", "20240131241530"},
      {"an odd number of digits", "202401311", "202401311"},
      {"letters", "yesterday", "yesterday"},
      {"a fraction too long", "20240131101530.1234567", "20240131101530.1234567"},
      {"a fraction without the seconds", "202401311015.5", "202401311015.5"},
      {"an offset of three digits", "20240131101530+010", "20240131101530+010"},
      {"empty", "", ""},
  };
  for (const auto& row : rows) {
    // All rows share one non-fatal check, so a mismatch doesn't end the loop and this name tells
    // which row failed.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ui::DicomDateTimeText(row.dt), row.shown);
  }
}

}  // namespace
}  // namespace dbsf
