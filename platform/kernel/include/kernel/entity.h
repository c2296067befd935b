// Kernel stand-in: the root of the kernel's entities, entity lists and the
// generic attributes that entities carry.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <vector>

#include "kernel/api.h"
#include "kernel/values.h"

class entity_map;

/// Root of every kernel entity. Entities are made with new (storage from
/// acis_allocate) and deleted only by api_del_entity, which deletes an
/// entity together with everything it owns, each entity once. An entity
/// owns its chain of attributes.
class ENTITY {
 public:
  ENTITY();
  ENTITY(const ENTITY&) = delete;
  ENTITY& operator=(const ENTITY&) = delete;
  /// Deletes the attribute chain; owned entities below are deleted by
  /// api_del_entity, not by the destructor.
  virtual ~ENTITY();

  /// Entity storage comes from acis_allocate and returns through
  /// acis_discard.
  static void* operator new(std::size_t bytes);
  static void operator delete(void* p);

  /// The kernel's name of the entity's kind.
  virtual const char* type_name() const { return "entity"; }
  /// The entity this one is part of (a lump's body, an edge's coedge, an
  /// attribute's owner); null for a top-level or free entity.
  virtual ENTITY* owner() const { return nullptr; }
  /// The first attribute of the chain, null when there is none.
  ATTRIB_GEN_NAME* attrib() const { return firstAttrib_; }
  /// Serial number of the entity, rising in creation order (ours).
  unsigned long serial() const { return serial_; }

  /// Appends the entities this one owns directly (each listed once by its
  /// single owner, shared ones by each owner), for deletion and copying.
  virtual void owned_entities(std::vector<ENTITY*>& out) const;
  /// Unhooks this entity from the entity it is part of, so that deleting
  /// it leaves no dangling pointer behind.
  virtual void detach() {}
  /// Drops this entity's links to the entities that api_del_entity is
  /// deleting (those gone() names) when this one stays.
  virtual void forget_deleted(std::function<bool(ENTITY const*)> const& /*gone*/) {}

  /// A new entity holding this one's own data (points, curves, senses,
  /// ranges) and no links; null for an entity that is not copied. Copies
  /// of a group of entities are linked afterwards by relink_copy.
  virtual ENTITY* copy_alone() const { return nullptr; }
  /// Sets the links of copy (made by copy_alone) to the copies that map
  /// gives for this entity's links (null for links outside the group).
  virtual void relink_copy(ENTITY* /*copy*/, entity_map const& /*map*/) const {}
  /// Computes t applied to the entity's own geometry (points, curves)
  /// without changing the entity, and returns the step that installs the
  /// result, which cannot fail; empty when there is no geometry of its own.
  /// An error raised here leaves the entity as it was.
  virtual std::function<void()> prepare_transform(transf const& /*t*/) { return {}; }

  /// Gives `to` a copy of every attribute whose copy action is 2 (what a
  /// body or entity copy keeps). `to` may be this entity (each attribute is
  /// copied once); a null `to` gets nothing.
  void copy_attribs_to(ENTITY* to) const;
  /// Gives `to` a copy of every attribute (the pieces of a split entity);
  /// `to` as for copy_attribs_to.
  void split_attribs_to(ENTITY* to) const;

 private:
  friend class ATTRIB_GEN_NAME;
  void append_attrib(ATTRIB_GEN_NAME* a);
  void copy_chain_to(ENTITY* to, bool onlyCopyAction2) const;
  void unlink_attrib(ATTRIB_GEN_NAME* a);

  unsigned long serial_;
  ATTRIB_GEN_NAME* firstAttrib_ = nullptr;
};

/// The copies made for a group of entities, by original.
class entity_map {
 public:
  /// Records copy as the copy of original.
  void add(const ENTITY* original, ENTITY* copy) { copies_[original] = copy; }
  /// The copy of original, null when it has none.
  ENTITY* find(const ENTITY* original) const;
  /// The copy of original as its own type, null when it has none.
  template <class T>
  T* operator()(T* original) const {
    return static_cast<T*>(find(original));
  }

 private:
  std::map<const ENTITY*, ENTITY*> copies_;
};

