// The sheet entities: faces, loops, surfaces and parameter-space curves.
#include <memory>

#include "kernel/bs2_curve.h"
#include "kernel/spline.h"
#include "kernel/topology.h"
#include "kernel_chain.h"

using kernel_detail::append_chain;
using kernel_detail::unhook_from_chain;

// Wires faces, loops, surfaces and pcurves together and keeps their back pointers in step: giving
// a face its loops or geometry also stamps the face on them. Copying takes two steps, copy_alone
// making an entity without its links and relink_copy filling them through the map. Transforming is
// split too: prepare_transform builds the moved geometry, and the function it returns puts it in
// place.
FACE::FACE(LOOP* loop, FACE* next, SURFACE* geom, REVERSED_t sense) : next_(next), sense_(sense) {
  set_loop(loop);
  set_geometry(geom);
}

ENTITY* FACE::owner() const { return shell_; }

void FACE::set_loop(LOOP* loop) {
  loop_ = loop;
  for (LOOP* l = loop; l; l = l->next()) l->set_face(this);
}

void FACE::set_geometry(SURFACE* geom) {
  geometry_ = geom;
  if (geom) geom->set_face(this);
}

void FACE::owned_entities(std::vector<ENTITY*>& out) const {
  append_chain(loop_, out);
  if (geometry_) out.push_back(geometry_);
}

void FACE::detach() { unhook_from_chain(shell_, this, &SHELL::face_list, &SHELL::set_face); }

ENTITY* FACE::copy_alone() const { return new FACE(nullptr, nullptr, nullptr, sense_); }

void FACE::relink_copy(ENTITY* copy, entity_map const& map) const {
  auto* face = static_cast<FACE*>(copy);
  face->set_next(map(next_));
  face->set_loop(map(loop_));
  face->set_geometry(map(geometry_));
  face->set_shell(map(shell_));
}

LOOP::LOOP(COEDGE* start, LOOP* next) : next_(next) { set_start(start); }

// A private face turns ownership round: the loop lists the face among its owned entities, so
// naming the face as owner too would make a cycle.
ENTITY* LOOP::owner() const { return private_face_ ? nullptr : face_; }

std::vector<COEDGE*> LOOP::coedges() const { return kernel_detail::ring_from(start_); }

void LOOP::set_start(COEDGE* start) {
  start_ = start;
  // coedges() walks from start_, so start_ has to be set before this loop.
  for (COEDGE* c : coedges()) c->set_loop(this);
}

void LOOP::set_private_face(FACE* face) {
  private_face_ = true;
  face->set_loop(this);
}

void LOOP::owned_entities(std::vector<ENTITY*>& out) const {
  for (COEDGE* c : coedges()) out.push_back(c);
  if (private_face_ && face_) out.push_back(face_);
}

void LOOP::detach() {
  if (!private_face_) unhook_from_chain(face_, this, &FACE::loop, &FACE::set_loop);
}

ENTITY* LOOP::copy_alone() const { return new LOOP; }

void LOOP::relink_copy(ENTITY* copy, entity_map const& map) const {
  auto* loop = static_cast<LOOP*>(copy);
  loop->set_next(map(next_));
  loop->set_start(map(start_));
  loop->set_face(map(face_));
  // Read after set_face, so the copy is marked private only if the map gave it a face.
  loop->private_face_ = private_face_ && loop->face_;
}

SURFACE::SURFACE(surface* equation) : equation_(equation) {}

ENTITY* SURFACE::owner() const { return face_; }

// The face keeps no pointer to a deleted surface.
void SURFACE::detach() {
  // set_geometry leaves a replaced surface pointing at the face; this test keeps such a surface
  // from clearing its successor.
  if (face_ && face_->geometry() == this) face_->set_geometry(nullptr);
  face_ = nullptr;
}

ENTITY* SURFACE::copy_alone() const {
  if (auto* s = dynamic_cast<spline const*>(equation_.get())) return new SPLINE(*s);
  if (auto* s = dynamic_cast<plane const*>(equation_.get())) return new PLANE(*s);
  return nullptr;
}

void SURFACE::relink_copy(ENTITY* copy, entity_map const& map) const {
  static_cast<SURFACE*>(copy)->set_face(map(face_));
}

std::function<void()> SURFACE::prepare_transform(transf const& t) {
  std::shared_ptr<surface> moved(equation_->copy_surf());
  *moved *= t;
  // Until this runs the entity keeps its old equation. The function holds a bare this, so the
  // entity must outlive it.
  return [this, moved] { equation_ = moved; };
}

SPLINE::SPLINE(spline const& s) : SURFACE(s.copy_surf()) {}

PLANE::PLANE(plane const& p) : SURFACE(p.copy_surf()) {}

PCURVE::PCURVE(pcurve const& pc) : equation_(std::make_shared<pcurve>(pc)) {}

// The stored curve turns round; a copy is changed so that a pcurve shared
// with a copy of this entity is not.
void PCURVE::negate() {
  auto turned = std::make_shared<pcurve>(*equation_);
  bs2_curve_reverse(turned->cur());
  equation_ = turned;
  // sample_coedge reads this sign: for a forward coedge, index 1 becoming -1 makes it reverse the
  // samples of the turned curve, so they still run from the coedge's start.
  index_ = -index_;
}

void PCURVE::add_use(COEDGE* coedge) {
  ++uses_;
  coedge_ = coedge;
}

// With coedges A then B added, dropping B clears coedge_ and returns false, as A still counts;
// dropping A next returns true.
bool PCURVE::drop_use(COEDGE const* coedge) {
  if (uses_ > 0) --uses_;
  if (coedge_ == coedge) coedge_ = nullptr;
  return uses_ == 0;
}

// The coedges that stay forget a deleted curve (COEDGE::forget_deleted).
void PCURVE::detach() {
  coedge_ = nullptr;
  uses_ = 0;
}

ENTITY* PCURVE::copy_alone() const {
  auto* copy = new PCURVE(*equation_);
  copy->index_ = index_;
  return copy;
}

void PCURVE::relink_copy(ENTITY*, entity_map const&) const {}

// The curve lives in parameter space; only the surface it keeps moves.
std::function<void()> PCURVE::prepare_transform(transf const& t) {
  std::unique_ptr<surface> moved(equation_->surf().copy_surf());
  *moved *= t;
  auto pc = std::make_shared<pcurve>(bs2_curve_copy(equation_->cur()), equation_->fitol(), *moved);
  // The constructor takes only curve, fit tolerance and surface, so offset and reversal are
  // carried over separately.
  pc->set_offset(equation_->offset());
  pc->set_reversed(equation_->reversed());
  return [this, pc] { equation_ = pc; };
}
