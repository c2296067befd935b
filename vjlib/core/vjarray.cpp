/*
 * Manages a table of item pointers in which null marks an empty slot. Cloning and deleting an item
 * are virtual calls into the typed array, while the borrowed flag decides whether the table and
 * the items are freed here. Copying and deleting walk the whole capacity, not count, so gaps
 * survive a copy. Operations that grow the array build a new table and hand it to ReplaceTable,
 * which settles who frees the old one.
 */
#include "core/vjarray.h"

#include <algorithm>
#include <cassert>

namespace vjlib {

VjArray::VjArray(int cap, int grow) : grow_by(grow < 1 ? 10 : grow) {
  if (cap > 0) {
    items = new void*[cap]();
    capacity = cap;
  }
}

VjArray::VjArray(const VjArray& other)
    : capacity(other.capacity), count(other.count), grow_by(other.grow_by < 1 ? 10 : other.grow_by) {
  // The new array's flag stays 0, so it now owns table and items; the source, still marked 1,
  // frees neither.
  if (other.borrowed == 1) {
    items = other.items;
    return;
  }
  if (capacity > 0) {
    items = new void*[capacity]();
    // CloneItem is called on other because a virtual call on this object would reach the pure base
    // version during construction.
    for (int i = 0; i < capacity; ++i)
      if (other.items[i]) items[i] = other.CloneItem(other.items[i]);
  }
}

VjArray::VjArray(VjArray&& other) noexcept { MoveFrom(other); }

void VjArray::MoveFrom(VjArray& other) noexcept {
  items = other.items;
  capacity = other.capacity;
  count = other.count;
  grow_by = other.grow_by;
  borrowed = other.borrowed == 1 ? 0 : other.borrowed;
  other.items = nullptr;
  other.capacity = other.count = 0;
  other.borrowed = 0;
}

VjArray& VjArray::operator=(const VjArray& other) {
  if (this == &other) return *this;
  grow_by = other.grow_by < 1 ? 10 : other.grow_by;
  for (int i = 0; i < capacity; ++i)
    if (items[i]) DeleteItem(items[i]);
  if (borrowed < 1) delete[] items;
  items = nullptr;
  // The clones below belong to this array whatever it held before.
  borrowed = 0;
  capacity = other.capacity;
  count = other.count;
  if (capacity > 0) {
    items = new void*[capacity]();
    for (int i = 0; i < capacity; ++i)
      if (other.items[i]) items[i] = other.CloneItem(other.items[i]);
  }
  return *this;
}

void VjArray::ReplaceTable(void** table) {
  if (borrowed < 1) delete[] items;
  // A borrowed array owns the table it grew into, never the items.
  else borrowed = -1;
  items = table;
}

void VjArray::DestroyItems() {
  if (!items || borrowed >= 1) return;
  for (int i = 0; i < capacity; ++i)
    if (items[i]) DeleteItem(items[i]);
  delete[] items;
  items = nullptr;
  capacity = 0;
}

void VjArray::RemoveAll() {
  if (items && borrowed < 1)
    for (int i = 0; i < capacity; ++i)
      if (items[i]) {
        DeleteItem(items[i]);
        items[i] = nullptr;
      }
  count = 0;
}

void VjArray::Swap(int i, int j) {
  if (i != j) std::swap(items[i], items[j]);
}

void VjArray::TakeAll(VjArray& other) {
  if (other.count == 0) return;
  const int joint = count + other.count;
  if (joint > capacity) {
    void** table = new void*[joint]();
    std::copy(items, items + count, table);
    ReplaceTable(table);
  }
  std::copy(other.items, other.items + other.count, items + count);
  std::fill(other.items, other.items + other.capacity, nullptr);
  other.count = 0;
  // The capacity becomes the joint count even in a larger table: 2 items in 10 slots plus 3 more
  // give capacity 5.
  capacity = count = joint;
}

void VjArray::Remove(int end, int n) {
  if (n == 0 || count == 0) return;
  assert(end - n >= 0 && end <= capacity);
  // With a b c d e, end 3 and n 2, b and c are deleted and d and e move down, leaving a d e.
  // Nulling each moved-from slot keeps a later pass from deleting an item that now sits lower
  // down.
  for (int i = end - n; i < capacity; ++i) {
    if (items[i]) DeleteItem(items[i]);
    if (i + n < capacity) {
      items[i] = items[i + n];
      items[i + n] = nullptr;
    } else {
      items[i] = nullptr;
    }
  }
  count -= n;
}

void VjArray::Reverse() {
  int last = capacity - 1;
  while (last >= 0 && !items[last]) --last;
  for (int i = 0, j = last; i < j; ++i, --j) std::swap(items[i], items[j]);
}

void VjArray::Set(int index, void* item) {
  assert(index >= 0);
  if (index >= capacity) {
    // From capacity 10 with grow_by 10, index 25 leads to 30 slots. The loop needs grow_by above
    // 0, which the constructors ensure.
    int grown = capacity;
    while (grown <= index) grown += grow_by;
    void** table = new void*[grown]();
    std::copy(items, items + capacity, table);
    ReplaceTable(table);
    capacity = grown;
  }
  // The slot's old item is deleted first, so item must not be that same pointer.
  if (items[index]) DeleteItem(items[index]);
  items[index] = item;
  if (index >= count) count = index + 1;
}

void VjArray::SetNoGrow(int index, void* item) {
  assert(index >= 0 && index < capacity);
  if (index >= capacity) return;
  items[index] = item;
  if (index >= count) count = index + 1;
}

void VjArray::InsertAfter(int index, void* item) {
  assert(index >= -1 && (index < capacity || index == -1));
  // The table grows by exactly one slot, and empty slots behind the insertion shift along with the
  // items.
  void** table = new void*[capacity + 1]();
  std::copy(items, items + index + 1, table);
  table[index + 1] = item;
  if (items) std::copy(items + index + 1, items + capacity, table + index + 2);
  ReplaceTable(table);
  ++capacity;
  ++count;
}

}  // namespace vjlib
