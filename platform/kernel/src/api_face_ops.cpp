// Operations on single faces: the nearest point, offsets, reversal,
// conversion of bodies to splines, edge–face intersections and iso-lines.
#include <GeomAPI_IntCS.hxx>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "kernel/api_topology.h"
#include "kernel/bs2_curve.h"
#include "kernel/bs3_curve.h"
#include "kernel/bs3_surface.h"
#include "kernel/curve.h"
#include "kernel/spline.h"
#include "kernel/topology_ops.h"
#include "kernel_api.h"
#include "kernel_classify.h"
#include "kernel_coedge.h"
#include "kernel_copy.h"
#include "kernel_curve.h"
#include "kernel_geom.h"
#include "kernel_surface.h"
#include "kernel_walk.h"

using kernel_detail::api_call;
using kernel_geom::require;

namespace {
// A point on a loop counts as in the face, so feet and edge samples that land on the boundary are
// kept.
bool inside_or_on(FACE const* f, par_pos const& uv) { return classify_face_point(f, uv) != face_point_class::outside; }

// The edges of the face's loops, each once.
std::vector<EDGE*> face_edges(FACE const* f) {
  // Edges come in the order they are first met; one with two coedges in the loops, such as a seam,
  // is found again in out and not added.
  std::vector<EDGE*> out;
  for (LOOP* l = f->loop(); l; l = l->next())
    for (COEDGE* c : l->coedges())
      if (c->edge() && std::find(out.begin(), out.end(), c->edge()) == out.end()) out.push_back(c->edge());
  return out;
}

// The point of the edge nearest p: the curve's foot when it lies in the
// edge's range, else the nearer end.
position nearest_on_edge(EDGE const* e, position const& p) {
  curve const& c = e->geometry()->equation();
  const interval r = e->param_range();
  position best = c.eval_position(r.start_pt());
  const auto consider = [&](position const& q) {
    // The strict test keeps the earlier candidate on a tie, so the order of preference is start,
    // end, then foot.
    if ((q - p).len() < (best - p).len()) best = q;
  };
  consider(c.eval_position(r.end_pt()));
  // The parameter is found on the whole curve and may fall outside the edge: with a range of 0 to
  // 4 and a foot at 6, the nearer end stays.
  const double t = c.param(p);
  if (r.contains(t)) consider(c.eval_position(t));
  return best;
}

// The largest principal curvature magnitude of s at uv, from the first and
// second fundamental forms; 0 where the normal is undefined.
double largest_curvature(surface const& s, par_pos const& uv) {
  position p;
  vector su, sv, suu, suv, svv;
  s.eval(uv, p, &su, &sv, &suu, &suv, &svv);
  const vector n = su * sv;
  const double len = n.len();
  const double E = su % su, F = su % sv, G = sv % sv;
  const double det = E * G - F * F;
  // Both sides grow with the square of the derivatives, so the first test does not depend on the
  // model's scale. Together the two tests also guard the divisions by len and det below.
  if (len <= 1e-12 * (E + G) || det <= 0.0) return 0.0;
  const vector unit = (1.0 / len) * n;
  const double L = suu % unit, M = suv % unit, N = svv % unit;
  // The principal curvatures are H plus and minus root. On a sphere of radius 2, K is 0.25 and H
  // is 0.5 or -0.5 depending on the normal, so root is 0 and the result is 0.5.
  const double K = (L * N - M * M) / det, H = (E * N - 2.0 * F * M + G * L) / (2.0 * det);
  // Rounding can push H * H - K just below 0 where both curvatures are equal; the clamp keeps the
  // root from becoming NaN.
  const double root = std::sqrt(std::max(0.0, H * H - K));
  return std::max(std::abs(H + root), std::abs(H - root));
}

// TRUE when an offset by dist folds somewhere on a grid over the range.
bool offset_folds(surface const& s, double dist) {
  constexpr int kGrid = 16;
  const par_box b = s.param_range();
  const interval ru = b.u_range(), rv = b.v_range();
  for (int i = 0; i <= kGrid; ++i)
    for (int j = 0; j <= kGrid; ++j) {
      const par_pos uv(ru.start_pt() + ru.length() * i / kGrid, rv.start_pt() + rv.length() * j / kGrid);
      // An offset folds once its distance reaches the radius of curvature: a radius of 2 gives a
      // curvature of 0.5, so a dist of 2 or -2 gives 1.0 and counts as a fold. The sign of dist
      // plays no part.
      if (std::abs(dist) * largest_curvature(s, uv) >= 1.0) return true;
    }
  return false;
}

// The (u, v) box of the face's loops, from their PCURVEs.
par_box loops_box(FACE const* f) {
  interval u, v;
  for (LOOP* l = f->loop(); l; l = l->next())
    for (COEDGE* c : l->coedges())
      if (c->geometry()) {
        const par_box b = c->geometry()->equation().bound();
        u |= b.u_range();
        v |= b.v_range();
      }
  return {u, v};
}

// A spline equal to the plane over the box: the bilinear patch through its
// corners has the plane's own parameters.
SURFACE* plane_as_spline(surface const& p, par_box const& b) {
  const interval ru = b.u_range(), rv = b.v_range();
  // A box that is unset or has no length in one direction cannot span a patch, and its end knots
  // would coincide.
  require(!ru.unset() && !rv.unset() && ru.length() > 0.0 && rv.length() > 0.0);
  std::vector<position> net;
  // v runs fastest, giving (u0, v0), (u0, v1), (u1, v0), (u1, v1); swapping the loops would
  // exchange the patch's two directions.
  for (double u : {ru.start_pt(), ru.end_pt()})
    for (double v : {rv.start_pt(), rv.end_pt()}) net.push_back(p.eval_position(par_pos(u, v)));
  // Degree 1 with two points takes four knots, each end doubled. With the box's bounds as knots, u
  // = 4 in a range of 0 to 10 weighs the corners 0.6 and 0.4, which is the plane's own point at 4,
  // so the face's PCURVEs still fit.
  const double ku[4] = {ru.start_pt(), ru.start_pt(), ru.end_pt(), ru.end_pt()};
  const double kv[4] = {rv.start_pt(), rv.start_pt(), rv.end_pt(), rv.end_pt()};
  bs3_surface s = bs3_surface_from_ctrlpts(1, FALSE, 0, 0, 2, 1, FALSE, 0, 0, 2, net.data(), nullptr, resfit, 4, ku,
                                           4, kv, bs3_surface_knottol());
  if (!s) kernel_geom::raise(KERNEL_CONSTRUCTION_FAILED);
  return new SPLINE(spline(s));
}

// ---- edge–face intersection ----

struct EdgeSample {
  double t;
  bool on;  // on the surface and in the bounded face
};

// Whether the point of the edge at t lies on the face (within tol of the
// surface and inside or on the loops).
bool on_face(FACE const* f, curve const& c, double t, double tol) {
  surface const& s = f->geometry()->equation();
  const position p = c.eval_position(t);
  const par_pos uv = s.param(p);
  // The distance is tested first: a point off the surface can still have a (u, v) foot inside the
  // loops, and it is rejected here without being classified.
  return (s.eval_position(uv) - p).len() <= tol && inside_or_on(f, uv);
}

// The parameter between a (on) and b (off) where the edge leaves the face,
// by bisection.
double leaving_param(FACE const* f, curve const& c, double a, double b, double tol) {
  // a stays on the face and b off it, so the returned end is itself on the face. a may be the
  // greater of the two, as when the start of a run is refined. Fifty halvings shrink the gap by a
  // factor of about 1e15.
  for (int i = 0; i < 50; ++i) {
    const double mid = 0.5 * (a + b);
    (on_face(f, c, mid, tol) ? a : b) = mid;
  }
  return a;
}

// The pieces of the edge's range that lie in the face: runs of on-face
// samples, their ends refined.
std::vector<interval> overlaps(EDGE const* e, FACE const* f, double tol) {
  constexpr int kSamples = 64;
  curve const& c = e->geometry()->equation();
  const interval r = e->param_range();
  std::vector<EdgeSample> samples;
  for (int i = 0; i <= kSamples; ++i) {
    const double t = r.start_pt() + r.length() * i / kSamples;
    samples.push_back({t, on_face(f, c, t, tol)});
  }
  std::vector<interval> out;
  for (size_t i = 0; i < samples.size();) {
    // A run needs two neighbouring samples on the face; a lone one is left to crossings(), which
    // can still report it as a point.
    if (!samples[i].on || i + 1 == samples.size() || !samples[i + 1].on) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j + 1 < samples.size() && samples[j + 1].on) ++j;
    // With an edge range of 0 to 64 the samples lie 1 apart; if 10 to 20 are on the face, lo is
    // sought between 9 and 10 and hi between 20 and 21. A run that reaches an end of the range
    // stops there.
    const double lo = i ? leaving_param(f, c, samples[i].t, samples[i - 1].t, tol) : samples[i].t;
    const double hi = j + 1 < samples.size() ? leaving_param(f, c, samples[j].t, samples[j + 1].t, tol) : samples[j].t;
    out.emplace_back(lo, hi);
    i = j + 1;
  }
  return out;
}

