// Entities, entity lists, generic attributes and entity deletion.
#include "kernel/entity.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "kernel/memory.h"
#include "kernel_hooks.h"
#include "kernel_walk.h"

ENTITY::ENTITY() : serial_(kernel_detail::entity_created(this)) {}

// Each attribute is taken off the chain and its owner_ cleared before the delete, so its
// destructor does not call unlink_attrib on an entity that is being torn down.
ENTITY::~ENTITY() {
  while (firstAttrib_) {
    ATTRIB_GEN_NAME* a = firstAttrib_;
    firstAttrib_ = a->next_;
    a->owner_ = nullptr;
    delete a;
  }
  kernel_detail::entity_destroyed(serial_);
}

void* ENTITY::operator new(std::size_t bytes) { return acis_allocate(bytes, __FILE__, __LINE__); }

void ENTITY::operator delete(void* p) { acis_discard(p); }

void ENTITY::owned_entities(std::vector<ENTITY*>&) const {}

void ENTITY::append_attrib(ATTRIB_GEN_NAME* a) {
  // Walking the links rather than the attributes makes an empty chain no special case, and
  // appending at the tail keeps the attributes in the order they were attached.
  ATTRIB_GEN_NAME** tail = &firstAttrib_;
  while (*tail) tail = &(*tail)->next_;
  *tail = a;
}

void ENTITY::unlink_attrib(ATTRIB_GEN_NAME* a) {
  // The link itself is rewritten, so removing the first attribute updates firstAttrib_ by the same
  // assignment. An attribute that is not in the chain changes nothing.
  for (ATTRIB_GEN_NAME** link = &firstAttrib_; *link; link = &(*link)->next_) {
    if (*link == a) {
      *link = a->next_;
      a->next_ = nullptr;
      return;
    }
  }
}

// Copies the attributes of the chain as it stands now, so that copying
// onto the entity itself does not copy its own new copies again; a null
// target gets nothing (a copy would have no owner).
void ENTITY::copy_chain_to(ENTITY* to, bool onlyCopyAction2) const {
  if (!to) return;
  const ATTRIB_GEN_NAME* last = firstAttrib_;
  while (last && last->next()) last = last->next();
  for (const ATTRIB_GEN_NAME* a = firstAttrib_; a; a = a->next()) {
    // The result of copy_onto needs no handling here, because the new attribute's constructor
    // appends it to the target.
    if (!onlyCopyAction2 || a->copy_action() == 2) a->copy_onto(to);
    if (a == last) break;
  }
}

void ENTITY::copy_attribs_to(ENTITY* to) const { copy_chain_to(to, true); }

void ENTITY::split_attribs_to(ENTITY* to) const { copy_chain_to(to, false); }

// Keeps entries unique: adding A, B, A to an empty list returns 0, 1, 0. A null is refused with
// -1. Each call searches the list from the start, so filling a large one takes quadratic time.
int ENTITY_LIST::add(ENTITY* e) {
  if (!e) return -1;
  const int found = lookup(e);
  if (found >= 0) return found;
  items_.push_back(e);
  return count() - 1;
}

ENTITY* ENTITY_LIST::operator[](int i) const { return i >= 0 && i < count() ? items_[i] : nullptr; }

