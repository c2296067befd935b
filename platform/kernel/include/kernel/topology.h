// Kernel stand-in: the topology of wire and sheet bodies. Every curve
// access walks BODY::lump() -> LUMP::shell() -> SHELL::wire() ->
// WIRE::coedge() -> COEDGE::edge() -> EDGE::geometry() -> CURVE::equation();
// a sheet walks SHELL::face_list() -> FACE::loop() -> LOOP::start() ->
// COEDGE::next() around the loop, COEDGE::geometry() giving the PCURVE and
// FACE::geometry() the SURFACE.
//
// Orientation of a sheet: the face normal is Su × Sv on a FORWARD face over
// an unreversed spline, negated for a REVERSED face and again for a
// reversed spline. Outer loops run counter-clockwise about the normal,
// holes clockwise. A PCURVE of index +1 stores its curve running with its
// coedge's edge and parametrised like it, one of index −1 runs against it
// over [−b, −a]: the stored curve, reversed when (coedge REVERSED XOR index
// −1 XOR pcurve::reversed()), runs from the coedge's start to its end.
//
// Entities are made with new and handed to their owner; api_del_entity
// deletes a top entity with everything below it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "kernel/entity.h"
#include "kernel/values.h"

class straight;
class ellipse;
class plane;
class PCURVE;
class SUBSHELL;

/// A body: a chain of lumps. A wire body has one lump, one shell and one
/// wire. No transform is stored: transforms are applied to the geometry.
class BODY : public ENTITY {
 public:
  /// A body owning the lump chain that starts at lump (null for none).
  explicit BODY(LUMP* lump = nullptr);
  const char* type_name() const override { return "body"; }
  /// The first lump, null for an empty body.
  LUMP* lump() const { return lump_; }
  /// Makes lump (and the lumps chained after it) the body's lumps.
  void set_lump(LUMP* lump);
  /// The body's stored transform: always null here.
  transf const* transform() const { return nullptr; }
  void owned_entities(std::vector<ENTITY*>& out) const override;
  ENTITY* copy_alone() const override;
  void relink_copy(ENTITY* copy, entity_map const& map) const override;

 private:
  LUMP* lump_ = nullptr;
};

/// A lump: a chain of shells, chained itself to the body's next lump.
class LUMP : public ENTITY {
 public:
  /// A lump owning the shell chain that starts at shell, followed by next.
  explicit LUMP(SHELL* shell = nullptr, LUMP* next = nullptr);
  const char* type_name() const override { return "lump"; }
  ENTITY* owner() const override;
  /// The first shell.
  SHELL* shell() const { return shell_; }
  /// The next lump of the body, null for the last.
  LUMP* next() const { return next_; }
  /// The owning body, null while free.
  BODY* body() const { return body_; }
  /// Link setters: they change this entity's links only.
  void set_shell(SHELL* shell);
  void set_next(LUMP* next) { next_ = next; }
  void set_body(BODY* body) { body_ = body; }
  void owned_entities(std::vector<ENTITY*>& out) const override;
  void detach() override;
  ENTITY* copy_alone() const override;
  void relink_copy(ENTITY* copy, entity_map const& map) const override;

 private:
  SHELL* shell_ = nullptr;
  LUMP* next_;
  BODY* body_ = nullptr;
};

/// A shell: its wires and its faces.
class SHELL : public ENTITY {
 public:
  /// A shell owning the wire chain that starts at wire, followed by next.
  explicit SHELL(WIRE* wire = nullptr, SHELL* next = nullptr);
  /// A shell owning the face chain that starts at face (subshells are not
  /// kept: always null), followed by next.
  SHELL(FACE* face, SUBSHELL* subshell, SHELL* next);
  const char* type_name() const override { return "shell"; }
  ENTITY* owner() const override;
  /// The first wire.
  WIRE* wire() const { return wire_; }
  /// The first face of the face chain, null for none.
  FACE* first_face() const { return face_; }
  FACE* face_list() const { return face_; }
  FACE* face() const { return face_; }
  /// The first subshell: always null.
  SUBSHELL* subshell() const { return nullptr; }
  /// The next shell of the lump.
  SHELL* next() const { return next_; }
  /// The owning lump, null while free.
  LUMP* lump() const { return lump_; }
  /// Link setters: they change this entity's links only.
  void set_wire(WIRE* wire);
  /// Makes face (and the faces chained after it) the shell's faces.
  void set_face(FACE* face);
  void set_next(SHELL* next) { next_ = next; }
  void set_lump(LUMP* lump) { lump_ = lump; }
  void owned_entities(std::vector<ENTITY*>& out) const override;
  void detach() override;
  ENTITY* copy_alone() const override;
  void relink_copy(ENTITY* copy, entity_map const& map) const override;

