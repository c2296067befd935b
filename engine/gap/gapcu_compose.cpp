// Composition of trim curves with their surface. The trim curve is reduced
// to a parameter-space polyline whose pieces each lie in one Bezier patch;
// the image of a straight piece in a patch is a Bezier curve, found exactly:
// an iso piece by evaluating rows or columns, a diagonal piece by restricting
// the patch to the piece's box and taking its diagonal (Q_k as the sum of
// the binomially weighted points with i + j = k).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gap/gapcu.h"
#include "gap/geoco.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"
#include "scene/scngeom.h"

namespace {

// Largest patch a diagonal piece copies: (du + 1)(dv + 1) values.
constexpr int kPatchValues = 484;
// Halvings of one trim segment while flattening (256 pieces).
constexpr int kFlattenDepth = 8;
constexpr double kPi = 3.14159265358979323846;

// The flattened trim curve with its parameters and break flags.
struct TrimPolyline {
  // The u, v, params and flags arrays run in parallel and must keep equal lengths; push_point adds
  // to all four.
  UvPolyline uv;
  VarArray params;
  VarArray flags;
};

void polyline_init(TrimPolyline* p) {
  geozt_vararray_init(&p->uv.u, sizeof(double));
  geozt_vararray_init(&p->uv.v, sizeof(double));
  geozt_vararray_init(&p->params, sizeof(double));
  geozt_vararray_init(&p->flags, sizeof(std::int32_t));
}

void polyline_free(TrimPolyline* p) {
  geozt_vararray_free(&p->uv.u);
  geozt_vararray_free(&p->uv.v);
  geozt_vararray_free(&p->params);
  geozt_vararray_free(&p->flags);
}

void push_value(VarArray* array, double value) {
  geozt_vararray_reserve(array, 1);
  *geozt_vararray_at<double>(array, array->num++) = value;
}

void push_point(TrimPolyline* p, double u, double v, double t, std::int32_t flag) {
  push_value(&p->uv.u, u);
  push_value(&p->uv.v, v);
  push_value(&p->params, t);
  geozt_vararray_reserve(&p->flags, 1);
  *geozt_vararray_at<std::int32_t>(&p->flags, p->flags.num++) = flag;
}

double at(const VarArray& a, std::uint32_t i) { return *geozt_vararray_at<double>(&a, i); }
std::int32_t flag_at(const VarArray& a, std::uint32_t i) { return *geozt_vararray_at<std::int32_t>(&a, i); }

void report(int code, const char* text) {
  ModuleScope scope(MOD_GAPCU);
  zt_nerror(code, "%s", text);
}

// The flattening constant c of the record's method.
double flatten_constant(const ApproxRecord* approx) {
  // Picks one number from the record that says how fine the trim curve has to be flattened.
  // flatten_tolerance scales it by the surface's knot spacing.
  const double length = approx->constants[0], distance = approx->constants[1];
  const double angle = approx->constants[2];
  // The angle becomes a ratio that can be compared with a distance: 30 degrees give 0.5.
  const double sine = angle > 0.0 ? std::sin(angle * kPi / 180.0) : 0.0;
  switch (approx->method) {
    case ztAPPROX_LENGTH: return length;
    case ztAPPROX_DISTANCE_ANGLE:
      // With both constants positive the stricter one wins.
      if (angle <= 0.0) return distance;
      return distance > 0.0 ? std::min(sine, distance) : sine;
    case ztAPPROX_LDA: {
      // Length alone decides if neither of the shape constants is set.
      if (angle <= 0.0 && distance <= 0.0) return length;
      double best = 0.0;
      bool any_value = false;
      for (const double value : {angle > 0.0 ? sine : 0.0, distance, length}) {
        if (value <= 0.0) continue;
        // With `any` the loosest positive constant is taken, otherwise the strictest. For 0.5, 0.1
        // and 2 that is 2 or 0.1.
        best = !any_value ? value : (approx->any != 0 ? std::max(best, value) : std::min(best, value));
        any_value = true;
      }
      return best;
    }
    case ztAPPROX_CHORD: return approx->constants[0];
    default:
      report(34, "no valid curve approximation technique");
      return 0.0;
  }
}

// Squared flattening tolerance q = (l c)², at least 1e-9.
double flatten_tolerance(const SurfaceEvalRecord* surface, const ApproxRecord* approx) {
  // The widest knot interval in either direction. With 0.5 and a constant of 0.1 the squared
  // tolerance is 0.05² = 0.0025.
  double l = 0.0;
  for (int d = 0; d < 2; ++d)
    for (std::uint32_t i = 0; i + 1 < surface->counts[d]; ++i)
      l = std::max(l, surface->params[d][i + 1] - surface->params[d][i]);
  const double c = flatten_constant(approx);
  // The error does not stop the work: flattening goes on, with 1e-9 as the tolerance if c is zero.
  if (c <= 0.0) report(58, "invalid curve approximation constants");
  return std::max((l * c) * (l * c), 1e-9);
}

// Point i of a parameter-space segment, weight divided out.
void segment_point(const double* const* seg, bool rational, int i, double* u, double* v) {
  const double w = rational ? seg[2][i] : 1.0;
  *u = seg[0][i] / w;
  *v = seg[1][i] / w;
}

// Flatness of one segment: every inner point within sqrt(q) of the chord.
bool segment_flat(const double* const* seg, bool rational, int degree, double q) {
  // The control points are compared with the chord in place of the curve, which needs no
  // evaluation. A segment of degree 1 has no inner points and is flat.
  double u0, v0, un, vn;
  segment_point(seg, rational, 0, &u0, &v0);
  segment_point(seg, rational, degree, &un, &vn);
  const double cu = un - u0, cv = vn - v0, c2 = cu * cu + cv * cv;
  for (int i = 1; i < degree; ++i) {
    double u, v;
    segment_point(seg, rational, i, &u, &v);
    const double du = u - u0, dv = v - v0, e = du * cv - dv * cu;
    double deviation;
    // e is the cross product of the point's offset and the chord, so e² / c2 is the squared
    // distance to the chord's line. A very short chord, or a point practically on its line, is
    // measured from the segment's start instead.
    if (c2 >= 1e-9 && std::fabs(e) >= 1e-9) {
      deviation = e * e / c2;
      // For chords shorter than 1 the deviation is taken relative to the chord's length, which is
      // stricter: an offset of 0.1 from a chord of 0.5 counts as 0.2² = 0.04 and not as 0.01.
      if (c2 < 1.0) deviation /= c2;
    } else {
      deviation = du * du + dv * dv;
    }
    if (deviation > q) return false;
  }
  return true;
}

struct FlattenInput {
  int dimension;
  bool rational;
  int degree;
  // Squared tolerance, compared with squared deviations.
  double q;
};

void emit_start(TrimPolyline* out, const double* const* seg, bool rational, double t, std::int32_t flag) {
  double u, v;
  segment_point(seg, rational, 0, &u, &v);
  push_point(out, u, v, t, flag);
}

// Halves a segment until it is flat or kFlattenDepth is reached, and emits the starts of the
// resulting pieces in parameter order. The caller adds the end of the last segment.
void flatten_segment(const FlattenInput& in, double* const* seg, double s, double e, int depth, std::int32_t flag,
                     TrimPolyline* out) {
  if (depth >= kFlattenDepth || segment_flat(seg, in.rational, in.degree, in.q)) {
    emit_start(out, seg, in.rational, s, flag);
    return;
  }
  double left_values[3][kGeoevMaxDegree + 1], right_values[3][kGeoevMaxDegree + 1];
  double* left[3] = {left_values[0], left_values[1], left_values[2]};
  double* right[3] = {right_values[0], right_values[1], right_values[2]};
  geoev_bezier_halve(seg, in.dimension, static_cast<std::uint16_t>(in.degree), left, right);
  const double mid = 0.5 * (s + e);
  // The left half starts where the whole segment does, so it inherits the flag. The right half
  // starts inside the smooth segment and gets 0.
  flatten_segment(in, left, s, mid, depth + 1, flag, out);
  flatten_segment(in, right, mid, e, depth + 1, 0, out);
}

void flatten_trim_curve(const FlattenInput& in, const double* const* trim, const double* params,
                        std::uint32_t count, TrimPolyline* out) {
  for (std::uint32_t s = 0; s + 1 < count; ++s) {
    double* seg[3];
    for (int c = 0; c < in.dimension; ++c) seg[c] = const_cast<double*>(trim[c]) + std::size_t{s} * in.degree;
    // Starts of segments are flagged 1, apart from the start of the whole curve.
    flatten_segment(in, seg, params[s], params[s + 1], 0, s == 0 ? 0 : 1, out);
  }
  double* last[3];
  // Segments share their end points, so this offset is the last control point of the curve.
  for (int c = 0; c < in.dimension; ++c) last[c] = const_cast<double*>(trim[c]) + std::size_t{count - 1} * in.degree;
  emit_start(out, last, in.rational, params[count - 1], 0);
}

// A curve of degree 1 is a polyline already: its control points become the vertices, and all of
// them are flagged.
void linear_trim_polyline(const double* const* trim, bool rational, const double* params, std::uint32_t count,
                          TrimPolyline* out) {
  for (std::uint32_t i = 0; i < count; ++i) {
    const double* seg[3] = {trim[0] + i, trim[1] + i, rational ? trim[2] + i : nullptr};
    double u, v;
    segment_point(seg, rational, 0, &u, &v);
    push_point(out, u, v, params[i], 1);
  }
}

// Brings the polyline into the surface's range: values within 0.001 are
// snapped, a polyline leaving it farther is clipped.
void range_check(const SurfaceEvalRecord* surface, TrimPolyline* p) {
  const double u0 = surface->params[0][0], u1 = surface->params[0][surface->counts[0] - 1];
  const double v0 = surface->params[1][0], v1 = surface->params[1][surface->counts[1] - 1];
  // The second direction is tried only if the first could be brought into range.
  if (geoco_clamp_params(&p->uv.u, u0, u1) && geoco_clamp_params(&p->uv.v, v0, v1)) return;
  zt_vdebug("compose: trimming loop outside surface parameter range");
  // Parameters and flags are passed along so that they are clipped together with u and v.
  geoco_clip_uv_polyline(&p->uv, u0, u1, v0, v1, &p->params, &p->flags);
}

// A new polyline with a point at every crossing of an interior knot of
// direction d, in segment order.
void insert_knot_crossings(int d, const double* knots, std::uint32_t knot_count, TrimPolyline* p) {
  TrimPolyline out;
  polyline_init(&out);
  const VarArray* coord[2] = {&p->uv.u, &p->uv.v};
  const std::uint32_t n = p->params.num;
  const double* inner_first = knots + 1;
  // One past the last interior knot. With fewer than two knots the range is empty.
  const double* inner_last = knots + (knot_count >= 2 ? knot_count - 1 : 1);
  for (std::uint32_t i = 0; i < n; ++i) {
    const double au = at(p->uv.u, i), av = at(p->uv.v, i), ta = at(p->params, i);
    push_point(&out, au, av, ta, flag_at(p->flags, i));
    if (i + 1 == n) break;
    const double a = at(*coord[d], i), b = at(*coord[d], i + 1);
    const double ao = at(*coord[1 - d], i), bo = at(*coord[1 - d], i + 1), tb = at(p->params, i + 1);
    const double lo = std::min(a, b), hi = std::max(a, b);
    // The two searches keep knots strictly between the piece's ends, so a vertex already on a knot
    // is not doubled. For interior knots 1 and 2, a piece from 1 to 2.5 gets just the crossing at
    // 2. A piece with a == b finds none, which also keeps the division below from being by zero.
    const double* first = std::upper_bound(inner_first, inner_last, lo);
    const double* last = std::lower_bound(first, inner_last, hi);
    const std::ptrdiff_t crossings = last - first;
    for (std::ptrdiff_t k = 0; k < crossings; ++k) {
      // A falling piece meets the knots in reverse order, so they are read from the back.
      const double knot = a < b ? first[k] : last[-1 - k];
      const double w = (knot - a) / (b - a);
      // Rounding must not carry the value past the piece's ends. If both ends are equal the result
      // is exactly that value, so an iso piece stays one under the exact comparisons made later.
      const double other = std::clamp(ao + w * (bo - ao), std::min(ao, bo), std::max(ao, bo));
      const double t = ta + w * (tb - ta);
      // The knot value is stored as it is and not interpolated, so the piece ends exactly on the
      // patch border.
      if (d == 0) push_point(&out, knot, other, t, 1);
      else push_point(&out, other, knot, t, 1);
    }
  }
  // The old arrays are freed before the struct copy takes over the new ones; `out` must not be
  // freed as well.
  polyline_free(p);
  *p = out;
}

double binomial(int n, int k) {
  double r = 1.0;
  // After step i the product is itself a binomial coefficient, so the division leaves no
  // remainder. For n = 5 and k = 2 it goes 4, then 4 * 5 / 2 = 10.
  for (int i = 1; i <= k; ++i) r = r * (n - k + i) / i;
  return r;
}

// Out: the iso piece with u fixed (direction 1: the v-direction curve) or v
// fixed (direction 0), cut to [lo, hi] of the running coordinate.
void iso_piece(const double* const* patch, int n, std::uint32_t row_stride, const std::uint16_t deg[2], int running,
              double fixed, double from, double to, int m, double* const* out) {
  // The running direction keeps its control points, and the fixed direction is evaluated away,
  // which leaves a curve of degree dr.
  const int dr = deg[running], df = deg[1 - running];
  const int step_running = running == 0 ? 1 : static_cast<int>(row_stride);
  const int step_fixed = running == 0 ? static_cast<int>(row_stride) : 1;
  for (int c = 0; c < n; ++c) {
    for (int k = 0; k <= dr; ++k) {
      const double* line = patch[c] + k * step_running;
      // On a patch border the control points are the curve's own, so they are copied without
      // evaluation.
      if (fixed == 0.0) out[c][k] = line[0];
      else if (fixed == 1.0) out[c][k] = line[df * step_fixed];
      else out[c][k] = geoev_bernstein(fixed, line, static_cast<std::uint16_t>(df), step_fixed);
    }
  }
  const double lo = std::min(from, to), hi = std::max(from, to);
  const auto d = static_cast<std::uint16_t>(dr);
  if (lo > 0.0) geoev_bezier_right(out, n, d, lo, out);
  // After the first cut the curve covers [lo, 1], so hi is converted to that range. A piece that
  // has shrunk to the end 1 uses 0.
  if (hi < 1.0) geoev_bezier_left(out, n, d, lo < 1.0 ? (hi - lo) / (1.0 - lo) : 0.0, out);
  // The cuts yield a curve with rising parameter, so a piece that runs downwards is turned round.
  if (to < from) geoev_bezier_reverse(out, n, d);
  // Composed pieces share one degree m, as the control points are stored at a fixed stride.
  // Raising the degree does not change the curve.
  if (dr < m) geoev_bezier_elevate(out, n, d, static_cast<std::uint16_t>(m));
}

// Applies a one-dimensional cut to every row (direction 0) or column (1).
template <typename Cut>
void for_each_line(double* const* patch, int n, const std::uint16_t deg[2], int direction, Cut cut) {
  // Each line is copied out, cut in place and written back, so one-dimensional Bezier routines
  // serve both directions. The patch is packed with u fastest, deg[0] + 1 values to a row.
  const int count = deg[1 - direction] + 1, length = deg[direction] + 1;
  const int along = direction == 0 ? 1 : deg[0] + 1, across = direction == 0 ? deg[0] + 1 : 1;
  double line[kGeoevMaxDegree + 1];
  double* lines[1] = {line};
  for (int c = 0; c < n; ++c) {
    for (int j = 0; j < count; ++j) {
      double* base = patch[c] + j * across;
      for (int k = 0; k < length; ++k) line[k] = base[k * along];
      cut(lines, static_cast<std::uint16_t>(deg[direction]));
      for (int k = 0; k < length; ++k) base[k * along] = line[k];
    }
  }
}

void patch_restrict(double* const* patch, int n, const std::uint16_t deg[2], const double lo[2],
                    const double hi[2]) {
  // Cuts the patch in place to the box lo..hi. The second cut is relative to what the first one
  // left: from 0.2 to 0.6 it keeps the lower half.
  for (int d = 0; d < 2; ++d) {
    if (lo[d] > 0.0) gapcu_patch_keep_above(patch, n, deg, d, lo[d]);
    if (hi[d] < 1.0) gapcu_patch_keep_below(patch, n, deg, d, lo[d] < 1.0 ? (hi[d] - lo[d]) / (1.0 - lo[d]) : 0.0);
  }
}

// Out: the diagonal of a restricted patch (u fastest), degree du + dv.
void patch_diagonal(const double* const* patch, int n, const std::uint16_t deg[2], bool same_sense,
                    double* const* out) {
  // Follows the corner-to-corner line of the patch, where both parameters move together, and
  // yields a curve in rising v.
  const int du = deg[0], dv = deg[1], m = du + dv;
  for (int c = 0; c < n; ++c) {
    for (int k = 0; k <= m; ++k) {
      double sum = 0.0;
      // The limits keep j = k - i within 0..dv.
      for (int i = std::max(0, k - dv); i <= std::min(du, k); ++i) {
        // If u falls while v rises, the columns are read mirrored.
        const int j = k - i, column = same_sense ? i : du - i;
        // For du = 2, dv = 1 and k = 1 the weights are 1 and 2, divided by binomial(3, 1) = 3, so
        // the point is a true average.
        sum += binomial(du, i) * binomial(dv, j) * patch[c][j * (du + 1) + column];
      }
      out[c][k] = sum / binomial(m, k);
    }
  }
}

void diagonal_piece(const double* const* patch, int n, std::uint32_t row_stride, const std::uint16_t deg[2],
                    const double s[2], const double r[2], double* const* out) {
  // Restricting works in place, so the patch is copied and packed first to leave the surface
  // alone. The patch may have at most kPatchValues points.
  double copy_values[4][kPatchValues];
  double* copy[4] = {copy_values[0], copy_values[1], copy_values[2], copy_values[3]};
  for (int c = 0; c < n; ++c)
    for (int j = 0; j <= deg[1]; ++j)
      for (int i = 0; i <= deg[0]; ++i) copy[c][j * (deg[0] + 1) + i] = patch[c][j * row_stride + i];
  const double lo[2] = {std::min(s[0], s[1]), std::min(r[0], r[1])};
  const double hi[2] = {std::max(s[0], s[1]), std::max(r[0], r[1])};
  patch_restrict(copy, n, deg, lo, hi);
  // Says whether u and v change in the same direction along the piece.
  const bool same_sense = (s[1] - s[0]) * (r[1] - r[0]) > 0.0;
  patch_diagonal(copy, n, deg, same_sense, out);
  // patch_diagonal runs in rising v, so a piece with falling v has to be reversed.
  if (r[1] < r[0]) geoev_bezier_reverse(out, n, static_cast<std::uint16_t>(deg[0] + deg[1]));
}

void compose_pieces(const SurfaceEvalRecord* surface, const TrimPolyline& p, int m, ComposedCurve* out) {
  const int n = out->coord_count;
  const std::uint16_t* deg = surface->degree;
  // Control points in one u row of the whole surface, where neighbouring patches share their
  // border points.
  const std::uint32_t row_stride = (surface->counts[0] - 1) * deg[0] + 1;
  std::uint32_t seg[2] = {0, 0};
  for (std::uint32_t piece = 0; piece + 1 < p.params.num; ++piece) {
    const double ua = at(p.uv.u, piece), ub = at(p.uv.u, piece + 1);
    const double va = at(p.uv.v, piece), vb = at(p.uv.v, piece + 1);
    double local, scale;
    // The middle of the piece picks the patch, because an end may lie on a knot that belongs to
    // two patches. This needs the knot crossings to have been inserted already.
    zt_geoev_find_seg(0.5 * (ua + ub), surface->params[0], surface->counts[0], &seg[0], &local, &scale);
    zt_geoev_find_seg(0.5 * (va + vb), surface->params[1], surface->counts[1], &seg[1], &local, &scale);
    const double* pu = surface->params[0] + seg[0];
    const double* pv = surface->params[1] + seg[1];
    // The piece's ends as fractions of the patch, so an end on a knot becomes exactly 0 or 1.
    const double s[2] = {(ua - pu[0]) / (pu[1] - pu[0]), (ub - pu[0]) / (pu[1] - pu[0])};
    const double r[2] = {(va - pv[0]) / (pv[1] - pv[0]), (vb - pv[0]) / (pv[1] - pv[0])};
    const double* patch[4];
    double* target[4];
    const std::size_t offset = std::size_t{seg[1]} * deg[1] * row_stride + std::size_t{seg[0]} * deg[0];
    for (int c = 0; c < n; ++c) {
      patch[c] = surface->coords[c] + offset;
      // Pieces overlap by one control point: the end of one is the start of the next.
      target[c] = out->coords[c] + std::size_t{piece} * m;
    }
    // A constant u means the piece runs along v, so direction 1 is passed. A piece that is a
    // single point also takes this branch.
    if (s[0] == s[1]) iso_piece(patch, n, row_stride, deg, 1, s[0], r[0], r[1], m, target);
    else if (r[0] == r[1]) iso_piece(patch, n, row_stride, deg, 0, r[0], s[0], s[1], m, target);
    else diagonal_piece(patch, n, row_stride, deg, s, r, target);
  }
}

// Creates the record and its empty lists; the caller still has to allocate the coordinate arrays.
ComposedCurve* new_composed(int coord_count) {
  auto* curve = static_cast<ComposedCurve*>(zt_mem_int_allocate("", 0, sizeof(ComposedCurve)));
  curve->coord_count = static_cast<std::uint16_t>(coord_count);
  geozt_vararray_init(&curve->params, sizeof(double));
  geozt_vararray_init(&curve->flags, sizeof(std::int32_t));
  return curve;
}

}  // namespace

