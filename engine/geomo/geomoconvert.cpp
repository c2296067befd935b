// Curves on faces as 3-D B-splines: a trimming, hole or special curve of a
// face (or an iso-parameter line of its surface) is sampled adaptively on
// the surface and interpolated, optionally with the cross tangents that let
// a loft or blend leave the face with edge tangency. The sign of the cross
// tangents follows the orientation of the curve's trimming loop.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "gap/gapcu.h"
#include "gap/gapte.h"
#include "gap/gapzt.h"
#include "gap/geoco.h"
#include "gap/geoev.h"
#include "geomo/geomoint.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"
#include "scene/dbutil.h"
#include "scene/scncall1.h"
#include "scene/scnelem.h"

namespace {

// Takes an object or instance tag to one B-spline in three phases that share a GeomoFaceCurve:
// set-up, sampling with interpolation, and release. Set-up enters an instance, pins the object,
// converts its surfaces and curves and leaves the chosen curve as Bezier segments in (u, v). For a
// face curve the polylines of its loop are then joined, and the loop's turning sense fixes the
// sign of the tangent scale before sampling starts. Sampling halves the segments and writes points
// and tangents in step, and the interpolation reads both. The matrix is applied last, and only for
// an instance tag.
constexpr const char* kSource = "geomoconvert";
// Halving depth that no sampling of a finite curve needs; it bounds the
// recursion when the surface gives non-finite points.
constexpr int kMaxSampleDepth = 30;
constexpr int kSegmentPoints = kGeoevMaxDegree + 1;

// Equality in parameter space: the difference vanishes against 1.
bool same_value(double a, double b) { return std::fabs(a - b) + 1.0 == 1.0; }

// A distance below about 1e-16 is absorbed when 1.0 is added, so the points must agree almost to
// the last bit; a gap of 1e-12 already counts as open.
bool same_point(const ApproxPoint& a, const ApproxPoint& b) {
  return std::hypot(a.u - b.u, a.v - b.v) + 1.0 == 1.0;
}

ApproxPoint* polyline_point(const CurveApprox* polyline, std::uint32_t i) {
  return geozt_vararray_at<ApproxPoint>(&polyline->points, i);
}

ApproxPoint* last_point(const CurveApprox* polyline) {
  return polyline_point(polyline, polyline->points.num - 1);
}

void reverse_polyline(CurveApprox* polyline) {
  ApproxPoint* p = polyline_point(polyline, 0);
  std::reverse(p, p + polyline->points.num);
}

// The trimming polylines' approximation: one fixed parametric record, so
// that the loop's orientation does not depend on the scene's settings.
ApproxRecord loop_approximation() {
  ApproxRecord r{};
  r.constants[0] = 1.0f;
  r.method = ztAPPROX_PARAMETRIC;
  r.style = APPROX_STYLE_GRID;
  r.min_subdiv = 0;
  r.max_subdiv = 5;
  r.max_triangles = 2147483647;
  return r;
}

const SceneBasis* curve_basis(const ObjectApproxContext* c, const SceneCurve& curve) {
  // A context without bases and an index outside the list both give null, so the caller hands on
  // "no basis" instead of reading past the array.
  if (c->bases == nullptr || curve.basis < 0 || curve.basis >= c->bases->bases) return nullptr;
  return &c->bases->basis[curve.basis];
}

// Where sampling stands: the curve, the surface, the records being filled.
struct SampleContext {
  const GeomoFaceCurve* fc;
  // Square of the wanted spacing, compared with squared chords so that no root is needed: a
  // spacing of 0.1 is kept as 0.01.
  double dist_sq;
  double scale;
  GeomoCurve* samples;
  GeomoCurve* tangents;  // null: no cross tangents wanted
  std::uint32_t surface_segment[2];
  std::uint32_t curve_segment;
  // Set when a cross tangent cannot be formed and not cleared again; the recursion and the loop
  // over the segments both stop on it.
  int failed;
};

// One Bezier piece of the curve: its control values and parameter range.
struct CurvePiece {
  double values[3][kSegmentPoints];
  double t0, t1;
  // Points at this piece's own values. A plain copy of a piece would still point into its source,
  // so each new piece goes through init_piece.
  double* arrays[3];
};

void init_piece(CurvePiece* p) {
  for (int k = 0; k < 3; ++k) p->arrays[k] = p->values[k];
}

// Control point i of the piece in (u, v), clamped into the patch rectangle.
void piece_uv(const CurvePiece& p, int i, const GeomoFaceCurve& fc, double uv[2]) {
  // The weight is the last coordinate row, after u and v. Stored values 1.0 and 0.5 with weight 2
  // give the point (0.5, 0.25).
  const double w = fc.rational ? p.values[fc.dimension - 1][i] : 1.0;
  uv[0] = std::clamp(p.values[0][i] / w, fc.rect[0], fc.rect[1]);
  uv[1] = std::clamp(p.values[1][i] / w, fc.rect[2], fc.rect[3]);
}

void surface_point(SampleContext* s, const double uv[2], double out[3]) {
  const SurfaceEvalRecord& r = s->fc->surface;
  geoev_eval_surface(uv, out, r.coords, r.rational, r.degree, r.params, r.counts, s->surface_segment);
}

double distance_sq(const double a[3], const double b[3]) {
  return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
}

void append_point(GeomoCurve* c, double x, double y, double z) {
  // The count is read first, the arrays are fetched after the reserve, which may move them, and
  // the new count is written once all four coordinates are in place.
  const int n = geomo_num_ctls(c);
  geomo_reserve_curve(c, 1, 0);
  geomo_coords(c, GeomoCurve::X)[n] = x;
  geomo_coords(c, GeomoCurve::Y)[n] = y;
  geomo_coords(c, GeomoCurve::Z)[n] = z;
  geomo_coords(c, GeomoCurve::W)[n] = 1.0;
  geomo_set_num_ctls(c, n + 1);
}

void unit(double v[3]) {
  const double m = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // A zero vector stays zero, so a vanishing derivative reaches the length test in
  // geomo_append_cross_tangent without a division by 0.
  if (m > 0.0)
    for (int k = 0; k < 3; ++k) v[k] /= m;
}

}  // namespace

