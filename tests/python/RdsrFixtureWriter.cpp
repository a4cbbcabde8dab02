// Writes the dose reports the Python tests read, with the fixture writer of the dose-report tests:
//   dbsf_python_rdsr_fixture procedure OUT.dcm N   a biplane procedure of N events, the second
//                                                  with a KVP of 0 (an event that is not computed)
//   dbsf_python_rdsr_fixture angled OUT.dcm        two PA events 40 cm apart along the table and an
//                                                  LAO 90 event: positioner angles, table positions
//   dbsf_python_rdsr_fixture image OUT.dcm         a DICOM image, which is no dose report
//   dbsf_python_rdsr_fixture nested OUT.dcm DEPTH  a content tree nested DEPTH levels deep
//   dbsf_python_rdsr_fixture many OUT.dcm N [K]    N small events, written byte by byte (fast), each
//                                                  with K more KVP items lacking a relationship type
#include <cstdio>
#include <cstdlib>
#include <string>

#include "RdsrFixtures.h"

int main(int argc, char** argv) {
  using namespace dbsf::rdsr::testing;
  const std::string kind = argc > 1 ? argv[1] : "";
  std::string problem =
      "usage: procedure OUT.dcm N | angled OUT.dcm | image OUT.dcm | nested OUT.dcm DEPTH | many OUT.dcm N [K]";
  if (kind == "procedure" && argc == 4) {
    FixtureReport report = GeneratedProcedure(std::atoi(argv[3]));
    if (report.events.size() > 1) report.events[1].kvp = Num{"0", "kV"};
    problem = WriteDoseReport(report, argv[2]);
  } else if (kind == "angled" && argc == 3) {
    FixtureReport report;
    report.events = {PlacedEvent("1.2.3.60.1"), PlacedEvent("1.2.3.60.2", "0", "0", "400"),
                     PlacedEvent("1.2.3.60.3", "90")};
    problem = WriteDoseReport(report, argv[2]);
  } else if (kind == "image" && argc == 3) {
    problem = WriteImage(argv[2]);
  } else if (kind == "nested" && argc == 4) {
    problem = WriteNestedReport(argv[2], std::atoi(argv[3]));
  } else if (kind == "many" && (argc == 4 || argc == 5)) {
    problem = WriteManyEventsReport(argv[2], std::atoi(argv[3]), argc == 5 ? std::atoi(argv[4]) : 0);
  }
  if (!problem.empty()) std::fprintf(stderr, "%s\n", problem.c_str());
  return problem.empty() ? 0 : 1;
}
