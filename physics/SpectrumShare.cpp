#include "SpectrumShare.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace dbsf {

namespace {

std::uint64_t Bits(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Bins 1 to 300: entry 0 is not the spectrum's and stays the caller's.
void CopyBins(const BinArray& from, BinArray& to) { std::copy(from.begin() + 1, from.end(), to.begin() + 1); }

// The target coefficients compared as values, as the spectrum reads them.
bool SameTarget(const BinArray& a, const BinArray& b) {
  return std::memcmp(a.data(), b.data(), sizeof(double) * a.size()) == 0;
}

}  // namespace

std::size_t SpectrumShare::KeyHash::operator()(const Key& key) const {
  std::uint64_t h = key.tubeVoltage * 0x9E3779B97F4A7C15ULL;
  h ^= (key.targetAngle + 0x632BE59BD9B4E019ULL + (h << 6) + (h >> 2));
  h ^= static_cast<std::uint64_t>(static_cast<std::uint16_t>(key.rectification)) + (h << 6) + (h >> 2);
  return static_cast<std::size_t>(h);
}

SpectrumShare::Key SpectrumShare::KeyOf(const CalculationSettings& s) {
  return Key{Bits(s.TubeVoltage), Bits(s.TargetAngle), s.Rectification};
}

SpectrumShare::SpectrumShare(std::size_t capacity) : m_capacity(std::max<std::size_t>(capacity, 1)) {}

bool SpectrumShare::Find(const CalculationSettings& settings, const DataTables& tables, BinArray& unfiltered) {
  const Key key = KeyOf(settings);
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto found = m_index.find(key);
  if (found == m_index.end()) return false;
  const Entry& entry = m_entries[found->second];
  if (!(entry.key == key) || !SameTarget(entry.muTarget, tables.MuTarget)) return false;
  CopyBins(entry.unfiltered, unfiltered);
  ++m_hits;
  return true;
}

void SpectrumShare::Keep(const CalculationSettings& settings, const DataTables& tables, const BinArray& unfiltered) {
  const Key key = KeyOf(settings);
  std::lock_guard<std::mutex> lock(m_mutex);
  // Keeping only saves work: when memory is short the spectrum is not kept, and the beam that
  // computed it goes on as without a store. An entry whose key could not be indexed is never found.
  try {
    std::size_t slot;
    if (const auto found = m_index.find(key); found != m_index.end()) {
      slot = found->second;  // the same settings with other tables, or a second thread's same spectrum
    } else if (m_entries.size() < m_capacity) {
      m_entries.emplace_back();
      slot = m_entries.size() - 1;
      try {
        m_index.emplace(key, slot);
      } catch (...) {
        m_entries.pop_back();
        throw;
      }
    } else {
      slot = m_oldest;
      m_oldest = (m_oldest + 1) % m_capacity;
      m_index.erase(m_entries[slot].key);
      m_index.emplace(key, slot);
    }
    Entry& entry = m_entries[slot];
    entry.key = key;
    entry.muTarget = tables.MuTarget;
    CopyBins(unfiltered, entry.unfiltered);
  } catch (const std::bad_alloc&) {
  }
}

std::size_t SpectrumShare::Size() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_entries.size();
}

std::uint64_t SpectrumShare::Hits() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_hits;
}

SpectrumShare& ProcessSpectrumShare() {
  static SpectrumShare share;
  return share;
}

}  // namespace dbsf
