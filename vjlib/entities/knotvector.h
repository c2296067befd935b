// Knot vectors of NURBS curves and surfaces: construction, multiplicity and
// span queries, span search, basis functions and span basis matrices, and the
// editing operations (insertion, splitting, joining, merging, snapping,
// refinement). Knot values closer than 1e-6 count as one knot in searches.
#pragma once

#include "core/grid.h"
#include "core/numarrays.h"
#include "core/vector.h"

namespace vjlib {

class Line;

/// A non-decreasing knot sequence. own: below 1 owns knots (0, or -1 when
/// taken over); 1 hands knots to the next copy; 2 or more borrows them.
class KnotVector {
 public:
  int count = 0;            ///< number of knots
  double* knots = nullptr;  ///< count knots
  int own = 0;              ///< ownership state, as above

  /// An empty vector.
  KnotVector() = default;
  /// count knots with unset values.
  explicit KnotVector(int count);
  /// The piecewise-Bezier vector of ascending breaks: k copies of each end,
  /// k - 1 of every interior break.
  KnotVector(const Vector& breaks, int k);
  /// k copies of params[0], the inner parameters, k copies of the last; normalised.
  KnotVector(const doubleArray& params, int k);
  /// n + 2k - 2 knots filled by SetFromParameters(k, params).
  KnotVector(int k, const Vector& params);
  /// A copy: takes other's knots when other is marked 1 (this gets -1), else deep.
  KnotVector(const KnotVector& other);
  /// Steals other's knots; other is left empty.
  KnotVector(KnotVector&& other) noexcept;
  /// Copies other's knots (self-assignment does nothing): equal counts write
  /// into this array; otherwise an owned array is freed and a new one made (own 0).
  KnotVector& operator=(const KnotVector& other);
  /// A move: frees an owned array and steals other's.
  KnotVector& operator=(KnotVector&& other) noexcept;
  /// Frees knots when the vector owns them (own below 1).
  ~KnotVector();

  /// Knot i (no range check).
  double& operator[](int i) { return knots[i]; }
  double operator[](int i) const { return knots[i]; }
  /// The first and last knot.
  double First() const { return knots[0]; }
  double Last() const { return knots[count - 1]; }

  /// Knots 0 .. k-1 = 0, k .. 2k-1 = 1 (the array holds 2k knots).
  void SetBezier(int k);
  /// k zeros, the inner parameters u_1 .. u_n-2, k ones.
  void SetFromParameters(int k, const Vector& u);
  /// SetFromParameters on the chord-length parameters of the points.
  void SetFromPoints(int k, const Line& points);
  /// End knots 0 and 1, inner knots the averages of k - 1 consecutive chord parameters.
  void SetAveragedFromPoints(int k, const Line& points);
  /// Maps the knots linearly onto [0, 1]; equal end knots leave them unchanged. Result: this vector.
  KnotVector& Normalize();

  /// Number of knots exactly equal to knot i.
  int MultiplicityAt(int i) const;
  /// Number of knots exactly equal to x.
  int MultiplicityOf(double x) const;
  /// Intervals 0 .. count-3 longer than 1e-6.
  int SpanCount() const;
  /// The first knot and each later one (up to count - 2) more than 1e-6 above its predecessor.
  Vector DistinctKnots() const;
  /// Start, every run of at least m - 1 equal knots, end (on a clamped vector, m = k).
  Vector JointParameters(int m) const;
  /// The interior knot (not exactly 0 or 1) starting a run of at least minRun
  /// knots, above `above`, nearest to *value (lowest index on ties); 0 when none.
  int NearestKnotIndex(const double* value, int minRun, double above) const;
  /// The first knot within 1e-6 of x, or x.
  double SnapValue(double x) const;
  /// 1 when knot[i] < u_i < knot[i + k] for every inner parameter.
  int CheckSchoenbergWhitney(int k, const Vector& u) const;
  /// count - k averages of k - 1 consecutive knots (empty when count <= k).
  Vector GrevilleAbscissae(int k) const;

  /// The first i with t + 1e-6 < knot[i + 1], at most count - 2.
  int FindSpan(double t) const;
  /// The knot starting the n-th interval longer than 1e-6, or -1.
  int FindNthSpan(int n) const;
  /// First pole of the span of order k holding t (t >= 1 taken as 0.999999);
  /// writes the span's end knots.
  int LocateSpan(int k, double t, double* spanStart, double* spanEnd) const;
  /// The k non-zero basis values at t in span i (knot[i] <= t < knot[i + 1]).
  Vector BasisFunctions(int k, double t, int span) const;
  /// Fills the k x k m with the power-form coefficients (rows: powers, highest
  /// first; columns: poles firstPole ..) of the basis over the span starting
  /// at knot firstPole + k - 1; transpose 1 transposes it.
  void SpanBasisMatrix(int k, int firstPole, Matrix& m, int transpose) const;

  /// out = this with value inserted times times after position index.
  void WithInsertedKnots(KnotVector& out, int index, double value, int times) const;
  /// out = this with one knot inserted at t (snapped to a knot within 1e-6).
  void WithKnotInserted(KnotVector& out, double t) const;
  /// out = this with t (or the knot within 1e-6) of multiplicity k - 1.
  void WithSplitKnot(KnotVector& out, int k, double t) const;
  /// The in-place form of WithSplitKnot.
  void InsertSplitKnot(int k, double t);
  /// out = this up to its last knot differing from its end, then other from its second knot.
  void Join(KnotVector& out, const KnotVector& other) const;
  /// Merges other's interior knots into this vector; knots closer than tol
  /// move in both vectors to their midpoint. Result: this vector.
  KnotVector& Merge(KnotVector& other, double tol);
  /// The vector with the two domain-end knots (s and count-1-s) raised to multiplicity s + 1.
  KnotVector ClampingRefinement(int s) const;
  /// Every distinct knot with one more copy.
  KnotVector DegreeElevated() const;
  /// Knots within 1e-6 of their nearest knot of other take its value.
  void SnapToKnotsOf(const KnotVector& other);
  /// Snaps knots 1 .. k-1 to the first knot and their mirrors to the last.
  void SnapEndKnots(int k);
  /// Pushes apart knots closer than tol (0: 1e-6), at most 100 passes, then normalises.
  void SeparateCloseKnots(double tol);
  /// Pushes up knots within 1e-6 of a distinct value (at most 100 passes).
  /// Result: the largest number of moves in one pass.
  int SpreadNearDuplicates(int k);
  /// Moves the joint whose run of k - 1 knots starts at first to x, rescaling its neighbourhood.
  void MoveJoint(int first, int k, double x);
  /// Moves joint j of the joint start list to x, rescaling its neighbourhood.
  void MoveJointAt(const intArray& joints, int j, int k, double x);

 private:
  void Allocate(int n);
  void Release();
  void Replace(KnotVector& other);
};

/// out = a merged with b (KnotVector::Merge; b changes as Merge changes it). Result: out.
KnotVector& MergeKnotVectors(const KnotVector& a, KnotVector& out, KnotVector& b, double tol);
/// out = the knot-insertion matrix from old to refined for order k: one row per
/// refined pole, column 0 its first old pole, columns 1 .. k the weights. Result: out.
Matrix& BuildRefinementMatrix(Matrix& out, const KnotVector& old, const KnotVector& refined, int k);

}  // namespace vjlib
