// Intersections of the curves of two edges, within the current resabs.
#include <BndLib_Add3dCurve.hxx>
#include <Bnd_Box.hxx>
#include <Extrema_ExtCC.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/api_topology.h"
#include "kernel/curve.h"
#include "kernel/intersect.h"
#include "kernel_api.h"
#include "kernel_curve.h"
#include "kernel_geom.h"

namespace {
struct Record {
  double t1, t2;
  position point;
};

struct Piece {
  curve const* c;
  interval range;
};

// The range searched: the edge's when bounded, else the curve's own
// (an unbounded line keeps the edge's).
Piece piece_of(EDGE* e, logical bounded) {
  curve const& c = e->geometry()->equation();
  const interval own = c.param_range();
  const interval range = bounded || own.unset() ? e->param_range() : own;
  if (range.unset() || range.empty()) kernel_geom::raise(KERNEL_BAD_ARGUMENT);
  return {&c, range};
}

GeomAdaptor_Curve adaptor_of(Piece const& p) {
  const double s0 = p.c->basis_param(p.range.start_pt()), s1 = p.c->basis_param(p.range.end_pt());
  return GeomAdaptor_Curve(kernel_geom::basis_handle(*p.c), std::min(s0, s1), std::max(s0, s1));
}

// An unbounded curve (a line) comes within tol of a bounded piece only
// over that piece's box: its range is cut to the box's shadow on it,
// widened by more than the box's size, so that a cut end never lies near
// the other piece and is never taken for the end of an overlap. Over a
// vast range the extrema search would not end.
Piece near_part(Piece const& p, Piece const& other) {
  if (!p.c->param_range().unset() || other.c->param_range().unset()) return p;
  Bnd_Box b;
  kernel_geom::guarded([&] { BndLib_Add3dCurve::Add(adaptor_of(other), 0.0, b); });
  if (b.IsVoid()) return p;
  double x0, y0, z0, x1, y1, z1;
  b.Get(x0, y0, z0, x1, y1, z1);
  const double margin = std::sqrt(b.SquareExtent()) + 1.0;
  interval shadow;
  for (int corner = 0; corner < 8; ++corner) {
    const position q(corner & 1 ? x1 + margin : x0 - margin, corner & 2 ? y1 + margin : y0 - margin,
                     corner & 4 ? z1 + margin : z0 - margin);
    const double t = p.c->param(q);
    shadow |= interval(t, t);
  }
  interval cut = p.range;
  cut &= shadow;
  return {p.c, cut};
}

double distance_to(Piece const& p, position const& x, double& t) {
  t = p.c->param(x);
  t = std::clamp(t, p.range.start_pt(), p.range.end_pt());
  return (p.c->eval_position(t) - x).len();
}

// Crossings and touchings where the two curves come within tol: the
// extrema of the pair, and the ends of each piece near the other piece
// (which give the two ends of an overlap).
std::vector<Record> candidates(Piece const& a, Piece const& b, double tol) {
  std::vector<Record> out;
  kernel_geom::guarded([&] {
    const GeomAdaptor_Curve ca = adaptor_of(a), cb = adaptor_of(b);
    Extrema_ExtCC extrema(ca, cb);
    if (!extrema.IsDone() || extrema.IsParallel()) return;
    for (int i = 1; i <= extrema.NbExt(); ++i) {
      if (std::sqrt(extrema.SquareDistance(i)) > tol) continue;
      Extrema_POnCurv pa, pb;
      extrema.Points(i, pa, pb);
      const position mid = kernel_geom::from_gp(pa.Value()) +
                           0.5 * (kernel_geom::from_gp(pb.Value()) - kernel_geom::from_gp(pa.Value()));
      out.push_back({a.c->curve_param(pa.Parameter()), b.c->curve_param(pb.Parameter()), mid});
    }
  });
  for (double t1 : {a.range.start_pt(), a.range.end_pt()}) {
    const position p = a.c->eval_position(t1);
    double t2 = 0.0;
    if (distance_to(b, p, t2) <= tol) out.push_back({t1, t2, p});
  }
  for (double t2 : {b.range.start_pt(), b.range.end_pt()}) {
    const position p = b.c->eval_position(t2);
    double t1 = 0.0;
    if (distance_to(a, p, t1) <= tol) out.push_back({t1, t2, p});
  }
  return out;
}

// Sorted by the first parameter, one record per point, and of each run of
// records along which the curves stay together only the run's two ends.
std::vector<Record> tidy(std::vector<Record> records, Piece const& a, Piece const& b, double tol) {
  std::sort(records.begin(), records.end(), [](Record const& x, Record const& y) { return x.t1 < y.t1; });
  // One point met twice (a seam, an extremum found from both curves) keeps
  // its first record.
  std::vector<Record> unique;
  for (Record const& r : records) {
    const bool seen =
        std::any_of(unique.begin(), unique.end(), [&](Record const& u) { return (r.point - u.point).len() <= tol; });
    if (!seen) unique.push_back(r);
  }
  auto together = [&](Record const& x, Record const& y) {
    double t2 = 0.0;
    return distance_to(b, a.c->eval_position(0.5 * (x.t1 + y.t1)), t2) <= tol;
  };
  std::vector<Record> out;
  for (std::size_t i = 0; i < unique.size(); ++i) {
    const bool inRun =
        i > 0 && i + 1 < unique.size() && together(unique[i - 1], unique[i]) && together(unique[i], unique[i + 1]);
    if (!inRun) out.push_back(unique[i]);
  }
  return out;
}
}  // namespace

outcome api_intersect_curves(EDGE* e1, EDGE* e2, logical bounded, curve_curve_int*& ints) {
  ints = nullptr;
  return kernel_detail::api_call("api_intersect_curves", [&] {
    if (!e1 || !e2 || !e1->geometry() || !e2->geometry()) kernel_geom::raise(KERNEL_BAD_ARGUMENT);
    const Piece wholeA = piece_of(e1, bounded), wholeB = piece_of(e2, bounded);
    const Piece a = near_part(wholeA, wholeB), b = near_part(wholeB, wholeA);
    if (a.range.empty() || b.range.empty()) return;  // the line passes far from the other piece
    const double tol = kernel_detail::abs_tol();
    const std::vector<Record> records = tidy(candidates(a, b, tol), a, b, tol);
    for (auto it = records.rbegin(); it != records.rend(); ++it)
      ints = new curve_curve_int(ints, it->point, it->t1, it->t2);
  });
}
