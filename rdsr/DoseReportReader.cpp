// The DCMTK side of ReadDoseReport: the cheap checks, the tolerant load, and the walk of the tree.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <optional>

#include <pthread.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcbytstr.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcistrmb.h>
#include <dcmtk/dcmdata/dcistrmf.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcvrut.h>
#include <dcmtk/dcmsr/dsrcodtn.h>
#include <dcmtk/dcmsr/dsrcontn.h>
#include <dcmtk/dcmsr/dsrdncsr.h>
#include <dcmtk/dcmsr/dsrdoc.h>
#include <dcmtk/dcmsr/dsrdoctr.h>
#include <dcmtk/dcmsr/dsrdtitn.h>
#include <dcmtk/dcmsr/dsrnumtn.h>
#include <dcmtk/dcmsr/dsrtextn.h>
#include <dcmtk/dcmsr/dsruidtn.h>
#include <dcmtk/oflog/oflog.h>
#include <dcmtk/oflog/spi/logevent.h>

#include "DoseReport.h"
#include "NumberText.h"
#include "Units.h"

namespace dbsf::rdsr {
namespace {

// ---- DCMTK's messages during a read -------------------------------------------------------------

// DCMTK reports what it tolerates through its logger. During a read the messages go to the
// reading thread's list (they become DoseReport::tolerated or part of an error); at other times
// they are dropped, so that DCMTK never writes to the program's stderr.
thread_local std::vector<std::string>* t_messages = nullptr;

// While DCMTK reads the n-th top-level content item on its own (ReadItemByItem), that item is the
// first below the root: its messages name positions "1.1", "1.1.3". They are given the item's place
// in the whole document ("1.n", "1.n.3"), as a reading of the whole file gives them; for a part of a
// large item, whose first content item is the item's (skipped + 1)-th, "1.1.3" is "1.n.(skipped + 3)".
thread_local int t_itemNumber = 0;
thread_local std::size_t t_childrenSkipped = 0;

class ItemPositionScope {
 public:
  ItemPositionScope(int item, std::size_t childrenSkipped) {
    t_itemNumber = item;
    t_childrenSkipped = childrenSkipped;
  }
  ~ItemPositionScope() {
    t_itemNumber = 0;
    t_childrenSkipped = 0;
  }
  ItemPositionScope(const ItemPositionScope&) = delete;
  ItemPositionScope& operator=(const ItemPositionScope&) = delete;
};

std::string AtItemPosition(std::string message, int item, std::size_t childrenSkipped) {
  if (item <= 1 && childrenSkipped == 0) return message;
  const std::string first = "\"1.1";
  for (std::size_t at = message.find(first); at != std::string::npos; at = message.find(first, at + 1)) {
    std::size_t after = at + first.size();
    if (after >= message.size() || (message[after] != '"' && message[after] != '.')) continue;
    std::string replacement = "\"1." + std::to_string(item);
    if (message[after] == '.' && childrenSkipped > 0) {
      std::size_t digits = after + 1;
      while (digits < message.size() && std::isdigit(static_cast<unsigned char>(message[digits]))) ++digits;
      if (digits == after + 1) continue;
      replacement += "." + std::to_string(std::stoull(message.substr(after + 1, digits - after - 1)) + childrenSkipped);
      after = digits;
    }
    message.replace(at, after - at, replacement);
    at += replacement.size() - 1;
  }
  return message;
}

// A report with the same fault in every event would give one message per content item; the first
// ones say what it is.
constexpr std::size_t kMaximumMessages = 20;

class CollectingAppender : public dcmtk::log4cplus::Appender {
 public:
  ~CollectingAppender() override { destructorImpl(); }
  void close() override {}

 protected:
  void append(const dcmtk::log4cplus::spi::InternalLoggingEvent& event) override {
    if (t_messages == nullptr || event.getLogLevel() < dcmtk::log4cplus::WARN_LOG_LEVEL) return;
    std::string message = AtItemPosition(event.getMessage().c_str(), t_itemNumber, t_childrenSkipped);
    if (t_messages->size() > kMaximumMessages) return;
    if (t_messages->size() == kMaximumMessages) {
      t_messages->push_back("(further messages left out)");
      return;
    }
    if (std::find(t_messages->begin(), t_messages->end(), message) == t_messages->end()) {
      t_messages->push_back(std::move(message));
    }
  }
};

void RouteDcmtkMessages() {
  static std::once_flag once;
  std::call_once(once, [] {
    OFLogger logger = OFLog::getLogger("dcmtk");
    logger.setAdditivity(false);
    logger.setLogLevel(dcmtk::log4cplus::WARN_LOG_LEVEL);
    logger.addAppender(dcmtk::log4cplus::SharedAppenderPtr(new CollectingAppender));
  });
}

class MessageScope {
 public:
  explicit MessageScope(std::vector<std::string>& messages) : m_previous(t_messages) {
    RouteDcmtkMessages();
    t_messages = &messages;
  }
  ~MessageScope() { t_messages = m_previous; }
  MessageScope(const MessageScope&) = delete;
  MessageScope& operator=(const MessageScope&) = delete;

 private:
  std::vector<std::string>* m_previous;
};

std::string Joined(const std::vector<std::string>& messages) {
  std::string text;
  for (const std::string& m : messages) {
    text += (text.empty() ? "" : "; ") + m;
  }
  return text;
}

// ---- Concept codes (DCM unless said) -------------------------------------------------------------

namespace code {
constexpr const char* kDoseReport = "113701";
constexpr const char* kAccumulated = "113702";
constexpr const char* kEvent = "113706";
constexpr const char* kCtAcquisition = "113819";
constexpr const char* kProcedureReported = "121058";
constexpr const char* kDeviceObserverUid = "121012";
constexpr const char* kDeviceObserverManufacturer = "121013";
constexpr const char* kDeviceObserverModel = "121015";
constexpr const char* kDeviceObserverSerial = "121016";
constexpr const char* kAcquisitionPlane = "113764";
constexpr const char* kPlaneSingle = "113622";
constexpr const char* kPlaneA = "113620";
constexpr const char* kPlaneB = "113621";
constexpr const char* kEventUid = "113769";
constexpr const char* kDateTimeStarted = "111526";
constexpr const char* kEventType = "113721";
constexpr const char* kProtocol = "125203";
constexpr const char* kKvp = "113733";
constexpr const char* kFilters = "113771";
constexpr const char* kFilterType = "113772";
constexpr const char* kFilterMaterial = "113757";
constexpr const char* kFilterMinimum = "113758";
constexpr const char* kFilterMaximum = "113773";
constexpr const char* kFieldArea = "113790";
constexpr const char* kFieldHeight = "113788";
constexpr const char* kFieldWidth = "113789";
constexpr const char* kSourceToDetector = "113750";
constexpr const char* kSourceToIsocenter = "113748";
constexpr const char* kSourceToReferencePoint = "113737";
constexpr const char* kSourceToTablePlane = "113792";
constexpr const char* kReferencePointDefinition = "113780";
constexpr const char* kReferencePoint15cm = "113860";
constexpr const char* kReferencePoint30cm = "113861";
constexpr const char* kDoseRp = "113738";
constexpr const char* kDap = "122130";
constexpr const char* kDapTotal = "113722";
constexpr const char* kDoseRpTotal = "113725";
constexpr const char* kPrimaryAngle = "112011";
constexpr const char* kSecondaryAngle = "112012";
constexpr const char* kTableLongitudinal = "113751";
constexpr const char* kTableLateral = "113752";
constexpr const char* kTableHeight = "113753";
constexpr const char* kTableHeadTilt = "113754";
constexpr const char* kTableHorizontalRotation = "113755";
constexpr const char* kTableCradleTilt = "113756";
constexpr const char* kPatientOrientation = "113743";
constexpr const char* kPatientOrientationModifier = "113744";
constexpr const char* kPatientTableRelationship = "113745";
}  // namespace code

// Copper and aluminium: the SNOMED RT codes of the X-ray filter material context group, else the
// code meaning ("Copper or copper compound", "Aluminum", "Al"), which also covers SNOMED CT codes.
FilterMaterial MaterialOf(const std::string& value, const std::string& meaning) {
  if (value == "C-127F9") return FilterMaterial::Copper;
  if (value == "C-120F9") return FilterMaterial::Aluminium;
  std::string m;
  for (char c : meaning) m += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Whole meanings only: "Copperhead alloy" is no copper, "Aluminum oxide" no aluminium.
  for (const char* copper : {"cu", "copper", "copper or copper compound"}) {
    if (m == copper) return FilterMaterial::Copper;
  }
  for (const char* aluminium : {"al", "aluminum", "aluminium", "aluminum or aluminum compound",
                                "aluminium or aluminium compound"}) {
    if (m == aluminium) return FilterMaterial::Aluminium;
  }
  return FilterMaterial::Other;
}

std::string CodeText(const DSRCodedEntryValue& entry) {
  std::string text = entry.getCodeValue().c_str();
  if (!entry.getCodingSchemeDesignator().empty()) text += std::string(" (") + entry.getCodingSchemeDesignator().c_str() + ")";
  if (!entry.getCodeMeaning().empty()) text += std::string(" ") + entry.getCodeMeaning().c_str();
  return text;
}

std::string ConceptText(const DSRDocumentTreeNode& node) {
  const DSRCodedEntryValue& conceptName = node.getConceptName();
  if (!conceptName.getCodeMeaning().empty()) return conceptName.getCodeMeaning().c_str();
  return conceptName.getCodeValue().c_str();
}

bool IsConcept(const DSRDocumentTreeNode& node, const char* value) {
  return node.getConceptName().getCodeValue() == value;
}

// A reference point definition written as free text, for comparison: lower case, without blanks
// ("15cm from Isocenter toward Source" and "15 cm from isocenter toward source" are the same).
std::string Normalised(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != ' ' && c != '\t') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// ---- The walk -------------------------------------------------------------------------------------

// The children in document order (the node's own links are protected; its tree-node base's are not).
template <class F>
void ForEachChild(const DSRDocumentTreeNode& node, F&& visit) {
  for (const DSRTreeNode* child = static_cast<const DSRTreeNode&>(node).getDown(); child != nullptr;
       child = child->getNext()) {
    visit(static_cast<const DSRDocumentTreeNode&>(*child));
  }
}

// A decimal string (DS) value: padded with blanks, then one number by the data-file token rule.
std::optional<double> ParseNumber(const std::string& text) {
  const std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return std::nullopt;
  return ParseDataToken(std::string_view(text).substr(begin, text.find_last_not_of(' ') + 1 - begin));
}

// A Numeric Value is one decimal string; DCMTK's tree keeps only the first of several ("80\\90"
// read as 80). Each one holding more than one is made one text (UT keeps the backslash), which the
// reading then refuses by the number rule and flags with the whole value.
void KeepMultipleNumericValuesWhole(DcmItem& dataset) {
  // Element by element through the containers' own lists, each step O(1): DcmItem::search from a
  // stack seeks from the start of each list again, quadratic in an event of 100 000 items.
  std::vector<std::pair<DcmItem*, OFString>> several;
  std::vector<DcmObject*> containers = {&dataset};
  while (!containers.empty()) {
    DcmObject* container = containers.back();
    containers.pop_back();
    const bool isItem = container->ident() != EVR_SQ;
    for (DcmObject* child = container->nextInContainer(nullptr); child != nullptr;
         child = container->nextInContainer(child)) {
      if (child->ident() == EVR_SQ || child->ident() == EVR_item) {
        containers.push_back(child);
        continue;
      }
      if (!isItem || child->getTag() != DCM_NumericValue) continue;
      auto* element = dynamic_cast<DcmElement*>(child);
      OFString whole;
      if (element != nullptr && element->getVM() > 1 && element->getOFStringArray(whole).good()) {
        several.emplace_back(static_cast<DcmItem*>(container), whole);
      }
    }
  }
  for (auto& [item, whole] : several) {
    auto* text = new DcmUnlimitedText(DcmTag(DCM_NumericValue, EVR_UT));
    text->putOFStringArray(whole);
    if (item->insert(text, OFTrue).bad()) delete text;
  }
}

class Walker {
 public:
  explicit Walker(std::vector<Flag>& flags) : m_flags(flags) {}