// Turns the curve's (u, v) direction a quarter to the left and maps it through the unit partials,
// so unequal lengths of Su and Sv do not skew the mix. For d = (1, 0) the result points along Sv,
// for d = (0, 1) against Su. With d = (3, 4) the weights are 0.6 on sv and -0.8 on su. The vector
// gets the length |scale|, and a negative scale turns it to the other side of the curve.
int geomo_append_cross_tangent(int index, const double d[2], const double Su[3], const double Sv[3],
                               GeomoCurve* tangents, double scale) {
  // Tangent i belongs to sample i, so the tangents must hold as many entries as the samples did
  // before the current point was added.
  assert(index == geomo_num_ctls(tangents) && "pnt_index == approx_tangents->ctl_pnts[0].num");
  (void)index;
  const double m = std::hypot(d[0], d[1]);
  const double c = m > 0.0 ? d[0] / m : 0.0, b = m > 0.0 ? d[1] / m : 0.0;
  double su[3] = {Su[0], Su[1], Su[2]}, sv[3] = {Sv[0], Sv[1], Sv[2]};
  unit(su);
  unit(sv);
  double t[3];
  for (int k = 0; k < 3; ++k) t[k] = c * sv[k] - b * su[k];
  const double mag = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
  // Fails for a zero curve derivative and for partials that vanish or cancel. Written as a negated
  // comparison so that a NaN length fails too.
  if (!(mag > ztGEO_SCALAR_EPSILON)) return geomo_check_failed("mag > ztGEO_SCALAR_EPSILON", kSource);
  append_point(tangents, scale * t[0] / mag, scale * t[1] / mag, scale * t[2] / mag);
  return 1;
}

