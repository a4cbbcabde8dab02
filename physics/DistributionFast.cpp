// The fast BSF distribution: the literal algorithm's numbers, reorganised.
//
// The literal version sums, for every map point, four rectangles x TopGridIndex grid energies x up
// to 300 rings, one arctangent per ring. Its result is linear in DiffBsf and the dose-weighted
// average is a fixed linear form in the per-grid values, so the work splits into three stages that
// compute the same sums with the additions in another order:
//
// 1. Energy collapse. DoseWeightedAverage of 1 + S_k equals sum_k c_k (1 + S_k), where c_k collects
//    the dose weight each bin gives grid index k through the interpolation (1 - q on the upper
//    bracket, q on the lower). Hence RectBsf = C0 + sum_r w_r(a, b) W_r, with C0 = sum_k c_k and
//    the effective ring weight W_r = sum_k c_k DiffBsf(k, r), over k = 1 to TopGridIndex only (the
//    literal per-grid table is 0 above TopGridIndex).
// 2. Ring shares per side. A rectangle's side is h + 0.1 i or h - 0.1 i (clamped to 1..40 cm), a
//    few hundred distinct values. For each distinct side s the shares that depend on s alone are
//    formed once, with the literal arctangent: F_s(r) = (pi/2 - t_s(r)) / (pi/2) and
//    G_s(r) = t_s(r) / (pi/2), t_s(r) = arctan(sqrt(rho^2 - s^2) / s), for the rings with
//    rho^2 - s^2 >= 0 (the literal test, evaluated the same way), and kept as prefix sums of
//    F_s W and G_s W over the rings.
// 3. Per point. Band 1 (rings 1..Ns) is a prefix sum of W; band 2 (Ns..Nl, share F_b) and band 3
//    (Nl..Nd, share F_b - G_a, only where rho^2 - a^2 >= 0, which implies the b test since a >= b)
//    are differences of the side's prefix sums. Ns, Nl and Nd are formed from a and b exactly as the
//    literal version forms them, and rings beyond 300 are left out in every band.
//
// The clamp, the four-rectangle average, the normalisation and the mirror are the literal ones; the
// longer side of each corner rectangle follows from x >= y >= 0 in the computed octant, where the
// literal comparison finds the same one. The progress hook is called as the literal version calls
// it, once per point before its work; an empty hook is not tested per point. The results agree with the literal version to rounding (about
// 1e-15 relative on the synthetic and the shipped tables).
//
// Without a hook the sides' prefix sums (one side each) and the map's rows (one row each) are
// handed to the caller's IndexLoop. Every value is still formed by the same operations in the same
// order as on one thread, only at another time or on another core, so the map is the same bits for
// any loop.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "Physics.h"

namespace dbsf {
namespace {

constexpr double kHalfPi = kModelHalfPi;

// The precomputed ring sums of one distinct side length s.
struct Side {
  double s = 0;
  int tenths = 0;          // min(Int(10 s), 300): Ns or Nl when s is the short or the long side
  int first = 0;           // the first ring that reaches beyond s (rho^2 - s^2 >= 0)
  double fullRings = 0;    // sum of W over rings 1..tenths (band 1 when s is the short side)
  double fAtTenths = 0;    // F prefix at ring tenths
  double gAtTenths = 0;    // G prefix at ring tenths
  std::ptrdiff_t fBase = 0;  // F prefix of ring r at m_prefix[fBase + r], r from tenths on
  std::ptrdiff_t gBase = 0;  // G prefix of ring r at m_prefix[gBase + r], r from tenths to gLast
  int gLast = 0;             // the last ring whose G prefix is read (below)
};

class FastDistribution {
 public:
  FastDistribution(const DistributionInputs& in, const DataTables& t, const IndexLoop& loop)
      : m_hx(in.HalfSide_cm), m_hy(IsSquareDistribution(in) ? in.HalfSide_cm : *in.HalfHeight_cm) {
    m_rowsX = std::min(IntPart(10 * m_hx), kMapSize - 1);
    m_rowsY = std::min(IntPart(10 * m_hy), kMapSize - 1);
    CollapseEnergy(in, t);
    BuildSides(loop);
  }

