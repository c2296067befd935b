// NURBS curve operations on the whole curve: reversed copies, direction
// alignment, translation, sub-curves and Bezier segments, comparison, the
// tangent-continuity test, the segment, circle and arc constructors, the
// offset of an iso-curve onto its surface's offset and the removal of
// degenerate spans.

#include <cmath>
#include <numbers>

#include "algorithms/refine.h"
#include "core/tolerance.h"
#include "entities/nurbscurve.h"
#include "entities/nurbssurface.h"

namespace vjlib {

QelNurbsCurve::QelNurbsCurve(const Point& a, const Point& b) {
  ResetState();
  Allocate(3, 2, 2);
  knots->SetBezier(2);
  const bool full = a.Dimension() == 3;
  for (int c = 0; c < 3; ++c) {
    // The dimension of a decides for both ends: unless it is 3, only x and y are read and z
    // becomes 0.
    poles->Row(0)[c] = full || c < 2 ? a[c] : 0.0;
    poles->Row(1)[c] = full || c < 2 ? b[c] : 0.0;
  }
}

// Twelve knots serve 9 poles of order 3; the double knots at 0.25, 0.5 and 0.75 split the circle
// into four quadratic quarter arcs.
static void SetCircleKnots(KnotVector& k) {
  const double values[12] = {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1};
  for (int i = 0; i < 12; ++i) k[i] = values[i];
}

// Steps start round the axis by 45 degrees to get nine poles, then pushes the odd ones out to the
// corners of the circumscribed square with weight sqrt(2)/2. With radius 1 about the origin and
// start (1, 0, 0), pole 1 turns from (0.707, 0.707, 0) into the corner (1, 1, 0), stored
// multiplied by its weight as (0.707, 0.707, 0, 0.707).
QelNurbsCurve::QelNurbsCurve(const Point& start, const Point& centre, const Vector& axis) {
  ResetState();
  Allocate(4, 3, 9);
  SetCircleKnots(*knots);
  const Point S = start.ToCartesian(), C = centre.ToCartesian();
  const double r = S.DistanceTo(C);
  const Matrix R = BuildTransformMatrix(Vector(3, 0.0), C, axis, std::numbers::pi / 4, C, 1, 1, 1);
  (*poles)[0] = S.ToHomogeneous();
  // Each pole is rotated from the one before, so the odd poles may move outwards only after this
  // chain is complete.
  for (int i = 1; i < 9; ++i) (*poles)[i] = (*poles)[i - 1] * R;
  const double h = std::sqrt(2.0) / 2;
  for (int j = 1; j < 9; j += 2) {
    Vector u((*poles)[j].ToCartesian() - C);
    if (u.Length() > 1e-6) u.Normalize();
    const Point K = C + u * (std::sqrt(2.0) * r);
    for (int c = 0; c < 3; ++c) poles->Row(j)[c] = K[c] * h;
    poles->Row(j)[3] = h;
  }
}

// Builds the full circle from the square around it, then cuts out the wanted arc. radius scales
// only the direction across start - centre, so it has to equal the distance from start to centre
// for the result to be round.
QelNurbsCurve::QelNurbsCurve(const Point& start, const Point& centre, const Vector& axis, double radius,
                             double startAngle, double sweep) {
  ResetState();
  Allocate(4, 3, 9);
  SetCircleKnots(*knots);
  const Point P = start.ToCartesian(), C = centre.ToCartesian();
  Vector w = CrossProduct(axis, Vector(P - C));
  if (w.Length() > 1e-6) w.Normalize();
  w = w * radius;
  const Point O = C * 2.0 - P;
  const Point rows[9] = {P, P + w, C + w, O + w, O, O - w, C - w, P - w, P};
  for (int i = 0; i < 9; ++i) {
    (*poles)[i] = rows[i].ToHomogeneous();
    if (i % 2)
      for (int c = 0; c < 4; ++c) poles->Row(i)[c] *= 0.7071068;
  }
  // Only an exact full turn from angle 0 skips the cutting, which works on fractions of a turn.
  // Starting at 3 pi/2 with sweep pi gives M = 0.75 and N = 1.25, so the arc passes the seam and
  // is joined from 0.75..1 and 0..0.25.
  if (startAngle == 0.0 && sweep == 6.283185307179586) return;
  const double M = startAngle / (2 * std::numbers::pi), N = (startAngle + sweep) / (2 * std::numbers::pi);
  QelNurbsCurve piece = M > N || N > 1.0 ? SubCurve(M, 1.0) : SubCurve(M, N);
  if (M > N || N > 1.0) {
    QelNurbsCurve rest = SubCurve(0.0, N > 1.0 ? N - 1.0 : N);
    piece.Append(rest, 0.0, 0.0);
  }
  TakeData(piece);
}

QelNurbsCurve QelNurbsCurve::Reversed() const {
  QelNurbsCurve copy(*this);
  copy.Reverse();
  return copy;
}

// Sums the distances between nine samples of both curves, once in equal and once in opposite
// order. Only other is ever reversed, and a tie leaves it as it is.
int QelNurbsCurve::AlignDirection(QelNurbsCurve& other) {
  Point P[9], Q[9];
  for (int j = 0; j < 9; ++j) {
    P[j] = Point(3, 0.0);
    Q[j] = Point(3, 0.0);
    Evaluate(j / 8.0, P[j], nullptr, nullptr);
    other.Evaluate(j / 8.0, Q[j], nullptr, nullptr);
  }
  double same = 0.0, opposite = 0.0;
  for (int j = 0; j < 9; ++j) {
    same += P[j].DistanceTo(Q[j]);
    opposite += P[j].DistanceTo(Q[8 - j]);
  }
  if (!(opposite < same)) return 0;
  other.Reverse();
  return 1;
}

QelNurbsCurve& QelNurbsCurve::Translate(const Vector& v) {
  poles->Translate(v);
  InvalidateCache();
  return *this;
}

QelNurbsCurve QelNurbsCurve::SubCurve(double a, double b) const {
  if (!Evaluable()) return QelNurbsCurve();
  QelNurbsCurve& self = const_cast<QelNurbsCurve&>(*this);  // evaluation writes only the span cache
  // An interval this short, or one with b below a, gives a Bezier curve whose poles are points
  // evaluated between a and b; order 1 is handled apart to avoid dividing by zero.
  if (b - a < 1e-6) {
    QelNurbsCurve point(dim, ord, ord);
    point.knots->SetBezier(ord);
    for (int i = 0; i < ord; ++i) {
      Point p(dim, 0.0);
      self.Evaluate(ord > 1 ? a + i * (b - a) / (ord - 1) : a, p, nullptr, nullptr);
      for (int c = 0; c < dim; ++c) point.poles->Row(i)[c] = p[c];
    }
    point.tag = tag;
    point.rad = rad;
    return point;
  }
  KnotVector K;
  knots->WithSplitKnot(K, ord, a);
  K.InsertSplitKnot(ord, b);
  // The spans of a and b in the refined vector mark the window to copy. With order 3, i0 = 4 and
  // i1 = 6, the piece takes 3 poles, rows 2 to 4, and knots K[3] to K[6].
  const int i0 = K.FindSpan(a), i1 = K.FindSpan(b);
  Matrix m;
  BuildRefinementMatrix(m, *knots, K, ord);
  const Line R = ApplyRefinementMatrix(*poles, m);
  const int n = i1 - i0 + 1;
  QelNurbsCurve piece(dim, ord, n);
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < dim; ++c) piece.poles->Row(i)[c] = R.Row(i0 - ord + 1 + i)[c];
  KnotVector& pk = *piece.knots;
  // The first and the last knot of the window are written twice, which brings the count up to n +
  // ord.
  pk[0] = K[i0 - ord + 2];
  for (int i = 0; i <= i1 - (i0 - ord + 2); ++i) pk[i + 1] = K[i0 - ord + 2 + i];
  pk[pk.count - 1] = K[i1];
  pk.Normalize();
  // The attached normal curve is cut at the same parameters so that it keeps matching the piece.
  if (normal_curve) piece.normal_curve = new QelNurbsCurve(normal_curve->SubCurve(a, b));
  piece.tag = tag;
  piece.rad = rad;
  return piece;
}

