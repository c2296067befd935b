// Merged edge approximation: both sides of a connection are measured by arc
// length (adaptive Romberg integration of the curve's speed on its
// surface), their point positions are united into one list of arc lengths,
// and both polylines get one point per merged arc length, found by
// safeguarded Newton inversion of the cubic Hermite arc-length interpolant.
// Both sides are rewritten in copies and replaced together, so that a merge
// that fails leaves neither side half-merged.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gap/gapad.h"
#include "gap/geoco.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"

namespace {

// Flatness and integration tolerances are relative, so they hold at any model scale.
constexpr double kFlatness = 1e-6;
// A starting half has depth 1 and an interval is still halved at depth 6, so the finest pieces
// have depth 7. That is 1/128 of the range, and a table has at most 129 entries.
constexpr int kMaxDepth = 6;
constexpr double kIntegrationTolerance = 1e-6;
constexpr std::uint32_t kTableStep = 1024;
// This gap is absolute, in units of arc length, while kMergedGap below is a fraction of the common
// length. With a length of 10, positions of one side must lie more than 1e-4 apart, and merged
// ones more than 1e-5.
constexpr double kPositionGap = 1e-4;
constexpr double kMergedGap = 1e-6;
// Measured as a fraction of one table segment, not in curve parameter or arc length.
constexpr double kNewtonStep = 1e-6;
constexpr int kNewtonIterations = 100;
constexpr double kFoldLength = 1e-9;

ApproxPoint* point(const VarArray* points, std::uint32_t i) { return geozt_vararray_at<ApproxPoint>(points, i); }
ArcLengthEntry* entry(const VarArray* table, std::uint32_t i) { return geozt_vararray_at<ArcLengthEntry>(table, i); }
double* value(const VarArray* list, std::uint32_t i) { return geozt_vararray_at<double>(list, i); }

void append_value(VarArray* list, double x) {
  // The reserve may move the storage, so pointers into the list taken before this call must not be
  // used after it.
  geozt_vararray_reserve(list, 1);
  *value(list, list->num++) = x;
}

void curve_uv(const MergeSide* side, double t, double uv[2]) {
  std::uint32_t segment = 0;
  const CurveEvalRecord& r = side->curve;
  geoev_eval_curve2d(t, uv, r.coords, r.rational, r.degree, r.params, r.count, &segment);
}

void surface_point(const MergeSide* side, const double uv[2], double out[3]) {
  std::uint32_t segment[2] = {0, 0};
  const SurfaceEvalRecord& s = side->surface;
  geoev_eval_surface(uv, out, s.coords, s.rational, s.degree, s.params, s.counts, segment);
}

// --- Arc-length tables ---

struct Interval {
  // The interval starts at a and is h wide. The curve speeds at its two ends travel with it, so
  // that halving costs one new speed evaluation instead of three.
  double a, h, fa, fb;
  int depth;
};

// Arc length is zero at the start of the connection, which is the last table entry when the range
// runs towards smaller t. The total therefore stands at either end of the table, and the larger
// value is taken.
double total_length(const MergeSide* side) {
  const VarArray& t = side->table;
  return std::max(entry(&t, 0)->s, entry(&t, t.num - 1)->s);
}

// Bernstein cubic of the Hermite interpolant on one table segment.
void hermite_controls(const ArcLengthEntry& e0, const ArcLengthEntry& e1, double shift, double c[4]) {
  // The inner controls lie a third of the segment along the end tangents. For t from 0 to 3, s
  // from 0 to 6 and speed 2 at both ends, the controls are 0, 2, 4, 6, which is a straight line.
  // Subtracting shift turns the search for arc length s into a search for a root.
  const double d = e1.t - e0.t;
  c[0] = e0.s - shift;
  c[1] = e0.s + d * e0.speed / 3 - shift;
  c[2] = e1.s - d * e1.speed / 3 - shift;
  c[3] = e1.s - shift;
}

// De Casteljau's scheme, which yields the derivative from its last two intermediate values. The
// derivative is by the segment fraction x, not by the curve parameter.
void cubic(const double c[4], double x, double* f, double* df) {
  const double y = 1 - x;
  const double b0 = y * c[0] + x * c[1], b1 = y * c[1] + x * c[2], b2 = y * c[2] + x * c[3];
  const double d0 = y * b0 + x * b1, d1 = y * b1 + x * b2;
  *f = y * d0 + x * d1;
  *df = 3 * (d1 - d0);
}

// The table segment holding t, by bisection.
std::uint32_t segment_of_t(const VarArray* table, double t) {
  // The table needs at least two entries, since callers read entry lo + 1. A t outside the table
  // gives the first or the last segment, whose cubic is then extrapolated.
  std::uint32_t lo = 0, hi = table->num - 1;
  while (hi - lo > 1) {
    const std::uint32_t mid = (lo + hi) / 2;
    (entry(table, mid)->t <= t ? lo : hi) = mid;
  }
  return lo;
}

double arc_length_at(const VarArray* table, double t) {
  const std::uint32_t k = segment_of_t(table, t);
  const ArcLengthEntry& e0 = *entry(table, k);
  const ArcLengthEntry& e1 = *entry(table, k + 1);
  double c[4], f, df;
  hermite_controls(e0, e1, 0.0, c);
  const double d = e1.t - e0.t;
  // A range of zero width gives table segments with equal parameters. The fraction is set to 0
  // there to avoid dividing by zero.
  cubic(c, d != 0.0 ? (t - e0.t) / d : 0.0, &f, &df);
  return f;
}

// --- Preparing a side ---

ApproxPoint parameter_point(double t) {
  ApproxPoint p{};
  p.t = t;
  p.t_valid = 1;
  return p;
}

// The reserve may move the array, so p must not refer to a point inside it. Indices at or after
// the insertion shift by one, and the side's first and in_range are not adjusted here, which is
// why find_range runs again after insertions.
void insert_point(VarArray* points, std::uint32_t at, const ApproxPoint& p) {
  geozt_vararray_reserve(points, 1);
  auto* base = static_cast<ApproxPoint*>(points->ar);
  std::memmove(base + at + 1, base + at, sizeof(ApproxPoint) * (points->num - at));
  base[at] = p;
  ++points->num;
}

// Both bounds are inclusive, and the scan relies on points in ascending t. When nothing lies in
// the range, first is the place where a point of the range would have to be inserted.
void find_range(MergeSide* side, double lo, double hi) {
  const VarArray* points = &side->work;
  std::uint32_t first = 0;
  while (first < points->num && point(points, first)->t < lo) ++first;
  std::uint32_t end = first;
  while (end < points->num && point(points, end)->t <= hi) ++end;
  side->first = first;
  side->in_range = end - first;
}

double range_lo(const MergeSide* side) { return std::min(side->range[0], side->range[1]); }
double range_hi(const MergeSide* side) { return std::max(side->range[0], side->range[1]); }

// --- Placing the merged points ---

bool fail_inversion(int code) {
  // Reports the two ways an inversion can fail, and returns false so that InverseInterpolate can
  // pass it on as its result 0.
  ModuleScope scope(MOD_GAPAD);
  if (code == 41) zt_nerror(41, "no root for inverse interpolation");
  if (code == 42) zt_nerror(42, "too many iterations for inverse interpolation");
  return false;
}

// Points carry whatever is known so far: t alone after a split, or position as well. The missing
// stages are filled in the order t, uv, xyz. A point with a valid position is left as it is, so
// the positions shared by both sides survive this step.
int complete_points(MergeSide* side) {
  for (std::uint32_t i = 0; i < side->work.num; ++i) {
    ApproxPoint* p = point(&side->work, i);
    if (p->xyz_valid) continue;
    if (!p->uv_valid) {
      if (!p->t_valid) {
        zt_nerror(43, "Insufficient information for point in curve approximation");
        return 0;
      }
      double uv[2];
      curve_uv(side, p->t, uv);
      p->u = uv[0], p->v = uv[1], p->uv_valid = 1;
    }
    const double uv[2] = {p->u, p->v};
    double xyz[3];
    surface_point(side, uv, xyz);
    p->x = xyz[0], p->y = xyz[1], p->z = xyz[2], p->xyz_valid = 1;
  }
  return 1;
}

void clip_to_surface(MergeSide* side) {
  const SurfaceEvalRecord& s = side->surface;
  // Without parameter lists there are no bounds to clip to, and the polyline stays as it is.
  if (s.params[0] == nullptr || s.params[1] == nullptr || s.counts[0] == 0 || s.counts[1] == 0) return;
  geoco_clip_polyline(&side->work, s.params[0][0], s.params[0][s.counts[0] - 1], s.params[1][0],
                      s.params[1][s.counts[1] - 1], 0);
}

// --- Fetching a side ---

const SceneBasis* curve_basis(const ObjectApproxContext* c, const SceneCurve& curve) {
  if (c->bases == nullptr || curve.basis < 0 || curve.basis >= c->bases->bases) return nullptr;
  return &c->bases->basis[curve.basis];
}

enum class Fetch { kOk, kMissing, kInvalid };

// The polyline of the side's curve, checked against the object's faces and
// the face's curves (scene connections are not trusted).
Fetch fetch_side(std::uint32_t count, ObjectApproxContext* contexts, const FaceConnection* c, int s,
                 MergeSide* side) {
  const std::uint32_t index = gapad_find_context(count, contexts, c->instance[s]);
  if (index == ~std::uint32_t{0}) return Fetch::kMissing;
  ObjectApproxContext* context = &contexts[index];
  const std::int32_t f = c->surface[s];
  const std::int32_t k = c->curve[s];
  // These checks must come before the face and its polylines are indexed, because f and k come
  // straight from the scene.
  if (context->faces == nullptr || context->polylines == nullptr || f < 0 ||
      std::uint32_t(f) >= gapzt_object_items(context))
    return Fetch::kInvalid;
  const ztFace& face = context->faces[f];
  if (face.surfaces <= 0 || k < face.first_curve || k >= face.first_curve + face.curves) return Fetch::kInvalid;
  // The curves' polylines start at index 4 if the face's first curve has a nonzero type, otherwise
  // at 0. With first_curve 10 and k 12, the polyline is number 6 or number 2.
  const bool sides = face.curves == 0 || context->curves[face.first_curve].type != 0;
  const std::uint32_t p = std::uint32_t(k - face.first_curve) + (sides ? 4 : 0);
  if (context->polylines[f] == nullptr || p >= context->polyline_counts[f]) return Fetch::kInvalid;
  // This points into the context's own storage. The merge works on a copy of it, and commit writes
  // back through this pointer.
  side->points = &context->polylines[f][p].points;
  gapcu_init_surface_eval(&side->surface, &context->surfaces[face.first_surface], context->surface_scalars,
                          context->converted_surfaces ? context->converted_surfaces[face.first_surface] : nullptr);
  const SceneCurve& curve = context->curves[k];
  gapcu_init_curve_eval(&side->curve, k, &curve, context->curve_scalars, curve_basis(context, curve),
                        context->specials ? context->specials + curve.first_specpoint : nullptr,
                        context->converted_curves ? context->converted_curves[k] : nullptr, nullptr);
  side->flagged = context->curve_merge_flags != nullptr && context->curve_merge_flags[k] != 0;
  return Fetch::kOk;
}

bool valid_side(const MergeSide* side) {
  const VarArray* points = side->points;
  if (points->num == 0) return false;
  const ApproxPoint* first = point(points, 0);
  const ApproxPoint* last = point(points, points->num - 1);
  if (!first->t_valid || !last->t_valid) return false;
  // The range has to touch the parameter span of the polyline. It may still stick out at one end
  // or both.
  return range_hi(side) >= first->t && range_lo(side) <= last->t;
}

void copy_points(MergeSide* side) {
  geozt_vararray_init(&side->work, sizeof(ApproxPoint));
  geozt_vararray_reserve(&side->work, side->points->num);
  std::memcpy(side->work.ar, side->points->ar, sizeof(ApproxPoint) * side->points->num);
  side->work.num = side->points->num;
}

void commit(MergeSide* side) {
  // The old storage goes first, then the working array's storage is handed over by plain struct
  // assignment. Clearing work afterwards leaves one owner, so the later release does not free the
  // points now held by the context.
  geozt_vararray_free(side->points);
  *side->points = side->work;
  geozt_vararray_shrink(side->points);
  side->work = VarArray{};
}

void release(MergeSide* side) {
  geozt_vararray_free(&side->work);
  geozt_vararray_free(&side->table);
}

// Steps 3-8 on the working copies. Result: 1, 0 on failure, -1 for an
// empty merged list (nothing to change).
int merge_sides(MergeSide sides[2], const double* start, const double* end) {
  for (int s = 0; s < 2; ++s) {
    // The table has to exist before positions are measured, and the split has to follow the copy,
    // since it inserts into work. An early return leaves the tables and working copies to the
    // caller's release.
    if (!gapad_arc_length_table(&sides[s], sides[s].range[0], sides[s].range[1])) return 0;
    gapad_split_polyline_at_range(&sides[s]);
  }
  // The shorter side sets the common length, so that no merged position lies beyond the end of
  // either table.
  const double length = std::min(total_length(&sides[0]), total_length(&sides[1]));
  VarArray positions[2], merged;
  for (VarArray& p : positions) geozt_vararray_init(&p, sizeof(double));
  geozt_vararray_init(&merged, sizeof(double));
  int result = gapad_arc_length_positions(&sides[0], length, &positions[0]) &&
               gapad_arc_length_positions(&sides[1], length, &positions[1]);
  if (result) {
    gapad_merge_arc_length_positions(&positions[0], &positions[1], length, &merged);
    if (merged.num == 0) result = -1;
  }
  double ends[2][3];
  // Missing end positions are taken from side 0's curve. This must happen before the points are
  // placed, because placing may change the range.
  if (result == 1 && (start == nullptr || end == nullptr)) {
    for (int e = 0; e < 2; ++e) {
      double uv[2];
      curve_uv(&sides[0], sides[0].range[e], uv);
      surface_point(&sides[0], uv, ends[e]);
    }
    start = start ? start : ends[0];
    end = end ? end : ends[1];
  }
  if (result == 1) {
    const double* list = value(&merged, 0);
    // Side 0 goes first because side 1 copies its interior positions from side 0's finished
    // points. This gives both polylines the same positions along the connection.
    result = gapad_place_merged_points(&sides[0], list, merged.num, nullptr, start, end) &&
             gapad_place_merged_points(&sides[1], list, merged.num, &sides[0], start, end);
  }
  for (int s = 0; result == 1 && s < 2; ++s) {
    result = complete_points(&sides[s]);
    if (result) {
      // Completion comes first because the fold test compares positions, also those of points
      // outside the merged range.
      gapad_remove_folded_points(&sides[s].work);
      clip_to_surface(&sides[s]);
    }
  }
  for (VarArray& p : positions) geozt_vararray_free(&p);
  geozt_vararray_free(&merged);
  return result;
}

}  // namespace

