/*
 * Turns plain fixture descriptions into DICOM files on disk. A report passes through three stages:
 * TreeWriter fills a DSRDocument's content tree, the document is written into a dataset, and
 * ApplyEdits walks that dataset before Save stores it. TreeWriter keeps a cursor in the tree plus
 * a flag for a container just opened, so the order of its calls is the order and nesting of the
 * content items. Failures come back as text, and an empty string means the file was saved. The
 * other writers make files that are not dose reports, and TempFolder gives tests a place to put
 * them all.
 */
#include "RdsrFixtures.h"

#include <atomic>
#include <random>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmsr/dsrdoc.h>
#include <unistd.h>

namespace dbsf::rdsr::testing {

CodeSpec Copper() { return {"C-127F9", "SRT", "Copper or copper compound"}; }
CodeSpec Aluminium() { return {"C-120F9", "SRT", "Aluminum or aluminum compound"}; }
CodeSpec Molybdenum() { return {"C-150F9", "SRT", "Molybdenum or molybdenum compound"}; }
CodeSpec Fluoroscopy() { return {"P5-06000", "SRT", "Fluoroscopy"}; }
CodeSpec StationaryAcquisition() { return {"113611", "DCM", "Stationary Acquisition"}; }
CodeSpec SinglePlane() { return {"113622", "DCM", "Single Plane"}; }
CodeSpec PlaneA() { return {"113620", "DCM", "Plane A"}; }
CodeSpec PlaneB() { return {"113621", "DCM", "Plane B"}; }
CodeSpec ReferencePoint15cm() { return {"113860", "DCM", "15cm from Isocenter toward Source"}; }
CodeSpec ReferencePoint30cm() { return {"113861", "DCM", "30cm in Front of Image Input Surface"}; }

// Leaves fieldArea, sourceToTablePlane and referencePointText unset, so the report gets no items
// for them. A test that needs one sets it on the returned copy.
FixtureEvent TypicalEvent(const std::string& uid) {
  FixtureEvent e;
  e.uid = uid;
  e.kvp = Num{"80", "kV"};
  // The braces follow the member order of FixtureFilter: type, material, minimum, maximum. Equal
  // minimum and maximum describe a filter of uniform thickness.
  e.filters.push_back({{"113653", "DCM", "Flat filter"}, Copper(), Num{"0.3", "mm"}, Num{"0.3", "mm"}});
  e.fieldHeight = Num{"100", "mm"};
  e.fieldWidth = Num{"120", "mm"};
  e.sourceToDetector = Num{"1000", "mm"};
  e.sourceToIsocenter = Num{"750", "mm"};
  e.sourceToReferencePoint = Num{"600", "mm"};
  e.referencePointCode = ReferencePoint15cm();
  e.doseRp = Num{"0.001", "Gy"};
  e.dap = Num{"0.00001", "Gy.m2"};
  return e;
}

namespace {

// The closing OFFalse turns off DCMTK's check of the code, so a test can also store a code that
// the check would refuse.
DSRCodedEntryValue Coded(const CodeSpec& c) {
  return DSRCodedEntryValue(c.value.c_str(), c.scheme.c_str(), c.meaning.c_str(), DSRTypes::CVT_auto, OFFalse);
}

// Adds content items in document order: each Add after the previous item, or as the first child of
// the container opened last.
class TreeWriter {
 public:
  // Holds only a reference, so the document that owns the tree must outlive the writer.
  explicit TreeWriter(DSRDocumentTree& tree) : m_tree(tree) {}

