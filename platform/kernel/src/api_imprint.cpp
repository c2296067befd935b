// Imprinting wires and sheets on a sheet body: the tool's curves are found
// in each face's (u, v) space, cut where they cross the face's loops, and
// each piece inside a face becomes an edge that splits the face, makes a
// hole, a slit or a spur. The planar graph and the face tracing are our
// own; Open CASCADE only intersects curves and surfaces.
#include <Geom2dAPI_InterCurveCurve.hxx>
#include <Geom2dConvert.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <GeomInt_IntSS.hxx>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "kernel/api_topology.h"
#include "kernel/bs2_curve.h"
#include "kernel/bs3_surface.h"
#include "kernel/curve.h"
#include "kernel/spline.h"
#include "kernel/topology_ops.h"
#include "kernel_api.h"
#include "kernel_classify.h"
#include "kernel_coedge.h"
#include "kernel_copy.h"
#include "kernel_geom.h"
#include "kernel_surface.h"
#include "kernel_walk.h"

using kernel_detail::api_call;
using kernel_detail::curve_copy;
using kernel_detail::coedges_on;
using kernel_detail::end_of;
using kernel_detail::start_of;
using kernel_geom::require;

namespace {
// A (u, v) curve owned until taken.
struct Uv {
  bs2_curve c = nullptr;
  Uv() = default;
  explicit Uv(bs2_curve curve) : c(curve) {}
  Uv(Uv&& o) noexcept : c(o.c) { o.c = nullptr; }
  Uv& operator=(Uv&& o) noexcept {
    std::swap(c, o.c);
    return *this;
  }
  Uv(const Uv&) = delete;
  ~Uv() { bs2_curve_delete(c); }
};

position point_of(VERTEX const* v) { return v->geometry()->coords(); }

void link_ring(std::vector<COEDGE*> const& ring) {
  for (size_t i = 0; i < ring.size(); ++i) ring[i]->set_next(ring[(i + 1) % ring.size()], 0, 1);
}

// ---- the tool's curves in a face's (u, v) space ----

bool same_net(bs3_surface a, bs3_surface b) {
  if (!a || !b) return false;
  Geom_BSplineSurface const& ga = kernel_geom::geometry(a);
  Geom_BSplineSurface const& gb = kernel_geom::geometry(b);
  if (ga.UDegree() != gb.UDegree() || ga.VDegree() != gb.VDegree() || ga.NbUPoles() != gb.NbUPoles() ||
      ga.NbVPoles() != gb.NbVPoles() || ga.NbUKnots() != gb.NbUKnots() || ga.NbVKnots() != gb.NbVKnots())
    return false;
  for (int i = 1; i <= ga.NbUPoles(); ++i)
    for (int j = 1; j <= ga.NbVPoles(); ++j)
      if (ga.Pole(i, j).Distance(gb.Pole(i, j)) > 1e-12 || std::abs(ga.Weight(i, j) - gb.Weight(i, j)) > 1e-12)
        return false;
  for (int i = 1; i <= ga.NbUKnots(); ++i)
    if (std::abs(ga.UKnot(i) - gb.UKnot(i)) > 1e-12) return false;
  for (int i = 1; i <= ga.NbVKnots(); ++i)
    if (std::abs(ga.VKnot(i) - gb.VKnot(i)) > 1e-12) return false;
  return true;
}

// The edge's own (u, v) curve on s when its intcurve lies on a spline with
// the same net, over the edge's range in the edge's direction; else null.
bs2_curve own_uv(EDGE const* e, surface const& s) {
  auto const* ic = dynamic_cast<intcurve const*>(&e->geometry()->equation());
  if (!ic || !ic->surf1() || !ic->pcur1() || !is_spline(ic->surf1()) || !is_spline(&s)) return nullptr;
  if (!same_net(static_cast<spline const*>(ic->surf1())->sur(), static_cast<spline const&>(s).sur())) return nullptr;
  bs2_curve c = bs2_curve_subset(ic->pcur1(), e->param_range());
  if (c && e->sense() == REVERSED) bs2_curve_reverse(c);
  return c;
}

// q moved by whole periods of s to lie nearest near.
par_pos nearest_period(par_pos q, par_pos const& near, surface const& s) {
  const double pu = s.param_period_u(), pv = s.param_period_v();
  if (pu > 0.0) q.u -= std::round((q.u - near.u) / pu) * pu;
  if (pv > 0.0) q.v -= std::round((q.v - near.v) / pv) * pv;
  return q;
}

// The edge projected onto s: (u, v) samples of points that lie on s within
// resabs, interpolated; null when the edge leaves the surface.
bs2_curve projected_uv(EDGE const* e, surface const& s) {
  constexpr int kSamples = 33;
  curve const& c = e->geometry()->equation();
  const interval r = e->param_range();
  std::vector<par_pos> uv;
  par_pos guess;
  for (int i = 0; i < kSamples; ++i) {
    const double f = static_cast<double>(i) / (kSamples - 1);
    const double t = e->sense() == REVERSED ? r.end_pt() - f * r.length() : r.start_pt() + f * r.length();
    const position p = c.eval_position(t);
    par_pos q = s.param(p, i ? &guess : nullptr);
    if ((s.eval_position(q) - p).len() > kernel_detail::abs_tol()) return nullptr;
    if (i) q = nearest_period(q, guess, s);  // no jump back across a seam
    uv.push_back(q);
    guess = q;
  }
  double achieved = 0.0;
  return bs2_curve_interp(kSamples, uv.data(), par_vec(), par_vec(), resfit, achieved);
}

Handle(Geom2d_Curve) geometry_2d(bs2_curve c) { return Handle(Geom2d_Curve)(&kernel_geom::geometry(c)); }

bs2_curve from_2d(Handle(Geom2d_Curve) const& c, double a, double b) {
  Handle(Geom2d_BSplineCurve) bs = Geom2dConvert::CurveToBSplineCurve(new Geom2d_TrimmedCurve(c, a, b));
  bool rational = false;
  for (int i = 1; i <= bs->NbPoles() && !rational; ++i) rational = std::abs(bs->Weight(i) - 1.0) > 1e-15;
  bs2_curve out = kernel_geom::wrap(bs, rational, false, false);
  kernel_geom::set_marks_from_ends(out);
  return out;
}

// Parameters of c where it crosses the loops of f (from the loops' pcurves).
std::vector<double> loop_crossings(bs2_curve c, FACE const* f) {
  std::vector<double> out;
  Handle(Geom2d_Curve) g = geometry_2d(c);
  for (LOOP* l = f->loop(); l; l = l->next())
    for (COEDGE* k : l->coedges()) {
      if (!k->geometry()) continue;
      pcurve const& pc = k->geometry()->equation();
      Handle(Geom2d_Curve) h = geometry_2d(pc.cur());
      if (pc.offset().du != 0.0 || pc.offset().dv != 0.0) {
        h = Handle(Geom2d_Curve)::DownCast(h->Translated(gp_Vec2d(pc.offset().du, pc.offset().dv)));
      }
      Geom2dAPI_InterCurveCurve ints(g, h, 1e-9);
      for (int i = 1; i <= ints.NbPoints(); ++i) out.push_back(ints.Intersector().Point(i).ParamOnFirst());
    }
  return out;
}

// Cut parameters of c, sorted, ends included.
std::vector<double> cut_points(bs2_curve c, std::vector<double> cuts) {
  const interval r = bs2_curve_range(c);
  const double tol = 1e-9 * (1.0 + r.length());
  cuts.push_back(r.start_pt());
  cuts.push_back(r.end_pt());
  std::sort(cuts.begin(), cuts.end());
  std::vector<double> out;
  for (double t : cuts)
    if (t >= r.start_pt() - tol && t <= r.end_pt() + tol && (out.empty() || t - out.back() > tol))
      out.push_back(std::clamp(t, r.start_pt(), r.end_pt()));
  if (out.size() >= 2 && r.end_pt() - out.back() <= tol) out.back() = r.end_pt();
  return out;
}

// The pieces of c between its cuts whose middles pass keep(); a closed
// curve cut somewhere joins its last and first pieces across its seam.
template <class Keep>
std::vector<Uv> pieces_of(bs2_curve c, std::vector<double> const& cuts, Keep keep) {
  std::vector<Uv> out;
  const bool closed = bs2_curve_closed(c) && cuts.size() > 2;
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    const double a = cuts[i], b = cuts[i + 1];
    if (!keep(bs2_curve_position(0.5 * (a + b), c))) continue;
    out.emplace_back(bs2_curve_subset(c, interval(a, b)));
    if (!out.back().c) kernel_geom::raise(KERNEL_CONSTRUCTION_FAILED);
  }
  if (closed && out.size() >= 2) {
    const interval r = bs2_curve_range(c);
    const bool firstAtStart = std::abs(bs2_curve_range(out.front().c).start_pt() - r.start_pt()) <= 1e-12;
    const bool lastAtEnd = std::abs(bs2_curve_range(out.back().c).end_pt() - r.end_pt()) <= 1e-12;
    if (firstAtStart && lastAtEnd) {
      bs2_curve joined = bs2_curve_join(out.back().c, out.front().c);
      if (joined) {
        out.back().c = joined;
        out.front().c = nullptr;
        out.erase(out.begin());
      }
    }
  }
  return out;
}

