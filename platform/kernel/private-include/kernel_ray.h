// Private: the pieces of a pick test shared by edges and bodies.
#pragma once

#include <utility>
#include <vector>

#include "kernel/ray.h"
#include "kernel/topology.h"

namespace kernel_detail {
/// Entities hit and their ray parameters, in the order found.
using ray_hits = std::vector<std::pair<double, ENTITY*>>;

/// Adds e when the ray's closest approach to its bounded curve is within
/// the radius (at the ray parameter of that approach).
void add_edge_hit(ray const& r, EDGE* e, ray_hits& found);

/// Adds v when its point lies within the radius of the ray.
void add_vertex_hit(ray const& r, VERTEX* v, ray_hits& found);

/// The hits sorted by ray parameter (ties in the order found), cut to the
/// ray's hits_wanted, as a list for delete_hit_list; null when empty.
hit* hit_list(ray const& r, ray_hits found);
}  // namespace kernel_detail