  // Places one item and names it, leaving the cursor on it so that Code, Text and Number can set
  // its value next. The flag is cleared whether or not the item was accepted, so it affects one
  // call only.
  void Add(DSRTypes::E_RelationshipType relationship, DSRTypes::E_ValueType type, const CodeSpec& conceptName) {
    const size_t id = m_tree.addContentItem(relationship, type, m_below ? DSRTypes::AM_belowCurrent : DSRTypes::AM_afterCurrent);
    m_below = false;
    // DCMTK returns 0 when the item is not allowed at this place. The cursor then does not stand
    // on a new item, so the name must not be set here. The message is collected and the caller
    // goes on, which lets one run list several refused items.
    if (id == 0) {
      m_error += "cannot add " + conceptName.meaning + "; ";
      return;
    }
    m_tree.getCurrentContentItem().setConceptName(Coded(conceptName), OFFalse);
  }
  // Moves nothing yet: it only makes the next Add go below the current item instead of after it.
  void Open() { m_below = true; }
  void Close() {
    // If the flag is still set, nothing was added since Open and the cursor is still on the
    // container itself, so goUp would climb one level too far. Otherwise the cursor is on the last
    // child and goUp brings it back to the container, making the next item its sibling.
    if (m_below) {
      m_below = false;  // an empty container
    } else {
      m_tree.goUp();
    }
  }
  void Container(DSRTypes::E_RelationshipType relationship, const CodeSpec& conceptName) {
    Add(relationship, DSRTypes::VT_Container, conceptName);
    Open();
  }
  void Code(DSRTypes::E_RelationshipType relationship, const CodeSpec& conceptName, const CodeSpec& value) {
    Add(relationship, DSRTypes::VT_Code, conceptName);
    m_tree.getCurrentContentItem().setCodeValue(Coded(value), OFFalse);
  }
  // The type can be changed because UID references and date-times are also stored through
  // setStringValue; the default is a plain text item.
  void Text(DSRTypes::E_RelationshipType relationship, const CodeSpec& conceptName, const std::string& value,
            DSRTypes::E_ValueType type = DSRTypes::VT_Text) {
    Add(relationship, type, conceptName);
    m_tree.getCurrentContentItem().setStringValue(value.c_str(), OFFalse);
  }
  void Number(const CodeSpec& conceptName, const std::optional<Num>& num) {
    // An absent number writes no item at all and leaves the below flag alone, so the next item
    // that is present still becomes the container's first child.
    if (!num) return;
    Add(DSRTypes::RT_contains, DSRTypes::VT_Num, conceptName);
    // The unit code serves as its own meaning, so "mm" is stored as code mm, scheme UCUM, meaning
    // mm.
    const DSRCodedEntryValue unit(num->unit.c_str(), "UCUM", num->unit.c_str(), DSRTypes::CVT_auto, OFFalse);
    m_tree.getCurrentContentItem().setNumericValue(DSRNumericMeasurementValue(num->value.c_str(), unit, OFFalse), OFFalse);
  }
  // Must be checked before the document is written: after a refused Add the value setters still
  // run, on whatever item is current, so a tree with errors is not the one described.
  const std::string& Error() const { return m_error; }