// The sheet tool's intersection curves with s, on s, clipped to the tool
// face's loops.
std::vector<Uv> sheet_uvs(FACE const* toolFace, surface const& s) {
  std::vector<Uv> out;
  Handle(Geom_Surface) g1 = kernel_detail::surface_handle(s);
  Handle(Geom_Surface) g2 = kernel_detail::surface_handle(toolFace->geometry()->equation());
  if (g1.IsNull() || g2.IsNull()) return out;
  GeomInt_IntSS ints(g1, g2, 1e-7, Standard_True, Standard_True, Standard_True);
  if (!ints.IsDone()) kernel_geom::raise(KERNEL_CONSTRUCTION_FAILED);
  for (int i = 1; i <= ints.NbLines(); ++i) {
    Handle(Geom_Curve) line = ints.Line(i);
    const double a = line->FirstParameter(), b = line->LastParameter();
    if (!std::isfinite(a) || !std::isfinite(b)) continue;
    Uv onBlank(from_2d(ints.LineOnS1(i), a, b));
    Uv onTool(from_2d(ints.LineOnS2(i), a, b));
    const std::vector<double> cuts = cut_points(onTool.c, loop_crossings(onTool.c, toolFace));
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
      const par_pos mid = bs2_curve_position(0.5 * (cuts[k] + cuts[k + 1]), onTool.c);
      if (classify_face_point(toolFace, mid) == face_point_class::outside) continue;
      bs2_curve piece = bs2_curve_subset(onBlank.c, interval(cuts[k], cuts[k + 1]));
      if (!piece) kernel_geom::raise(KERNEL_CONSTRUCTION_FAILED);
      out.emplace_back(piece);
    }
  }
  return out;
}