// Edge parameters where the edge's curve crosses the face's surface.
std::vector<double> crossings(EDGE const* e, FACE const* f) {
  std::vector<double> out;
  curve const& c = e->geometry()->equation();
  Handle(Geom_Surface) g = kernel_detail::surface_handle(f->geometry()->equation());
  if (g.IsNull()) return out;
  try {
    // The edge's range is not applied here, so points beyond it can come back; api_edfa_int drops
    // them. c.param gives the parameter on c, which can differ from the basis curve's.
    GeomAPI_IntCS ints(kernel_geom::basis_handle(c), g);
    if (!ints.IsDone()) return out;
    for (int i = 1; i <= ints.NbPoints(); ++i) out.push_back(c.param(kernel_geom::from_gp(ints.Point(i))));
  } catch (Standard_Failure const&) {
    // A curve lying in the surface: its overlap is found by sampling.
  }
  return out;
}

VERTEX* free_vertex(position const& p) { return new VERTEX(new APOINT(p)); }

EDGE* overlap_edge(EDGE const* e, interval const& r) {
  curve const& c = e->geometry()->equation();
  // The new edge gets its own copy of the curve and its own vertices, and so shares no vertex with
  // e.
  auto* geometry = kernel_detail::curve_copy(e);
  return new EDGE(free_vertex(c.eval_position(r.start_pt())), free_vertex(c.eval_position(r.end_pt())), geometry,
                  FORWARD, 9, r);
}

