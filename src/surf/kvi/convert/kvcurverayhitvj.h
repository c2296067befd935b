// The sampling fallback of a curve's ray hit test, used when the kernel's
// ray tests find nothing.
#pragma once

#include "kvi.h"
#include "pzge/linear.h"
#include "pzge/point3d.h"

class KvCurve;

/// Out: t and hit, the curve point nearest to the ray's line near the curve:
/// the ray segment of twice the curve's length centred under the curve's
/// midpoint and the curve itself are sampled at the same number of points,
/// max(101, length / 3), and the ray sample of the closest pair of samples
/// is inverted onto the curve (three-argument InVert). Runs outside any
/// kernel block; the curve's own queries take the kernel lock. Result: 0.
KvI::errCode CurveRayHitTestVj(KvCurve const& curve, PzGeLinearEnt3d const& pick, double& t, PzGePoint3d& hit);