  // The quirks every content item can carry, whatever it is.
  void CheckItem(const DSRDocumentTreeNode& node) {
    const DSRTypes::E_RelationshipType relationship = node.getRelationshipType();
    if (relationship == DSRTypes::RT_unknown || relationship == DSRTypes::RT_invalid) {
      AddOnce(FlagCode::RelationshipTypeMissing, ConceptText(node));
    }
    if (node.getValueType() == DSRTypes::VT_Text) {
      const auto& text = static_cast<const DSRTextTreeNode&>(node);
      if (text.getValue().empty()) AddOnce(FlagCode::EmptyText, ConceptText(node));
    }
  }

  std::optional<double> Number(const DSRDocumentTreeNode& node, QuantityKind kind) {
    if (node.getValueType() != DSRTypes::VT_Num) {
      m_flags.push_back({FlagCode::NotANumber, ConceptText(node) + " is not a numeric item; not used"});
      return std::nullopt;
    }
    const auto& num = static_cast<const DSRNumTreeNode&>(node);
    const std::string name = ConceptText(node);
    const std::optional<double> value = ParseNumber(num.getNumericValue().c_str());
    if (!value) {
      m_flags.push_back({num.getNumericValue().empty() ? FlagCode::ValueMissing : FlagCode::ValueUnreadable,
                         name + (num.getNumericValue().empty() ? " has no value"
                                                               : " = '" + std::string(num.getNumericValue().c_str()) + "'") +
                             "; not used"});
      return std::nullopt;
    }
    const DSRCodedEntryValue& unit = num.getMeasurementUnit();
    const std::string unitCode = unit.getCodeValue().c_str();
    const std::string scheme = unit.getCodingSchemeDesignator().c_str();
    if (unitCode.empty()) {
      m_flags.push_back({FlagCode::UnitMissing, name + " without a unit; not used"});
      return std::nullopt;
    }
    if (scheme == "UCM") {
      AddOnce(FlagCode::UcumSchemeMisspelt, "unit coding scheme 'UCM' read as 'UCUM'");
    } else if (scheme != "UCUM") {
      AddOnce(FlagCode::UnitSchemeUnexpected, "unit coding scheme '" + scheme + "' read as 'UCUM'");
    }
    const std::optional<double> factor = FactorToInternal(kind, unitCode);
    if (!factor) {
      m_flags.push_back({FlagCode::UnitUnexpected, name + " in '" + unitCode + "', expected a unit convertible to " +
                                                InternalUnitOf(kind) + "; not used"});
      return std::nullopt;
    }
    if (!IsUcumSpelling(kind, unitCode)) {
      AddOnce(FlagCode::UnitSpelling, "'" + unitCode + "' read as " + name + " in " + InternalUnitOf(kind) + " x " + MessageNumber(*factor));
    }
    // A number near the top of the double range can pass the token rule and overflow in the unit.
    const double converted = *value * *factor;
    if (!std::isfinite(converted)) {
      m_flags.push_back({FlagCode::ValueOutOfRange, name + " = '" + std::string(num.getNumericValue().c_str()) + "' " +
                                                   unitCode + " is beyond the range of numbers; not used"});
      return std::nullopt;
    }
    return converted;
  }

  static std::string Text(const DSRDocumentTreeNode& node) {
    switch (node.getValueType()) {
      case DSRTypes::VT_Text: return static_cast<const DSRTextTreeNode&>(node).getValue().c_str();
      case DSRTypes::VT_UIDRef: return static_cast<const DSRUIDRefTreeNode&>(node).getValue().c_str();
      case DSRTypes::VT_DateTime: return static_cast<const DSRDateTimeTreeNode&>(node).getValue().c_str();
      case DSRTypes::VT_Code: {
        const auto& c = static_cast<const DSRCodeTreeNode&>(node);
        return (c.getCodeMeaning().empty() ? c.getCodeValue() : c.getCodeMeaning()).c_str();
      }
      default: return "";
    }
  }

  static const DSRCodeTreeNode* Code(const DSRDocumentTreeNode& node) {
    return node.getValueType() == DSRTypes::VT_Code ? &static_cast<const DSRCodeTreeNode&>(node) : nullptr;
  }

  static Plane PlaneOf(const DSRDocumentTreeNode& node) {
    if (const DSRCodeTreeNode* c = Code(node)) {
      if (c->getCodeValue() == code::kPlaneSingle) return Plane::Single;
      if (c->getCodeValue() == code::kPlaneA) return Plane::A;
      if (c->getCodeValue() == code::kPlaneB) return Plane::B;
    }
    return Plane::Unknown;
  }

  void ReferencePoint(const DSRDocumentTreeNode& node, ReferencePointDefinition& definition, std::string& text) {
    if (const DSRCodeTreeNode* c = Code(node)) {
      if (c->getCodeValue() == code::kReferencePoint15cm) {
        definition = ReferencePointDefinition::FromIsocenter15cm;
      } else if (c->getCodeValue() == code::kReferencePoint30cm) {
        definition = ReferencePointDefinition::InFrontOfInputSurface30cm;
      } else {
        definition = ReferencePointDefinition::Other;
        text = CodeText(*c);
      }
      return;
    }
    // Some systems write the definition as text. The two defined meanings are recognised as such.
    text = Text(node);
    const std::string normal = Normalised(text);
    if (normal == Normalised(ReferencePointName(ReferencePointDefinition::FromIsocenter15cm))) {
      definition = ReferencePointDefinition::FromIsocenter15cm;
      m_flags.push_back({FlagCode::ReferencePointAsText, "'" + text + "' read as code 113860"});
    } else if (normal == Normalised(ReferencePointName(ReferencePointDefinition::InFrontOfInputSurface30cm))) {
      definition = ReferencePointDefinition::InFrontOfInputSurface30cm;
      m_flags.push_back({FlagCode::ReferencePointAsText, "'" + text + "' read as code 113861"});
    } else {
      definition = text.empty() ? ReferencePointDefinition::NotGiven : ReferencePointDefinition::Other;
    }
  }

  // One flag of the code for the whole container, listing each distinct detail once: the first
  // kMaximumFlagsOfAKind of them, and how many more (Finish), in time linear in the items.
  void AddOnce(FlagCode codeText, const std::string& detail) {
    auto [once, isNew] = m_once.try_emplace(codeText);
    if (isNew) {
      once->second.index = m_flags.size();
      m_flags.emplace_back(Flag{codeText, detail});  // the code is each caller's literal
      once->second.details.insert(detail);
      return;
    }
    if (once->second.details.count(detail)) return;
    if (once->second.details.size() >= kMaximumFlagsOfAKind) {
      // Beyond the shown ones a few more are remembered, so that their repeats are not counted
      // again; past those each item counts (the memory stays bounded).
      if (once->second.details.size() < 4 * kMaximumFlagsOfAKind) once->second.details.insert(detail);
      ++once->second.more;
      return;
    }
    once->second.details.insert(detail);
    m_flags[once->second.index].detail += ", " + detail;
  }

  // Says how many details AddOnce left out.
  void Finish() {
    for (const auto& [codeText, once] : m_once) {
      if (once.more > 0) m_flags[once.index].detail += " and " + std::to_string(once.more) + " more";
    }
    m_once.clear();
  }