// The periods of a periodic direction that a coordinate lies in.
long period_of(double x, double start, double period) { return period > 0.0 ? std::lround(std::floor((x - start) / period)) : 0; }

// c cut where it crosses the start of a period of s, each piece moved
// into the range: a curve around a periodic surface meets its seam.
std::vector<Uv> into_periods(Uv c, surface const& s) {
  std::vector<Uv> out;
  const par_box b = s.param_range();
  const double pu = s.param_period_u(), pv = s.param_period_v();
  if ((pu <= 0.0 && pv <= 0.0) || b.u_range().unset() || b.v_range().unset()) {
    out.push_back(std::move(c));
    return out;
  }
  const double u0 = b.u_range().start_pt(), v0 = b.v_range().start_pt();
  const interval r = bs2_curve_range(c.c);
  constexpr int kSamples = 256;
  std::vector<double> cuts;
  const auto coordinate = [&](double t, int axis) {
    const par_pos p = bs2_curve_position(t, c.c);
    return axis == 0 ? p.u : p.v;
  };
  for (int axis = 0; axis < 2; ++axis) {
    const double period = axis == 0 ? pu : pv, start = axis == 0 ? u0 : v0;
    if (period <= 0.0) continue;
    for (int k = 0; k < kSamples; ++k) {
      double a = r.start_pt() + r.length() * k / kSamples, z = r.start_pt() + r.length() * (k + 1) / kSamples;
      const long ka = period_of(coordinate(a, axis), start, period), kz = period_of(coordinate(z, axis), start, period);
      if (ka == kz) continue;
      const double line = start + std::max(ka, kz) * period;
      const bool rising = coordinate(a, axis) < line;
      for (int it = 0; it < 100; ++it) {
        const double mid = 0.5 * (a + z);
        ((coordinate(mid, axis) < line) == rising ? a : z) = mid;
      }
      cuts.push_back(0.5 * (a + z));
    }
  }
  const double tol = 1e-9 * (1.0 + r.length());
  std::erase_if(cuts, [&](double t) { return t - r.start_pt() <= tol || r.end_pt() - t <= tol; });
  std::sort(cuts.begin(), cuts.end());
  cuts.insert(cuts.begin(), r.start_pt());
  cuts.push_back(r.end_pt());
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    if (cuts[i + 1] - cuts[i] <= tol) continue;
    Uv piece(cuts.size() == 2 ? bs2_curve_copy(c.c) : bs2_curve_subset(c.c, interval(cuts[i], cuts[i + 1])));
    if (!piece.c) kernel_geom::raise(KERNEL_CONSTRUCTION_FAILED);
    const par_pos mid = bs2_curve_position(0.5 * (cuts[i] + cuts[i + 1]), c.c);
    const vector shift(-period_of(mid.u, u0, pu) * pu, -period_of(mid.v, v0, pv) * pv, 0.0);
    if (shift.len() > 0.0) bs2_curve_trans(piece.c, restore_transf(matrix(), shift, 1.0, FALSE, FALSE, FALSE));
    out.push_back(std::move(piece));
  }
  return out;
}