// Cuts the patch in place to [x, 1] of the given direction; what is left is parametrised from 0 to
// 1 again.
void gapcu_patch_keep_above(double* const* patch, int n, const std::uint16_t degrees[2], int direction, double x) {
  for_each_line(patch, n, degrees, direction,
                [x](double* const* line, std::uint16_t d) { geoev_bezier_right(line, 1, d, x, line); });
}

// Cuts the patch in place to [0, x] of the given direction.
void gapcu_patch_keep_below(double* const* patch, int n, const std::uint16_t degrees[2], int direction, double x) {
  for_each_line(patch, n, degrees, direction,
                [x](double* const* line, std::uint16_t d) { geoev_bezier_left(line, 1, d, x, line); });
}

// Splits a packed patch, u fastest, at the middle of one direction. A line is read completely
// before its halves are written to the same positions, so one of the outputs may be the input
// patch.
void gapcu_halve_patch(const double* const* patch, int n, const std::uint16_t degrees[2], int direction,
                       double* const* first, double* const* second) {
  const int count = degrees[1 - direction] + 1, length = degrees[direction] + 1;
  const int along = direction == 0 ? 1 : degrees[0] + 1, across = direction == 0 ? degrees[0] + 1 : 1;
  double line[kGeoevMaxDegree + 1], left[kGeoevMaxDegree + 1], right[kGeoevMaxDegree + 1];
  double* in[1] = {line};
  double* l[1] = {left};
  double* r[1] = {right};
  for (int c = 0; c < n; ++c) {
    for (int j = 0; j < count; ++j) {
      for (int k = 0; k < length; ++k) line[k] = patch[c][j * across + k * along];
      geoev_bezier_halve(in, 1, static_cast<std::uint16_t>(degrees[direction]), l, r);
      for (int k = 0; k < length; ++k) {
        first[c][j * across + k * along] = left[k];
        second[c][j * across + k * along] = right[k];
      }
    }
  }
}

