// Points against a face's loops, and loop areas, from the loops' PCURVEs
// sampled into closed (u, v) polygons.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "kernel/curve.h"
#include "kernel/spline.h"
#include "kernel/topology_ops.h"
#include "kernel_classify.h"
#include "kernel_geom.h"

namespace {
using kernel_detail::loop_sample;

// Segments per knot span of a curved pcurve: the chord error of a quarter
// circle split 24 times is below 1e-3 of its radius, and points near the
// polygon are refined on the curve itself.
constexpr int kSegmentsPerSpan = 24;

// Samples of one coedge's pcurve from the coedge's start to its end.
void sample_coedge(COEDGE const* c, std::vector<loop_sample>& out) {
  PCURVE const* pc = c->geometry();
  if (!pc) return;
  pcurve const& curve = pc->equation();
  Geom2d_BSplineCurve const& g = kernel_geom::geometry(curve.cur());
  const int spans = g.NbKnots() - 1;
  const int n = g.Degree() == 1 ? spans : kSegmentsPerSpan * spans;
  const interval r = curve.param_range();
  const bool backwards = (c->sense() == REVERSED) != (pc->index() < 0);
  const size_t first = out.size();
  for (int i = 0; i <= n; ++i) {
    const double t = r.start_pt() + r.length() * i / n;
    par_pos uv;
    curve.eval(t, uv);
    out.push_back({uv, &curve, t});
  }
  if (backwards) std::reverse(out.begin() + static_cast<long>(first), out.end());
}

double distance(par_pos const& a, par_pos const& b) { return std::hypot(a.u - b.u, a.v - b.v); }

// The rectangle of a bounded surface range, walked counter-clockwise.
struct ParamRect {
  double u0, u1, v0, v1;
  double width() const { return u1 - u0; }
  double height() const { return v1 - v0; }
  double perimeter() const { return 2.0 * (width() + height()); }
  // The perimeter coordinate of a point on the rectangle's boundary, or a
  // negative value for a point off it.
  double perimeter_at(par_pos const& p, double tol) const {
    if (std::abs(p.v - v0) <= tol) return std::clamp(p.u, u0, u1) - u0;
    if (std::abs(p.u - u1) <= tol) return width() + std::clamp(p.v, v0, v1) - v0;
    if (std::abs(p.v - v1) <= tol) return width() + height() + u1 - std::clamp(p.u, u0, u1);
    if (std::abs(p.u - u0) <= tol) return 2.0 * width() + height() + v1 - std::clamp(p.v, v0, v1);
    return -1.0;
  }
  // The corner where perimeter coordinate s turns, for the four corners.
  par_pos corner(int k) const {
    const par_pos c[4] = {{u1, v0}, {u1, v1}, {u0, v1}, {u0, v0}};
    return c[((k % 4) + 4) % 4];
  }
  double corner_at(int k) const {
    const double at[4] = {width(), width() + height(), 2.0 * width() + height(), perimeter()};
    return at[((k % 4) + 4) % 4];
  }
};

bool bounded_rect(surface const& s, ParamRect& rect) {
  const par_box b = s.param_range();
  if (b.u_range().unset() || b.v_range().unset()) return false;
  rect = {b.u_range().start_pt(), b.u_range().end_pt(), b.v_range().start_pt(), b.v_range().end_pt()};
  return true;
}

// The corners passed on the shorter way round the rectangle from a to b,
// both on its boundary; nothing when either is off it (a straight closing
// segment then).
void close_along_box(ParamRect const& rect, par_pos const& a, par_pos const& b, double tol,
                     std::vector<loop_sample>& out) {
  const double sa = rect.perimeter_at(a, tol), sb = rect.perimeter_at(b, tol);
  if (sa < 0.0 || sb < 0.0) return;
  const double P = rect.perimeter();
  const double forward = std::fmod(sb - sa + P, P);
  if (forward <= 0.5 * P) {
    for (int k = 0; k < 8; ++k) {
      const double at = rect.corner_at(k) + (k >= 4 ? P : 0.0);
      const double rel = at - sa;
      if (rel > tol && rel < forward - tol) out.push_back({rect.corner(k), nullptr, 0.0});
    }
  } else {
    const double backward = P - forward;
    for (int k = 7; k >= -4; --k) {
      const double at = rect.corner_at(k) + (k >= 4 ? P : 0.0) - (k < 0 ? P : 0.0);
      const double rel = sa - at;
      if (rel > tol && rel < backward - tol) out.push_back({rect.corner(k), nullptr, 0.0});
    }
  }
}

// Gauss–Legendre 3 points of ½(u v' − v u') over the pcurve piece from
// a.t to b.t: the exact area term of a curved piece.
double curved_area_term(loop_sample const& a, loop_sample const& b) {
  static constexpr double x[3] = {-0.7745966692414834, 0.0, 0.7745966692414834};
  static constexpr double w[3] = {5.0 / 9.0, 8.0 / 9.0, 5.0 / 9.0};
  const double half = 0.5 * (b.t - a.t), mid = 0.5 * (a.t + b.t);
  double sum = 0.0;
  for (int i = 0; i < 3; ++i) {
    par_pos p;
    par_vec d;
    a.curve->eval(mid + half * x[i], p, &d);
    sum += w[i] * 0.5 * (p.u * d.dv - p.v * d.du);
  }
  return sum * half;
}

double segment_distance(par_pos const& p, par_pos const& a, par_pos const& b) {
  const double du = b.u - a.u, dv = b.v - a.v, len2 = du * du + dv * dv;
  const double s = len2 > 0.0 ? std::clamp(((p.u - a.u) * du + (p.v - a.v) * dv) / len2, 0.0, 1.0) : 0.0;
  return std::hypot(p.u - (a.u + s * du), p.v - (a.v + s * dv));
}

// The distance from p to the pcurve piece between two samples, by golden
// section on its parameter.
double curve_distance(par_pos const& p, loop_sample const& a, loop_sample const& b) {
  const auto at = [&](double t) {
    par_pos q;
    a.curve->eval(t, q);
    return distance(p, q);
  };
  constexpr double g = 0.6180339887498949;
  double lo = std::min(a.t, b.t), hi = std::max(a.t, b.t);
  double x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo), f1 = at(x1), f2 = at(x2);
  for (int i = 0; i < 80 && hi - lo > 1e-15 * (1.0 + std::abs(hi)); ++i) {
    if (f1 < f2) {
      hi = x2, x2 = x1, f2 = f1, x1 = hi - g * (hi - lo), f1 = at(x1);
    } else {
      lo = x1, x1 = x2, f1 = f2, x2 = lo + g * (hi - lo), f2 = at(x2);
    }
  }
  return std::min({f1, f2, distance(p, a.uv), distance(p, b.uv)});
}

