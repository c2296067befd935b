// The curves of face and space-curve objects: one polyline per trim, hole,
// special and space curve, the four sides of a face's rectangle when it has
// no outer trim curve, the choice of each curve's effective approximation,
// statistics and the clean-up of faces that fail.
#include <algorithm>
#include <cmath>

#include "gap/gapcu.h"
#include "gap/gapte.h"
#include "gap/gapzt.h"
#include "gap/geote.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "scene/scngeom.h"

namespace {

// Compared with each coordinate's difference after the weight is divided out, so it is an absolute
// distance per axis, not a length.
constexpr double kPointTolerance = 1e-9;
// Four corners and the first one again, which lets side i be the parameter range i to i + 1.
constexpr int kBoundaryPoints = 5;

// Parametric, every constant 0 (or `first`), grid style, subdivision 0..5.
ApproxRecord parametric_record(float first) {
  ApproxRecord r{};
  r.method = ztAPPROX_PARAMETRIC;
  r.constants[0] = first;
  r.style = APPROX_STYLE_GRID;
  r.min_subdiv = 0;
  r.max_subdiv = 5;
  return r;
}

// Returns a separate record, so callers can go on to change the method or constants without
// touching the scene's own approximation.
ApproxRecord resolved(const ApproxRecord* source) {
  ApproxRecord r{};
  gapte_setup_approximations(&r, nullptr, 0, source, nullptr, gapzt_context(), 1, 1);
  return r;
}

// Null when the context has no bases or the curve's index is negative or past the end of the list.
const SceneBasis* curve_basis(const ObjectApproxContext* c, const SceneCurve& curve) {
  if (c->bases == nullptr || curve.basis < 0 || curve.basis >= c->bases->bases) return nullptr;
  return &c->bases->basis[curve.basis];
}

// Without a displacement table no face counts as displaced.
bool face_displaced(const ObjectApproxContext* c, std::uint32_t face) {
  return c->displaced_faces != nullptr && c->displaced_faces[face] != 0;
}

// `sides` becomes true when the face has no curves or its first curve is not of type 0; the four
// sides then stand in for the outer trim. A face with two curves whose first has another type
// needs 2 + 4 = 6 entries. The test for no curves must come first, because `first_curve` may not
// name a usable curve then.
std::uint32_t face_entries(const ObjectApproxContext* c, const ztFace& face, bool* sides) {
  *sides = face.curves == 0 || c->curves[face.first_curve].type != 0;
  return static_cast<std::uint32_t>(face.curves) + (*sides ? 4u : 0u);
}

// Allocates item i's entry array, or reuses it with its count reset.
CurveApprox* item_entries(ObjectApproxContext* c, std::uint32_t i, std::uint32_t entries) {
  // Room for at least one entry, so a space curve without curves still does not ask for zero
  // bytes.
  const std::size_t bytes = sizeof(CurveApprox) * std::max<std::uint32_t>(entries, 1);
  // Reallocation may move the array, so the new pointer goes straight back into the context and
  // earlier entry pointers of this item must not be used again.
  c->polylines[i] = static_cast<CurveApprox*>(c->polylines[i] == nullptr
                                                  ? zt_mem_int_allocate("", 0, bytes)
                                                  : zt_mem_int_reallocate("", 0, c->polylines[i], bytes));
  c->polyline_counts[i] = 0;
  return c->polylines[i];
}

// Releases item i's polylines, `entries` of them.
void release_item(ObjectApproxContext* c, std::uint32_t i, std::uint32_t entries) {
  // The freeing call takes an array of counts, here one element long. Callers pass the number of
  // entries allocated, since a failure can stop before they are all filled.
  std::uint32_t count = entries;
  gapcu_free_face_polylines(1, &count, &c->polylines[i]);
  c->polyline_counts[i] = 0;
}

std::uint32_t total_points(const CurveApprox* entries, std::uint32_t count) {
  std::uint32_t total = 0;
  for (std::uint32_t k = 0; k < count; ++k) total += entries[k].points.num;
  return total;
}

// A degree-1 curve of two parameters whose control points coincide.
bool is_point_curve(const CurveEvalRecord* r) {
  // Higher degrees, more than two parameters or fewer than two control points go the ordinary way
  // through the approximation.
  if (r->degree > 1 || r->count > 2 || r->points < 2) return false;
  // In a rational curve the last coordinate is the weight; it divides the others and is not
  // compared itself.
  const int coords = r->rational != 0 ? r->dimension - 1 : r->dimension;
  for (int k = 0; k < coords; ++k) {
    // Weighted points (2, 4) with weight 2 and (1, 2) with weight 1 both come out as (1, 2), so
    // that curve is a point.
    const double a = r->rational ? r->coords[k][0] / r->coords[r->dimension - 1][0] : r->coords[k][0];
    const double b = r->rational ? r->coords[k][1] / r->coords[r->dimension - 1][1] : r->coords[k][1];
    if (std::fabs(a - b) > kPointTolerance) return false;
  }
  return true;
}

// A closed linear quadrilateral over all its parameters.
bool is_closed_quad(const CurveEvalRecord* r, const SceneCurve& curve, const CurveApprox& entry) {
  // Four linear segments need five parameters and five control points; a polyline of fewer than
  // five points cannot hold the corners to be marked.
  if (r->degree != 1 || r->points != 5 || r->count != 5 || entry.points.num < 5) return false;
  // A curve cut to part of its parameters may lack some corners, so the range has to reach from
  // the first parameter to the last.
  if (curve.range_min > r->params[0] || curve.range_max < r->params[4]) return false;
  // The closing test is exact: the fifth control point must repeat the first in both coordinates.
  return r->coords[0][0] == r->coords[0][4] && r->coords[1][0] == r->coords[1][4];
}

// Step 4 of the effective approximation: edge merging and delaunay sharing.
void adjust_for_surface(double x, const ObjectApproxContext* c, std::int32_t curve, const ApproxRecord* surface,
                        ApproxRecord* approx) {
  // A positive `x` overrides whatever the curve asked for: chord method with half of `x`, so 0.02
  // gives 0.01. The other fields of the record stay as they were resolved.
  if (x > 0.0) {
    approx->method = ztAPPROX_CHORD;
    approx->constants[0] = static_cast<float>(x / 2);
    return;
  }
  if (surface == nullptr || surface->style != APPROX_STYLE_DELAUNAY || c->curve_merge_flags == nullptr ||
      c->curve_merge_flags[curve] == 0)
    return;
  // These methods give way to the surface's whole record, while the others keep their method and
  // merely tighten their constants.
  const int m = approx->method;
  if (m == ztAPPROX_PARAMETRIC || m == ztAPPROX_REGULAR || m == ztAPPROX_REGULAR_PERCENT) {
    *approx = *surface;
    return;
  }
  // Takes the smaller constant per slot, where a surface constant of 0 has no say. Surface (0.1,
  // 0, 20) with curve (0.5, 3, 10) gives (0.1, 3, 10).
  for (int k = 0; k < 3; ++k)
    if (surface->constants[k] > 0 && surface->constants[k] < approx->constants[k])
      approx->constants[k] = surface->constants[k];
}

void face_error(const ObjectApproxContext* c) {
  gapcu_object_error(c->object_tag, 1, "approximation of curves from object %s failed", 2,
                     "approximation of curves failed");
}

// One face: sides, curves, and the clean-up of a failure. Result: its points.
std::uint32_t approximate_face(double x, ObjectApproxContext* c, std::uint32_t i, const double* rect,
                               const UvPatchList* piece) {
  const ztFace& face = c->faces[i];
  bool sides = false;
  // Must be worked out before the entries are filled: both fillers append through the shared
  // `count` without checking for room.
  const std::uint32_t capacity = face_entries(c, face, &sides);
  CurveApprox* entries = item_entries(c, i, capacity);
  const SceneSurface& surface_record = c->surfaces[face.first_surface];
  SurfaceEvalRecord surface;
  gapcu_init_surface_eval(&surface, &surface_record, c->surface_scalars,
                          c->converted_surfaces ? c->converted_surfaces[face.first_surface] : nullptr);
  std::uint32_t count = 0;
  // The sides go in first, so they form the first loop and the face's own curves follow them.
  if (sides)
    gapcu_approximate_face_boundary(x, c, i, rect, &surface, &surface_record, piece != nullptr, entries, &count);
  // For a displaced face approximated as a piece, this record replaces the approximation of each
  // of its curves.
  const ApproxRecord displaced_override = parametric_record(3);
  const ApproxRecord* override_approx = piece != nullptr && face_displaced(c, i) ? &displaced_override : nullptr;
  const int failed = gapcu_approximate_curves(x, c, face.first_curve, face.curves, rect, &surface, &surface_record,
                                              override_approx, entries, &count);
  // Stored before the check; on failure `release_item` sets it back to 0, so the item does not
  // keep a count for freed entries.
  c->polyline_counts[i] = count;
  const std::uint32_t total = total_points(entries, count);
  // A face whose curves produced no points is handled like a failed one: error, release and a
  // result of 0.
  if (failed != 0 || total == 0) {
    face_error(c);
    release_item(c, i, capacity);
    return 0;
  }
  return total;
}

}  // namespace