// Turns the trim curve into Bezier pieces in object space, with parameters still those of the trim
// curve. The caller frees the result with gapcu_free_composed_curve and gets the common degree of
// the pieces in *degree.
ComposedCurve* gapcu_compose_trim_curve(const SurfaceEvalRecord* surface, const double* const* trim,
                                        int trim_dimension, std::uint16_t trim_degree, const double* trim_params,
                                        std::uint32_t trim_count, const ApproxRecord* approx,
                                        std::uint16_t* degree) {
  const bool rational = trim_dimension == 3;
  TrimPolyline p;
  polyline_init(&p);
  // A linear curve needs no flattening, so its approximation constants are not examined here.
  if (trim_degree <= 1) {
    linear_trim_polyline(trim, rational, trim_params, trim_count, &p);
  } else {
    const FlattenInput in{trim_dimension, rational, trim_degree, flatten_tolerance(surface, approx)};
    flatten_trim_curve(in, trim, trim_params, trim_count, &p);
  }
  range_check(surface, &p);
  // The second pass works on the result of the first. Afterwards no piece crosses an interior knot
  // line, as compose_pieces requires.
  for (int d = 0; d < 2; ++d) insert_knot_crossings(d, surface->params[d], surface->counts[d], &p);
  bool diagonal = false;
  for (std::uint32_t i = 0; i + 1 < p.params.num && !diagonal; ++i)
    diagonal = at(p.uv.u, i) != at(p.uv.u, i + 1) && at(p.uv.v, i) != at(p.uv.v, i + 1);
  const std::uint16_t* deg = surface->degree;
  // One diagonal piece is enough to raise the degree of the entire curve. On a bicubic surface
  // that means 6 instead of 3.
  const int m = diagonal ? deg[0] + deg[1] : std::max(deg[0], deg[1]);
  ComposedCurve* out = new_composed(surface->rational != 0 ? 4 : 3);
  const std::uint32_t points = p.params.num;
  // Zero or one point leaves no piece to compose, and the subtraction must not wrap at zero.
  const std::size_t values = points >= 1 ? std::size_t{points - 1} * m + 1 : 0;
  for (int c = 0; c < out->coord_count; ++c)
    out->coords[c] = static_cast<double*>(zt_mem_int_allocate("", 0, sizeof(double) * std::max<std::size_t>(values, 1)));
  if (points >= 2) compose_pieces(surface, p, m, out);
  // The curve takes over these two arrays, so u and v are freed singly and polyline_free is not
  // used.
  out->params = p.params;
  out->flags = p.flags;
  geozt_vararray_free(&p.uv.u);
  geozt_vararray_free(&p.uv.v);
  *degree = static_cast<std::uint16_t>(m);
  return out;
}

