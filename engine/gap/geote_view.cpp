// View-dependent approximation: converts screen tolerances into object-space
// lengths at a depth, and tests points, segments and triangles against the
// screen window. Camera space uses row vectors (p' = p·M) with the camera
// looking along −z; transforms are done in single precision, as the view's
// matrix is.
#include <algorithm>
#include <cmath>

#include "gap/geote.h"
#include "gap/gapzt.h"

namespace {

// Brings points into camera space, then either scales a length by their depth or decides whether
// they show in the view's window. Control-point sets go through one scan that serves both the
// length and the visibility answer. Segments and triangles are transformed, clipped at the near
// plane, divided by depth and tested against the window, in that order, because the division is
// useless for points level with or behind the camera. Projection overwrites the edges, so an edge
// must go through it only once.
constexpr std::uint8_t kViewOffscreen = 2;

// p·M in single precision, divided by w' unless it is 0 or 1.
void to_camera(const float* matrix, const float p[3], float out[3]) {
  // The result is gathered in a local array first, so the w' test sees the complete row before
  // anything is written to out.
  float r[4];
  for (int c = 0; c < 4; ++c)
    r[c] = p[0] * matrix[c] + p[1] * matrix[4 + c] + p[2] * matrix[8 + c] + matrix[12 + c];
  const bool divide = r[3] != 0.0f && r[3] != 1.0f;
  for (int c = 0; c < 3; ++c) out[c] = divide ? r[c] / r[3] : r[c];
}

// Point k of row r of a control-point set, weights divided out.
void set_point(const double* const* coords, int dimension, std::uint32_t index, float out[3]) {
  // A dimension that is not a multiple of 3 has its weights in the fourth coordinate array: 4
  // divides by them, 3 does not. The weight must not be 0.
  const double w = dimension % 3 != 0 ? coords[3][index] : 1.0;
  for (int c = 0; c < 3; ++c) out[c] = static_cast<float>(coords[c][index] / w);
}

bool is_perspective(const ApproxView* view) { return view->camera->orthographic == 0; }

// The near plane as a camera z. A near clip of 0.1 gives -0.1, and a point with a greater z lies
// in front of the plane, on the camera's side.
double near_z(const ApproxView* view) { return -static_cast<double>(view->camera->near_clip); }

bool in_window(const ApproxView* view, double x, double y) {
  return view->x_min <= x && x <= view->x_max && view->y_min <= y && y <= view->y_max;
}

// Projected extents of the invisible points of a set.
struct Extents {
  // The box starts inverted, so the first point sets all four bounds and a box without points does
  // not overlap a window lying within kGeoteFar.
  double min_x = kGeoteFar, max_x = -kGeoteFar, min_y = kGeoteFar, max_y = -kGeoteFar;
  void widen(double x, double y) {
    min_x = std::min(min_x, x);
    max_x = std::max(max_x, x);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
  }
  // A box test, so it can succeed with no point in the window: points (-2,0) and (2,0) overlap a
  // window from -1 to 1, as the surface between them may cross it.
  bool overlaps(const ApproxView* view) const {
    return view->x_max > min_x && max_x > view->x_min && view->y_max > min_y && max_y > view->y_min;
  }
};

// What a pass over a point set found.
struct SetScan {
  Extents extents;
  // Covers points beyond the near plane whether or not they are in the window, and stays at
  // kGeoteFar when there are none.
  double least_depth = kGeoteFar;
  bool some_visible = false;
  bool some_invisible = false;
};

SetScan scan_points(const ApproxRecord* record, const ApproxView* view, const double* const* coords, int dimension,
                    std::uint32_t count, std::uint32_t rows, std::uint32_t stride) {
  SetScan scan;
  const bool offscreen = (record->view_flags & kViewOffscreen) != 0;
  const double near = view->camera->near_clip;
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t k = 0; k < count; ++k) {
      float p[3], q[3];
      set_point(coords, dimension, r * stride + k, p);
      to_camera(view->matrix, p, q);
      const double depth = -static_cast<double>(q[2]);
      // Points in front of the near plane count as invisible but add no depth or extent, since
      // their projection would be misleading.
      if (depth < near) {
        scan.some_invisible = true;
        continue;
      }
      scan.least_depth = std::min(scan.least_depth, depth);
      const double sx = q[0] / depth, sy = q[1] / depth;
      // With the offscreen flag, being beyond the near plane is enough to count as visible.
      if (offscreen || in_window(view, sx, sy)) {
        scan.some_visible = true;
      } else {
        scan.some_invisible = true;
        scan.extents.widen(sx, sy);
      }
    }
  }
  return scan;
}

// Moves p along p→towards onto the plane z = zn (double, stored as float).
void move_to_plane(float* p, const float* towards, double zn) {
  // The weight of p. With zn = -1, p at z 0 and towards at z -4, t is 3/4, so x values 0 and 4
  // give 1. Callers pass a p in front of the plane and a towards on or beyond it, which keeps the
  // divisor above 0.
  const double t = (zn - towards[2]) / (static_cast<double>(p[2]) - towards[2]);
  p[0] = static_cast<float>(p[0] * t + towards[0] * (1.0 - t));
  p[1] = static_cast<float>(p[1] * t + towards[1] * (1.0 - t));
  // Stored directly instead of interpolated, so the point does not miss the plane by a rounding
  // error.
  p[2] = static_cast<float>(zn);
}