// To be asked before a record is evaluated. With dimension 3 it checks coordinate arrays 0 to 2,
// and for a rational curve that includes the weights.
int gapcu_curve_eval_complete(const CurveEvalRecord* r) {
  if (r->points == 0 || r->count == 0 || r->params == nullptr) return 0;
  for (int k = 0; k < r->dimension && k < 4; ++k)
    if (r->coords[k] == nullptr) return 0;
  return 1;
}

// Takes the two control points directly, with parameters 0 and 1, so a curve of no length still
// yields a polyline of two points.
void gapcu_point_curve_polyline(const CurveEvalRecord* r, VarArray* points) {
  gapcu_reset_points(points, 2);
  const bool space = gapcu_is_space_curve(r);
  for (int k = 0; k < 2; ++k) {
    // The increment counts on the reset having left `num` at 0 with room for two records.
    ApproxPoint* p = geozt_vararray_at<ApproxPoint>(points, points->num++);
    *p = ApproxPoint{};
    p->t = k;
    p->t_valid = 1;
    const double w = r->rational ? r->coords[r->dimension - 1][k] : 1.0;
    // Space curves fill x, y, z and the others u, v; the matching valid flag tells readers which
    // set may be used.
    if (space) {
      p->x = r->coords[0][k] / w, p->y = r->coords[1][k] / w, p->z = r->coords[2][k] / w;
      p->xyz_valid = 1;
    } else {
      p->u = r->coords[0][k] / w, p->v = r->coords[1][k] / w;
      p->uv_valid = 1;
    }
  }
}