namespace {

// Appends the piece's start (end = 0) or end point with its cross tangent.
void append_sample(const CurvePiece& p, int end, SampleContext* s) {
  const GeomoFaceCurve& fc = *s->fc;
  double uv[2];
  // A Bezier piece passes through its first and last control points, so the position needs no
  // curve evaluation; only the derivative is taken from the whole curve, at the piece's own end
  // parameter.
  piece_uv(p, end ? fc.degree : 0, fc, uv);
  double d[2];
  geoev_eval_curve2d_derivs(end ? p.t1 : p.t0, d, nullptr, fc.coords, fc.rational, fc.degree, fc.breakpoints,
                            fc.count, &s->curve_segment);
  const SurfaceEvalRecord& r = fc.surface;
  double point[3], Su[3], Sv[3];
  geoev_eval_surface_derivs(uv, point, Su, nullptr, Sv, nullptr, nullptr, r.coords, r.rational, r.degree, r.params,
                            r.counts, s->surface_segment);
  // Taken before the point is appended, since the tangent's index must equal the sample's.
  const int index = geomo_num_ctls(s->samples);
  append_point(s->samples, point[0], point[1], point[2]);
  if (s->tangents != nullptr && !geomo_append_cross_tangent(index, d, Su, Sv, s->tangents, s->scale))
    s->failed = 1;
}

// Adaptive sampling of one piece (recursive halving until the chord is
// shorter than the sample distance; degenerate pieces add nothing).
void sample_piece(const CurvePiece& p, int depth, SampleContext* s) {
  if (s->failed) return;
  const GeomoFaceCurve& fc = *s->fc;
  double uv0[2], uv1[2], p0[3], p1[3];
  piece_uv(p, 0, fc, uv0);
  piece_uv(p, fc.degree, fc, uv1);
  surface_point(s, uv0, p0);
  surface_point(s, uv1, p1);
  const double chord = distance_sq(p0, p1);
  // The chord is squared, so this drops pieces shorter than about 3e-5. Depth 0 is exempt because
  // a closed segment has equal end points and still needs halving.
  if (depth > 0 && chord < 1e-9) return;
  // Only the start is stored, as the end is the start of the next piece. An evenly run line of
  // length 1 with spacing 0.1 is halved to pieces of 0.0625, which gives 16 starts, and the caller
  // adds the end as the 17th point.
  if ((depth > 0 && s->dist_sq > chord) || depth >= kMaxSampleDepth) {
    append_sample(p, 0, s);
    return;
  }
  CurvePiece left, right;
  init_piece(&left);
  init_piece(&right);
  geoev_bezier_halve(const_cast<double* const*>(p.arrays), fc.dimension, fc.degree, left.arrays, right.arrays);
  // The parameter range is split at the same place as the control values, so t0 and t1 stay right
  // for the derivative: 0.5 to 1.0 splits at 0.75.
  const double mid = 0.5 * (p.t0 + p.t1);
  left.t0 = p.t0, left.t1 = mid;
  right.t0 = mid, right.t1 = p.t1;
  // Left before right keeps the samples in the order of the curve, which the interpolation relies
  // on.
  sample_piece(left, depth + 1, s);
  sample_piece(right, depth + 1, s);
}

// Neighbouring segments share their joint, so segment i starts at control point i * degree and
// takes degree + 1 of them. For a cubic, segment 2 reads points 6 to 9.
void copy_segment(const GeomoFaceCurve& fc, std::uint32_t i, CurvePiece* p) {
  init_piece(p);
  for (int k = 0; k < fc.dimension; ++k)
    std::copy(fc.coords[k] + i * fc.degree, fc.coords[k] + i * fc.degree + fc.degree + 1, p->values[k]);
  p->t0 = fc.breakpoints[i];
  p->t1 = fc.breakpoints[i + 1];
}

}  // namespace

int geomo_sample_curve_on_surface(const GeomoFaceCurve* fc, double scale, double distance, GeomoCurve* samples,
                                  GeomoCurve* tangents) {
  // The count is that of the breakpoints, one more than the segments. At least two are needed,
  // because the last segment copied in the loop also supplies the end point.
  SampleContext s{fc, distance * distance, scale, samples, tangents, {0, 0}, 0, 0};
  CurvePiece piece;
  for (std::uint32_t i = 0; i + 1 < fc->count && !s.failed; ++i) {
    copy_segment(*fc, i, &piece);
    sample_piece(piece, 0, &s);
  }
  if (!s.failed) append_sample(piece, 1, &s);
  // If each piece collapsed to a point, only the end was stored. It is stored again, since the
  // interpolation needs two samples.
  if (!s.failed && geomo_num_ctls(samples) == 1) append_sample(piece, 1, &s);
  return !s.failed;
}