// ---- iso-lines ----

// The pieces of the iso-line where coordinate `fixed_axis` equals value
// that lie inside the face, as running-parameter intervals.
std::vector<interval> iso_pieces(FACE const* f, int fixed_axis, double value) {
  surface const& s = f->geometry()->equation();
  const par_box b = s.param_range();
  // Axis 1 holds v and lets u run; axis 0 holds u and lets v run.
  const interval running = fixed_axis == 1 ? b.u_range() : b.v_range();
  // The ends of the surface's range count as cuts, so the stretch between an end and the nearest
  // crossing is tested too.
  std::vector<double> cuts = {running.start_pt(), running.end_pt()};
  for (LOOP* l = f->loop(); l; l = l->next()) {
    const std::vector<kernel_detail::loop_sample> poly = kernel_detail::loop_polygon(l);
    for (size_t i = 0; i + 1 < poly.size(); ++i) {
      const double a = fixed_axis == 1 ? poly[i].uv.v : poly[i].uv.u;
      const double c = fixed_axis == 1 ? poly[i + 1].uv.v : poly[i + 1].uv.u;
      // A sample equal to value counts as not above it, so a line through a corner is not cut
      // twice: with value 5, the segments 4 to 5 and 5 to 6 give one cut, from the second. A
      // segment along the line gives none.
      if ((a > value) == (c > value)) continue;
      const par_pos x = kernel_detail::crossing(poly[i], poly[i + 1], fixed_axis, value);
      cuts.push_back(fixed_axis == 1 ? x.u : x.v);
    }
  }
  std::sort(cuts.begin(), cuts.end());
  std::vector<interval> out;
  const double tol = kernel_detail::abs_tol();
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    const double lo = std::max(cuts[i], running.start_pt()), hi = std::min(cuts[i + 1], running.end_pt());
    if (hi - lo <= tol) continue;
    const double mid = 0.5 * (lo + hi);
    const par_pos uv = fixed_axis == 1 ? par_pos(mid, value) : par_pos(value, mid);
    // The middle stands for the whole piece, since the loop crossings are already cuts. Asking for
    // inside, not on, leaves out pieces that run along a loop.
    if (classify_face_point(f, uv) != face_point_class::inside) continue;
    // A cut where the line touches a loop without leaving the face must not split the result: 2 to
    // 5 and 5 to 9 become 2 to 9. If 5 to 6 is outside, 2 to 5 and 6 to 9 stay apart.
    if (!out.empty() && std::abs(out.back().end_pt() - lo) <= tol)
      out.back() = interval(out.back().start_pt(), hi);
    else
      out.emplace_back(lo, hi);
  }
  return out;
}