// Chain rule: the velocity in space is su * du/dt + sv * dv/dt, and its length is the speed.
// Integrated over t, it gives arc length on the surface rather than in the parameter plane.
double gapad_curve_speed(const MergeSide* side, double t) {
  const CurveEvalRecord& r = side->curve;
  double uv[2], d1[2];
  std::uint32_t segment = 0;
  geoev_eval_curve2d(t, uv, r.coords, r.rational, r.degree, r.params, r.count, &segment);
  geoev_eval_curve2d_derivs(t, d1, nullptr, r.coords, r.rational, r.degree, r.params, r.count, &segment);
  const SurfaceEvalRecord& s = side->surface;
  double su[3], sv[3];
  std::uint32_t segments[2] = {0, 0};
  geoev_eval_surface_derivs(uv, nullptr, su, nullptr, sv, nullptr, nullptr, s.coords, s.rational, s.degree, s.params,
                            s.counts, segments);
  const double v[3] = {su[0] * d1[0] + sv[0] * d1[1], su[1] * d1[0] + sv[1] * d1[1], su[2] * d1[0] + sv[2] * d1[1]};
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Integrates the speed from a to b, reusing the three values the caller already has. Trapezoid
// sums have an error that is a series in the squared step, so the sums are treated as a function
// of that square and extrapolated to zero. Result 1 does not promise the tolerance: if the last
// round misses it, that round's estimate is returned.
int RichardsonExtrapolate(const MergeSide* side, double a, double b, double fa, double fb, double fm,
                          double tolerance, double* result) {
  // Trapezoid sums for 1, 2, 3, 4, 6, 8, 12, 16, 24, 32 sub-intervals; each
  // from the fourth on refines the sum with half as many.
  static constexpr int kIntervals[10] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32};
  const double h = b - a;
  double sums[10], steps[10];
  sums[0] = h * (fa + fb) / 2;
  sums[1] = h / 2 * (fa / 2 + fm + fb / 2);
  sums[2] = h / 3 * (fa / 2 + gapad_curve_speed(side, a + h / 3) + gapad_curve_speed(side, b - h / 3) + fb / 2);
  // Squares of the relative step width. The factor h is left out because scaling the abscissas
  // does not change the value at 0.
  for (int i = 0; i < 10; ++i) steps[i] = 1.0 / (double(kIntervals[i]) * kIntervals[i]);
  double extrapolated = sums[2];
  for (int i = 3; i < 10; ++i) {
    const int n = kIntervals[i] / 2;
    const int half = i - 2;  // the sum with n sub-intervals
    double mids = 0;
    for (int k = 0; k < n; ++k) mids += gapad_curve_speed(side, a + (k + 0.5) * h / n);
    // Halving the coarser sum accounts for the halved step, and the new midpoints are added with
    // weight h / (2 * n). For i = 4 there are 6 sub-intervals: n is 3, half is 2, and the sum with
    // 3 sub-intervals gets three midpoints.
    sums[i] = sums[half] / 2 + h / (2 * n) * mids;
    if (i < 4) continue;
    // Neville's scheme on the latest five sums, extrapolated to step 0.
    double p[5];
    const double* x = steps + i - 4;
    std::copy(sums + i - 4, sums + i + 1, p);
    double previous = 0;
    for (int m = 1; m < 5; ++m) {
      for (int k = 0; k + m < 5; ++k) {
        if (x[k] == x[k + m]) {
          ModuleScope scope(MOD_GAPAD);
          zt_nerror(40, "two identical abscissas in Richardson extrapolation");
          return 0;
        }
        p[k] = (-x[k + m] * p[k] + x[k] * p[k + 1]) / (x[k] - x[k + m]);
      }
      // After the third pass p[1] is the estimate from the latest four sums. Its distance from the
      // five-sum estimate serves as the error measure.
      if (m == 3) previous = p[1];
    }
    extrapolated = p[0];
    if (std::fabs(extrapolated) * tolerance > std::fabs(extrapolated - previous)) break;
  }
  *result = extrapolated;
  return 1;
}

