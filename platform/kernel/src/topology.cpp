// The wire-body entities: ownership links, walks, copies and transforms.
#include "kernel/topology.h"

#include <cmath>
#include <utility>

#include "kernel/curve.h"
#include "kernel_chain.h"

using kernel_detail::append_chain;
using kernel_detail::unhook_from_chain;

BODY::BODY(LUMP* lump) { set_lump(lump); }

// Every lump reached through next gets this body as its owner, so the chain should be linked
// before it is handed over. The other chain setters below work the same way.
void BODY::set_lump(LUMP* lump) {
  lump_ = lump;
  for (LUMP* l = lump; l; l = l->next()) l->set_body(this);
}

void BODY::owned_entities(std::vector<ENTITY*>& out) const { append_chain(lump_, out); }

// Copying takes two steps: copy_alone makes an entity without links, and relink_copy later points
// it at the copies of its neighbours through the map.
ENTITY* BODY::copy_alone() const { return new BODY; }

void BODY::relink_copy(ENTITY* copy, entity_map const& map) const { static_cast<BODY*>(copy)->set_lump(map(lump_)); }

LUMP::LUMP(SHELL* shell, LUMP* next) : next_(next) { set_shell(shell); }

ENTITY* LUMP::owner() const { return body_; }

void LUMP::set_shell(SHELL* shell) {
  shell_ = shell;
  for (SHELL* s = shell; s; s = s->next()) s->set_lump(this);
}

void LUMP::owned_entities(std::vector<ENTITY*>& out) const { append_chain(shell_, out); }

void LUMP::detach() { unhook_from_chain(body_, this, &BODY::lump, &BODY::set_lump); }

ENTITY* LUMP::copy_alone() const { return new LUMP; }

void LUMP::relink_copy(ENTITY* copy, entity_map const& map) const {
  auto* lump = static_cast<LUMP*>(copy);
  lump->set_next(map(next_));
  lump->set_shell(map(shell_));
  // The back pointer is set here too, because the body's own relinking walks the copied chain and
  // may run before these lumps have their next links.
  lump->set_body(map(body_));
}

SHELL::SHELL(WIRE* wire, SHELL* next) : next_(next) { set_wire(wire); }

SHELL::SHELL(FACE* face, SUBSHELL*, SHELL* next) : next_(next) { set_face(face); }

ENTITY* SHELL::owner() const { return lump_; }

void SHELL::set_wire(WIRE* wire) {
  wire_ = wire;
  for (WIRE* w = wire; w; w = w->next()) w->set_shell(this);
}

void SHELL::set_face(FACE* face) {
  face_ = face;
  for (FACE* f = face; f; f = f->next()) f->set_shell(this);
}

void SHELL::owned_entities(std::vector<ENTITY*>& out) const {
  append_chain(wire_, out);
  append_chain(face_, out);
}

void SHELL::detach() { unhook_from_chain(lump_, this, &LUMP::shell, &LUMP::set_shell); }

ENTITY* SHELL::copy_alone() const { return new SHELL; }

void SHELL::relink_copy(ENTITY* copy, entity_map const& map) const {
  auto* shell = static_cast<SHELL*>(copy);
  shell->set_next(map(next_));
  shell->set_wire(map(wire_));
  shell->set_face(map(face_));
  shell->set_lump(map(lump_));
}

WIRE::WIRE(COEDGE* coedge, WIRE* next) : next_(next) { set_coedge(coedge); }

ENTITY* WIRE::owner() const { return shell_; }

void WIRE::set_coedge(COEDGE* coedge) {
  // This has to come before the loop, since coedges() walks the ring starting from coedge_.
  coedge_ = coedge;
  for (COEDGE* c : coedges()) c->set_wire(this);
}

std::vector<COEDGE*> WIRE::coedges() const { return kernel_detail::ring_from(coedge_); }

void WIRE::owned_entities(std::vector<ENTITY*>& out) const {
  for (COEDGE* c : coedges()) out.push_back(c);
}

