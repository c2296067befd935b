/*
 * Implements a growable array once as a template and instantiates it for int and double. SetCount,
 * SetAt, Append and Insert call Reserve before they write, so growth, and the refusal to grow a
 * buffer the array does not own, is decided in one place. The interval search works on a raw
 * pointer, and doubleArray forwards to it.
 */
#include "core/numarrays.h"

#include <algorithm>
#include <cassert>

namespace vjlib {

template <class T>
NumberArray<T>::NumberArray(int cap, int grow) : growBy(grow < 1 ? 10 : grow) {
  if (cap > 0) {
    values = new T[cap];
    capacity = cap;
  }
}

template <class T>
NumberArray<T>::NumberArray(const NumberArray& other)
    : capacity(other.capacity), count(other.count), growBy(other.growBy), notOwned(0) {
  // The copy's flag is 0, so it will free the buffer, while the source's nonzero flag keeps the
  // source from doing so.
  if (other.notOwned >= 1) {
    values = other.values;
    return;
  }
  if (other.values) {
    values = new T[capacity];
    std::copy(other.values, other.values + count, values);
  }
}

template <class T>
NumberArray<T>::NumberArray(NumberArray&& other) noexcept
    : values(other.values), capacity(other.capacity), count(other.count), growBy(other.growBy), notOwned(0) {
  other.values = nullptr;
  other.capacity = other.count = 0;
  other.notOwned = 0;
}

template <class T>
NumberArray<T>& NumberArray<T>::operator=(NumberArray&& other) noexcept {
  if (this == &other) return *this;
  if (notOwned == 0) delete[] values;
  values = other.values;
  capacity = other.capacity;
  count = other.count;
  growBy = other.growBy;
  notOwned = 0;
  other.values = nullptr;
  other.capacity = other.count = 0;
  other.notOwned = 0;
  return *this;
}

template <class T>
NumberArray<T>::~NumberArray() {
  if (notOwned == 0) delete[] values;
}

template <class T>
void NumberArray<T>::Reserve(int n) {
  if (capacity >= n || notOwned != 0) {
    assert(capacity >= n && "an array that does not own its buffer cannot grow");
    return;
  }
  // Capacity grows in whole steps: from 0 with step 10, n = 12 gives 20. The constructor replaces
  // a step below 1, since a step of 0 would loop forever.
  int grown = capacity;
  while (grown < n) grown += growBy;
  T* buffer = new T[grown];
  std::copy(values, values + count, buffer);
  delete[] values;
  values = buffer;
  capacity = grown;
}

template <class T>
void NumberArray<T>::SetCount(int n) {
  Reserve(n);
  count = n;
}

template <class T>
void NumberArray<T>::SetAt(int index, const T* value) {
  Reserve(index + 1);
  values[index] = *value;
  // Writing index 5 when count is 2 makes count 6 and leaves elements 2 to 4 unset.
  if (index >= count) count = index + 1;
}

template <class T>
void NumberArray<T>::Append(const T* value) {
  Reserve(count + 1);
  values[count++] = *value;
}

template <class T>
void NumberArray<T>::Insert(int index, const T* value) {
  assert(index >= 0 && index <= count);
  Reserve(count + 1);
  // Working from the back keeps the overlapping shift from overwriting elements not yet moved.
  std::copy_backward(values + index, values + count, values + count + 1);
  values[index] = *value;
  ++count;
}

template <class T>
NumberArray<T>& NumberArray<T>::CopyFrom(const NumberArray& other) {
  // count is never lowered: copying 3 values over 5 leaves the last 2 in place.
  if (count < other.count) SetCount(other.count);
  std::copy(other.values, other.values + other.count, values);
  return *this;
}

template class NumberArray<int>;
template class NumberArray<double>;

int intArray::Contains(int value) const { return std::find(values, values + count, value) != values + count ? 1 : 0; }

int FindIntervalIn(const double* v, int n, double x) {
  if (x >= v[n - 1]) return n - 2;
  // x lies below the last value here, so lo stays at or below n - 2 and mid never passes n - 1,
  // although hi starts at n + 1. For values 0, 1, 2, 4 and x = 1 the result is 0, as an equal
  // value moves hi.
  int lo = 0, hi = n + 1;
  while (hi - lo > 1) {
    const int mid = (hi + lo) / 2;
    if (x > v[mid]) lo = mid;
    else hi = mid;
  }
  return lo;
}

int doubleArray::FindInterval(double x) const { return FindIntervalIn(values, count, x); }

}  // namespace vjlib
