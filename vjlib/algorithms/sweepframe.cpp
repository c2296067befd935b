// Sweep frames along a path, the control net of a two-rail sweep and the
// placement of a profile between two points.
#include <algorithm>
#include <cmath>

#include "algorithms/transform.h"
#include "core/grid.h"
#include "entities/nurbscurve.h"

namespace vjlib {

static Vector Unit(Vector v) { return v.Normalize(); }

static Vector PolygonNormal(const QelNurbsCurve& c) { return c.poles->AverageNormal(); }

// The rows of frame are the unit vectors T, S and N with S = N x T and N = T x S, a right-handed
// set: T = (1, 0, 0) and second derivative (0, 1, 0) give S = (0, 1, 0), N = (0, 0, 1). The result
// is -1 when the fixed direction runs along T and the polygon normal replaces it, with frame still
// filled, or when an axis vanishes, with frame left as the identity.
int QelNurbsCurve::GetSweepFrame(double x, Point& point, Matrix& frame, const QelNurbsCurve* directionCurve,
                                 const Vector* fixedDirection) {
  Vector T(3), second(3);
  Point p(3, 0.0);
  int result = 0;
  Vector N, S;
  if (fixedDirection && !fixedDirection->AllEqual(0.0)) {
    Evaluate(x, p, &T, nullptr);
    N = CrossProduct(T, *fixedDirection);
    if (N.Length() < 1e-5) {
      N = PolygonNormal(*this);
      result = -1;
    }
    S = CrossProduct(N, T);
    // A substituted polygon normal need not be perpendicular to T, so N is rebuilt from T and S.
    N = CrossProduct(T, S);
  } else if (directionCurve) {
    Evaluate(x, p, &T, nullptr);
    Point d(3, 0.0);
    const_cast<QelNurbsCurve*>(directionCurve)->Evaluate(x, d, nullptr, nullptr);
    // The direction curve's point at x is read as a vector from the origin; if it is parallel to
    // T, N vanishes and the length check below returns -1.
    N = CrossProduct(T, Vector(d));
    S = CrossProduct(N, T);
  } else {
    Evaluate(x, p, &T, &second);
    N = CrossProduct(T, second);
    if (N.Length() < 1e-5) N = PolygonNormal(*this);  // a straight stretch
    S = CrossProduct(N, T);
    N = CrossProduct(T, S);
  }
  point = p;
  frame = Matrix::Identity(3);
  for (Vector* v : {&T, &S, &N}) {
    if (v->Length() < 1e-5) return -1;
    v->Normalize();
  }
  for (int k = 0; k < 3; ++k) {
    frame(0, k) = T[k];
    frame(1, k) = S[k];
    frame(2, k) = N[k];
  }
  return result;
}

namespace {

// Falls from 1 at s = 0 to 0 at s = 1 with zero slope at both ends; s = 0.25 gives 0.84375.
double Hermite(double s) { return 2 * s * s * s - 3 * s * s + 1; }

struct RailPoint {
  Point p{3, 0.0};
  Vector d{3};
  double w = 1.0;
};

RailPoint At(const QelNurbsCurve& c, double t) {
  RailPoint r;
  auto& curve = const_cast<QelNurbsCurve&>(c);
  curve.Evaluate(t, r.p, &r.d, nullptr);
  if (c.dim == 4) {
    Point h(4, 0.0);
    curve.Evaluate(t, h, nullptr, nullptr);
    r.w = h[3];
  }
  return r;
}

// A section's offset from the blend of its rail points, in the section's own
// rail frame (chord, tangent x chord, and their cross product), carried
// into the current frame (v, q1, q2) and divided by the section's rail distance.
Vector CarriedOffset(const Point& onSection, const Point& base, const Vector& chord, double size, const Vector& t,
                     const Vector& v, const Vector& q1, const Vector& q2) {
  // Rails that meet leave no distance to divide by, so the section then adds no offset.
  if (size <= 1e-6) return Vector(3, 0.0);
  const Vector g = Unit(CrossProduct(t, chord)), e = Unit(CrossProduct(g, chord));
  const Vector D(onSection - base);
  return (v * D.Dot(chord) + q1 * D.Dot(g) + q2 * D.Dot(e)) / size;
}

}  // namespace

// Expects the section, an optional second section (may be null) and the two rails, in that order,
// all parametrised on [0, 1]. Rows follow the first rail and columns the first section; each pole
// is a blended rail point plus the section's offset carried into the local rail frame.
PointMatrix& TwoRailSweepControlNet(PointMatrix& out, const QelNurbsCurveArray& curves, int keepSectionSize) {
  const QelNurbsCurve& C0 = *curves.At(0);
  const QelNurbsCurve* C1 = curves.At(1);
  const QelNurbsCurve& R0 = *curves.At(2);
  const QelNurbsCurve& R1 = *curves.At(3);
  const RailPoint a0 = At(R0, 0.0), b0 = At(R1, 0.0), a1 = At(R0, 1.0), b1 = At(R1, 1.0);
  Vector P(b0.p - a0.p), O(b1.p - a1.p);
  double S0 = P.Length(), S1 = O.Length();
  P.Normalize();
  O.Normalize();
  // With both sizes and c at 1 the offsets keep their absolute length instead of growing with the
  // rail distance.
  if (keepSectionSize) S0 = S1 = 1.0;
  const Vector u = R0.knots->GrevilleAbscissae(R0.ord), s = C0.knots->GrevilleAbscissae(C0.ord);
  const bool rational = C0.dim == 4;
  PointMatrix net(u.Count(), s.Count(), rational ? 4 : 3);
  for (int k = 0; k < u.Count(); ++k) {
    const RailPoint A = At(R0, u[k]), B = At(R1, u[k]);
    Vector v(B.p - A.p);
    const double c = keepSectionSize ? 1.0 : v.Length();
    v.Normalize();
    for (int j = 0; j < s.Count(); ++j) {
      const double Y = Hermite(s[j]), Z = 1.0 - Y;
      const Point G = A.p * Y + B.p * Z;
      const Vector q1 = Unit(CrossProduct(A.d * Y + B.d * Z, v)), q2 = Unit(CrossProduct(q1, v));
      const RailPoint sec0 = At(C0, s[j]);
      // At u = 0 the local frame and c equal the section's own frame and S0, so the offset leads
      // back to the section's point.
      const Vector d0 = CarriedOffset(sec0.p, a0.p * Y + b0.p * Z, P, S0, a0.d * Y + b0.d * Z, v, q1, q2);
      Point X = G + d0 * c;
      double ws = sec0.w;
      if (C1) {
        const RailPoint sec1 = At(*C1, s[j]);
        const Vector d1 = CarriedOffset(sec1.p, a1.p * Y + b1.p * Z, O, S1, a1.d * Y + b1.d * Z, v, q1, q2);
        const double h = Hermite(u[k]);
        X = G + (d0 * h + d1 * (1.0 - h)) * c;
        ws = (1.0 - u[k]) * sec0.w + u[k] * sec1.w;
      }
      double* at = net.At(k, j);
      // Weights blend linearly, unlike the positions, and the pole is stored multiplied by its
      // weight.
      const double w = rational ? ((1.0 - s[j]) * A.w + s[j] * B.w) * ws : 1.0;
      for (int m = 0; m < 3; ++m) at[m] = X[m] * w;
      if (rational) at[3] = w;
    }
  }
  out = std::move(net);
  return out;
}

// A chord along the first rotation axis has no projection for the two
// rotations to turn, and no second axis: turn it straight onto a about their
// common normal (about r when it points away from a).
static void AlignChord(Line& poles, const Point& centre, const Vector& c, const Vector& a, const Vector& r) {
  const Vector cu = Unit(c), au = Unit(a);
  if (Vector(cu - au).Length() <= 1e-9 || c.Length() <= 1e-6) return;
  Vector axis = CrossProduct(cu, au);
  // Opposite directions have no common normal; r is perpendicular to a, and the angle below is
  // then a half turn.
  if (axis.Length() < 1e-9) axis = r;
  poles.Rotate(centre, Unit(axis), std::acos(std::clamp(cu.Dot(au), -1.0, 1.0)));
}

void QelNurbsCurve::FitBetweenPoints(const Point& A, const Point& B, int uniform) {
  const Point a3 = A.ToCartesian(), b3 = B.ToCartesian();
  // The first pole is put on A before anything else, because every later rotation and scaling is
  // about a3 and so leaves it there.
  poles->Translate(Vector(a3 - FirstPoint().ToCartesian()));
  const Vector a(a3 - b3);
  auto chord = [this] { return Vector(FirstPoint().ToCartesian() - LastPoint().ToCartesian()); };
  auto scaleTo = [&](const Vector& c) {
    if (c.Length() <= 1e-6) return;
    const Vector along = Unit(a);
    poles->Scale(a3, a.Length() / c.Length(), uniform ? nullptr : &along);
  };
  if (a.Length() < 1e-6) {
    poles->Scale(a3, 0.0, nullptr);
  } else {
    Vector n = poles->AverageNormal();
    if (n.Length() < 1e-6) n = Unit(CrossProduct(a, Vector(LastPoint().ToCartesian() - a3)));
    const Vector r = Unit(CrossProduct(a, n));
    if (r.Length() < 1e-6) {
      scaleTo(chord());
    } else {
      // This brings the chord into the plane of r and a; the second rotation, about the normal of
      // that plane, then turns it onto a.
      poles->Rotate(a3, r, AngleAroundAxis(chord(), a, r));
      const Vector c = chord();
      const Vector r2 = Unit(CrossProduct(r, c));
      if (r2.Length() > 1e-6) poles->Rotate(a3, r2, AngleAroundAxis(c, a, r2));
      AlignChord(*poles, a3, chord(), a, r);
      // The chord is measured again after the rotations; a chord of 2 with A and B 6 apart gives
      // the factor 3.
      scaleTo(chord());
    }
  }
  InvalidateCache();
}

}  // namespace vjlib