int gapad_arc_length_table(MergeSide* side, double t0, double t1) {
  const double lo = std::min(t0, t1), hi = std::max(t0, t1);
  // The end is pulled in by a billionth of the range, so the last speed is taken just before hi
  // rather than on it.
  const double length = (hi - (hi - lo) * 1e-9) - lo;
  VarArray* table = &side->table;
  geozt_vararray_init(table, sizeof(ArcLengthEntry));
  geozt_vararray_reserve(table, kTableStep);
  *entry(table, table->num++) = ArcLengthEntry{lo, 0.0, gapad_curve_speed(side, lo)};
  Interval stack[2 * (kMaxDepth + 2)];
  int top = 0;
  const double f_lo = entry(table, 0)->speed;
  const double f_mid = gapad_curve_speed(side, lo + length / 2);
  const double f_hi = gapad_curve_speed(side, lo + length);
  // The right half is pushed first so that the left one is popped first. Intervals are thus
  // finished in ascending t, which the running sum s and the sorted table depend on.
  stack[top++] = Interval{lo + length / 2, length / 2, f_mid, f_hi, 1};
  stack[top++] = Interval{lo, length / 2, f_lo, f_mid, 1};
  double s = 0;
  while (top > 0) {
    Interval iv = stack[--top];
    double fm = gapad_curve_speed(side, iv.a + iv.h / 2);
    // Splits while the middle speed differs from the mean of the end speeds by more than the
    // relative tolerance. With speeds 1, 1.5, 2 the left side is 0 and the interval is accepted.
    // Zero speed throughout is accepted too, since the comparison is strict.
    while (std::fabs(2 * fm - iv.fa - iv.fb) > kFlatness * std::fabs(2 * fm + iv.fa + iv.fb) && iv.depth <= kMaxDepth) {
      stack[top++] = Interval{iv.a + iv.h / 2, iv.h / 2, fm, iv.fb, iv.depth + 1};
      iv = Interval{iv.a, iv.h / 2, iv.fa, fm, iv.depth + 1};
      fm = gapad_curve_speed(side, iv.a + iv.h / 2);
    }
    double piece = 0;
    if (!RichardsonExtrapolate(side, iv.a, iv.a + iv.h, iv.fa, iv.fb, fm, kIntegrationTolerance, &piece)) return 0;
    s += piece;
    if (table->num == table->size) geozt_vararray_reserve(table, kTableStep);
    *entry(table, table->num++) = ArcLengthEntry{iv.a + iv.h, s, iv.fb};
  }
  // For a range towards smaller t, arc length is counted from the other end. Entries stay in
  // ascending t, so s now falls along the table and the speed must change sign to remain its
  // derivative. With a total of 5, an entry at 2 becomes 3.
  if (t1 <= t0) {
    for (std::uint32_t i = 0; i < table->num; ++i) {
      ArcLengthEntry* e = entry(table, i);
      e->s = s - e->s;
      e->speed = -e->speed;
    }
  }
  geozt_vararray_shrink(table);
  return 1;
}

