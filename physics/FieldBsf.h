// Any field at the entrance surface, and any beam: the beam-centre BSF of a rectangle or a circle,
// a monoenergetic beam in place of the modelled spectrum, and the skin-to-air ratio of the mass
// energy-absorption coefficients that turns air kerma into skin dose.
//
// A W x H rectangle centred on the beam is four corner rectangles W/2 x H/2 meeting at the centre;
// each sends the centre the rings of the distribution's rectangle method (three bands, see
// RingLaws.h), and at the centre the four are alike, so the beam-centre BSF is 1 + the ring sum of
// one of them with every ring weighted by the inverse-square fall-off of the primary fluence, as in
// the square's beam-centre computation. A circle of diameter D counts each ring whose mid-radius
// lies inside it wholly and no other. A square (W = H) keeps the square's own beam-centre
// computation, so its numbers are the designed ones to the last bit.
#pragma once

#include <optional>
#include <vector>

#include "DataTables.h"
#include "CentralBsf.h"
#include "RingLaws.h"

namespace dbsf {

enum class FieldShape { Rectangle, Circle };

// The field at the entrance surface, full sizes in cm.
struct Field {
  FieldShape shape = FieldShape::Rectangle;
  double width_cm = 30;   // along x; a circle's diameter
  double height_cm = 30;  // along y; a circle's diameter

  static Field Square(double side_cm) { return {FieldShape::Rectangle, side_cm, side_cm}; }
  static Field Rectangle(double width_cm, double height_cm) { return {FieldShape::Rectangle, width_cm, height_cm}; }
  static Field Circle(double diameter_cm) { return {FieldShape::Circle, diameter_cm, diameter_cm}; }
  bool IsSquare() const { return shape == FieldShape::Rectangle && width_cm == height_cm; }
  bool IsCircle() const { return shape == FieldShape::Circle; }
  friend bool operator==(const Field&, const Field&) = default;
};

// The sides (and diameters) the ring table serves: its rings reach 30 cm from the point, which
// covers the corner rectangles of fields from 1 to 40 cm.
inline constexpr double kMinFieldSide_cm = 1;
inline constexpr double kMaxFieldSide_cm = 40;
bool FieldInRange(const Field& field);

// Monoenergetic beams are taken from 1 keV (the lowest grid energy) to 150 keV.
inline constexpr double kMinMonoEnergy_keV = 1;
inline constexpr double kMaxMonoEnergy_keV = 150;

// Stage 1 of the beam-centre computation: DoseWeight(i) = E x Spectrum(i) x MuEnSkin(i) for bins
// 2..2 x tubeVoltage, normalised to 1. False (weights left unnormalised) when the total is not
// positive and finite.
bool ComputeDoseWeights(double tubeVoltage, const DataTables& tables, const BinArray& Spectrum,
                        CentralBsfResult& result);

// The ring sums at the field centre per grid index 1..top (1 + S), with the inverse-square weight
// for the focus at fsd cm. Square: half side h, the designed computation. Rectangle: W x H.
// Circle: diameter D.
void SquareCentralBsfAtGrid(double h_cm, double fsd_cm, int top, const DataTables& tables, GridArray& out);
void RectangleCentralBsfAtGrid(double width_cm, double height_cm, double fsd_cm, int top, const DataTables& tables,
                               GridArray& out);
void CircleCentralBsfAtGrid(double diameter_cm, double fsd_cm, int top, const DataTables& tables, GridArray& out);
// The one of the three that the field's shape calls for. A field whose half sides (or radius) lie
// between whole millimetres is interpolated linearly (bilinearly for a rectangle) between the
// neighbouring fields on whole millimetres: the rings are judged at their mid-radius, so a side
// between two millimetres would count the ring it cuts wholly or not at all (about 1 % of BSF - 1 for
// a 12.37 cm side), while on whole millimetres the ring sums agree with an integration of the ring
// data over the field within 5e-4 of BSF - 1.
void FieldCentralBsfAtGrid(const Field& field, double fsd_cm, int top, const DataTables& tables, GridArray& out);

// Whether the field's half sides (a circle's radius) lie on whole millimetres.
bool OnWholeMillimetres(const Field& field);

// A field whose half sides (radius) fall between whole millimetres is taken as the (bi)linear
// combination of the neighbouring whole-millimetre fields: those fields with their weights (one field
// of weight 1 when it lies on whole millimetres). Every ring sum over a field goes through this.
struct WeightedField {
  Field field;
  double weight = 1;
};
std::vector<WeightedField> WholeMillimetreFields(const Field& field);

// Share of each ring inside the field around its centre, by the ring laws (RingLaws.h): a
// rectangle's four corner rectangles W/2 x H/2 with the three bands of arc shares, a circle's rings
// by their mid-radius; half sides between whole millimetres combine the neighbouring
// whole-millimetre fields (WholeMillimetreFields). Rings beyond the field hold 0.
RingArray FieldRingShares(const Field& field);

// The ring sum of every beam-centre BSF: 1 + sum over rings 1..lastRing of weight[r] x table[k][r],
// for grid indices k = 1..top (at most kGridCount). The weights are formed once by the caller, since
// they do not depend on the energy.
void RingSums(const RingArray& weight, const RingTable& table, int top, GridArray& out, int lastRing = kRingCount);

// sum[i] += weight x term[i] for i = first..last: the blend of the whole-millimetre fields around a
// field between them, and of the point-source table's distances around an FSD.
template <class Array>
void AddWeighted(Array& sum, double weight, const Array& term, int first, int last) {
  for (int i = first; i <= last; ++i) sum[i] += weight * term[i];
}

// A monoenergetic beam of energy E on the 0.5 keV bins: the two bins around E share the beam
// linearly (E on a bin: that bin alone), so that the photon-weighted mean energy is E and the
// dose-weighted average of any per-grid table is its linear interpolation at E. Photons and dose
// weights are the same shares. boundVoltage is the tube voltage whose bins 2 x V end with the upper
// bin: bins above it stay 0.
struct MonoBins {
  BinArray Shares{};
  double BoundVoltage = 0;
};
MonoBins MonoenergeticBins(double energy_keV);

// The beam-centre BSF of any field. Square fields on whole millimetres run ComputeCentralBsf itself. A monoenergetic
// beam (spectrum = its MonoBins shares, tubeVoltage = BoundVoltage) takes its shares as dose weights
// instead of weighting the spectrum by MuEnSkin. Dose weights without a positive total leave the
// rest of the result empty, as ComputeCentralBsf does.
void ComputeFieldCentralBsf(double tubeVoltage, double fsd_cm, const Field& field, const DataTables& tables,
                            const BinArray& Spectrum, bool monoenergetic, CentralBsfResult& result);

// (mu_en/rho)skin / (mu_en/rho)air averaged over the beam's energy fluence:
//   sum_i E_i N_i MuEnSkin(i) / sum_i E_i N_i MuEnAir(i),  bins i = 1.. while i <= 2 x tubeVoltage,
// the ratio of the skin dose to the air kerma of the same photon fluence (both tables in cm^2/g).
// Absent when either sum is not positive and finite.
std::optional<double> SkinAirMuEnRatio(const BinArray& Spectrum, double tubeVoltage, const BinArray& MuEnSkin,
                                       const BinArray& MuEnAir);

}  // namespace dbsf