// --- Set-up ---

namespace {

void release_setup(GeomoFaceCurve* fc) {
  ObjectApproxContext* c = &fc->context;
  // A null object means that no arrays, face list or pin are held, so these steps are skipped.
  if (c->object != nullptr) {
    gapzt_free_object_arrays(c);
    gapzt_release_face_list(c);
  }
  geoev_trim_range_free(fc->buffer);
  fc->buffer = nullptr;
  // The instance is left before the object is unpinned, and a temporary one is deleted last
  // because its tag is needed until then.
  if (fc->instance != 0) gapzt_end_instance(fc->instance);
  if (c->object != nullptr) zt_db_unpin(fc->object);
  c->object = nullptr;
  if (fc->temporary) zt_scene_delete_one(fc->instance);
  fc->instance = 0;
}

// Step 1 of the set-up: the instance to work under (made here for a plain
// object) and the object. Result: 1, or 0 for any other tag.
int resolve_instance(Tag tag, GeomoFaceCurve* fc) {
  const int type = tag != 0 ? zt_db_type(tag) : -1;
  if (type == SCENE_INSTANCE) {
    const auto* inst = static_cast<const SceneInstance*>(zt_db_access(tag));
    const Tag item = inst->item;
    // The matrix and the item are copied while the instance is pinned; the pointer must not be
    // used after the unpin.
    std::copy(inst->local_to_world, inst->local_to_world + 16, fc->matrix);
    zt_db_unpin(tag);
    if (item == 0 || zt_db_type(item) != SCENE_OBJECT) return 0;
    fc->instance = tag;
    fc->object = item;
    // Marks the result for the move by the matrix. A plain object leaves this 0 and its curve
    // stays in object space.
    fc->transform = 1;
    return 1;
  }
  if (type != SCENE_OBJECT) return 0;
  // The stand-alone object is hung under an instance made for this call, so the later steps work
  // the same way for both kinds of tag; release_setup deletes it.
  auto* inst = static_cast<SceneInstance*>(zt_scene_create(&fc->instance, SCENE_INSTANCE, 0));
  inst->item = tag;
  zt_scene_edit_end(fc->instance);
  fc->temporary = 1;
  fc->object = tag;
  return 1;
}

int retrieval_failed() {
  zt_nerror(4, "retrieval of data base items for surface conversion and curve conversion and approximation failed");
  return 0;
}

// Steps 4-7: the face list, the conversions and the surface's record.
int prepare_surface(GeomoFaceCurve* fc) {
  ObjectApproxContext* c = &fc->context;
  gapzt_alloc_object_arrays(c);
  const int listed = gapzt_access_face_list(c);
  // The listing result is tested first because the later terms read the face list. Curve arrays
  // are required only if the list has curves, since an iso-parameter line works on a face without
  // trimming.
  if (!listed || c->faces == nullptr || c->surfaces == nullptr || c->surface_scalars == nullptr ||
      c->bases == nullptr || (c->face_list->curves != 0 && (c->curves == nullptr || c->curve_scalars == nullptr)))
    return retrieval_failed();
  const FaceListPart* list = c->face_list;
  if (fc->face_index < 0 || fc->face_index >= list->faces) return retrieval_failed();
  fc->face = &c->faces[fc->face_index];
  if (fc->face->surfaces <= 0 || fc->face->first_surface < 0 || fc->face->first_surface >= list->surfaces)
    return retrieval_failed();
  if (!fc->iso) {
    if (list->curves == 0) {
      zt_nerror(3, "No curves in curve list");
      return 0;
    }
    if (!gapcu_convert_curves(static_cast<std::uint32_t>(list->curves), c->curves, c->bases, c->curve_scalars,
                              &c->converted_curves, nullptr))
      return 0;
  }
  if (!gapcu_convert_surfaces(static_cast<std::uint32_t>(list->surfaces), c->surfaces, c->surface_scalars, c->bases,
                              &c->converted_surfaces, nullptr))
    return 0;
  const std::uint32_t s = static_cast<std::uint32_t>(fc->face->first_surface);
  // A null entry means that no converted form exists for this surface, and the scene's own record
  // is used instead.
  const BezierForm* form = c->converted_surfaces != nullptr ? c->converted_surfaces[s] : nullptr;
  if (form != nullptr) gapcu_make_surface_standalone(c, s);
  fc->surface_record = form != nullptr ? &form->surface : &c->surfaces[s];
  gapcu_init_surface_eval(&fc->surface, &c->surfaces[s], c->surface_scalars, form);
  const SurfaceEvalRecord& r = fc->surface;
  // The rectangle is kept as u min, u max, v min, v max. The clamping and the boundary tests below
  // depend on this order.
  fc->rect[0] = r.params[0][0], fc->rect[1] = r.params[0][r.counts[0] - 1];
  fc->rect[2] = r.params[1][0], fc->rect[3] = r.params[1][r.counts[1] - 1];
  // One polyline per curve of the face, indexed from the face's first curve, and at least one so
  // that the allocation is not empty.
  const std::uint32_t entries = static_cast<std::uint32_t>(std::max(fc->face->curves, 1));
  c->polylines[fc->face_index] = static_cast<CurveApprox*>(zt_mem_int_allocate("", 0, sizeof(CurveApprox) * entries));
  return 1;
}

// Step 8: the face's trimming polylines and the chosen curve's segments
// restricted to its range.
int prepare_curve(GeomoFaceCurve* fc) {
  ObjectApproxContext* c = &fc->context;
  const ztFace& face = *fc->face;
  if (fc->curve_index < 0 || fc->curve_index >= face.curves) return retrieval_failed();
  const ApproxRecord fixed = loop_approximation();
  std::uint32_t count = 0;
  // All curves of the face are approximated, not just the chosen one, because
  // geomo_build_curve_loop needs its neighbours to find the loop's direction.
  const int failed = gapcu_approximate_curves(0.0, c, face.first_curve, face.curves, fc->rect, &fc->surface,
                                              fc->surface_record, &fixed, c->polylines[fc->face_index], &count);
  c->polyline_counts[fc->face_index] = count;
  if (failed) return 0;
  // The curve index counts within the face, the list index over the object: with first_curve 4,
  // curve 2 of the face is entry 6 of the list.
  const std::int32_t k = face.first_curve + fc->curve_index;
  const SceneCurve& curve = c->curves[k];
  gapcu_init_curve_eval(&fc->curve, k, &curve, c->curve_scalars, curve_basis(c, curve),
                        c->specials ? c->specials + curve.first_specpoint : nullptr,
                        c->converted_curves ? c->converted_curves[k] : nullptr, nullptr);
  if (!gapcu_curve_eval_complete(&fc->curve)) return 0;
  // Local copies are passed by address, so the scene's curve record keeps its range. The buffer
  // that comes back is freed in release_setup.
  double lo = curve.range_min, hi = curve.range_max;
  geoev_trim_range(fc->curve.coords, fc->curve.degree, fc->curve.dimension, fc->curve.params, fc->curve.count, &lo,
                   &hi, fc->coords, &fc->breakpoints, &fc->count, &fc->buffer);
  fc->degree = fc->curve.degree;
  fc->dimension = fc->curve.dimension;
  fc->rational = fc->curve.rational;
  return 1;
}

// The iso-parameter line as the curve to sample.
void prepare_isoparm(GeomoFaceCurve* fc, std::uint16_t direction, double value) {
  fc->curve = CurveEvalRecord{};
  // The coordinates live inside the GeomoFaceCurve itself, so the struct must not be copied or
  // moved once this has run.
  fc->curve.coords[0] = fc->iso_values[0];
  fc->curve.coords[1] = fc->iso_values[1];
  geomo_extract_isoparm(&fc->surface, direction, value, &fc->curve);
  for (int k = 0; k < 2; ++k) fc->coords[k] = fc->curve.coords[k];
  fc->breakpoints = fc->curve.params;
  fc->count = fc->curve.count;
  fc->degree = fc->curve.degree;
  fc->dimension = fc->curve.dimension;
  fc->rational = 0;
}

}  // namespace

