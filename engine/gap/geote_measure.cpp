// Error measures of a delaunay-style triangle: its longest edge, the
// deviation of the surface from its plane at the edge midpoints and the
// centroid, the bend against its neighbours and its smallest angle. In a
// view-dependent approximation lengths and distances are taken on the
// screen, and a triangle off the view measures nothing.
#include <algorithm>
#include <cmath>

#include "gap/gapzt.h"
#include "gap/geote_delaunay.h"

namespace {

constexpr double kMinEdgeSquared = 1e-18;
constexpr double kDegrees = 57.29577951308232;

bool view_dependent(const ApproxView* view, const ApproxRecord* approx) {
  return view != nullptr && view->camera != nullptr && approx->view_flags != 0;
}

void point_of(const LoopVertex* p, double out[3]) { out[0] = p->x, out[1] = p->y, out[2] = p->z; }

void sub(const double a[3], const double b[3], double out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = a[i] - b[i];
}

double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The unit normal of (p1 − p0) × (p2 − p0); false when an edge is shorter
// than 1e-9 or the triangle has no area.
bool unit_normal(const MeshTriangle* t, double n[3]) {
  double p[3][3], e1[3], e2[3], e3[3];
  for (int k = 0; k < 3; ++k) point_of(t->vertex[k], p[k]);
  sub(p[1], p[0], e1);
  sub(p[2], p[0], e2);
  sub(p[2], p[1], e3);
  if (dot(e1, e1) < kMinEdgeSquared || dot(e2, e2) < kMinEdgeSquared || dot(e3, e3) < kMinEdgeSquared) return false;
  n[0] = e1[1] * e2[2] - e1[2] * e2[1];
  n[1] = e1[2] * e2[0] - e1[0] * e2[2];
  n[2] = e1[0] * e2[1] - e1[1] * e2[0];
  double length = std::sqrt(dot(n, n));
  if (length == 0) return false;
  for (int i = 0; i < 3; ++i) n[i] /= length;
  return true;
}

// Projects t's surface points; false when it is not visible.
bool project(const MeshTriangle* t, const ApproxView* view, const ApproxRecord* approx, ProjectedEdge edges[3]) {
  float p[3][3];
  for (int k = 0; k < 3; ++k) {
    const LoopVertex* v = t->vertex[k];
    p[k][0] = static_cast<float>(v->x), p[k][1] = static_cast<float>(v->y), p[k][2] = static_cast<float>(v->z);
  }
  return geote_project_triangle(view, approx, p[0], p[1], p[2], edges) != 0;
}

// Object to camera space with the homogeneous division (row vectors).
void to_camera(const ApproxView* view, const double p[3], double out[3]) {
  const float* m = view->matrix;
  double w = p[0] * m[3] + p[1] * m[7] + p[2] * m[11] + m[15];
  if (w == 0) w = 1;
  for (int i = 0; i < 3; ++i) out[i] = (p[0] * m[i] + p[1] * m[4 + i] + p[2] * m[8 + i] + m[12 + i]) / w;
}

// The screen distance of s from its foot f, false when either lies before
// the near plane.
bool screen_distance(const ApproxView* view, const double s[3], const double f[3], double* out) {
  double cs[3], cf[3];
  to_camera(view, s, cs);
  to_camera(view, f, cf);
  double near_z = -static_cast<double>(view->camera->near_clip);
  if (cs[2] > near_z || cf[2] > near_z) return false;
  double dx = cs[0] / -cs[2] - cf[0] / -cf[2], dy = cs[1] / -cs[2] - cf[1] / -cf[2];
  *out = std::sqrt(dx * dx + dy * dy);
  return true;
}

// The angle at vertex k in (u × s, v).
double vertex_angle(const MeshTriangle* t, int k, double s) {
  const LoopVertex* a = t->vertex[k];
  const LoopVertex* b = t->vertex[geote_next_edge(k)];
  const LoopVertex* c = t->vertex[geote_prev_edge(k)];
  double bu = (b->u - a->u) * s, bv = b->v - a->v, cu = (c->u - a->u) * s, cv = c->v - a->v;
  return std::atan2(std::fabs(bu * cv - bv * cu), bu * cu + bv * cv);
}

}  // namespace

double geote_shape_measure(const MeshTriangle* t) {
  const LoopVertex* p0 = t->vertex[0];
  const LoopVertex* p1 = t->vertex[1];
  const LoopVertex* p2 = t->vertex[2];
  double au = p1->u - p0->u, av = p1->v - p0->v, cu = p2->u - p0->u, cv = p2->v - p0->v;
  double a = std::hypot(au, av), c = std::hypot(cu, cv);
  if (a == 0 || c == 0) return 0;
  return std::min(a, c) / std::max(a, c) * std::fabs(cu * av - cv * au);
}

