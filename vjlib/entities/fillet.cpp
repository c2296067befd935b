// The fillet surface between two contact curves on two surfaces: cubic
// Bezier sections whose end tangents lie in the two tangent planes and aim
// at the line where those planes meet, with handles set by the radius.
#include <cmath>

#include <pzge/linear.h>
#include <pzge/surfaces.h>

#include "algorithms/searches.h"
#include "core/tolerance.h"
#include "entities/nurbscurve.h"
#include "entities/nurbssurface.h"

namespace vjlib {

namespace {

double RadiusAt(double r0, double r1, int smooth, double t) {
  return smooth ? r0 + (r1 - r0) * t * t * (3.0 - 2.0 * t) : r0 + (r1 - r0) * t;
}

// The contact point of the fillet on surface s through its curve c near the
// lifted point P, with the oriented unit normal there.
void ContactPoint(QelNurbsCurve& c, QelNurbsSurface& s, double g, Point& P, Vector& N) {
  double t = g, distance = 0.0;
  ProjectPointOnCurveOnSurface(c, P, s, g, &t, &distance, DefaultVjTolerance);
  Point uv(3, 0.0);
  c.Evaluate(t, uv, nullptr, nullptr);
  Vector du(3), dv(3);
  s.EvalNormal(uv[0], uv[1], P, du, dv, N);
}

// The corner the section aims at: the point of the tangent planes' meeting
// line nearest the chord P1 P2. Parallel planes meet nowhere: the chord's
// midpoint then keeps the handles in the planes and the surface finite.
Point CornerPoint(const Point& P1, const Vector& N1, const Point& P2, const Vector& N2) {
  const PzGePlane plane1(P1.ToPzGePoint3d(), N1.ToPzGeVector3d()), plane2(P2.ToPzGePoint3d(), N2.ToPzGeVector3d());
  PzGeLine3d meeting;
  if (!plane1.intersectWith(plane2, meeting, PzGeContext::gTol)) return (P1 + P2) * 0.5;
  const PzGeLine3d chord(P1.ToPzGePoint3d(), P2.ToPzGePoint3d());
  PzGePoint3d onChord;
  return Point(meeting.closestPointTo(chord, onChord, PzGeContext::gTol));
}

// The handle length of the section for radius rho.
double HandleLength(const Vector& T1, const Vector& T2, const Vector& D, double L, double rho) {
  const double e = 0.5 * (CrossProduct(T1, D).Length() + CrossProduct(T2, D).Length());
  const double q = 2.25 * rho * rho - 0.5625 * L * L;
  if (q > 0.0 && std::fabs(e) > 1e-4) return (1.5 * rho - std::sqrt(q)) / (1.125 * e);
  return 0.375;
}

}  // namespace

QelNurbsSurface::QelNurbsSurface(QelNurbsCurve* c1, QelNurbsSurface* s1, QelNurbsCurve* c2, QelNurbsSurface* s2,
                                 double r0, double r1, int smooth, double t0, double t1) {
  QelNurbsCurveArray lifted(2, 1);
  lifted.Set(0, new QelNurbsCurve(s1, c1, 0));
  lifted.Set(1, new QelNurbsCurve(s2, c2, 0));
  lifted.MakeCompatible(0, 2, 1);
  QelNurbsCurve& L1 = *lifted.At(0);
  QelNurbsCurve& L2 = *lifted.At(1);
  const Vector g = L1.knots->GrevilleAbscissae(L1.ord);
  const int m = g.Count();
  QelNurbsCurveArray sections(m, 1);
  for (int i = 0; i < m; ++i) {
    const double rho = RadiusAt(r0, r1, smooth, t0 + (t1 - t0) * g[i]);
    Point P1(3, 0.0), P2(3, 0.0);
    Vector N1(3), N2(3);
    L1.Evaluate(g[i], P1, nullptr, nullptr);
    L2.Evaluate(g[i], P2, nullptr, nullptr);
    ContactPoint(*c1, *s1, g[i], P1, N1);
    ContactPoint(*c2, *s2, g[i], P2, N2);
    const Point K = CornerPoint(P1, N1, P2, N2);
    Vector T1(K - P1), T2(K - P2), D(P2 - P1);
    const double L = D.Length();
    D.Normalize();
    T1.Normalize();
    T2.Normalize();
    const double f = HandleLength(T1, T2, D, L, rho);
    auto* section = new QelNurbsCurve(3, 4, 4);
    section->knots->SetBezier(4);
    (*section->poles)[0] = P1;
    (*section->poles)[1] = P1 + f * T1;
    (*section->poles)[2] = P2 + f * T2;
    (*section->poles)[3] = P2;
    sections.Set(i, section);
  }
  Allocate(3, 4, L1.ord, 4, m);
  *knots_u = *sections.At(0)->knots;
  *knots_v = *L1.knots;
  for (int j = 0; j < 4; ++j) {
    Line across(m, 3);
    for (int i = 0; i < m; ++i) across[i] = (*sections.At(i)->poles)[j];
    KnotVector k(*knots_v);
    const QelNurbsCurve row(across, L1.ord, 0, &k);
    for (int i = 0; i < m; ++i) (*poles)(j, i) = (*row.poles)[i];
  }
}

}  // namespace vjlib