int geomo_setup_face_curve(Tag tag, int face_index, int curve_index, int isoparm, std::uint16_t direction,
                           double value, GeomoFaceCurve* fc) {
  *fc = GeomoFaceCurve{};
  fc->face_index = face_index;
  fc->curve_index = curve_index;
  fc->iso = isoparm;
  if (!resolve_instance(tag, fc)) return 0;
  ObjectApproxContext* c = &fc->context;
  c->object = static_cast<const SceneObject*>(zt_db_access(fc->object));
  c->instance_tag = fc->instance;
  c->object_tag = fc->object;
  if (c->object->kind != OBJECT_FACES) {
    zt_nerror(5, "Expected object to be a face.");
    zt_db_unpin(fc->object);
    c->object = nullptr;
    if (fc->temporary) zt_scene_delete_one(fc->instance);
    return 0;
  }
  gapzt_begin_instance(fc->instance, 1, 0, 0, 0, 31);
  int ok = prepare_surface(fc);
  if (ok && isoparm) prepare_isoparm(fc, direction, value);
  if (ok && !isoparm) ok = prepare_curve(fc);
  if (ok) gapte_check_approximation(const_cast<ApproxRecord*>(&fc->surface_record->approx), c->object->kind);
  return ok;
}

void geomo_release_face_curve(GeomoFaceCurve* fc) { release_setup(fc); }