int QelNurbsCurve::AppendSubCurve(double a, double b, QelNurbsCurveArray& out) {
  out.Set(out.count, new QelNurbsCurve(SubCurve(a, b)));
  return 0;
}

// Neighbouring segments share their joint pole, so segment i starts at row i * (ord - 1): with
// order 4, segment 0 reads rows 0 to 3 and segment 1 rows 3 to 6. A given extraction matrix
// replaces the refinement done by BezierPoles.
QelNurbsCurveArray QelNurbsCurve::ToBezierSegments(const Matrix* extraction) const {
  const Vector D = knots->DistinctKnots();
  const int n = D.Count();
  const Line bezier = extraction ? TransposedMatrixTimesRows(*poles, *extraction) : BezierPoles();
  QelNurbsCurveArray out(n - 1, 1);
  for (int i = 0; i + 1 < n; ++i) {
    auto* segment = new QelNurbsCurve(dim, ord, ord);
    segment->knots->SetBezier(ord);
    for (int r = 0; r < ord; ++r)
      for (int c = 0; c < dim; ++c) segment->poles->Row(r)[c] = bezier.Row(i * (ord - 1) + r)[c];
    out.Set(i, segment);
  }
  return out;
}

Line QelNurbsCurve::BezierPoles() const {
  const KnotVector target(knots->DistinctKnots(), ord);
  Matrix m;
  BuildRefinementMatrix(m, *knots, target, ord);
  return ApplyRefinementMatrix(*poles, m);
}

