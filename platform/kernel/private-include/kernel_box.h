// Private: boxes of entities for the box query and the ray tests.
#pragma once

#include <Bnd_Box.hxx>

#include "kernel/topology.h"

namespace kernel_detail {
/// Adds the geometry of e and everything below it to b: points, and the
/// curves of edges over the edges' ranges.
void add_to_box(ENTITY* e, Bnd_Box& b);
}  // namespace kernel_detail
