// N-sided blend by recursive subdivision of quadrilaterals: N four-sided
// patches around one centre, split level by level with a Catmull-Clark-like
// rule that interpolates the boundary curves and adds their cross tangents
// scaled by 2^-depth, until the boundary edges are short enough.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "geomo/geomoint.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"

// Remainder that is never negative, unlike the % operator, so stepping back from slot 0 wraps
// round: geomo_mod(-1, 4) is 3. `m` must not be 0.
int geomo_mod(int a, int m) {
  const int am = std::abs(m);
  while (a < 0) a += am;
  return a % am;
}

// Finds the cell of a face in its patch's square grid of 2^(depth-1) cells a side by reading the
// index as base-4 digits, one child slot per level. Slots 1 and 2 lie in the upper half of x,
// slots 0 and 1 in the upper half of y. At depth 3, index 6 has digits 1 and 2: the first adds 2
// to both, the second adds 1 to x, giving (3, 2).
void geomo_face_grid_coords(const BlendFace* f, int* x, int* y) {
  int index = f->index;
  int block = 1;
  for (int d = 1; d < f->depth; ++d) block *= 4;
  int h = 1 << (f->depth - 1);
  *x = *y = 0;
  for (int d = 1; d < f->depth; ++d) {
    // Drops the digits already used; on the first pass this removes the patch number, since each
    // patch has `block` consecutive faces at this depth.
    index = geomo_mod(index, block);
    block /= 4;
    const int q = index / block;
    h /= 2;
    if (q == 1 || q == 2) *x += h;
    if (q == 0 || q == 1) *y += h;
  }
}

// Evaluates a boundary curve, and its cross tangent if `tangents` is given, at `t`; the knots must
// run from 0 to 1. With null `tangents` the `tangent` argument is not touched and may be null too.
void geomo_blend_eval_boundary(const GeomoCurve* c, const GeomoCurve* tangents, double t, double* position,
                               double* tangent) {
  const int no_parms = geomo_num_knots(c);
  assert(0.0 <= t && t <= 1.0);
  assert(std::fabs(geomo_knots(c)[0]) < ztGEO_SCALAR_EPSILON &&
         std::fabs(geomo_knots(c)[no_parms - 1] - 1.0) < ztGEO_SCALAR_EPSILON);
  int span;
  if (std::fabs(t - 1.0) < ztGEO_SCALAR_EPSILON) {
    // At t = 1 the search below would run on to the last knot, where no span begins. For a clamped
    // cubic with 8 knots this gives 8 - 3 - 2 = 3, the last span with a length.
    span = no_parms - c->degree - 2;
  } else {
    span = 0;
    while (span + 1 <= no_parms - 1 && geomo_knots(c)[span + 1] <= t) ++span;
  }
  double pos[3][1];
  double* out[3] = {pos[0], pos[1], pos[2]};
  // A shallow copy: it shares the arrays of `c` and so must not be released.
  GeomoCurve plain = *c;
  plain.rat = 0;  // boundary curves are not rational: x, y, z only
  geomo_curve_point(t, span, 0, &plain, out);
  for (int k = 0; k < 3; ++k) position[k] = pos[k][0];
  if (tangents == nullptr) return;
  const int n = geomo_num_ctls(tangents) - 1;
  if (std::fabs(t) < ztGEO_SCALAR_EPSILON || n <= 0) {
    for (int k = 0; k < 3; ++k) tangent[k] = geomo_coords(tangents, k)[0];
    return;
  }
  // The tangent points count as evenly spaced samples over [0, 1], joined linearly. With 5 samples
  // and t = 0.3, x is 1.2 and i is 2, so the result is 0.8 of sample 1 plus 0.2 of sample 2.
  const double x = n * t;
  const int i = std::max(1, static_cast<int>(std::ceil(x)));
  assert(i <= n);
  for (int k = 0; k < 3; ++k) {
    const double* tk = geomo_coords(tangents, k);
    tangent[k] = (i - x) * tk[i - 1] + (x - (i - 1)) * tk[i];
  }
}