 private:
  DSRDocumentTree& m_tree;
  bool m_below = false;
  std::string m_error;
};

CodeSpec Dcm(const char* value, const char* meaning) { return {value, "DCM", meaning}; }

// Gives the code value alone, without its scheme, or an empty string when the item has no concept
// name.
std::string ConceptOf(DcmItem& item) {
  DcmItem* conceptName = nullptr;
  OFString value;
  if (item.findAndGetSequenceItem(DCM_ConceptNameCodeSequence, conceptName, 0).good() && conceptName) {
    conceptName->findAndGetOFString(DCM_CodeValue, value);
  }
  return value.c_str();
}

// Changes this item only, not its children. The unit edits go down through the first Measured
// Value item, so an item without one, such as a text or a code, is left as it was.
void ApplyEdit(DcmItem& item, const Edit& edit) {
  DcmItem* measured = nullptr;
  DcmItem* unit = nullptr;
  switch (edit.kind) {
    case EditKind::RemoveRelationshipType: item.findAndDeleteElement(DCM_RelationshipType); break;
    // The element stays in the item with zero length, which is different from a missing Text
    // Value.
    case EditKind::EmptyTextValue: item.putAndInsertString(DCM_TextValue, ""); break;
    case EditKind::UnitScheme:
      if (item.findAndGetSequenceItem(DCM_MeasuredValueSequence, measured, 0).good() &&
          measured->findAndGetSequenceItem(DCM_MeasurementUnitsCodeSequence, unit, 0).good()) {
        unit->putAndInsertString(DCM_CodingSchemeDesignator, edit.text.c_str());
      }
      break;
    case EditKind::RemoveUnit:
      if (item.findAndGetSequenceItem(DCM_MeasuredValueSequence, measured, 0).good()) {
        measured->findAndDeleteElement(DCM_MeasurementUnitsCodeSequence);
      }
      break;
  }
}

// Walks the content depth first. The event is passed by value, so it holds for one subtree, while
// eventCount is a reference shared by the whole walk. With two events and an edit of 113733 in
// event 2, the first container gets number 1 and its KVP does not match; the second gets 2 and its
// KVP is changed. Only children are compared with the edits, so the root's own title cannot be
// edited.
void ApplyEdits(DcmItem& item, int event, int& eventCount, const std::vector<Edit>& edits) {
  DcmSequenceOfItems* content = nullptr;
  // An item without a content sequence is a leaf, and this ends the recursion.
  if (item.findAndGetSequence(DCM_ContentSequence, content).bad() || content == nullptr) return;
  for (unsigned long i = 0; i < content->card(); ++i) {
    DcmItem* child = content->getItem(i);
    const std::string conceptName = ConceptOf(*child);
    int childEvent = event;
    // The container takes its new number before the edits are compared, so an edit for event 1 can
    // also address that event's container itself.
    if (conceptName == "113706") childEvent = ++eventCount;
    for (const Edit& edit : edits) {
      if (edit.conceptCode == conceptName && (edit.eventNumber == 0 || edit.eventNumber == childEvent)) ApplyEdit(*child, edit);
    }
    ApplyEdits(*child, childEvent, eventCount, edits);
  }
}

std::string Save(DcmFileFormat& file, const std::filesystem::path& path) {
  const OFCondition status = file.saveFile(path.c_str(), EXS_LittleEndianExplicit);
  return status.good() ? "" : std::string("cannot save: ") + status.text();
}

}  // namespace

// The order of the steps matters: the tree must be complete and free of errors before it is
// written, and the edits need the written dataset.
std::string WriteDoseReport(const FixtureReport& report, const std::filesystem::path& path,
                            const std::vector<Edit>& edits) {
  using T = DSRTypes;
  DSRDocument document(T::DT_XRayRadiationDoseSR);
  document.setPatientName("Fixture^Test");
  document.setPatientID("FIXTURE");
  document.setManufacturer(report.manufacturer.c_str());
  document.setManufacturerModelName(report.model.c_str());
  document.setDeviceSerialNumber("SN-0001");
  document.setSoftwareVersions("1.0");
  document.completeDocument();
  TreeWriter w(document.getTree());
  w.Add(T::RT_isRoot, T::VT_Container, Dcm("113701", "X-Ray Radiation Dose Report"));
  w.Open();
  w.Code(T::RT_hasConceptMod, Dcm("121058", "Procedure reported"), {"113704", "DCM", "Projection X-Ray"});
  if (report.observerContext) {
    w.Code(T::RT_hasObsContext, Dcm("121005", "Observer Type"), Dcm("121007", "Device"));
    w.Text(T::RT_hasObsContext, Dcm("121012", "Device Observer UID"), report.observerUid, T::VT_UIDRef);
    w.Text(T::RT_hasObsContext, Dcm("121013", "Device Observer Manufacturer"), report.manufacturer);
    w.Text(T::RT_hasObsContext, Dcm("121015", "Device Observer Model Name"), report.model);
  }
  // The default event time, 20240131101530, is 30 seconds after this start.
  w.Text(T::RT_hasObsContext, Dcm("113809", "Start of X-ray Irradiation"), "20240131101500", T::VT_DateTime);
  for (const FixtureTotals& totals : report.totals) {
    w.Container(T::RT_contains, Dcm("113702", "Accumulated X-Ray Dose Data"));
    w.Code(T::RT_hasConceptMod, Dcm("113764", "Acquisition Plane"), totals.plane);
    w.Number(Dcm("113722", "Dose Area Product Total"), totals.dapTotal);
    w.Number(Dcm("113725", "Dose (RP) Total"), totals.doseRpTotal);
    if (totals.referencePointCode) {
      w.Code(T::RT_contains, Dcm("113780", "Reference Point Definition"), *totals.referencePointCode);
    }
    w.Close();
  }
  for (const FixtureEvent& e : report.events) {
    w.Container(T::RT_contains, Dcm("113706", "Irradiation Event X-Ray Data"));
    w.Code(T::RT_hasConceptMod, Dcm("113764", "Acquisition Plane"), e.plane);
    w.Text(T::RT_contains, Dcm("113769", "Irradiation Event UID"), e.uid, T::VT_UIDRef);
    w.Text(T::RT_contains, Dcm("111526", "DateTime Started"), e.dateTime, T::VT_DateTime);
    w.Code(T::RT_contains, Dcm("113721", "Irradiation Event Type"), e.type);
    w.Text(T::RT_contains, Dcm("125203", "Acquisition Protocol"), e.protocol);
    // The two forms are independent: with both set, the event gets two items with the same
    // concept, one coded and one text.
    if (e.referencePointCode) w.Code(T::RT_contains, Dcm("113780", "Reference Point Definition"), *e.referencePointCode);
    if (e.referencePointText) w.Text(T::RT_contains, Dcm("113780", "Reference Point Definition"), *e.referencePointText);
    w.Number(Dcm("113738", "Dose (RP)"), e.doseRp);
    w.Number(Dcm("122130", "Dose Area Product"), e.dap);
    // Each filter gets its own container. Close returns to that container's level, so the next
    // filter or the KVP follows it inside the event.
    for (const FixtureFilter& f : e.filters) {
      w.Container(T::RT_contains, Dcm("113771", "X-Ray Filters"));
      w.Code(T::RT_contains, Dcm("113772", "X-Ray Filter Type"), f.type);
      w.Code(T::RT_contains, Dcm("113757", "X-Ray Filter Material"), f.material);
      w.Number(Dcm("113758", "X-Ray Filter Thickness Minimum"), f.minimum);
      w.Number(Dcm("113773", "X-Ray Filter Thickness Maximum"), f.maximum);
      w.Close();
    }
    w.Number(Dcm("113733", "KVP"), e.kvp);
    w.Number(Dcm("113790", "Collimated Field Area"), e.fieldArea);
    w.Number(Dcm("113788", "Collimated Field Height"), e.fieldHeight);
    w.Number(Dcm("113789", "Collimated Field Width"), e.fieldWidth);
    w.Number(Dcm("113750", "Distance Source to Detector"), e.sourceToDetector);
    w.Number(Dcm("113748", "Distance Source to Isocenter"), e.sourceToIsocenter);
    w.Number(Dcm("113737", "Distance Source to Reference Point"), e.sourceToReferencePoint);
    w.Number(Dcm("113792", "Distance Source to Table Plane"), e.sourceToTablePlane);
    w.Close();
  }
  if (!w.Error().empty()) return w.Error();
  DcmFileFormat file;
  const OFCondition status = document.write(*file.getDataset());
  if (status.bad()) return std::string("cannot write the document: ") + status.text();
  int eventCount = 0;
  // Starts with event 0, meaning outside any event, and a count of 0, so that the first
  // irradiation event becomes number 1.
  ApplyEdits(*file.getDataset(), 0, eventCount, edits);
  return Save(file, path);
}

std::string WriteImage(const std::filesystem::path& path) {
  DcmFileFormat file;
  DcmDataset& d = *file.getDataset();
  // A DICOM UID has at most 64 characters, so it fits with its terminating zero.
  char uid[100];
  d.putAndInsertString(DCM_SOPClassUID, UID_SecondaryCaptureImageStorage);
  d.putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT));
  d.putAndInsertString(DCM_Modality, "OT");
  d.putAndInsertUint16(DCM_Rows, 4);
  d.putAndInsertUint16(DCM_Columns, 4);
  d.putAndInsertUint16(DCM_BitsAllocated, 8);
  d.putAndInsertUint16(DCM_BitsStored, 8);
  d.putAndInsertUint16(DCM_HighBit, 7);
  d.putAndInsertUint16(DCM_PixelRepresentation, 0);
  d.putAndInsertUint16(DCM_SamplesPerPixel, 1);
  d.putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
  // 4 rows of 4 one-byte samples make 16 bytes, each 16 times its index. The array must change
  // with Rows, Columns or BitsAllocated.
  const Uint8 pixels[16] = {0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 240};
  d.putAndInsertUint8Array(DCM_PixelData, pixels, 16);
  return Save(file, path);
}