// Every tool curve in s's (u, v) space, in the tool's order.
std::vector<Uv> tool_uvs(BODY* tool, surface const& s) {
  std::vector<Uv> out;
  for (ENTITY* e : kernel_detail::entities_below(tool)) {
    if (auto* f = dynamic_cast<FACE*>(e)) {
      for (Uv& uv : sheet_uvs(f, s))
        for (Uv& piece : into_periods(std::move(uv), s)) out.push_back(std::move(piece));
      continue;
    }
    auto* edge = dynamic_cast<EDGE*>(e);
    if (!edge || !edge->geometry() || !edge->coedge() || edge->coedge()->loop()) continue;
    bs2_curve c = own_uv(edge, s);
    if (!c) c = projected_uv(edge, s);
    if (c)
      for (Uv& piece : into_periods(Uv(c), s)) out.push_back(std::move(piece));
  }
  return out;
}

// ---- splitting edges ----

// The PCURVE of the coedge restricted to the edge parameters r.
PCURVE* pcurve_piece(PCURVE const* p, interval const& r) {
  pcurve const& pc = p->equation();
  const interval onPcurve = p->index() > 0 ? r : interval(-r.end_pt(), -r.start_pt());
  const interval onCurve = pc.reversed() ? interval(-onPcurve.end_pt(), -onPcurve.start_pt()) : onPcurve;
  bs2_curve sub = bs2_curve_subset(pc.cur(), onCurve);
  if (!sub) kernel_geom::raise(KERNEL_CONSTRUCTION_FAILED);
  if (p->index() < 0) bs2_curve_reverse(sub);  // negate() below turns it back and sets the index
  pcurve piece(sub, pc.fitol(), pc.surf());
  piece.set_offset(pc.offset());
  piece.set_reversed(pc.reversed());
  auto* out = new PCURVE(piece);
  if (p->index() < 0) out->negate();
  return out;
}