// Marks at most five points: both ends, then the points at the inner parameters 1 to 3, then, if
// some are still wanting, points that turn squarely in u and v. The polyline must not be empty, as
// the first and last points are touched unasked.
void gapcu_mark_rectangle_corners(const CurveEvalRecord* r, CurveApprox* entry) {
  VarArray* points = &entry->points;
  const std::uint32_t n = points->num;
  auto at = [points](std::uint32_t i) { return geozt_vararray_at<ApproxPoint>(points, i); };
  at(0)->kind |= APPROX_CORNER;
  at(n - 1)->kind |= APPROX_CORNER;
  int marked = 2;
  std::uint32_t from = 0;
  // `from` is not reset between corners. That works because both the points' t and the record's
  // parameters ascend, so the polyline is walked once.
  for (int k = 1; k <= 3; ++k) {
    while (from < n && at(from)->t < r->params[k]) ++from;
    if (from == n) break;
    // The walk stopped at the first t not below the parameter, so the difference cannot be
    // negative. For parameter 1 a point at t = 1 is marked and one at 1.25 is not. A point already
    // marked must not raise the count again.
    if (at(from)->t - r->params[k] < 1e-9 && (at(from)->kind & APPROX_CORNER) == 0) {
      at(from)->kind |= APPROX_CORNER;
      ++marked;
    }
  }
  // The ends are left out because they are marked already and lack one neighbour.
  for (std::uint32_t i = 1; i + 1 < n && marked < 5; ++i) {
    ApproxPoint* p = at(i);
    const ApproxPoint* a = at(i - 1);
    const ApproxPoint* b = at(i + 1);
    if ((p->kind & APPROX_CORNER) != 0) continue;
    // With neighbours (0, 0) and (1, 1), the point (1, 0) shares v with the first and u with the
    // second, so it is a corner. Midway along a side the neighbours agree in u or v, and `turns`
    // is false.
    const bool turns = a->u != b->u && a->v != b->v;
    const bool joins = (p->u == a->u || p->v == a->v) && (p->u == b->u || p->v == b->v);
    if (turns && joins) {
      p->kind |= APPROX_CORNER;
      ++marked;
    }
  }
}

// The record points into `params` and `data`, which the caller owns and must keep alive while it
// uses the record; they need room for 5 and 10 doubles.
int gapcu_face_boundary_curve(CurveEvalRecord* record, double* params, double* data, const double* rect,
                              const SurfaceEvalRecord* surface) {
  const double u0 = std::max(rect[0], surface->params[0][0]);
  const double u1 = std::min(rect[1], surface->params[0][surface->counts[0] - 1]);
  const double v0 = std::max(rect[2], surface->params[1][0]);
  const double v1 = std::min(rect[3], surface->params[1][surface->counts[1] - 1]);
  // Written as a negation so that a NaN bound is refused along with an empty or reversed range.
  if (!(u0 < u1 && v0 < v1)) return 0;
  // Runs (u0, v0), (u1, v0), (u1, v1), (u0, v1) and back to the start.
  const double u[kBoundaryPoints] = {u0, u1, u1, u0, u0}, v[kBoundaryPoints] = {v0, v0, v1, v1, v0};
  for (int k = 0; k < kBoundaryPoints; ++k) {
    params[k] = k;
    data[k] = u[k];
    data[kBoundaryPoints + k] = v[k];
  }
  *record = CurveEvalRecord{};
  record->degree = 1;
  record->dimension = 2;
  record->points = kBoundaryPoints;
  record->count = kBoundaryPoints;
  record->params = params;
  record->coords[0] = data;
  record->coords[1] = data + kBoundaryPoints;
  return 1;
}