 private:
  WIRE* wire_ = nullptr;
  FACE* face_ = nullptr;
  SHELL* next_;
  LUMP* lump_ = nullptr;
};

/// A wire: a chain of coedges linked by next() and previous().
class WIRE : public ENTITY {
 public:
  /// A wire whose coedges start at coedge (linked already), followed by
  /// next in the shell.
  explicit WIRE(COEDGE* coedge = nullptr, WIRE* next = nullptr);
  const char* type_name() const override { return "wire"; }
  ENTITY* owner() const override;
  /// The first coedge.
  COEDGE* coedge() const { return coedge_; }
  /// The next wire of the shell.
  WIRE* next() const { return next_; }
  /// The owning shell, null while free.
  SHELL* shell() const { return shell_; }
  /// Link setters: they change this entity's links only.
  void set_coedge(COEDGE* coedge);
  void set_next(WIRE* next) { next_ = next; }
  void set_shell(SHELL* shell) { shell_ = shell; }
  /// The coedges from coedge() along next() (each once).
  std::vector<COEDGE*> coedges() const;
  void owned_entities(std::vector<ENTITY*>& out) const override;
  void detach() override;
  ENTITY* copy_alone() const override;
  void relink_copy(ENTITY* copy, entity_map const& map) const override;

 private:
  COEDGE* coedge_ = nullptr;
  WIRE* next_;
  SHELL* shell_ = nullptr;
};

/// One use of an edge by a wire or by a face's loop.
class COEDGE : public ENTITY {
 public:
  /// A coedge on edge, used in the given sense, linked to prev and next
  /// (their own links are not changed); it becomes the edge's coedge when
  /// the edge has none.
  explicit COEDGE(EDGE* edge = nullptr, REVERSED_t sense = FORWARD, COEDGE* prev = nullptr, COEDGE* next = nullptr);
  const char* type_name() const override { return "coedge"; }
  /// The owning loop in a sheet, else the owning wire.
  ENTITY* owner() const override;
  /// The next and the previous coedge of the wire or loop (null at an open
  /// end).
  COEDGE* next() const { return next_; }
  COEDGE* previous() const { return previous_; }
  /// The partner coedge on the same edge (the other side of a seam), null
  /// for none.
  COEDGE* partner() const { return partner_; }
  /// The sense of the coedge relative to its edge.
  REVERSED_t sense() const { return sense_; }
  /// The edge used, null once the edge was deleted.
  EDGE* edge() const { return edge_; }
  /// The owning loop: null for a wire coedge.
  LOOP* loop() const { return loop_; }
  /// The owning wire, null while free or in a loop.
  WIRE* wire() const { return wire_; }
  /// The parameter-space curve, null for a wire coedge.
  PCURVE* geometry() const { return geometry_; }
  /// Link setters: they change this entity's links only, except where
  /// said. With back = 1, set_next also makes next's previous this one and
  /// set_previous makes previous's next this one; the middle argument is
  /// accepted and not used.
  void set_next(COEDGE* next, int = 0, int back = 0);
  void set_previous(COEDGE* previous, int = 0, int back = 0);
  /// Makes partner and this coedge each other's partner (a null partner
  /// unlinks the old one when it names this coedge).
  void set_partner(COEDGE* partner);
  void set_sense(REVERSED_t sense) { sense_ = sense; }
  void set_wire(WIRE* wire) { wire_ = wire; }
  void set_loop(LOOP* loop) { loop_ = loop; }
  void set_edge(EDGE* edge) { edge_ = edge; }
  /// Sets the parameter-space curve; a replaced PCURVE that no other
  /// coedge uses is deleted.
  void set_geometry(PCURVE* geometry);
  void owned_entities(std::vector<ENTITY*>& out) const override;
  void detach() override;
  void forget_deleted(std::function<bool(ENTITY const*)> const& gone) override;
  ENTITY* copy_alone() const override;
  void relink_copy(ENTITY* copy, entity_map const& map) const override;