// Leaves at least two points in the range, so that placing has a first and a last point to reuse.
// Two or more existing points are enough even if they miss the bounds, because placing moves the
// outer ones.
void gapad_split_polyline_at_range(MergeSide* side) {
  const double lo = range_lo(side), hi = range_hi(side);
  VarArray* points = &side->work;
  find_range(side, lo, hi);
  if (side->in_range == 0) {
    // Both go in at the same index, so the high end is inserted first and pushed up by the low
    // one.
    insert_point(points, side->first, parameter_point(hi));
    insert_point(points, side->first, parameter_point(lo));
  } else if (side->in_range == 1) {
    const std::uint32_t q = side->first;
    const double t = point(points, q)->t;
    // The single point serves as the low end if it starts the polyline or lies exactly on lo. As
    // the polyline's last point or exactly on hi, it serves as the high end, and otherwise both
    // ends are new.
    if (q == 0 || (q + 1 != points->num && t == lo)) {
      insert_point(points, q + 1, parameter_point(hi));
    } else if (q + 1 == points->num || t == hi) {
      insert_point(points, q, parameter_point(lo));
    } else {
      insert_point(points, q + 1, parameter_point(hi));
      insert_point(points, q, parameter_point(lo));
    }
  }
  find_range(side, lo, hi);
  if (!side->flagged) return;
  // A flagged side gets three evenly spaced parameters in each gap, so 3 points become 9. Running
  // from the last gap backwards keeps the lower indices valid, and inserting k = 3, 2, 1 at one
  // index leaves them ascending.
  for (std::uint32_t i = side->first + side->in_range - 1; i-- > side->first;) {
    const double a = point(points, i)->t, b = point(points, i + 1)->t;
    for (int k = 3; k >= 1; --k) insert_point(points, i + 1, parameter_point(a + (b - a) * k / 4));
  }
  find_range(side, lo, hi);
}

