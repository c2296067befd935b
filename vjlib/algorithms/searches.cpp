// Parameter searches on curves: the meeting point of two curves (projection
// steps, then Newton on half the squared distance) and the projection of a
// point onto the surface image of a parameter-plane curve.

#include "algorithms/searches.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/closest.h"
#include "core/paramlist.h"
#include "core/tolerance.h"
#include "entities/nurbscurve.h"
#include "entities/nurbssurface.h"

namespace vjlib {

namespace {

// Point, first and (optionally) second derivative of a curve at t, Cartesian.
struct CurveSample {
  Point p{3, 0.0};
  Vector d1{3, 0.0};
  Vector d2{3, 0.0};

  // Without second, d2 keeps its earlier contents, so it may be read only after a call that asked
  // for it.
  void At(QelNurbsCurve& c, double t, bool second) { c.Evaluate(t, p, &d1, second ? &d2 : nullptr); }
};

// The damping of one search parameter: 0.9, halved whenever its step changes sign.
class Damping {
 public:
  // The factor returns to 0.9 as soon as two steps agree in sign: steps 0.04, -0.03, 0.02, 0.01
  // give 0.9, 0.45, 0.225, 0.9.
  double Next(double step) {
    factor_ = (started_ && step * previous_ < 0.0) ? 0.5 * factor_ : 0.9;
    started_ = true;
    previous_ = step;
    return factor_;
  }

 private:
  bool started_ = false;
  double previous_ = 0.0;
  double factor_ = 0.9;
};

struct MeetingSearch {
  QelNurbsCurve& a;
  QelNurbsCurve& b;
  double t1, t2;
  CurveSample A, B;
  Vector r{3, 0.0};
  bool converged = false;
  double ct1 = 0.0, ct2 = 0.0, cdist = 0.0;

  void Evaluate(bool second) {
    A.At(a, t1, second);
    B.At(b, t2, second);
    r = Vector(A.p - B.p);
  }

  // Both parameters are held in [0, 1], so a search that runs off a curve stays at its end.
  void Step(Damping& da, Damping& db, double s1, double s2) {
    t1 = std::clamp(t1 + da.Next(s1) * s1, 0.0, 1.0);
    t2 = std::clamp(t2 + db.Next(s2) * s2, 0.0, 1.0);
  }

  // Projection steps towards each other's foot. Result: false when a derivative vanishes.
  bool ProjectionStage() {
    Damping da, db;
    for (int j = 0; j < 20; ++j) {
      Evaluate(false);
      const double q1 = A.d1.Dot(A.d1), q2 = B.d1.Dot(B.d1);
      if (q1 < 1e-8 || q2 < 1e-8) return false;
      // Each curve is replaced by its tangent line and moved to the foot of the other's point. The
      // cap of 0.05 stops a poor start from leaping across the curve; once both steps are below
      // 0.01 the Newton stage takes over.
      const double K = std::clamp(-A.d1.Dot(r) / q1, -0.05, 0.05);
      const double L = std::clamp(B.d1.Dot(r) / q2, -0.05, 0.05);
      Step(da, db, K, L);
      if (std::fabs(K) < 0.01 && std::fabs(L) < 0.01) break;
    }
    return true;
  }

  // Newton on half the squared distance. Result: true when the curves met within gap.
  bool NewtonStage(double gap, PointX& result) {
    Damping da, db;
    for (int k = 0; k < 40; ++k) {
      Evaluate(true);
      // Gradient and second derivatives of half of r.r. The derivative by t2 is -g2, the mixed
      // term -Bb and the second derivative by t2 is -Cc, so det is the negated Hessian
      // determinant. The sign changes cancel in the two step formulas below.
      const double Aa = A.d2.Dot(r) + A.d1.Dot(A.d1), Bb = A.d1.Dot(B.d1), Cc = B.d2.Dot(r) - B.d1.Dot(B.d1);
      const double g1 = A.d1.Dot(r), g2 = B.d1.Dot(r);
      const double det = Cc * Aa + Bb * Bb;
      if (std::fabs(det) < 1e-8) return false;
      const double s1 = std::clamp((-g1 * Cc - g2 * Bb) / det, -0.025, 0.025);
      const double s2 = std::clamp((-g2 * Aa + Bb * g1) / det, -0.025, 0.025);
      Step(da, db, s1, s2);
      // A stationary pair farther apart than gap is recorded, but the iteration goes on; it is the
      // caller's answer if no pair within gap turns up.
      if (std::fabs(s1) < 1e-6 && std::fabs(s2) < 1e-6) {
        converged = true;
        ct1 = t1;
        ct2 = t2;
        cdist = r.Length();
        if (cdist < gap) {
          SetMidpoint(result);
          return true;
        }
      }
    }
    return false;
  }