  int RowsX() const { return m_rowsX; }
  int RowsY() const { return m_rowsY; }

  // 0.25 x (((R1 + R3) + R2) + R4) of point (i, j), j <= i, the literal order. With x >= y >= 0
  // the longer side of each corner rectangle is known: h + x >= h + y >= h >= h - y >= h - x, and
  // the clamp keeps the order (equal sides are interchangeable).
  double Point(int i, int j) const {
    const Side& Pi = m_sides[m_plusX[i]];
    const Side& Pj = m_sides[m_plusX[j]];
    const Side& Mi = m_sides[m_minusX[i]];
    const Side& Mj = m_sides[m_minusX[j]];
    const double R1 = Rectangle(Pi, Pj);  // h + x by h + y
    const double R2 = Rectangle(Pi, Mj);  // h + x by h - y
    const double R3 = Rectangle(Mj, Mi);  // h - x by h - y
    const double R4 = Rectangle(Pj, Mi);  // h - x by h + y
    return 0.25 * (((R1 + R3) + R2) + R4);
  }

  // The same for any point (i, j) of a rectangular field's quadrant: the longer side of each corner
  // rectangle by the literal comparison (on clamped sides, which keep the order or make them equal).
  double RectanglePoint(int i, int j) const {
    const Side& Px = m_sides[m_plusX[i]];
    const Side& Mx = m_sides[m_minusX[i]];
    const Side& Py = m_sides[m_plusY[j]];
    const Side& My = m_sides[m_minusY[j]];
    const double R1 = Corner(Px, Py);  // hx + x by hy + y
    const double R2 = Corner(Px, My);  // hx + x by hy - y
    const double R3 = Corner(Mx, My);  // hx - x by hy - y
    const double R4 = Corner(Mx, Py);  // hx - x by hy + y
    return 0.25 * (((R1 + R3) + R2) + R4);
  }

 private:
  double Corner(const Side& X, const Side& Y) const { return Y.s < X.s ? Rectangle(X, Y) : Rectangle(Y, X); }

  void CollapseEnergy(const DistributionInputs& in, const DataTables& t) {
    const GridArray c = GridDoseWeights(in.DoseWeight, in.TubeVoltage, t.GridEnergy);
    const int top = std::min(in.TopGridIndex, kGridCount);
    m_C0 = 0;
    for (int k = 1; k <= top; ++k) m_C0 += c[k];
    m_W.fill(0);
    for (int k = 1; k <= top; ++k) {
      if (c[k] == 0) continue;
      for (int r = 1; r <= kRingCount; ++r) m_W[r] += c[k] * t.DiffBsf[k][r];
    }
    m_prefixW[0] = 0;
    for (int r = 1; r <= kRingCount; ++r) m_prefixW[r] = m_prefixW[r - 1] + m_W[r];
  }