// Compares the stored data, not the shape: the same curve with an extra knot is unequal. tag, rad
// and normal_curve do not count.
int QelNurbsCurve::IsEqual(const QelNurbsCurve& other) const {
  if (num != other.num || dim != other.dim || ord != other.ord) return 0;
  for (int i = 0; i < num; ++i)
    if ((*poles)[i].DistanceTo((*other.poles)[i]) > 1e-6) return 0;
  for (int i = 0; i < knots->count; ++i)
    if (std::fabs((*knots)[i] - (*other.knots)[i]) > 1e-6) return 0;
  return 1;
}

int QelNurbsCurve::IsTangentContinuousAt(double t, double tol) {
  Point p(3, 0.0);
  Vector d1(3, 0.0), d2(3, 0.0);
  Evaluate(t, p, &d1, nullptr);
  double at = t;
  // A nonzero result means there is no second side to compare, which counts as continuous.
  if (EvaluateAcrossKnot(&at, p, &d2, nullptr) != 0) return 1;
  const double l1 = d1.Length(), l2 = d2.Length();
  if (l1 < 1e-6 || l2 < 1e-6) return 0;
  // The quotient is the sine of the angle between the two tangents, so tol is compared with a sine
  // and differing speeds do not matter.
  return CrossProduct(d1, d2).Length() / (l1 * l2) < tol ? 1 : 0;
}

// Returns the param3 stored in the nearest point, not the parameter estimated on the curve; -1 for
// an empty array.
double QelNurbsCurve::ClosestPointXParameter(const PointXArray& points) {
  double best = 1e9, result = -1.0;
  for (int i = 0; i < points.count; ++i) {
    const PointX& q = *points.At(i);
    Point c(3, 0.0);
    Evaluate(EstimateParameter(q), c, nullptr, nullptr);
    const double d = c.SquaredDistance(q);
    if (d < best) {
      best = d;
      result = q.param3;
    }
  }
  return result;
}

// Moves every pole by the surface's unit normal at its Greville parameter times a.
static void OffsetPolesAlongNormals(QelNurbsCurve& c, QelNurbsSurface& s, int dir, double x, double a) {
  const Vector g = c.knots->GrevilleAbscissae(c.ord);
  Point p(3, 0.0);
  Vector du(3, 0.0), dv(3, 0.0), n(3, 0.0);
  for (int i = 0; i < c.num; ++i) {
    if (dir == 0)
      s.EvalNormal(g[i], x, p, du, dv, n);
    else
      s.EvalNormal(x, g[i], p, du, dv, n);
    // Rows of dimension 4 hold coordinates times weight, so the shift is weighted too: with w =
    // 0.5 and a = 2 the row moves by 1 and the point itself by 2.
    const double w = c.dim == 4 ? c.poles->Row(i)[3] : 1.0;
    for (int k = 0; k < 3; ++k) c.poles->Row(i)[k] += w * a * n[k];
  }
  c.InvalidateCache();
}

// The offset switched off for the duration of the pole moves; all three
// offset fields come back as they were (kind 2 keeps its second value).
static void OffsetIsoPoles(QelNurbsCurve& c, QelNurbsSurface& s, int dir, double x) {
  const short kind = s.offset_kind;
  const double distance = s.offset_distance, second = s.offset_second;
  // The distance is read before this call clears it, and the normals are then taken on the base
  // surface.
  s.SetOffset(0.0, 0.0, 0);
  OffsetPolesAlongNormals(c, s, dir, x, distance);
  s.offset_kind = kind;
  s.offset_distance = distance;
  s.offset_second = second;
}

