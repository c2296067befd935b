/*
 * Clips a polyline in the (u, v) plane to a rectangle and, where it runs outside, leads it along
 * the border and through corners instead of cutting it into pieces. The clamped first point is
 * stored first, then each segment adds its border crossings, corners and inside end point through
 * a sink, and the clamped last point closes the result. The sinks let one clipper serve both
 * storage forms. Appending drops coincident points, because neighbouring steps may deliver the
 * same one. A final pass removes detours along the border before the new arrays replace the old
 * ones.
 */
#include <cmath>

#include "gap/geoco.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"

namespace {
constexpr double kCoincident = 1e-9;
constexpr double kSnapReach = 0.001;

struct ClipRect {
  double u_min, u_max, v_min, v_max;
  bool inside(double u, double v) const { return u_min <= u && u <= u_max && v_min <= v && v <= v_max; }
  double clamp_u(double u) const { return u < u_min ? u_min : u > u_max ? u_max : u; }
  double clamp_v(double v) const { return v < v_min ? v_min : v > v_max ? v_max : v; }
};

// Independent of the order of a and b; with a == b it is false for every x.
bool strictly_between(double x, double a, double b) { return a < b ? a < x && x < b : b < x && x < a; }

// The points that segment (F, G, t0)-(H, I, t1) contributes to a clipped
// polyline: sink.point(u, v, t) for a created point, sink.end() for the
// segment's end point itself. A coordinate-swapped copy serves horizontal
// segments through `swap`.
template <typename Sink>
struct SegmentClipper {
  const ClipRect& rect;
  double t0, t1;
  Sink& sink;

  double at(double w) const { return t0 + w * (t1 - t0); }
  void emit(bool swap, double a, double b, double t) const { swap ? sink.point(b, a, t) : sink.point(a, b, t); }

  // Segment with (almost) constant first coordinate a = F; b runs from G to
  // I. With swap the roles of u and v are exchanged.
  void axis_parallel(bool swap, double F, double G, double I, double a_min, double a_max, double b_min,
                     double b_max, bool end_inside) const {
    double db = I - G;
    if (a_min <= F && F <= a_max) {
      // The side met first depends on the running direction, so the entry crossing is emitted
      // before the exit one. With db == 0 neither test holds, and nothing is divided by zero.
      double b_in = db > 0 ? b_min : b_max;
      double b_out = db > 0 ? b_max : b_min;
      if (strictly_between(b_in, G, I)) emit(swap, F, b_in, at((b_in - G) / db));
      if (strictly_between(b_out, G, I)) emit(swap, F, b_out, at((b_out - G) / db));
      if (end_inside) sink.end();
      return;
    }
    // The segment runs beside the rectangle. When its end reaches the far side in b, the corner
    // there is added so that the polyline can turn around it.
    double a_c = F < a_min ? a_min : a_max;
    if (db > 0 && I >= b_max) {
      emit(swap, a_c, b_max, t1);
    } else if (db < 0 && I <= b_min) {
      emit(swap, a_c, b_min, t1);
    }
  }

  // Works with fractions of the segment: at a_u and a_v it leaves the u and v ranges, at e_u and
  // e_v it enters them. In the unit square, (-1, 0.25) to (2, 1.75) enters at r = 1/3 in (0,
  // 0.75), leaves at m = 1/2 in (0.5, 1) and passes the second limit at l = 2/3, which adds the
  // corner (1, 1). Both du and dv must be non-zero, which run ensures.
  void general(double F, double G, double H, double I, bool end_inside) const {
    double du = H - F, dv = I - G;
    double u_e = du > 0 ? rect.u_max : rect.u_min, v_e = dv > 0 ? rect.v_max : rect.v_min;
    double u_s = du > 0 ? rect.u_min : rect.u_max, v_s = dv > 0 ? rect.v_min : rect.v_max;
    double a_u = (u_e - F) / du, a_v = (v_e - G) / dv;
    double m = std::fmin(a_u, a_v), l = std::fmax(a_u, a_v);
    double e_u = (u_s - F) / du, e_v = (v_s - G) / dv;
    double r = std::fmax(e_u, e_v);
    // Both ranges were left before the start, so the whole segment lies beyond the far corner and
    // adds nothing.
    if (l <= 0) return;
    if (m < r) {
      // The segment's line passes outside a corner.
      if (0 < m && m <= 1) {
        // One range is left before the other is entered, so the polyline turns at the corner
        // between those two sides. In the unit square, (-1, 0.5) to (1, 2.5) has m = 1/4 and r =
        // 1/2 and adds (0, 1).
        if (e_u < e_v) {
          sink.point(u_e, v_s, at(m));
        } else {
          sink.point(u_s, v_e, at(m));
        }
      } else if (l <= 1) {
        sink.point(u_e, v_e, t1);
      }
    } else if (m > 0 && r <= 1) {
      // With r <= 0 the start is already inside and was stored by the preceding step.
      if (r > 0) {
        if (e_u > e_v) {
          sink.point(u_s, G + e_u * dv, at(e_u));
        } else {
          sink.point(F + e_v * du, v_s, at(e_v));
        }
      }
      if (m < 1) {
        if (a_v > a_u) {
          sink.point(u_e, G + a_u * dv, at(a_u));
        } else {
          sink.point(F + a_v * du, v_e, at(a_v));
        }
      }
      if (end_inside) sink.end();
    }
    // Beyond both exit limits the nearest point of the rectangle is the far corner, so it follows
    // any crossing added above.
    if (l < 1) sink.point(u_e, v_e, at(l));
  }