 private:
  EDGE* edge_;
  REVERSED_t sense_;
  COEDGE* next_ = nullptr;
  COEDGE* previous_ = nullptr;
  COEDGE* partner_ = nullptr;
  WIRE* wire_ = nullptr;
  LOOP* loop_ = nullptr;
  PCURVE* geometry_ = nullptr;
};

/// An edge: a curve between two vertices over a parameter range. Its
/// convexity is stored and not used.
class EDGE : public ENTITY {
 public:
  /// An edge from start to end on geom (all taken over; start and end may
  /// be one vertex), in the given sense, over range (the curve's range when
  /// the interval is unset).
  EDGE(VERTEX* start, VERTEX* end, CURVE* geom, REVERSED_t sense = FORWARD, EDGE_cvty cvty = 9,
       interval range = interval());
  const char* type_name() const override { return "edge"; }
  ENTITY* owner() const override;
  /// The edge's curve, null for none.
  CURVE* geometry() const { return geometry_; }
  /// The start and end vertex (one vertex for a closed edge).
  VERTEX* start() const { return start_; }
  VERTEX* end() const { return end_; }
  /// The ends of param_range().
  double start_param() const { return param_range().start_pt(); }
  double end_param() const { return param_range().end_pt(); }
  /// The range given at construction, else the curve's range.
  interval param_range() const;
  /// The first coedge on the edge, null for a free edge.
  COEDGE* coedge() const { return coedge_; }
  /// The sense of the edge relative to its curve.
  REVERSED_t sense() const { return sense_; }
  /// The convexity code given at construction.
  EDGE_cvty convexity() const { return cvty_; }
  /// Link setters: they change this entity's links only.
  void set_coedge(COEDGE* coedge) { coedge_ = coedge; }
  void set_start(VERTEX* v) { start_ = v; }
  void set_end(VERTEX* v) { end_ = v; }
  void set_geometry(CURVE* geom) { geometry_ = geom; }
  void owned_entities(std::vector<ENTITY*>& out) const override;
  void detach() override;
  void forget_deleted(std::function<bool(ENTITY const*)> const& gone) override;
  ENTITY* copy_alone() const override;
  void relink_copy(ENTITY* copy, entity_map const& map) const override;

 private:
  VERTEX* start_;
  VERTEX* end_;
  CURVE* geometry_;
  REVERSED_t sense_;
  EDGE_cvty cvty_;
  interval range_;
  COEDGE* coedge_ = nullptr;
};

/// A vertex at a point.
class VERTEX : public ENTITY {
 public:
  /// A vertex on the point (taken over).
  explicit VERTEX(APOINT* point);
  const char* type_name() const override { return "vertex"; }
  ENTITY* owner() const override;
  /// The vertex's point, null once the point was deleted.
  APOINT* geometry() const { return point_; }
  /// The first edge that uses the vertex, null while free.
  EDGE* edge() const { return edge_; }
  /// Link setters: they change this entity's links only.
  void set_edge(EDGE* edge) { edge_ = edge; }
  void set_geometry(APOINT* point) { point_ = point; }
  void owned_entities(std::vector<ENTITY*>& out) const override;
  void detach() override;
  ENTITY* copy_alone() const override;
  void relink_copy(ENTITY* copy, entity_map const& map) const override;

 private:
  APOINT* point_;
  EDGE* edge_ = nullptr;
};