int ENTITY_LIST::lookup(const ENTITY* e) const {
  const auto it = std::find(items_.begin(), items_.end(), e);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

// Null marks the end and leaves the cursor there, so an entity added later is still returned by
// the next call.
ENTITY* ENTITY_LIST::next() { return cursor_ < items_.size() ? items_[cursor_++] : nullptr; }

void ENTITY_LIST::clear() {
  items_.clear();
  cursor_ = 0;
}

ATTRIB_GEN_NAME::ATTRIB_GEN_NAME(ENTITY* owner, const char* name, int split, int merge, int trans, int copy)
    : owner_(owner), name_(nullptr), split_(split), merge_(merge), trans_(trans), copy_(copy) {
  // A null name is stored as an empty string, so name_ can always be compared and copied.
  const char* text = name ? name : "";
  name_ = new char[std::strlen(text) + 1];
  std::strcpy(name_, text);
  if (owner_) owner_->append_attrib(this);
}

ATTRIB_GEN_NAME::~ATTRIB_GEN_NAME() {
  if (owner_) owner_->unlink_attrib(this);
  delete[] name_;
}

// The destructor also unlinks the attribute from its owner. The pointer is dead afterwards, so a
// loop over a chain has to read next() first.
void ATTRIB_GEN_NAME::lose() { delete this; }

ATTRIB_GEN_NAME* ATTRIB_GEN_NAME::copy_onto(ENTITY* owner) const {
  return new ATTRIB_GEN_NAME(owner, name_, split_, merge_, trans_, copy_);
}

ATTRIB_GEN_INTEGER::ATTRIB_GEN_INTEGER(ENTITY* owner, const char* name, int value, int split, int merge, int trans,
                                       int copy)
    : ATTRIB_GEN_NAME(owner, name, split, merge, trans, copy), value_(value) {}

// Overridden so that a copy made through the base class keeps the integer value.
ATTRIB_GEN_NAME* ATTRIB_GEN_INTEGER::copy_onto(ENTITY* owner) const {
  return new ATTRIB_GEN_INTEGER(owner, name(), value_, split_action(), merge_action(), trans_action(), copy_action());
}

ATTRIB_GEN_NAME* find_named_attrib(ENTITY const* e, const char* name) {
  if (!e || !name) return nullptr;
  // Where several attributes share a name, the one attached first is returned.
  for (ATTRIB_GEN_NAME* a = e->attrib(); a; a = a->next())
    if (std::strcmp(a->name(), name) == 0) return a;
  return nullptr;
}

namespace kernel_detail {
namespace {
void walk_below(ENTITY* e, std::set<ENTITY*>& seen, std::vector<ENTITY*>& order) {
  // The seen set lists a shared entity once and also ends the recursion where ownership loops
  // back.
  if (!e || !seen.insert(e).second) return;
  order.push_back(e);
  std::vector<ENTITY*> children;
  e->owned_entities(children);
  for (ENTITY* child : children) walk_below(child, seen, order);
}
}  // namespace

std::vector<ENTITY*> entities_below(ENTITY* top) { return entities_below(top, nullptr); }

std::vector<ENTITY*> entities_below(ENTITY* top, ENTITY* skipped) {
  std::set<ENTITY*> seen;
  // Marking it as seen beforehand leaves out skipped and whatever is reachable only through it.
  if (skipped) seen.insert(skipped);
  std::vector<ENTITY*> order;
  walk_below(top, seen, order);
  return order;
}
}  // namespace kernel_detail

namespace {
// A part of top is being deleted with what lies below it: what the rest of
// top still reaches (a vertex shared with an edge that stays) is spared,
// and what stays forgets what goes.
void spare_what_stays(ENTITY* top, ENTITY* part, std::vector<ENTITY*>& doomed) {
  const std::vector<ENTITY*> staying = kernel_detail::entities_below(top, part);
  const std::set<ENTITY const*> stays(staying.begin(), staying.end());
  // If edges E1 and E2 share vertex V2 and E1 goes, doomed starts as E1, V1, V2. The walk that
  // skips E1 still reaches V2 through E2, so only E1 and V1 are left to delete.
  std::erase_if(doomed, [&](ENTITY* e) { return stays.count(e) != 0; });
  const std::set<ENTITY const*> goes(doomed.begin(), doomed.end());
  const auto gone = [&](ENTITY const* e) { return e && goes.count(e) != 0; };
  // Runs before the deletes, while the entities being forgotten still exist.
  for (ENTITY* e : staying) e->forget_deleted(gone);
}
}  // namespace

outcome api_del_entity(ENTITY* entity) {
  if (kernel_detail::injected_failure("api_del_entity")) return outcome(KERNEL_INJECTED_FAILURE);
  if (!entity) return outcome();
  // The climb comes before detach, while the owner links are still as the caller left them.
  ENTITY* top = entity;
  while (ENTITY* up = top->owner()) top = up;
  entity->detach();
  // The full list is gathered before the first delete, since the walk reads each entity's
  // children.
  std::vector<ENTITY*> doomed = kernel_detail::entities_below(entity);
  if (top != entity) spare_what_stays(top, entity, doomed);
  for (ENTITY* e : doomed) delete e;
  return outcome();
}

outcome api_delent(ENTITY* entity) { return api_del_entity(entity); }

ENTITY* entity_map::find(const ENTITY* original) const {
  const auto it = copies_.find(original);
  return it == copies_.end() ? nullptr : it->second;
}