// The midpoints of the spans of c whose true offset points (at 0.333 and
// 0.666 of the span) lie farther than tol from c.
static doubleArray SplitPoints(QelNurbsCurve& c, QelNurbsSurface& s, int dir, double x, double tol) {
  const Vector K = c.knots->DistinctKnots();
  doubleArray mids;
  for (int i = 0; i + 1 < K.Count(); ++i) {
    const double h = K[i + 1] - K[i];
    for (double f : {0.333, 0.666}) {
      const double t = K[i] + f * h;
      Point q(3, 0.0), on(3, 0.0);
      if (dir == 0)
        s.EvalPoint(t, x, q);
      else
        s.EvalPoint(x, t, q);
      double u = t, d = 0.0;
      // Measuring from the nearest point of c, searched from t, keeps a mere shift in
      // parametrisation from counting as an error.
      c.ProjectPoint(q, &u, &d, t);
      c.Evaluate(u, on, nullptr, nullptr);
      if (on.DistanceTo(q) > tol) {
        const double mid = 0.5 * (K[i] + K[i + 1]);
        mids.Append(&mid);
        // One bad probe is enough, so a span yields at most one midpoint.
        break;
      }
    }
  }
  return mids;
}

QelNurbsCurve& QelNurbsCurve::OffsetIsoCurve(QelNurbsSurface& s, int dir, double x, int refine) {
  if (std::fabs(s.offset_distance) < DefaultVjTolerance.zero_tol) return *this;
  if (!refine) {
    OffsetIsoPoles(*this, s, dir, x);
    return *this;
  }
  // d stays the curve before the offset and c is the trial. Each round refines d and offsets a
  // fresh copy, so the offset is never applied twice.
  QelNurbsCurve c(*this), d(*this);
  OffsetIsoPoles(c, s, dir, x);
  while (ord > 2) {
    const doubleArray mids = SplitPoints(c, s, dir, x, CurveTolerance);
    // num is still the original pole count here, as this curve changes only at the end; with 6
    // poles the refinement stops once knots and midpoints together exceed 24.
    if (mids.count == 0 || c.knots->DistinctKnots().Count() + mids.count > 4 * num) break;
    KnotVector target(*d.knots);
    for (int i = 0; i < mids.count; ++i) {
      KnotVector more;
      target.WithKnotInserted(more, mids.Get(i));
      target = more;
    }
    Matrix m;
    BuildRefinementMatrix(m, *d.knots, target, ord);
    QelNurbsCurve refined(d.dim, ord, target.count - ord);
    *refined.poles = ApplyRefinementMatrix(*d.poles, m);
    *refined.knots = target;
    d.TakeData(refined);
    c = d;
    OffsetIsoPoles(c, s, dir, x);
  }
  // The offset can shrink spans to points; passing 0 selects the 1e-6 limit.
  c.RemoveDegenerateSpans(0.0);
  return TakeData(c);
}

// Cuts the curve at spans whose end points nearly coincide and joins what remains. With knots 0,
// 0.25, 0.5, 1 and a degenerate middle span, the stretches are 0..0.25 and 0.5..1.
QelNurbsCurve& QelNurbsCurve::RemoveDegenerateSpans(double dist) {
  const double limit = std::max(dist, 1e-6);
  const Vector D = knots->DistinctKnots();
  Vector ends(D.Count(), 0.0);
  QelNurbsCurveArray stretches(0, 4);
  bool degenerate = false;
  double start = D[0];
  auto close = [&](double end) {
    // Nothing is stored when degenerate spans follow each other or lie at an end, where the
    // stretch between them is empty.
    if (end - start > 1e-7) stretches.Set(stretches.count, new QelNurbsCurve(SubCurve(start, end)));
  };
  for (int i = 0; i + 1 < D.Count(); ++i) {
    Point a(3, 0.0), b(3, 0.0);
    Evaluate(D[i], a, nullptr, nullptr);
    Evaluate(D[i + 1], b, nullptr, nullptr);
    if (a.DistanceTo(b) >= limit) continue;
    degenerate = true;
    close(D[i]);
    start = D[i + 1];
  }
  if (!degenerate) return *this;
  close(D[D.Count() - 1]);
  // If every span is degenerate there is nothing to join, and the curve stays unchanged.
  if (stretches.count == 0) return *this;
  QelNurbsCurve joined(*stretches.At(0));
  for (int i = 1; i < stretches.count; ++i) joined.Append(*stretches.At(i), 0.0, 0.0);
  return TakeData(joined);
}

}  // namespace vjlib