void WIRE::detach() { unhook_from_chain(shell_, this, &SHELL::wire, &SHELL::set_wire); }

ENTITY* WIRE::copy_alone() const { return new WIRE; }

void WIRE::relink_copy(ENTITY* copy, entity_map const& map) const {
  auto* wire = static_cast<WIRE*>(copy);
  wire->set_next(map(next_));
  wire->set_coedge(map(coedge_));
  wire->set_shell(map(shell_));
}

COEDGE::COEDGE(EDGE* edge, REVERSED_t sense, COEDGE* prev, COEDGE* next)
    : edge_(edge), sense_(sense), next_(next), previous_(prev) {
  // The first coedge made on a shared edge stays the one the edge names. The links to prev and
  // next are stored on this side only; the neighbours are not told.
  if (edge_ && !edge_->coedge()) edge_->set_coedge(this);
}

ENTITY* COEDGE::owner() const {
  if (loop_) return loop_;
  return wire_;
}

// With back equal to 1 the neighbour's previous link is set as well, so one call joins both sides;
// with another value only this side changes.
void COEDGE::set_next(COEDGE* next, int, int back) {
  next_ = next;
  if (back == 1 && next) next->previous_ = this;
}

void COEDGE::set_previous(COEDGE* previous, int, int back) {
  previous_ = previous;
  if (back == 1 && previous) previous->next_ = this;
}

void COEDGE::set_partner(COEDGE* partner) {
  // A former partner is released only if it still points back here. If A is paired with B and then
  // takes C, B is left without a partner and C names A.
  if (partner_ && partner_ != partner && partner_->partner_ == this) partner_->partner_ = nullptr;
  partner_ = partner;
  if (partner) partner->partner_ = this;
}

void COEDGE::set_geometry(PCURVE* geometry) {
  if (geometry == geometry_) return;
  // Coedges can share a PCURVE, which keeps track of its uses. The new one is registered before
  // the old one is let go, and the old one is deleted when drop_use reports that it may go. The
  // early return keeps a curve from being dropped by its own reassignment.
  if (geometry) geometry->add_use(this);
  PCURVE* old = std::exchange(geometry_, geometry);
  if (old && old->drop_use(this)) {
    old->detach();
    delete old;
  }
}

void COEDGE::owned_entities(std::vector<ENTITY*>& out) const {
  if (edge_) out.push_back(edge_);
  if (geometry_) out.push_back(geometry_);
}

// Takes the coedge out of its wire's or loop's ring; the neighbours are
// joined and a partner forgets it.
void COEDGE::detach() {
  // The wire or loop must move its start on before the links are cleared, and a lone coedge leaves
  // it with none. In a ring of A and B, detaching A makes B its own next and previous, a closed
  // ring of one. The edge and the pcurve stay attached.
  COEDGE* const after = next_ == this ? nullptr : next_;
  if (wire_ && wire_->coedge() == this) wire_->set_coedge(after);
  if (loop_ && loop_->start() == this) loop_->set_start(after);
  if (previous_ && previous_ != this) previous_->set_next(after);
  if (next_ && next_ != this) next_->set_previous(previous_ == this ? nullptr : previous_);
  if (partner_ && partner_->partner_ == this) partner_->partner_ = nullptr;
  next_ = previous_ = partner_ = nullptr;
  wire_ = nullptr;
  loop_ = nullptr;
}

// A coedge that stays forgets deleted neighbours, partner and curve, and
// becomes the coedge of a shared edge whose named coedge goes.
void COEDGE::forget_deleted(std::function<bool(ENTITY const*)> const& gone) {
  // The predicate is also asked about links that are null, so it has to accept a null pointer.
  if (gone(next_)) next_ = nullptr;
  if (gone(previous_)) previous_ = nullptr;
  if (gone(partner_)) partner_ = nullptr;
  if (gone(geometry_)) geometry_ = nullptr;
  // A deleted edge must be forgotten before the next line, which reads through edge_.
  if (gone(edge_)) edge_ = nullptr;
  if (edge_ && gone(edge_->coedge())) edge_->set_coedge(this);
}

