// Private: the walk over an entity and everything it owns.
#pragma once

#include <vector>

#include "kernel/entity.h"

namespace kernel_detail {
/// `top` and every entity below it, each once (shared entities at their
/// first sighting), in depth-first order of the owned entities: for a
/// body, lumps, shells, wires, coedges from the first along next(), each
/// coedge followed by its edge and the edge by its vertices.
std::vector<ENTITY*> entities_below(ENTITY* top);
/// As entities_below(top), but never entering skipped: what top reaches
/// without passing through it.
std::vector<ENTITY*> entities_below(ENTITY* top, ENTITY* skipped);
/// The entities of entities_below(top) that are a T, in the same order.
template <class T>
std::vector<T*> entities_below_of(ENTITY* top) {
  std::vector<T*> out;
  for (ENTITY* e : entities_below(top))
    if (auto* t = dynamic_cast<T*>(e)) out.push_back(t);
  return out;
}

}  // namespace kernel_detail
