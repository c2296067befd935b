// Pick rays against edges.
#include <GeomAPI_ExtremaCurveCurve.hxx>
#include <Geom_Line.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "kernel/curve.h"
#include "kernel/ray.h"
#include "kernel/topology.h"
#include "kernel_box.h"
#include "kernel_curve.h"
#include "kernel_geom.h"
#include "kernel_hooks.h"
#include "kernel_ray.h"

namespace {
struct Approach {
  double distance;
  double rayParam;
};

// Distance from p to the half-line, and the ray parameter of its foot.
Approach point_approach(ray const& r, position const& p) {
  const double s = std::max(0.0, (p - r.root_point) % r.direction);
  return {(p - (r.root_point + s * r.direction)).len(), s};
}

// A ray parameter beyond which the ray cannot come near the edge.
double ray_reach(ray const& r, EDGE* e) {
  Bnd_Box b;
  kernel_detail::add_to_box(e, b);
  double x0, y0, z0, x1, y1, z1;
  b.Get(x0, y0, z0, x1, y1, z1);
  const position centre(0.5 * (x0 + x1), 0.5 * (y0 + y1), 0.5 * (z0 + z1));
  return (centre - r.root_point).len() + std::sqrt(b.SquareExtent()) + r.radius + 1.0;
}

// The closest approach of the half-line to the edge's curve over the
// edge's range: the interior extrema of line and curve, the curve's ends
// and the ray's root.
Approach edge_approach(ray const& r, EDGE* e) {
  curve const& c = e->geometry()->equation();
  const interval range = e->param_range();
  Approach best = point_approach(r, c.eval_position(range.start_pt()));
  auto consider = [&](Approach a) {
    if (a.distance < best.distance) best = a;
  };
  consider(point_approach(r, c.eval_position(range.end_pt())));
  const double foot = c.param(r.root_point);
  if (foot >= range.start_pt() && foot <= range.end_pt()) consider({(c.eval_position(foot) - r.root_point).len(), 0.0});
  try {
    const gp_Pnt root = kernel_geom::to_gp(r.root_point);
    Handle(Geom_Line) line = new Geom_Line(root, gp_Dir(kernel_geom::to_gp_vec(r.direction)));
    const double s0 = c.basis_param(range.start_pt()), s1 = c.basis_param(range.end_pt());
    GeomAPI_ExtremaCurveCurve extrema(line, kernel_geom::basis_handle(c), 0.0, ray_reach(r, e), std::min(s0, s1),
                                      std::max(s0, s1));
    for (int i = 1; i <= extrema.NbExtrema(); ++i) {
      double s = 0.0, u = 0.0;
      extrema.Parameters(i, s, u);
      consider({extrema.Distance(i), s});
    }
  } catch (Standard_Failure const&) {
    // Parallel or degenerate cases: the end and root approaches stand.
  }
  return best;
}
}  // namespace

void delete_hit_list(hit* h) {
  while (h) {
    hit* next = h->next();
    delete h;
    h = next;
  }
}

namespace kernel_detail {
void add_edge_hit(ray const& r, EDGE* e, ray_hits& found) {
  if (!e || !e->geometry()) return;
  const interval range = e->param_range();
  if (range.unset() || range.empty()) return;  // an unbounded edge is not picked
  const Approach approach = edge_approach(r, e);
  if (approach.distance <= r.radius) found.emplace_back(approach.rayParam, e);
}

void add_vertex_hit(ray const& r, VERTEX* v, ray_hits& found) {
  if (!v || !v->geometry()) return;
  const Approach a = point_approach(r, v->geometry()->coords());
  if (a.distance <= r.radius) found.emplace_back(a.rayParam, v);
}

hit* hit_list(ray const& r, ray_hits found) {
  std::stable_sort(found.begin(), found.end(), [](auto const& a, auto const& b) { return a.first < b.first; });
  if (r.hits_wanted > 0 && static_cast<int>(found.size()) > r.hits_wanted) found.resize(r.hits_wanted);
  hit* head = nullptr;
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    hit* h = new hit(it->second, it->first);
    h->set_next(head);
    head = h;
  }
  return head;
}
}  // namespace kernel_detail

hit* raytest_edge(ray const& r, EDGE* e) {
  kernel_detail::ray_radius_used(r.radius);
  if (kernel_detail::injected_failure("raytest_edge")) return nullptr;  // a failed test hits nothing
  if (!e || !e->geometry() || r.direction.len_sq() == 0.0) return nullptr;
  const interval range = e->param_range();
  if (range.unset() || range.empty()) return nullptr;
  kernel_detail::ray_hits found;
  kernel_detail::add_edge_hit(r, e, found);
  kernel_detail::add_vertex_hit(r, e->start(), found);
  if (e->end() != e->start()) kernel_detail::add_vertex_hit(r, e->end(), found);
  return kernel_detail::hit_list(r, std::move(found));
}