// Gives a space curve the same form as a composed trim curve, so that one subdivision serves both.
// The data is copied, and the result does not depend on the input arrays.
ComposedCurve* gapcu_copy_space_curve(const double* const* coords, int dimension, std::uint16_t degree,
                                      const double* params, std::uint32_t count, std::uint16_t* out_degree) {
  ComposedCurve* out = new_composed(dimension);
  // Needs a count of at least 1, because the unsigned subtraction would wrap.
  const std::size_t values = std::size_t{count - 1} * degree + 1;
  for (int c = 0; c < dimension; ++c) {
    out->coords[c] = static_cast<double*>(zt_mem_int_allocate("", 0, sizeof(double) * values));
    std::memcpy(out->coords[c], coords[c], sizeof(double) * values);
  }
  geozt_vararray_reserve(&out->params, count);
  geozt_vararray_reserve(&out->flags, count);
  std::memcpy(out->params.ar, params, sizeof(double) * count);
  // All joints are marked, so that smooth_run_length tests them for bends.
  for (std::uint32_t i = 0; i < count; ++i) *geozt_vararray_at<std::int32_t>(&out->flags, i) = 1;
  // The lists were filled directly, so their lengths are set by hand.
  out->params.num = out->flags.num = count;
  *out_degree = degree;
  return out;
}

// Releases the coordinates, both lists and the record itself; null is accepted and does nothing.
void gapcu_free_composed_curve(ComposedCurve* curve) {
  if (curve == nullptr) return;
  for (double* coords : curve->coords) zt_mem_int_release("", 0, coords);
  geozt_vararray_free(&curve->params);
  geozt_vararray_free(&curve->flags);
  zt_mem_int_release("", 0, curve);
}
