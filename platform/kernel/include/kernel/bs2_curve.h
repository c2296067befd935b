// Kernel stand-in: parameter-space B-spline curves (x is u, y is v).
//
// The conventions of bs3_curve.h hold: results are new, inputs unchanged
// unless stated, failure a null result or an acis_exception.
#pragma once

#include "kernel/base.h"
#include "kernel/kernel_fwd.h"
#include "kernel/values.h"
