/*
 * Computes first and second derivatives of piecewise Bezier curves and surfaces, with or without
 * weights, and builds normals and inverse parameter Jacobians from them. An evaluation finds the
 * segment or patch and the local parameters in 0..1, runs de Casteljau on the control values
 * there, applies the quotient rule if there are weights, and last multiplies by the segment scales
 * to reach the caller's parameters. The caller owns the segment indices: they are read as the
 * starting guess and then updated, so they must be valid on entry.
 */
#include <cassert>
#include <cmath>

#include "gap/geoev.h"

namespace {
// A derivative is short when 0.001 times the other's length exceeds its own.
constexpr double kShortRatio = 0.001;
// The normal is degenerate below one degree between the derivatives.
constexpr double kSinOneDegree = 0.017452406;
// Retry offset off a domain edge, relative to the parameter range.
constexpr double kEdgeRetry = 1e-4;

double length(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Local values and derivatives of one coordinate array at a patch place.
struct PatchValues {
  // Derivatives here are with respect to the local s and t. Callers multiply by scale_u and
  // scale_v, one factor for each order of differentiation.
  double S, Su, Suu, Sv, Svv, Suv;
};

// Which outputs a surface-derivative call needs.
struct Wanted {
  bool S, Su, Suu, Sv, Svv, Suv;
};

// A null output means the value is not wanted, so callers can store without testing first.
void store(double* out, int i, double value) {
  if (out != nullptr) out[i] = value;
}

// The evaluators' own bodies: called here directly, so that the hot
// evaluation of every output vertex inlines them.
void decasteljau_derivs(double t, const double* values, std::uint16_t degree, std::uint16_t stride, double* value,
                        double* d1, double* d2) {
  assert(degree <= kGeoevMaxDegree);
  int n = degree;
  double c[kGeoevMaxDegree + 1];
  // The reduction overwrites its input, so it works on a packed copy; the stride picks the values
  // out of a larger array.
  for (int k = 0; k <= n; ++k) c[k] = values[k * stride];
  // Stops two levels early, leaving the three points that the second derivative needs. k must
  // ascend, because c[k + 1] still has to hold the previous level's value when c[k] is updated.
  for (int level = 0; level < n - 2; ++level)
    for (int k = 0; k < n - level; ++k) c[k] += t * (c[k + 1] - c[k]);
  // With values 0, 1, 4 at t = 0.5, d2 = 2 * 1 * (4 - 2 + 0) = 4. The next level leaves 0.5 and
  // 2.5, so d1 = 2 * 2 = 4 and the value is 1.5. Below degree 2 there is no c[2], hence the plain
  // 0.
  if (d2 != nullptr) *d2 = n >= 2 ? n * (n - 1) * (c[2] - 2 * c[1] + c[0]) : 0.0;
  if (value == nullptr && d1 == nullptr) return;
  // Degree 0 has a single control value, so c[1] below must not be read.
  if (n == 0) {
    store(value, 0, c[0]);
    store(d1, 0, 0.0);
    return;
  }
  // Degree 1 starts with its last two points and skips this level.
  if (n > 1)
    for (int k = 0; k < 2; ++k) c[k] += t * (c[k + 1] - c[k]);
  store(d1, 0, n * (c[1] - c[0]));
  store(value, 0, c[0] + t * (c[1] - c[0]));
}

// Reduces the degree_v + 1 rows along u at s, then treats the results as the control values of a
// curve in v and reduces that at t. Columns that no requested output needs are not computed.
void patch_derivs(double s, double t, const double* values, std::uint16_t degree_u, std::uint16_t degree_v,
                  std::uint32_t row_stride, double* S, double* Su, double* Suu, double* Sv, double* Svv, double* Suv) {
  // Sv and Svv are v derivatives of the column of plain values, so they need that column even when
  // S is not wanted. Suv needs the column of u derivatives in the same way.
  bool want_value = S != nullptr || Sv != nullptr || Svv != nullptr;
  bool want_du = Su != nullptr || Suv != nullptr;
  double value[kGeoevMaxDegree + 1], du[kGeoevMaxDegree + 1], duu[kGeoevMaxDegree + 1];
  for (int j = 0; j <= degree_v; ++j)
    decasteljau_derivs(s, values + std::size_t{row_stride} * j, degree_u, 1, want_value ? &value[j] : nullptr,
                       want_du ? &du[j] : nullptr, Suu != nullptr ? &duu[j] : nullptr);
  if (want_value) decasteljau_derivs(t, value, degree_v, 1, S, Sv, Svv);
  if (want_du) decasteljau_derivs(t, du, degree_v, 1, Su, Suv, nullptr);
  if (Suu != nullptr) decasteljau_derivs(t, duu, degree_v, 1, Suu, nullptr, nullptr);
}

PatchValues patch_values(const GeoevPatchPlace& place, const double* values, const std::uint16_t degrees[2],
                         const Wanted& w) {
  // Fields that are not wanted stay 0, so the quotient rule can run over the whole struct and its
  // unwanted results are dropped on storing.
  PatchValues r{};
  patch_derivs(place.s, place.t, values + place.offset, degrees[0], degrees[1], place.row, w.S ? &r.S : nullptr,
               w.Su ? &r.Su : nullptr, w.Suu ? &r.Suu : nullptr, w.Sv ? &r.Sv : nullptr, w.Svv ? &r.Svv : nullptr,
               w.Suv ? &r.Suv : nullptr);
  return r;
}

}  // namespace

void geoev_decasteljau_derivs(double t, const double* values, std::uint16_t degree, std::uint16_t stride, double* value,
                              double* d1, double* d2) {
  decasteljau_derivs(t, values, degree, stride, value, d1, d2);
}

void geoev_decasteljau_d1(double t, const double* values, std::uint16_t degree, double* value, double* d1) {
  geoev_decasteljau_derivs(t, values, degree, 1, value, d1, nullptr);
}

void geoev_patch_derivs(double s, double t, const double* values, std::uint16_t degree_u, std::uint16_t degree_v,
                        std::uint32_t row_stride, double* S, double* Su, double* Suu, double* Sv, double* Svv,
                        double* Suv) {
  patch_derivs(s, t, values, degree_u, degree_v, row_stride, S, Su, Suu, Sv, Svv, Suv);
}

void geoev_patch_first_derivs(double s, double t, const double* values, std::uint16_t degree_u, std::uint16_t degree_v,
                              std::uint32_t row_stride, double* S, double* Su, double* Sv) {
  geoev_patch_derivs(s, t, values, degree_u, degree_v, row_stride, S, Su, nullptr, Sv, nullptr, nullptr);
}

void geoev_eval_curve2d_derivs(double t, double d1[2], double* d2, const double* const* coords, int rational,
                               std::uint16_t degree, const double* breakpoints, std::uint32_t count,
                               std::uint32_t* segment) {
  double local, scale;
  zt_geoev_find_seg(t, breakpoints, count, segment, &local, &scale);
  // Neighbouring segments share their end control value, so a segment starts degree values after
  // the one before: with degree 3, segment 2 starts at 6.
  std::size_t offset = std::size_t{degree} * *segment;
  double w = 1, w1 = 0, w2 = 0;
  if (rational) decasteljau_derivs(local, coords[2] + offset, degree, 1, &w, &w1, &w2);
  for (int i = 0; i < 2; ++i) {
    // a2 stays 0 when no second derivative is wanted; the formula below still runs and store drops
    // its result.
    double a, a1, a2 = 0;
    decasteljau_derivs(local, coords[i] + offset, degree, 1, &a, &a1, d2 != nullptr ? &a2 : nullptr);
    double first = a1, second = a2;
    if (rational) {
      // The arrays hold coordinate times weight, a = p * w. Differentiating gives a1 = p1 * w + p
      // * w1 and a2 = p2 * w + 2 * p1 * w1 + p * w2, solved here in that order because the second
      // needs the first. With w = 2, w1 = 1, a = 4, a1 = 6, p is 2 and first is (6 - 2) / 2 = 2.
      double p = a / w;
      first = (a1 - w1 * p) / w;
      second = (a2 - 2 * w1 * first - w2 * p) / w;
    }
    // Chain rule from the local parameter: a segment 0.5 long has scale 2, which doubles the first
    // derivative and multiplies the second by 4.
    d1[i] = first * scale;
    store(d2, i, second * scale * scale);
  }
}

void geoev_eval_surface_derivs(const double uv[2], double* point, double* Su, double* Suu, double* Sv, double* Svv,
                               double* Suv, const double* const* coords, int rational, const std::uint16_t degrees[2],
                               const double* const breakpoints[2], const std::uint32_t counts[2],
                               std::uint32_t segment[2]) {
  GeoevPatchPlace place = geoev_locate_patch(uv, degrees, breakpoints, counts, segment);
  Wanted wanted{point != nullptr, Su != nullptr, Suu != nullptr, Sv != nullptr, Svv != nullptr, Suv != nullptr};
  PatchValues w{1, 0, 0, 0, 0, 0};
  if (rational) {
    // Only the weight derivatives that a requested output needs.
    Wanted weight{true,       wanted.Su || wanted.Suu || wanted.Suv,
                  wanted.Suu, wanted.Sv || wanted.Svv || wanted.Suv,
                  wanted.Svv, wanted.Suv};
    w = patch_values(place, coords[3], degrees, weight);
    // The quotient rule reads the value and the lower derivatives too, so those numerators are
    // evaluated even if the caller passed null for them: asking for Suv alone turns on S, Su and
    // Sv.
    wanted = {true, weight.Su || wanted.Su, wanted.Suu, weight.Sv || wanted.Sv, wanted.Svv, wanted.Suv};
  }
  for (int i = 0; i < 3; ++i) {
    PatchValues a = patch_values(place, coords[i], degrees, wanted);
    if (rational) {
      double p = a.S / w.S;
      double su = (a.Su - w.Su * p) / w.S;
      double sv = (a.Sv - w.Sv * p) / w.S;
      a = {p,
           su,
           (a.Suu - 2 * w.Su * su - w.Suu * p) / w.S,
           sv,
           (a.Svv - 2 * w.Sv * sv - w.Svv * p) / w.S,
           (a.Suv - w.Su * sv - w.Sv * su - w.Suv * p) / w.S};
    }
    // The scales are applied after the quotient, which works in local parameters throughout.
    store(point, i, a.S);
    store(Su, i, a.Su * place.scale_u);
    store(Sv, i, a.Sv * place.scale_v);
    store(Suu, i, a.Suu * place.scale_u * place.scale_u);
    store(Svv, i, a.Svv * place.scale_v * place.scale_v);
    store(Suv, i, a.Suv * place.scale_u * place.scale_v);
  }
}

void geoev_eval_surface_first_derivs(const double uv[2], double Su[3], double Sv[3], const double* const* coords,
                                     int rational, const std::uint16_t degrees[2], const double* const breakpoints[2],
                                     const std::uint32_t counts[2], std::uint32_t segment[2]) {
  geoev_eval_surface_derivs(uv, nullptr, Su, nullptr, Sv, nullptr, nullptr, coords, rational, degrees, breakpoints,
                            counts, segment);
}

// Replaces both derivatives by those of a point slightly inside the domain when one of them
// collapses on an edge, as at a pole. Points off the edges are left alone, and the edge tests are
// exact, so uv must hold the very breakpoint value. The new derivatives are not tested again.
void geoev_fix_degenerate_derivs(const double uv[2], double Su[3], double Sv[3], const double* const* coords,
                                 int rational, const std::uint16_t degrees[2], const double* const breakpoints[2],
                                 const std::uint32_t counts[2], std::uint32_t segment[2]) {
  double u = uv[0], v = uv[1];
  double u_min = breakpoints[0][0], u_max = breakpoints[0][counts[0] - 1];
  double v_min = breakpoints[1][0], v_max = breakpoints[1][counts[1] - 1];
  double du = kEdgeRetry * (u_max - u_min), dv = kEdgeRetry * (v_max - v_min);
  // With |Sv| = 5 the limit is 0.005, so an Su of length 0.004 counts as short. If both are zero
  // neither does, and nothing is retried.
  bool su_short = kShortRatio * length(Sv) > length(Su);
  bool sv_short = kShortRatio * length(Su) > length(Sv);
  bool either = su_short || sv_short;
  // The first matching position decides (corners, then v sides, then u sides).
  struct Rule {
    bool at;
    bool short_test;
    double mu, mv;
  };
  // Su runs along a v edge and vanishes when that edge shrinks to a point, so the retry steps away
  // in v; u edges mirror this. The signs of mu and mv point into the domain. Corners must stay
  // first, since they also match the side rules.
  const Rule rules[] = {
      {u == u_min && v == v_min, either, du, dv},
      {u == u_max && v == v_min, either, -du, dv},
      {u == u_min && v == v_max, either, du, -dv},
      {u == u_max && v == v_max, either, -du, -dv},
      {v == v_min, su_short, 0, dv},
      {v == v_max, su_short, 0, -dv},
      {u == u_min, sv_short, du, 0},
      {u == u_max, sv_short, -du, 0},
  };
  for (const Rule& rule : rules) {
    if (!rule.at) continue;
    // A matching position with sound derivatives ends the search, so a corner never falls through
    // to a side rule.
    if (!rule.short_test) return;
    const double moved[2] = {u + rule.mu, v + rule.mv};
    geoev_eval_surface_first_derivs(moved, Su, Sv, coords, rational, degrees, breakpoints, counts, segment);
    return;
  }
}

// Returns the cross product unnormalised, or exactly zero if the derivatives are too unequal or
// too nearly parallel to give a direction. Callers have to check for zero before dividing by its
// length.
void geoev_surface_normal(const double uv[2], double normal[3], const double* const* coords, int rational,
                          const std::uint16_t degrees[2], const double* const breakpoints[2],
                          const std::uint32_t counts[2], std::uint32_t segment[2]) {
  double Su[3], Sv[3];
  geoev_eval_surface_first_derivs(uv, Su, Sv, coords, rational, degrees, breakpoints, counts, segment);
  geoev_fix_degenerate_derivs(uv, Su, Sv, coords, rational, degrees, breakpoints, counts, segment);
  normal[0] = Su[1] * Sv[2] - Su[2] * Sv[1];
  normal[1] = Su[2] * Sv[0] - Su[0] * Sv[2];
  normal[2] = Su[0] * Sv[1] - Su[1] * Sv[0];
  double lu = length(Su), lv = length(Sv);
  // The length of the cross product is lu * lv * sin(angle). For lengths 2 and 3 a result shorter
  // than about 0.105 is dropped.
  if (kSinOneDegree * lu * lv > length(normal) || kShortRatio * lv > lu || kShortRatio * lu > lv)
    normal[0] = normal[1] = normal[2] = 0;
}

// Treats the first two coordinates as functions a(u, v) and b(u, v) and inverts their 2x2
// Jacobian, giving (du, dv) per unit of a and of b. No weights are read, so the values are used
// undivided. A return of 0 leaves both outputs unwritten.
int geoev_inverse_param_jacobian(const double uv[2], double d_da[2], double d_db[2], const double* const* coords,
                                 const std::uint16_t degrees[2], const double* const breakpoints[2],
                                 const std::uint32_t counts[2], std::uint32_t segment[2]) {
  GeoevPatchPlace place = geoev_locate_patch(uv, degrees, breakpoints, counts, segment);
  const Wanted first{false, true, false, true, false, false};
  PatchValues a = patch_values(place, coords[0], degrees, first);
  PatchValues b = patch_values(place, coords[1], degrees, first);
  double a_u = a.Su * place.scale_u, a_v = a.Sv * place.scale_v;
  double b_u = b.Su * place.scale_u, b_v = b.Sv * place.scale_v;
  // For a = 2u and b = 4v the determinant is 8, d_da is (0.5, 0) and d_db is (0, 0.25).
  double det = a_u * b_v - a_v * b_u;
  if (det == 0) return 0;
  d_da[0] = b_v / det;
  d_da[1] = -b_u / det;
  d_db[0] = -a_v / det;
  d_db[1] = a_u / det;
  return 1;
}
