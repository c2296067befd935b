// The API functions on wire bodies: making edges and wires, copying,
// transforming, listing and finding owners.
#include "kernel/api_topology.h"

#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "kernel/bs3_curve.h"
#include "kernel/curve.h"
#include "kernel_api.h"
#include "kernel_copy.h"
#include "kernel_geom.h"
#include "kernel_walk.h"

using kernel_detail::api_call;
using kernel_detail::copy_group;

namespace {
// Raises instead of returning a flag, so code after a call may rely on the condition.
void require(bool condition) {
  if (!condition) kernel_geom::raise(KERNEL_BAD_ARGUMENT);
}

// Types are matched by the exact text of type_name(). Matches are added to whatever the list
// already holds; it is not cleared first.
outcome list_of_type(const char* function, ENTITY* e, ENTITY_LIST& list, const char* type) {
  return api_call(function, [&] {
    require(e != nullptr);
    for (ENTITY* below : kernel_detail::entities_below(e))
      if (std::strcmp(below->type_name(), type) == 0) list.add(below);
  });
}
}  // namespace

namespace kernel_detail {
// Works in two passes: the first copies each entity by itself and records original and copy in the
// map, the second turns the links of the copies towards other copies. The caller looks up the copy
// of an entity in the returned map and takes over the copies.
entity_map copy_group(std::vector<ENTITY*> const& group, bool withAttributes) {
  entity_map map;
  std::vector<ENTITY*> made;
  try {
    for (ENTITY* e : group) {
      ENTITY* copy = e->copy_alone();
      if (!copy) kernel_geom::raise(KERNEL_NOT_SUPPORTED);
      made.push_back(copy);
      map.add(e, copy);
      if (withAttributes) e->copy_attribs_to(copy);
    }
  } catch (...) {
    // During the first pass only this vector keeps track of the new copies, so a failure part way
    // deletes them here before passing the exception on.
    for (ENTITY* copy : made) delete copy;
    throw;
  }
  // Relinking waits for the full map, since an entity may refer to one that comes later in the
  // group.
  for (ENTITY* e : group) e->relink_copy(map.find(e), map);
  return map;
}

void delete_below(ENTITY* top) {
  // The entities are gathered in full before the first delete, so the walk does not step through
  // freed ones.
  for (ENTITY* e : entities_below(top)) delete e;
}
}  // namespace kernel_detail

outcome api_mk_ed_bs3_curve(bs3_curve c, EDGE*& edge) {
  edge = nullptr;
  return api_call("api_mk_ed_bs3_curve", [&] {
    require(c != nullptr);
    const intcurve equation(c);
    const interval range = equation.param_range();
    // Length is tested, not the distance between the ends, so a closed curve passes although its
    // ends coincide.
    if (equation.length(range.start_pt(), range.end_pt()) < kernel_detail::abs_tol())
      kernel_geom::raise(KERNEL_CONSTRUCTION_FAILED);
    const position start = equation.eval_position(range.start_pt());
    const position end = equation.eval_position(range.end_pt());
    auto* first = new VERTEX(new APOINT(start));
    // Ends closer than the tolerance share one vertex. api_make_ewire compares vertices by
    // pointer, so this sharing is what lets a single closed edge form a closed wire.
    VERTEX* last = (end - start).len() < kernel_detail::abs_tol() ? first : new VERTEX(new APOINT(end));
    edge = new EDGE(first, last, new INTCURVE(equation));
  });
}

outcome api_make_ewire(int n, EDGE* edges[], BODY*& body) {
  body = nullptr;
  return api_call("api_make_ewire", [&] {
    require(n >= 1 && edges != nullptr);
    std::set<EDGE*> seen;
    // The whole array is checked before any coedge is made. Null edges, edges that already have a
    // coedge and repeats are refused: for A, B, A the insert fails at i = 2.
    for (int i = 0; i < n; ++i) require(edges[i] && !edges[i]->coedge() && seen.insert(edges[i]).second);
    std::vector<COEDGE*> coedges;
    for (int i = 0; i < n; ++i) coedges.push_back(new COEDGE(edges[i], FORWARD));
    // Neighbours are linked both ways in array order. A single edge skips this loop, and if it is
    // closed its coedge becomes its own next and previous below.
    for (int i = 0; i + 1 < n; ++i) {
      coedges[i]->set_next(coedges[i + 1]);
      coedges[i + 1]->set_previous(coedges[i]);
    }
    // The wire closes where its last edge ends at the first one's start
    // vertex; edges without vertices leave it open.
    if (edges[0]->start() && edges[n - 1]->end() == edges[0]->start()) {
      coedges[n - 1]->set_next(coedges[0]);
      coedges[0]->set_previous(coedges[n - 1]);
    }
    body = new BODY(new LUMP(new SHELL(new WIRE(coedges[0]))));
  });
}

outcome api_edge(EDGE* in, EDGE*& out) {
  out = nullptr;
  return api_call("api_edge", [&] {
    require(in != nullptr);
    // The map is asked at once for the copy of the edge itself; false leaves attributes out,
    // unlike api_copy_body.
    out = copy_group(kernel_detail::entities_below(in), false)(in);
  });
}

outcome api_copy_body(BODY* in, BODY*& out) {
  out = nullptr;
  return api_call("api_copy_body", [&] {
    require(in != nullptr);
    out = copy_group(kernel_detail::entities_below(in), true)(in);
  });
}

outcome api_apply_transf(ENTITY* e, transf const& t) {
  return api_call("api_apply_transf", [&] {
    require(e != nullptr);
    // All moved geometry is computed first, so that a failure changes nothing.
    std::vector<std::function<void()>> steps;
    // An empty function means the entity has nothing to move, and it is skipped.
    for (ENTITY* below : kernel_detail::entities_below(e))
      if (std::function<void()> step = below->prepare_transform(t)) steps.push_back(std::move(step));
    // Reached only when every prepare_transform has returned; an exception above leaves with no
    // step run.
    for (auto const& step : steps) step();
  });
}

outcome api_get_faces(ENTITY* e, ENTITY_LIST& list) { return list_of_type("api_get_faces", e, list, "face"); }
outcome api_get_loops(ENTITY* e, ENTITY_LIST& list) { return list_of_type("api_get_loops", e, list, "loop"); }
outcome api_get_coedges(ENTITY* e, ENTITY_LIST& list) { return list_of_type("api_get_coedges", e, list, "coedge"); }
outcome api_get_edges(ENTITY* e, ENTITY_LIST& list) { return list_of_type("api_get_edges", e, list, "edge"); }

outcome api_get_owner(ENTITY* e, ENTITY*& owner) {
  owner = nullptr;
  return api_call("api_get_owner", [&] {
    require(e != nullptr);
    // Climbs until an entity has no owner. An entity that has none to begin with is returned as
    // its own owner.
    ENTITY* top = e;
    while (ENTITY* up = top->owner()) top = up;
    owner = top;
  });
}