int gapcu_approximate_face_boundary(double x, ObjectApproxContext* c, std::uint32_t face_index, const double* rect,
                                    const SurfaceEvalRecord* surface, const SceneSurface* surface_record, int piece,
                                    CurveApprox* entries, std::uint32_t* entry_count) {
  CurveEvalRecord boundary;
  double params[kBoundaryPoints], data[2 * kBoundaryPoints];
  if (!gapcu_face_boundary_curve(&boundary, params, data, rect, surface)) {
    zt_nerror(30, "illegal surface parameter range");
    return 1;
  }
  const ApproxRecord surface_approx = resolved(&surface_record->approx);
  // This is a warning and the sides are still made; a positive `x` merely keeps them from taking
  // the surface's delaunay approximation below.
  if (x > 0.0) zt_nwarning(97, "edge merging requires trim curves");
  const ztFace& face = c->faces[face_index];
  ApproxRecord side;
  // The order of the cases decides: a piece takes the plain parametric record whatever the surface
  // or the face asks for.
  if (piece != 0) {
    side = parametric_record(0);
  } else if (surface_approx.style == APPROX_STYLE_DELAUNAY && x <= 0.0) {
    side = resolved(&surface_approx);
    if (x < 0.0) {
      side.method = ztAPPROX_CHORD;
      side.constants[0] = static_cast<float>(x / 2);
    }
  } else if (face.approx.method == ztAPPROX_DEFTRIM) {
    side = parametric_record(0);
  } else {
    side = face.approx;
  }
  for (int i = 0; i < 4; ++i) {
    // Counted before the approximation runs, so a side that fails is included in the count.
    CurveApprox* entry = &entries[(*entry_count)++];
    entry->kind = 0;
    // Just the first side opens a loop, so the joining step sees the four as one.
    entry->new_loop = i == 0 ? 1 : 0;
    if (!gapcu_approximate_curve(&boundary, &side, &c->view, surface, rect, i, i + 1, &entry->points)) {
      zt_nerror(31, "failed to approximate a curve segment");
      return 1;
    }
  }
  return 0;
}

int gapcu_approximate_curves(double x, ObjectApproxContext* c, std::int32_t first_curve, std::int32_t count,
                             const double* rect, const SurfaceEvalRecord* surface,
                             const SceneSurface* surface_record, const ApproxRecord* override_approx,
                             CurveApprox* entries, std::uint32_t* entry_count) {
  // Without a surface, as for space curves, the zeroed record is not used: `adjust_for_surface`
  // gets null instead.
  const ApproxRecord surface_approx = surface_record ? resolved(&surface_record->approx) : ApproxRecord{};
  for (std::int32_t j = 0; j < count; ++j) {
    const std::int32_t k = first_curve + j;
    const SceneCurve& curve = c->curves[k];
    CurveApprox* entry = &entries[(*entry_count)++];
    entry->kind = curve.type;
    entry->new_loop = curve.new_loop;
    CurveEvalRecord record;
    gapcu_init_curve_eval(&record, k, &curve, c->curve_scalars, curve_basis(c, curve),
                          c->specials ? c->specials + curve.first_specpoint : nullptr,
                          c->converted_curves ? c->converted_curves[k] : nullptr, nullptr);
    if (!gapcu_curve_eval_complete(&record)) {
      zt_nerror(32, "face or spacecurve skipped because conversion of curve segments failed");
      return 1;
    }
    // An override replaces the curve's own approximation but still passes through the surface
    // adjustment after it.
    ApproxRecord approx = resolved(override_approx != nullptr ? override_approx : &curve.approx);
    adjust_for_surface(x, c, k, surface_record ? &surface_approx : nullptr, &approx);
    // Comes after the completeness test, because it reads the coordinate arrays.
    if (is_point_curve(&record)) {
      gapcu_point_curve_polyline(&record, &entry->points);
      continue;
    }
    if (!gapcu_approximate_curve(&record, &approx, &c->view, surface, rect, curve.range_min, curve.range_max,
                                 &entry->points)) {
      zt_nerror(33, "failed to approximate a curve segment");
      return 1;
    }
    if (is_closed_quad(&record, curve, *entry)) gapcu_mark_rectangle_corners(&record, entry);
  }
  // Has to wait until the curves are in place, since a loop may span several entries. The count
  // passed includes sides added earlier. Space curves have no surface and skip this.
  if (count > 0 && surface != nullptr && gapzt_context()->job_count > 1)
    gapcu_join_and_clip_loops(entries, *entry_count, surface, rect);
  return 0;
}

