// Spectra shared between beams that differ in their filters alone (SpectrumShare): a spectrum served
// from the store must be the one computed alone, bit for bit, for every waveform and filter, on any
// number of threads; other tables with the same tube settings must not be served; the store keeps
// no more than its capacity.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "Physics.h"
#include "SpectrumShare.h"
#include "SyntheticTables.h"

namespace dbsf {
namespace {

const DataTables& Tables() {
  static const DataTables t = testing::MakeSyntheticTables();
  return t;
}

struct Result {
  double total;
  BinArray spectrum;
};

Result Computed(const CalculationSettings& s, const DataTables& t, SpectrumShare* share) {
  Result r{};
  r.total = ComputeSpectrum(s, t, r.spectrum, share);
  return r;
}

// Bit for bit, NaN included.
bool Identical(const Result& a, const Result& b) {
  return std::memcmp(&a.total, &b.total, sizeof a.total) == 0 &&
         std::memcmp(a.spectrum.data(), b.spectrum.data(), sizeof(double) * a.spectrum.size()) == 0;
}

CalculationSettings Tube(double kV, double angle_deg, std::int16_t waveform) {
  CalculationSettings s = testing::DefaultCalculationSettings();
  s.TubeVoltage = kV;
  s.TargetAngle = angle_deg;
  s.Rectification = waveform;
  return s;
}

// Filters from none to a beam the filters stop entirely (a total of 0: the unnormalised bins).
struct Filter {
  double inherentAl, addedAl, addedCu;
};
constexpr Filter kFilters[] = {{0, 0, 0},         {0.25, 0.1, 0},  {0.25, 0.3, 0.02},
                               {0.25, 1.75, 0.5}, {0.25, 9.75, 2}, {50, 0, 50}};

CalculationSettings Filtered(CalculationSettings s, const Filter& f) {
  s.InherentAl = f.inherentAl;
  s.AddedAl = f.addedAl;
  s.AddedCu = f.addedCu;
  return s;
}

TEST(SpectrumShare, ServesEachFiltrationOfATubeSettingTheSpectrumComputedAlone) {
  // Every waveform, the K lines (above 70 kV), 150 kV, a non-integer voltage, a steep anode whose
  // first terms take the literal exp, and a negative angle.
  const CalculationSettings tubes[] = {Tube(75, 12, 1), Tube(150, 12, 1), Tube(42.35, 16.5, 1), Tube(120, 10, 2),
                                       Tube(99.9, 20, 3), Tube(150, 1, 1),     Tube(80, -12, 3)};
  for (const CalculationSettings& tube : tubes) {
    SCOPED_TRACE(::testing::Message() << tube.TubeVoltage << " kV, " << tube.TargetAngle << " degrees, waveform "
                                      << tube.Rectification);
    SpectrumShare share;
    for (const Filter& f : kFilters) {
      const CalculationSettings s = Filtered(tube, f);
      SCOPED_TRACE(::testing::Message() << "filters " << f.inherentAl << " + " << f.addedAl << " cm Al, "
                                        << f.addedCu << " cm Cu");
      EXPECT_TRUE(Identical(Computed(s, Tables(), &share), Computed(s, Tables(), nullptr)));
    }
    EXPECT_EQ(share.Hits(), std::size(kFilters) - 1);  // all but the first filtration
    EXPECT_EQ(share.Size(), 1u);
  }
}

TEST(SpectrumShare, DoesNotServeOtherTablesWithTheSameTubeSettings) {
  DataTables other = Tables();
  other.MuTarget[100] *= 1.5;  // one target coefficient, at 50 keV
  const CalculationSettings s = Filtered(Tube(75, 12, 1), kFilters[1]);
  SpectrumShare share;
  const Result first = Computed(s, Tables(), &share);
  const Result second = Computed(s, other, &share);
  EXPECT_TRUE(Identical(second, Computed(s, other, nullptr)));
  EXPECT_FALSE(Identical(second, first));
  EXPECT_EQ(share.Hits(), 0u);
  // Nor the other way round: the store now holds the second table's spectrum.
  EXPECT_TRUE(Identical(Computed(s, Tables(), &share), first));
}

TEST(SpectrumShare, TellsTubeSettingsApartByTheirLastBit) {
  const CalculationSettings base = Filtered(Tube(75, 12, 1), kFilters[1]);
  CalculationSettings higher = base, steeper = base, rippled = base;
  higher.TubeVoltage = std::nextafter(75.0, 76.0);
  steeper.TargetAngle = std::nextafter(12.0, 11.0);
  rippled.Rectification = 2;
  SpectrumShare share;
  Computed(base, Tables(), &share);
  for (const CalculationSettings& s : {higher, steeper, rippled}) {
    EXPECT_TRUE(Identical(Computed(s, Tables(), &share), Computed(s, Tables(), nullptr)));
  }
  EXPECT_EQ(share.Hits(), 0u);
  EXPECT_EQ(share.Size(), 4u);
}

TEST(SpectrumShare, KeepsAtMostItsCapacityAndReplacesTheOldest) {
  SpectrumShare share(3);
  BinArray spectrum{};
  for (int kV = 50; kV <= 100; kV += 10) ComputeSpectrum(Tube(kV, 12, 1), Tables(), spectrum, &share);
  EXPECT_EQ(share.Size(), 3u);
  // 80, 90 and 100 kV are kept; 50 to 70 kV were replaced.
  for (int kV = 50; kV <= 100; kV += 10) {
    BinArray unfiltered{};
    EXPECT_EQ(share.Find(Tube(kV, 12, 1), Tables(), unfiltered), kV >= 80) << kV << " kV";
  }
}

// Threads running the same beams in different orders through one small store (so that spectra are
// kept, replaced and served while others read), and computing the first spectra of the process at
// different voltages at once, get every result bit for bit as one thread computing alone does.
TEST(SpectrumShare, ThreadsSharingOneStoreGetTheSpectraComputedAlone) {
  std::vector<CalculationSettings> beams;
  for (const CalculationSettings& tube : {Tube(150, 12, 1), Tube(40, 12, 1), Tube(110, 14, 2), Tube(70, 8, 3)}) {
    for (const Filter& f : kFilters) beams.push_back(Filtered(tube, f));
  }
  constexpr int kThreads = 8;
  SpectrumShare share(2);
  std::vector<std::vector<Result>> results(kThreads, std::vector<Result>(beams.size()));
  std::vector<std::thread> threads;
  for (int n = 0; n < kThreads; ++n) {
    threads.emplace_back([&, n] {
      for (std::size_t k = 0; k < beams.size(); ++k) {
        const std::size_t b = (k + static_cast<std::size_t>(n) * 5) % beams.size();
        results[n][b] = Computed(beams[b], Tables(), &share);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (std::size_t b = 0; b < beams.size(); ++b) {
    const Result alone = Computed(beams[b], Tables(), nullptr);
    for (int n = 0; n < kThreads; ++n) EXPECT_TRUE(Identical(results[n][b], alone)) << "beam " << b << ", thread " << n;
  }
  EXPECT_LE(share.Size(), 2u);
}

}  // namespace
}  // namespace dbsf
