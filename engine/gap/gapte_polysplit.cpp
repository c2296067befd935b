// A curve polyline cut at every grid line it crosses, each new point with
// its curve parameter interpolated, so that a face's curves meet the grid
// in points of their own (the loop preparation of merge groups).
#include <cmath>

#include "gap/geost.h"

namespace {
constexpr double kNoCrossing = 1e36f;  // the single-precision constant of the segment walks

struct Walk {
  const VarArray* lines[2];
  std::int64_t cell[2];  ///< i, k
  double delta[2];       ///< du, dv
  int sign[2];           ///< su, sv
  int ahead[2];          ///< iu, iv
  int measured;          ///< 0: signed u, 1: signed v
};

double line(const Walk& w, int d, std::int64_t index) {
  return geozt_vararray_at<GridLine>(w.lines[d], static_cast<std::uint32_t>(index))->value;
}

bool has_line(const Walk& w, int d, std::int64_t index) {
  return index >= 0 && index < static_cast<std::int64_t>(w.lines[d]->num);
}

double coord(const ApproxPoint& p, int d) { return d == 0 ? p.u : p.v; }

// The next crossing of direction d's lines, in the walk's measure.
double crossing(const Walk& w, int d, const ApproxPoint& p, const ApproxPoint& q, double target) {
  std::int64_t index = w.cell[d] + w.ahead[d];
  if (!has_line(w, d, index)) return kNoCrossing;
  double x = line(w, d, index);
  int m = w.measured;
  if (d == m) return w.sign[m] * x;
  if (w.delta[d] == 0.0) return kNoCrossing;
  if (coord(q, d) == x) return target;
  double along = coord(p, m) + (x - coord(p, d)) / w.delta[d] * w.delta[m];
  return w.sign[m] * along;
}

void append(VarArray* out, const ApproxPoint& p) {
  geozt_vararray_reserve(out, 1);
  *geozt_vararray_at<ApproxPoint>(out, out->num++) = p;
}

// The point at (u, v) between the last written point and q.
ApproxPoint between(const VarArray* out, const ApproxPoint& q, double u, double v, int measured) {
  const ApproxPoint& a = *geozt_vararray_at<ApproxPoint>(out, out->num - 1);
  double span = measured == 0 ? q.u - a.u : q.v - a.v;
  double f = span != 0.0 ? ((measured == 0 ? u - a.u : v - a.v) / span) : 0.0;
  ApproxPoint p{};
  p.u = u;
  p.v = v;
  p.uv_valid = 1;
  p.t = (1 - f) * a.t + f * q.t;
  p.t_valid = 1;
  return p;
}

void split_segment(Walk& w, const ApproxPoint& p, const ApproxPoint& q, VarArray* out) {
  for (int d = 0; d < 2; ++d)
    if (has_line(w, d, w.cell[d]) && coord(p, d) == line(w, d, w.cell[d]) && coord(q, d) < coord(p, d)) --w.cell[d];
  for (int d = 0; d < 2; ++d) {
    w.delta[d] = coord(q, d) - coord(p, d);
    w.sign[d] = w.delta[d] >= 0 ? 1 : -1;
    w.ahead[d] = w.delta[d] >= 0 ? 1 : 0;
  }
  w.measured = std::fabs(w.delta[0]) <= std::fabs(w.delta[1]) ? 1 : 0;
  double target = w.sign[w.measured] * coord(q, w.measured);
  double cross[2] = {crossing(w, 0, p, q, target), crossing(w, 1, p, q, target)};
  while (cross[0] < target || cross[1] < target) {
    bool take[2] = {cross[0] <= cross[1], cross[1] <= cross[0]};
    double at[2];
    for (int d = 0; d < 2; ++d) {
      int o = 1 - d;
      at[d] = take[d] ? line(w, d, w.cell[d] + w.ahead[d])
                      : coord(p, d) + (line(w, o, w.cell[o] + w.ahead[o]) - coord(p, o)) / w.delta[o] * w.delta[d];
    }
    append(out, between(out, q, at[0], at[1], w.measured));
    for (int d = 0; d < 2; ++d)
      if (take[d]) {
        w.cell[d] += w.sign[d];
        cross[d] = crossing(w, d, p, q, target);
      }
  }
  for (int d = 0; d < 2; ++d)
    if (has_line(w, d, w.cell[d] + w.ahead[d]) && coord(q, d) == line(w, d, w.cell[d] + w.ahead[d]))
      w.cell[d] += w.ahead[d];
}
}  // namespace

void gapte_split_polyline_at_grid_lines(const CellGrid* grid, const CurveApprox* curve, VarArray* out) {
  const VarArray& points = curve->points;
  geozt_vararray_reserve(out, points.num);
  if (points.num == 0) return;
  Walk w{};
  w.lines[0] = &grid->u_lines;
  w.lines[1] = &grid->v_lines;
  const ApproxPoint* first = geozt_vararray_at<ApproxPoint>(&points, 0);
  w.cell[0] = gapte_grid_line_index(first->u, &grid->u_lines);
  w.cell[1] = gapte_grid_line_index(first->v, &grid->v_lines);
  append(out, *first);
  for (std::uint32_t j = 1; j < points.num; ++j) {
    const ApproxPoint& q = *geozt_vararray_at<ApproxPoint>(&points, j);
    split_segment(w, *geozt_vararray_at<ApproxPoint>(&points, j - 1), q, out);
    append(out, q);
  }
}