  // Segments that change by less than 1e-9 in one coordinate are handled apart, because general
  // divides by both differences.
  void run(double F, double G, double H, double I) const {
    bool end_inside = rect.inside(H, I);
    if (rect.inside(F, G) && end_inside) {
      sink.end();
    } else if (std::fabs(H - F) < kCoincident) {
      axis_parallel(false, F, G, I, rect.u_min, rect.u_max, rect.v_min, rect.v_max, end_inside);
    } else if (std::fabs(I - G) < kCoincident) {
      axis_parallel(true, G, F, H, rect.v_min, rect.v_max, rect.u_min, rect.u_max, end_inside);
    } else {
      general(F, G, H, I, end_inside);
    }
  }
};

// Pruning over `n` points read through uv(i) -> (u, v) and moved by
// move(to, from); returns the kept count.
template <typename Uv, typename Move>
std::uint32_t prune_points(std::uint32_t n, const double lower[2], const double upper[2], Uv uv, Move move) {
  // Points are compacted in place: kept never exceeds i, so points i and i + 1 are still unmoved
  // when read. Each is compared with the last kept point, not with its original predecessor. The
  // first and last points stay.
  if (n < 3) return n;
  std::uint32_t kept = 1;
  for (std::uint32_t i = 1; i + 1 < n; ++i) {
    double pu, pv, iu, iv, qu, qv;
    uv(kept - 1, &pu, &pv);
    uv(i, &iu, &iv);
    uv(i + 1, &qu, &qv);
    bool keep = true;
    // Exact comparison works because clipping assigns the border values themselves. On the side u
    // = lower[0], the v values 0.2, 0.9, 0.5 lose the middle one, since 0.9 is not between 0.2 and
    // 0.5.
    if ((pu == lower[0] && iu == lower[0] && qu == lower[0]) || (pu == upper[0] && iu == upper[0] && qu == upper[0])) {
      keep = strictly_between(iv, pv, qv);
    } else if ((pv == lower[1] && iv == lower[1] && qv == lower[1]) ||
               (pv == upper[1] && iv == upper[1] && qv == upper[1])) {
      keep = strictly_between(iu, pu, qu);
    }
    if (keep) move(kept++, i);
  }
  move(kept++, n - 1);
  return kept;
}

struct ApproxSink {
  VarArray* out;
  const ApproxPoint* end_point;
  void point(double u, double v, double t) { geoco_append_clip_point(u, v, t, end_point, out); }
  void end() { geoco_append_clip_point(end_point->u, end_point->v, end_point->t, end_point, out); }
};

struct UvSink {
  UvPolyline* out;
  VarArray* params;
  VarArray* breaks;
  double u, v, t;
  std::int32_t flag;
  // Created points get break flag 1, while an original end point keeps its own flag.
  void point(double pu, double pv, double pt) { geoco_append_clip_uv(pu, pv, pt, 1, out, params, breaks); }
  void end() { geoco_append_clip_uv(u, v, t, flag, out, params, breaks); }
};

// Mode 0: snaps coordinates within 0.001 outside onto the border. Result:
// true when some coordinate lies farther out.
bool snap_near_border(ApproxPoint* points, std::uint32_t n, const ClipRect& rect) {
  // Coordinates are changed in place even when the result is true, so the clipping that follows
  // works on the snapped values.
  bool far = false;
  auto snap = [&far](double* x, double lo, double hi) {
    if (*x < lo) {
      if (lo - *x <= kSnapReach) {
        *x = lo;
      } else {
        far = true;
      }
    } else if (*x > hi) {
      if (*x - hi <= kSnapReach) {
        *x = hi;
      } else {
        far = true;
      }
    }
  };
  for (std::uint32_t i = 0; i < n; ++i) {
    snap(&points[i].u, rect.u_min, rect.u_max);
    snap(&points[i].v, rect.v_min, rect.v_max);
  }
  return far;
}

bool any_outside(const ApproxPoint* points, std::uint32_t n, const ClipRect& rect) {
  for (std::uint32_t i = 0; i < n; ++i)
    if (!rect.inside(points[i].u, points[i].v)) return true;
  return false;
}

bool coincides_with_last(const VarArray* u, const VarArray* v, double pu, double pv) {
  if (u->num == 0) return false;
  double lu = *geozt_vararray_at<double>(u, u->num - 1), lv = *geozt_vararray_at<double>(v, v->num - 1);
  return std::fabs(pu - lu) <= kCoincident && std::fabs(pv - lv) <= kCoincident;
}

template <typename T>
void append_value(VarArray* array, T value) {
  geozt_vararray_reserve(array, 1);
  *geozt_vararray_at<T>(array, array->num++) = value;
}

// Hands the storage of new_array over by copying its header, so new_array must not be freed
// afterwards. The old storage has to be freed first, while its header still refers to it.
void replace(VarArray* old_array, VarArray* new_array) {
  geozt_vararray_free(old_array);
  *old_array = *new_array;
}
}  // namespace

