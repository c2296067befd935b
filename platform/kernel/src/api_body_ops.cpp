// Operations that rearrange whole bodies: combining lumps, uniting wires,
// taking a face out of its shell, cleaning, and copies of loops and other
// entities.
#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "kernel/api_topology.h"
#include "kernel/curve.h"
#include "kernel/topology_ops.h"
#include "kernel_api.h"
#include "kernel_coedge.h"
#include "kernel_copy.h"
#include "kernel_geom.h"
#include "kernel_walk.h"

using kernel_detail::api_call;
using kernel_detail::coedges_on;
using kernel_detail::end_of;
using kernel_detail::start_of;
using kernel_geom::require;

namespace {
position point_of(VERTEX const* v) { return v->geometry()->coords(); }


// A wire body: one lump and one shell holding wires and no faces.
bool is_wire_body(BODY const* b) {
  if (!b || !b->lump() || b->lump()->next()) return false;
  SHELL const* s = b->lump()->shell();
  return s && !s->next() && s->wire() && !s->face_list();
}

// Every coedge of a wire body, wire by wire, as open runs.
std::vector<std::vector<COEDGE*>> wire_runs(BODY const* b) {
  std::vector<std::vector<COEDGE*>> runs;
  for (WIRE* w = b->lump()->shell()->wire(); w; w = w->next()) runs.push_back(w->coedges());
  return runs;
}

// A run read the other way: coedge order and senses reversed.
void reverse_run(std::vector<COEDGE*>& run) {
  std::reverse(run.begin(), run.end());
  for (COEDGE* c : run) c->set_sense(c->sense() == FORWARD ? REVERSED : FORWARD);
}

// Every edge end at `gone` now uses `kept`; gone and its point are deleted.
void merge_vertex(VERTEX* gone, VERTEX* kept, std::vector<EDGE*> const& edges) {
  if (gone == kept) return;
  for (EDGE* e : edges) {
    if (e->start() == gone) e->set_start(kept);
    if (e->end() == gone) e->set_end(kept);
  }
  gone->set_edge(nullptr);
  delete gone->geometry();
  delete gone;
}

bool meet(VERTEX const* a, VERTEX const* b) {
  return a == b || (point_of(a) - point_of(b)).len() <= kernel_detail::abs_tol();
}

// Chains the runs: each chain grows at its end, then at its start, by any
// run whose end meets it (read backwards when needed), and closes when its
// ends meet. The first chain starts with the first run.
std::vector<std::vector<COEDGE*>> chained(std::deque<std::vector<COEDGE*>> runs, std::vector<EDGE*> const& edges,
                                          std::vector<bool>& closed) {
  std::vector<std::vector<COEDGE*>> chains;
  while (!runs.empty()) {
    std::vector<COEDGE*> chain = std::move(runs.front());
    runs.pop_front();
    for (bool grown = true; grown;) {
      grown = false;
      if (meet(end_of(chain.back()), start_of(chain.front()))) break;
      for (auto it = runs.begin(); it != runs.end() && !grown; ++it) {
        std::vector<COEDGE*>& run = *it;
        for (int attempt = 0; attempt < 2 && !grown; ++attempt) {
          if (meet(end_of(chain.back()), start_of(run.front()))) {
            merge_vertex(start_of(run.front()), end_of(chain.back()), edges);
            chain.insert(chain.end(), run.begin(), run.end());
            grown = true;
          } else if (meet(end_of(run.back()), start_of(chain.front()))) {
            merge_vertex(end_of(run.back()), start_of(chain.front()), edges);
            chain.insert(chain.begin(), run.begin(), run.end());
            grown = true;
          } else {
            reverse_run(run);  // the second attempt reads it backwards, a miss restores it
          }
        }
        if (grown) runs.erase(it);
      }
    }
    const bool isClosed = meet(end_of(chain.back()), start_of(chain.front()));
    if (isClosed) merge_vertex(start_of(chain.front()), end_of(chain.back()), edges);
    closed.push_back(isClosed);
    chains.push_back(std::move(chain));
  }
  return chains;
}

// A wire through the chain's coedges, linked in order (a ring when closed).
WIRE* wire_of(std::vector<COEDGE*> const& chain, bool closed) {
  for (size_t i = 0; i < chain.size(); ++i) {
    chain[i]->set_previous(i ? chain[i - 1] : (closed ? chain.back() : nullptr));
    chain[i]->set_next(i + 1 < chain.size() ? chain[i + 1] : (closed ? chain.front() : nullptr));
  }
  return new WIRE(chain.front());
}

std::vector<EDGE*> edges_of(std::vector<std::vector<COEDGE*>> const& runs) {
  std::vector<EDGE*> out;
  for (auto const& run : runs)
    for (COEDGE* c : run) out.push_back(c->edge());
  return out;
}

// Every coedge of the face's loops.
std::set<COEDGE*> coedges_of(FACE const* f) {
  std::set<COEDGE*> out;
  for (LOOP* l = f->loop(); l; l = l->next())
    for (COEDGE* c : l->coedges()) out.insert(c);
  return out;
}

// The face's coedges on an edge that other faces use move to a copy of
// the edge; partner links across the cut are cleared on both sides.
void split_shared_edges(std::set<COEDGE*> const& mine) {
  std::map<EDGE*, EDGE*> copies;
  for (COEDGE* c : mine) {
    COEDGE* p = c->partner();
    if (!p || mine.count(p)) continue;
    EDGE* old = c->edge();
    EDGE*& copy = copies[old];
    if (!copy) {
      copy = static_cast<EDGE*>(old->copy_alone());
      copy->set_start(old->start());
      copy->set_end(old->end());
      if (old->geometry()) {
        auto* geometry = kernel_detail::curve_copy(old);
        copy->set_geometry(geometry);
        geometry->set_edge(copy);
      }
      old->copy_attribs_to(copy);
    }
    c->set_partner(nullptr);
    c->set_edge(copy);
    copy->set_coedge(c);
    if (old->coedge() == c) old->set_coedge(p);
  }
}

// Vertices the face shares with what stays get a copy each on the face's
// side.
void split_shared_vertices(std::set<COEDGE*> const& mine, BODY* staying) {
  std::set<VERTEX*> kept;
  for (ENTITY* e : kernel_detail::entities_below(staying))
    if (auto* v = dynamic_cast<VERTEX*>(e)) kept.insert(v);
  std::map<VERTEX*, VERTEX*> copies;
  for (COEDGE* c : mine) {
    EDGE* e = c->edge();
    for (VERTEX* v : {e->start(), e->end()}) {
      if (!v || !kept.count(v)) continue;
      VERTEX*& copy = copies[v];
      if (!copy) {
        copy = new VERTEX(new APOINT(point_of(v)));
        copy->set_edge(e);
      }
      if (e->start() == v) e->set_start(copy);
      if (e->end() == v) e->set_end(copy);
    }
  }
  // A kept vertex that named a moved edge names one that stayed.
  for (ENTITY* e : kernel_detail::entities_below(staying))
    if (auto* edge = dynamic_cast<EDGE*>(e))
      for (VERTEX* v : {edge->start(), edge->end()})
        if (v && copies.count(v)) v->set_edge(edge);
}

// The length of an edge's curve over its range; 0 without a curve.
double edge_length(EDGE const* e) {
  if (!e->geometry()) return 0.0;
  const interval r = e->param_range();
  if (r.unset() || r.empty()) return 0.0;
  return e->geometry()->equation().length(r.start_pt(), r.end_pt());
}

// Takes the coedge out of its loop or wire; its neighbours close up.
void unlink_coedge(COEDGE* c) {
  COEDGE* before = c->previous();
  COEDGE* after = c->next();
  const bool alone = after == c || after == nullptr;
  if (LOOP* l = c->loop(); l && l->start() == c) l->set_start(alone ? nullptr : after);
  if (WIRE* w = c->wire(); w && w->coedge() == c) w->set_coedge(alone ? nullptr : after);
  if (before && before != c) before->set_next(after == c ? nullptr : after);
  if (after && after != c) after->set_previous(before == c ? nullptr : before);
  c->set_next(nullptr);
  c->set_previous(nullptr);
}

// Removes a zero-length edge: its coedges leave their loops, its end
// vertex is merged into its start, and it is deleted with them; others are
// the edges that stay.
void remove_short_edge(EDGE* e, std::vector<EDGE*> const& others) {
  for (COEDGE* c : coedges_on(e)) {
    unlink_coedge(c);
    c->set_partner(nullptr);
    c->set_geometry(nullptr);
    delete c;
  }
  VERTEX* start = e->start();
  if (VERTEX* end = e->end(); start && end && end != start) merge_vertex(end, start, others);
  if (start) {
    start->set_edge(nullptr);
    for (EDGE* o : others)
      if (!start->edge() && (o->start() == start || o->end() == start)) start->set_edge(o);
    if (!start->edge()) {
      delete start->geometry();
      delete start;
    }
  }
  delete e->geometry();
  delete e;
}

// Removes every wire of the shell without coedges.
void remove_empty_wires(SHELL* s) {
  std::vector<WIRE*> kept, empty;
  for (WIRE* w = s->wire(); w; w = w->next()) (w->coedge() ? kept : empty).push_back(w);
  for (size_t i = 0; i < kept.size(); ++i) kept[i]->set_next(i + 1 < kept.size() ? kept[i + 1] : nullptr);
  s->set_wire(kept.empty() ? nullptr : kept.front());
  for (WIRE* w : empty) delete w;
}

// Removes every loop of the face without coedges.
void remove_empty_loops(FACE* f) {
  std::vector<LOOP*> kept, empty;
  for (LOOP* l = f->loop(); l; l = l->next()) (l->start() ? kept : empty).push_back(l);
  for (size_t i = 0; i < kept.size(); ++i) kept[i]->set_next(i + 1 < kept.size() ? kept[i + 1] : nullptr);
  f->set_loop(kept.empty() ? nullptr : kept.front());
  for (LOOP* l : empty) delete l;
}

// A copy of the loop with a private face: a copy of its face's surface and
// sense holding only the loop copy.
LOOP* copy_loop(LOOP* loop) {
  if (loop->has_private_face()) return kernel_detail::copy_group(kernel_detail::entities_below(loop), true)(loop);
  std::vector<ENTITY*> group = kernel_detail::entities_below(loop);
  FACE* face = loop->face();
  if (face && face->geometry()) group.push_back(face->geometry());
  const entity_map map = kernel_detail::copy_group(group, true);
  LOOP* copy = map(loop);
  copy->set_next(nullptr);
  for (COEDGE* c : copy->coedges())
    if (c->edge() && !c->edge()->coedge()) c->edge()->set_coedge(c);
  if (face) {
    SURFACE* surface = face->geometry() ? map(face->geometry()) : nullptr;
    auto* privateFace = new FACE(nullptr, nullptr, surface, face->sense());
    copy->set_private_face(privateFace);
  }
  return copy;
}
}  // namespace