 private:
  struct Once {
    std::size_t index = 0;
    std::set<std::string> details;
    std::size_t more = 0;
  };
  std::vector<Flag>& m_flags;
  std::map<FlagCode, Once> m_once;
};

// A value an event may carry more than once (some systems repeat the source data per pulse): the
// mean of the readings, flagged when they differ.
class Readings {
 public:
  void Add(const std::optional<double>& value) {
    if (value) m_values.push_back(*value);
  }
  std::optional<double> Value(const std::string& name, std::vector<Flag>& flags) const {
    if (m_values.empty()) return std::nullopt;
    const double count = static_cast<double>(m_values.size());
    double sum = 0.0;
    for (double v : m_values) sum += v;
    double mean = sum / count;
    if (!std::isfinite(mean)) {  // the sum overflowed; each share is finite and so is their sum
      mean = 0.0;
      for (double v : m_values) mean += v / count;
    }
    const auto [low, high] = std::minmax_element(m_values.begin(), m_values.end());
    if (*low != *high) {
      flags.push_back({FlagCode::RepeatedValues, name + " given " + std::to_string(m_values.size()) +
                                              " times with different values; their mean is used"});
    }
    return mean;
  }

 private:
  std::vector<double> m_values;
};

XRayFilter ReadFilter(const DSRDocumentTreeNode& container, Walker& walker) {
  XRayFilter filter;
  std::function<void(const DSRDocumentTreeNode&)> visit = [&](const DSRDocumentTreeNode& node) {
    walker.CheckItem(node);
    if (IsConcept(node, code::kFilterType)) {
      filter.type = Walker::Text(node);
    } else if (IsConcept(node, code::kFilterMaterial)) {
      if (const DSRCodeTreeNode* c = Walker::Code(node)) {
        filter.material = MaterialOf(c->getCodeValue().c_str(), c->getCodeMeaning().c_str());
        filter.materialText = CodeText(*c);
      } else {
        filter.materialText = Walker::Text(node);
        filter.material = MaterialOf("", filter.materialText);
      }
    } else if (IsConcept(node, code::kFilterMinimum)) {
      filter.minimum_mm = walker.Number(node, QuantityKind::Length);
    } else if (IsConcept(node, code::kFilterMaximum)) {
      filter.maximum_mm = walker.Number(node, QuantityKind::Length);
    }
    ForEachChild(node, visit);
  };
  ForEachChild(container, visit);
  return filter;
}

// Keys of the numbers read by meaning, apart from the concept codes.
constexpr const char* kFinalSid = "final distance source to detector";
constexpr const char* kLeftShutter = "left shutter";
constexpr const char* kRightShutter = "right shutter";
constexpr const char* kTopShutter = "top shutter";
constexpr const char* kBottomShutter = "bottom shutter";
constexpr const char* kDetectorWidth = "detector field width";
constexpr const char* kDetectorHeight = "detector field height";

// One irradiation event's container, read content item by content item (a large one arrives in
// parts, see ReadItemByItem). An event container inside the event is not part of it (its UID and
// filters would be merged into this event's): it goes to `nested`, to be read as an event of its own.
class EventReading {
 public:
  EventReading(const DSRDocumentTreeNode& container, int number) : m_walker(m_event.flags) {
    m_event.number = number;
    m_walker.CheckItem(container);
  }
  EventReading(const EventReading&) = delete;
  EventReading& operator=(const EventReading&) = delete;

  int number() const { return m_event.number; }

  // One content item of the container, with what it holds.
  void Add(const DSRDocumentTreeNode& node, std::vector<const DSRDocumentTreeNode*>& nested) {
    static const std::map<std::string, QuantityKind> kinds = {
        {code::kKvp, QuantityKind::Voltage},
        {code::kFieldArea, QuantityKind::Area},
        {code::kFieldHeight, QuantityKind::Length},
        {code::kFieldWidth, QuantityKind::Length},
        {code::kSourceToDetector, QuantityKind::Length},
        {code::kSourceToIsocenter, QuantityKind::Length},
        {code::kSourceToReferencePoint, QuantityKind::Length},
        {code::kSourceToTablePlane, QuantityKind::Length},
        {code::kDoseRp, QuantityKind::AirKerma},
        {code::kDap, QuantityKind::DoseAreaProduct},
        {code::kPrimaryAngle, QuantityKind::Angle},
        {code::kSecondaryAngle, QuantityKind::Angle},
        {code::kTableLongitudinal, QuantityKind::Length},
        {code::kTableLateral, QuantityKind::Length},
        {code::kTableHeight, QuantityKind::Length},
        {code::kTableHeadTilt, QuantityKind::Angle},
        {code::kTableHorizontalRotation, QuantityKind::Angle},
        {code::kTableCradleTilt, QuantityKind::Angle},
    };
    // Concepts under makers' private codes, known by their meaning (lower case, without blanks).
    static const std::map<std::string, std::string> byMeaning = {
        {"finaldistancesourcetodetector", kFinalSid},
        {"leftshutter", kLeftShutter},
        {"rightshutter", kRightShutter},
        {"topshutter", kTopShutter},
        {"bottomshutter", kBottomShutter},
        {"detectorfieldsizex", kDetectorWidth},
        {"detectorfieldsizey", kDetectorHeight},
        {"detectorfieldwidth", kDetectorWidth},
        {"detectorfieldheight", kDetectorHeight},
    };
    const std::string conceptName = node.getConceptName().getCodeValue().c_str();
    if (conceptName == code::kEvent && node.getValueType() == DSRTypes::VT_Container) {
      nested.push_back(&node);
      return;
    }
    m_walker.CheckItem(node);
    if (conceptName == code::kFilters) {
      m_event.filters.push_back(ReadFilter(node, m_walker));
      return;
    }
    const bool known = kinds.count(conceptName) > 0 || conceptName == code::kEventUid ||
                       conceptName == code::kDateTimeStarted || conceptName == code::kEventType ||
                       conceptName == code::kProtocol || conceptName == code::kAcquisitionPlane ||
                       conceptName == code::kReferencePointDefinition ||
                       conceptName == code::kPatientOrientation || conceptName == code::kPatientOrientationModifier ||
                       conceptName == code::kPatientTableRelationship;
    if (!known && node.getValueType() == DSRTypes::VT_Num) {
      const auto private_ = byMeaning.find(Normalised(node.getConceptName().getCodeMeaning().c_str()));
      if (private_ != byMeaning.end()) {
        m_numbers[private_->second].Add(m_walker.Number(node, QuantityKind::Length));
        m_names[private_->second] = ConceptText(node);
        return;
      }
    }
    if (const auto kind = kinds.find(conceptName); kind != kinds.end()) {
      m_numbers[conceptName].Add(m_walker.Number(node, kind->second));
      m_names[conceptName] = ConceptText(node);
    } else if (conceptName == code::kEventUid) {
      m_event.uid = Walker::Text(node);
    } else if (conceptName == code::kDateTimeStarted) {
      m_event.dateTime = Walker::Text(node);
    } else if (conceptName == code::kEventType) {
      m_event.type = Walker::Text(node);
    } else if (conceptName == code::kProtocol) {
      m_event.protocol = Walker::Text(node);
    } else if (conceptName == code::kAcquisitionPlane) {
      m_event.plane = Walker::PlaneOf(node);
    } else if (conceptName == code::kReferencePointDefinition) {
      m_walker.ReferencePoint(node, m_event.referencePoint, m_event.referencePointText);
    } else if (conceptName == code::kPatientOrientation) {
      m_event.patientOrientation = Walker::Text(node);
    } else if (conceptName == code::kPatientOrientationModifier) {
      m_event.patientOrientationModifier = Walker::Text(node);
    } else if (conceptName == code::kPatientTableRelationship) {
      m_event.patientTableRelationship = Walker::Text(node);
    }
    ForEachChild(node, [&](const DSRDocumentTreeNode& child) { Add(child, nested); });
  }

  // The event from every item added: repeated readings averaged, the flags closed.
  IrradiationEvent Finish() {
    auto value = [&](const char* conceptName) -> std::optional<double> {
      const auto found = m_numbers.find(conceptName);
      return found == m_numbers.end() ? std::nullopt : found->second.Value(m_names[conceptName], m_event.flags);
    };
    m_event.kvp_kV = value(code::kKvp);
    if (m_event.kvp_kV && *m_event.kvp_kV <= 0.0) {
      m_event.flags.push_back({FlagCode::KvpZero, "KVP of 0 or less read as no KVP"});
      m_event.kvp_kV.reset();
    }
    m_event.fieldArea_m2 = value(code::kFieldArea);
    m_event.fieldHeight_mm = value(code::kFieldHeight);
    m_event.fieldWidth_mm = value(code::kFieldWidth);
    m_event.sourceToDetector_mm = value(code::kSourceToDetector);
    m_event.sourceToIsocenter_mm = value(code::kSourceToIsocenter);
    m_event.sourceToReferencePoint_mm = value(code::kSourceToReferencePoint);
    m_event.sourceToTablePlane_mm = value(code::kSourceToTablePlane);
    m_event.doseRp_Gy = value(code::kDoseRp);
    m_event.dap_Gym2 = value(code::kDap);
    m_event.finalSourceToDetector_mm = value(kFinalSid);
    m_event.primaryAngle_deg = value(code::kPrimaryAngle);
    m_event.secondaryAngle_deg = value(code::kSecondaryAngle);
    m_event.tableLongitudinal_mm = value(code::kTableLongitudinal);
    m_event.tableLateral_mm = value(code::kTableLateral);
    m_event.tableHeight_mm = value(code::kTableHeight);
    m_event.tableHeadTilt_deg = value(code::kTableHeadTilt);
    m_event.tableHorizontalRotation_deg = value(code::kTableHorizontalRotation);
    m_event.tableCradleTilt_deg = value(code::kTableCradleTilt);
    m_event.detectorFieldWidth_mm = value(kDetectorWidth);
    m_event.detectorFieldHeight_mm = value(kDetectorHeight);
    if (m_numbers.count(kLeftShutter) || m_numbers.count(kRightShutter) || m_numbers.count(kTopShutter) ||
        m_numbers.count(kBottomShutter)) {
      m_event.shutters = Shutters{value(kLeftShutter), value(kRightShutter), value(kTopShutter), value(kBottomShutter)};
    }
    if (m_event.plane == Plane::Unknown) m_event.flags.push_back({FlagCode::PlaneMissing, "no acquisition plane given"});
    m_walker.Finish();
    return std::move(m_event);
  }