  void BuildSides(const IndexLoop& loop) {
    // Every side a rectangle of this map can have, clamped as the literal version clamps it.
    std::vector<double> values;
    values.reserve(2 * (m_rowsX + 1) + 2 * (m_rowsY + 1));
    for (int i = 0; i <= m_rowsX; ++i) {
      values.push_back(ClampSide(m_hx + 0.1 * i));
      values.push_back(ClampSide(m_hx - 0.1 * i));
    }
    for (int j = 0; j <= m_rowsY; ++j) {
      values.push_back(ClampSide(m_hy + 0.1 * j));
      values.push_back(ClampSide(m_hy - 0.1 * j));
    }
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    const auto indexOf = [&](double s) {
      return static_cast<int>(std::lower_bound(values.begin(), values.end(), s) - values.begin());
    };
    const auto index = [&](double h, int rows, std::vector<int>& plus, std::vector<int>& minus) {
      plus.resize(rows + 1);
      minus.resize(rows + 1);
      for (int i = 0; i <= rows; ++i) {
        plus[i] = indexOf(ClampSide(h + 0.1 * i));
        minus[i] = indexOf(ClampSide(h - 0.1 * i));
      }
    };
    index(m_hx, m_rowsX, m_plusX, m_minusX);
    index(m_hy, m_rowsY, m_plusY, m_minusY);

    // No rectangle reaches a ring beyond its diagonal, and Nd grows with both sides.
    const double longest = values.back();
    const int maxNd = IntPart(std::sqrt(longest * longest + longest * longest) * 10);
    const int cap = std::clamp(maxNd, 0, kRingCount);

    // W / (pi / 2), so that each ring's shares cost one arctangent and no division.
    for (int r = 1; r <= cap; ++r) m_Wq[r] = m_W[r] / kHalfPi;
    m_cap = cap;

    m_sides.resize(values.size());
    std::size_t total = 0;
    for (std::size_t u = 0; u < values.size(); ++u) {
      Side& side = m_sides[u];
      const double s = values[u];
      side.s = s;
      side.tenths = std::min(IntPart(10 * s), kRingCount);
      // The test is monotone in r (rho and rho^2 never decrease), so the first ring is found from
      // a guess near 10 s and moved to the exact boundary.
      int r = std::clamp(side.tenths, 1, cap + 1);
      while (r > 1 && RingReaches(r - 1, s)) --r;
      while (r <= cap && !RingReaches(r, s)) ++r;
      side.first = r;
      // G is read only where s is the longer side a, at Nd = Int(sqrt(a^2 + b^2) x 10) with b <= a,
      // which is at most the value for b = a (each step of the formula is monotone in b).
      side.gLast = std::min(static_cast<int>(std::sqrt(s * s + s * s) * 10), cap);
      total += static_cast<std::size_t>(cap - side.tenths + 1) + static_cast<std::size_t>(side.gLast - side.tenths + 1);
    }
    // Cleared here, on one thread: fresh pages touched by several threads at once wait for each
    // other in the kernel, which costs more than the clearing.
    m_prefix.assign(total, 0.0);

    std::ptrdiff_t offset = 0;
    for (Side& side : m_sides) {
      const int lo = side.tenths;  // every prefix read of this side is at a ring >= tenths
      const int lengthF = cap - lo + 1;
      side.fBase = offset - lo;
      side.gBase = offset + lengthF - lo;
      offset += lengthF + (side.gLast - lo + 1);
      side.fullRings = m_prefixW[side.tenths];
    }
    RunIndexLoop(loop, m_sides.size(), [&](std::size_t u) { FillSide(m_sides[u]); });
  }

  // The prefix sums of one side, F at rings tenths .. cap and G at tenths .. gLast (those before the
  // first ring that reaches beyond s stay 0), each a running sum in ring order.
  void FillSide(Side& side) {
    const double s = side.s;
    const int lo = side.tenths;
    const int cap = m_cap;
    double* F = m_prefix.data() + side.fBase;
    double* G = m_prefix.data() + side.gBase;
    double sumF = 0, sumG = 0;
    for (int r = side.first; r <= cap; ++r) {
      if (RingReaches(r, s)) {  // holds from first on; tested as the literal version does
        const double t = RingArcBeyond(r, s);
        sumF += (kHalfPi - t) * m_Wq[r];
        sumG += t * m_Wq[r];
      }
      if (r >= lo) {
        F[r] = sumF;
        if (r <= side.gLast) G[r] = sumG;
      }
    }
    side.fAtTenths = F[lo];
    side.gAtTenths = G[lo];
  }