ENTITY* COEDGE::copy_alone() const { return new COEDGE(nullptr, sense_); }

void COEDGE::relink_copy(ENTITY* copy, entity_map const& map) const {
  auto* coedge = static_cast<COEDGE*>(copy);
  coedge->set_edge(map(edge_));
  coedge->set_next(map(next_));
  coedge->set_previous(map(previous_));
  // Set directly and not through set_partner, so relinking one copy leaves its partner's side
  // alone; the partner's copy sets its own link.
  coedge->partner_ = map(partner_);
  coedge->set_wire(map(wire_));
  coedge->set_loop(map(loop_));
  coedge->set_geometry(map(geometry_));
}

EDGE::EDGE(VERTEX* start, VERTEX* end, CURVE* geom, REVERSED_t sense, EDGE_cvty cvty, interval range)
    : start_(start), end_(end), geometry_(geom), sense_(sense), cvty_(cvty), range_(range) {
  // A vertex keeps the first edge that claims it, while the curve is always made to name this one.
  // On a closed edge the second pass finds the vertex already claimed.
  for (VERTEX* v : {start_, end_})
    if (v && !v->edge()) v->set_edge(this);
  if (geometry_) geometry_->set_edge(this);
}

ENTITY* EDGE::owner() const { return coedge_; }

interval EDGE::param_range() const {
  // An explicit range wins over the curve's own. Without a curve the unset range is returned, so
  // callers have to test for it.
  if (!range_.unset() || !geometry_) return range_;
  return geometry_->equation().param_range();
}

void EDGE::owned_entities(std::vector<ENTITY*>& out) const {
  // The casts give the list a single element type. A closed edge lists its one vertex twice.
  for (ENTITY* e : {static_cast<ENTITY*>(start_), static_cast<ENTITY*>(end_), static_cast<ENTITY*>(geometry_)})
    if (e) out.push_back(e);
}

void EDGE::detach() {
  if (coedge_ && coedge_->edge() == this) coedge_->set_edge(nullptr);
  coedge_ = nullptr;
}

// A vertex shared with a deleted edge stays and names this edge; a deleted
// vertex leaves this edge without that end.
void EDGE::forget_deleted(std::function<bool(ENTITY const*)> const& gone) {
  // gone(v) is asked before v->edge(), so a deleted vertex is not read. This runs before the ends
  // are cleared below, while both are still known.
  for (VERTEX* v : {start_, end_})
    if (v && !gone(v) && gone(v->edge())) v->set_edge(this);
  if (gone(start_)) start_ = nullptr;
  if (gone(end_)) end_ = nullptr;
}

ENTITY* EDGE::copy_alone() const { return new EDGE(nullptr, nullptr, nullptr, sense_, cvty_, range_); }

void EDGE::relink_copy(ENTITY* copy, entity_map const& map) const {
  auto* edge = static_cast<EDGE*>(copy);
  edge->set_start(map(start_));
  edge->set_end(map(end_));
  edge->set_geometry(map(geometry_));
  edge->set_coedge(map(coedge_));
  // A vertex copied without the edge it names (a copy of one edge of a
  // chain) names this edge's copy.
  for (VERTEX* v : {start_, end_}) {
    VERTEX* vertexCopy = map(v);
    // If v names e1 and only its other edge e2 is copied, e1 has no copy and the vertex's copy
    // takes e2's. When several such edges are copied, the first one relinked keeps the vertex.
    if (vertexCopy && !map(v->edge()) && !vertexCopy->edge()) vertexCopy->set_edge(edge);
  }
}

VERTEX::VERTEX(APOINT* point) : point_(point) {
  if (point_) point_->set_vertex(this);
}

