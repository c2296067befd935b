// Private: tolerances as the kernel's routines use them.
#pragma once

#include <cmath>

#include "kernel/memory.h"

namespace kernel_detail {
/// The tolerance used in place of one that is zero, negative or not finite.
inline constexpr double kToleranceFloor = 1e-12;

/// tol when it is positive and finite, otherwise the floor: callers may pass
/// 0 (a curve of zero length) or garbage, and no routine divides by it.
inline double usable_tol(double tol) { return (std::isfinite(tol) && tol > 0.0) ? tol : kToleranceFloor; }

/// The current resabs and resfit, read now and floored.
inline double abs_tol() { return usable_tol(resabs); }
inline double fit_tol() { return usable_tol(resfit); }
}  // namespace kernel_detail
