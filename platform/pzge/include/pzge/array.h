// Host geometry library: the growable array PzArray<T>.
//
// The array has a logical length (the entries in use), a physical length
// (the entries allocated) and a grow length: when an append finds it full,
// the physical length grows by the larger of the grow length and the
// current physical length. Setting the logical length to 0 keeps the
// storage. Copies keep all three lengths.
//
// Names the library calls: PzArray, append.
// Names of this layer: logical_length, set_logical_length, physical_length,
// set_physical_length, grow_length, set_grow_length, remove_at, is_empty,
// operator[], data, first, last.
#pragma once

#include <algorithm>
#include <cassert>
#include <memory>
#include <utility>

template <class T>
class PzArray {
 public:
  /// An empty array without storage, grow length 8.
  PzArray() = default;
  /// An empty array with `physical` entries of storage (none for a negative
  /// count) and the grow length (at least 1).
  explicit PzArray(int physical, int grow = 8) {
    set_grow_length(grow);
    set_physical_length(physical);
  }
  PzArray(const PzArray& other) : grow_(other.grow_) {
    set_physical_length(other.physical_);
    std::copy(other.data(), other.data() + other.logical_, data());
    logical_ = other.logical_;
  }
  PzArray(PzArray&& other) noexcept
      : items_(std::move(other.items_)),
        logical_(std::exchange(other.logical_, 0)),
        physical_(std::exchange(other.physical_, 0)),
        grow_(other.grow_) {}
  PzArray& operator=(const PzArray& other) {
    if (this != &other) {
      PzArray copy(other);
      swap(copy);
    }
    return *this;
  }
  PzArray& operator=(PzArray&& other) noexcept {
    swap(other);
    return *this;
  }

  /// Entries in use.
  int logical_length() const { return logical_; }
  /// Sets the entries in use; growing past the storage grows it to exactly
  /// n, new entries are value-initialised; 0 keeps the storage; a negative n
  /// changes nothing.
  PzArray& set_logical_length(int n) {
    if (n < 0) return *this;
    if (n > physical_) set_physical_length(n);
    for (int i = logical_; i < n; ++i) items_[i] = T();
    logical_ = n;
    return *this;
  }
  /// Entries allocated.
  int physical_length() const { return physical_; }
  /// Reallocates to n entries; the logical length is cut to n; a negative n
  /// changes nothing.
  PzArray& set_physical_length(int n) {
    if (n < 0) return *this;
    std::unique_ptr<T[]> bigger(n > 0 ? new T[n]() : nullptr);
    logical_ = std::min(logical_, n);
    std::move(data(), data() + logical_, bigger.get());
    items_ = std::move(bigger);
    physical_ = n;
    return *this;
  }
  /// The grow length.
  int grow_length() const { return grow_; }
  /// Sets the grow length (at least 1).
  PzArray& set_grow_length(int n) {
    grow_ = std::max(n, 1);
    return *this;
  }
  /// true when no entry is in use.
  bool is_empty() const { return logical_ == 0; }

  /// Appends a copy of value, growing the storage when it is full. Result:
  /// the index of the new entry.
  int append(const T& value) {
    if (logical_ == physical_) {
      T copy(value);  // value may lie in the storage that moves
      set_physical_length(physical_ + std::max(grow_, physical_));
      items_[logical_] = std::move(copy);
    } else {
      items_[logical_] = value;
    }
    return logical_++;
  }
  /// Removes entry i, moving the later ones down; out of range: nothing.
  PzArray& remove_at(int i) {
    if (i < 0 || i >= logical_) return *this;
    std::move(data() + i + 1, data() + logical_, data() + i);
    items_[--logical_] = T();
    return *this;
  }

  /// Entry i, 0 <= i < logical_length().
  T& operator[](int i) {
    assert(i >= 0 && i < logical_);
    return items_[i];
  }
  const T& operator[](int i) const {
    assert(i >= 0 && i < logical_);
    return items_[i];
  }
  /// The first and last entries in use.
  T& first() { return (*this)[0]; }
  T& last() { return (*this)[logical_ - 1]; }
  /// The storage; null when there is none.
  T* data() { return items_.get(); }
  const T* data() const { return items_.get(); }

 private:
  void swap(PzArray& other) noexcept {
    std::swap(items_, other.items_);
    std::swap(logical_, other.logical_);
    std::swap(physical_, other.physical_);
    std::swap(grow_, other.grow_);
  }

  std::unique_ptr<T[]> items_;
  int logical_ = 0;
  int physical_ = 0;
  int grow_ = 8;
};