// Divides by the depth -z, so (2,1,-4) becomes (0.5,0.25); z is kept and must not be 0.
void project_point(float* p) {
  const float z = p[2];
  p[0] = -p[0] / z;
  p[1] = -p[1] / z;
}

// Result: 1 when the side s→t crosses the window border.
int side_crosses(const float* s, const float* t, const ApproxView* view) {
  ProjectedEdge side{{s[0], s[1], s[2]}, {t[0], t[1], t[2]}};
  return geote_edge_crosses_window(&side, view);
}

}  // namespace

double geote_view_length(const ApproxView* view, std::uint8_t view_flags, double length, double z, int mode) {
  if (view_flags == 0 || view->camera == nullptr) return length;
  if (!is_perspective(view)) return length * view->scale;
  const double focal = view->camera->focal;
  // Length grows with depth: length 2 at z = -10 with scale 0.5 and focal 5 gives 2 * 10 * 0.5 / 5
  // = 2.
  if (mode != 1 && z <= near_z(view)) return length * -z * view->scale / focal;
  // In front of the near plane, or with mode 1, the length is made at least 100 times larger. The
  // lower limit of 1 stops a small or negative depth from shrinking it.
  const double m = -z * view->scale / focal;
  return length * 100.0 * std::max(1.0, m);
}

double geote_points_view_length(const ApproxRecord* record, const ApproxView* view, const double* const* coords,
                                int dimension, std::uint32_t count, std::uint32_t rows, std::uint32_t stride,
                                double length) {
  if (record->view_flags == 0 || view->camera == nullptr) return length;
  if (!is_perspective(view)) return length * view->scale;
  const SetScan scan = scan_points(record, view, coords, dimension, count, rows, stride);
  const double focal = view->camera->focal;
  // The nearest point decides, which gives the smallest length that any point of the set beyond
  // the near plane would get.
  if (scan.some_visible || scan.extents.overlaps(view)) return length * view->scale * scan.least_depth / focal;
  return length * 100.0 * std::max(1.0, scan.least_depth * view->scale / focal);
}

// Result: 3 when no point is invisible or the view does not matter, 2 when the set may be partly
// visible, 1 when neither its points nor the box around the projected ones reach the window.
int geote_points_visibility(const ApproxRecord* record, const ApproxView* view, const double* const* coords,
                            int dimension, std::uint32_t count, std::uint32_t rows, std::uint32_t stride) {
  if (record->view_flags == 0 || view->camera == nullptr || !is_perspective(view) || rows == 0) return 3;
  const SetScan scan = scan_points(record, view, coords, dimension, count, rows, stride);
  if (!scan.some_invisible) return 3;
  return scan.some_visible || scan.extents.overlaps(view) ? 2 : 1;
}

void geote_clip_edge_near(const float* p, const float* q, const float* r, ProjectedEdge* out,
                          const ApproxView* view, int clip) {
  // Works on copies, because the three edges of a triangle share the vertices passed in.
  float a[3] = {p[0], p[1], p[2]};
  float b[3] = {q[0], q[1], q[2]};
  if (clip != 0) {
    const double zn = near_z(view);
    const bool a_near = a[2] > zn, b_near = b[2] > zn;
    // An edge wholly in front of the plane is replaced by the cut through the triangle: each end
    // slides towards the third vertex r. Only this case reads r, so it may be null when at most
    // one end is in front.
    if (a_near && b_near) {
      move_to_plane(a, r, zn);
      move_to_plane(b, r, zn);
    } else if (a_near) {
      move_to_plane(a, q, zn);
    } else if (b_near) {
      move_to_plane(b, p, zn);
    }
  }
  std::copy(a, a + 3, out->start);
  std::copy(b, b + 3, out->end);
}

int geote_edge_crosses_window(const ProjectedEdge* edge, const ApproxView* view) {
  const double x0 = edge->start[0], y0 = edge->start[1], x1 = edge->end[0], y1 = edge->end[1];
  for (const double X : {view->x_min, view->x_max}) {
    // Strict comparisons rule out an edge parallel to this border, which also keeps x0 - x1 from
    // being 0. From (-2,0) to (0,1) the border x = -1 is met halfway, at y = 0.5.
    if (std::min(x0, x1) < X && X < std::max(x0, x1)) {
      const double y = (x0 - X) / (x0 - x1) * (y1 - y0) + y0;
      if (view->y_min < y && y < view->y_max) return 1;
    }
  }
  for (const double Y : {view->y_min, view->y_max}) {
    if (std::min(y0, y1) < Y && Y < std::max(y0, y1)) {
      const double x = (y0 - Y) / (y0 - y1) * (x1 - x0) + x0;
      if (view->x_min < x && x < view->x_max) return 1;
    }
  }
  return 0;
}