// Lists the side's points as ascending distances from the connection's start, from 0 to the common
// length. Points closer than the gap to the one before are dropped.
int gapad_arc_length_positions(const MergeSide* side, double length, VarArray* positions) {
  const double total = total_length(side);
  const bool growing = entry(&side->table, side->table.num - 1)->s >= entry(&side->table, 0)->s;
  append_value(positions, 0.0);
  for (std::uint32_t k = 0; k < side->in_range; ++k) {
    // With s falling along the table, the points are visited from high t to low t, so that the
    // distances still ascend.
    const std::uint32_t i = side->first + (growing ? k : side->in_range - 1 - k);
    const double s = arc_length_at(&side->table, point(&side->work, i)->t);
    if (s > total + kPositionGap) {
      ModuleScope scope(MOD_GAPAD);
      zt_nwarning(101, "merging with inexact arc length interpolation");
      return 0;
    }
    if (s > *value(positions, positions->num - 1) + kPositionGap) append_value(positions, s);
  }
  // The length ends the list, in place of a last value within the gap of
  // it: a side shorter than the gap keeps the length alone and spans nothing.
  while (positions->num > 0 && *value(positions, positions->num - 1) + kPositionGap >= length) --positions->num;
  append_value(positions, length);
  return 1;
}

void gapad_merge_arc_length_positions(const VarArray* first, const VarArray* second, double length,
                                      VarArray* merged) {
  merged->num = 0;
  // An empty result tells merge_sides that there is nothing to merge. Otherwise the list has at
  // least two entries, 0 and the length.
  if (first->num < 2 || second->num < 2 || length <= 0.0) return;
  const double gap = length * kMergedGap;
  append_value(merged, 0.0);
  std::uint32_t i = 1, j = 1;
  // Both lists end with the length, so once one is used up the other has nothing left below it. On
  // a tie the second list advances, and the equal value from the first is then dropped by the gap
  // test.
  while (i < first->num && j < second->num) {
    const double a = *value(first, i), b = *value(second, j);
    const double next = b <= a ? b : a;
    (b <= a ? j : i) += 1;
    if (next > *value(merged, merged->num - 1) + gap) append_value(merged, next);
  }
  // The list must end exactly at the length. An entry just short of it is raised instead of being
  // followed by a near duplicate. The reference is stale once append_value has run, as the storage
  // may move.
  double& last = *value(merged, merged->num - 1);
  if (last < length * (1 - kMergedGap)) append_value(merged, length);
  else if (last < length) last = length;
}