// The distance from p to the polygon, exact on the curved pieces near it.
double boundary_distance(par_pos const& p, std::vector<loop_sample> const& poly) {
  double best = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i + 1 < poly.size(); ++i) {
    loop_sample const& a = poly[i];
    loop_sample const& b = poly[i + 1];
    double d = segment_distance(p, a.uv, b.uv);
    if (d < 1e-3 && a.curve && a.curve == b.curve) d = std::min(d, curve_distance(p, a, b));
    best = std::min(best, d);
  }
  return best;
}

// Crossings of the half-line from p along +u with the loop, half-open in
// v so that a vertex on the line counts once; a curved piece is crossed
// where the curve itself meets the line, not its chord.
int crossings(par_pos const& p, std::vector<loop_sample> const& poly) {
  int count = 0;
  for (size_t i = 0; i + 1 < poly.size(); ++i) {
    loop_sample const& a = poly[i];
    loop_sample const& b = poly[i + 1];
    if ((a.uv.v > p.v) == (b.uv.v > p.v)) continue;
    if (kernel_detail::crossing(a, b, 1, p.v).u > p.u) ++count;
  }
  return count;
}

logical spline_reversed(surface const& s) {
  return is_spline(&s) ? static_cast<spline const&>(s).reversed() : FALSE;
}
}  // namespace