// Replaces c in its loop by the run of coedges.
void replace_in_loop(COEDGE* c, std::vector<COEDGE*> const& run) {
  COEDGE* before = c->previous();
  COEDGE* after = c->next();
  LOOP* loop = c->loop();
  for (size_t i = 0; i + 1 < run.size(); ++i) run[i]->set_next(run[i + 1], 0, 1);
  if (before == c) {
    run.back()->set_next(run.front(), 0, 1);
  } else {
    if (before) before->set_next(run.front(), 0, 1);
    if (after) run.back()->set_next(after, 0, 1);
  }
  for (COEDGE* r : run) r->set_loop(loop);
  if (loop && loop->start() == c) loop->set_start(run.front());
  c->set_next(nullptr);
  c->set_previous(nullptr);
}

// Splits e at t into two edges meeting at a new vertex, which is returned;
// every coedge on e becomes two, in its loop's order, with their pieces of
// its PCURVE and copies of its attributes.
VERTEX* split_edge(EDGE* e, double t) {
  const interval r = e->param_range();
  const bool forward = e->sense() == FORWARD;
  auto* v = new VERTEX(new APOINT(e->geometry()->equation().eval_position(t)));
  const interval first = forward ? interval(r.start_pt(), t) : interval(t, r.end_pt());
  const interval second = forward ? interval(t, r.end_pt()) : interval(r.start_pt(), t);
  auto* a = new EDGE(e->start(), v, curve_copy(e), e->sense(), e->convexity(), first);
  auto* b = new EDGE(v, e->end(), curve_copy(e), e->sense(), e->convexity(), second);
  e->split_attribs_to(a);
  e->split_attribs_to(b);
  v->set_edge(a);
  if (e->start() && e->start()->edge() == e) e->start()->set_edge(a);
  if (e->end() && e->end()->edge() == e) e->end()->set_edge(b);
  std::vector<COEDGE*> onA, onB;
  for (COEDGE* c : coedges_on(e)) {
    auto* ca = new COEDGE(a, c->sense());
    auto* cb = new COEDGE(b, c->sense());
    for (COEDGE* piece : {ca, cb}) c->split_attribs_to(piece);
    if (c->geometry()) {
      ca->set_geometry(pcurve_piece(c->geometry(), first));
      cb->set_geometry(pcurve_piece(c->geometry(), second));
    }
    if (c->wire()) {
      ca->set_wire(c->wire());
      cb->set_wire(c->wire());
    }
    replace_in_loop(c, c->sense() == FORWARD ? std::vector<COEDGE*>{ca, cb} : std::vector<COEDGE*>{cb, ca});
    onA.push_back(ca);
    onB.push_back(cb);
    c->set_partner(nullptr);
    c->set_geometry(nullptr);
    c->set_edge(nullptr);
    delete c;
  }
  for (size_t i = 1; i < onA.size(); ++i) {
    onA[i]->set_partner(onA[i - 1]);
    onB[i]->set_partner(onB[i - 1]);
  }
  a->set_coedge(onA.empty() ? nullptr : onA.front());
  b->set_coedge(onB.empty() ? nullptr : onB.front());
  delete e->geometry();
  delete e;
  return v;
}

// ---- placing a piece ----

// Where a point lies on a face's loops: at a vertex, or on a coedge's edge
// at a parameter.
struct Spot {
  LOOP* loop = nullptr;
  VERTEX* vertex = nullptr;
  EDGE* edge = nullptr;
  double t = 0.0;
};

// The spot of f's loops within tol of p: an existing vertex first, else
// the nearest edge; none (null loop) when p lies off the loops.
Spot find_on_boundary(FACE* f, position const& p, double tol) {
  Spot best;
  double bestDistance = tol;
  for (LOOP* l = f->loop(); l; l = l->next())
    for (COEDGE* c : l->coedges()) {
      for (VERTEX* v : {start_of(c), end_of(c)})
        if (v && (point_of(v) - p).len() <= tol) return {l, v, nullptr, 0.0};
      EDGE* e = c->edge();
      if (!e || !e->geometry()) continue;
      curve const& cv = e->geometry()->equation();
      const interval r = e->param_range();
      const double t = std::clamp(cv.param(p), r.start_pt(), r.end_pt());
      const double d = (cv.eval_position(t) - p).len();
      if (d <= bestDistance) bestDistance = d, best = {l, nullptr, e, t};
    }
  return best;
}