// --- The curve's trimming loop ---

int geomo_connect_loop_polylines(CurveApprox* polylines, int count) {
  for (int i = 0; i < count; ++i) {
    CurveApprox* next = &polylines[(i + 1) % count];
    const ApproxPoint& end = *last_point(&polylines[i]);
    if (same_point(end, *polyline_point(next, 0))) continue;
    // The wrap back to the first polyline may not reverse it, as that would break the joint
    // already made with the second.
    if (i + 1 < count && same_point(end, *last_point(next))) {
      reverse_polyline(next);
      continue;
    }
    return 0;
  }
  return 1;
}

namespace {

// A point counts only within the side's extent: on a unit rectangle (0, 0.5) is on the boundary
// and (0, 1.5) is not.
bool on_boundary(const ApproxPoint& p, const double* rect) {
  const bool u_side = same_value(p.u, rect[0]) || same_value(p.u, rect[1]);
  const bool v_side = same_value(p.v, rect[2]) || same_value(p.v, rect[3]);
  return (u_side && p.v >= rect[2] && p.v <= rect[3]) || (v_side && p.u >= rect[0] && p.u <= rect[1]);
}

}  // namespace

// Keeps the first run of two or more successive boundary points and drops the rest. If points 1 to
// 3 of five lie on the boundary, they move to the front and the count becomes 3. Without such a
// pair the polyline is left unchanged and the result is 0.
int geomo_cut_to_boundary_run(CurveApprox* polyline, const double* rect) {
  const std::uint32_t n = polyline->points.num;
  std::uint32_t first = 0;
  while (first + 1 < n &&
         !(on_boundary(*polyline_point(polyline, first), rect) && on_boundary(*polyline_point(polyline, first + 1), rect)))
    ++first;
  if (first + 1 >= n) return 0;
  std::uint32_t last = first + 1;
  while (last + 1 < n && on_boundary(*polyline_point(polyline, last + 1), rect)) ++last;
  assert(last - first > 0 && "last_on_boundary - first_on_boundary > 0");
  ApproxPoint* p = polyline_point(polyline, 0);
  std::copy(p + first, p + last + 1, p);
  polyline->points.num = last - first + 1;
  return 1;
}

