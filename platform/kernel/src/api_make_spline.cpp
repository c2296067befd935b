// The sheet body of one face on a spline, with the fixed layout of its
// boundary that the readers of sheets rely on.
#include <array>
#include <memory>
#include <vector>

#include "kernel/api_topology.h"
#include "kernel/bs2_curve.h"
#include "kernel/bs3_curve.h"
#include "kernel/bs3_surface.h"
#include "kernel/spline.h"
#include "kernel_api.h"
#include "kernel_geom.h"
#include "kernel_sheet.h"

namespace {
// Corners in loop order: (u0, v0), (u1, v0), (u1, v1), (u0, v1). Side k
// runs from corner k to corner k + 1: v = v0, u = u1, v = v1, u = u0.
constexpr int kSides = 4;

struct Box {
  double u0, u1, v0, v1;
  par_pos corner(int k) const {
    static constexpr std::array<std::array<int, 2>, 4> at = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    return {at[k][0] ? u1 : u0, at[k][1] ? v1 : v0};
  }
};

// What the corners of the box are in the model: seams and poles make some
// of them one vertex.
struct CornerClasses {
  std::array<int, 4> root = {0, 1, 2, 3};
  int find(int k) { return root[k] == k ? k : root[k] = find(root[k]); }
  void join(int a, int b) { root[find(a)] = find(b); }
};

// An edge's curve: the iso-line running in u (at fixed v) or in v (at
// fixed u) over its range [lo, hi], reversed onto [−hi, −lo] for the seam
// in u; it runs from corner start to corner end.
struct EdgeSpec {
  bool in_u;
  double fixed;
  bool reversed;
  int start, end;
};

// A coedge's side: the edge it uses (its own or the seam partner's), its
// sense and the fixed value of its PCURVE's line.
struct SideSpec {
  bool collapsed = false;
  int edge = -1;
  REVERSED_t sense = FORWARD;
  double pcurve_fixed = 0.0;
};

struct Layout {
  std::vector<EdgeSpec> edges;
  std::array<SideSpec, kSides> sides;
};

Layout layout_of(bs3_surface s, Box const& b) {
  const bool closedU = bs3_surface_closed_u(s) != FALSE, closedV = bs3_surface_closed_v(s) != FALSE;
  const int pu = bs3_surface_pole_u(s), pv = bs3_surface_pole_v(s);
  Layout l;
  l.sides[0].collapsed = (pv & 1) != 0;
  l.sides[1].collapsed = (pu & 2) != 0;
  l.sides[2].collapsed = (pv & 2) != 0;
  l.sides[3].collapsed = (pu & 1) != 0;
  const auto add_edge = [&](EdgeSpec const& e) {
    l.edges.push_back(e);
    return static_cast<int>(l.edges.size()) - 1;
  };
  const auto use = [&](int side, int edge, REVERSED_t sense, double fixed) {
    if (!l.sides[side].collapsed) l.sides[side] = SideSpec{false, edge, sense, fixed};
  };
  // v = v0 and v = v1: one seam edge on v0, or an edge each.
  if (!l.sides[0].collapsed || !l.sides[2].collapsed) {
    if (closedV) {
      const int seam = add_edge({true, b.v0, false, 0, 1});
      use(0, seam, FORWARD, b.v0);
      use(2, seam, REVERSED, b.v1);
    } else {
      if (!l.sides[0].collapsed) use(0, add_edge({true, b.v0, false, 0, 1}), FORWARD, b.v0);
      if (!l.sides[2].collapsed) use(2, add_edge({true, b.v1, false, 3, 2}), REVERSED, b.v1);
    }
  }
  // u = u1 and u = u0: one seam edge along u0 with v falling, or an edge
  // each. Edges are numbered in loop order, so the u1 side comes first.
  if (!l.sides[1].collapsed || !l.sides[3].collapsed) {
    if (closedU) {
      const int seam = add_edge({false, b.u0, true, 3, 0});
      use(1, seam, REVERSED, b.u1);
      use(3, seam, FORWARD, b.u0);
    } else {
      if (!l.sides[1].collapsed) use(1, add_edge({false, b.u1, false, 1, 2}), FORWARD, b.u1);
      if (!l.sides[3].collapsed) use(3, add_edge({false, b.u0, false, 0, 3}), REVERSED, b.u0);
    }
  }
  return l;
}

CornerClasses corner_classes(bs3_surface s) {
  CornerClasses c;
  const int pu = bs3_surface_pole_u(s), pv = bs3_surface_pole_v(s);
  if (bs3_surface_closed_u(s)) {
    c.join(0, 1);
    c.join(3, 2);
  }
  if (bs3_surface_closed_v(s)) {
    c.join(0, 3);
    c.join(1, 2);
  }
  if (pu & 1) c.join(0, 3);
  if (pu & 2) c.join(1, 2);
  if (pv & 1) c.join(0, 1);
  if (pv & 2) c.join(3, 2);
  return c;
}

// Every entity made is listed, so that a failure half-way deletes them all.
class SheetBuilder {
 public:
  SheetBuilder(spline const& sp, bs3_surface s) : sp_(sp), s_(s) {
    const interval ru = bs3_surface_range_u(s), rv = bs3_surface_range_v(s);
    box_ = Box{ru.start_pt(), ru.end_pt(), rv.start_pt(), rv.end_pt()};
  }
  SheetBuilder(const SheetBuilder&) = delete;
  SheetBuilder& operator=(const SheetBuilder&) = delete;
  ~SheetBuilder() {
    if (!done_)
      for (ENTITY* e : made_) delete e;
  }