// Gives the stretch of the boundary curve that edge 1 or 2 of the face covers. A patch has the
// second half of one curve on edge 1 and the first half of the next on edge 2, so at depth 1 these
// are [0.5, 1] and [0, 0.5]. At depth 2 the corner child, cell (1, 0), has [0.75, 1] and [0,
// 0.25].
void geomo_blend_boundary_interval(const BlendFace* f, int boundary_index, double* lo, double* hi) {
  assert(0 != f->subface_index || 1 == f->depth);
  assert(f->e1_boundary || f->e2_boundary);
  assert(1 == boundary_index || 2 == boundary_index);
  const double s = std::ldexp(1.0, -f->depth);
  const int max_coord = 1 << (f->depth - 1);
  int coords[2];
  geomo_face_grid_coords(f, &coords[0], &coords[1]);
  if (boundary_index == 1) {
    assert(coords[0] == max_coord - 1 || !(1 == boundary_index));
    *lo = 1.0 - (coords[1] + 1) * s;
    *hi = 1.0 - coords[1] * s;
  } else {
    assert(coords[1] == 0 || !(2 == boundary_index));
    const int d = max_coord - coords[0];
    *lo = (d - 1) * s;
    *hi = d * s;
  }
}

// Lowers the requested level until the estimated faces and vertices of one patch fit its share,
// 2^30 / n bytes. Level 3 counts 16 + 64 = 80 faces and 8 + 4 + 80 + 1 = 93 vertices. A result of
// 0 means no subdivision is possible, and the caller treats it as an error.
int geomo_blend_level_limit(unsigned max_level, int n) {
  int level = static_cast<int>(std::min(max_level, 14u));
  if (level == 1) level = 2;  // at least one subdivision: a single level makes no valid patch
  const std::int64_t q = (std::int64_t{1} << 30) / n;
  const std::int64_t face = sizeof(BlendFace), vertex = sizeof(BlendVertex);
  while (level > 0) {
    const std::int64_t o = (std::int64_t{1} << (2 * (level - 1))) + (std::int64_t{1} << (2 * level));
    const std::int64_t t = (std::int64_t{1} << level) + (std::int64_t{1} << (level - 1)) + o + 1;
    // The face test comes first because it keeps o * face below q, so the remainder divided among
    // the vertices is positive.
    if (!(o >= q / face || t >= (q - o * face) / vertex)) break;
    --level;
  }
  return level;
}

// Hands out the next entry of a block that is never enlarged, so vertex pointers stay valid for
// the whole level. The block must be large enough beforehand; nothing is checked here.
static BlendVertex* new_vertex(BlendVertex* vertices, int* next) { return &vertices[(*next)++]; }

static void set_position(BlendVertex* v, const double* p) { std::memcpy(v->position, p, sizeof(v->position)); }

// Centre of the blend: the mean over the curves of the midpoints of the
// Hermite cubics joining each curve's middle to the middle of the curve
// opposite it.
static void blend_centre(const BlendBoundary* b, double* centre) {
  const int n = b->count;
  centre[0] = centre[1] = centre[2] = 0.0;
  for (int i = 0; i < n; ++i) {
    // The curve half way round the loop; with 5 curves, curve 0 is paired with curve 2.
    const int d = geomo_mod(i + n / 2, n);
    double mi[3], ti[3], md[3], td[3], len[2];
    geomo_blend_eval_boundary(b->curves[i], b->tangents[i], 0.5, mi, ti);
    geomo_blend_eval_boundary(b->curves[d], b->tangents[d], 0.5, md, td);
    geomo_bndry_tangent_lengths(b->curves, b->tangents, n, i, 0.5, d, 0.5, len);
    for (int k = 0; k < 3; ++k) {
      // A cubic Bezier curve at its middle, weights 1/8, 3/8, 3/8 and 1/8, with the inner control
      // points a third of the tangent length from each end.
      const double h = 0.125 * mi[k] + 0.375 * (mi[k] + len[0] / 3 * ti[k]) + 0.375 * (md[k] + len[1] / 3 * td[k]) +
                       0.125 * md[k];
      centre[k] += h / n;
    }
  }
}