// Finds the parameter at which the table reaches arc length s. Bisection picks the segment for
// rising or falling tables alike, and the cubic used by arc_length_at is then solved for its root
// there.
int InverseInterpolate(const VarArray* table, double s, double* t) {
  const std::uint32_t n = table->num;
  const bool growing = entry(table, n - 1)->s >= entry(table, 0)->s;
  std::uint32_t lo = 0, hi = n - 1;
  while (hi - lo > 1) {
    const std::uint32_t mid = (lo + hi) / 2;
    const bool below = growing ? entry(table, mid)->s <= s : entry(table, mid)->s >= s;
    (below ? lo : hi) = mid;
  }
  const ArcLengthEntry& e0 = *entry(table, lo);
  const ArcLengthEntry& e1 = *entry(table, hi);
  // A segment without length has no unique parameter, and the cubic may have no usable slope, so
  // one of its ends is taken.
  if (e0.s == e1.s) {
    *t = growing ? e1.t : e0.t;
    return 1;
  }
  if (s < std::min(e0.s, e1.s) || s > std::max(e0.s, e1.s)) return fail_inversion(41);
  double c[4];
  hermite_controls(e0, e1, s, c);
  const double d = e1.t - e0.t;
  // A root exactly at an end is returned at once, which keeps table parameters free of rounding.
  // It also ensures that c[0] has a sign for the bracket test below.
  if (c[0] == 0.0) return *t = e0.t, 1;
  if (c[3] == 0.0) return *t = e1.t, 1;
  // Newton's method kept inside a shrinking bracket, bisecting whenever the
  // step would leave it or fails to halve the step before last.
  double x = 0.5, a = 0.0, b = 1.0, step_before = 1.0, step = 0.5;
  for (int k = 0; k < kNewtonIterations; ++k) {
    double f, df;
    cubic(c, x, &f, &df);
    ((f < 0) == (c[0] < 0) ? a : b) = x;
    // With zero slope the value 2 serves as an impossible step: it leaves the unit bracket and so
    // forces a bisection.
    const double newton = df != 0.0 ? f / df : 2.0;
    if (x - newton < a || x - newton > b || std::fabs(2 * newton) > std::fabs(step_before)) {
      step_before = step;
      step = (b - a) / 2;
      x = a + step;
    } else {
      step_before = step;
      step = newton;
      x -= newton;
    }
    if (std::fabs(step) < kNewtonStep) {
      *t = e0.t + x * d;
      return 1;
    }
  }
  return fail_inversion(42);
}

