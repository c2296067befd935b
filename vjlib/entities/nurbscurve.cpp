/*
 * Holds a NURBS curve as poles and knots, checks and repairs that data, and evaluates, measures,
 * refines and raises it. Evaluation goes through SelectSpan, which turns one knot span into
 * power-form rows in span_rows and remembers its range in lower and upper; parameters in that
 * range reuse the rows. Changing poles or knots makes the rows stale, so the editing methods
 * finish with InvalidateCache. The flag shared tells DeleteData whether the arrays belong to this
 * curve. Poles of dimension 4 are homogeneous, with the weight in the last coordinate.
 */
#include "entities/nurbscurve.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>
#include <vector>

#include "algorithms/refine.h"
#include "core/owned.h"
#include "core/tolerance.h"

namespace vjlib {

// Clears normal_curve without deleting it, so an owned one must be released before. The range 0 to
// -1 is empty, which makes the next SelectSpan build its rows.
void QelNurbsCurve::ResetState() {
  shared = 0;
  tag = -1;
  normal_curve = nullptr;
  display_control_point = 0;
  rad = 0.0;
  tolerance = CurveTolerance;
  lower = 0.0;
  upper = -1.0;
}

QelNurbsCurve::QelNurbsCurve() { ResetState(); }

QelNurbsCurve::QelNurbsCurve(int d, int k, int n) {
  ResetState();
  Allocate(d, k, n);
}

void QelNurbsCurve::Allocate(int d, int k, int n) {
  // The old data goes first, while shared still describes it; ResetState at the end then marks the
  // new arrays as owned. Pole and knot values are left for the caller to fill.
  DeleteData();
  dim = static_cast<short>(d);
  ord = k;
  num = n;
  poles = new Line(n, d);
  knots = new KnotVector(k + n);
  span_rows = new Line(k, d);
  ResetState();
}

// Adopts the pointers p and kv rather than copying them; DeleteData later deletes both. Validate
// may change them or mark the curve invalid.
QelNurbsCurve::QelNurbsCurve(int d, int k, int n, Line* p, KnotVector* kv)
    : dim(static_cast<short>(d)), ord(k), num(n), span_rows(new Line(k, d)), poles(p), knots(kv) {
  ResetState();
  Validate();
}

QelNurbsCurve::QelNurbsCurve(int d, int k, int n, KnotVector* kv, Line* p)
    : dim(static_cast<short>(d)), ord(k), num(n), poles(p), knots(kv) {
  // Close knots are pushed apart before use; this form does not run Validate, so the caller
  // answers for matching sizes.
  knots->SeparateCloseKnots(0.0);
  span_rows = new Line(k, d);
  ResetState();
}

QelNurbsCurve::QelNurbsCurve(const Point& start, const Point& centre, const Point& end, double angle) {
  ResetState();
  Allocate(4, 3, 3);
  knots->SetBezier(3);
  const Point a = start.ToCartesian(), b = centre.ToCartesian(), c = end.ToCartesian();
  const Point m = (a + c) * 0.5;
  const double d = m.DistanceTo(a);
  Vector u(m - b);
  const double l = u.Length();
  u.Normalize();
  const double h = angle / 2;
  // The apex is where the end tangents meet, at radius / cos(h) from the centre. For radius 1 and
  // a right angle, l and d are both 0.7071 and tan(h) is 1, giving 1.4142 and a middle weight of
  // 0.7071. The angle is in radians and must stay below pi, where the tangents become parallel.
  const Point apex = b + u * (std::tan(h) * d + l);
  (*poles)[0] = a.ToHomogeneous();
  (*poles)[1] = apex.ToHomogeneous() * std::cos(h);
  (*poles)[2] = c.ToHomogeneous();
}

QelNurbsCurve::QelNurbsCurve(const QelNurbsCurve& other)
    : VjCurve(other), tag(other.tag), display_control_point(other.display_control_point), rad(other.rad),
      tolerance(other.tolerance), dim(other.dim), ord(other.ord), num(other.num), lower(other.lower),
      upper(other.upper) {
  if (other.shared) {
    poles = other.poles;
    knots = other.knots;
    span_rows = other.span_rows;
    normal_curve = other.normal_curve;
    return;
  }
  // Allocating by size and then assigning gives a deep copy, for the knots even when their vector
  // is marked 1. The span rows come along with lower and upper, so the copied cache still matches.
  if (other.poles) poles = new Line(other.poles->rows, other.poles->dim), *poles = *other.poles;
  if (other.knots) knots = new KnotVector(other.knots->count), *knots = *other.knots;
  if (other.span_rows) span_rows = new Line(other.span_rows->rows, other.span_rows->dim), *span_rows = *other.span_rows;
  if (other.normal_curve) normal_curve = new QelNurbsCurve(*other.normal_curve);
}

QelNurbsCurve::QelNurbsCurve(QelNurbsCurve&& other) noexcept
    : VjCurve(other), tag(other.tag), display_control_point(other.display_control_point), rad(other.rad),
      tolerance(other.tolerance), dim(other.dim), ord(other.ord), num(other.num), lower(other.lower),
      upper(other.upper), span_rows(other.span_rows), poles(other.poles), knots(other.knots),
      normal_curve(other.normal_curve), shared(other.shared) {
  // With null pointers and zero sizes the source can still be destroyed, and Evaluable reports
  // false for it.
  other.span_rows = other.poles = nullptr;
  other.knots = nullptr;
  other.normal_curve = nullptr;
  other.shared = 0;
  other.dim = 0;
  other.ord = other.num = 0;
}

QelNurbsCurve& QelNurbsCurve::operator=(const QelNurbsCurve& other) {
  if (this == &other) return *this;
  tag = other.tag;
  display_control_point = other.display_control_point;
  rad = other.rad;
  dim = other.dim;
  ord = other.ord;
  num = other.num;
  // The range and the span rows describe the same cached span and have to be copied together.
  lower = other.lower;
  upper = other.upper;
  tolerance = other.tolerance;
  AssignInto(poles, other.poles);
  AssignInto(knots, other.knots);
  AssignInto(span_rows, other.span_rows);
  AssignInto(normal_curve, other.normal_curve);
  return *this;
}

void QelNurbsCurve::DeleteData() {
  if (!shared) {
    delete poles;
    delete knots;
    delete span_rows;
    delete normal_curve;
  }
  // The pointers are cleared for borrowed data too, so a second call finds nothing to delete. The
  // sizes keep their old values.
  poles = span_rows = nullptr;
  knots = nullptr;
  normal_curve = nullptr;
}

QelNurbsCurve::~QelNurbsCurve() { DeleteData(); }

// Compares the end poles, which are the end points of the curve only when its knots are clamped.
int QelNurbsCurve::IsOpen(double tol) { return (*poles)[0].DistanceTo((*poles)[num - 1]) > tol ? 1 : 0; }

Point QelNurbsCurve::FirstPoint() { return (*poles)[0]; }

Point QelNurbsCurve::LastPoint() { return (*poles)[num - 1]; }

void QelNurbsCurve::Transform(const Matrix& m) {
  poles->Transform(m);
  InvalidateCache();
}

QelNurbsCurve& QelNurbsCurve::Reverse() {
  for (int i = 0, j = num - 1; i < j; ++i, --j) std::swap_ranges(poles->Row(i), poles->Row(i) + dim, poles->Row(j));
  KnotVector& kv = *knots;
  std::reverse(kv.knots, kv.knots + kv.count);
  // Mirrors the parameters about 0.5, which needs knots on [0, 1]: 0 0 0 0.3 1 1 1 becomes 0 0 0
  // 0.7 1 1 1.
  for (int i = 0; i < kv.count; ++i) kv[i] = 1.0 - kv[i];
  if (normal_curve) normal_curve->Reverse();
  InvalidateCache();
  return *this;
}

// Drops one of each to keep the knot count at ord + num. No other pole is adjusted, so the pole
// given must be redundant for the shape to survive. The KnotVector object itself stays in place,
// which keeps Validate's reference to it valid.
void QelNurbsCurve::RemovePoleAndKnot(int pole, int knot) {
  poles->RemoveRow(pole);
  KnotVector fewer(knots->count - 1);
  std::copy(knots->knots, knots->knots + knot, fewer.knots);
  std::copy(knots->knots + knot + 1, knots->knots + knots->count, fewer.knots + knot);
  *knots = std::move(fewer);
  --num;
  InvalidateCache();
}

int QelNurbsCurve::Validate() {
  const auto invalid = [this] {
    // A negative dimension is the mark of an invalid curve: Evaluable rejects it, and the size is
    // still readable as its absolute value.
    dim = static_cast<short>(-std::abs(dim));
    return 0;
  };
  if (!poles || !knots) return invalid();
  const auto sizesValid = [this] {
    const int n = knots->count;
    return dim >= 2 && ord >= 2 && num >= ord && n >= 2 * ord && n == ord + num && poles->rows >= num;
  };
  if (!sizesValid()) return invalid();
  const double pointTol = DefaultVjTolerance.point_tol;
  KnotVector& kv = *knots;
  // A single knot at both ends means an unclamped curve, which is converted before the end checks
  // below demand multiplicity ord.
  if (kv.MultiplicityAt(0) == 1 && kv.MultiplicityAt(kv.count - 1) == 1) Clamp();
  while (kv.MultiplicityAt(0) > ord && kv.count >= 2 * ord && num > ord) {
    // Surplus end knots go only while the first two poles coincide, each with one pole. Distinct
    // poles stop the removal, and the multiplicity test further down decides whether the curve is
    // valid. The loop after this one mirrors it at the end.
    if ((*poles)[0].DistanceTo((*poles)[1]) >= pointTol) {
      kv.SpreadNearDuplicates(ord);
      break;
    }
    RemovePoleAndKnot(1, ord);
  }
  while (kv.MultiplicityAt(kv.count - 1) > ord && kv.count >= 2 * ord && num > ord) {
    if ((*poles)[num - 1].DistanceTo((*poles)[num - 2]) >= pointTol) {
      kv.SpreadNearDuplicates(ord);
      break;
    }
    RemovePoleAndKnot(num - 2, kv.count - ord - 1);
  }
  // Has to precede the next test, which counts exactly equal knots and would miss copies that
  // differ by rounding.
  kv.SnapEndKnots(ord);
  if (!sizesValid() || kv.MultiplicityAt(0) != ord || kv.MultiplicityAt(kv.count - 1) != ord) return invalid();
  // An interior knot of full multiplicity is a break of the curve: one copy
  // goes only when the two poles meeting there coincide (the curve stays
  // continuous); otherwise both pieces are kept as they are.
  for (int i = ord; i < kv.count - ord;) {
    const int m = kv.MultiplicityAt(i);
    if (m > ord) return invalid();
    if (m == ord && (*poles)[i - 1].DistanceTo((*poles)[i]) < pointTol) {
      RemovePoleAndKnot(i, i);
      // The run now has m - 1 copies from index i, so stepping back by one lets i += m land on the
      // next run: with i = 3 and m = 3 the next index is 5.
      --i;
    }
    i += m;
  }
  InvalidateCache();
  return 1;
}

void QelNurbsCurve::SelectSpan(double t) {
  // Both borders count as inside, so at a joint the span already cached goes on serving.
  if (lower <= t && t <= upper) return;
  // A parameter of 1 or more selects the last span, while Evaluate still works with the unchanged
  // t. Outside the knot range that span's polynomial is extended, and the rows are rebuilt on each
  // call.
  const int first = knots->LocateSpan(ord, t, &lower, &upper);
  Matrix basis(ord, ord, 0.0);
  knots->SpanBasisMatrix(ord, first, basis, 0);
  *span_rows = MultiplyRows(basis, *poles, first);
  ++span_rebuilds;
}

// Writes the homogeneous-or-Cartesian result into v, reallocating it when its
// count differs from n.
static void ResizeTo(Vector& v, int n) {
  if (v.Count() != n) v = Vector(n, 0.0);
}

void QelNurbsCurve::Evaluate(double t, Point& p, Vector* d1, Vector* d2) {
  if (!Evaluable()) {
    // An empty or invalid curve has no points: the origin and zero derivatives.
    p = Point(3, 0.0);
    if (d1) *d1 = Vector(3, 0.0);
    if (d1 && d2) *d2 = Vector(3, 0.0);
    return;
  }
  SelectSpan(t);
  const double u = t - lower;
  const Point H = span_rows->EvaluatePolynomialDerivative(u, 0);
  // The dimension of the caller's point chooses the form: a point with 4 coordinates receives
  // homogeneous values from a rational curve, any other the Cartesian ones.
  const bool cartesianOfRational = dim == 4 && p.Dimension() != 4;
  if (!cartesianOfRational) {
    p = H;
  } else {
    const Point c = H.ToCartesian();
    p = c;
  }
  if (!d1) return;
  const int n = cartesianOfRational ? 3 : dim;
  const Point A1 = span_rows->EvaluatePolynomialDerivative(u, 1);
  ResizeTo(*d1, n);
  const double w = cartesianOfRational ? H[3] : 1.0;
  // Quotient rule with the weight w: C' = (A' - w' C) / w. It reads the point from p, so p must be
  // set already; the second derivative in turn reads d1 and is skipped when d1 is null.
  for (int k = 0; k < n; ++k) (*d1)[k] = cartesianOfRational ? (A1[k] - A1[3] * p[k]) / w : A1[k];
  if (!d2) return;
  const Point A2 = span_rows->EvaluatePolynomialDerivative(u, 2);
  ResizeTo(*d2, n);
  for (int k = 0; k < n; ++k)
    (*d2)[k] = cartesianOfRational ? (A2[k] - 2.0 * A1[3] * (*d1)[k] - A2[3] * p[k]) / w : A2[k];
}

void QelNurbsCurve::SpanBasis(int firstPole, Matrix& m) const { knots->SpanBasisMatrix(ord, firstPole, m, 0); }

std::ostream& QelNurbsCurve::Dump(std::ostream& os, const QelNurbsCurve& c) {
  os << "QelNurbsCurve data -- start \n";
  os << "    display_control_point = " << c.display_control_point << "    rad = " << c.rad << "\n";
  os << "dim = " << c.dim << "    ord = " << c.ord << "    num = " << c.num << "\n";
  os << "    lower = " << c.lower << "    upper = " << c.upper << "\n";
  os << "curve vortex data - begin \n{ ";
  // Validate negates dim on a bad curve, so the absolute value lets such a curve be printed as
  // well.
  const int width = std::abs(c.dim);
  for (int i = 0; c.poles && i < c.num; ++i) {
    os << "(";
    for (int k = 0; k < width; ++k) os << (k ? "," : "") << c.poles->Row(i)[k];
    os << ") ";
  }
  os << " }\ncurve vortex data - end\n";
  os << "curve knot vector data - begin \n(";
  for (int i = 0; c.knots && i < c.knots->count; ++i) os << (i ? "," : "") << (*c.knots)[i];
  os << ")\ncurve knot vector data - end\n";
  if (c.normal_curve) {
    os << "normal curve data - begin \n";
    Dump(os, *c.normal_curve);
    os << "\nnormal curve data - end\n";
  }
  os << "QelNurbsCurve data -- end data \n";
  return os;
}

// |C'(t)| from the cached span's polynomial, whether or not t lies inside the
// span (samples at a joint belong to the span being measured).
double QelNurbsCurve::SpeedOnCachedSpan(double t) const {
  // Works on whatever span is cached, so the caller has to run SelectSpan first.
  const double u = t - lower;
  const Point A1 = span_rows->EvaluatePolynomialDerivative(u, 1);
  if (dim != 4) return Vector(A1).Length();
  const Point H = span_rows->EvaluatePolynomialDerivative(u, 0);
  double sum = 0.0;
  for (int k = 0; k < 3; ++k) {
    const double d = (A1[k] - A1[3] * H[k] / H[3]) / H[3];
    sum += d * d;
  }
  return std::sqrt(sum);
}

double QelNurbsCurve::SimpsonArcLength(double a, double b) {
  // The midpoint picks the span, because a and b may be joints that also belong to a neighbour.
  SelectSpan(0.5 * (a + b));
  const double h = (b - a) / 12.0;
  double sum = 0.0;
  for (int i = 0; i <= 12; ++i) {
    const double weight = i == 0 || i == 12 ? 1.0 : (i % 2 ? 4.0 : 2.0);
    sum += weight * SpeedOnCachedSpan(a + i * h);
  }
  // Simpson's rule on 12 intervals. The weights add up to 36, so a constant speed v gives exactly
  // v (b - a).
  return (b - a) / 36.0 * sum;
}

double QelNurbsCurve::ArcLength(double a, double b) {
  if (!Evaluable()) return 0.0;
  if (ord == 2 && a == 0.0 && b == 1.0) return poles->Length();
  const Vector K = knots->DistinctKnots();
  double length = 0.0;
  for (int i = 0; i + 1 < K.Count(); ++i) {
    // Spans ending before a are skipped, and the first and last are cut at a and b. With knots 0,
    // 0.5, 1 and the range 0.25 to 0.75, the pieces are 0.25 to 0.5 and 0.5 to 0.75.
    if (a > 0.0 && K[i + 1] < a) continue;
    const double from = K[i] <= a && a <= K[i + 1] ? a : K[i];
    const bool last = K[i] <= b && b <= K[i + 1];
    const double to = last ? b : K[i + 1];
    if (ord == 2) {
      // A polyline curve: the straight piece of span i, from its poles or the
      // curve points at a and b.
      Point p(3, 0.0), q(3, 0.0);
      const int span = knots->LocateSpan(ord, 0.5 * (K[i] + K[i + 1]), &lower, &upper) + 1;
      // LocateSpan has just written a new range into lower and upper without rebuilding the rows;
      // without this call Evaluate would use the rows of another span.
      InvalidateCache();
      if (from == a) Evaluate(a, p, nullptr, nullptr);
      else p = (*poles)[span - 1].Dimension() == 4 ? (*poles)[span - 1].ToCartesian() : Point((*poles)[span - 1]);
      if (last) Evaluate(b, q, nullptr, nullptr);
      else q = (*poles)[span].Dimension() == 4 ? (*poles)[span].ToCartesian() : Point((*poles)[span]);
      length += p.DistanceTo(q);
    } else {
      length += SimpsonArcLength(from, to);
    }
    if (last) break;
  }
  return length;
}

bool QelNurbsCurve::Evaluable() const {
  // Requiring dim > 0 shuts out curves that Validate has marked invalid.
  return poles && knots && span_rows && dim > 0 && ord >= 1 && num >= ord && poles->rows >= num &&
         knots->count >= ord + num;
}

QelNurbsCurve& QelNurbsCurve::MakeRational() {
  if (dim == 4 || !poles || !span_rows) return *this;
  poles->MakeHomogeneous();
  // The rows need the new width here; their contents are rebuilt from the poles once the cache is
  // invalidated.
  span_rows->MakeHomogeneous();
  dim = 4;
  InvalidateCache();
  return *this;
}

void QelNurbsCurve::Clamp() {
  const KnotVector clamped = knots->ClampingRefinement(ord - 1);
  Matrix refinement;
  BuildRefinementMatrix(refinement, *knots, clamped, ord);
  const Line refined = ApplyRefinementMatrix(*poles, refinement);
  Line newPoles(num, dim);
  // The refined curve has ord - 1 poles too many on each side of the domain. For ord 3 and knots 0
  // to 6, 8 refined poles shrink to numbers 2 to 5, and the knots 2 2 2 3 4 4 4 become 0 0 0 0.5 1
  // 1 1.
  std::copy(refined.Row(ord - 1), refined.Row(ord - 1 + num), newPoles.data);
  KnotVector newKnots(ord + num);
  std::copy(clamped.knots + ord - 1, clamped.knots + 2 * ord + num - 1, newKnots.knots);
  newKnots.Normalize();
  *poles = std::move(newPoles);
  *knots = std::move(newKnots);
  InvalidateCache();
}

// The blossom (polar form) of the curve piece on knot span m at the ord - 1
// arguments, by the de Boor recursion on that span's poles.
static void Blossom(const QelNurbsCurve& c, int m, const double* args, double* out) {
  const int p = c.ord - 1;
  const int width = c.dim;
  const KnotVector& t = *c.knots;
  std::vector<double> d(static_cast<size_t>((p + 1) * width));
  for (int i = 0; i <= p; ++i) std::copy(c.poles->Row(m - p + i), c.poles->Row(m - p + i) + width, d.begin() + i * width);
  for (int r = 1; r <= p; ++r)
    for (int i = p; i >= r; --i) {
      const double left = t[m - p + i], right = t[m + 1 + i - r];
      // An empty knot interval gets alpha 0, which avoids a division by zero.
      const double alpha = right > left ? (args[r - 1] - left) / (right - left) : 0.0;
      for (int k = 0; k < width; ++k) d[i * width + k] = (1.0 - alpha) * d[(i - 1) * width + k] + alpha * d[i * width + k];
    }
  std::copy(d.begin() + p * width, d.begin() + (p + 1) * width, out);
}

QelNurbsCurve QelNurbsCurve::RaiseOrder() const {
  const KnotVector v = knots->DegreeElevated();
  const int newNum = v.count - ord - 1;
  QelNurbsCurve raised(dim, ord + 1, newNum);
  *raised.knots = v;
  raised.tolerance = tolerance;
  std::vector<double> args(static_cast<size_t>(ord)), point(static_cast<size_t>(dim));
  const KnotVector& t = *knots;
  for (int g = 0; g < newNum; ++g) {
    // Finds the old span that contains v[g]; if none does, the last one is used.
    int m = ord - 1;
    while (m < t.count - ord - 1 && !(t[m] <= v[g] && v[g] < t[m + 1])) ++m;
    double* pole = raised.poles->Row(g);
    std::fill(pole, pole + dim, 0.0);
    // A new pole is the mean of ord blossoms, each leaving out one of the knots v[g+1] to
    // v[g+ord]. Raising a straight segment on 0 0 1 1 gives its middle pole the arguments 1 and 0,
    // hence the midpoint of the two old poles.
    for (int omit = 1; omit <= ord; ++omit) {
      int n = 0;
      for (int i = 1; i <= ord; ++i)
        if (i != omit) args[n++] = v[g + i];
      Blossom(*this, m, args.data(), point.data());
      for (int k = 0; k < dim; ++k) pole[k] += point[k] / ord;
    }
  }
  return raised;
}

QelNurbsCurve QelNurbsCurve::RefinedToMergedKnots(const QelNurbsCurve& other) {
  // Merge may move knots in both of its vectors, so a private copy keeps other unchanged.
  KnotVector otherKnots(other.knots->count);
  otherKnots = *other.knots;
  KnotVector merged;
  MergeKnotVectors(*knots, merged, otherKnots, 1e-6);
  QelNurbsCurve refined(dim, ord, merged.count - ord);
  refined.tolerance = tolerance;
  // Merge only adds knots, so an equal count means nothing was inserted, and the poles are copied
  // with this curve's own knots.
  if (merged.count == knots->count) {
    *refined.poles = *poles;
    *refined.knots = *knots;
    return refined;
  }
  // Merge may have moved shared knots to midpoints. This curve's own knots are aligned with them,
  // since the refinement expects the old knots to reappear in the merged vector; calling this
  // method can therefore alter this curve.
  knots->SnapToKnotsOf(merged);
  InvalidateCache();
  Matrix refinement;
  BuildRefinementMatrix(refinement, *knots, merged, ord);
  *refined.poles = ApplyRefinementMatrix(*poles, refinement);
  *refined.knots = std::move(merged);
  return refined;
}

QelNurbsCurve& QelNurbsCurve::TakeData(QelNurbsCurve& other) {
  if (this == &other) return *this;
  if (dim > 0 && !shared) {
    delete poles;
    delete knots;
    delete span_rows;
    if (other.normal_curve) delete normal_curve;
  }
  // A borrowed normal curve of this curve is not kept as if owned.
  if (shared && !other.normal_curve) normal_curve = nullptr;
  poles = other.poles;
  knots = other.knots;
  span_rows = other.span_rows;
  if (other.normal_curve) normal_curve = other.normal_curve;
  dim = other.dim;
  ord = other.ord;
  num = other.num;
  tolerance = other.tolerance;
  shared = other.shared;
  InvalidateCache();
  // Set after the old mark has been passed on. The source keeps its pointers but will not free
  // them, so it may use the data only while this curve still holds it.
  other.shared = 1;
  return *this;
}

void QelNurbsCurve::SetPole(int index, const Point& p) {
  double* pole = poles->Row(index);
  const int n = p.Dimension();
  if (dim == 4 && n < 4) {
    // A Cartesian point is scaled by the weight already stored, which stays: with weight 2, the
    // point (1, 2, 3) is stored as (2, 4, 6, 2). A point with 4 coordinates replaces the weight as
    // well.
    for (int k = 0; k < n; ++k) pole[k] = p[k] * pole[3];
  } else {
    assert(n <= dim);
    std::copy(p.coords, p.coords + n, pole);
  }
  InvalidateCache();
}

}  // namespace vjlib