  BODY* build() {
    const Layout l = layout_of(s_, box_);
    make_vertices();
    std::vector<EDGE*> edges;
    std::vector<COEDGE*> ring;
    for (int k = 0; k < kSides; ++k) {
      SideSpec const& side = l.sides[k];
      if (side.collapsed) continue;
      EdgeSpec const& spec = l.edges[side.edge];
      COEDGE* coedge = keep(new COEDGE(nullptr, side.sense));
      coedge->set_geometry(keep(new PCURVE(*line_pcurve(spec, side.pcurve_fixed))));
      if (static_cast<int>(edges.size()) <= side.edge) edges.resize(side.edge + 1, nullptr);
      if (!edges[side.edge]) {
        edges[side.edge] = make_edge(spec, side.pcurve_fixed);
      } else {
        coedge->set_partner(edges[side.edge]->coedge());
      }
      coedge->set_edge(edges[side.edge]);
      if (!edges[side.edge]->coedge()) edges[side.edge]->set_coedge(coedge);
      if (!ring.empty()) ring.back()->set_next(coedge, 0, 1);
      ring.push_back(coedge);
    }
    if (!ring.empty()) ring.back()->set_next(ring.front(), 0, 1);
    LOOP* loop = keep(new LOOP(ring.empty() ? nullptr : ring.front()));
    FACE* face = keep(new FACE(loop, nullptr, keep(new SPLINE(sp_)), sp_.reversed() ? REVERSED : FORWARD));
    BODY* body = keep(new BODY(keep(new LUMP(keep(new SHELL(face, nullptr, nullptr))))));
    done_ = true;
    return body;
  }

 private:
  template <class T>
  T* keep(T* e) {
    made_.push_back(e);
    return e;
  }

  void make_vertices() {
    CornerClasses classes = corner_classes(s_);
    for (int k = 0; k < kSides; ++k)
      if (classes.find(k) == k)
        vertex_[k] = keep(new VERTEX(keep(new APOINT(bs3_surface_position(box_.corner(k), s_)))));
    for (int k = 0; k < kSides; ++k) vertex_[k] = vertex_[classes.find(k)];
  }

  interval running(EdgeSpec const& e) const {
    const double lo = e.in_u ? box_.u0 : box_.v0, hi = e.in_u ? box_.u1 : box_.v1;
    return e.reversed ? interval(-hi, -lo) : interval(lo, hi);
  }

  // The degree-1 line of a side at its fixed value, running with the edge
  // and parametrised like it.
  bs2_curve line(EdgeSpec const& e, double fixed) const {
    const interval r = running(e);
    const double t0 = e.reversed ? -r.start_pt() : r.start_pt(), t1 = e.reversed ? -r.end_pt() : r.end_pt();
    const position pts[2] = {e.in_u ? position(t0, fixed, 0) : position(fixed, t0, 0),
                             e.in_u ? position(t1, fixed, 0) : position(fixed, t1, 0)};
    const double knots[4] = {r.start_pt(), r.start_pt(), r.end_pt(), r.end_pt()};
    bs2_curve c = bs2_curve_from_ctrlpts(1, FALSE, FALSE, FALSE, 2, pts, nullptr, 0.0, 4, knots, bs2_curve_knottol());
    if (!c) kernel_geom::raise(KERNEL_CONSTRUCTION_FAILED);
    return c;
  }

  std::unique_ptr<pcurve> line_pcurve(EdgeSpec const& e, double fixed) const {
    return std::make_unique<pcurve>(line(e, fixed), 0.0, sp_);
  }

  EDGE* make_edge(EdgeSpec const& e, double first_fixed) {
    bs3_curve c3 = e.in_u ? bs3_curve_u_param_line(s_, e.fixed) : bs3_curve_v_param_line(s_, e.fixed);
    bs2_curve c2 = nullptr;
    try {
      if (e.reversed) bs3_curve_reverse(c3);
      c2 = line(e, first_fixed);
    } catch (...) {
      bs3_curve_delete(c3);
      throw;
    }
    const intcurve equation(new par_int_cur(c3, 0.0, sp_, c2, 0));
    return keep(new EDGE(vertex_[e.start], vertex_[e.end], keep(new INTCURVE(equation))));
  }

  spline const& sp_;
  bs3_surface s_;
  Box box_{};
  std::array<VERTEX*, kSides> vertex_{};
  std::vector<ENTITY*> made_;
  bool done_ = false;
};
}  // namespace

BODY* kernel_detail::spline_sheet(spline const& sp) {
  bs3_surface s = sp.sur();
  if (!s) kernel_geom::raise(KERNEL_BAD_ARGUMENT);
  SheetBuilder builder(sp, s);
  return builder.build();
}

outcome api_make_spline(spline const& sp, BODY*& body) {
  body = nullptr;
  return kernel_detail::api_call("api_make_spline", [&] { body = kernel_detail::spline_sheet(sp); });
}