// The vertex at the spot, splitting its edge when it has none yet.
VERTEX* vertex_at(Spot const& spot) { return spot.vertex ? spot.vertex : split_edge(spot.edge, spot.t); }

// The (u, v) point where a coedge starts.
par_pos start_uv(COEDGE const* c) {
  pcurve const& pc = c->geometry()->equation();
  const interval r = pc.param_range();
  const bool backwards = (c->sense() == REVERSED) != (c->geometry()->index() < 0);
  par_pos uv;
  pc.eval(backwards ? r.end_pt() : r.start_pt(), uv);
  return uv;
}

double uv_distance(par_pos const& a, par_pos const& b) { return std::hypot(a.u - b.u, a.v - b.v); }

// The index in ring (from `first` on) of the coedge leaving v whose start is
// nearest uv: a vertex on a seam is left once on each side.
size_t leaving_index(std::vector<COEDGE*> const& ring, VERTEX const* v, par_pos const& uv, size_t first) {
  size_t best = ring.size();
  double bestDistance = HUGE_VAL;
  for (size_t i = first; i < ring.size(); ++i) {
    if (start_of(ring[i]) != v) continue;
    const double d = ring[i]->geometry() ? uv_distance(start_uv(ring[i]), uv) : HUGE_VAL;
    if (best == ring.size() || d < bestDistance) best = i, bestDistance = d;
  }
  if (best == ring.size()) kernel_geom::raise(KERNEL_CONSTRUCTION_FAILED);
  return best;
}

// The loop's coedges rotated to start at the coedge leaving v at uv.
std::vector<COEDGE*> ring_from(LOOP const* loop, VERTEX const* v, par_pos const& uv) {
  std::vector<COEDGE*> ring = loop->coedges();
  std::rotate(ring.begin(), ring.begin() + static_cast<long>(leaving_index(ring, v, uv, 0)), ring.end());
  return ring;
}

void set_ring(LOOP* loop, std::vector<COEDGE*> const& ring) {
  link_ring(ring);
  loop->set_start(ring.front());
}

// A new face beside f on a copy of its surface, holding loop.
FACE* new_face_after(FACE* f, LOOP* loop) {
  auto* surface = static_cast<SURFACE*>(static_cast<ENTITY*>(f->geometry())->copy_alone());
  auto* g = new FACE(loop, f->next(), surface, f->sense());
  f->set_next(g);
  g->set_shell(f->shell());
  return g;
}

void append_loop(FACE* f, LOOP* loop) {
  LOOP* last = f->loop();
  while (last && last->next()) last = last->next();
  if (last)
    last->set_next(loop);
  else
    f->set_loop(loop);
  loop->set_face(f);
}

void remove_loop(FACE* f, LOOP* loop) {
  std::vector<LOOP*> kept;
  for (LOOP* l = f->loop(); l; l = l->next())
    if (l != loop) kept.push_back(l);
  for (size_t i = 0; i < kept.size(); ++i) kept[i]->set_next(i + 1 < kept.size() ? kept[i + 1] : nullptr);
  f->set_loop(kept.empty() ? nullptr : kept.front());
  loop->set_next(nullptr);
}

// Holes of f that lie inside g's outer loop move to g.
void move_enclosed_holes(FACE* f, FACE* g) {
  std::vector<LOOP*> moving;
  for (LOOP* l = f->loop(); l; l = l->next()) {
    if (loop_signed_area(l) >= 0.0 || !l->start() || !l->start()->geometry()) continue;
    pcurve const& pc = l->start()->geometry()->equation();
    par_pos probe;
    pc.eval(pc.param_range().mid_pt(), probe);
    if (classify_face_point(g, probe) == face_point_class::inside) moving.push_back(l);
  }
  for (LOOP* l : moving) {
    remove_loop(f, l);
    append_loop(g, l);
  }
}

