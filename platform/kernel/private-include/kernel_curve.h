// Private: the Open CASCADE side of curve equations.
#pragma once

#include <Geom_Curve.hxx>

#include "kernel/curve.h"

namespace kernel_geom {
/// A handle on c's Open CASCADE curve; a curve without one raises
/// KERNEL_BAD_ARGUMENT.
Handle(Geom_Curve) basis_handle(curve const& c);
/// Takes one counted reference to g and returns it as a plain pointer.
Geom_Curve* hold(Handle(Geom_Curve) const& g);
/// Drops the reference hold took (null is ignored) and nulls g.
void release(Geom_Curve*& g);
}  // namespace kernel_geom
