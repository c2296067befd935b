// Arc length of a curve: adaptive Gauss-Kronrod (10, 21) quadrature of the
// speed over the smooth pieces between the knots, and the inverse by a
// safeguarded Newton iteration on the length (Piessens et al., QUADPACK).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "kernel/api.h"
#include "kernel/values.h"
#include "kernel_geom.h"
#include "kernel_length.h"

namespace kernel_geom {
namespace {

// Nodes of the 21-point Kronrod rule on [-1, 1] (the odd ones are the
// 10-point Gauss nodes), their Kronrod weights and the Gauss weights. The
// speed between knots is smooth: at this order most pieces are taken by
// their first rule.
constexpr double kNodes[11] = {0.995657163025808080735527280689003, 0.973906528517171720077964012084452,
                               0.930157491355708226001207180059508, 0.865063366688984510732096688423493,
                               0.780817726586416897063717578345042, 0.679409568299024406234327365114874,
                               0.562757134668604683339000099272694, 0.433395394129247190799265943165784,
                               0.294392862701460198131126603103866, 0.148874338981631210884826001129720,
                               0.0};
constexpr double kKronrod[11] = {0.011694638867371874278064396062192, 0.032558162307964727478818972459390,
                                 0.054755896574351996031381300244580, 0.075039674810919952767043140916190,
                                 0.093125454583697605535065465083366, 0.109387158802297641899210590325805,
                                 0.123491976262065851077720726094845, 0.134709217311473325928054001771707,
                                 0.142775938577060080797094273138717, 0.147739104901338491374841515972068,
                                 0.149445554002916905664936468389821};
constexpr double kGauss[5] = {0.066671344308688137593568809893332, 0.149451349150580593145776339657697,
                              0.219086362515982043995534934228163, 0.269266719309996355091226921569469,
                              0.295524224714752870173892994651338};

// The five highest discrete orthonormal polynomials p_16 .. p_20 of the
// rule's nodes (orthonormal in the Kronrod weights), times those weights,
// at the nodes x_0 .. x_10 above: the speed's coefficient of p_k sums these
// times f(x) + f(-x) over the pairs for even k (the centre once) and times
// f(x) - f(-x) for odd k.
constexpr int kTailDegrees = 5;
constexpr double kTail[kTailDegrees][11] = {
    {2.3233551969975419e-2, -5.3259848594554447e-2, 4.5488286739193515e-2, -1.5768396863434829e-3,
     -5.7117789682674507e-2, 9.875601161453309e-2, -9.7596245475900297e-2, 4.9500507898683135e-2,
     2.5400186071946204e-2, -9.2253167516787011e-2, 1.1885069332385676e-1},
    {2.1010424461984613e-2, -5.3340780789649309e-2, 6.2075412474551175e-2, -4.3531981690330042e-2,
     2.3653260279857841e-3, 4.881366992436013e-2, -9.2267960064499374e-2, 1.1231437165811372e-1,
     -1.0069284114876159e-1, 5.9295511267474228e-2, 0.0},
    {1.8106408418646576e-2, -4.9369628547722201e-2, 6.8486851640043202e-2, -7.2563200861697058e-2,
     6.0357976421432738e-2, -3.2788557175682573e-2, -5.2919512887206645e-3, 4.6661263013719175e-2,
     -8.357671217053357e-2, 1.089915345591878e-1, -1.1802796801734684e-1},
    {1.4211421590197105e-2, -4.0549022927122762e-2, 6.2162470784322383e-2, -7.8565139013359511e-2,
     8.8748077831551717e-2, -9.0965355149656564e-2, 8.4820462449462875e-2, -7.1175920599695672e-2,
     5.1300687578725833e-2, -2.6852915156064381e-2, 0.0},
    {8.2596700503753868e-3, -2.4093401334563857e-2, 3.8672903382972498e-2, -5.255535334711056e-2,
     6.5772490871744103e-2, -7.7478170787463558e-2, 8.7219707197566322e-2, -9.5035048274243202e-2,
     1.0083955196507902e-1, -1.0437742814099517e-1, 1.0555015683327803e-1}};

// Deep enough for a cusp, where the speed has a kink, to be cut down to
// rounding; smooth pieces stop after one or two levels. A piece whose speed
// is noise (coordinates near overflow) stops at the budget of rules.
constexpr int kMaxDepth = 40;
constexpr int kMaxRules = 2000;

struct Rule {
  double kronrod;
  double gauss;
  double tail;  // the largest of the speed's coefficients of p_16 .. p_20
  double edge;  // the lower end speed, extrapolated from the outer nodes, times the width
};

// Below this share of the length, edge marks a near-cusp at or just beyond
// an end of the piece: a complex zero of the speed's square that close to
// the end slows the rules' convergence so much that Kronrod is little
// better than Gauss.
constexpr double kSlowEdge = 0.05;

Rule apply_rule(ArcLength::Curve const& c, double a, double b) {
  const double half = 0.5 * (b - a), mid = 0.5 * (a + b);
  double t[21], speed[21];
  for (int i = 0; i < 10; ++i) {
    t[2 * i] = mid - half * kNodes[i];
    t[2 * i + 1] = mid + half * kNodes[i];
  }
  t[20] = mid;
  c.speeds(c.context, t, 21, speed);
  double k = kKronrod[10] * speed[20], g = 0.0;  // the centre is no Gauss node
  double tails[kTailDegrees];
  for (int d = 0; d < kTailDegrees; ++d) tails[d] = kTail[d][10] * speed[20];
  for (int i = 0; i < 10; ++i) {
    const double pair = speed[2 * i] + speed[2 * i + 1], odd = speed[2 * i + 1] - speed[2 * i];
    k += kKronrod[i] * pair;
    if (i % 2 == 1) g += kGauss[i / 2] * pair;
    for (int d = 0; d < kTailDegrees; ++d) tails[d] += kTail[d][i] * (d % 2 == 0 ? pair : odd);
  }
  double tail = 0.0;
  for (double coefficient : tails) tail = std::max(tail, std::abs(coefficient));
  // Linear through the two outer nodes of each end, out to the end.
  constexpr double out = (1.0 - kNodes[0]) / (kNodes[0] - kNodes[1]);
  const double start = speed[0] + out * (speed[0] - speed[2]), end = speed[1] + out * (speed[1] - speed[3]);
  return {k * half, g * half, tail * half, std::max(std::min(start, end), 0.0) * (b - a)};
}

// QUADPACK's estimate of the Kronrod value's error from its distance d to
// the Gauss value, |K| (d / |K|)^1.5, holds once the rule resolves the
// speed. Where it does not yet (a tight turn between the nodes), the two
// values can agree by chance while the speed's highest discrete Legendre
// coefficients stay large: the estimate is then at least their square over
// |K|, as their decay bounds the Kronrod value's error (the idea of
// null-rule error estimates). Where the speed nears 0 at an end, the
// Kronrod value is taken to be no better than its distance to Gauss: a
// near-cusp there (a short span after a doubled knot) otherwise passes a
// piece whose length is 3e-8 short, while an exact cusp, where the speed
// is linear, still agrees at once.
double error_estimate(Rule const& r) {
  const double d = std::abs(r.kronrod - r.gauss), k = std::abs(r.kronrod);
  if (!(k > 0.0)) return d;
  const double relative = std::min(d / k, 1.0), tail = r.tail / k;
  if (r.edge < kSlowEdge * k) return k * std::max(relative, tail * tail);
  return k * std::max(relative * std::sqrt(relative), tail * tail);
}

struct End {
  double t;
  gp_XYZ point;
};

End end_at(ArcLength::Curve const& c, double t) {
  End e{t, gp_XYZ()};
  c.point(c.context, t, e.point);
  return e;
}

// The Kronrod value is accepted where its error estimate lies within tol
// and it is not shorter than the chord: a speed peaked between the nodes
// (a rational piece with weights far apart) leaves the rule short of the
// chord, and the piece is cut until the peak is caught. A piece too short
// to cut further is as straight as the parameter can tell: its chord is its
// length, also where a node fell on a singular end of the speed.
double adapt(ArcLength::Curve const& c, End const& a, End const& b, Rule whole, double tol, int depth, int& rules) {
  const gp_XYZ step = b.point - a.point;
  const double chord = vector(step.X(), step.Y(), step.Z()).len();
  const bool short_of_chord = whole.kronrod < chord * (1.0 - 1e-12);
  if (error_estimate(whole) <= tol && !short_of_chord) return whole.kronrod;
  const double mid = 0.5 * (a.t + b.t);
  if (depth >= kMaxDepth || !(mid > a.t && mid < b.t)) return chord;
  if (rules >= kMaxRules) return std::max(whole.kronrod, chord);
  rules += 2;
  const End m = end_at(c, mid);
  return adapt(c, a, m, apply_rule(c, a.t, mid), 0.5 * tol, depth + 1, rules) +
         adapt(c, m, b, apply_rule(c, mid, b.t), 0.5 * tol, depth + 1, rules);
}

// The double halfway between lo < hi in the order of the doubles, so that
// at most 64 halvings close any bracket, also one spanning many orders of
// magnitude (a curve that moves within 1e-200 of its start).
std::uint64_t order_key(double x) {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  return bits >> 63 ? ~bits : bits | (std::uint64_t{1} << 63);
}

double from_order_key(std::uint64_t key) {
  return std::bit_cast<double>(key >> 63 ? key & ~(std::uint64_t{1} << 63) : ~key);
}

double ordered_mid(double lo, double hi) {
  const std::uint64_t a = order_key(lo), b = order_key(hi);
  return from_order_key(a + (b - a) / 2);
}

}  // namespace

ArcLength::ArcLength(Curve const& curve, double const* breaks, int nbreaks, double first, double last) : curve_(curve) {
  cuts_.reserve(static_cast<std::size_t>(std::max(nbreaks, 0)) + 2);
  cuts_.push_back(first);
  for (int i = 0; i < nbreaks; ++i)
    if (breaks[i] > first && breaks[i] < last) cuts_.push_back(breaks[i]);
  cuts_.push_back(std::max(first, last));
}

double ArcLength::speed_at(double t) const {
  double out = 0.0;
  curve_.speeds(curve_.context, &t, 1, &out);
  return out;
}

double ArcLength::piece(double a, double b) const {
  if (!(b > a)) return 0.0;
  const Rule whole = apply_rule(curve_, a, b);
  int rules = 1;
  const double tol = 0.1 * kLengthAccuracy * std::abs(whole.kronrod);
  const double length = adapt(curve_, end_at(curve_, a), end_at(curve_, b), whole, tol, 0, rules);
  // A speed beyond the largest double gives no length to answer.
  if (!std::isfinite(length)) raise(KERNEL_NO_SOLUTION);
  return length;
}

void ArcLength::measure_pieces() const {
  if (!cumulative_.empty()) return;
  cumulative_.reserve(cuts_.size());
  cumulative_.push_back(0.0);
  for (std::size_t k = 0; k + 1 < cuts_.size(); ++k)
    cumulative_.push_back(cumulative_.back() + piece(cuts_[k], cuts_[k + 1]));
}

double ArcLength::total() const {
  measure_pieces();
  return cumulative_.back();
}

double ArcLength::from_start(double t) const {
  const double first = cuts_.front(), last = cuts_.back();
  if (t < first) return (t - first) * speed_at(first);
  measure_pieces();
  if (t > last) return total() + (t - last) * speed_at(last);
  const std::size_t k =
      std::min<std::size_t>(std::upper_bound(cuts_.begin(), cuts_.end(), t) - cuts_.begin() - 1, cuts_.size() - 2);
  return cumulative_[k] + piece(cuts_[k], t);
}

double ArcLength::param_at(double s) const {
  const double first = cuts_.front(), last = cuts_.back();
  const double whole = total();
  if (s < 0.0 || s > whole) {
    const double end = s < 0.0 ? first : last;
    const double speed = speed_at(end);
    if (!(speed > 0.0)) raise(KERNEL_NO_SOLUTION);
    return s < 0.0 ? first + s / speed : last + (s - whole) / speed;
  }
  const std::size_t k = std::min<std::size_t>(
      std::upper_bound(cumulative_.begin(), cumulative_.end(), s) - cumulative_.begin() - 1, cuts_.size() - 2);
  return solve_in_piece(k, s - cumulative_[k]);
}

// Newton steps on L(a, t) - remaining, kept inside a shrinking bracket and
// replaced by bisection where the speed vanishes, a step leaves the bracket
// or three steps have not halved it (steps below rounding where the curve
// outruns its parameter). The length to each iterate is measured from the
// piece's start, as a caller measures it.
double ArcLength::solve_in_piece(std::size_t k, double remaining) const {
  const double a = cuts_[k], b = cuts_[k + 1];
  const double length = cumulative_[k + 1] - cumulative_[k];
  if (remaining <= 0.0) return a;
  if (remaining >= length) return b;
  const double tol = 0.01 * kLengthAccuracy * total();
  double lo = a, hi = b;
  double t = a + (b - a) * (remaining / length);
  double along = piece(a, t);
  double checkedWidth = hi - lo;
  for (int i = 0; i < 256; ++i) {
    const double f = along - remaining;
    if (std::abs(f) <= tol) break;
    (f < 0.0 ? lo : hi) = t;
    bool slow = false;
    if (i % 3 == 2) {
      slow = hi - lo > 0.5 * checkedWidth;
      checkedWidth = hi - lo;
    }
    const double speed = speed_at(t);
    double next = speed > 0.0 ? t - f / speed : lo;
    if (slow || !(next > lo && next < hi) || next == t) next = ordered_mid(lo, hi);
    if (!(next > lo && next < hi)) break;  // lo and hi are neighbouring doubles
    along = piece(a, next);
    t = next;
  }
  return t;
}

}  // namespace kernel_geom
