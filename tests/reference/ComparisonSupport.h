// Shared pieces of the comparison tests: the tables both sides use, the case tables, and the
// relative-tolerance comparison of whole arrays.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Calculator.h"
#include "ReferenceModel.h"
#include "SyntheticTables.h"

namespace dbsf::reference::testing {

// The agreement required between the program and the reference: relative, and exact for zeros.
inline constexpr double kRelativeTolerance = 1e-12;

inline bool RelativelyClose(double a, double b, double tolerance = kRelativeTolerance) {
  if (a == b) return true;
  if (!std::isfinite(a) || !std::isfinite(b)) return false;
  return std::fabs(a - b) <= tolerance * std::fmax(std::fabs(a), std::fabs(b));
}

inline std::string Number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// Collects disagreements of one quantity; reports the count and the first few with both values.
class Disagreements {
 public:
  explicit Disagreements(std::string quantity) : m_quantity(std::move(quantity)) {}
  void Check(const std::string& where, double program, double reference) {
    ++m_checked;
    if (RelativelyClose(program, reference)) return;
    if (m_count++ < 8) {
      m_text << "  " << m_quantity << where << ": program " << Number(program) << ", reference "
             << Number(reference) << ", relative difference "
             << Number(std::fabs(program - reference) / std::fmax(std::fabs(program), std::fabs(reference)))
             << "\n";
    }
  }
  ::testing::AssertionResult Result() const {
    if (m_checked == 0) return ::testing::AssertionFailure() << m_quantity << ": nothing was compared";
    if (m_count == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << m_count << " of " << m_checked << " values of " << m_quantity
                                         << " differ by more than " << kRelativeTolerance << " relative:\n"
                                         << m_text.str();
  }

 private:
  std::string m_quantity;
  long m_checked = 0;
  long m_count = 0;
  std::ostringstream m_text;
};

inline std::string At(int index) {
  char text[24];
  std::snprintf(text, sizeof text, "(%d)", index);
  return text;
}
inline std::string At(int i, int j) {
  char text[32];
  std::snprintf(text, sizeof text, "(%d, %d)", i, j);
  return text;
}

// The two tables every case runs on: the smooth synthetic tables, and a rough variant whose
// differential BSF oscillates from ring to ring and grid energy to grid energy (so a ring counted
// with a wrong share, or a wrong band, changes the result) and whose skin coefficient wobbles from
// bin to bin (so a dose weight taken from a neighbouring bin shows).
enum class TableKind { Smooth, Rough };

inline const char* NameOf(TableKind kind) { return kind == TableKind::Smooth ? "Smooth" : "Rough"; }
inline void PrintTo(TableKind kind, std::ostream* os) { *os << NameOf(kind); }

inline DataTables MakeTables(TableKind kind) {
  DataTables tables = dbsf::testing::MakeSyntheticTables();
  if (kind == TableKind::Rough) {
    for (int k = 1; k <= kGridCount; ++k) {
      for (int r = 1; r <= kRingCount; ++r) {
        const double wobble = 1 + 0.6 * std::sin(0.9 * r + 0.37 * k);
        tables.DiffBsf[k][r] *= (r % 3 == 0 ? 1.7 : 1.0) * wobble;
      }
    }
    for (int i = 1; i <= kBinCount; ++i) tables.MuEnSkin[i] *= 1 + 0.3 * std::cos(1.3 * i);
  }
  return tables;
}

// The reference's own copy of the tables: it reads nothing of the program but the numbers.
inline Tables ToReference(const DataTables& in) {
  Tables out;
  out.gridEnergy_keV = MakeGridEnergy();
  for (int k = 1; k <= kGridCount; ++k) {
    for (int r = 1; r <= kRingCount; ++r) out.diffBsf[k][r] = in.DiffBsf[k][r];
  }
  for (int i = 1; i <= kBinCount; ++i) {
    out.muTarget[i] = in.MuTarget[i];
    out.muAl[i] = in.MuAl[i];
    out.muCu[i] = in.MuCu[i];
    out.muEnSkin[i] = in.MuEnSkin[i];
  }
  return out;
}

// One set of box texts as a user types them, with the waveform and the field-size option.
struct Inputs {
  std::string kv = "75";
  std::string angle = "12";
  std::string inherentAl = "2.5";  // mm
  std::string addedAl = "1.0";     // mm
  std::string addedCu = "0";       // mm
  int waveform = 1;
  int field_cm = 30;
  std::string fsd = "80";
  std::string fid = "100";
  std::string thickness = "20";
};

// The texts of a case as typed: tube voltage, target angle, added Cu (mm), waveform, field side and
// FSD; the focus-receptor distance is raised so the subject fits between surface and receptor.
inline Inputs Typed(std::string kv, std::string angle, std::string cu, int waveform, int field, std::string fsd) {
  Inputs in;
  in.kv = std::move(kv);
  in.angle = std::move(angle);
  in.addedCu = std::move(cu);
  in.waveform = waveform;
  in.field_cm = field;
  in.fsd = std::move(fsd);
  in.fid = "200";
  return in;
}

inline double Read(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

inline TubeSettings ReferenceSettings(const Inputs& in) {
  TubeSettings s;
  s.tubeVoltage_kV = Read(in.kv);
  s.targetAngle_deg = Read(in.angle);
  s.inherentAl_cm = Read(in.inherentAl) * 0.1;
  s.addedAl_cm = Read(in.addedAl) * 0.1;
  s.addedCu_cm = Read(in.addedCu) * 0.1;
  s.waveform = in.waveform;
  return s;
}

inline FieldOption OptionOf(int field_cm) {
  switch (field_cm) {
    case 10: return FieldOption::Option4;
    case 20: return FieldOption::Option5;
    case 30: return FieldOption::Option6;
    default: return FieldOption::Option7;
  }
}

// Commits the eight boxes in the window's order and sets the waveform, as the window does.
inline void Enter(Calculator& calc, const Inputs& in) {
  calc.CommitBox(Box::Text1, in.angle);
  calc.CommitBox(Box::Text2, in.inherentAl);
  calc.CommitBox(Box::Text3, in.addedAl);
  calc.CommitBox(Box::Text4, in.addedCu);
  calc.CommitBox(Box::Text5, in.kv);
  calc.CommitBox(Box::Text8, in.fid);
  calc.CommitBox(Box::Text9, in.fsd);
  calc.CommitBox(Box::Text23, in.thickness);
  calc.SetRectification(static_cast<std::int16_t>(in.waveform));
}

inline std::string Describe(const Inputs& in) {
  return in.kv + " kV, " + in.angle + " deg, Al " + in.inherentAl + "+" + in.addedAl + " mm, Cu " + in.addedCu +
         " mm, waveform " + std::to_string(in.waveform) + ", " + std::to_string(in.field_cm) + " cm field, FSD " +
         in.fsd + " cm";
}

}  // namespace dbsf::reference::testing