 private:
  IrradiationEvent m_event;
  Walker m_walker;  // of the event's flags
  std::map<std::string, Readings> m_numbers;
  std::map<std::string, std::string> m_names;
};

IrradiationEvent ReadEvent(const DSRDocumentTreeNode& container, int number,
                           std::vector<const DSRDocumentTreeNode*>& nested) {
  EventReading reading(container, number);
  ForEachChild(container, [&](const DSRDocumentTreeNode& node) { reading.Add(node, nested); });
  return reading.Finish();
}

// The accumulated dose data of one acquisition plane, content item by content item.
class AccumulatedReading {
 public:
  explicit AccumulatedReading(const DSRDocumentTreeNode& container) : m_walker(m_totals.flags) {
    m_walker.CheckItem(container);
  }
  AccumulatedReading(const AccumulatedReading&) = delete;
  AccumulatedReading& operator=(const AccumulatedReading&) = delete;

  void Add(const DSRDocumentTreeNode& node) {
    m_walker.CheckItem(node);
    if (IsConcept(node, code::kSourceToReferencePoint)) {
      m_referenceDistance.Add(m_walker.Number(node, QuantityKind::Length));
    } else if (IsConcept(node, code::kAcquisitionPlane)) {
      m_totals.plane = Walker::PlaneOf(node);
    } else if (IsConcept(node, code::kDapTotal)) {
      m_dap.Add(m_walker.Number(node, QuantityKind::DoseAreaProduct));
    } else if (IsConcept(node, code::kDoseRpTotal)) {
      m_doseRp.Add(m_walker.Number(node, QuantityKind::AirKerma));
    } else if (IsConcept(node, code::kReferencePointDefinition)) {
      m_walker.ReferencePoint(node, m_totals.referencePoint, m_totals.referencePointText);
    }
    ForEachChild(node, [&](const DSRDocumentTreeNode& child) { Add(child); });
  }

  AccumulatedDose Finish() {
    m_totals.dapTotal_Gym2 = m_dap.Value("Dose Area Product Total", m_totals.flags);
    m_totals.doseRpTotal_Gy = m_doseRp.Value("Dose (RP) Total", m_totals.flags);
    m_totals.sourceToReferencePoint_mm = m_referenceDistance.Value("Distance Source to Reference Point", m_totals.flags);
    m_walker.Finish();
    CapFlags(m_totals.flags);
    return std::move(m_totals);
  }

 private:
  AccumulatedDose m_totals;
  Walker m_walker;
  Readings m_dap, m_doseRp, m_referenceDistance;
};

AccumulatedDose ReadAccumulated(const DSRDocumentTreeNode& container) {
  AccumulatedReading reading(container);
  ForEachChild(container, [&](const DSRDocumentTreeNode& node) { reading.Add(node); });
  return reading.Finish();
}

std::string UidName(const std::string& uid) {
  const char* name = dcmFindNameOfUID(uid.c_str(), nullptr);
  return name ? uid + " (" + name + ")" : uid;
}

std::string ItemString(DcmItem& item, const DcmTagKey& tag) {
  OFString value;
  return item.findAndGetOFString(tag, value).good() ? std::string(value.c_str()) : std::string();
}

// The cheap checks before DCMTK sees the file: it exists, is small enough, and has the DICOM file
// preamble with "DICM"; a file of zeros or text fails here after reading 132 bytes.
std::string CheckFileStart(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) return "cannot be opened (no such file)";
  if (!std::filesystem::is_regular_file(status)) return "not a regular file";
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return "cannot be opened (" + ec.message() + ")";
  if (size < 132) {
    return "not a DICOM file: " + std::to_string(size) +
           " bytes, shorter than the 128-byte preamble and the \"DICM\" prefix of a DICOM file";
  }
  std::ifstream in(path, std::ios::binary);
  char start[132];
  if (!in.read(start, sizeof start)) return "cannot be read";
  if (std::memcmp(start + 128, "DICM", 4) != 0) return "not a DICOM file: no \"DICM\" prefix at byte 128";
  if (static_cast<long long>(size) > kMaximumReportBytes) {
    return "refused: " + std::to_string(size) + " bytes, more than the " + std::to_string(kMaximumReportBytes >> 20) +
           " MiB a dose report can reasonably need";
  }
  return "";
}

// ---- The file's layout, before DCMTK reads it -------------------------------------------------

// DCMTK reads a dataset, and dcmsr its content tree, by recursion: one frame per level. A file of a
// few kilobytes can nest sequences thousands of levels deep and overflow any thread's stack. So the
// file is first walked here, element by element without recursion, counting how deep its sequences
// nest; a file nested deeper than kMaximumReportNesting is refused before DCMTK reads it. The walk
// follows DCMTK's encoding rules (explicit or implicit VR, either byte order, deflate; an undefined
// length of UN holds implicit-VR items); what it cannot take apart (a damaged or truncated file)
// ends the walk without a verdict, and DCMTK's own reading then says what is wrong.
//
// The same walk finds where each top-level content item of the Content Sequence lies in the file.
// DCMTK's dataset and document tree take some twenty times the file's size; read one top-level item
// at a time (ReadItemByItem), only one item's share lives at once. The layout is usable only where
// nothing can differ from DCMTK's reading of the whole file: little-endian and not deflated, every
// element inside the item or sequence that holds it, every explicit VR a known one, no encapsulated
// fragments, no by-reference relationship (its target may lie in another item), one Content
// Sequence at the top level, and the walk ending cleanly at the end of the file.
struct ContentLayout {
  bool usable = false;
  bool explicitVr = true;
  unsigned long long datasetStart = 0;                   // the first element after the meta group
  unsigned long long sequenceStart = 0, sequenceEnd = 0;  // the Content Sequence, from its tag to its end
  struct Item {
    unsigned long long start = 0, end = 0;  // from its item tag to its end (its delimitation item included)
    bool undefinedLength = false;
    // A large item (kPartBytes or more) is read in parts: where its own Content Sequence lies, and
    // each content item in it. Empty for the others.
    unsigned long long sequenceStart = 0, sequenceEnd = 0;
    std::vector<std::pair<unsigned long long, unsigned long long>> children;
  };
  std::vector<Item> items;
};

// A top-level content item of this size or more (an event of 120 000 items) is read a few of its
// own content items at a time, each part about this size.
constexpr unsigned long long kPartBytes = 1u << 20;

class NestingWalk {
 public:
  NestingWalk(const std::string& path, const DcmXfer& transfer, const std::atomic<bool>& stop,
              ContentLayout* layout = nullptr)
      : m_stream(path.c_str()), m_transfer(transfer), m_stop(stop), m_layout(layout) {
    std::error_code ec;
    m_fileSize = std::filesystem::file_size(path, ec);
  }

  // The deepest nesting met (kMaximumReportNesting + 1 where the walk stopped for it).
  int DeepestNesting() {
    if (m_stream.status().bad() || !Skip(132) || !SkipMetaGroup()) return 0;
    if (m_transfer.getStreamCompression() != ESC_none &&
        m_stream.installCompressionFilter(m_transfer.getStreamCompression()).bad()) {
      return 0;
    }
    ContentLayout layout;
    layout.datasetStart = m_position;
    layout.explicitVr = m_transfer.isExplicitVR();
    m_split = m_layout != nullptr && m_transfer.getStreamCompression() == ESC_none && !m_transfer.isBigEndian();
    const int deepest = Walk(layout);
    if (m_split && m_cleanEnd && m_contentSeen && m_layout != nullptr) {
      layout.usable = true;
      *m_layout = std::move(layout);
    }
    return deepest;
  }

  // Whether the caller's stop ended the walk.
  bool stopped() const { return m_stopped; }

 private:
  static constexpr std::uint32_t kUndefinedLength = 0xFFFFFFFFu;
  static constexpr unsigned long long kUndefined = ~0ULL;

  // What is open: a sequence or an item, with the position where it ends (defined length) or
  // kUndefined (it ends at its delimitation item), how the elements inside are encoded, and the
  // nearest end of a defined length around it (what nothing inside may cross).
  struct Open {
    bool sequence;
    unsigned long long end;
    bool explicitVr, bigEndian, fragments;
    unsigned long long limit;
    bool content;  // the top-level Content Sequence
    bool innerContent = false;  // the Content Sequence of a top-level content item
  };

