// Tangent discontinuities of a surface in segment-wise Bezier form: at an
// interior patch boundary the control net has a kink when, in some control
// row across it, the legs into and out of the boundary point turn by more
// than one degree.
#include <cmath>

#include "gap/gapis.h"

namespace {
constexpr double kKinkCosine = 0.9998477;  // cos 1°
constexpr double kDegenerateLeg = 1e-10;

struct Point3 {
  double x, y, z;
};

// Which end's squared distance from the origin references a leg's length.
enum class LegReference { larger, smaller };

Point3 control_point(const SurfaceNet& net, std::uint32_t index) {
  Point3 p{net.coords[0][index], net.coords[1][index], net.coords[2][index]};
  if (net.rational) {
    double w = net.coords[3][index];
    p = {p.x / w, p.y / w, p.z / w};
  }
  return p;
}

double norm2(const Point3& p) { return p.x * p.x + p.y * p.y + p.z * p.z; }
Point3 minus(const Point3& a, const Point3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

bool degenerate(const Point3& leg, const Point3& from, const Point3& to, LegReference reference) {
  double a = norm2(from), b = norm2(to);
  double ref = reference == LegReference::larger ? std::max(a, b) : std::min(a, b);
  return norm2(leg) < kDegenerateLeg * ref;
}

// Kink at the middle of the three control points.
bool kinked(const Point3& p0, const Point3& p1, const Point3& p2, LegReference reference) {
  Point3 a = minus(p1, p0), b = minus(p2, p1);
  if (degenerate(a, p0, p1, reference) || degenerate(b, p1, p2, reference)) return false;
  double dot = a.x * b.x + a.y * b.y + a.z * b.z;
  return dot / std::sqrt(norm2(a) * norm2(b)) < kKinkCosine;
}

// Whether interior parameter i of direction d has a kink in one of the
// first (other direction's count) rows or columns.
bool parameter_kinked(const SurfaceNet& net, int d, std::uint32_t i, LegReference reference) {
  std::uint32_t row_length = (net.counts[0] - 1) * net.degrees[0] + 1;
  std::uint32_t along = i * net.degrees[d];
  for (std::uint32_t r = 0; r < net.counts[1 - d]; ++r) {
    auto at = [&](std::uint32_t k) { return d == 0 ? r * row_length + k : k * row_length + r; };
    if (kinked(control_point(net, at(along - 1)), control_point(net, at(along)), control_point(net, at(along + 1)),
               reference))
      return true;
  }
  return false;
}

VarArray* lines_of(CellGrid* grid, int d) { return d == 0 ? &grid->u_lines : &grid->v_lines; }

bool strictly_inside(const SurfaceNet& net, int d, double value) {
  return value > net.params[d][0] && value < net.params[d][net.counts[d] - 1];
}

// Calls `flag(d, i)` for every kinked interior parameter i of direction d.
template <typename Flag>
void for_each_kink(const SurfaceNet& net, LegReference u_reference, LegReference v_reference, Flag flag) {
  for (int d = 0; d < 2; ++d)
    for (std::uint32_t i = 1; i + 1 < net.counts[d]; ++i)
      if (parameter_kinked(net, d, i, d == 0 ? u_reference : v_reference)) flag(d, i);
}
}  // namespace

void gapis_mark_tree_discontinuities(CellGrid* grid, const SurfaceNet* net) {
  for_each_kink(*net, LegReference::larger, LegReference::smaller, [&](int d, std::uint32_t i) {
    VarArray* lines = lines_of(grid, d);
    if (i >= lines->num) return;
    GridLine* line = geozt_vararray_at<GridLine>(lines, i);
    if (strictly_inside(*net, d, line->value)) line->discontinuity = 1;
  });
}

void gapis_mark_grid_discontinuities(CellGrid* grid, const SurfaceNet* net) {
  for_each_kink(*net, LegReference::larger, LegReference::larger, [&](int d, std::uint32_t i) {
    VarArray* lines = lines_of(grid, d);
    double p = net->params[d][i];
    for (std::uint32_t k = 0; k < lines->num; ++k) {
      GridLine* line = geozt_vararray_at<GridLine>(lines, k);
      if (line->value < p) continue;
      if (strictly_inside(*net, d, line->value)) line->discontinuity = 1;
      return;
    }
  });
}

int gapis_mark_breakpoint_discontinuities(CellGrid* grid, const SurfaceNet* net) {
  int flagged = 0;
  for_each_kink(*net, LegReference::larger, LegReference::larger, [&](int d, std::uint32_t i) {
    geozt_vararray_at<GridLine>(lines_of(grid, d), i)->discontinuity = 1;
    flagged = 1;
  });
  return flagged;
}