// Replaces the side's m points in the range by n points at the merged arc lengths. It needs m of
// at least 1 and n of at least 2. A failed inversion returns with the array partly rewritten,
// which is harmless to the scene because this is the working copy.
int gapad_place_merged_points(MergeSide* side, const double* merged, std::uint32_t n, const MergeSide* side0,
                              const double* start, const double* end) {
  VarArray* points = &side->work;
  const std::uint32_t m = side->in_range;
  const std::uint32_t first = side->first;
  // Taken by value, because the move below may overwrite or relocate them. The outer new points
  // start from these records and keep their remaining fields.
  const ApproxPoint old_first = *point(points, first);
  const ApproxPoint old_last = *point(points, first + m - 1);
  // Make room: m old points become n.
  if (n > m) {
    geozt_vararray_reserve(points, n - m);
    auto* base = static_cast<ApproxPoint*>(points->ar);
    std::memmove(base + first + n, base + first + m, sizeof(ApproxPoint) * (points->num - first - m));
    points->num += n - m;
  } else if (n < m) {
    auto* base = static_cast<ApproxPoint*>(points->ar);
    std::memmove(base + first + n, base + first + m, sizeof(ApproxPoint) * (points->num - first - m));
    points->num -= m - n;
  }
  const bool reversed = side->range[1] <= side->range[0];
  const double lo = range_lo(side), hi = range_hi(side);
  for (std::uint32_t i = 0; i < n; ++i) {
    ApproxPoint p = i == 0 ? old_first : i + 1 == n ? old_last : ApproxPoint{};
    // Points are stored by ascending t but merged lengths count from the connection's start. In a
    // reversed range with n = 5, point 0 therefore takes merged[4].
    const std::uint32_t mi = reversed ? n - 1 - i : i;
    const bool at_lo = i == 0 && p.t == lo;
    const bool at_hi = i + 1 == n && p.t == hi;
    // An old end point lying exactly on the bound keeps its parameter without inversion. Otherwise
    // the parameter is computed and, for an outer point, becomes the new bound of the range. In a
    // reversed range the low end is range[1].
    if (!at_lo && !at_hi) {
      double t = 0;
      if (!InverseInterpolate(&side->table, merged[mi], &t)) return 0;
      p.t = t;
      if (i == 0) side->range[reversed ? 1 : 0] = t;
      if (i + 1 == n) side->range[reversed ? 0 : 1] = t;
    }
    p.t_valid = 1;
    double uv[2];
    curve_uv(side, p.t, uv);
    p.u = uv[0], p.v = uv[1], p.uv_valid = 1;
    p.kind = 1;
    // The connection's two ends take the given positions instead of the surface's, so that both
    // sides meet there exactly.
    if (mi == 0 || mi + 1 == n) {
      const double* q = mi == 0 ? start : end;
      p.x = q[0], p.y = q[1], p.z = q[2];
      p.kind = 3;
    } else if (side0 == nullptr) {
      double xyz[3];
      surface_point(side, uv, xyz);
      p.x = xyz[0], p.y = xyz[1], p.z = xyz[2];
    } else {
      // If the two ranges run in opposite directions of t, the matching point of side 0 is counted
      // from the other end. This relies on side 0 already holding n points in its range.
      const bool same = (side0->range[1] > side0->range[0]) == !reversed;
      const ApproxPoint* q = point(&side0->work, side0->first + (same ? i : n - 1 - i));
      p.x = q->x, p.y = q->y, p.z = q->z;
    }
    p.xyz_valid = 1;
    *point(points, first + i) = p;
  }
  side->in_range = n;
  return 1;
}