  void SetMidpoint(PointX& result) const {
    for (int i = 0; i < 3; ++i) result[i] = 0.5 * (A.p[i] + B.p[i]);
  }
};

PointX Result(PointX& x, double t1, double t2, double distance) {
  x.param1 = t1;
  x.param2 = t2;
  x.param3 = distance;
  return x;
}

}  // namespace

PointX CurveCurveMeetingPoint(const QelNurbsCurve& first, const QelNurbsCurve& second, double t1, double t2) {
  // Evaluation writes only the span caches.
  QelNurbsCurve& a = const_cast<QelNurbsCurve&>(first);
  QelNurbsCurve& b = const_cast<QelNurbsCurve&>(second);
  PointX result(3);
  if (!a.Evaluable() || !b.Evaluable()) return Result(result, -1.0, 0.0, std::numeric_limits<double>::infinity());
  double gap = 0.01;
  GetToleranceVariable(GetToleranceContext(), "JWJOINGAP", &gap);
  // Only a caller's own start earns a second round, made from estimated parameters. Without one
  // the estimate is already used in the first round.
  bool retry = t1 >= 0.0;
  if (!retry) a.EstimateClosestParameters(b, &t1, &t2);
  MeetingSearch s{a, b, t1, t2, {}, {}};
  for (;;) {
    if (!s.ProjectionStage()) return Result(result, -1.0, 0.0, std::numeric_limits<double>::infinity());
    if (s.NewtonStage(gap, result)) return Result(result, s.ct1, s.ct2, s.cdist);
    if (!retry) break;
    retry = false;
    a.EstimateClosestParameters(b, &s.t1, &s.t2);
  }
  s.SetMidpoint(result);
  if (s.converged) return Result(result, s.ct1, s.ct2, s.cdist);
  return Result(result, s.t1, s.t2, s.r.Length());
}

// Flattens the surface image of the curve, finds the polyline point nearest p and converts its
// segment and fraction back to a curve parameter. An empty polyline leaves *t at 0; the result is
// 0 either way.
int QelNurbsCurve::EstimateParameterOnSurface(const Point& p, const QelNurbsSurface& surface, double* t,
                                              const VjTolerance& tol) {
  ParamPointList samples;
  PolygonizeOnSurface(const_cast<QelNurbsSurface&>(surface), samples, tol);
  const SampledPolyline s(samples);
  *t = 0.0;
  if (s.points->rows == 0) return 0;
  const PointX near = s.points->ClosestPoint(p, -1);
  *t = s.ParameterAt(near.index1, near.param1);
  return 0;
}

int ProjectPointOnCurveOnSurface(const QelNurbsCurve& uvCurve, const Point& p, const QelNurbsSurface& surface,
                                 double start, double* t, double* distance, const VjTolerance& tol) {
  // Evaluation writes only the span caches.
  QelNurbsCurve& c = const_cast<QelNurbsCurve&>(uvCurve);
  QelNurbsSurface& s = const_cast<QelNurbsSurface&>(surface);
  if (start < 0.0)
    c.EstimateParameterOnSurface(p, s, t, tol);
  else
    *t = start;
  *distance = 1e9;
  double best = *t;
  const Point target = p.ToCartesian();
  Damping damping;
  for (int i = 0; i < 50; ++i) {
    Point uv(3, 0.0), S(3, 0.0);
    Vector d(3, 0.0), Su(3, 0.0), Sv(3, 0.0);
    c.Evaluate(*t, uv, &d, nullptr);
    s.EvalPointDerivs(uv[0], uv[1], S, Su, Sv);
    const Vector e(target - S);
    // A step can also lead away from p, so the nearest parameter is remembered and restored when
    // the step limit is reached.
    if (e.Length() < *distance) {
      *distance = e.Length();
      best = *t;
    }
    if (*distance < tol.point_tol) return 0;
    // Chain rule: the tangent of the surface image is Su * u' + Sv * v'.
    const Vector T = Su * d[0] + Sv * d[1];
    const double q = T.Dot(T);
    // A zero tangent gives a zero step, which leaves *t in place and ends the search at the step
    // test below, given a positive param_tol.
    const double A = q > 0.0 ? T.Dot(e) / q : 0.0;
    // Damping sees the raw step and the cap applies afterwards: a first step of 0.5 moves *t by
    // 0.9 * 0.1 = 0.09.
    const double f = damping.Next(A);
    *t = std::clamp(*t + f * std::clamp(A, -0.1, 0.1), 0.0, 1.0);
    if (std::fabs(A) < tol.param_tol) return 0;
  }
  *t = best;
  return 1;
}

}  // namespace vjlib