ENTITY* VERTEX::owner() const { return edge_; }

void VERTEX::owned_entities(std::vector<ENTITY*>& out) const {
  if (point_) out.push_back(point_);
}

void VERTEX::detach() {
  if (!edge_) return;
  // Both ends are tested because a closed edge has the same vertex at its start and end.
  if (edge_->start() == this) edge_->set_start(nullptr);
  if (edge_->end() == this) edge_->set_end(nullptr);
  edge_ = nullptr;
}

ENTITY* VERTEX::copy_alone() const { return new VERTEX(nullptr); }

void VERTEX::relink_copy(ENTITY* copy, entity_map const& map) const {
  auto* vertex = static_cast<VERTEX*>(copy);
  vertex->set_geometry(map(point_));
  // The edge is set only when it was copied. Writing null otherwise would erase the edge that
  // EDGE::relink_copy may already have given this vertex.
  if (EDGE* edge = map(edge_)) vertex->set_edge(edge);
}

APOINT::APOINT(position const& p) : coords_(p) {}

APOINT::APOINT(double x, double y, double z) : coords_(x, y, z) {}

// The vertex keeps no pointer to a deleted point.
void APOINT::detach() {
  if (vertex_ && vertex_->geometry() == this) vertex_->set_geometry(nullptr);
  vertex_ = nullptr;
}

ENTITY* APOINT::copy_alone() const { return new APOINT(coords_); }

void APOINT::relink_copy(ENTITY* copy, entity_map const& map) const {
  static_cast<APOINT*>(copy)->set_vertex(map(vertex_));
}

// Works out and checks the new position now but stores it only when the returned function runs, so
// a bad transform throws while the point is unchanged. The function holds this pointer, so the
// point must outlive it.
std::function<void()> APOINT::prepare_transform(transf const& t) {
  const position moved = coords_ * t;
  if (!std::isfinite(moved.x()) || !std::isfinite(moved.y()) || !std::isfinite(moved.z()))
    throw acis_exception(KERNEL_BAD_ARGUMENT);
  return [this, moved] { coords_ = moved; };
}

// Takes ownership of the equation; the derived classes below pass in a fresh copy, so the caller
// keeps its own.
CURVE::CURVE(curve* equation) : equation_(equation) {}

ENTITY* CURVE::owner() const { return edge_; }

// The edge keeps no pointer to a deleted curve.
void CURVE::detach() {
  if (edge_ && edge_->geometry() == this) edge_->set_geometry(nullptr);
  edge_ = nullptr;
}

// Chooses the entity class by the equation's dynamic type, and its constructor copies the
// equation. Any other equation type gives null, so a new curve class needs a branch here.
ENTITY* CURVE::copy_alone() const {
  if (auto* c = dynamic_cast<intcurve const*>(equation_.get())) return new INTCURVE(*c);
  if (auto* c = dynamic_cast<straight const*>(equation_.get())) return new STRAIGHT(*c);
  if (auto* c = dynamic_cast<ellipse const*>(equation_.get())) return new ELLIPSE(*c);
  return nullptr;
}

void CURVE::relink_copy(ENTITY* copy, entity_map const& map) const { static_cast<CURVE*>(copy)->set_edge(map(edge_)); }

std::function<void()> CURVE::prepare_transform(transf const& t) {
  // A shared pointer is used because std::function needs a copyable callable. The moved equation
  // replaces the old one only when the function runs, so references to the old equation must not
  // be kept past that.
  std::shared_ptr<curve> moved(equation_->copy_curve());
  *moved *= t;
  return [this, moved] { equation_ = moved; };
}

INTCURVE::INTCURVE(intcurve const& c) : CURVE(c.copy_curve()) {}

STRAIGHT::STRAIGHT(straight const& c) : CURVE(c.copy_curve()) {}

ELLIPSE::ELLIPSE(ellipse const& c) : CURVE(c.copy_curve()) {}