// The new edge along the piece from vs to ve with its two coedges:
// FORWARD first, partners, each with a PCURVE of the piece.
std::pair<COEDGE*, COEDGE*> new_edge(FACE const* f, bs2_curve piece, VERTEX* vs, VERTEX* ve) {
  surface const& s = f->geometry()->equation();
  const pcurve pc(bs2_curve_copy(piece), 0.0, s);
  par_int_interp interp(pc, 33, interval(), resfit, 0);
  auto* e = new EDGE(vs, ve, new INTCURVE(intcurve(interp)));
  if (!vs->edge()) vs->set_edge(e);
  if (!ve->edge()) ve->set_edge(e);
  auto* forward = new COEDGE(e, FORWARD);
  auto* reversed = new COEDGE(e, REVERSED);
  forward->set_partner(reversed);
  forward->set_geometry(new PCURVE(pcurve(bs2_curve_copy(piece), 0.0, s)));
  reversed->set_geometry(new PCURVE(pcurve(bs2_curve_copy(piece), 0.0, s)));
  return {forward, reversed};
}

// The faces of one surface that pieces are placed into; faces made by
// splits join it.
struct Family {
  std::vector<FACE*> faces;
  FACE* containing(par_pos const& uv) const {
    for (FACE* f : faces)
      if (classify_face_point(f, uv) == face_point_class::inside) return f;
    return nullptr;
  }
};

void place_closed(Family& fam, FACE* f, bs2_curve piece) {
  auto* v = new VERTEX(new APOINT(f->geometry()->equation().eval_position(bs2_curve_position(
      bs2_curve_range(piece).start_pt(), piece))));
  auto [forward, reversed] = new_edge(f, piece, v, v);
  link_ring({forward});
  link_ring({reversed});
  auto* inner = new LOOP(forward);
  auto* outer = new LOOP(reversed);
  // The side on the edge's left is the inside of a curve counter-clockwise
  // about the normal.
  FACE* g = new_face_after(f, inner);
  if (loop_signed_area(inner) < 0.0) {
    inner->set_start(reversed);
    outer->set_start(forward);
  }
  append_loop(f, outer);
  move_enclosed_holes(f, g);
  fam.faces.push_back(g);
}

// The ends of a piece: vertices and (u, v) points.
struct Ends {
  VERTEX* vs;
  VERTEX* ve;
  par_pos uvs, uve;
};

void place_split(Family& fam, FACE* f, LOOP* loop, Ends const& ends, COEDGE* forward, COEDGE* reversed) {
  std::vector<COEDGE*> ring = ring_from(loop, ends.vs, ends.uvs);
  const auto at_ve = ring.begin() + static_cast<long>(leaving_index(ring, ends.ve, ends.uve, 1));
  std::vector<COEDGE*> arc1(ring.begin(), at_ve), arc2(at_ve, ring.end());  // vs→ve, ve→vs
  arc2.push_back(forward);
  arc1.push_back(reversed);
  const bool outer = loop_signed_area(loop) > 0.0;
  set_ring(loop, arc2);
  auto* other = new LOOP(nullptr);
  set_ring(other, arc1);
  other->set_face(f);
  const bool otherIsFace = outer || loop_signed_area(other) > 0.0;
  LOOP* faceLoop = other;
  if (!otherIsFace) {
    // A hole cut along a curve that leaves and rejoins it: the loop through
    // the forward coedge bounds the new face, the other stays a hole.
    set_ring(loop, arc1);
    set_ring(other, arc2);
  }
  FACE* g = new_face_after(f, faceLoop);
  move_enclosed_holes(f, g);
  fam.faces.push_back(g);
}

void place_bridge(FACE* f, LOOP* from, LOOP* to, Ends const& ends, COEDGE* forward, COEDGE* reversed) {
  std::vector<COEDGE*> ring = ring_from(from, ends.vs, ends.uvs);
  ring.push_back(forward);
  for (COEDGE* c : ring_from(to, ends.ve, ends.uve)) ring.push_back(c);
  ring.push_back(reversed);
  remove_loop(f, to);
  to->set_start(nullptr);
  delete to;
  set_ring(from, ring);
}