/// A point in space.
class APOINT : public ENTITY {
 public:
  /// A point at p, or at (x, y, z).
  explicit APOINT(position const& p);
  APOINT(double x, double y, double z);
  const char* type_name() const override { return "point"; }
  ENTITY* owner() const override { return vertex_; }
  /// The point's coordinates.
  position const& coords() const { return coords_; }
  /// Moves the point; links the point to its vertex.
  void set_coords(position const& p) { coords_ = p; }
  void set_vertex(VERTEX* v) { vertex_ = v; }
  void detach() override;
  ENTITY* copy_alone() const override;
  void relink_copy(ENTITY* copy, entity_map const& map) const override;
  std::function<void()> prepare_transform(transf const& t) override;

 private:
  position coords_;
  VERTEX* vertex_ = nullptr;
};

/// The curve entity of an edge: holds its own copy of a curve equation.
class CURVE : public ENTITY {
 public:
  const char* type_name() const override { return "curve"; }
  ENTITY* owner() const override;
  /// The equation (borrowed, valid while the entity lives and is not
  /// changed).
  curve const& equation() const { return *equation_; }
  /// The equation for change in place.
  curve& equation_for_update() { return *equation_; }
  /// Links the curve to its edge.
  void set_edge(EDGE* edge) { edge_ = edge; }
  void detach() override;

 protected:
  /// Takes over the equation made by the derived class.
  explicit CURVE(curve* equation);
  ENTITY* copy_alone() const override;
  void relink_copy(ENTITY* copy, entity_map const& map) const override;
  std::function<void()> prepare_transform(transf const& t) override;

 private:
  std::shared_ptr<curve> equation_;
  EDGE* edge_ = nullptr;
};

/// A curve entity over an intcurve (a B-spline curve).
class INTCURVE : public CURVE {
 public:
  /// Holds a copy of c.
  explicit INTCURVE(intcurve const& c);
  const char* type_name() const override { return "intcurve"; }
};

/// A curve entity over a straight line.
class STRAIGHT : public CURVE {
 public:
  /// Holds a copy of c.
  explicit STRAIGHT(straight const& c);
  const char* type_name() const override { return "straight"; }
};

/// A curve entity over an ellipse.
class ELLIPSE : public CURVE {
 public:
  /// Holds a copy of c.
  explicit ELLIPSE(ellipse const& c);
  const char* type_name() const override { return "ellipse"; }
};

// ---- sheet entities --------------------------------------------------------------

/// A face: a bounded piece of a surface, a chain of loops, chained itself to
/// the shell's next face.
class FACE : public ENTITY {
 public:
  /// A face owning the loop chain that starts at loop and the surface geom,
  /// followed by next, in the given sense relative to the surface.
  explicit FACE(LOOP* loop = nullptr, FACE* next = nullptr, SURFACE* geom = nullptr, REVERSED_t sense = FORWARD);
  const char* type_name() const override { return "face"; }
  ENTITY* owner() const override;
  /// The first loop, the next face of the shell, the surface, the sense and
  /// the owning shell (null while free).
  LOOP* loop() const { return loop_; }
  FACE* next() const { return next_; }
  SURFACE* geometry() const { return geometry_; }
  REVERSED_t sense() const { return sense_; }
  SHELL* shell() const { return shell_; }
  /// Link setters: set_loop also makes the chained loops name this face,
  /// set_geometry makes the surface name it; the others change this
  /// entity's links only.
  void set_loop(LOOP* loop);
  void set_next(FACE* next) { next_ = next; }
  void set_geometry(SURFACE* geom);
  void set_sense(REVERSED_t sense) { sense_ = sense; }
  void set_shell(SHELL* shell) { shell_ = shell; }
  void owned_entities(std::vector<ENTITY*>& out) const override;
  void detach() override;
  ENTITY* copy_alone() const override;
  void relink_copy(ENTITY* copy, entity_map const& map) const override;

 private:
  LOOP* loop_ = nullptr;
  FACE* next_;
  SURFACE* geometry_ = nullptr;
  REVERSED_t sense_;
  SHELL* shell_ = nullptr;
};

