// The sampling fallback of a curve's ray hit test, used when the kernel's
// ray tests find nothing.
#pragma once

#include "kvi.h"
#include "pzge/linear.h"
#include "pzge/point3d.h"

class KvCurve;

/// True when the pick has a finite origin and a finite direction of nonzero
/// length; any other pick ray points nowhere.
bool IsUsablePickRay(PzGeLinearEnt3d const& pick);

/// Out: t and hit, the curve point nearest to the ray's line near the curve:
/// the ray segment of twice the curve's length centred under the curve's
/// midpoint and the curve itself are sampled at the same number of points,
/// max(101, length / 3), and the ray sample of the closest pair of samples
/// is inverted onto the curve (three-argument InVert); a length that is not
/// finite counts as 0. Runs outside any kernel block; the curve's own
/// queries take the kernel lock. Result: 0; 1 with t and hit unwritten for
/// an invalid curve, a pick ray that is not usable (IsUsablePickRay) or an
/// inversion the kernel could not make.
KvI::errCode CurveRayHitTestVj(KvCurve const& curve, PzGeLinearEnt3d const& pick, double& t, PzGePoint3d& hit);