// Builds one quadrilateral per corner of the loop. Face i has the centre as vertex 0, the middle
// of curve i - 1 as vertex 1, that curve's end as vertex 2 and the middle of curve i as vertex 3.
// Edge e joins vertices e and e + 1, so edges 1 and 2 lie on the boundary. With the centre this
// takes 2n + 1 vertices.
void geomo_blend_initial_faces(BlendFace* faces, BlendVertex* vertices, int* next_available_vertex,
                               const BlendBoundary* b, double gap_tolerance) {
  assert((*next_available_vertex) == 0);
  const int n = b->count;
  BlendVertex* centre = new_vertex(vertices, next_available_vertex);
  centre->valence = n;
  bool gap_reported = false;
  for (int i = 0; i < n; ++i) {
    const int c = geomo_mod(i - 1, n);
    BlendFace* f = &faces[i];
    BlendFace* prev = &faces[geomo_mod(i - 1, n)];
    double p[3];
    f->vertices[1] = new_vertex(vertices, next_available_vertex);
    geomo_blend_eval_boundary(b->curves[c], nullptr, 0.5, p, nullptr);
    set_position(f->vertices[1], p);
    f->vertices[2] = new_vertex(vertices, next_available_vertex);
    geomo_blend_eval_boundary(b->curves[c], nullptr, 1.0, p, nullptr);
    set_position(f->vertices[2], p);
    f->vertices[1]->boundary = f->vertices[2]->boundary = 1;
    f->depth = 1;
    f->index = i;
    // Only the edges that meet at the centre have neighbours; entries 1 and 2 must stay null,
    // since later steps recognise the boundary by that.
    f->neighbours[0] = prev;
    f->neighbours[3] = &faces[geomo_mod(i + 1, n)];
    // The middle of a curve is shared, so each face fills in vertex 3 of the face before it; face
    // 0 completes the last one.
    prev->vertices[3] = f->vertices[1];
    f->vertices[1]->valence = 3;
    f->vertices[1]->faces[0] = prev;
    f->vertices[1]->faces[1] = f;
    f->vertices[2]->valence = 2;
    f->vertices[2]->faces[0] = f;
    f->subface_index = f->patch = i;
    f->vertices[0] = centre;
    centre->faces[i] = f;
    f->e1_boundary = f->e2_boundary = 1;
    double start[3];
    geomo_blend_eval_boundary(b->curves[i], nullptr, 0.0, start, nullptr);
    bool gap = false;
    // Compares the end of curve i - 1 with the start of curve i, coordinate by coordinate. The
    // corner keeps the end of curve i - 1 whatever the gap, and the warning comes once per blend.
    for (int k = 0; k < 3; ++k) gap = gap || std::fabs(f->vertices[2]->position[k] - start[k]) >= gap_tolerance;
    if (gap && !gap_reported) {
      zt_nwarning(13, "There are gaps between the boundary curves ");
      gap_reported = true;
    }
  }
  blend_centre(b, centre->position);
}