  int Walk(ContentLayout& layout) {
    const bool bigEndian = m_transfer.isBigEndian();
    const bool explicitVr = m_transfer.isExplicitVR();
    std::vector<Open> open;
    int sequences = 0, deepest = 0;
    // Closes the innermost open sequence or item, noting the ends of the top-level content items.
    const auto close = [&] {
      if (open.size() == 4 && open[2].innerContent && !open.back().sequence) {
        layout.items.back().children.back().second = m_position;
      }
      if (open.size() == 3 && open[2].innerContent) layout.items.back().sequenceEnd = m_position;
      if (open.size() == 2 && open[0].content && !open.back().sequence) {
        ContentLayout::Item& item = layout.items.back();
        item.end = m_position;
        if (item.end - item.start < kPartBytes || item.sequenceEnd == 0) {
          item.children = {};
          item.sequenceStart = item.sequenceEnd = 0;
        }
      }
      if (open.size() == 1 && open[0].content) layout.sequenceEnd = m_position;
      sequences -= open.back().sequence ? 1 : 0;
      open.pop_back();
    };
    for (std::size_t count = 0;; ++count) {
      if (count % 4096 == 0 && m_stop.load()) {
        m_stopped = true;
        return deepest;
      }
      while (!open.empty() && open.back().end != kUndefined && m_position >= open.back().end) {
        if (m_position != open.back().end) m_split = false;
        close();
      }
      const bool inSequence = !open.empty() && open.back().sequence;
      const bool ex = open.empty() ? explicitVr : open.back().explicitVr;
      const bool be = open.empty() ? bigEndian : open.back().bigEndian;
      const unsigned long long limit = open.empty() ? kUndefined : open.back().limit;
      const unsigned long long start = m_position;
      std::uint16_t group = 0, element = 0;
      if (!Read16(group, be)) {  // the end of the file, or damage
        m_cleanEnd = open.empty() && m_position == m_fileSize;
        return deepest;
      }
      if (!Read16(element, be)) return deepest;
      if (group == 0xFFFE) {
        std::uint32_t length = 0;
        if (!Read32(length, be)) return deepest;
        if (element == 0xE000 && inSequence) {
          if (open.back().fragments) {
            if (length == kUndefinedLength || !Skip(length)) return deepest;
            continue;
          }
          const unsigned long long end = length == kUndefinedLength ? kUndefined : m_position + length;
          if (end != kUndefined && end > limit) m_split = false;
          if (open.size() == 1 && open[0].content) {
            ContentLayout::Item item;
            item.start = start;
            item.undefinedLength = length == kUndefinedLength;
            layout.items.push_back(std::move(item));
          } else if (open.size() == 3 && open[2].innerContent) {
            layout.items.back().children.emplace_back(start, 0);
          }
          open.push_back({false, end, ex, be, false, std::min(limit, end), false});
        } else if ((element == 0xE00D && !inSequence && !open.empty()) || (element == 0xE0DD && inSequence)) {
          close();
        } else {
          return deepest;  // a delimiter out of place: damage
        }
        continue;
      }
      char vr[2] = {0, 0};
      std::uint32_t length = 0;
      if (ex) {
        if (!ReadBytes(vr, 2)) return deepest;
        if (!KnownVr(vr)) m_split = false;
        if (LongLengthVr(vr)) {
          std::uint16_t reserved = 0;
          if (!Read16(reserved, be) || !Read32(length, be)) return deepest;
        } else {
          std::uint16_t shortLength = 0;
          if (!Read16(shortLength, be)) return deepest;
          length = shortLength;
        }
      } else if (!Read32(length, be)) {
        return deepest;
      }
      if (group == 0x0040 && element == 0xDB73) m_split = false;  // Referenced Content Item Identifier
      const bool sq = ex ? (vr[0] == 'S' && vr[1] == 'Q') : IsSequenceTag(group, element);
      const bool unSequence = ex && vr[0] == 'U' && vr[1] == 'N' && length == kUndefinedLength;
      const bool fragments = !sq && !unSequence && length == kUndefinedLength;  // encapsulated pixel data
      const bool content = open.empty() && group == 0x0040 && element == 0xA730;
      if (content) {
        if (m_contentSeen || !sq) m_split = false;
        m_contentSeen = true;
        layout.sequenceStart = start;
      }
      // A top-level item's own Content Sequence; a second one, or one not SQ, leaves it whole.
      bool innerContent = open.size() == 2 && open[0].content && group == 0x0040 && element == 0xA730;
      if (innerContent) {
        ContentLayout::Item& item = layout.items.back();
        if (item.sequenceStart != 0 || !sq) {
          item.sequenceEnd = 0;
          innerContent = false;
        }
        item.sequenceStart = start;
      }
      if (fragments) m_split = false;
      if (length != kUndefinedLength && m_position + length > limit) m_split = false;
      if (sq || unSequence || fragments) {
        // A sequence of UN holds implicit little-endian items (DICOM PS3.5, 6.2.2).
        const unsigned long long end = length == kUndefinedLength ? kUndefined : m_position + length;
        open.push_back({true, end, unSequence ? false : ex, unSequence ? false : be, fragments, std::min(limit, end),
                        content, innerContent});
        deepest = std::max(deepest, ++sequences);
        if (deepest > kMaximumReportNesting) return deepest;
      } else if (!Skip(length)) {
        return deepest;
      }
    }
  }

  static bool LongLengthVr(const char vr[2]) {
    static const char* const kLong[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"};
    for (const char* v : kLong) {
      if (vr[0] == v[0] && vr[1] == v[1]) return true;
    }
    return false;
  }
  // The VRs of DICOM PS3.5 (2023); DCMTK reads another pair of letters in its own ways.
  static bool KnownVr(const char vr[2]) {
    static const char* const kKnown[] = {"AE", "AS", "AT", "CS", "DA", "DS", "DT", "FL", "FD", "IS", "LO",
                                         "LT", "OB", "OD", "OF", "OL", "OV", "OW", "PN", "SH", "SL", "SQ",
                                         "SS", "ST", "SV", "TM", "UC", "UI", "UL", "UN", "UR", "US", "UT", "UV"};
    for (const char* v : kKnown) {
      if (vr[0] == v[0] && vr[1] == v[1]) return true;
    }
    return false;
  }
  static bool IsSequenceTag(std::uint16_t group, std::uint16_t element) {
    return DcmTag(DcmTagKey(group, element)).getEVR() == EVR_SQ;
  }

  bool ReadBytes(void* into, offile_off_t count) {
    if (m_stream.read(into, count) != count) return false;
    m_position += static_cast<unsigned long long>(count);
    return true;
  }
  bool Read16(std::uint16_t& value, bool bigEndian) {
    unsigned char b[2];
    if (!ReadBytes(b, 2)) return false;
    value = bigEndian ? static_cast<std::uint16_t>(b[0] << 8 | b[1]) : static_cast<std::uint16_t>(b[1] << 8 | b[0]);
    return true;
  }
  bool Read32(std::uint32_t& value, bool bigEndian) {
    std::uint16_t a = 0, b = 0;
    if (!Read16(a, bigEndian) || !Read16(b, bigEndian)) return false;
    value = bigEndian ? (std::uint32_t{a} << 16 | b) : (std::uint32_t{b} << 16 | a);
    return true;
  }
  bool Skip(unsigned long long count) {
    // Short values are read past: DCMTK's file stream skips by a seek, one system call each.
    if (count <= sizeof m_scratch) return ReadBytes(m_scratch, static_cast<offile_off_t>(count));
    while (count > 0) {
      const offile_off_t step = static_cast<offile_off_t>(std::min<unsigned long long>(count, 1ULL << 30));
      if (m_stream.skip(step) != step) return false;
      count -= static_cast<unsigned long long>(step);
      m_position += static_cast<unsigned long long>(step);
    }
    return true;
  }
  // The file meta group: explicit VR little endian, group 0002, whatever the dataset's encoding.
  // Its group length says where it ends (a deflated dataset cannot be peeked at); without one, it
  // ends before the first element of another group.
  bool SkipMetaGroup() {
    unsigned char first[12];
    m_stream.mark();
    if (m_stream.read(first, 12) == 12 && std::memcmp(first, "\x02\x00\x00\x00UL\x04\x00", 8) == 0) {
      m_position += 12;
      return Skip(std::uint32_t{first[8]} | std::uint32_t{first[9]} << 8 | std::uint32_t{first[10]} << 16 |
                  std::uint32_t{first[11]} << 24);
    }
    m_stream.putback();
    for (;;) {
      m_stream.mark();
      std::uint16_t group = 0;
      if (!Read16(group, false)) return false;
      if (group != 0x0002) {
        m_stream.putback();
        m_position -= 2;
        return m_stream.status().good();
      }
      std::uint16_t element = 0;
      char vr[2];
      std::uint32_t length = 0;
      if (!Read16(element, false) || !ReadBytes(vr, 2)) return false;
      if (LongLengthVr(vr)) {
        std::uint16_t reserved = 0;
        if (!Read16(reserved, false) || !Read32(length, false)) return false;
      } else {
        std::uint16_t shortLength = 0;
        if (!Read16(shortLength, false)) return false;
        length = shortLength;
      }
      if (length == kUndefinedLength || !Skip(length)) return false;
    }
  }

  DcmInputFileStream m_stream;
  const DcmXfer& m_transfer;
  const std::atomic<bool>& m_stop;
  ContentLayout* m_layout;
  unsigned long long m_fileSize = 0;
  char m_scratch[4096];
  unsigned long long m_position = 0;
  bool m_split = false, m_cleanEnd = false, m_contentSeen = false, m_stopped = false;
};

bool IsAcceptedSrClass(const std::string& sopClass) {
  return sopClass == UID_XRayRadiationDoseSRStorage || sopClass == UID_EnhancedSRStorage ||
         sopClass == UID_ComprehensiveSRStorage || sopClass == UID_Comprehensive3DSRStorage;
}

std::string Fail(const std::string& path, const std::string& cause) { return path + ": " + cause; }

// ---- Text as UTF-8 ------------------------------------------------------------------------------

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence at `at` (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF); 0 when there is none.
std::size_t Utf8SequenceAt(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

// Replaces what is not well-formed UTF-8 (asciiOnly: every byte above 0x7F) by U+FFFD; whether
// anything was replaced.
bool MakeUtf8(std::string& text, bool asciiOnly) {
  std::size_t at = 0;
  while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80) ++at;
  if (at == text.size()) return false;
  std::string out = text.substr(0, at);
  bool replaced = false;
  while (at < text.size()) {
    const std::size_t length = asciiOnly ? (static_cast<unsigned char>(text[at]) < 0x80 ? 1 : 0) : Utf8SequenceAt(text, at);
    if (length == 0) {
      out += kReplacement;
      replaced = true;
      ++at;
    } else {
      out.append(text, at, length);
      at += length;
    }
  }
  text = std::move(out);
  return replaced;
}

// Every text the report carries, for MakeUtf8.
template <class F>
void ForEachText(DoseReport& report, F&& visit) {
  for (std::string* text : {&report.device.manufacturer, &report.device.model, &report.device.observerUid,
                            &report.device.serialNumber, &report.sopInstanceUid}) {
    visit(*text);
  }
  for (std::string& text : report.tolerated) visit(text);
  auto flags = [&](std::vector<Flag>& list) {
    for (Flag& flag : list) visit(flag.detail);
  };
  flags(report.flags);
  for (AccumulatedDose& totals : report.accumulated) {
    visit(totals.referencePointText);
    flags(totals.flags);
  }
  for (IrradiationEvent& event : report.events) {
    for (std::string* text : {&event.uid, &event.dateTime, &event.type, &event.protocol, &event.referencePointText}) {
      visit(*text);
    }
    for (XRayFilter& filter : event.filters) {
      visit(filter.type);
      visit(filter.materialText);
    }
    flags(event.flags);
  }
}

// The deepest nesting of the file's sequences by the transfer syntax of its meta header; without a
// known one (DCMTK then guesses from the first bytes) the deepest of the three plain encodings, and
// no layout. Where the caller's stop ends the walk, `stopped` is set.
int DeepestNesting(const std::string& path, const std::string& transferSyntax, const std::atomic<bool>& stop,
                   ContentLayout& layout, bool& stopped) {
  const DcmXfer named(transferSyntax.c_str());
  if (named.getXfer() != EXS_Unknown) {
    NestingWalk walk(path, named, stop, &layout);
    const int deepest = walk.DeepestNesting();
    stopped = walk.stopped();
    return deepest;
  }
  int deepest = 0;
  for (const E_TransferSyntax guess : {EXS_LittleEndianExplicit, EXS_LittleEndianImplicit, EXS_BigEndianExplicit}) {
    const DcmXfer transfer(guess);
    NestingWalk walk(path, transfer, stop);
    deepest = std::max(deepest, walk.DeepestNesting());
    stopped = stopped || walk.stopped();
  }
  return deepest;
}

ReadResult ReadOnThisThread(const std::string& path, const std::atomic<bool>& stop);

// DCMTK's recursion at the depth the nesting check lets through takes well under a megabyte (a few
// frames of a few hundred bytes per level, several times that under AddressSanitizer); the callers'
// threads (a Python thread, a worker of the window) may have small stacks.
constexpr std::size_t kReaderStackBytes = 16u << 20;

// How often the calling thread asks its keepGoing while the reader thread reads.
constexpr std::chrono::milliseconds kKeepGoingInterval{100};

struct ReaderJob {
  const std::string* path;
  std::atomic<bool> stop{false};
  ReadResult result;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
};

void* RunReaderJob(void* argument) {
  auto* job = static_cast<ReaderJob*>(argument);
  job->result = ReadOnThisThread(*job->path, job->stop);
  {
    const std::lock_guard<std::mutex> lock(job->mutex);
    job->done = true;
  }
  job->finished.notify_one();
  return nullptr;
}

ReadResult Stopped(const std::string& path) {
  ReadResult result;
  result.error = path + ": reading stopped";
  result.stopped = true;
  return result;
}

}  // namespace

ReadResult ReadDoseReport(const std::string& path, const KeepGoing& keepGoing) {
  if (keepGoing && !keepGoing()) return Stopped(path);
  ReaderJob job;
  job.path = &path;
  pthread_attr_t attributes;
  pthread_t thread;
  bool started = false;
  if (pthread_attr_init(&attributes) == 0) {
    started = pthread_attr_setstacksize(&attributes, kReaderStackBytes) == 0 &&
              pthread_create(&thread, &attributes, &RunReaderJob, &job) == 0;
    pthread_attr_destroy(&attributes);
  }
  if (!started) return ReadOnThisThread(path, job.stop);  // no thread to be had: this one's stack serves
  if (keepGoing) {
    std::unique_lock<std::mutex> lock(job.mutex);
    while (!job.finished.wait_for(lock, kKeepGoingInterval, [&] { return job.done; })) {
      if (job.stop.load()) continue;
      lock.unlock();
      const bool goOn = keepGoing();  // without the lock: it may take its time (a GIL, say)
      lock.lock();
      if (!goOn) job.stop.store(true);
    }
  }
  pthread_join(thread, nullptr);
  return std::move(job.result);
}

namespace {

// ---- Reading ------------------------------------------------------------------------------------

const std::size_t kTolerantRead = DSRTypes::RF_acceptInvalidContentItemValue | DSRTypes::RF_ignoreContentItemErrors |
                                      DSRTypes::RF_acceptUnknownRelationshipType;

// DCMTK's scan of every string against its value representation takes a quarter of the tree's
// reading time and only ever warns in a tolerant read; the values this reader uses are parsed and
// checked here. Off while the object lives.
class NoVrCheck {
 public:
  NoVrCheck() : m_was(dcmEnableVRCheckerForStringValues.get()) { dcmEnableVRCheckerForStringValues.set(OFFalse); }
  ~NoVrCheck() { dcmEnableVRCheckerForStringValues.set(m_was); }
  NoVrCheck(const NoVrCheck&) = delete;
  NoVrCheck& operator=(const NoVrCheck&) = delete;

