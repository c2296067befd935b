// Private: Open CASCADE's view of a kernel surface, for its intersectors.
#pragma once

#include <Geom_Surface.hxx>

#include "kernel/curve.h"

namespace kernel_detail {
/// The surface as an Open CASCADE surface with the same parameters: a
/// spline's B-spline surface (an offset spline's fit), a plane's Geom_Plane.
/// Null for a spline without a surface.
Handle(Geom_Surface) surface_handle(surface const& s);
}  // namespace kernel_detail