void gapcu_split_piece_range(double* rect, std::uint32_t* face_index, const ObjectApproxContext* c,
                             const UvPatchList* piece, std::uint32_t job_count) {
  *face_index = static_cast<std::uint32_t>(piece->values[0]);
  std::copy(piece->range, piece->range + 4, rect);
  if (job_count <= 1 || !face_displaced(c, *face_index)) return;
  // Works on a copy of the face, so narrowing it to the piece leaves the context's face unchanged.
  ztFace face = c->faces[*face_index];
  face.u_min = rect[0], face.u_max = rect[1], face.v_min = rect[2], face.v_max = rect[3];
  const BezierForm* form = c->converted_surfaces ? c->converted_surfaces[face.first_surface] : nullptr;
  // The surface and its scalars must come from the same place: both from the converted form if
  // there is one, else both from the context.
  const SceneSurface* surface = form ? &form->surface : &c->surfaces[face.first_surface];
  ParamRange widened;
  geote_widen_range_to_params(&face, surface, form ? form->scalars : c->surface_scalars, &widened);
  rect[0] = widened.u_min, rect[1] = widened.u_max, rect[2] = widened.v_min, rect[3] = widened.v_max;
}

void gapcu_approximate_object_curves(double x, ObjectApproxContext* c, TessStatistics* stats,
                                     const UvPatchList* piece, std::uint32_t job_count) {
  // A face list in the context takes precedence over the object's own.
  const FaceListPart* list = c->face_list != nullptr ? c->face_list : &c->object->faces;
  if (stats != nullptr) stats->curves += static_cast<std::uint32_t>(list->curves);
  double piece_rect[4];
  std::uint32_t piece_face = 0;
  if (piece != nullptr) gapcu_split_piece_range(piece_rect, &piece_face, c, piece, job_count);
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(list->faces); ++i) {
    // A positive `x` leaves displaced faces out, and a piece restricts the run to the one face it
    // names.
    if ((x > 0.0 && face_displaced(c, i)) || (piece != nullptr && i != piece_face)) continue;
    const ztFace& face = c->faces[i];
    const double face_rect[4] = {face.u_min, face.u_max, face.v_min, face.v_max};
    sum += approximate_face(x, c, i, piece != nullptr ? piece_rect : face_rect, piece);
  }
  // Failed faces added 0, so the sum counts kept points alone.
  if (stats != nullptr) stats->curve_points += sum;
}

void gapcu_approximate_spacecurve(std::uint32_t index, double x, ObjectApproxContext* c, TessStatistics* stats) {
  if (index >= static_cast<std::uint32_t>(c->object->spacecurves.spacecurves)) return;
  const SceneSpaceCurve& sc = c->spacecurves[index];
  // A negative curve count is treated as 0, which would otherwise turn into a huge unsigned
  // number.
  const auto entries_needed = static_cast<std::uint32_t>(std::max(sc.curves, 0));
  CurveApprox* entries = item_entries(c, index, entries_needed);
  std::uint32_t count = 0;
  // The null rectangle and surface switch off both the adjustment to a surface and the clipping of
  // loops.
  const int failed =
      gapcu_approximate_curves(x, c, sc.first_curve, sc.curves, nullptr, nullptr, nullptr, nullptr, entries, &count);
  c->polyline_counts[index] = count;
  const std::uint32_t total = total_points(entries, count);
  if (failed != 0 || total == 0) {
    release_item(c, index, entries_needed);
    return;
  }
  if (stats != nullptr) stats->curve_points += total;
}

void gapcu_approximate_spacecurve_object(double x, ObjectApproxContext* c, TessStatistics* stats) {
  const auto& part = c->object->spacecurves;
  if (stats != nullptr) {
    // Counted up front from the object's totals, so curves that fail later are included here but
    // not in `curve_points`.
    stats->spacecurves += static_cast<std::uint32_t>(part.spacecurves);
    stats->curves += static_cast<std::uint32_t>(part.curves);
  }
  for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(part.spacecurves); ++i)
    gapcu_approximate_spacecurve(i, x, c, stats);
}