 private:
  OFBool m_was;
};

// Every text to UTF-8, so that what the report gives never reaches a CSV, a JSON file or a window
// in another encoding. A character set DCMTK cannot convert (unknown, or bytes that are not of it)
// leaves the texts as read; they are then taken as ASCII, every other byte replaced.
struct TextConversion {
  std::string characterSet;  // as the report gives it
  bool asciiOnly = false;
  std::string failure;  // the detail of the flag, from the first part that could not be converted

  void Begin(DcmItem& dataset) {
    OFString value;
    if (dataset.findAndGetOFStringArray(DCM_SpecificCharacterSet, value).good()) characterSet = value.c_str();
    asciiOnly = characterSet.empty() || characterSet == "ISO_IR 6";  // the default repertoire
  }
  // Converts a dataset that carries the report's Specific Character Set.
  void Apply(DcmItem& dataset) {
    if (characterSet.empty() || characterSet == "ISO_IR 6" || characterSet == "ISO_IR 192") return;
    std::vector<std::string> conversionMessages;
    OFCondition converted;
    {
      MessageScope conversionScope(conversionMessages);
      converted = dataset.convertToUTF8();
    }
    if (converted.bad() && failure.empty()) {
      asciiOnly = true;
      failure = "Specific Character Set '" + characterSet + "' cannot be converted to UTF-8 (" + converted.text() +
                "); the texts are read as ASCII, other bytes replaced by U+FFFD";
    }
  }
};

// The file meta header alone: what kind of object the file holds. A cause where it is refused.
std::string CheckMetaHeader(const std::string& path, std::string& transferSyntax) {
  DcmFileFormat meta;
  const OFCondition status = meta.loadFile(path.c_str(), EXS_Unknown, EGL_noChange, DCM_MaxReadLength, ERM_metaOnly);
  if (status.bad()) return std::string("the DICOM file meta header cannot be read: ") + status.text();
  const std::string sopClass = ItemString(*meta.getMetaInfo(), DCM_MediaStorageSOPClassUID);
  if (DSRTypes::sopClassUIDToDocumentType(sopClass.c_str()) == DSRTypes::DT_invalid) {
    return "DICOM, but not a structured report: SOP class " +
           (sopClass.empty() ? std::string("not given") : UidName(sopClass));
  }
  if (!IsAcceptedSrClass(sopClass)) {
    return "a structured report of another kind, not a radiation dose report: SOP class " + UidName(sopClass);
  }
  transferSyntax = ItemString(*meta.getMetaInfo(), DCM_TransferSyntaxUID);
  return "";
}

// Why the document's root is not a dose report's; empty when it is.
std::string RootProblem(const DSRDocumentTreeNode* root) {
  if (root == nullptr) return "a structured report without content";
  if (!IsConcept(*root, code::kDoseReport)) {
    return "a structured report titled '" + CodeText(root->getConceptName()) +
           "', not an X-Ray Radiation Dose Report (113701, DCM)";
  }
  return "";
}

const DSRDocumentTreeNode* RootOf(DSRDocumentTree& tree) {
  DSRDocumentTreeNodeCursor cursor;
  return tree.getCursorToRootNode(cursor) ? cursor.getNode() : nullptr;
}

// The report made of the root's content items, taken one at a time in document order, and of the
// dataset's modules at the end.
class ReportBuilder {
 public:
  ReportBuilder(const std::string& path, const std::atomic<bool>& stop) : m_walker(m_report.flags), m_stop(stop) {
    m_report.file = path;
  }
  ReportBuilder(const ReportBuilder&) = delete;
  ReportBuilder& operator=(const ReportBuilder&) = delete;

  // One content item of the root: the device observer's context, the procedure, and the events and
  // accumulated doses within it.
  void Take(const DSRDocumentTreeNode& node) { TakePart(node, true, true); }