void geoco_append_clip_point(double u, double v, double t, const ApproxPoint* source, VarArray* polyline) {
  if (polyline->num > 0) {
    const ApproxPoint* last = geozt_vararray_at<ApproxPoint>(polyline, polyline->num - 1);
    if (std::fabs(u - last->u) <= kCoincident && std::fabs(v - last->v) <= kCoincident) return;
  }
  // Original end points are rebuilt here too, so t_valid and uv_valid are 1 in every point stored
  // this way.
  ApproxPoint point{};
  point.x = source->x;
  point.y = source->y;
  point.z = source->z;
  point.u = u;
  point.v = v;
  point.t = t;
  point.kind = source->kind;
  point.xyz_valid = source->xyz_valid;
  point.t_valid = 1;
  point.uv_valid = 1;
  append_value(polyline, point);
}

void geoco_append_clip_uv(double u, double v, double t, std::int32_t break_flag, UvPolyline* polyline,
                          VarArray* params, VarArray* breaks) {
  // The four arrays grow together or not at all, which keeps them parallel. On a duplicate the
  // point already stored keeps its t and flag.
  if (coincides_with_last(&polyline->u, &polyline->v, u, v)) return;
  append_value(&polyline->u, u);
  append_value(&polyline->v, v);
  append_value(params, t);
  append_value(breaks, break_flag);
}

void geoco_prune_border_points(VarArray* polyline, const double lower[2], const double upper[2]) {
  auto* points = static_cast<ApproxPoint*>(polyline->ar);
  polyline->num = prune_points(
      polyline->num, lower, upper,
      [points](std::uint32_t i, double* u, double* v) {
        *u = points[i].u;
        *v = points[i].v;
      },
      [points](std::uint32_t to, std::uint32_t from) { points[to] = points[from]; });
}

void geoco_prune_border_uv(UvPolyline* polyline, const double lower[2], const double upper[2], VarArray* params,
                           VarArray* breaks) {
  auto* u = static_cast<double*>(polyline->u.ar);
  auto* v = static_cast<double*>(polyline->v.ar);
  auto* t = static_cast<double*>(params->ar);
  auto* flag = static_cast<std::int32_t*>(breaks->ar);
  std::uint32_t kept = prune_points(
      polyline->u.num, lower, upper,
      [u, v](std::uint32_t i, double* pu, double* pv) {
        *pu = u[i];
        *pv = v[i];
      },
      [u, v, t, flag](std::uint32_t to, std::uint32_t from) {
        u[to] = u[from];
        v[to] = v[from];
        t[to] = t[from];
        flag[to] = flag[from];
      });
  polyline->u.num = polyline->v.num = params->num = breaks->num = kept;
}

