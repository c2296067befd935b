// The cell grid of a tree-style surface fitted to the face: the grid lines
// are clipped to the face's range with one line kept beyond each end, the
// trees follow their lines, and with a rapid spacing every leaf is cut into
// strips whose sides are about one length constant long.
#include <algorithm>
#include <cmath>

#include "gap/gapis.h"
#include "gap/gapzt.h"
#include "gap/geoev.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"
#include "scene/scngeom.h"

namespace {
constexpr int kAdaptiveMode = 11;
constexpr double kFixedMargin = 1e-7;
constexpr double kMinAdaptiveMargin = 2e-7;
constexpr double kMaxAdaptiveMargin = 1.0;

GridLine* line_at(VarArray* lines, std::uint32_t i) { return geozt_vararray_at<GridLine>(lines, i); }

// The adaptive margin reads the first two lines; with fewer it takes its
// upper limit.
double clip_margin(VarArray* lines, int mode) {
  if (mode != kAdaptiveMode) return kFixedMargin;
  if (lines->num < 2) return kMaxAdaptiveMargin;
  double half = (line_at(lines, 1)->value - line_at(lines, 0)->value) * 0.5;
  return std::clamp(half, kMinAdaptiveMargin, kMaxAdaptiveMargin);
}

void insert_front(VarArray* lines, double value) {
  for (std::uint32_t k = lines->num; k > 0; --k) *line_at(lines, k) = *line_at(lines, k - 1);
  *line_at(lines, 0) = {value, 0};
  ++lines->num;
}

// Clips one list; result: the first index at or above the range's start
// before clipping (the k0 that moves the trees).
std::uint32_t clip_list(VarArray* lines, double lo, double hi, int mode) {
  double m = clip_margin(lines, mode);
  double below = mode == kAdaptiveMode ? lo - m : lo - 1.0;
  double above = mode == kAdaptiveMode ? hi + m : hi + 1.0;
  geozt_vararray_reserve(lines, 2);
  std::uint32_t n = lines->num;
  std::uint32_t k0 = 0;
  while (k0 < n && line_at(lines, k0)->value < lo - m) ++k0;
  if (n == 0) {
    ModuleScope scope(MOD_GAPIS);
    zt_nwarning(33, "empty surface");
    *line_at(lines, 0) = {below, 0};
    lines->num = 1;
  } else if (k0 == 0) {
    insert_front(lines, below);
  } else if (k0 >= 2) {
    for (std::uint32_t k = k0 - 1; k < n; ++k) *line_at(lines, k - (k0 - 1)) = *line_at(lines, k);
    lines->num = n - (k0 - 1);
    line_at(lines, 0)->discontinuity = 0;
  }
  std::uint32_t last = lines->num - 1, j = last;
  while (j > 0 && line_at(lines, j)->value > hi + m) --j;
  if (j == last) *line_at(lines, lines->num++) = {above, 0};
  else lines->num = j + 2;
  line_at(lines, lines->num - 1)->discontinuity = 0;
  return k0;
}

// Reverses entries first .. last of one row or column of the root array.
template <typename At>
void reverse(At at, std::uint32_t first, std::uint32_t last) {
  while (first < last) std::swap(at(first++), at(last--));
}

// Moves the trees of one row or column after its lines were clipped: a line
// inserted in front rotates the first `count` - 1 entries right by one;
// `k0` - 1 lines removed in front rotate them left past the kept entries.
template <typename At>
void follow_lines(At at, std::uint32_t k0, std::uint32_t count) {
  if (count < 2) return;
  if (k0 == 0) {
    reverse(at, 0, count - 2);
    reverse(at, 1, count - 2);
  } else if (k0 >= 2) {
    std::uint32_t end = count + k0 - 3, shift = k0 - 1;
    reverse(at, 0, shift - 1);
    reverse(at, shift, end);
    reverse(at, 0, end);
  }
}

GridCell* take_cell(CellGrid* grid, GridCell* parent, double u0, double u1, double v0, double v1) {
  GridCell* cell = geote_cell_list_take(grid);
  geote_init_cell(cell);
  cell->parent = parent;
  cell->u_min = u0;
  cell->u_max = u1;
  cell->v_min = v0;
  cell->v_max = v1;
  return cell;
}

// Rounds a strip count; halves round down, counts saturate at 16 bits.
std::uint32_t strip_count(double x) {
  if (!(x > 0.0)) return 0;
  if (x >= kMaxLinesPerInterval) return kMaxLinesPerInterval;
  auto t = static_cast<std::uint32_t>(x);
  return x - t > 0.5 ? t + 1 : t;
}

struct LengthRefinement {
  CellGrid* grid;
  SurfaceNet net;
  const ApproxRecord* approx;
  const ApproxView* view;
  ParamRange range;
};

// The chord of a cell side in length constants (projected when the
// approximation is view-dependent; 0 for a side out of view).
double side_ratio(const LengthRefinement& r, const double a[2], const double b[2]) {
  double pa[3], pb[3];
  std::uint32_t segment[2] = {0, 0};
  geoev_eval_surface(a, pa, r.net.coords, r.net.rational, r.net.degrees, r.net.params, r.net.counts, segment);
  segment[0] = segment[1] = 0;
  geoev_eval_surface(b, pb, r.net.coords, r.net.rational, r.net.degrees, r.net.params, r.net.counts, segment);
  float s[6];
  for (int k = 0; k < 3; ++k) {
    s[k] = static_cast<float>(pa[k]);
    s[3 + k] = static_cast<float>(pb[k]);
  }
  double length = r.approx->constants[0];
  if (r.view != nullptr && r.view->camera != nullptr && (r.approx->view_flags & 1) != 0) {
    ProjectedEdge edge;
    if (!geote_project_segment(r.view, r.approx, s, &edge)) return 0.0;
    double dx = edge.end[0] - edge.start[0], dy = edge.end[1] - edge.start[1];
    return std::sqrt(dx * dx + dy * dy) / (length / r.view->camera->focal);
  }
  double dx = s[3] - s[0], dy = s[4] - s[1], dz = s[5] - s[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz) / length;
}

void split_leaf_by_length(LengthRefinement& r, GridCell* cell) {
  double u0 = cell->u_min, u1 = cell->u_max, v0 = cell->v_min, v1 = cell->v_max;
  const ParamRange& f = r.range;
  if (!(u0 < f.u_max && f.u_min < u1 && v0 < f.v_max && f.v_min < v1)) return;
  double c00[2] = {u0, v0}, c10[2] = {u1, v0}, c01[2] = {u0, v1}, c11[2] = {u1, v1};
  double a = std::max(side_ratio(r, c00, c10), side_ratio(r, c01, c11));
  double b = std::max(side_ratio(r, c01, c00), side_ratio(r, c11, c10));
  std::uint32_t nu = strip_count(a), nv = strip_count(b);
  GridCell* current = cell;
  for (std::uint32_t k = 1; k < nu; ++k) {
    double split = u0 + k * (u1 - u0) / nu;
    current->direction = 0;
    current->split = split;
    current->lower = take_cell(r.grid, current, current->u_min, split, v0, v1);
    current->upper = take_cell(r.grid, current, split, current->u_max, v0, v1);
    gapis_split_cell_v(current->lower, r.grid, nv);
    current = current->upper;
  }
  gapis_split_cell_v(current, r.grid, nv);
}

void refine_leaves(LengthRefinement& r, GridCell* node) {
  while (node->lower != nullptr) {
    refine_leaves(r, node->lower);
    node = node->upper;
  }
  split_leaf_by_length(r, node);
}
}  // namespace