  // A part of a large content item of the root: the item with some of its own content items, in
  // document order, the first part and the last said.
  void TakePart(const DSRDocumentTreeNode& node, bool first, bool last) {
    if (first) TakeItself(node);
    if (IsConcept(node, code::kEvent) && node.getValueType() == DSRTypes::VT_Container) {
      if (first) {
        m_openEventSlot = m_report.events.size();
        m_report.events.emplace_back();  // its place, before the events nested in it
        m_openEvent = std::make_unique<EventReading>(node, static_cast<int>(m_openEventSlot) + 1);
      }
      std::vector<const DSRDocumentTreeNode*> nested;
      ForEachChild(node, [&](const DSRDocumentTreeNode& child) { m_openEvent->Add(child, nested); });
      for (const DSRDocumentTreeNode* inner : nested) {
        if (!m_stop.load()) TakeEvent(*inner, m_openEvent->number());
      }
      if (last) {
        m_report.events[m_openEventSlot] = m_openEvent->Finish();
        m_openEvent.reset();
      }
      return;
    }
    if (IsConcept(node, code::kAccumulated) && node.getValueType() == DSRTypes::VT_Container) {
      if (first) m_openTotals = std::make_unique<AccumulatedReading>(node);
      ForEachChild(node, [&](const DSRDocumentTreeNode& child) { m_openTotals->Add(child); });
      if (last) {
        m_report.accumulated.push_back(m_openTotals->Finish());
        m_openTotals.reset();
      }
      return;
    }
    if (first && IsConcept(node, code::kCtAcquisition)) m_computedTomography = true;
    if (!m_stop.load()) ForEachChild(node, [&](const DSRDocumentTreeNode& child) { Visit(child); });
  }

  // The report, once every item is taken: the device and the patient from the dataset's modules,
  // duplicate events, the plane totals each event refers to, the derivations, and UTF-8 texts.
  ReadResult Finish(DcmItem& dataset, const std::vector<std::string>& messages, const TextConversion& conversion);

 private:
  // What a content item of the root says by itself: the device, the procedure.
  void TakeItself(const DSRDocumentTreeNode& node) {
    m_walker.CheckItem(node);
    Device& device = m_report.device;
    if (IsConcept(node, code::kDeviceObserverUid) && device.observerUid.empty()) {
      device.observerUid = Walker::Text(node);
    } else if (IsConcept(node, code::kDeviceObserverManufacturer) && device.manufacturer.empty()) {
      device.manufacturer = Walker::Text(node);
    } else if (IsConcept(node, code::kDeviceObserverModel) && device.model.empty()) {
      device.model = Walker::Text(node);
    } else if (IsConcept(node, code::kDeviceObserverSerial) && device.serialNumber.empty()) {
      device.serialNumber = Walker::Text(node);
    } else if (IsConcept(node, code::kProcedureReported)) {
      // Computed Tomography X-Ray: SNOMED RT P5-08000, SNOMED CT 77477000.
      if (const DSRCodeTreeNode* c = Walker::Code(node)) {
        m_computedTomography |= c->getCodeValue() == "P5-08000" || c->getCodeValue() == "77477000";
      }
    }
  }

  void Visit(const DSRDocumentTreeNode& node) {
    if (IsConcept(node, code::kEvent) && node.getValueType() == DSRTypes::VT_Container) {
      TakeEvent(node);
      return;
    }
    if (IsConcept(node, code::kAccumulated) && node.getValueType() == DSRTypes::VT_Container) {
      m_report.accumulated.push_back(ReadAccumulated(node));
      return;
    }
    if (IsConcept(node, code::kCtAcquisition)) m_computedTomography = true;
    if (!m_stop.load()) ForEachChild(node, [&](const DSRDocumentTreeNode& child) { Visit(child); });
  }

  // The event, then the events nested in it (depth first, in document order), each its own; `outer`
  // is the number of the event it is nested in, 0 for none.
  void TakeEvent(const DSRDocumentTreeNode& node, int outerNumber = 0) {
    std::vector<std::pair<const DSRDocumentTreeNode*, int>> pending = {{&node, outerNumber}};
    while (!pending.empty() && !m_stop.load()) {
      const auto [container, outer] = pending.back();
      pending.pop_back();
      std::vector<const DSRDocumentTreeNode*> nested;
      IrradiationEvent event = ReadEvent(*container, static_cast<int>(m_report.events.size()) + 1, nested);
      if (outer > 0) {
        event.flags.push_back({FlagCode::EventNested, "an irradiation event container inside event " + std::to_string(outer) +
                                                   ", read as an event of its own"});
      }
      for (auto n = nested.rbegin(); n != nested.rend(); ++n) pending.push_back({*n, event.number});
      m_report.events.push_back(std::move(event));
    }
  }

  void TakeDeviceFromEquipmentModule(DcmItem& dataset);
  void FlagDuplicateEvents();
  void CompleteEvents();