/// An ordered set of entities: adding an entity already present does
/// nothing. The list owns none of its entities.
class ENTITY_LIST {
 public:
  /// Appends e unless it is null or already listed. Result: its index.
  int add(ENTITY* e);
  /// Number of entities listed.
  int count() const { return static_cast<int>(items_.size()); }
  /// The entity at index i (0-based); null outside the list.
  ENTITY* operator[](int i) const;
  /// Index of e in the list, -1 when absent.
  int lookup(const ENTITY* e) const;
  /// Starts an iteration with next().
  void init() { cursor_ = 0; }
  /// The next entity of the iteration, null at the end.
  ENTITY* next();
  /// Empties the list.
  void clear();

 private:
  std::vector<ENTITY*> items_;
  std::size_t cursor_ = 0;
};

/// A named generic attribute. It appends itself to its owner's chain and
/// dies with the owner. The four action values follow the kernel's
/// numbering: split (any value: every piece of a split entity keeps a
/// copy), merge (1: the survivor keeps its own), transformation (1: kept
/// by transforms), copy (2: copied with the entity; other values are not).
class ATTRIB_GEN_NAME : public ENTITY {
 public:
  /// Makes the attribute and appends it to owner's chain (owner must not be
  /// null); name is copied.
  ATTRIB_GEN_NAME(ENTITY* owner, const char* name, int split = 0, int merge = 0, int trans = 0, int copy = 0);
  ~ATTRIB_GEN_NAME() override;
  const char* type_name() const override { return "name_attrib"; }
  ENTITY* owner() const override { return owner_; }
  /// The attribute's name.
  const char* name() const { return name_; }
  /// The next attribute of the owner's chain, null at its end.
  ATTRIB_GEN_NAME* next() const { return next_; }
  /// Detaches the attribute from its owner and deletes it.
  void lose();
  /// The action values given at construction.
  int split_action() const { return split_; }
  int merge_action() const { return merge_; }
  int trans_action() const { return trans_; }
  int copy_action() const { return copy_; }
  /// A new attribute equal to this one on another owner.
  virtual ATTRIB_GEN_NAME* copy_onto(ENTITY* owner) const;

 private:
  friend class ENTITY;
  ENTITY* owner_;
  char* name_;
  int split_, merge_, trans_, copy_;
  ATTRIB_GEN_NAME* next_ = nullptr;
};

/// A named generic attribute holding an integer.
class ATTRIB_GEN_INTEGER : public ATTRIB_GEN_NAME {
 public:
  /// Makes the attribute with the given value and appends it to owner's
  /// chain; the actions as for ATTRIB_GEN_NAME.
  ATTRIB_GEN_INTEGER(ENTITY* owner, const char* name, int value, int split = 0, int merge = 0, int trans = 0,
                     int copy = 0);
  const char* type_name() const override { return "integer_attrib"; }
  /// The stored integer.
  int value() const { return value_; }
  ATTRIB_GEN_NAME* copy_onto(ENTITY* owner) const override;

 private:
  int value_;
};

/// The first attribute named `name` on e's chain; null when e is null or
/// carries none. Callers dynamic_cast it to ATTRIB_GEN_INTEGER.
ATTRIB_GEN_NAME* find_named_attrib(ENTITY const* e, const char* name);

/// The kernel's loft-section record: the coedges of one section and the
/// section's options. Trivially copyable; the coedge array comes from
/// new[] and belongs to whoever receives the record.
struct Loft_Connected_Coedge_List {
  int n_list;               ///< number of coedges in coedge_list
  COEDGE** coedge_list;     ///< the section's coedges
  int cross_tangent_given;  ///< nonzero when a cross tangent is given
  double tangent_factor;    ///< magnitude factor of the cross tangent
  void* law;                ///< the section's law, null for none
  int coedge_orientation;   ///< 1 when the coedges are used as they run
  int reversed;             ///< nonzero when the section runs backwards
  unit_vector direction;    ///< the cross-tangent direction; zero for free
};

/// Deletes an entity with everything it owns, each entity once also when
/// shared; an entity still attached to another is unhooked first, and what
/// the rest of its top entity still uses (a vertex shared with an edge that
/// stays) is kept. Null is ok. Result: ok.
outcome api_del_entity(ENTITY* entity);
/// The same operation under its other name.
outcome api_delent(ENTITY* entity);