void gapis_clip_cell_grid(CellGrid* grid, GridCell*** roots, const ParamRange* range, int mode) {
  std::uint32_t ku = clip_list(&grid->u_lines, range->u_min, range->u_max, mode);
  std::uint32_t kv = clip_list(&grid->v_lines, range->v_min, range->v_max, mode);
  std::uint32_t cu = grid->u_lines.num, cv = grid->v_lines.num;
  std::uint32_t first_column = kv >= 2 ? kv - 1 : 0;
  for (std::uint32_t j = first_column; j + 1 < cv + first_column; ++j)
    follow_lines([&](std::uint32_t i) -> GridCell*& { return roots[i][j]; }, ku, cu);
  for (std::uint32_t i = 0; i + 1 < cu; ++i)
    follow_lines([&](std::uint32_t j) -> GridCell*& { return roots[i][j]; }, kv, cv);
  geote_rebound_grid_cells(roots, grid);
}

void gapis_split_cell_v(GridCell* cell, CellGrid* grid, std::uint32_t n) {
  if (n <= 1) return;
  double v0 = cell->v_min, v1 = cell->v_max;
  GridCell* current = cell;
  for (std::uint32_t k = 1; k < n; ++k) {
    double split = v0 + k * (v1 - v0) / n;
    current->direction = 1;
    current->split = split;
    current->lower = take_cell(grid, current, cell->u_min, cell->u_max, current->v_min, split);
    current->upper = take_cell(grid, current, cell->u_min, cell->u_max, split, current->v_max);
    current = current->upper;
  }
}

void gapis_refine_cells_by_length(CellGrid* grid, GridCell*** roots, const SceneSurface* surface,
                                  const double* scalars, const ApproxRecord* approx, const ApproxView* view,
                                  const ParamRange* range) {
  if (!(approx->constants[0] > 0.0f) || gapzt_context()->rapid_spacing == 0.0f) return;
  LengthRefinement r{grid, {}, approx, view, *range};
  gapis_surface_net(surface, scalars, &r.net);
  for (std::uint32_t i = 0; i + 1 < grid->u_lines.num; ++i)
    for (std::uint32_t j = 0; j + 1 < grid->v_lines.num; ++j) refine_leaves(r, roots[i][j]);
}
