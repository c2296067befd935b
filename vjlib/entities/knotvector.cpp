/*
 * Builds, searches and edits the ascending knot arrays behind NURBS curves, and derives basis
 * values, span polynomials and refinement matrices from them. A vector is one raw array plus the
 * flag own, which Release consults before freeing. Edits that change the count fill a new vector
 * first and then move it into the target, so the target may be the source itself. FindSpan works
 * with the 1e-6 tolerance while MultiplicityOf compares exactly, which is why a value near an
 * existing knot is replaced by that knot before insertion. Merging and span location expect knots
 * normalised to [0, 1].
 */
#include "entities/knotvector.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>
#include <vector>

#include "core/line.h"

namespace vjlib {

// Two knot values closer than this are one knot in searches and snapping.
constexpr double kKnotTol = 1e-6;
// Passes of the knot-separating loops before they give up.
constexpr int kMaxPasses = 100;

// Overwrites knots without freeing, so an array still held has to go through Release first. The
// new values are uninitialised until the caller fills them.
void KnotVector::Allocate(int n) {
  count = n;
  own = 0;
  knots = n > 0 ? new double[n] : nullptr;
}

// Frees the array only while own is 0 or -1; with 1 or more the pointer is just dropped, because
// another object answers for the memory.
void KnotVector::Release() {
  if (own < 1) delete[] knots;
  knots = nullptr;
  count = 0;
  own = 0;
}

// Installs other's array in place of this vector's (in-place edits).
void KnotVector::Replace(KnotVector& other) {
  if (this == &other) return;
  Release();
  count = other.count;
  knots = other.knots;
  // A giver marked 1 becomes -1 here, so this vector will free the array; a borrowed mark of 2 or
  // more is kept and the memory stays with its owner.
  own = other.own == 1 ? -1 : other.own;
  other.knots = nullptr;
  other.count = 0;
  other.own = 0;
}

KnotVector::KnotVector(int n) { Allocate(n); }

KnotVector::KnotVector(const Vector& breaks, int k) {
  const int n = breaks.Count();
  // Two ends of k copies and n - 2 inner breaks of k - 1 add up to (k - 1) n + 2: for k = 4 and 3
  // breaks, 4 + 3 + 4 = 11. At least two breaks are needed.
  Allocate((k - 1) * n + 2);
  int i = 0;
  for (int b = 0; b < n; ++b) {
    const int copies = b == 0 || b == n - 1 ? k : k - 1;
    for (int c = 0; c < copies; ++c) knots[i++] = breaks[b];
  }
  assert(i == count);
}

KnotVector::KnotVector(const doubleArray& params, int k) {
  const int n = params.count;
  Allocate(n + 2 * k - 2);
  int i = 0;
  for (int c = 0; c < k; ++c) knots[i++] = params.Get(0);
  for (int p = 1; p < n - 1; ++p) knots[i++] = params.Get(p);
  for (int c = 0; c < k; ++c) knots[i++] = params.Get(n - 1);
  Normalize();
}

KnotVector::KnotVector(int k, const Vector& params) {
  Allocate(params.Count() + 2 * k - 2);
  SetFromParameters(k, params);
}

KnotVector::KnotVector(const KnotVector& other) {
  // The source keeps its pointer and its mark 1, so it will not free the array; from here on that
  // pointer is valid only as long as the new owner keeps the array.
  if (other.own == 1) {
    count = other.count;
    knots = other.knots;
    own = -1;
    return;
  }
  Allocate(other.count);
  std::copy(other.knots, other.knots + count, knots);
}

KnotVector::KnotVector(KnotVector&& other) noexcept
    : count(other.count), knots(other.knots), own(other.own == 1 ? -1 : other.own) {
  other.knots = nullptr;
  other.count = 0;
  other.own = 0;
}

KnotVector& KnotVector::operator=(const KnotVector& other) {
  if (this == &other) return *this;
  // With equal counts the existing array is reused, even a borrowed one, so the owner of that
  // array sees the new values.
  if (count != other.count) {
    Release();
    Allocate(other.count);
  }
  std::copy(other.knots, other.knots + count, knots);
  return *this;
}

KnotVector& KnotVector::operator=(KnotVector&& other) noexcept {
  // Borrowed storage is copied by value instead of moved, so this vector does not pick up a
  // pointer to an array that belongs to someone else.
  if (other.own >= 2) return *this = static_cast<const KnotVector&>(other);
  Replace(other);
  return *this;
}

KnotVector::~KnotVector() { Release(); }

void KnotVector::SetBezier(int k) {
  assert(count >= 2 * k);
  std::fill(knots, knots + k, 0.0);
  std::fill(knots + k, knots + 2 * k, 1.0);
}

void KnotVector::SetFromParameters(int k, const Vector& u) {
  const int n = u.Count();
  assert(count >= n + 2 * k - 2);
  int i = 0;
  for (int c = 0; c < k; ++c) knots[i++] = 0.0;
  // The first and last parameter are not read; exact 0 and 1 stand in for them. For k = 3 and u =
  // 0, 0.4, 1 the result is 0 0 0 0.4 1 1 1.
  for (int p = 1; p < n - 1; ++p) knots[i++] = u[p];
  for (int c = 0; c < k; ++c) knots[i++] = 1.0;
}

void KnotVector::SetFromPoints(int k, const Line& points) { SetFromParameters(k, points.ChordParameters(0)); }

void KnotVector::SetAveragedFromPoints(int k, const Line& points) {
  const Vector u = points.ChordParameters(0);
  const int n = u.Count();
  assert(k >= 2 && count >= n + k);
  for (int i = 0; i < k; ++i) knots[i] = 0.0;
  for (int i = n; i < n + k; ++i) knots[i] = 1.0;
  for (int i = k; i <= n - 1; ++i) {
    double sum = 0.0;
    // Knot i averages u[i-k+1] to u[i-1]. With k = 3 and u = 0, 0.2, 0.5, 1 the one inner knot is
    // (0.2 + 0.5) / 2 = 0.35.
    for (int j = i - k + 1; j <= i - 1; ++j) sum += u[j];
    knots[i] = sum / (k - 1);
  }
}

KnotVector& KnotVector::Normalize() {
  if (count == 0) return *this;
  // Both ends are saved before the loop overwrites them. The division then yields exactly 0 and 1
  // at the ends, which the equality tests in NearestKnotIndex and Merge rely on.
  const double first = First(), last = Last();
  if (!(last > first)) return *this;
  const double length = last - first;
  for (int i = count - 1; i >= 0; --i) knots[i] = (knots[i] - first) / length;
  return *this;
}

int KnotVector::MultiplicityAt(int i) const { return MultiplicityOf(knots[i]); }

// Exact comparison: knots that differ by rounding count separately, so callers snap them together
// first.
int KnotVector::MultiplicityOf(double x) const {
  return static_cast<int>(std::count(knots, knots + count, x));
}

int KnotVector::SpanCount() const {
  int n = 0;
  for (int i = 0; i + 2 < count; ++i)
    if (knots[i + 1] - knots[i] > kKnotTol) ++n;
  return n;
}

Vector KnotVector::DistinctKnots() const {
  Vector d(std::max(count - 1, 1), 0.0);
  int n = 0;
  if (count > 0) d[n++] = knots[0];
  // Each knot is compared with its direct predecessor, not with the last value kept, so a chain of
  // tiny steps yields one entry. The final knot is not looked at; on a clamped vector an earlier
  // copy already supplied its value.
  for (int i = 1; i + 1 < count; ++i)
    if (knots[i] - knots[i - 1] > kKnotTol) d[n++] = knots[i];
  d.count = n;
  return d;
}

Vector KnotVector::JointParameters(int m) const {
  Vector joints(std::max(count, 1), 0.0);
  int n = 0;
  // Starting at 1 leaves m - 1 copies of a clamped start, just enough to count as a joint. For m =
  // 3, the knots 0 0 0 0.5 0.5 1 1 1 give 0, 0.5 and 1.
  for (int i = 1; i < count - m + 1;) {
    int r = 1;
    while (r < m - 1 && i + r < count && knots[i + r] == knots[i]) ++r;
    if (r >= m - 1) joints[n++] = knots[i];
    i += r;
  }
  joints.count = n;
  return joints;
}

int KnotVector::NearestKnotIndex(const double* value, int minRun, double above) const {
  int best = 0;
  double bestDistance = HUGE_VAL;
  for (int i = 0; i < count; ++i) {
    const double x = knots[i];
    if (x == 0.0 || x == 1.0 || !(x > above)) continue;
    int run = 1;
    while (run < minRun && i + run < count && knots[i + run] == x) ++run;
    if (run < minRun) continue;
    const double distance = std::fabs(x - *value);
    // The strict comparison keeps the lowest index on ties, so the result is the start of a run.
    // Index 0 doubles as "none found", and callers recognise it by the knot value 0 there.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

// Returns the first knot in range, which need not be the nearest one.
double KnotVector::SnapValue(double x) const {
  for (int i = 0; i < count; ++i)
    if (std::fabs(knots[i] - x) <= kKnotTol) return knots[i];
  return x;
}

int KnotVector::CheckSchoenbergWhitney(int k, const Vector& u) const {
  for (int i = 1; i + 1 < u.Count(); ++i)
    if (!(knots[i] < u[i] && u[i] < knots[i + k])) return 0;
  return 1;
}

Vector KnotVector::GrevilleAbscissae(int k) const {
  if (count <= k) return Vector();
  Vector g(count - k, 0.0);
  for (int i = 0; i < count - k; ++i) {
    double sum = 0.0;
    // Averages the k - 1 knots after knot i, so k must be at least 2. For k = 3, the knots 0 0 0
    // 0.5 1 1 1 give 0, 0.25, 0.75 and 1.
    for (int j = i + 1; j <= i + k - 1; ++j) sum += knots[j];
    g[i] = sum / (k - 1);
  }
  return g;
}

int KnotVector::FindSpan(double t) const {
  // Adding the tolerance to t moves a value at or just below a knot past it, so a hit returns the
  // last copy of that knot: on 0 0 0 0.5 1 1 1, t = 0.4999995 gives 3.
  for (int i = 0; i + 2 < count; ++i)
    if (t + kKnotTol < knots[i + 1]) return i;
  return count - 2;
}

int KnotVector::FindNthSpan(int n) const {
  // The short-circuit lets n count down only on intervals that are long enough, so n is
  // zero-based.
  for (int j = 0; j + 2 < count; ++j)
    if (knots[j + 1] - knots[j] > kKnotTol && n-- == 0) return j;
  return -1;
}

int KnotVector::LocateSpan(int k, double t, double* spanStart, double* spanEnd) const {
  // Without this cap the end parameter would match no half-open interval. For k = 3 on 0 0 0 0.5 1
  // 1 1, t = 0.5 gives span 0.5 to 1 and first pole 1.
  if (t >= 1.0) t = 0.999999;
  int i = k - 1;
  while (i < count - k - 1 && !(t < knots[i + 1])) ++i;
  *spanStart = knots[i];
  *spanEnd = knots[i + 1];
  return i - k + 1;
}

Vector KnotVector::BasisFunctions(int k, double t, int i) const {
  Vector N(k, 0.0), left(k, 0.0), right(k, 0.0);
  N[0] = 1.0;
  for (int j = 1; j < k; ++j) {
    left[j] = t - knots[i + 1 - j];
    right[j] = knots[i + j] - t;
    double saved = 0.0;
    // Raises the order in place: saved carries the share of N[r] that belongs to the next
    // function. The denominators all contain span i, so that span must have positive length. With
    // k = 2, knots 0 0 1 1, i = 1 and t = 0.25 the values are 0.75 and 0.25.
    for (int r = 0; r < j; ++r) {
      const double temp = N[r] / (right[r + 1] + left[j - r]);
      N[r] = saved + right[r + 1] * temp;
      saved = left[j - r] * temp;
    }
    N[j] = saved;
  }
  return N;
}

// The basis over one span as polynomials in x = t - knot[j] (the Cox-de Boor
// recursion on coefficient columns): at order r the functions N_(j-r+1) ..
// N_j, each a row of r coefficients, lowest power first. A knot difference of
// 1e-9 or less makes its term 0.
void KnotVector::SpanBasisMatrix(int k, int p, Matrix& m, int transpose) const {
  assert(m.rows == k && m.cols == k);
  const int j = p + k - 1;
  const double tj = knots[j];
  std::vector<double> prev(static_cast<size_t>(k) * k, 0.0), next(prev.size(), 0.0);
  auto at = [k](std::vector<double>& a, int q, int d) -> double& { return a[static_cast<size_t>(q) * k + d]; };
  at(prev, 0, 0) = 1.0;
  for (int r = 1; r < k; ++r) {  // from order r to order r + 1
    std::fill(next.begin(), next.end(), 0.0);
    for (int q = 0; q <= r; ++q) {
      const int i = j - r + q;
      if (q >= 1) {  // left term: (x + tj - t_i) / (t_(i+r) - t_i) N_(i, r)
        const double den = knots[i + r] - knots[i];
        if (den > 1e-9)
          for (int d = 0; d < r; ++d) {
            const double c = at(prev, q - 1, d) / den;
            at(next, q, d) += (tj - knots[i]) * c;
            at(next, q, d + 1) += c;
          }
      }
      if (q <= r - 1) {  // right term: (t_(i+r+1) - tj - x) / (t_(i+r+1) - t_(i+1)) N_(i+1, r)
        const double den = knots[i + r + 1] - knots[i + 1];
        if (den > 1e-9)
          for (int d = 0; d < r; ++d) {
            const double c = at(prev, q, d) / den;
            at(next, q, d) += (knots[i + r + 1] - tj) * c;
            at(next, q, d + 1) -= c;
          }
      }
    }
    std::swap(prev, next);
  }
  // Flips the coefficients to highest power first and puts one pole in each column. For k = 2 on 0
  // 0 1 1 the functions 1 - x and x give the rows (-1, 1) and (1, 0).
  for (int row = 0; row < k; ++row)
    for (int c = 0; c < k; ++c) m(row, c) = at(prev, c, k - 1 - row);
  if (transpose == 1) {
    Matrix t = m.Transposed();
    std::copy(t.values, t.values + static_cast<size_t>(k) * k, m.values);
  }
}

void KnotVector::WithInsertedKnots(KnotVector& out, int index, double value, int times) const {
  // WithSplitKnot and ClampingRefinement may ask for a negative number when a knot already has
  // enough copies; the result is then a plain copy.
  times = std::max(times, 0);
  KnotVector result(count + times);
  std::copy(knots, knots + index + 1, result.knots);
  std::fill(result.knots + index + 1, result.knots + index + 1 + times, value);
  std::copy(knots + index + 1, knots + count, result.knots + index + 1 + times);
  out = std::move(result);
}

void KnotVector::WithKnotInserted(KnotVector& out, double t) const {
  const int i = FindSpan(t);
  // The stored knot value is inserted rather than t, so the copies stay exactly equal and
  // MultiplicityOf counts them as one run.
  if (std::fabs(t - knots[i]) < kKnotTol) WithInsertedKnots(out, i, knots[i], 1);
  else if (std::fabs(t - knots[i + 1]) < kKnotTol) WithInsertedKnots(out, i + 1, knots[i + 1], 1);
  else WithInsertedKnots(out, i, t, 1);
}

void KnotVector::WithSplitKnot(KnotVector& out, int k, double t) const {
  const int c = FindSpan(t);
  // Only the missing copies are added: for k = 4 a single knot gets two more. FindSpan steps over
  // nearby knots, so the test on knot c + 1 below matters where the search ended at count - 2.
  if (std::fabs(t - knots[c]) < kKnotTol) WithInsertedKnots(out, c, knots[c], k - 1 - MultiplicityAt(c));
  else if (std::fabs(t - knots[c + 1]) < kKnotTol)
    WithInsertedKnots(out, c + 1, knots[c + 1], k - 1 - MultiplicityAt(c + 1));
  else WithInsertedKnots(out, c, t, k - 1);
}

void KnotVector::InsertSplitKnot(int k, double t) {
  KnotVector split;
  WithSplitKnot(split, k, t);
  Replace(split);
}

void KnotVector::Join(KnotVector& out, const KnotVector& other) const {
  int i = count - 1;
  while (i >= 0 && knots[i] == Last()) --i;
  assert(i >= 0 && "the vector needs a knot that differs from its last");
  if (i < 0) i = 0;
  // Keeps knots 0 to i and drops one copy from the start of other: 0 0 0 1 1 1 joined with 1 1 1 2
  // 2 2 gives 0 0 0 1 1 2 2 2. Values are not shifted, so other must already continue from this
  // vector's end.
  KnotVector joined(i + other.count);
  std::copy(knots, knots + i + 1, joined.knots);
  std::copy(other.knots + 1, other.knots + other.count, joined.knots + i + 1);
  out = std::move(joined);
}

KnotVector& KnotVector::Merge(KnotVector& other, double tol) {
  if (count == other.count && std::equal(knots, knots + count, other.knots)) return *this;
  for (int i = 0; i + 1 < other.count; ++i) {
    const double d = other[i];
    // Work happens at the last copy of a run, so a knot of multiplicity e is handled once; the end
    // values 0 and 1 are left alone.
    if (d == 0.0 || d == 1.0 || other[i + 1] == d) continue;
    const int e = other.MultiplicityOf(d);
    const int p = NearestKnotIndex(&d, 1, 0.0);
    const double f = knots[p];
    const bool interior = f != 0.0 && f != 1.0;
    const double after = other[std::min(i + e, other.count - 1)];
    if (interior && std::fabs(d - f) < tol && after > (f + d) / 2) {
      // Both runs move to the midpoint and this vector is topped up to the larger multiplicity. A
      // single 0.3 here and a double 0.3000004 in other, with tol 1e-6, become a double 0.3000002
      // in both.
      const double mid = (f + d) / 2;
      const int l = MultiplicityOf(f);
      std::fill(other.knots + std::max(i - e + 1, 0), other.knots + i + 1, mid);
      std::fill(knots + p, knots + std::min(p + l, count), mid);
      for (int n = l; n < e; ++n) WithKnotInserted(*this, mid);
    } else {
      for (int n = 0; n < e; ++n) WithKnotInserted(*this, d);
    }
  }
  return *this;
}

KnotVector KnotVector::ClampingRefinement(int s) const {
  const int endIndex = count - 1 - s;
  int r = 1;
  while (s + r <= endIndex && knots[s + r] == knots[s]) ++r;
  const bool allEqual = s + r > endIndex;
  const int b = allEqual ? 0 : s + 1 - r;
  int rb = 1;
  while (endIndex - rb >= s && knots[endIndex - rb] == knots[endIndex]) ++rb;
  const int c = s + 1 - rb;
  KnotVector head;
  WithInsertedKnots(head, s, knots[s], b);
  KnotVector clamped;
  // The first insertion shifted the end knot by b places, so its index has to shift too.
  head.WithInsertedKnots(clamped, endIndex + std::max(b, 0), knots[endIndex], c);
  return clamped;
}

KnotVector KnotVector::DegreeElevated() const {
  std::vector<double> out;
  out.reserve(static_cast<size_t>(2 * count + 1));
  for (int j = 0; j + 1 < count; ++j) {
    out.push_back(knots[j]);
    // The extra copy is added where a run ends, that is, before a real interval: 0 0 1 1 becomes 0
    // 0 0 1 1 1.
    if (knots[j + 1] - knots[j] > kKnotTol) out.push_back(knots[j]);
  }
  out.push_back(Last());
  out.push_back(Last());
  KnotVector elevated(static_cast<int>(out.size()));
  std::copy(out.begin(), out.end(), elevated.knots);
  return elevated;
}

void KnotVector::SnapToKnotsOf(const KnotVector& other) {
  if (other.count == 0) return;
  int p = 0;
  // Both vectors ascend, so p only moves forward. The <= in the walk steps over equal copies in
  // other, which would otherwise stop it.
  for (int i = 0; i < count; ++i) {
    const double x = knots[i];
    while (p + 1 < other.count && std::fabs(other[p + 1] - x) <= std::fabs(other[p] - x)) ++p;
    if (std::fabs(other[p] - x) < kKnotTol) knots[i] = other[p];
  }
}

void KnotVector::SnapEndKnots(int k) {
  for (int i = 1; i < k && i < count; ++i) {
    if (knots[i] - knots[0] < kKnotTol) knots[i] = knots[0];
    if (Last() - knots[count - 1 - i] < kKnotTol) knots[count - 1 - i] = Last();
  }
}

// One separation step: the first pair of a distinct value b and a knot c
// closer than tol is pushed apart to 2 tol. Result: false when none is left.
static bool SeparateFirstClosePair(KnotVector& kv, double tol) {
  const Vector distinct = kv.DistinctKnots();
  for (int n = 0; n < distinct.Count(); ++n) {
    const double b = distinct[n];
    for (int idx = 0; idx < kv.count; ++idx) {
      const double c = kv[idx];
      if (c == b || !(std::fabs(c - b) < tol)) continue;
      // Half of what the gap lacks to 2 tol goes to each side. For tol 1e-6, b = 0.5 and c =
      // 0.5000004, d is 8e-7 and the values become 0.4999992 and 0.5000012. All copies move
      // together, so multiplicities survive.
      const double d = std::fabs(std::fabs(c - b) - 2 * tol) / 2;
      const int run = kv.MultiplicityOf(c);
      for (int r = idx; r < idx + run && r < kv.count; ++r) kv[r] += d;
      for (int r = 0; r < kv.count; ++r)
        if (kv[r] == b) kv[r] -= d;
      return true;
    }
  }
  return false;
}

void KnotVector::SeparateCloseKnots(double tol) {
  if (count == 0) return;
  if (tol == 0.0) tol = kKnotTol;
  // Separating one pair can bring another too close, so the search restarts after each push. End
  // knots may move as well, and Normalize then restores [0, 1].
  for (int pass = 0; pass < kMaxPasses && SeparateFirstClosePair(*this, tol); ++pass) {
  }
  Normalize();
}

int KnotVector::SpreadNearDuplicates(int k) {
  int most = 0;
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    const Vector distinct = DistinctKnots();
    int moves = 0;
    for (int j = count - 1; j >= 0; --j)
      for (int n = distinct.Count() - 1; n >= 0; --n) {
        const double d = distinct[n];
        if (knots[j] != d && std::fabs(knots[j] - d) < kKnotTol) {
          const double x = knots[j];
          for (int i = std::max(j - k, 0); i < j; ++i)
            if (knots[i] >= x) knots[i] += 2e-6;
          // Shifting the whole tail keeps the order and the later spacing; the loop before it
          // takes along equal copies that sit in front of j.
          for (int i = j; i < count; ++i) knots[i] += 2e-6;
          ++moves;
        } else if (d < knots[j]) {
          // The distinct values are visited in descending order, so the remaining ones lie even
          // further from knot j.
          break;
        }
      }
    most = std::max(most, moves);
    if (moves == 0) break;
    Normalize();
  }
  return most;
}

void KnotVector::MoveJoint(int first, int k, double x) {
  assert(k >= 2);
  auto backwardRun = [&](int i) {
    int r = 1;
    while (r < k - 1 && i - r >= 0 && knots[i - r] == knots[i]) ++r;
    return r;
  };
  auto forwardRun = [&](int i) {
    int r = 1;
    while (r < k - 1 && i + r < count && knots[i + r] == knots[i]) ++r;
    return r;
  };
  const double old = knots[first];
  // Walks left to the nearest full joint, or to index k - 1, and keeps that knot fixed; the search
  // to the right mirrors it. Knots stay ascending only if x lies between the two fixed knots.
  int prev = first - 1;
  while (prev > k - 1 && backwardRun(prev) < k - 1) --prev;
  const double b = knots[prev];
  const double s = (x - b) / (old - b);
  // Example with k = 3: in 0 0 0 0.25 0.5 0.5 0.75 1 1 1, moving the joint at index 4 to 0.6
  // scales 0.25 to 0.3 and 0.75 to 0.8.
  for (int i = prev + 1; i < first; ++i) knots[i] = (knots[i] - b) * s + b;
  int next = first + k - 1;
  while (next < count - k && forwardRun(next) < k - 1) ++next;
  const double e = knots[next];
  const double s2 = (e - x) / (e - old);
  for (int i = first + k - 1; i < next; ++i) knots[i] = (knots[i] - old) * s2 + x;
  for (int i = first; i <= first + k - 2; ++i) knots[i] = x;
}

void KnotVector::MoveJointAt(const intArray& joints, int j, int k, double x) {
  const int p = joints.Get(j - 1), q = joints.Get(j), r = joints.Get(j + 1);
  // The three joint values are read first because the loops overwrite the joint itself. Joint j
  // needs a neighbour on both sides in the list.
  const double b = knots[p], c = knots[q], e = knots[r];
  for (int i = p + k - 1; i <= q + k - 2; ++i) knots[i] = (knots[i] - b) * (x - b) / (c - b) + b;
  for (int i = q + k - 1; i <= r - 1; ++i) knots[i] = (knots[i] - c) * (e - x) / (e - c) + x;
}

KnotVector& MergeKnotVectors(const KnotVector& a, KnotVector& out, KnotVector& b, double tol) {
  // Assignment gives a deep copy even when a is marked 1; the copy constructor would take a's
  // array over, and Merge would then change a.
  KnotVector merged(a.count);
  merged = a;
  merged.Merge(b, tol);
  out = std::move(merged);
  return out;
}

// The discrete B-splines of knot insertion (the Oslo recursion): row i holds
// the coefficients of new basis function i over the old ones.
Matrix& BuildRefinementMatrix(Matrix& out, const KnotVector& old, const KnotVector& refined, int k) {
  const int rows = refined.count - k;
  Matrix m(rows, k + 1, 0.0);
  for (int i = 0; i < rows; ++i) {
    const double tau = refined[i];
    for (int j = 0; j <= old.count - k - 1; ++j)
      if (old[j] <= tau && tau < old[j + 1]) {
        // Of the k old poles that act on the span of tau, only the last has weight 1 at order 1;
        // the recursion below spreads it to the left.
        m(i, 0) = j - k + 1;
        m(i, k) = 1.0;
        break;
      }
  }
  auto ratio = [](double num, double den) { return den == 0.0 ? 0.0 : num / den; };
  for (int c = 2; c <= k; ++c)
    for (int i = 0; i < rows; ++i) {
      // A span in front of the domain of an unclamped vector gives a negative first pole, so the
      // row is skipped.
      if (m(i, 0) < 0.0) continue;
      const int first = static_cast<int>(m(i, 0));
      const double tau = refined[i + c - 1];
      for (int q = 1; q <= k; ++q) {
        const int J = first + q - 1;
        // Updating in place works because entry q needs only itself and the still old entry q + 1.
        // For k = 2, inserting 0.5 into 0 0 1 1 gives the middle row the weights 0.5 and 0.5.
        double value = ratio(tau - old[J], old[J + c - 1] - old[J]) * m(i, q);
        if (q < k) value += ratio(old[J + c] - tau, old[J + c] - old[J + 1]) * m(i, q + 1);
        m(i, q) = value;
      }
    }
  out = std::move(m);
  return out;
}

}  // namespace vjlib