// Removes points where the polyline turns straight back on itself. With p, q, r at x = 0, 2, 1 on
// one line, q lies outside the span of its neighbours and goes. The first and last points are
// kept.
void gapad_remove_folded_points(VarArray* points) {
  std::uint32_t i = 1;
  while (i + 1 < points->num) {
    const ApproxPoint* p = point(points, i - 1);
    const ApproxPoint* q = point(points, i);
    const ApproxPoint* r = point(points, i + 1);
    const double a[3] = {p->x - q->x, p->y - q->y, p->z - q->z};
    const double b[3] = {r->x - q->x, r->y - q->y, r->z - q->z};
    const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    const double lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    bool fold = false;
    // Neighbours closer than this give no reliable direction, and dividing by their distance could
    // fail, so such points are not judged.
    if (la >= kFoldLength && lb >= kFoldLength) {
      const double cx = (a[1] * b[2] - a[2] * b[1]) / (la * lb);
      const double cy = (a[2] * b[0] - a[0] * b[2]) / (la * lb);
      const double cz = (a[0] * b[1] - a[1] * b[0]) / (la * lb);
      const double qs[3] = {q->x, q->y, q->z}, ps[3] = {p->x, p->y, p->z}, rs[3] = {r->x, r->y, r->z};
      bool between = false;
      // For collinear points, lying strictly between in one coordinate is enough. Coordinates that
      // are equal in all three points cannot decide and count as not between.
      for (int k = 0; k < 3; ++k)
        between = between || (std::min(ps[k], rs[k]) < qs[k] && qs[k] < std::max(ps[k], rs[k]));
      fold = std::sqrt(cx * cx + cy * cy + cz * cz) < kFoldLength && !between;
    }
    if (!fold) {
      ++i;
      continue;
    }
    auto* base = static_cast<ApproxPoint*>(points->ar);
    // The index stays where it is, so the point that moves up is tested next against the same
    // predecessor.
    std::memmove(base + i, base + i + 1, sizeof(ApproxPoint) * (points->num - i - 1));
    --points->num;
  }
}

// Returns 1 both for a completed merge and when there was nothing to merge, and 0 on failure. The
// polylines and the connection's ranges change only after both sides have succeeded.
int gapad_merge_connection(std::uint32_t count, ObjectApproxContext* contexts, FaceConnection* connection,
                           const double* start, const double* end) {
  ModuleScope scope(MOD_GAPAD);
  MergeSide sides[2] = {};
  for (int s = 0; s < 2; ++s) {
    const Fetch fetched = fetch_side(count, contexts, connection, s, &sides[s]);
    if (fetched == Fetch::kMissing) {
      zt_nerror(39, "retrieval of connection's geometry failed");
      return 0;
    }
    const double* range = s == 0 ? connection->range1 : connection->range2;
    // The order is kept, not sorted: range[0] is the connection's start on this side, and the
    // order gives the direction in which arc length grows.
    sides[s].range[0] = range[0], sides[s].range[1] = range[1];
    if (fetched == Fetch::kInvalid || !valid_side(&sides[s])) {
      zt_nwarning(16, "invalid connection");
      return 0;
    }
  }
  if (sides[0].points == sides[1].points) {  // one polyline cannot be merged with itself
    zt_nwarning(16, "invalid connection");
    return 0;
  }
  for (MergeSide& side : sides) copy_points(&side);
  const int result = merge_sides(sides, start, end);
  if (result == 1) {
    for (MergeSide& side : sides) commit(&side);
    // Placing may have moved the bounds, so the connection is updated to match the new polylines.
    connection->range1[0] = sides[0].range[0], connection->range1[1] = sides[0].range[1];
    connection->range2[0] = sides[1].range[0], connection->range2[1] = sides[1].range[1];
  }
  // Committed sides have an empty work array by now, so this frees their tables, or the copies too
  // if nothing was committed.
  for (MergeSide& side : sides) release(&side);
  return result != 0 ? 1 : 0;
}
