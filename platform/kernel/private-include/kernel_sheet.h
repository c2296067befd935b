// Private: the one-face sheet body of a spline, as api_make_spline builds
// it, for the operations that make sheets themselves.
#pragma once

#include "kernel/spline.h"
#include "kernel/topology.h"

namespace kernel_detail {
/// A new sheet body of one face on a copy of sp, with the fixed boundary
/// layout of api_make_spline; raises on a spline without a surface.
BODY* spline_sheet(spline const& sp);
}  // namespace kernel_detail