outcome api_combine_body(BODY* from, BODY* to) {
  return api_call("api_combine_body", [&] {
    require(from && to && from != to && !from->owner() && !to->owner());
    LUMP* last = to->lump();
    while (last && last->next()) last = last->next();
    LUMP* moved = from->lump();
    from->set_lump(nullptr);
    if (last) {
      last->set_next(moved);
      to->set_lump(to->lump());
    } else {
      to->set_lump(moved);
    }
    delete from;
  });
}

outcome api_unite_wires(BODY* tool, BODY* blank) {
  return api_call("api_unite_wires", [&] {
    require(tool != blank && is_wire_body(tool) && is_wire_body(blank));
    std::vector<std::vector<COEDGE*>> runs = wire_runs(blank);
    for (auto& run : wire_runs(tool)) runs.push_back(std::move(run));
    for (auto const& run : runs)
      for (COEDGE* c : run) require(c->edge() && c->edge()->start() && c->edge()->end());
    const std::vector<EDGE*> edges = edges_of(runs);
    std::vector<bool> closed;
    const auto chains = chained(std::deque<std::vector<COEDGE*>>(runs.begin(), runs.end()), edges, closed);
    SHELL* shell = blank->lump()->shell();
    for (SHELL* s : {shell, tool->lump()->shell()})
      for (WIRE* w = s->wire(); w;) {
        WIRE* next = w->next();
        delete w;
        w = next;
      }
    WIRE* first = nullptr;
    WIRE* previous = nullptr;
    for (size_t i = 0; i < chains.size(); ++i) {
      WIRE* w = wire_of(chains[i], closed[i]);
      if (previous) previous->set_next(w);
      if (!first) first = w;
      previous = w;
    }
    shell->set_wire(first);
    tool->lump()->shell()->set_wire(nullptr);
    kernel_detail::delete_below(tool);
  });
}

