// Pick rays against bodies: faces where the line meets the surface inside
// the loops, edges and vertices within the pick radius.
#include <GeomAPI_IntCS.hxx>
#include <Geom_Line.hxx>
#include <cmath>
#include <utility>
#include <vector>

#include "kernel/ray.h"
#include "kernel/topology.h"
#include "kernel/topology_ops.h"
#include "kernel_classify.h"
#include "kernel_geom.h"
#include "kernel_hooks.h"
#include "kernel_ray.h"
#include "kernel_surface.h"
#include "kernel_walk.h"

namespace {
struct LineSurfacePoint {
  par_pos uv;
  double w;  // ray parameter
};

// Newton's method on S(u, v) = root + w·dir from a start: the exact meeting
// point on the surface's own equation (an offset spline's fit is only a
// start). FALSE when it does not settle.
bool refine(surface const& s, ray const& r, LineSurfacePoint& x) {
  const double tol = 1e-12 * (1.0 + (r.root_point - position(0, 0, 0)).len());
  for (int it = 0; it < 30; ++it) {
    position p;
    vector su, sv;
    s.eval(x.uv, p, &su, &sv);
    const vector d = r.direction;
    const vector f = p - (r.root_point + x.w * d);
    if (f.len() <= tol) return true;
    // Solve [su sv −d]·(du, dv, dw) = −f by Cramer's rule.
    const vector nd = -1.0 * d;
    const double det = su % (sv * nd);
    if (std::abs(det) < 1e-300) return false;
    const vector mf = -1.0 * f;
    x.uv.u += (mf % (sv * nd)) / det;
    x.uv.v += (su % (mf * nd)) / det;
    x.w += (su % (sv * mf)) / det;
  }
  position p;
  s.eval(x.uv, p);
  return (p - (r.root_point + x.w * r.direction)).len() <= kernel_detail::abs_tol();
}

// Starting points of the line's meetings with the surface, from Open
// CASCADE's line–surface intersection.
std::vector<LineSurfacePoint> starts(surface const& s, ray const& r) {
  std::vector<LineSurfacePoint> out;
  Handle(Geom_Surface) g = kernel_detail::surface_handle(s);
  if (g.IsNull()) return out;
  try {
    Handle(Geom_Line) line = new Geom_Line(kernel_geom::to_gp(r.root_point), gp_Dir(kernel_geom::to_gp_vec(r.direction)));
    GeomAPI_IntCS ints(line, g);
    if (!ints.IsDone()) return out;
    for (int i = 1; i <= ints.NbPoints(); ++i) {
      double u = 0.0, v = 0.0, w = 0.0;
      ints.Parameters(i, u, v, w);
      out.push_back({par_pos(u, v), w});
    }
  } catch (Standard_Failure const&) {
    // A line lying in the surface: no isolated meeting to report.
  }
  return out;
}

void add_face_hits(ray const& r, FACE* f, kernel_detail::ray_hits& found) {
  if (!f->geometry()) return;
  surface const& s = f->geometry()->equation();
  std::vector<double> params;
  for (LineSurfacePoint x : starts(s, r)) {
    if (!refine(s, r, x) || x.w < -kernel_detail::abs_tol()) continue;
    if (classify_face_point(f, x.uv) == face_point_class::outside) continue;
    bool seen = false;
    for (double w : params) seen = seen || std::abs(w - x.w) <= kernel_detail::abs_tol();
    if (seen) continue;  // one meeting found twice, at a seam
    params.push_back(x.w);
    found.emplace_back(std::max(0.0, x.w), f);
  }
}
}  // namespace

hit* raytest_body(ray const& r, BODY* body) {
  kernel_detail::ray_radius_used(r.radius);
  if (kernel_detail::injected_failure("raytest_body")) return nullptr;  // a failed test hits nothing
  if (!body || r.direction.len_sq() == 0.0) return nullptr;
  kernel_detail::ray_hits found;
  const std::vector<ENTITY*> below = kernel_detail::entities_below(body);
  for (ENTITY* e : below)
    if (auto* f = dynamic_cast<FACE*>(e)) add_face_hits(r, f, found);
  for (ENTITY* e : below)
    if (auto* edge = dynamic_cast<EDGE*>(e)) kernel_detail::add_edge_hit(r, edge, found);
  for (ENTITY* e : below)
    if (auto* v = dynamic_cast<VERTEX*>(e)) kernel_detail::add_vertex_hit(r, v, found);
  return kernel_detail::hit_list(r, std::move(found));
}
