/*
 * Keeps curve samples in a circular singly linked list and raw pointers or ints in two growable
 * arrays. The list stores just its tail, whose next is the head, so both ends are one step away;
 * one helper links new nodes in, and its callers decide whether the tail moves. A walk uses the
 * single cursor inside the list, so two walks over one list cannot be nested. The arrays share one
 * growth routine, which leaves count to the caller.
 */
#include "core/paramlist.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "core/line.h"
#include "core/numarrays.h"

namespace vjlib {

// A weight divides the first three coordinates: (2, 4, 6, 2) becomes the position (1, 2, 3). The
// weight must not be 0.
ParamPoint::ParamPoint(const Point& p, double param) : t(param) {
  const int n = p.Dimension();
  const double scale = n == 4 ? 1.0 / p[3] : 1.0;
  // A point of fewer than three coordinates leaves the missing ones 0.
  double* xyz[3] = {&x, &y, &z};
  for (int k = 0; k < std::min(n, 3); ++k) *xyz[k] = p[k] * scale;
}

// With hand_over set, the new list becomes the owner, since its own hand_over stays 0; the source
// still points at the nodes, but its destructor skips Clear. Copy such a list just once, or two
// lists would free the same nodes. The cursor is not copied.
ParamPointList::ParamPointList(const ParamPointList& other) {
  if (other.hand_over) {
    tail = other.tail;
    return;
  }
  if (!other.tail) return;
  Node* node = other.tail;
  do {
    node = node->next;
    AppendCopy(*node->item);
  } while (node != other.tail);
}

ParamPointList::ParamPointList(ParamPointList&& other) noexcept : tail(other.tail) {
  other.tail = nullptr;
  other.cursor = nullptr;
}

ParamPointList::~ParamPointList() {
  if (!hand_over) Clear();
}

void ParamPointList::Clear() {
  if (tail) {
    Node* node = tail->next;
    // Opening the ring gives the loop a null to stop at.
    tail->next = nullptr;
    while (node) {
      Node* next = node->next;
      delete node->item;
      delete node;
      node = next;
    }
  }
  tail = nullptr;
  cursor = nullptr;
}

void ParamPointList::InsertAfter(Node* at, ParamPoint* p) {
  Node* node = new Node{nullptr, p};
  // A null at is valid for an empty list alone: the node becomes a ring of one. Otherwise tail
  // stays put, and the caller moves it if the node is to be last.
  if (!at) {
    node->next = node;
    tail = node;
    return;
  }
  node->next = at->next;
  at->next = node;
}

void ParamPointList::AppendOwned(ParamPoint* p) {
  const bool empty = !tail;
  InsertAfter(tail, p);
  // The new node sits between the old tail and the head; advancing tail makes it the last node
  // instead of the first. For an empty list InsertAfter has already set tail.
  if (!empty) tail = tail->next;
}

void ParamPointList::PrependCopy(const ParamPoint& s) { InsertAfter(tail, new ParamPoint(s)); }

void ParamPointList::AppendCopy(const ParamPoint& s) { AppendOwned(new ParamPoint(s)); }

void ParamPointList::InsertCopyAfterCursor(const ParamPoint& s) { InsertOwnedAfterCursor(new ParamPoint(s)); }

void ParamPointList::InsertOwnedAfterCursor(ParamPoint* p) {
  if (!cursor) {
    AppendOwned(p);
    return;
  }
  InsertAfter(cursor, p);
  // Otherwise a sample added behind the last node would become the head.
  if (cursor == tail) tail = cursor->next;
}

// After the last sample one call returns null, and the call after that starts again at the head.
// Code that leaves a walk early must clear cursor before starting a fresh one.
ParamPoint* ParamPointList::Next() {
  if (!tail) return nullptr;
  if (cursor == tail) {
    cursor = nullptr;
    return nullptr;
  }
  cursor = cursor ? cursor->next : tail->next;
  return cursor->item;
}

ParamPoint* ParamPointList::Current() const { return tail && cursor ? cursor->item : nullptr; }

ParamPoint* ParamPointList::PeekNext() const {
  assert(tail);
  return cursor ? cursor->next->item : tail->next->item;
}

void ParamPointList::Reverse() {
  cursor = nullptr;
  if (!tail || tail->next == tail) return;
  Node* head = tail->next;
  // Taking the tail as the first predecessor closes the new ring: A, B, C becomes C, B, A with the
  // old head A as tail.
  Node* prev = tail;
  Node* node = head;
  do {
    Node* next = node->next;
    node->next = prev;
    prev = node;
    node = next;
  } while (node != head);
  tail = head;
}

// Writes the sample (1 - s) a + s b with parameter t as the next row.
static void WriteSample(Line& line, int& rows, const ParamPoint& a, const ParamPoint& b, double s, double t,
                        doubleArray* params) {
  double* row = line.data + 3 * rows++;
  row[0] = (1.0 - s) * a.x + s * b.x;
  row[1] = (1.0 - s) * a.y + s * b.y;
  row[2] = (1.0 - s) * a.z + s * b.z;
  if (params) params->Append(&t);
}

Line ParamPointList::ToLine(double t0, double t1, doubleArray* params) {
  int n = 0;
  cursor = nullptr;
  while (Next()) ++n;
  Line line(n, 3);
  if (params) params->Clear();
  int rows = 0;
  if (t0 < 1e-6 && t1 > 0.999999) {
    while (ParamPoint* p = Next()) WriteSample(line, rows, *p, *p, 0.0, p->t, params);
  } else if (tail) {
    cursor = tail->next;
    // Each turn handles the segment from c to d. With sample parameters 0, 0.5, 1 and the range
    // 0.25 to 0.75, the first segment gives the row at 0.25, the second gives 0.5 and 0.75, and
    // the loop ends. The tests against n keep writes inside the allocated rows.
    while (cursor != tail && rows < n) {
      const ParamPoint& c = *cursor->item;
      const ParamPoint& d = *cursor->next->item;
      cursor = cursor->next;
      if (t0 > d.t) continue;
      if (c.t <= t0 && t0 <= d.t) WriteSample(line, rows, c, d, (t0 - c.t) / (d.t - c.t), t0, params);
      else WriteSample(line, rows, c, c, 0.0, c.t, params);
      if (c.t <= t1 && t1 <= d.t) {
        if (rows < n) WriteSample(line, rows, c, d, (t1 - c.t) / (d.t - c.t), t1, params);
        break;
      }
      // The last sample starts no segment, so it is added here when t1 lies beyond it.
      if (cursor == tail && t1 > d.t && rows < n) WriteSample(line, rows, d, d, 0.0, d.t, params);
    }
  }
  cursor = nullptr;
  line.rows = rows;
  return line;
}

PtrVector::PtrVector(int cap, int zero) : capacity(cap > 0 ? cap : 0), zero_fill(zero) {
  if (capacity) slots = zero_fill ? new void*[capacity]() : new void*[capacity];
}

PtrVector::PtrVector(const PtrVector& other)
    : capacity(other.capacity), count(other.count), zero_fill(other.zero_fill) {
  if (capacity) {
    slots = new void*[capacity];
    std::copy(other.slots, other.slots + capacity, slots);
  }
}

PtrVector::~PtrVector() { delete[] slots; }

PtrVector& PtrVector::Assign(const PtrVector& other) {
  // The old buffer is freed before other is read, so self-assignment must leave early.
  if (this == &other) return *this;
  delete[] slots;
  slots = nullptr;
  capacity = other.capacity;
  count = other.count;
  zero_fill = other.zero_fill;
  if (capacity) {
    slots = new void*[capacity];
    std::copy(other.slots, other.slots + capacity, slots);
  }
  return *this;
}

void PtrVector::Clear(int release) {
  count = 0;
  if (release && slots) {
    delete[] slots;
    slots = nullptr;
    capacity = 0;
  } else if (zero_fill && slots) {
    std::fill(slots, slots + capacity, nullptr);
  }
}

int PtrVector::Find(const void* p) const {
  if (!slots) return -1;
  for (int i = 0; i < count; ++i)
    if (slots[i] == p) return i;
  return -1;
}

// Grows a buffer of capacity entries to at least n: first to initial, then
// doubling; the old entries are kept, new ones zeroed under zero_fill.
template <class T>
static void GrowDoubling(T*& buffer, int& capacity, int n, int initial, int zero_fill) {
  if (n <= capacity) return;
  // For capacity 0, initial 32 and n 40, the size goes to 32 and then 64.
  int grown = capacity == 0 ? initial : capacity;
  while (grown < n) grown *= 2;
  T* fresh = zero_fill ? new T[grown]() : new T[grown];
  if (buffer) std::copy(buffer, buffer + capacity, fresh);
  delete[] buffer;
  buffer = fresh;
  capacity = grown;
}

// count is not changed: to append, write through SlotFor(count + 1), then raise count. n must be
// at least 1, and the address holds only until the next growth.
void** PtrVector::SlotFor(int n) {
  GrowDoubling(slots, capacity, n, 32, zero_fill);
  return slots + n - 1;
}

int PtrVector::RemoveAt(int i) {
  if (!slots || i < 0 || i >= count) return 0;
  std::copy(slots + i + 1, slots + count, slots + i);
  if (zero_fill) slots[count - 1] = nullptr;
  --count;
  return 1;
}

IntVector::IntVector(int cap, int zero) : capacity(cap > 0 ? cap : 0), zero_fill(zero) {
  if (capacity) values = zero_fill ? new int[capacity]() : new int[capacity];
}

IntVector::IntVector(const IntVector& other)
    : capacity(other.capacity), count(other.count), zero_fill(other.zero_fill) {
  if (capacity) {
    values = new int[capacity];
    std::copy(other.values, other.values + capacity, values);
  }
}

IntVector& IntVector::operator=(const IntVector& other) {
  if (this == &other) return *this;
  // Copying first means a failed allocation leaves this vector unchanged; the old buffer is freed
  // when copy goes out of scope.
  IntVector copy(other);
  std::swap(capacity, copy.capacity);
  std::swap(count, copy.count);
  std::swap(zero_fill, copy.zero_fill);
  std::swap(values, copy.values);
  return *this;
}

IntVector::~IntVector() { delete[] values; }

int IntVector::Find(const int* v) const {
  if (!values) return -1;
  for (int i = 0; i < count; ++i)
    if (values[i] == *v) return i;
  return -1;
}

int* IntVector::SlotFor(int n) {
  GrowDoubling(values, capacity, n, 8, zero_fill);
  return values + n - 1;
}

}  // namespace vjlib
