// Ascending parameter lists (Vector members MergeParameters, Remove,
// SetUniformParameters, FindInterval, ResampleInto, declared with Vector) and
// lists of parameter intervals: arrays of 2-component vectors [start, end].
#pragma once

#include "core/vector.h"
#include "core/vjarray.h"

namespace vjlib {

/// The overlaps of two ascending interval lists, in order (touching intervals
/// give one-point intervals).
VectorArray IntersectIntervalLists(const VectorArray& a, const VectorArray& b);
/// 1 when some component of some vector of a equals x exactly, else 0.
int VectorArrayContainsValue(double x, const VectorArray& a);

}  // namespace vjlib