int geote_edge_ends_in_window(const ProjectedEdge* edge, const ApproxView* view, int both) {
  if (in_window(view, edge->start[0], edge->start[1])) return 1;
  return both != 0 && in_window(view, edge->end[0], edge->end[1]) ? 1 : 0;
}

// Edges are projected even when test is 0; the window is then ignored and the edge accepted.
int geote_project_edge(ProjectedEdge* edge, const ApproxView* view, int test) {
  if (is_perspective(view)) {
    project_point(edge->start);
    project_point(edge->end);
  }
  if (test == 0) return 1;
  if (geote_edge_ends_in_window(edge, view, 1)) return 1;
  return geote_edge_crosses_window(edge, view);
}

int geote_project_segment(const ApproxView* view, const ApproxRecord* record, const float* segment,
                          ProjectedEdge* out) {
  float p[3], q[3];
  to_camera(view->matrix, segment, p);
  to_camera(view->matrix, segment + 3, q);
  const double zn = near_z(view);
  if (p[2] > zn && q[2] > zn) return 0;
  // At this point at most one end is in front of the plane, so the null third vertex below is
  // never read.
  const int clip = p[2] > zn || q[2] > zn ? 1 : 0;
  geote_clip_edge_near(p, q, nullptr, out, view, clip);
  return geote_project_edge(out, view, (record->view_flags & kViewOffscreen) != 0 ? 0 : 1);
}

// The point is inside a convex outline when it lies on the same side of each edge, whichever way
// the outline runs. For triangle (0,0), (4,0), (0,4) and point (1,1) the products are 4, 8 and 4.
// A point on an edge gives 0 and counts as not inside.
int geote_window_corner_inside(const ProjectedEdge* sides, int count, double x, double y) {
  int positive = 0, negative = 0;
  for (int i = 0; i < count; ++i) {
    const ProjectedEdge& e = sides[i];
    const double k = (e.start[0] - x) * (e.end[1] - y) - (e.start[1] - y) * (e.end[0] - x);
    positive += k > 0.0;
    negative += k < 0.0;
  }
  return positive == count || negative == count ? 1 : 0;
}

int geote_triangle_on_window(ProjectedEdge* edges, const ApproxView* view, int test, int clipped, int kind) {
  if (is_perspective(view)) {
    for (int i = 0; i < 3; ++i) {
      project_point(edges[i].start);
      project_point(edges[i].end);
    }
  }
  if (test == 0) return 1;
  // Without clipping each vertex is the start of one edge, so testing the starts is enough.
  // Clipping separates ends from starts, and both are then tested.
  for (int i = 0; i < 3; ++i)
    if (geote_edge_ends_in_window(&edges[i], view, clipped)) return 1;
  for (int i = 0; i < 3; ++i)
    if (geote_edge_crosses_window(&edges[i], view)) return 1;
  ProjectedEdge sides[4] = {edges[0], edges[1], edges[2], {}};
  int count = 3;
  // One vertex in front of the plane leaves a four-sided outline, and kind is its index; 3 means
  // that no fourth side is needed. For kind 0 the gap runs from the end of edge 2 to the start of
  // edge 0.
  if (kind < 3) {
    // The near-plane side runs from the end of the edge before the clipped
    // vertex to the start of the edge leaving it.
    const ProjectedEdge& before = edges[(kind + 2) % 3];
    const ProjectedEdge& after = edges[kind];
    if (side_crosses(before.end, after.start, view)) return 1;
    sides[3] = ProjectedEdge{{before.end[0], before.end[1], before.end[2]},
                             {after.start[0], after.start[1], after.start[2]}};
    count = 4;
  }
  // No edge touches the window by now, so the outline either surrounds it or misses it, and one
  // corner tells which.
  return geote_window_corner_inside(sides, count, view->x_min, view->y_min);
}

int geote_project_triangle(const ApproxView* view, const ApproxRecord* record, const float* a, const float* b,
                           const float* c, ProjectedEdge* edges) {
  const int test = record == nullptr || (record->view_flags & kViewOffscreen) == 0 ? 1 : 0;
  float v[3][3];
  to_camera(view->matrix, a, v[0]);
  to_camera(view->matrix, b, v[1]);
  to_camera(view->matrix, c, v[2]);
  const double zn = near_z(view);
  int in_front = 0, front_index = 0;
  for (int i = 0; i < 3; ++i) {
    if (v[i][2] > zn) {
      ++in_front;
      front_index = i;
    }
  }
  // Nothing is left beyond the near plane, and the edges are not written.
  if (in_front == 3) return 0;
  const int clipped = in_front > 0 ? 1 : 0;
  // The index is meaningful only for a single vertex in front. With two, the edge between them
  // becomes the cut and the outline still closes with three sides.
  const int kind = in_front == 1 ? front_index : 3;
  for (int i = 0; i < 3; ++i) geote_clip_edge_near(v[i], v[(i + 1) % 3], v[(i + 2) % 3], &edges[i], view, clipped);
  return geote_triangle_on_window(edges, view, test, clipped, kind);
}