  // Dose-weighted BSF of the rectangle with the longer side A and the shorter side B.
  double Rectangle(const Side& A, const Side& B) const {
    const double a = A.s, b = B.s;
    const int Nl = A.tenths;
    // Int(sqrt(a^2 + b^2) x 10) as the literal version forms it; the value is positive.
    const int Nd = std::min(static_cast<int>(std::sqrt(a * a + b * b) * 10), kRingCount);
    const double* F = m_prefix.data() + B.fBase;
    const double* G = m_prefix.data() + A.gBase;
    // Band 3 counts only the rings that also reach beyond a: from A.first on (A.first is Nl + 1 or
    // Nl + 2). When none of Nl + 1 .. Nd does, both differences below are 0.
    const int start = std::min(std::max(Nl, A.first - 1), Nd);
    const double band2 = F[Nl] - B.fAtTenths;
    const double band3 = (F[Nd] - F[start]) - (G[Nd] - A.gAtTenths);
    return m_C0 + ((B.fullRings + band2) + band3);
  }

  double m_hx;
  double m_hy;
  int m_rowsX = 0;
  int m_rowsY = 0;
  double m_C0 = 0;
  RingArray m_W{};
  RingArray m_prefixW{};
  RingArray m_Wq{};  // W / (pi / 2) up to m_cap, 0 above
  int m_cap = 0;     // the last ring any rectangle of this map reaches
  std::vector<int> m_plusX, m_minusX, m_plusY, m_minusY;
  std::vector<Side> m_sides;
  std::vector<double> m_prefix;
};

}  // namespace

bool ComputeBsfDistributionFast(const DistributionInputs& in, const DataTables& t, RelBsfMapArray& RelBsfMap,
                                const DistributionProgress& progress, const IndexLoop& loop) {
  const bool square = IsSquareDistribution(in);
  const double hx = in.HalfSide_cm;
  const double hy = square ? hx : *in.HalfHeight_cm;
  if (!(hx >= 0 && hx < 1e6) || !(hy >= 0 && hy < 1e6)) {
    // Outside what any field gives: the literal version handles it as it does.
    return ComputeBsfDistributionLiteral(in, t, RelBsfMap, progress);
  }
  if (progress) {
    // The designed window's path: one point after the other, the hook before each.
    for (auto& row : RelBsfMap) row.fill(0);
    const long T = DistributionPointCount(in);
    const FastDistribution fast(in, t, {});
    long n = 0;
    for (int i = 0; i <= fast.RowsX(); ++i) {
      const int last = square ? i : fast.RowsY();
      for (int j = 0; j <= last; ++j) {
        n = n + 1;
        if (!progress(n, T)) return false;
        RelBsfMap[i][j] = square ? fast.Point(i, j) : fast.RectanglePoint(i, j);
      }
    }
    NormaliseAndMirror(RelBsfMap, fast.RowsX(), fast.RowsY(), square);
    return true;
  }
  const FastDistribution fast(in, t, loop);
  const int rowsX = fast.RowsX();
  const int rowsY = fast.RowsY();
  // Every row of the map, cleared and (within the field) computed and normalised by one piece of
  // the loop, NormaliseAndMirror's steps taken row by row, with B0 the centre's value formed once
  // more here.
  const double B0 = square ? fast.Point(0, 0) : fast.RectanglePoint(0, 0);
  RunIndexLoop(loop, kMapSize, [&](std::size_t row) {
    const int i = static_cast<int>(row);
    auto& line = RelBsfMap[row];
    line.fill(0);
    if (i > rowsX) return;
    const int last = square ? i : rowsY;
    if (square) {
      for (int j = 0; j <= last; ++j) line[j] = PercentOfCentre(fast.Point(i, j), B0);
    } else {
      for (int j = 0; j <= last; ++j) line[j] = PercentOfCentre(fast.RectanglePoint(i, j), B0);
    }
  });
  // On one thread: waking the helpers once more costs as much as the copy.
  if (square) MirrorOverDiagonal(RelBsfMap);
  return true;
}

}  // namespace dbsf
