#include "kvcurverayhitvj.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kvcurve.h"

namespace {
constexpr int kMinSamples = 101;
constexpr double kSamplesPerLength = 0.3333333333333333;
// Beyond this many samples (a curve some three million units long) the count
// stops growing, so that no length overflows the count or the time.
constexpr int kMaxSamples = 1000000;

int SampleCount(double length) {
  const double wanted = length * kSamplesPerLength;
  if (!(wanted > kMinSamples)) return kMinSamples;  // also a length that is not a number
  return wanted < kMaxSamples ? static_cast<int>(wanted) : kMaxSamples;
}
}  // namespace

bool IsUsablePickRay(PzGeLinearEnt3d const& pick) {
  const PzGePoint3d o = pick.pointOnLine();
  const PzGeVector3d d = pick.direction();
  for (double c : {o.x, o.y, o.z, d.x, d.y, d.z})
    if (!std::isfinite(c)) return false;
  const double length = d.length();
  return length > 0.0 && std::isfinite(length);
}

KvI::errCode CurveRayHitTestVj(KvCurve const& curve, PzGeLinearEnt3d const& pick, double& t, PzGePoint3d& hit) {
  if (!curve.IsValid() || !IsUsablePickRay(pick)) return KvI::kFailure;
  const PzGePoint3d origin = pick.pointOnLine();
  PzGeVector3d d = pick.direction();
  d.normalize();
  PzGePoint3d mid;
  curve.MidPoint(mid);
  double length = 0.0;
  curve.ArcLength(length);
  // A length that is not finite spans no usable segment: the ray is then
  // sampled at the foot of the midpoint alone.
  if (!std::isfinite(length)) length = 0.0;
  const double footOfMid = d.dotProduct(mid - origin);
  const PzGePoint3d a = origin + d * (footOfMid - length);
  const PzGeVector3d span = d * (2.0 * length);
  const int n = SampleCount(length);
  double lo = 0.0, hi = 0.0;
  curve.ParameterRange(lo, hi);

  // The ray samples are evenly spaced on a line, so the one nearest a curve
  // sample is the one nearest its projection: each curve sample finds its
  // partner directly, and the closest pair needs one pass.
  double best = std::numeric_limits<double>::infinity();
  int bestRay = 0;
  const double spanSq = span.lengthSqrd();
  for (int j = 0; j < n; ++j) {
    PzGePoint3d sample;
    curve.Evaluate(lo + (hi - lo) * j / (n - 1), sample);
    const double along = spanSq > 0.0 ? (sample - a).dotProduct(span) / spanSq : 0.0;
    const int i = std::clamp(static_cast<int>(std::lround(along * (n - 1))), 0, n - 1);
    const double dist = (sample - (a + span * (static_cast<double>(i) / (n - 1)))).lengthSqrd();
    if (dist < best) {
      best = dist;
      bestRay = i;
    }
  }
  const PzGePoint3d onRay = a + span * (static_cast<double>(bestRay) / (n - 1));
  // Only an inversion the kernel could not carry out leaves t and hit unwritten.
  return curve.InVert(onRay, t, hit) == KvI::kFailure ? KvI::kFailure : KvI::kSuccess;
}