void geoco_clip_polyline(VarArray* polyline, double u_min, double u_max, double v_min, double v_max, int mode) {
  const ClipRect rect{u_min, u_max, v_min, v_max};
  std::uint32_t n = polyline->num;
  auto* points = static_cast<ApproxPoint*>(polyline->ar);
  if (n <= 1) {
    ModuleScope scope(MOD_GEOCO);
    zt_nwarning(2, "degenerate curve segment");
    return;
  }
  // Two points are moved to their nearest positions in the rectangle instead of being clipped;
  // their t values stay, and so does the count even if both land on one spot.
  if (n == 2) {
    for (std::uint32_t i = 0; i < 2; ++i) {
      points[i].u = rect.clamp_u(points[i].u);
      points[i].v = rect.clamp_v(points[i].v);
    }
    return;
  }
  // Mode 1 only tests the points, while other modes snap them first. Without a rebuild the caller
  // keeps its own array, including snapped values.
  bool rebuild = mode == 1 ? any_outside(points, n, rect) : snap_near_border(points, n, rect);
  if (!rebuild) return;
  VarArray out;
  geozt_vararray_init(&out, sizeof(ApproxPoint));
  geozt_vararray_reserve(&out, n);
  // Segments deliver only what comes after their start, so the first point has to be stored here.
  geoco_append_clip_point(rect.clamp_u(points[0].u), rect.clamp_v(points[0].v), points[0].t, &points[0], &out);
  for (std::uint32_t i = 0; i + 1 < n; ++i) {
    ApproxSink sink{&out, &points[i + 1]};
    SegmentClipper<ApproxSink>{rect, points[i].t, points[i + 1].t, sink}.run(points[i].u, points[i].v,
                                                                             points[i + 1].u, points[i + 1].v);
  }
  const ApproxPoint& last = points[n - 1];
  // Needed when the last point lies outside; when it is inside, the append finds it already stored
  // and drops it.
  geoco_append_clip_point(rect.clamp_u(last.u), rect.clamp_v(last.v), last.t, &last, &out);
  const double lower[2] = {u_min, v_min}, upper[2] = {u_max, v_max};
  geoco_prune_border_points(&out, lower, upper);
  replace(polyline, &out);
}

void geoco_clip_uv_polyline(UvPolyline* polyline, double u_min, double u_max, double v_min, double v_max,
                            VarArray* params, VarArray* breaks) {
  const ClipRect rect{u_min, u_max, v_min, v_max};
  std::uint32_t n = polyline->u.num;
  auto* u = static_cast<double*>(polyline->u.ar);
  auto* v = static_cast<double*>(polyline->v.ar);
  if (n <= 2) {
    for (std::uint32_t i = 0; i < n; ++i) {
      u[i] = rect.clamp_u(u[i]);
      v[i] = rect.clamp_v(v[i]);
    }
    return;
  }
  auto* t = static_cast<double*>(params->ar);
  auto* flag = static_cast<std::int32_t*>(breaks->ar);
  UvPolyline out;
  VarArray out_params, out_breaks;
  geozt_vararray_init(&out.u, sizeof(double));
  geozt_vararray_init(&out.v, sizeof(double));
  geozt_vararray_init(&out_params, sizeof(double));
  geozt_vararray_init(&out_breaks, sizeof(std::int32_t));
  // The first point gets break flag 1 whatever flag[0] holds.
  geoco_append_clip_uv(rect.clamp_u(u[0]), rect.clamp_v(v[0]), t[0], 1, &out, &out_params, &out_breaks);
  for (std::uint32_t i = 0; i + 1 < n; ++i) {
    UvSink sink{&out, &out_params, &out_breaks, u[i + 1], v[i + 1], t[i + 1], flag[i + 1]};
    SegmentClipper<UvSink>{rect, t[i], t[i + 1], sink}.run(u[i], v[i], u[i + 1], v[i + 1]);
  }
  geoco_append_clip_uv(rect.clamp_u(u[n - 1]), rect.clamp_v(v[n - 1]), t[n - 1], flag[n - 1], &out, &out_params,
                       &out_breaks);
  const double lower[2] = {u_min, v_min}, upper[2] = {u_max, v_max};
  geoco_prune_border_uv(&out, lower, upper, &out_params, &out_breaks);
  // The pointers u, v, t and flag refer to the old arrays, so nothing may read through them once
  // these are replaced.
  replace(&polyline->u, &out.u);
  replace(&polyline->v, &out.v);
  replace(params, &out_params);
  replace(breaks, &out_breaks);
}