// Places one piece inside face f.
void place_piece(Family& fam, FACE* f, bs2_curve piece) {
  surface const& s = f->geometry()->equation();
  const interval r = bs2_curve_range(piece);
  const par_pos uvs = bs2_curve_position(r.start_pt(), piece), uve = bs2_curve_position(r.end_pt(), piece);
  const position ps = s.eval_position(uvs), pe = s.eval_position(uve);
  const double tol = 10.0 * kernel_detail::abs_tol();
  if (uv_distance(uvs, uve) <= 1e-9 * (1.0 + std::abs(uvs.u) + std::abs(uvs.v))) {
    if (!find_on_boundary(f, ps, tol).loop) place_closed(fam, f, piece);
    return;  // a closed curve touching the loops at one point changes nothing
  }
  const Spot startSpot = find_on_boundary(f, ps, tol);
  VERTEX* vs = startSpot.loop ? vertex_at(startSpot) : new VERTEX(new APOINT(ps));
  const Spot endSpot = find_on_boundary(f, pe, tol);
  VERTEX* ve = endSpot.loop ? vertex_at(endSpot) : new VERTEX(new APOINT(pe));
  const Ends ends{vs, ve, uvs, uve};
  auto [forward, reversed] = new_edge(f, piece, vs, ve);
  if (startSpot.loop && endSpot.loop) {
    if (startSpot.loop == endSpot.loop)
      place_split(fam, f, startSpot.loop, ends, forward, reversed);
    else
      place_bridge(f, startSpot.loop, endSpot.loop, ends, forward, reversed);
  } else if (startSpot.loop) {
    std::vector<COEDGE*> ring = ring_from(startSpot.loop, vs, uvs);
    ring.insert(ring.begin(), {forward, reversed});
    set_ring(startSpot.loop, ring);
  } else if (endSpot.loop) {
    std::vector<COEDGE*> ring = ring_from(endSpot.loop, ve, uve);
    ring.insert(ring.begin(), {reversed, forward});
    set_ring(endSpot.loop, ring);
  } else {
    auto* slit = new LOOP(nullptr);
    set_ring(slit, {forward, reversed});
    append_loop(f, slit);
  }
}

// Imprints every tool curve on the faces of one original face's family.
void imprint_family(FACE* original, BODY* tool) {
  Family fam{{original}};
  std::vector<Uv> curves = tool_uvs(tool, original->geometry()->equation());
  for (Uv& c : curves) {
    std::vector<double> cuts;
    for (FACE* f : fam.faces)
      for (double t : loop_crossings(c.c, f)) cuts.push_back(t);
    std::vector<Uv> pieces =
        pieces_of(c.c, cut_points(c.c, cuts), [&](par_pos const& uv) { return fam.containing(uv) != nullptr; });
    for (Uv& piece : pieces) {
      const interval r = bs2_curve_range(piece.c);
      FACE* f = fam.containing(bs2_curve_position(r.mid_pt(), piece.c));
      if (f) place_piece(fam, f, piece.c);
    }
  }
}

// A copy of the body with every attribute of every entity, for working on
// while the body stays as it is.
BODY* working_copy(BODY* b) {
  const std::vector<ENTITY*> group = kernel_detail::entities_below(b);
  const entity_map map = kernel_detail::copy_group(group, false);
  for (ENTITY* e : group) e->split_attribs_to(map(e));
  return map(b);
}

bool has_faces(BODY const* b) {
  for (LUMP* l = b->lump(); l; l = l->next())
    for (SHELL* s = l->shell(); s; s = s->next())
      if (s->face_list()) return true;
  return false;
}
}  // namespace

outcome api_imprint(BODY* blank, BODY* tool) {
  return api_call("api_imprint", [&] {
    require(blank && tool && blank != tool && has_faces(blank));
    BODY* work = working_copy(blank);
    try {
      for (FACE* f : kernel_detail::entities_below_of<FACE>(work))
        if (f->geometry()) imprint_family(f, tool);
    } catch (...) {
      kernel_detail::delete_below(work);
      throw;
    }
    LUMP* old = blank->lump();
    blank->set_lump(work->lump());
    work->set_lump(old);
    kernel_detail::delete_below(work);
  });
}