void geomo_polyline_append_uv(CurveApprox* polyline, double u, double v) {
  const std::uint32_t n = polyline->points.num;
  geozt_vararray_reserve(&polyline->points, n + 1);
  ApproxPoint* p = polyline_point(polyline, n);
  *p = ApproxPoint{};
  p->u = u, p->v = v;
  p->uv_valid = 1;
  polyline->points.num = n + 1;
}

void geomo_close_along_boundary(CurveApprox* polyline, const double* rect) {
  // Both ends are copied by value, because the appends below change the last point and may move
  // the array.
  const ApproxPoint a = *polyline_point(polyline, 0);
  const ApproxPoint b = *last_point(polyline);
  const double u_min = rect[0], u_max = rect[1], v_min = rect[2], v_max = rect[3];
  // Goes on from the end to the corner ahead, crosses to the opposite side and returns to the
  // start, so the loop encloses part of the patch and has a turning sense. On a unit rectangle,
  // (0.2, 1) to (0.8, 1) gains (1, 1), (1, 0) and (0.2, 1), which runs clockwise; the same move
  // along v = 0 runs counterclockwise.
  if (!same_value(a.u, b.u)) {
    if (same_value(a.v, b.v) && same_value(b.v, v_max)) {
      const double c = a.u < b.u ? u_max : u_min;
      geomo_polyline_append_uv(polyline, c, v_max);
      geomo_polyline_append_uv(polyline, c, v_min);
    } else if (same_value(a.v, b.v) && same_value(b.v, v_min)) {
      const double c = a.u >= b.u ? u_min : u_max;
      geomo_polyline_append_uv(polyline, c, v_min);
      geomo_polyline_append_uv(polyline, c, v_max);
    }
  } else if (same_value(a.u, u_min)) {
    const double v = b.v <= a.v ? v_min : v_max;
    geomo_polyline_append_uv(polyline, u_min, v);
    geomo_polyline_append_uv(polyline, u_max, v);
  } else if (same_value(a.u, u_max)) {
    const double v = b.v <= a.v ? v_min : v_max;
    geomo_polyline_append_uv(polyline, u_max, v);
    geomo_polyline_append_uv(polyline, u_min, v);
  }
  // Added in each case; if the ends share no side, this closing point is the only one.
  geomo_polyline_append_uv(polyline, a.u, a.v);
}

int geomo_build_curve_loop(GeomoFaceCurve* fc, TrimLoop* loop, LoopVertexPool** vertices, LoopVertexPool** links) {
  const ObjectApproxContext& c = fc->context;
  const ztFace& face = *fc->face;
  const SceneCurve* curves = c.curves + face.first_curve;
  // Searches back to the curve that opens the loop and on to the next opener. With flags 1, 0, 0,
  // 1, 0 and curve 2 chosen, the loop is curves 0 to 2.
  int start = fc->curve_index;
  while (start >= 0 && curves[start].new_loop == 0) --start;
  if (start < 0) {
    zt_nwarning(5, "No beginning to this loop. Tangents may notbe correctly scaled.");
    return 0;
  }
  int end = fc->curve_index + 1;
  while (end < face.curves && curves[end].new_loop == 0) ++end;
  CurveApprox* polylines = c.polylines[fc->face_index] + start;
  const int count = end - start;
  if (!geomo_connect_loop_polylines(polylines, count)) {
    CurveApprox* own = c.polylines[fc->face_index] + fc->curve_index;
    if (geomo_cut_to_boundary_run(own, fc->rect))
      geomo_close_along_boundary(own, fc->rect);
    else
      zt_nwarning(4,
                  "Curve on surface not part of closed trimming loop and not on patch boundary.Tangents may not be "
                  "properly scaled.");
  }
  // Counted after the closing step, which may have shortened or lengthened the chosen polyline;
  // the vertices are allocated by this sum.
  std::uint32_t points = 0;
  for (int i = 0; i < count; ++i) points += polylines[i].points.num;
  const std::int32_t kind = curves[start].type;
  const std::uint32_t flags = kind == 2 ? LV_SPECIAL_CURVE : kind == 0 ? LV_TRIM : LV_HOLE;
  LoopVertex* first = gapte_alloc_loop_vertices(vertices, links, points);
  gapte_build_loop(polylines, loop, first, flags, static_cast<std::uint32_t>(count));
  return 1;
}

