// Private: the chains of entities linked by next() that owners keep.
#pragma once

#include <vector>

class ENTITY;

namespace kernel_detail {
// Appends every entity of a chain linked by next().
template <class T>
void append_chain(T* first, std::vector<ENTITY*>& out) {
  for (T* e = first; e; e = e->next()) out.push_back(e);
}

// Takes item out of the chain its owner starts with (owner->*first)(),
// hands the owner the chain without it and clears item's owner and next.
template <class Owner, class T>
void unhook_from_chain(Owner*& owner, T* item, T* (Owner::*first)() const, void (Owner::*set_first)(T*)) {
  if (!owner) return;
  T* head = (owner->*first)();
  if (head == item) {
    head = item->next();
  } else {
    for (T* e = head; e; e = e->next())
      if (e->next() == item) {
        e->set_next(item->next());
        break;
      }
  }
  (owner->*set_first)(head);
  owner = nullptr;
  item->set_next(nullptr);
}

// The members of a ring linked by next(), from first, each once (an open
// chain ends at its last member).
template <class T>
std::vector<T*> ring_from(T* first) {
  std::vector<T*> out;
  for (T* e = first; e; e = e->next()) {
    out.push_back(e);
    if (e->next() == first) break;
  }
  return out;
}
}  // namespace kernel_detail
