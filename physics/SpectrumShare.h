// Spectrum work shared between beams that differ in their filters alone.
//
// Before the filters, the modelled spectrum (the phases' sums with their K lines) depends on the
// tube voltage, the target angle, the waveform and the target's attenuation coefficients, nothing
// else: the filters, the field and the distances enter after it. A batch or a Python array with one
// tube setting and many filtrations (a look-up table, an HVL1 search) computes that part once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "Spectrum.h"

namespace dbsf {

// A bounded store of unfiltered spectra, safe to use from any number of threads at once. A spectrum
// taken from it is the very one computed (the same bits), so a result never depends on what the
// store held, nor on the order in which threads reached it.
class SpectrumShare {
 public:
  static constexpr std::size_t kDefaultCapacity = 256;  // about 1.2 MB when full
  explicit SpectrumShare(std::size_t capacity = kDefaultCapacity);

  // Copies bins 1 to 300 of the unfiltered spectrum kept for these settings (tube voltage, target
  // angle and waveform, bit for bit) and these tables (their target coefficients, value for value)
  // into `unfiltered`; false, with `unfiltered` untouched, when none is kept.
  bool Find(const CalculationSettings& settings, const DataTables& tables, BinArray& unfiltered);
  // Keeps bins 1 to 300 of `unfiltered` for these settings and tables, in place of the oldest
  // spectrum kept once the store is full.
  void Keep(const CalculationSettings& settings, const DataTables& tables, const BinArray& unfiltered);

  std::size_t Size() const;
  std::uint64_t Hits() const;  // spectra found so far

 private:
  struct Key {
    std::uint64_t tubeVoltage, targetAngle;  // the bits of the doubles: -0 and +0 degrees differ
    std::int16_t rectification;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const;
  };
  struct Entry {
    Key key;
    BinArray muTarget;
    BinArray unfiltered;
  };
  static Key KeyOf(const CalculationSettings& settings);

  const std::size_t m_capacity;
  mutable std::mutex m_mutex;
  std::vector<Entry> m_entries;                       // at most m_capacity
  std::unordered_map<Key, std::size_t, KeyHash> m_index;  // key -> entry
  std::size_t m_oldest = 0;                           // the next entry to replace once full
  std::uint64_t m_hits = 0;
};

// The store that ComputeSpectrum uses unless told otherwise: one for the process.
SpectrumShare& ProcessSpectrumShare();

}  // namespace dbsf