// --- Extraction ---

namespace {

// Step 2 for a face curve: the tangents turn with a clockwise loop.
double oriented_scale(GeomoFaceCurve* fc, double scale) {
  LoopVertexPool* vertices = nullptr;
  LoopVertexPool* links = nullptr;
  TrimLoop loop{};
  // Without a loop the scale keeps its sign. The joining changes only the polylines, not the
  // segments that are sampled, so the order of the samples is unaffected.
  if (geomo_build_curve_loop(fc, &loop, &vertices, &links) && geoco_loop_orientation(&loop) == 1) scale = -scale;
  gapte_free_pool(&vertices);
  gapte_free_pool(&links);
  return scale;
}

// Steps 3-8: samples, then the interpolant through them.
int sample_and_interpolate(const GeomoFaceCurve* fc, double tolerance, double scale, int blend, GeomoCurve* out,
                           GeomoCurve* tangents) {
  GeomoCurve samples;
  geomo_init_curve(&samples);
  // At scale 0 the tangents would have no length, so they are left out unless a blend asks for
  // them.
  GeomoCurve* filled = tangents != nullptr && (scale != 0.0 || blend) ? tangents : nullptr;
  // The spacing is ten times the tolerance: 0.01 asks for samples less than 0.1 apart.
  int ok = geomo_sample_curve_on_surface(fc, scale, 10 * tolerance, &samples, filled);
  if (ok) {
    const int n = geomo_num_ctls(&samples);
    assert(n > 1 && "no_samples > 1");
    // Cubic where the samples allow it, else the highest degree they determine: three samples give
    // degree 2, two give a line.
    const int degree = n >= 4 ? 3 : n - 1;
    // The interpolant has one control point per sample, so five samples need 5 + 3 + 1 = 9 knots.
    // The tangents already hold their points and need room for knots only.
    geomo_reserve_curve(out, n, n + degree + 1);
    if (filled != nullptr) geomo_reserve_curve(filled, 0, n + degree + 1);
    ok = geomo_interpolate_points(&samples, 3, degree, out, filled);
  }
  geomo_free_curve_arrays(&samples);
  return ok;
}

}  // namespace

// The curve in out is initialised here, so it must not own arrays on entry; tangents is not, and
// must come in initialised and empty. On failure out is emptied, while the tangents stay with the
// caller.
int geomo_extract_face_curve(Tag tag, int face_index, int curve_index, int isoparm, std::uint16_t direction,
                             double value, double tolerance, double scale, int blend, GeomoCurve* out,
                             GeomoCurve* tangents) {
  assert(((isoparm && blend) || !isoparm) && "( isoparm && blend ) || ! isoparm");
  geomo_init_curve(out);
  GeomoFaceCurve fc;
  int ok = geomo_setup_face_curve(tag, face_index, curve_index, isoparm, direction, value, &fc);
  if (ok && !isoparm) scale = oriented_scale(&fc, scale);
  if (ok) ok = sample_and_interpolate(&fc, tolerance, scale, blend, out, tangents);
  if (ok && fc.transform) {
    geomo_transform_curve(out, fc.matrix);
    // Tangents are directions, so they go through the vector transform and not the one for points.
    if (tangents != nullptr) geomo_transform_curve_vectors(tangents, fc.matrix);
  }
  geomo_release_face_curve(&fc);
  if (!ok) {
    geomo_free_curve_arrays(out);
    geomo_init_curve(out);
  }
  return ok;
}

int zt_geomo_extract_and_convert_curve(Tag tag, int face_index, int curve_index, double tolerance, double scale,
                                       GeomoCurve* out, GeomoCurve* tangents) {
  ModuleScope scope(MOD_GEOMO);
  return geomo_extract_face_curve(tag, face_index, curve_index, 0, 0, 0.0, tolerance, scale, 0, out, tangents);
}
