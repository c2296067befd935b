// The nearest point of a B-spline curve to a point: branch and bound over
// the knot spans, each span's pole box bounding its piece from below (the
// convex-hull property, weights being positive), a few samples per span
// that survives, and safeguarded Newton steps on d/dt |C(t) - p|^2 = 0 from
// every sample that is nearer than its neighbours.
#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel_eval.h"
#include "kernel_tolerance.h"

namespace kernel_geom {
namespace {

struct Span {
  int index;  // of its first flat knot
  double lo, hi;
  double bound;  // squared distance from p to the box of the span's poles
};

double box_distance_sq(gp_Pnt const* poles, int count, gp_XYZ const& p) {
  gp_XYZ lo = poles[0].XYZ(), hi = lo;
  for (int j = 1; j < count; ++j) {
    const gp_XYZ& q = poles[j].XYZ();
    lo.SetCoord(std::min(lo.X(), q.X()), std::min(lo.Y(), q.Y()), std::min(lo.Z(), q.Z()));
    hi.SetCoord(std::max(hi.X(), q.X()), std::max(hi.Y(), q.Y()), std::max(hi.Z(), q.Z()));
  }
  double sum = 0.0;
  for (int k = 1; k <= 3; ++k) {
    const double below = lo.Coord(k) - p.Coord(k), above = p.Coord(k) - hi.Coord(k);
    const double gap = std::max({below, above, 0.0});
    sum += gap * gap;
  }
  return sum;
}

std::vector<Span> spans_by_bound(SplineArrays const& g, gp_XYZ const& p) {
  const int degree = g.degree, n = g.count;
  double const* knots = g.knots;
  gp_Pnt const* poles = g.poles;
  std::vector<Span> spans;
  for (int i = degree; i < n; ++i)
    if (knots[i] < knots[i + 1])
      spans.push_back({i, knots[i], knots[i + 1], box_distance_sq(poles + i - degree, degree + 1, p)});
  std::sort(spans.begin(), spans.end(), [](Span const& a, Span const& b) { return a.bound < b.bound; });
  return spans;
}

double distance_sq(SplineArrays const& g, gp_XYZ const& p, double t, int span = -1) {
  gp_XYZ c;
  bspline_eval(g, t, 0, &c, span);
  return (c - p).SquareModulus();
}

// Newton's method for a zero of f(t) = C'(t) . (C(t) - p) in [lo, hi], from
// t, on the piece of the span. Near the minimum, where the squared distance
// is convex and the step small against the bracket, the step is taken as
// it comes; a larger one that does not bring the curve nearer is halved,
// and where the distance is not convex the step follows its slope. Result:
// the parameter and its distance.
struct Foot {
  double t, dist;
};

Foot refine(SplineArrays const& g, int span, gp_XYZ const& p, double t, double lo, double hi) {
  for (int iter = 0; iter < 40; ++iter) {
    gp_XYZ c[3];
    bspline_eval(g, t, 2, c, span);
    const gp_XYZ offset = c[0] - p;
    const double dist = offset.SquareModulus();
    const double f = c[1].Dot(offset);
    const double slope = c[2].Dot(offset) + c[1].SquareModulus();
    double step = slope > 0.0 ? -f / slope : (f > 0.0 ? lo - t : hi - t) * 0.5;
    double next = std::clamp(t + step, lo, hi);
    if (next == t) break;
    const bool converged = std::abs(next - t) <= 1e-15 * (hi - lo + std::abs(t));
    if (!(slope > 0.0 && std::abs(step) < 0.25 * (hi - lo))) {
      double nextDist = distance_sq(g, p, next, span);
      for (int halving = 0; nextDist > dist && halving < 30; ++halving) {
        step *= 0.5;
        next = std::clamp(t + step, lo, hi);
        nextDist = distance_sq(g, p, next, span);
      }
      if (!(nextDist <= dist)) break;
    }
    t = next;
    if (converged) break;
  }
  return {t, std::sqrt(distance_sq(g, p, t, span))};
}

// The nearest point found so far, ties (within the tolerance) going to the
// parameter nearest the guess when there is one.
class Best {
 public:
  Best(SplineArrays const& g, gp_XYZ const& p, double const* guess) : g_(g), p_(p), guess_(guess) {}
  void consider(double t) { consider(t, std::sqrt(distance_sq(g_, p_, t))); }
  void consider(double t, double d) {
    const double tol = kernel_detail::abs_tol();
    // Without a guess a tie goes to the nearer point.
    const bool preferred = guess_ ? std::abs(t - *guess_) < std::abs(t_ - *guess_) : d < d_;
    if (!found_ || d < d_ - tol || (d <= d_ + tol && preferred)) {
      t_ = t;
      d_ = found_ ? std::min(d, d_) : d;
      found_ = true;
    }
  }
  // A span whose bound lies beyond the best distance (ties included)
  // cannot give a better point.
  bool beyond(double boundSq) const {
    const double reach = d_ + kernel_detail::abs_tol();
    return found_ && boundSq > reach * reach;
  }
  double param() const { return t_; }

 private:
  SplineArrays const& g_;
  gp_XYZ const& p_;
  double const* guess_;
  bool found_ = false;
  double t_ = 0.0, d_ = 0.0;
};

}  // namespace

double bspline_nearest(Geom_BSplineCurve const& curve, gp_XYZ const& p, double const* guess) {
  const SplineArrays g(curve);
  Best best(g, p, guess);
  best.consider(curve.FirstParameter());
  best.consider(curve.LastParameter());
  const int samples = 2 * g.degree + 3;
  double ts[2 * kMaxSplineDegree + 3], ds[2 * kMaxSplineDegree + 3];
  for (Span const& span : spans_by_bound(g, p)) {
    if (best.beyond(span.bound)) break;
    for (int j = 0; j < samples; ++j) {
      ts[j] = span.lo + (span.hi - span.lo) * j / (samples - 1);
      ds[j] = distance_sq(g, p, ts[j], span.index);
    }
    ts[samples - 1] = span.hi;
    for (int j = 0; j < samples; ++j) {
      const bool local = (j == 0 || ds[j] <= ds[j - 1]) && (j + 1 == samples || ds[j] <= ds[j + 1]);
      if (!local) continue;
      const double lo = ts[std::max(j - 1, 0)], hi = ts[std::min(j + 1, samples - 1)];
      const Foot foot = refine(g, span.index, p, ts[j], lo, hi);
      best.consider(ts[j], std::sqrt(ds[j]));
      best.consider(foot.t, foot.dist);
    }
  }
  return best.param();
}

}  // namespace kernel_geom
