// Private: small readings of coedges and edges shared by the topology
// operations.
#pragma once

#include <algorithm>
#include <vector>

#include "kernel/topology.h"

namespace kernel_detail {
/// The vertices a coedge runs between, in its own direction.
inline VERTEX* start_of(COEDGE const* c) { return c->sense() == FORWARD ? c->edge()->start() : c->edge()->end(); }
inline VERTEX* end_of(COEDGE const* c) { return c->sense() == FORWARD ? c->edge()->end() : c->edge()->start(); }

/// The coedges on an edge: its coedge and the partners around it.
inline std::vector<COEDGE*> coedges_on(EDGE const* e) {
  std::vector<COEDGE*> uses;
  for (COEDGE* c = e->coedge(); c && std::find(uses.begin(), uses.end(), c) == uses.end(); c = c->partner())
    uses.push_back(c);
  return uses;
}

/// A new copy of an edge's curve entity, linked to nothing.
inline CURVE* curve_copy(EDGE const* e) {
  return static_cast<CURVE*>(static_cast<ENTITY const*>(e->geometry())->copy_alone());
}
}  // namespace kernel_detail