int geote_sample_points(LoopVertex points[4], const MeshTriangle* t, const RegionSurface* surface, int check) {
  if (check && geote_shape_measure(t) < 0.005) return 0;
  for (int e = 0; e < 3; ++e) {
    const LoopVertex* a = t->vertex[e];
    const LoopVertex* b = t->vertex[geote_next_edge(e)];
    points[e] = LoopVertex{};
    points[e].u = 0.5 * (a->u + b->u);
    points[e].v = 0.5 * (a->v + b->v);
  }
  // The centroid as the crossing of the medians from vertex 2 (through the
  // midpoint of edge 0) and from vertex 0 (through the midpoint of edge 1).
  const LoopVertex* v0 = t->vertex[0];
  const LoopVertex* v2 = t->vertex[2];
  double du1 = points[0].u - v2->u, dv1 = points[0].v - v2->v;
  double du2 = points[1].u - v0->u, dv2 = points[1].v - v0->v;
  double den = du1 * dv2 - dv1 * du2;
  if (den == 0) return 0;
  double s = ((v0->u - v2->u) * dv2 - (v0->v - v2->v) * du2) / den;
  points[3] = LoopVertex{};
  points[3].u = v2->u + s * du1;
  points[3].v = v2->v + s * dv1;
  for (int k = 0; k < 4; ++k) geote_eval_vertex(&points[k], surface);
  return 1;
}

double geote_length_error(const MeshTriangle* t, const ApproxView* view, const ApproxRecord* approx) {
  double longest = 0;
  if (view_dependent(view, approx)) {
    ProjectedEdge edges[3];
    if (!project(t, view, approx, edges)) return 0;
    for (const ProjectedEdge& e : edges)
      longest = std::max(longest, std::hypot(static_cast<double>(e.end[0]) - e.start[0],
                                             static_cast<double>(e.end[1]) - e.start[1]));
    return longest * view->camera->focal;
  }
  double p[3][3], d[3];
  for (int k = 0; k < 3; ++k) point_of(t->vertex[k], p[k]);
  for (int k = 0; k < 3; ++k) {
    sub(p[geote_next_edge(k)], p[k], d);
    longest = std::max(longest, std::sqrt(dot(d, d)));
  }
  return longest;
}

double geote_distance_error(const MeshTriangle* t, const RegionSurface* surface, const ApproxView* view,
                            const ApproxRecord* approx) {
  if (surface->eval.degree[0] <= 1 && surface->eval.degree[1] <= 1) return 0;
  LoopVertex samples[4];
  double n[3], origin[3];
  if (!geote_sample_points(samples, t, surface, 0) || !unit_normal(t, n)) return 0;
  point_of(t->vertex[0], origin);
  bool on_screen = view_dependent(view, approx);
  double largest = 0;
  for (const LoopVertex& sample : samples) {
    double s[3], d[3];
    point_of(&sample, s);
    sub(s, origin, d);
    double h = dot(d, n);
    if (!on_screen) {
      largest = std::max(largest, std::fabs(h));
      continue;
    }
    double foot[3] = {s[0] - h * n[0], s[1] - h * n[1], s[2] - h * n[2]};
    double distance;
    if (screen_distance(view, s, foot, &distance)) largest = std::max(largest, distance);
  }
  return on_screen ? largest * view->camera->focal : largest;
}

double geote_angle_error(const MeshTriangle* t, const ApproxView* view, const ApproxRecord* approx) {
  if (view_dependent(view, approx)) {
    ProjectedEdge edges[3];
    if (!project(t, view, approx, edges)) return 0;
  }
  double n[3];
  if (!unit_normal(t, n)) return 0;
  double best = -1;
  bool any = false;
  for (const MeshTriangle* m : t->neighbour) {
    double mn[3];
    if (m == nullptr || !geote_triangle_real(m) || (m->edge_flags & kMeshOutside) != 0 || !unit_normal(m, mn))
      continue;
    best = std::max(best, dot(n, mn));
    any = true;
  }
  return any ? 1 - best : 0;
}

double geote_min_angle(const MeshTriangle* t, const RegionSurface* surface, const ApproxView* view,
                       const ApproxRecord* approx) {
  if (view_dependent(view, approx)) {
    ProjectedEdge edges[3];
    if (!project(t, view, approx, edges)) return 180;
  }
  double smallest = vertex_angle(t, 0, surface->u_scale);
  for (int k = 1; k < 3; ++k) smallest = std::min(smallest, vertex_angle(t, k, surface->u_scale));
  return smallest * kDegrees;
}