static double distance3(const double* a, const double* b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Measures only boundary edges, as straight distances between their end vertices; inner edges may
// still be longer than the threshold.
int geomo_blend_fine_enough(const BlendFace* faces, int no_faces, double threshold) {
  for (int i = 0; i < no_faces; ++i) {
    const BlendFace* f = &faces[i];
    if (f->e1_boundary && distance3(f->vertices[1]->position, f->vertices[2]->position) > threshold) return 0;
    if (f->e2_boundary && distance3(f->vertices[2]->position, f->vertices[3]->position) > threshold) return 0;
  }
  return 1;
}

// Finds the face across edge `l` from the parent's links. Child p touches the parent's outline
// with edges p and p - 1, while its other two edges meet siblings. It needs the parent pointer and
// the children of the parent's neighbours, so all faces of a level must have been split first.
BlendFace* geomo_blend_child_neighbour(const BlendFace* face, int l, int n, BlendFace* level_faces) {
  const int p = face->subface_index;
  if (face->depth == 1) {
    if (l == 0) return &level_faces[geomo_mod(p - 1, n)];
    if (l == 3) return &level_faces[geomo_mod(p + 1, n)];
    return nullptr;
  }
  const BlendFace* parent = face->parent;
  if (p == geomo_mod(l + 2, FACE_SIZE)) return parent->children[geomo_mod(l + 1, FACE_SIZE)];
  if (p == geomo_mod(l + 3, FACE_SIZE)) return parent->children[l];
  const BlendFace* g = parent->neighbours[l];
  if (g == nullptr) return nullptr;
  // Within a patch the faces face the same way, so edge l meets the neighbour's edge l + 2: child
  // 0 across edge 0 meets child 3. Patches are turned against each other, edge 0 meeting edge 3,
  // so child 0 meets child 0 and children 1 and 3 meet each other.
  if (g->patch == parent->patch)
    return g->children[p == l ? geomo_mod(l + 3, FACE_SIZE) : geomo_mod(l + 2, FACE_SIZE)];
  return g->children[p == 0 ? 0 : geomo_mod(p + 2, FACE_SIZE)];
}

// Allocates the next level and links its faces, leaving the new vertices to the point steps.
// Children of face i take places 4i to 4i + 3, which keeps each patch in one run, as the table and
// the grid coordinates need.
void geomo_blend_subdivide_faces(BlendFace* faces, int no_faces, int n, BlendLevelTable table, int level,
                                 BlendFace** new_faces, BlendVertex** new_vertices) {
  const int count = 4 * no_faces;
  BlendFace* children = geomo_alloc<BlendFace>(count);
  *new_vertices = geomo_alloc<BlendVertex>(4 * count);
  *new_faces = children;
  const int per_patch = no_faces / n * 4;
  for (int j = 0; j < n; ++j) table[level][j] = &children[j * per_patch];
  for (int i = 0; i < no_faces; ++i) {
    BlendFace* f = &faces[i];
    for (int k = 0; k < FACE_SIZE; ++k) {
      BlendFace* c = &children[4 * i + k];
      f->children[k] = c;
      c->index = 4 * i + k;
      c->parent = f;
      c->subface_index = k;
      c->depth = f->depth + 1;
      c->patch = f->patch;
      // Children 1 and 2 hold the ends of edge 1, children 2 and 3 those of edge 2; only they can
      // inherit the boundary.
      c->e1_boundary = (k == 1 || k == 2) && f->e1_boundary;
      c->e2_boundary = (k == 3 || k == 2) && f->e2_boundary;
    }
  }
  for (int i = 0; i < count; ++i)
    for (int l = 0; l < FACE_SIZE; ++l)
      children[i].neighbours[l] = geomo_blend_child_neighbour(&children[i], l, n, children);
}

// Boundary curve of edge 1 or 2 of the face and its cross tangent weight.
static int edge_curve(const BlendFace* f, int boundary_index, int n) {
  // Patch 0 of five has curve 4 on edge 1 and curve 0 on edge 2.
  return boundary_index == 1 ? geomo_mod(f->patch - 1, n) : f->patch;
}

// Places the new vertex inside a face at the mean of its corners, drawn towards each boundary edge
// by the curve's midpoint with weight 6: one such edge divides by 10, two by 16. The weighted
// cross tangent, halved at each depth, is added outside the mean. This must run for all faces
// before edge points, which read it from both sides.
void geomo_blend_face_point(BlendFace* f, const BlendBoundary* b, BlendVertex* vertices, int* next) {
  BlendVertex* fp = new_vertex(vertices, next);
  fp->valence = 4;
  const double s = std::ldexp(1.0, -f->depth);
  double sum[3] = {0, 0, 0}, cross[3] = {0, 0, 0};
  double divisor = 4.0;
  for (int k = 0; k < FACE_SIZE; ++k)
    for (int d = 0; d < 3; ++d) sum[d] += f->vertices[k]->position[d];
  for (int edge = 1; edge <= 2; ++edge) {
    if (!(edge == 1 ? f->e1_boundary : f->e2_boundary)) continue;
    const int k = edge_curve(f, edge, b->count);
    double lo, hi, p[3], tau[3];
    geomo_blend_boundary_interval(f, edge, &lo, &hi);
    geomo_blend_eval_boundary(b->curves[k], b->tangents[k], (lo + hi) / 2, p, tau);
    for (int d = 0; d < 3; ++d) {
      sum[d] += 6 * p[d];
      cross[d] += s * b->weights[k] * tau[d];
    }
    divisor += 6;
  }
  for (int d = 0; d < 3; ++d) fp->position[d] = sum[d] / divisor + cross[d];
  f->face_point = fp;
  for (int k = 0; k < FACE_SIZE; ++k) {
    // Child k keeps the parent's corner k at its own vertex k, so the face point is its opposite
    // corner, k + 2.
    f->children[k]->vertices[geomo_mod(k + 2, FACE_SIZE)] = fp;
    fp->faces[k] = f->children[k];
  }
}

// Edge point of an edge between a boundary vertex D and an inner vertex A:
// the 40-weight stencil plus the scaled cross tangent at D.
static void edge_point_at_boundary(const BlendFace* f, const BlendFace* g, int e, int ne, const BlendBoundary* b,
                                   double* out) {
  const int m = FACE_SIZE;
  // D is the end of the edge on the boundary. If the face across edge e + 1 is missing, D is
  // vertex e + 1 and that edge starts there, hence `lo` below; otherwise D is vertex e, where edge
  // e - 1 ends, hence `hi`. The b vertices lie beside D along the boundary, the c vertices beside
  // A.
  const bool next_is_boundary = f->neighbours[geomo_mod(e + 1, m)] == nullptr;
  const int missing_face = next_is_boundary ? 1 : 0;
  const BlendVertex* D = f->vertices[geomo_mod(e + missing_face, m)];
  const BlendVertex* A = f->vertices[geomo_mod(e + 1 - missing_face, m)];
  const int boundary = next_is_boundary ? geomo_mod(e + 1, m) : geomo_mod(e - 1, m);
  const BlendVertex* bf = f->vertices[geomo_mod(next_is_boundary ? e + 2 : e + 3, m)];
  const BlendVertex* cf = f->vertices[geomo_mod(next_is_boundary ? e + 3 : e + 2, m)];
  const BlendVertex* cg = g->vertices[geomo_mod(next_is_boundary ? ne + 2 : ne + 3, m)];
  const BlendVertex* bg = g->vertices[geomo_mod(next_is_boundary ? ne + 3 : ne + 2, m)];
  assert(A == g->vertices[geomo_mod(next_is_boundary ? ne + 1 : ne, m)]);
  assert(D == g->vertices[geomo_mod(next_is_boundary ? ne : ne + 1, m)]);
  double lo, hi, c_val[3], tau[3];
  geomo_blend_boundary_interval(f, boundary, &lo, &hi);
  const int k = edge_curve(f, boundary, b->count);
  geomo_blend_eval_boundary(b->curves[k], b->tangents[k], next_is_boundary ? lo : hi, c_val, tau);
  const double s = std::ldexp(1.0, -f->depth);
  for (int dim = 0; dim < 3; ++dim) {
    // Holds because boundary vertices are copied unchanged from level to level and thus stay on
    // the curve.
    assert(std::fabs(f->vertices[geomo_mod(e + missing_face, FACE_SIZE)]->position[dim] - c_val[dim]) <
           ztGEO_SCALAR_EPSILON);
    // The weights sum to 38 + 4 - 6 + 4 = 40, so the factor 0.025 makes them an affine mean; the
    // tangent is added at full size.
    out[dim] = 0.025 * (38 * D->position[dim] + 4 * A->position[dim] - 3 * (bf->position[dim] + bg->position[dim]) +
                        2 * (cf->position[dim] + cg->position[dim])) +
               s * b->weights[k] * tau[dim];
  }
}

// Creates the vertex that splits edge `e` and enters it in the faces on both sides, so the visit
// from the other side finds it and returns. This relies on edge_points being null in new faces.
void geomo_blend_edge_point(BlendFace* f, int e, const BlendBoundary* b, BlendVertex* vertices, int* next) {
  if (f->edge_points[e] != nullptr) return;
  const int m = FACE_SIZE;
  BlendVertex* ep = new_vertex(vertices, next);
  f->edge_points[e] = ep;
  ep->faces[e] = f->children[e];
  ep->faces[geomo_mod(e + 1, m)] = f->children[geomo_mod(e + 1, m)];
  f->children[e]->vertices[geomo_mod(e + 1, m)] = ep;
  f->children[geomo_mod(e + 1, m)]->vertices[e] = ep;
  BlendFace* g = f->neighbours[e];
  if (g == nullptr) {
    ep->valence = 3;
    ep->boundary = 1;
    double lo, hi, tangent[3];
    // A boundary edge is split on the curve itself, at the middle of its parameter interval, which
    // keeps the patch outline on the curve.
    geomo_blend_boundary_interval(f, e, &lo, &hi);
    geomo_blend_eval_boundary(b->curves[edge_curve(f, e, b->count)], nullptr, (lo + hi) / 2, ep->position, tangent);
    return;
  }
  // The same edge as the neighbour numbers it: opposite within a patch, while across patches 0 and
  // 3 change places.
  const int ne = g->patch == f->patch ? geomo_mod(e + 2, m) : 3 - e;
  g->edge_points[ne] = ep;
  g->children[ne]->vertices[geomo_mod(ne + 1, m)] = ep;
  g->children[geomo_mod(ne + 1, m)]->vertices[ne] = ep;
  ep->faces[geomo_mod(e + 2, m)] = g->children[ne];
  ep->faces[geomo_mod(e + 3, m)] = g->children[geomo_mod(ne + 1, m)];
  ep->valence = 4;
  const bool v0nbr = f->neighbours[geomo_mod(e - 1, m)] != nullptr;
  const bool v1nbr = f->neighbours[geomo_mod(e + 1, m)] != nullptr;
  assert(v0nbr || v1nbr);
  // Away from the boundary the point is the mean of the two face points and the edge's two ends.
  if (v0nbr && v1nbr) {
    for (int d = 0; d < 3; ++d)
      ep->position[d] = 0.25 * (f->face_point->position[d] + g->face_point->position[d] + f->vertices[e]->position[d] +
                                f->vertices[geomo_mod(e + 1, m)]->position[d]);
    return;
  }
  edge_point_at_boundary(f, g, e, ne, b, ep->position);
}

// Carries corner `k` over to the next level and enters the new vertex in all faces round it, so
// later visits return at once. An inner vertex reads the edge and face points of all its faces, so
// this pass must come last.
void geomo_blend_vertex_point(BlendFace* f, int k, BlendVertex* vertices, int* next) {
  if (f->children[k]->vertices[k] != nullptr) return;
  const BlendVertex* p = f->vertices[k];
  BlendVertex* v = new_vertex(vertices, next);
  v->valence = p->valence;
  v->boundary = p->boundary;
  const int n = p->valence - (p->boundary ? 1 : 0);
  double sum[3] = {0, 0, 0};
  for (int j = 0; j < kBlendMaxCurves; ++j) {
    BlendFace* q = p->faces[j];
    if (q == nullptr) continue;
    int i = 0;
    while (i < FACE_SIZE && q->vertices[i] != p) ++i;
    assert(i < FACE_SIZE);
    v->faces[j] = q->children[i];
    q->children[i]->vertices[i] = v;
    if (p->boundary) continue;
    // Each face adds only the edge that ends at the vertex, so every edge round an inner vertex is
    // counted once.
    for (int d = 0; d < 3; ++d)
      sum[d] += q->edge_points[geomo_mod(i - 1, FACE_SIZE)]->position[d] + q->face_point->position[d];
  }
  if (p->boundary) {
    set_position(v, p->position);
    return;
  }
  // A vertex of valence 4 becomes (8p + 8 points) / 16; the centre of five curves becomes (3p + 10
  // points) / 13.
  const double c = n == 4 ? 8.0 : 3.0;
  for (int d = 0; d < 3; ++d) v->position[d] = (c * p->position[d] + sum[d]) / (2 * n + c);
}

// Runs the subdivision level by level and converts the last level to surfaces. Four curves with a
// limit of 3 and edges that stay too long go from 4 to 16 to 64 faces, ending with final_level 3.
int geomo_blend_build(BlendBoundary* b, double tolerance, unsigned max_level, GeomoSurface* const* surfaces) {
  const int n = b->count;
  const int level = geomo_blend_level_limit(max_level, n);
  if (level < static_cast<int>(max_level)) zt_nwarning(14, "Max subdivision level reduced to %d.", level);
  if (level == 0) {
    zt_nerror(10, "Integer overflow.");
    return 0;
  }
  BlendLevelTable table = {};
  BlendFace* faces = geomo_alloc<BlendFace>(n);
  BlendVertex* vertices = geomo_alloc<BlendVertex>(4 * n);
  for (int j = 0; j < n; ++j) table[1][j] = &faces[j];
  int next = 0;
  geomo_blend_initial_faces(faces, vertices, &next, b, tolerance);
  int no_faces = n;
  int final_level = 1;
  for (int l = 1; l < level; ++l) {
    // The first level is always subdivided: its patches are not valid surfaces.
    if (l > 1 && geomo_blend_fine_enough(faces, no_faces, 10 * tolerance)) break;
    BlendFace* children = nullptr;
    BlendVertex* child_vertices = nullptr;
    geomo_blend_subdivide_faces(faces, no_faces, n, table, l + 1, &children, &child_vertices);
    // The new level has its own vertex block, so numbering starts afresh.
    next = 0;
    for (int i = 0; i < no_faces; ++i) geomo_blend_face_point(&faces[i], b, child_vertices, &next);
    for (int i = 0; i < no_faces; ++i)
      for (int e = 0; e < FACE_SIZE; ++e) geomo_blend_edge_point(&faces[i], e, b, child_vertices, &next);
    for (int i = 0; i < no_faces; ++i)
      for (int k = 0; k < FACE_SIZE; ++k) geomo_blend_vertex_point(&faces[i], k, child_vertices, &next);
    geomo_release(vertices);
    // The parents are released next; the children's neighbour links are already complete and point
    // only within their own level.
    for (int i = 0; i < 4 * no_faces; ++i) children[i].parent = nullptr;
    geomo_release(faces);
    faces = children;
    vertices = child_vertices;
    no_faces *= 4;
    final_level = l + 1;
  }
  // Of the table rows only final_level still points at live faces, so both blocks are released
  // after the conversion.
  geomo_qts_to_bsplines(table, n, final_level, surfaces);
  geomo_release(faces);
  geomo_release(vertices);
  return 1;
}

int zt_geomo_blend_surfaces(const int* objects, int no_curves, const int* faces, const int* curve_indices,
                            const int* iso_flags, const std::uint16_t* iso_directions, const double* iso_values,
                            const double* tensions, double* weights, double tolerance, unsigned max_level,
                            unsigned* no_surfaces, GeomoSurface* const* surfaces) {
  ModuleScope scope(MOD_GEOMO);
  // The boundary pools, the tangent weights and the surface records hold
  // ten curves, and the level limit divides by the count.
  if (no_curves < 3 || no_curves > kBlendMaxCurves) {
    zt_nerror(15, "A blend needs 3 to %d boundary curves, not %d.", kBlendMaxCurves, no_curves);
    return 0;
  }
  *no_surfaces = static_cast<unsigned>(no_curves);
  const BlendInput in{objects, no_curves, faces, curve_indices, iso_flags, iso_directions, iso_values, tensions};
  BlendBoundary b{};
  b.weights = weights;
  // Preparation may insert curves that close gaps, so the number of surfaces is taken from b.count
  // afterwards, not from the caller's count.
  int ok = geomo_bndry_prepare_curves(in, &b, tolerance);
  if (ok) {
    *no_surfaces = static_cast<unsigned>(b.count);
    ok = geomo_blend_build(&b, tolerance, max_level, surfaces);
  }
  // Runs after failure too and covers all pool entries; `b` starts zeroed, so entries that were
  // not filled hold null arrays.
  for (int i = 0; i < kBlendMaxCurves; ++i) {
    geomo_free_curve_arrays(&b.pool_curves[i]);
    geomo_free_curve_arrays(&b.pool_tangents[i]);
  }
  return ok;
}
