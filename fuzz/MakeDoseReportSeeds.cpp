// Writes the seeds of FuzzDoseReport into a folder: small dose reports from the test fixtures
// (DCMTK's document writer), one per shape of report the reader takes apart, and the other DICOM
// objects it refuses, and reports nested at and beyond the reader's depth limit.
//   MakeDoseReportSeeds <folder>
#include <cstdio>
#include <filesystem>
#include <string>

#include "RdsrFixtures.h"

using namespace dbsf::rdsr::testing;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeDoseReportSeeds <folder>\n");
    return 64;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "%s: cannot create the folder (%s)\n", folder.c_str(), ec.message().c_str());
    return 73;
  }

  FixtureReport typical;
  typical.totals = {{SinglePlane(), Num{"0.00001", "Gy.m2"}, Num{"0.001", "Gy"}, ReferencePoint15cm()}};
  typical.events = {TypicalEvent("1.2.826.0.1.3680043.10.543.9.1")};

  // Numbers written at the full 16 characters of a decimal string, in every unit spelling the
  // reader converts, so that a mutation can reach any magnitude without changing a length.
  FixtureReport wide;
  FixtureEvent w = TypicalEvent("1.2.826.0.1.3680043.10.543.9.2");
  w.kvp = Num{"80.0000000000000", "kV"};
  w.moreKvp = {Num{"80000.0000000000", "V"}};
  w.filters = {{{"113651", "DCM", "Wedge filter"}, Copper(), Num{"0.00000000000000", "cm"}, Num{"0.04000000000000", "cm"}},
               {{"113653", "DCM", "Flat filter"}, Aluminium(), Num{"0.00100000000000", "m"}, Num{"0.00100000000000", "m"}}};
  w.fieldHeight.reset();
  w.fieldWidth.reset();
  w.fieldArea = Num{"120.000000000000", "cm2"};
  w.sourceToDetector = Num{"1.00000000000000", "m"};
  w.sourceToTablePlane = Num{"70.0000000000000", "cm"};
  w.doseRp = Num{"1.00000000000000", "mGy"};
  w.dap = Num{"0.10000000000000", "Gy.cm2"};
  wide.totals = {{SinglePlane(), Num{"0.10000000000000", "Gy.cm2"}, Num{"1.00000000000000", "mGy"}, std::nullopt}};
  wide.events = {w};

  // Numbers at the edge of the double range: one changed digit takes a conversion, a mean of
  // repeated values or a sum of filters beyond it.
  FixtureReport large;
  FixtureEvent l = TypicalEvent("1.2.826.0.1.3680043.10.543.9.4");
  l.kvp = Num{"8.9000000000e307", "kV"};
  l.moreKvp = {Num{"8.9000000000e307", "kV"}};
  l.filters = {{{"113653", "DCM", "Flat filter"}, Copper(), Num{"8.9000000000e307", "mm"}, Num{"8.9000000000e307", "mm"}},
               {{"113653", "DCM", "Flat filter"}, Copper(), Num{"8.9000000000e307", "mm"}, Num{"8.9000000000e307", "mm"}}};
  l.fieldHeight.reset();
  l.fieldWidth.reset();
  l.fieldArea = Num{"1.0000000000e307", "m2"};
  l.sourceToDetector = Num{"1.0000000000e305", "m"};
  l.doseRp = Num{"1.0000000000e307", "Gy"};
  large.totals = {{SinglePlane(), Num{"8.9000000000e307", "Gy.m2"}, Num{"1.0000000000e307", "Gy"}, std::nullopt},
                  {SinglePlane(), Num{"8.9000000000e307", "Gy.m2"}, Num{"1.0000000000e307", "Gy"}, std::nullopt}};
  large.events = {l};

  FixtureReport textReference;
  FixtureEvent t = TypicalEvent("1.2.826.0.1.3680043.10.543.9.3");
  t.referencePointCode.reset();
  t.referencePointText = "15cm from Isocenter toward Source";
  t.kvp = Num{"0", "kV"};
  t.filters.push_back({{"113653", "DCM", "Flat filter"}, Molybdenum(), std::nullopt, Num{"0.03", "mm"}});
  textReference.observerContext = false;
  textReference.events = {t};

  struct Seed {
    const char* name;
    std::string (*write)(const std::filesystem::path&);
  };
  std::string error;
  const auto report = [&](const char* name, const FixtureReport& r, const std::vector<Edit>& edits = {}) {
    if (error.empty()) error = WriteDoseReport(r, folder / name, edits);
  };
  report("typical", typical);
  report("biplane-3", GeneratedProcedure(3));
  report("wide-numbers", wide);
  report("large-numbers", large);
  report("text-reference-no-observer", textReference,
         {{EditKind::RemoveRelationshipType, "125203", 0, ""}, {EditKind::UnitScheme, "113738", 0, "UCM"},
          {EditKind::EmptyTextValue, "125203", 0, ""}});
  for (const Seed& seed : {Seed{"ct-report", WriteCtDoseReport}, Seed{"image", WriteImage},
                           Seed{"basic-text-report", WriteBasicTextReport},
                           Seed{"enhanced-other-title", WriteEnhancedReportOtherTitle}}) {
    if (error.empty()) error = seed.write(folder / seed.name);
  }
  // Nested at the reader's limit (read; a mutated length or delimiter moves the depth across it)
  // and beyond it (refused before DCMTK's recursive reading).
  if (error.empty()) error = WriteNestedReport(folder / "nested-at-limit", 196);
  if (error.empty()) error = WriteNestedReport(folder / "nested-beyond-limit", 260);
  if (!error.empty()) {
    std::fprintf(stderr, "%s: %s\n", folder.c_str(), error.c_str());
    return 1;
  }
  return 0;
}