  DoseReport m_report;
  Walker m_walker;  // of the report's own flags
  const std::atomic<bool>& m_stop;
  bool m_computedTomography = false;
  // A large item's event or accumulated dose data, between its parts.
  std::unique_ptr<EventReading> m_openEvent;
  std::size_t m_openEventSlot = 0;
  std::unique_ptr<AccumulatedReading> m_openTotals;
};

// The device from the general equipment module where the observer context lacks it.
// The manufacturer and model key the device settings, hence the flag; the serial number does not.
void ReportBuilder::TakeDeviceFromEquipmentModule(DcmItem& dataset) {
  auto fallback = [&](std::string& field, const DcmTagKey& tag, const char* what) {
    if (!field.empty()) return;
    field = ItemString(dataset, tag);
    if (!field.empty() && what) m_report.flags.push_back({FlagCode::DeviceFromEquipmentModule, std::string(what)});
  };
  fallback(m_report.device.manufacturer, DCM_Manufacturer, "manufacturer");
  fallback(m_report.device.model, DCM_ManufacturerModelName, "model");
  fallback(m_report.device.serialNumber, DCM_DeviceSerialNumber, nullptr);
}

// One event, one UID: a second event with a UID already read is the same irradiation reported
// twice (a copied container), flagged and left out of the totals.
void ReportBuilder::FlagDuplicateEvents() {
  std::map<std::string, int> firstWithUid;
  for (IrradiationEvent& event : m_report.events) {
    if (event.uid.empty()) continue;
    const auto [first, isNew] = firstWithUid.emplace(event.uid, event.number);
    if (!isNew) {
      event.duplicateOf = first->second;
      event.flags.push_back({FlagCode::DuplicateEventUid, "the Irradiation Event UID of event " + std::to_string(first->second) +
                                                        "; not counted in the totals"});
    }
  }
}

// What each event takes from the accumulated dose data of its plane, then the derivations.
void ReportBuilder::CompleteEvents() {
  const std::vector<AccumulatedDose>& accumulated = m_report.accumulated;
  for (IrradiationEvent& event : m_report.events) {
    for (const AccumulatedDose& totals : accumulated) {
      const bool samePlane = totals.plane == event.plane || (accumulated.size() == 1 &&
                                                             (event.plane == Plane::Unknown || totals.plane == Plane::Unknown));
      if (samePlane && totals.sourceToReferencePoint_mm) {
        event.planeSourceToReferencePoint_mm = totals.sourceToReferencePoint_mm;
        break;
      }
    }
    if (event.referencePoint == ReferencePointDefinition::NotGiven) {
      for (const AccumulatedDose& totals : accumulated) {
        if (totals.plane == event.plane && totals.referencePoint != ReferencePointDefinition::NotGiven) {
          event.referencePoint = totals.referencePoint;
          event.referencePointText = totals.referencePointText;
          event.flags.push_back({FlagCode::ReferencePointFromTotals,
                                 "reference point definition taken from the accumulated dose data of the plane"});
          break;
        }
      }
    }
    DeriveFiltration(event);
    DeriveReceptorField(event);
    CapFlags(event.flags);
  }
}

ReadResult ReportBuilder::Finish(DcmItem& dataset, const std::vector<std::string>& messages,
                                 const TextConversion& conversion) {
  const std::string& path = m_report.file;
  if (m_stop.load()) return Stopped(path);
  ReadResult result;
  if (m_computedTomography && m_report.events.empty()) {
    result.error = Fail(path, "a CT dose report; only projection X-ray irradiation events are read");
    return result;
  }
  m_report.sopInstanceUid = ItemString(dataset, DCM_SOPInstanceUID);
  TakeDeviceFromEquipmentModule(dataset);
  // The patient's size and weight, where given: the skin-dose map's patient model.
  const auto patientNumber = [&](const DcmTagKey& tag, double least, double most) -> std::optional<double> {
    const std::optional<double> value = ParseNumber(ItemString(dataset, tag));
    if (!value || !(*value >= least && *value <= most)) return std::nullopt;
    return value;
  };
  m_report.patientSize_m = patientNumber(DCM_PatientSize, 0.3, 2.5);
  m_report.patientWeight_kg = patientNumber(DCM_PatientWeight, 1, 400);
  FlagDuplicateEvents();
  CompleteEvents();
  m_walker.Finish();
  CapFlags(m_report.flags);
  m_report.tolerated = messages;
  if (!conversion.failure.empty()) m_report.flags.push_back({FlagCode::CharacterSetNotConverted, conversion.failure});
  bool replaced = false;
  ForEachText(m_report, [&](std::string& text) { replaced |= MakeUtf8(text, conversion.asciiOnly); });
  if (replaced && conversion.failure.empty()) {
    m_report.flags.push_back({FlagCode::TextNotUtf8, conversion.asciiOnly
                                                         ? "bytes outside ASCII in a report without a Specific Character Set "
                                                           "replaced by U+FFFD"
                                                         : "bytes that are not UTF-8 replaced by U+FFFD"});
  }
  result.report = std::move(m_report);
  return result;
}

std::string WithMessages(std::string cause, const std::vector<std::string>& messages) {
  if (!messages.empty()) cause += " [" + Joined(messages) + "]";
  return cause;
}

// The whole file through DCMTK at once: for the files whose layout the walk could not take apart
// (deflated, big-endian, damaged, with references between items), and where a part read on its own
// fails (DCMTK's reading of the whole then says why).
//
// Read through DCMTK's file stream, not from a buffer: an element whose length field claims more
// than the file holds is then skipped and refused ("larger than remaining bytes"), while from a
// buffer DCMTK reserves the claimed length (up to 4 GB for a file of a few kilobytes) before it
// finds the end. Values longer than DCM_MaxReadLength are left in the file by the first pass and
// loaded at once after it; their lengths have been checked against the file by then.
ReadResult ReadWholeFile(const std::string& path, const std::atomic<bool>& stop, std::vector<std::string>& messages) {
  DcmFileFormat file;
  OFCondition status;
  {
    DcmInputFileStream stream(path.c_str());
    status = stream.status();
    if (status.good()) {
      file.transferInit();
      status = file.read(stream, EXS_Unknown, EGL_noChange, DCM_MaxReadLength);
      file.transferEnd();
      if (status.good() && !stream.eos()) status = EC_StreamNotifyClient;
    }
  }
  if (status.good()) status = file.loadAllDataIntoMemory();
  if (stop.load()) return Stopped(path);
  ReadResult result;
  if (status.bad()) {
    result.error = Fail(path, WithMessages(std::string("cannot be read as DICOM (truncated or damaged): ") +
                                               (status == EC_StreamNotifyClient ? "premature end of the file" : status.text()),
                                           messages));
    return result;
  }
  DcmDataset& dataset = *file.getDataset();
  TextConversion conversion;
  conversion.Begin(dataset);
  conversion.Apply(dataset);
  KeepMultipleNumericValuesWhole(dataset);
  DSRDocument document;
  {
    const NoVrCheck noVrCheck;
    status = document.read(dataset, kTolerantRead);
  }
  if (stop.load()) return Stopped(path);
  if (status.bad()) {
    result.error = Fail(path, WithMessages(std::string("not a readable structured report: ") + status.text(), messages));
    return result;
  }
  const DSRDocumentTreeNode* root = RootOf(document.getTree());
  if (std::string problem = RootProblem(root); !problem.empty()) {
    result.error = Fail(path, problem);
    return result;
  }
  ReportBuilder builder(path, stop);
  ForEachChild(*root, [&](const DSRDocumentTreeNode& node) {
    if (!stop.load()) builder.Take(node);
  });
  return builder.Finish(dataset, messages, conversion);
}

// A dataset from bytes in memory. The walk has checked every length in them against what holds it,
// so DCMTK reserves no more than the bytes hold.
OFCondition ParseDataset(const std::string& bytes, E_TransferSyntax transfer, DcmDataset& dataset) {
  DcmInputBufferStream stream;
  stream.setBuffer(bytes.data(), static_cast<offile_off_t>(bytes.size()));
  stream.setEos();
  dataset.transferInit();
  OFCondition status = dataset.read(stream, transfer, EGL_noChange, DCM_MaxReadLength);
  dataset.transferEnd();
  if (status.good()) status = dataset.loadAllDataIntoMemory();
  return status;
}

// The file's bytes from `from` to `to`, appended.
bool AppendBytes(std::ifstream& in, unsigned long long from, unsigned long long to, std::string& bytes) {
  const std::size_t at = bytes.size();
  bytes.resize(at + static_cast<std::size_t>(to - from));
  in.seekg(static_cast<std::streamoff>(from));
  return static_cast<bool>(in.read(bytes.data() + at, static_cast<std::streamsize>(to - from)));
}

// The Content Sequence's tag with an undefined length, and its delimitation item, in either VR
// encoding (little endian).
std::string ContentSequenceStart(bool explicitVr) {
  return explicitVr ? std::string("\x40\x00\x30\xA7SQ\x00\x00\xFF\xFF\xFF\xFF", 12)
                    : std::string("\x40\x00\x30\xA7\xFF\xFF\xFF\xFF", 8);
}
const std::string kSequenceEnd("\xFE\xFF\xDD\xE0\x00\x00\x00\x00", 8);
const std::string kUndefinedItemStart("\xFE\xFF\x00\xE0\xFF\xFF\xFF\xFF", 8);
const std::string kItemEnd("\xFE\xFF\x0D\xE0\x00\x00\x00\x00", 8);

// The file one top-level content item at a time (see ContentLayout): the dataset without them
// first, read as a document whose root has no content, then each item in a Content Sequence of its
// own below the same root, its document tree walked and released before the next is read. The
// caller's stop is checked between items. Nothing where a part cannot be read on its own: the
// whole file then says why.
std::optional<ReadResult> ReadItemByItem(const std::string& path, const ContentLayout& layout, const DcmXfer& transfer,
                                         const std::atomic<bool>& stop, std::vector<std::string>& messages) {
  std::ifstream in(path, std::ios::binary);
  std::error_code ec;
  const unsigned long long fileSize = std::filesystem::file_size(path, ec);
  std::string bytes;
  if (!in || ec || !AppendBytes(in, layout.datasetStart, layout.sequenceStart, bytes)) return std::nullopt;
  bytes += ContentSequenceStart(layout.explicitVr) + kSequenceEnd;
  if (!AppendBytes(in, layout.sequenceEnd, fileSize, bytes)) return std::nullopt;

  DcmDataset header;
  if (ParseDataset(bytes, transfer.getXfer(), header).bad()) return std::nullopt;
  TextConversion conversion;
  conversion.Begin(header);
  conversion.Apply(header);
  DSRDocument document;
  const NoVrCheck noVrCheck;
  if (document.read(header, kTolerantRead).bad()) return std::nullopt;
  const DSRDocumentTreeNode* root = RootOf(document.getTree());
  if (std::string problem = RootProblem(root); !problem.empty()) {
    ReadResult result;
    result.error = Fail(path, problem);
    return result;
  }
  const DSRTypes::E_DocumentType documentType = document.getDocumentType();
  ReportBuilder builder(path, stop);
  // Reads the bytes as the root's only content item and gives it to `take`.
  const auto readPart = [&](std::size_t item, std::size_t childrenSkipped, const auto& take) {
    const ItemPositionScope position(static_cast<int>(item) + 1, childrenSkipped);
    DcmDataset part;
    if (ParseDataset(bytes, transfer.getXfer(), part).bad()) return false;
    if (!conversion.characterSet.empty()) part.putAndInsertString(DCM_SpecificCharacterSet, conversion.characterSet.c_str());
    conversion.Apply(part);
    KeepMultipleNumericValuesWhole(part);
    delete header.remove(DCM_ContentSequence);
    header.insert(part.remove(DCM_ContentSequence));
    DSRDocumentTree tree(documentType);
    if (tree.read(header, documentType, kTolerantRead).bad()) return false;
    if (const DSRDocumentTreeNode* itemRoot = RootOf(tree)) ForEachChild(*itemRoot, take);
    return true;
  };
  for (std::size_t n = 0; n < layout.items.size(); ++n) {
    if (stop.load()) return Stopped(path);
    const ContentLayout::Item& item = layout.items[n];
    if (item.children.empty()) {
      bytes = ContentSequenceStart(layout.explicitVr);
      if (!AppendBytes(in, item.start, item.end, bytes)) return std::nullopt;
      bytes += kSequenceEnd;
      if (!readPart(n, 0, [&](const DSRDocumentTreeNode& node) { builder.Take(node); })) return std::nullopt;
      continue;
    }
    // The item in parts: its own elements around a Content Sequence of some of its content items.
    for (std::size_t from = 0; from < item.children.size();) {
      if (stop.load()) return Stopped(path);
      std::size_t to = from + 1;
      while (to < item.children.size() && item.children[to].second - item.children[from].first < kPartBytes) ++to;
      bytes = ContentSequenceStart(layout.explicitVr) + kUndefinedItemStart;
      if (!AppendBytes(in, item.start + 8, item.sequenceStart, bytes)) return std::nullopt;
      bytes += ContentSequenceStart(layout.explicitVr);
      if (!AppendBytes(in, item.children[from].first, item.children[to - 1].second, bytes)) return std::nullopt;
      bytes += kSequenceEnd;
      if (!AppendBytes(in, item.sequenceEnd, item.end - (item.undefinedLength ? 8 : 0), bytes)) return std::nullopt;
      bytes += kItemEnd + kSequenceEnd;
      const bool first = from == 0, last = to == item.children.size();
      if (!readPart(n, from, [&](const DSRDocumentTreeNode& node) { builder.TakePart(node, first, last); })) {
        return std::nullopt;
      }
      from = to;
    }
  }
  delete header.remove(DCM_ContentSequence);
  return builder.Finish(header, messages, conversion);
}

ReadResult ReadOnThisThread(const std::string& path, const std::atomic<bool>& stop) {
  ReadResult result;
  if (std::string cause = CheckFileStart(path); !cause.empty()) {
    result.error = Fail(path, cause);
    return result;
  }
  // One read at a time: DCMTK's VR checker (NoVrCheck) is a process-wide switch.
  static std::mutex reading;
  const std::lock_guard<std::mutex> lock(reading);
  std::vector<std::string> messages;
  MessageScope scope(messages);
  std::string transferSyntax;
  if (std::string cause = CheckMetaHeader(path, transferSyntax); !cause.empty()) {
    result.error = Fail(path, cause);
    return result;
  }
  ContentLayout layout;
  bool stopped = false;
  const int deepest = DeepestNesting(path, transferSyntax, stop, layout, stopped);
  if (stopped) return Stopped(path);
  if (deepest > kMaximumReportNesting) {
    result.error = Fail(path, "refused: its content is nested more than " + std::to_string(kMaximumReportNesting) +
                                  " levels deep, where a dose report needs fewer than ten");
    return result;
  }
  if (layout.usable) {
    std::vector<std::string> itemMessages = messages;
    {
      const MessageScope itemScope(itemMessages);
      if (std::optional<ReadResult> read = ReadItemByItem(path, layout, DcmXfer(transferSyntax.c_str()), stop, itemMessages)) {
        return std::move(*read);
      }
    }
  }
  return ReadWholeFile(path, stop, messages);
}

}  // namespace
}  // namespace dbsf::rdsr