// Gives a well-formed structured report of another document type, with a title from another coding
// scheme and no numeric items.
std::string WriteBasicTextReport(const std::filesystem::path& path) {
  DSRDocument document(DSRTypes::DT_BasicTextSR);
  document.setPatientName("Fixture^Test");
  TreeWriter w(document.getTree());
  w.Add(DSRTypes::RT_isRoot, DSRTypes::VT_Container, {"11528-7", "LN", "Radiology Report"});
  w.Open();
  w.Text(DSRTypes::RT_contains, {"121071", "DCM", "Finding"}, "No abnormality.");
  w.Close();
  if (!w.Error().empty()) return w.Error();
  DcmFileFormat file;
  const OFCondition status = document.write(*file.getDataset());
  if (status.bad()) return std::string("cannot write the document: ") + status.text();
  return Save(file, path);
}

std::string WriteEnhancedReportOtherTitle(const std::filesystem::path& path) {
  DSRDocument document(DSRTypes::DT_EnhancedSR);
  document.setPatientName("Fixture^Test");
  TreeWriter w(document.getTree());
  w.Add(DSRTypes::RT_isRoot, DSRTypes::VT_Container, {"18748-4", "LN", "Diagnostic Imaging Report"});
  w.Open();
  // This is the concept code that dose report events use for KVP, here directly under a different
  // root, so finding the code alone does not identify a dose report.
  w.Number({"113733", "DCM", "KVP"}, Num{"80", "kV"});
  w.Close();
  if (!w.Error().empty()) return w.Error();
  DcmFileFormat file;
  const OFCondition status = document.write(*file.getDataset());
  if (status.bad()) return std::string("cannot write the document: ") + status.text();
  return Save(file, path);
}

// The process id separates test programs running at once, the atomic counter separates folders
// within one process, and the random number guards against leftovers from an earlier process with
// the same id. The name has to be unique because create_directories accepts an existing folder
// without complaint.
TempFolder::TempFolder() {
  static std::atomic<int> counter{0};
  std::random_device random;
  m_path = std::filesystem::temp_directory_path() /
           ("dbsf-rdsr-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + std::to_string(random()));
  std::filesystem::create_directories(m_path);
}

TempFolder::~TempFolder() {
  // The error_code overload keeps a failed removal from throwing, which would end the program
  // because destructors are noexcept by default.
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

}  // namespace dbsf::rdsr::testing