// An edge along the piece of the face's iso-line, on an intcurve over the
// exact iso-curve with the surface and its parameter line, moved by t.
EDGE* iso_edge(spline const& sp, int fixed_axis, double value, interval const& piece, transf const& t) {
  bs3_surface s = sp.sur();
  bs3_curve whole = fixed_axis == 1 ? bs3_curve_u_param_line(s, value) : bs3_curve_v_param_line(s, value);
  bs2_curve line = fixed_axis == 1 ? bs2_curve_u_param_line(s, value) : bs2_curve_v_param_line(s, value);
  double achieved = 0.0;
  bs3_curve c3 = whole ? bs3_curve_subset(whole, piece, 0.0, achieved) : nullptr;
  bs2_curve c2 = line ? bs2_curve_subset(line, piece) : nullptr;
  // The full lines are needed only to take the subsets, so they are freed here whether or not
  // those succeeded.
  bs3_curve_delete(whole);
  bs2_curve_delete(line);
  if (!c3 || !c2) {
    bs3_curve_delete(c3);
    bs2_curve_delete(c2);
    kernel_geom::raise(KERNEL_CONSTRUCTION_FAILED);
  }
  intcurve equation(new par_int_cur(c3, 0.0, sp, c2, 0));
  // The move comes before the ends are evaluated, so that the vertices lie on the moved curve.
  if (!t.identity()) equation *= t;
  const interval r = equation.param_range();
  return new EDGE(free_vertex(equation.eval_position(r.start_pt())), free_vertex(equation.eval_position(r.end_pt())),
                  new INTCURVE(equation));
}

outcome face_iso(const char* name, int fixed_axis, double value, FACE* f, transf const& t, ENTITY_LIST*& edges) {
  // Cleared ahead of the checks, so a failed call leaves null and not the caller's old pointer.
  edges = nullptr;
  return api_call(name, [&] {
    require(f && f->geometry() && std::isfinite(value) && is_spline(&f->geometry()->equation()));
    spline const& sp = static_cast<spline const&>(f->geometry()->equation());
    auto list = std::make_unique<ENTITY_LIST>();
    std::vector<EDGE*> made;
    try {
      // If one piece fails, the edges already made are deleted, so the caller gets the full set or
      // null. A line that misses the face gives an empty list, not null.
      for (interval const& piece : iso_pieces(f, fixed_axis, value)) made.push_back(iso_edge(sp, fixed_axis, value, piece, t));
    } catch (...) {
      for (EDGE* e : made) kernel_detail::delete_below(e);
      throw;
    }
    for (EDGE* e : made) list->add(e);
    edges = list.release();
  });
}
}  // namespace

outcome api_find_cls_ptto_face(position const& p, FACE* f, position& foot) {
  return api_call("api_find_cls_ptto_face", [&] {
    require(f && f->geometry() && kernel_geom::finite_position(p));
    surface const& s = f->geometry()->equation();
    const par_pos uv = s.param(p);
    if (inside_or_on(f, uv)) {
      foot = s.eval_position(uv);
      return;
    }
    const std::vector<EDGE*> edges = face_edges(f);
    require(!edges.empty());
    position best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (EDGE* e : edges) {
      if (!e->geometry()) continue;
      const position q = nearest_on_edge(e, p);
      if ((q - p).len() < bestDistance) bestDistance = (q - p).len(), best = q;
    }
    // The distance is still infinite when none of the edges has a curve; foot then keeps its old
    // value.
    require(std::isfinite(bestDistance));
    foot = best;
  });
}

outcome api_offset_face(FACE* face, double dist, FACE*& offset_face) {
  offset_face = nullptr;
  return api_call("api_offset_face", [&] {
    require(face && face->geometry() && std::isfinite(dist) && is_spline(&face->geometry()->equation()));
    surface const& s = face->geometry()->equation();
    if (offset_folds(s, dist)) kernel_geom::raise(KERNEL_CONSTRUCTION_FAILED);
    auto* geometry = new SPLINE(offset_spline(s, dist));
    // The new face has no loops and no next face, so it carries the offset surface untrimmed, with
    // the sense of the old face.
    offset_face = new FACE(nullptr, nullptr, geometry, face->sense());
  });
}

