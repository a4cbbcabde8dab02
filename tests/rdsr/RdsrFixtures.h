// Dose reports written by the tests: a plain description of a report, turned into an X-Ray
// Radiation Dose SR by DCMTK's own document writer, then (for the quirks that writer refuses to
// produce) edited in the dataset before it is saved. Also the files that are not dose reports.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dbsf::rdsr::testing {

struct CodeSpec {
  std::string value;
  std::string scheme;
  std::string meaning;
};

// A number as it stands in the report: the value text and its UCUM unit code.
struct Num {
  std::string value;
  std::string unit;
};

CodeSpec Copper();
CodeSpec Aluminium();
CodeSpec Molybdenum();
CodeSpec Fluoroscopy();
CodeSpec StationaryAcquisition();
CodeSpec SinglePlane();
CodeSpec PlaneA();
CodeSpec PlaneB();
CodeSpec ReferencePoint15cm();  // 113860
CodeSpec ReferencePoint30cm();  // 113861

struct FixtureFilter {
  CodeSpec type{"113653", "DCM", "Flat filter"};
  CodeSpec material;
  std::optional<Num> minimum;
  std::optional<Num> maximum;
};

struct FixtureEvent {
  std::string uid;
  std::string dateTime = "20240131101530";
  CodeSpec type = Fluoroscopy();
  CodeSpec plane = SinglePlane();
  std::string protocol = "Abdomen";
  std::optional<Num> kvp;
  std::vector<FixtureFilter> filters;
  std::optional<Num> fieldHeight, fieldWidth, fieldArea;
  std::optional<Num> sourceToDetector, sourceToIsocenter, sourceToReferencePoint, sourceToTablePlane;
  std::optional<CodeSpec> referencePointCode;
  std::optional<std::string> referencePointText;
  std::optional<Num> doseRp, dap;
};

struct FixtureTotals {
  CodeSpec plane = SinglePlane();
  std::optional<Num> dapTotal, doseRpTotal;
  std::optional<CodeSpec> referencePointCode;
};

struct FixtureReport {
  std::string manufacturer = "ACME Medical";
  std::string model = "Angio One";
  std::string observerUid = "1.2.826.0.1.3680043.10.543.1";
  bool observerContext = true;  // false: the device only in the equipment module
  std::vector<FixtureTotals> totals;
  std::vector<FixtureEvent> events;
};

// Changes to the written dataset, applied to every content item with the concept code, within the
// given event (1-based; 0 = anywhere in the document).
enum class EditKind { RemoveRelationshipType, EmptyTextValue, UnitScheme, RemoveUnit };
struct Edit {
  EditKind kind;
  std::string conceptCode;
  int eventNumber = 0;
  std::string text;  // the scheme for UnitScheme
};

// A typical event of an interventional system: 80 kV, Cu 0.3 mm, 120 x 100 mm at a 1000 mm SID,
// reference point 15 cm from the isocentre at 600 mm, 1 mGy, given in mm, Gy and Gy.m2.
FixtureEvent TypicalEvent(const std::string& uid);

// Writes the report; returns an empty string or what went wrong.
std::string WriteDoseReport(const FixtureReport& report, const std::filesystem::path& path,
                            const std::vector<Edit>& edits = {});

// Other DICOM objects: a small secondary-capture image, and an SR that is not a dose report.
std::string WriteImage(const std::filesystem::path& path);
std::string WriteBasicTextReport(const std::filesystem::path& path);
// An Enhanced SR whose root is not the dose report.
std::string WriteEnhancedReportOtherTitle(const std::filesystem::path& path);

// A fresh folder under the system's temporary folder, removed when the object goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::filesystem::path operator/(const std::string& name) const { return m_path / name; }
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

}  // namespace dbsf::rdsr::testing