namespace kernel_detail {
std::vector<loop_sample> loop_polygon(LOOP const* loop) {
  std::vector<loop_sample> out;
  if (!loop || !loop->face() || !loop->face()->geometry()) return out;
  surface const& s = loop->face()->geometry()->equation();
  ParamRect rect{};
  const bool bounded = bounded_rect(s, rect);
  const double tol = abs_tol();
  std::vector<std::vector<loop_sample>> pieces;
  for (COEDGE const* c : loop->coedges()) {
    std::vector<loop_sample> piece;
    sample_coedge(c, piece);
    if (!piece.empty()) pieces.push_back(std::move(piece));
  }
  for (size_t i = 0; i < pieces.size(); ++i) {
    out.insert(out.end(), pieces[i].begin(), pieces[i].end());
    par_pos const& end = pieces[i].back().uv;
    par_pos const& next = pieces[(i + 1) % pieces.size()].front().uv;
    if (bounded && distance(end, next) > tol) close_along_box(rect, end, next, tol, out);
  }
  if (!out.empty()) out.push_back({out.front().uv, nullptr, 0.0});
  return out;
}

par_pos into_range(surface const& s, par_pos const& uv) {
  par_pos p = uv;
  const auto wrap = [](double t, double start, double period) {
    if (period <= 0.0) return t;
    const double r = std::fmod(t - start, period);
    return start + (r < 0.0 ? r + period : r);
  };
  const par_box b = s.param_range();
  if (!b.u_range().unset()) p.u = wrap(p.u, b.u_range().start_pt(), s.param_period_u());
  if (!b.v_range().unset()) p.v = wrap(p.v, b.v_range().start_pt(), s.param_period_v());
  return p;
}

double normal_sign(FACE const* face) {
  const bool reversed = face->sense() == REVERSED;
  const bool spline_rev = face->geometry() && spline_reversed(face->geometry()->equation());
  return reversed != spline_rev ? -1.0 : 1.0;
}

par_pos crossing(loop_sample const& a, loop_sample const& b, int axis, double value) {
  const auto coord = [axis](par_pos const& p) { return axis == 0 ? p.u : p.v; };
  const double fa = coord(a.uv) - value, fb = coord(b.uv) - value;
  const double s = fa == fb ? 0.0 : fa / (fa - fb);
  par_pos linear(a.uv.u + s * (b.uv.u - a.uv.u), a.uv.v + s * (b.uv.v - a.uv.v));
  if (!a.curve || a.curve != b.curve) return linear;
  double lo = a.t, hi = b.t, flo = fa;
  par_pos p = linear;
  for (int i = 0; i < 100; ++i) {
    const double mid = 0.5 * (lo + hi);
    a.curve->eval(mid, p);
    const double f = coord(p) - value;
    if (f == 0.0 || std::abs(hi - lo) <= 1e-15 * (1.0 + std::abs(mid))) break;
    if ((f < 0.0) == (flo < 0.0)) {
      lo = mid, flo = f;
    } else {
      hi = mid;
    }
  }
  (axis == 0 ? p.u : p.v) = value;
  return p;
}
}  // namespace kernel_detail

face_point_class classify_face_point(FACE const* face, par_pos const& uv) {
  if (!face || !face->geometry()) return face_point_class::outside;
  surface const& s = face->geometry()->equation();
  const par_pos p = kernel_detail::into_range(s, uv);
  if (!face->loop()) {
    const par_box b = s.param_range();
    const bool in_u = b.u_range().unset() || b.u_range().contains(p.u, kernel_detail::abs_tol());
    const bool in_v = b.v_range().unset() || b.v_range().contains(p.v, kernel_detail::abs_tol());
    return in_u && in_v ? face_point_class::inside : face_point_class::outside;
  }
  int count = 0;
  for (LOOP const* loop = face->loop(); loop; loop = loop->next()) {
    const std::vector<loop_sample> poly = kernel_detail::loop_polygon(loop);
    if (poly.empty()) continue;
    if (boundary_distance(p, poly) <= kernel_detail::abs_tol()) return face_point_class::boundary;
    count += crossings(p, poly);
  }
  return count % 2 ? face_point_class::inside : face_point_class::outside;
}

double loop_signed_area(LOOP const* loop) {
  const std::vector<loop_sample> poly = kernel_detail::loop_polygon(loop);
  double area = 0.0;
  for (size_t i = 0; i + 1 < poly.size(); ++i) {
    loop_sample const& a = poly[i];
    loop_sample const& b = poly[i + 1];
    area += a.curve && a.curve == b.curve ? curved_area_term(a, b) : 0.5 * (a.uv.u * b.uv.v - b.uv.u * a.uv.v);
  }
  return poly.empty() ? 0.0 : area * kernel_detail::normal_sign(loop->face());
}