outcome api_reverse_face(FACE*& face) {
  return api_call("api_reverse_face", [&] {
    require(face != nullptr);
    // Flipping the sense turns the face's normal round, so the loops must run the other way too,
    // or the face would lie on the wrong side of its edges.
    face->set_sense(face->sense() == FORWARD ? REVERSED : FORWARD);
    for (LOOP* l = face->loop(); l; l = l->next())
      for (COEDGE* c : l->coedges()) {
        // The old next is kept because set_next overwrites it. A ring a, b, c becomes a, c, b, and
        // the flipped senses make each coedge end where its new next one starts.
        COEDGE* next = c->next();
        c->set_next(c->previous());
        c->set_previous(next);
        c->set_sense(c->sense() == FORWARD ? REVERSED : FORWARD);
      }
  });
}

outcome api_convert_to_spline(BODY* in, BODY*& copy) {
  copy = nullptr;
  return api_call("api_convert_to_spline", [&] {
    require(in != nullptr);
    // The conversion works on a copy of the whole body, so a face that fails leaves the input as
    // it was.
    BODY* out = kernel_detail::copy_group(kernel_detail::entities_below(in), true)(in);
    try {
      for (FACE* f : kernel_detail::entities_below_of<FACE>(out)) {
        if (!f->geometry() || is_spline(&f->geometry()->equation())) continue;
        // The old surface is deleted last: its equation is read to build the patch, and if that
        // throws, the face still holds it and it goes with the rest of the copy.
        SURFACE* replaced = f->geometry();
        f->set_geometry(plane_as_spline(replaced->equation(), loops_box(f)));
        delete replaced;
      }
    } catch (...) {
      kernel_detail::delete_below(out);
      throw;
    }
    copy = out;
  });
}

outcome api_edfa_int(EDGE* e, FACE* f, ENTITY_LIST*& inters) {
  inters = nullptr;
  return api_call("api_edfa_int", [&] {
    require(e && f && e->geometry() && f->geometry());
    const interval r = e->param_range();
    require(!r.unset() && !r.empty());
    const double tol = kernel_detail::abs_tol();
    const std::vector<interval> runs = overlaps(e, f, tol);
    struct Found {
      double t;
      ENTITY* entity;
    };
    std::vector<Found> found;
    std::vector<double> params = crossings(e, f);
    std::sort(params.begin(), params.end());
    curve const& c = e->geometry()->equation();
    for (double t : params) {
      if (!r.contains(t, tol)) continue;
      bool covered = false;
      for (interval const& run : runs) covered = covered || run.contains(t, tol);
      for (Found const& x : found) covered = covered || std::abs(x.t - t) <= tol;
      // A crossing is dropped when it lies in an overlap or within tol of one already taken, so
      // crossings at 3 and 3 + tol / 2 give one vertex. The wider 10 * tol allows for error in the
      // computed intersection.
      if (covered || !on_face(f, c, t, 10.0 * tol)) continue;
      found.push_back({t, free_vertex(c.eval_position(t))});
    }
    try {
      for (interval const& run : runs) found.push_back({run.start_pt(), overlap_edge(e, run)});
    } catch (...) {
      // found holds both vertices and edges by now, and none has reached the caller, so all of
      // them are deleted.
      for (Found const& x : found) kernel_detail::delete_below(x.entity);
      throw;
    }
    // Results follow the edge's parameter, an overlap being placed by its start; on equal
    // parameters the stable sort keeps vertices ahead of edges.
    std::stable_sort(found.begin(), found.end(), [](Found const& a, Found const& b) { return a.t < b.t; });
    auto list = std::make_unique<ENTITY_LIST>();
    for (Found const& x : found) list->add(x.entity);
    inters = list.release();
  });
}

// Along a u iso-line v is constant, hence axis 1 with v as the value.
outcome api_face_u_iso(double v, FACE* f, transf const& t, ENTITY_LIST*& edges) {
  return face_iso("api_face_u_iso", 1, v, f, t, edges);
}

// Here u is constant and v runs, hence axis 0.
outcome api_face_v_iso(double u, FACE* f, transf const& t, ENTITY_LIST*& edges) {
  return face_iso("api_face_v_iso", 0, u, f, t, edges);
}
