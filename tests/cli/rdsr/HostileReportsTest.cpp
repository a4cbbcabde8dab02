// Dose reports built to harm the program: nested far too deep, thousands of items with the same
// fault, repeated and nested events, control bytes in every text and in the character set. Each is
// run through dbsf-cli as a process of its own, and the table states its exit status, what its
// messages must say, and a bound on the program's peak memory beyond that of a run on a plain
// report, as a multiple of the file's size. Times are not asserted.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ProgramRun.h"
#include "RdsrFixtures.h"
#include "SyntheticTables.h"

namespace dbsf::rdsr {
namespace {

using namespace dbsf::rdsr::testing;
namespace fs = std::filesystem;

const std::string kShare = DBSF_SHARE_DIR;

// The control bytes a report's text must never bring to the terminal: ESC starting an OSC that
// sets the window title, ended by BEL, and a CSI that clears the screen.
const std::string kTerminalAttack = "\x1b]0;owned\x07\x1b[2J";

struct HostileCase {
  const char* name;
  std::function<std::string(const fs::path&)> write;  // the report; "" or what went wrong
  int status;
  std::vector<std::string> inErr;  // what stderr must say
  std::vector<std::string> inOut;  // what the CSV must hold
  double memoryPerFileByte;        // peak memory beyond a plain report's, per byte of the file
};

// Peak memory beyond a plain report's, per byte of the file: the reader holds the DICOM dataset and
// tree of one top-level content item at a time (of a part of a large one), and the events as plain
// values.
constexpr double kFewTimes = 3.0;

// AddressSanitizer pads every block and keeps freed memory in quarantine (256 MB by default): a
// bound on peak memory says nothing there, and only the plain build checks it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPeakMemoryMeans = false;
#else
constexpr bool kPeakMemoryMeans = true;
#endif

FixtureReport WithEvents(std::vector<FixtureEvent> events) {
  FixtureReport report;
  report.events = std::move(events);
  return report;
}

std::vector<HostileCase> Cases() {
  return {
      // Refused after an iterative walk of 1 MB: DCMTK's recursive reading overflowed the stack.
      {"NestedSixThousandLevels", [](const fs::path& p) { return WriteNestedReport(p, 6000); }, 65,
       {"refused: its content is nested more than 200 levels deep"}, {}, 1.0},
      // One event of 120 000 items (16 MB): the flag text was built in quadratic time.
      {"ItemsWithoutRelationshipType", [](const fs::path& p) { return WriteManyEventsReport(p, 1, 120000); }, 0,
       {"tolerated: "}, {"relationship_type_missing (KVP)", "1.2.3.66.1,"}, kFewTimes},
      // 100 000 events (206 MB): DCMTK's dataset and tree of the whole file took 25 times its size.
      {"HundredThousandEvents", [](const fs::path& p) { return WriteManyEventsReport(p, 100000); }, 0,
       {"report: 100000 events, 100000 computed"}, {"1.2.3.66.100000,"}, kFewTimes},
      {"RepeatedEventUid",
       [](const fs::path& p) {
         return WriteDoseReport(WithEvents({TypicalEvent("1.2.3.61.1"), TypicalEvent("1.2.3.61.1")}), p);
       },
       0, {"report: 1 events, 1 computed"}, {"duplicate_event_uid (the Irradiation Event UID of event 1"}, kFewTimes},
      {"EventNestedInAnEvent",
       [](const fs::path& p) {
         FixtureEvent outer = TypicalEvent("1.2.3.62.1");
         outer.nested = {TypicalEvent("1.2.3.62.2")};
         return WriteDoseReport(WithEvents({outer}), p);
       },
       0, {"report: 2 events, 2 computed"}, {"event_nested (an irradiation event container inside event 1"}, kFewTimes},
      // DCMTK's writer refuses such texts: they are put into the written dataset.
      {"ControlBytesInTheTexts",
       [](const fs::path& p) {
         FixtureEvent e = TypicalEvent("1.2.3.63.1");
         e.referencePointCode.reset();
         e.referencePointText = "15cm from Isocenter toward Source";
         return WriteDoseReport(WithEvents({e}), p,
                                {{EditKind::SetTextValue, "125203", 0, "Abdomen" + kTerminalAttack},
                                 {EditKind::SetTextValue, "113780", 0, "Isocenter" + kTerminalAttack}});
       },
       // (what the reader's character-set conversion keeps of them; never the bytes themselves)
       0, {}, {",Abdomen"}, kFewTimes},
      {"CharacterSetWithEscapeSequences",
       [](const fs::path& p) {
         if (std::string e = WriteDoseReport(WithEvents({TypicalEvent("1.2.3.64.1")}), p); !e.empty()) return e;
         return SetSpecificCharacterSet(p, "ISO_IR 100" + kTerminalAttack);
       },
       0, {}, {"1.2.3.64.1"}, kFewTimes},
  };
}

class HostileReport : public ::testing::TestWithParam<HostileCase> {
 protected:
  void SetUp() override { m_dir = dbsf::testing::MakeTempDirectory(std::string("hostile-") + GetParam().name); }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }
  fs::path m_dir;
};

bool HasControlBytes(const std::string& text) {
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7f) return true;
  }
  return false;
}

TEST_P(HostileReport, EndsWithItsStatusAndMessagesInBoundedMemory) {
  const HostileCase& c = GetParam();
  const fs::path plain = m_dir / "plain.dcm", hostile = m_dir / "hostile.dcm";
  ASSERT_EQ(WriteDoseReport(WithEvents({TypicalEvent("1.2.3.59.1")}), plain), "");
  ASSERT_EQ(c.write(hostile), "");
  const auto size = static_cast<double>(fs::file_size(hostile));
  const dbsf::testing::Ran base = dbsf::testing::RunProgram({"--data", kShare, "--rdsr", plain.string()}, m_dir);
  ASSERT_EQ(base.status, 0) << base.err;
  // The hostile report first, a plain one after it: that one is still read.
  const dbsf::testing::Ran r =
      dbsf::testing::RunProgram({"--data", kShare, "--rdsr", hostile.string(), plain.string()}, m_dir);
  EXPECT_EQ(r.status, c.status == 0 ? 0 : c.status) << r.err;
  for (const std::string& text : c.inErr) EXPECT_NE(r.err.find(text), std::string::npos) << text << "\n" << r.err;
  for (const std::string& text : c.inOut) EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
  EXPECT_NE(r.out.find(plain.string() + ",1.2.3.59.1,"), std::string::npos) << "the report after it is read";
  EXPECT_FALSE(HasControlBytes(r.out)) << r.out;
  EXPECT_FALSE(HasControlBytes(r.err)) << r.err;
  const double grown_bytes = 1024.0 * static_cast<double>(r.peakResident_KiB - base.peakResident_KiB);
  if (kPeakMemoryMeans) {
    EXPECT_LE(grown_bytes, c.memoryPerFileByte * size + 4.0 * (1 << 20))
        << "peak " << r.peakResident_KiB << " KiB against " << base.peakResident_KiB << " KiB for a file of " << size
        << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, HostileReport, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<HostileCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace dbsf::rdsr