/// A loop of a face: a ring of coedges linked by next() and previous().
class LOOP : public ENTITY {
 public:
  /// A loop on the ring through start (linked already; null for an empty
  /// loop), followed by next in the face; the ring's coedges name it.
  explicit LOOP(COEDGE* start = nullptr, LOOP* next = nullptr);
  const char* type_name() const override { return "loop"; }
  ENTITY* owner() const override;
  /// The first coedge, the next loop of the face and the owning face.
  COEDGE* start() const { return start_; }
  LOOP* next() const { return next_; }
  FACE* face() const { return face_; }
  /// The coedges from start() along next() (each once).
  std::vector<COEDGE*> coedges() const;
  /// Link setters: set_start also makes the ring's coedges name this loop.
  void set_start(COEDGE* start);
  void set_next(LOOP* next) { next_ = next; }
  void set_face(FACE* face) { face_ = face; }
  /// Makes face (free, made for this loop alone) the loop's private face:
  /// the loop is then a top entity owning it, and deleting the loop
  /// deletes the face.
  void set_private_face(FACE* face);
  /// TRUE when the loop owns its face (a loop copied alone).
  bool has_private_face() const { return private_face_; }
  void owned_entities(std::vector<ENTITY*>& out) const override;
  void detach() override;
  ENTITY* copy_alone() const override;
  void relink_copy(ENTITY* copy, entity_map const& map) const override;

 private:
  COEDGE* start_ = nullptr;
  LOOP* next_;
  FACE* face_ = nullptr;
  bool private_face_ = false;
};

/// A subshell: named by the shell's constructor, never made.
class SUBSHELL : public ENTITY {
 public:
  const char* type_name() const override { return "subshell"; }
};

/// The surface entity of a face: holds its own copy of a surface equation.
class SURFACE : public ENTITY {
 public:
  const char* type_name() const override { return "surface"; }
  ENTITY* owner() const override;
  /// The equation (borrowed, valid while the entity lives and is not
  /// changed).
  surface const& equation() const { return *equation_; }
  /// The equation for change in place.
  surface& equation_for_update() { return *equation_; }
  /// Links the surface to its face.
  void set_face(FACE* face) { face_ = face; }
  void detach() override;

 protected:
  /// Takes over the equation made by the derived class.
  explicit SURFACE(surface* equation);
  ENTITY* copy_alone() const override;
  void relink_copy(ENTITY* copy, entity_map const& map) const override;
  std::function<void()> prepare_transform(transf const& t) override;

 private:
  std::shared_ptr<surface> equation_;
  FACE* face_ = nullptr;
};

/// A surface entity over a spline (or an offset spline).
class SPLINE : public SURFACE {
 public:
  /// Holds a deep copy of s.
  explicit SPLINE(spline const& s);
  const char* type_name() const override { return "spline"; }
};

/// A surface entity over a plane.
class PLANE : public SURFACE {
 public:
  /// Holds a copy of p.
  explicit PLANE(plane const& p);
  const char* type_name() const override { return "plane"; }
};

/// The parameter-space curve entity of a coedge: a copy of a pcurve and
/// its index (+1: the stored curve runs with the edge, −1: against it).
class PCURVE : public ENTITY {
 public:
  /// Holds a copy of pc, index +1.
  explicit PCURVE(pcurve const& pc);
  const char* type_name() const override { return "pcurve"; }
  /// The coedge that set it last, null while free.
  ENTITY* owner() const override { return coedge_; }
  /// The pcurve (borrowed, valid while the entity lives and is not
  /// changed).
  pcurve const& equation() const { return *equation_; }
  /// +1 or −1.
  int index() const { return index_; }
  /// Reverses the stored curve ([a, b] becomes [−b, −a]) and toggles the
  /// index.
  void negate();
  /// Use counting by the coedges that hold it (set_geometry).
  void add_use(COEDGE* coedge);
  /// Drops one use; TRUE when no coedge uses it any more.
  bool drop_use(COEDGE const* coedge);
  void detach() override;
  ENTITY* copy_alone() const override;
  void relink_copy(ENTITY* copy, entity_map const& map) const override;
  std::function<void()> prepare_transform(transf const& t) override;

 private:
  std::shared_ptr<pcurve> equation_;
  int index_ = 1;
  int uses_ = 0;
  COEDGE* coedge_ = nullptr;
};