outcome api_unhook_face(FACE* face, BODY*& new_body) {
  new_body = nullptr;
  return api_call("api_unhook_face", [&] {
    require(face && face->shell() && face->shell()->lump() && face->shell()->lump()->body());
    BODY* body = face->shell()->lump()->body();
    const std::set<COEDGE*> mine = coedges_of(face);
    face->detach();
    face->set_next(nullptr);
    split_shared_edges(mine);
    split_shared_vertices(mine, body);
    new_body = new BODY(new LUMP(new SHELL(face, nullptr, nullptr)));
  });
}

outcome api_clean_body(BODY* b) {
  return api_call("api_clean_body", [&] {
    require(b != nullptr);
    std::vector<EDGE*> edges;
    std::vector<FACE*> faces;
    std::vector<SHELL*> shells;
    for (ENTITY* e : kernel_detail::entities_below(b)) {
      if (auto* edge = dynamic_cast<EDGE*>(e)) edges.push_back(edge);
      if (auto* face = dynamic_cast<FACE*>(e)) faces.push_back(face);
      if (auto* shell = dynamic_cast<SHELL*>(e)) shells.push_back(shell);
    }
    std::vector<EDGE*> remaining = edges;
    for (EDGE* e : edges) {
      if (edge_length(e) > kernel_detail::abs_tol()) continue;
      std::erase(remaining, e);
      remove_short_edge(e, remaining);
    }
    for (FACE* f : faces) remove_empty_loops(f);
    for (SHELL* s : shells) remove_empty_wires(s);
  });
}

outcome api_loop_external(LOOP* loop, int& external) {
  external = 0;
  return api_call("api_loop_external", [&] {
    require(loop && loop->face() && loop->face()->geometry() && loop->start());
    external = loop_signed_area(loop) > 0.0 ? 1 : 0;
  });
}

outcome api_copy_entity(ENTITY* in, ENTITY*& out) {
  out = nullptr;
  return api_call("api_copy_entity", [&] {
    require(in != nullptr);
    if (auto* loop = dynamic_cast<LOOP*>(in)) {
      out = copy_loop(loop);
      return;
    }
    out = kernel_detail::copy_group(kernel_detail::entities_below(in), true)(in);
  });
}
