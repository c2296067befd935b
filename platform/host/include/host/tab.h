// Host SDK: the growable table Tab<T>.
//
// A table is one heap block holding "a count followed by the entries": a
// header (count, capacity) and the entries back to back, contiguous. An empty
// table without storage holds no block. The block is made and released by the
// host utility library (TBMakeSize, TBDelete, zfree), which counts live blocks.
// Entries are constructed, copied and destroyed as objects; an entry type that
// is not trivially copyable is never moved as bytes.
//
// Names of this layer: count, operator[], append, insert_at, remove,
// set_count, reserve, clear_keep_storage, free_storage, sort, data,
// TBMakeSize, TBDelete, zfree, tab_live_blocks.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <algorithm>
#include <utility>

/// Header of a table block; the entries follow it, aligned for any type.
struct alignas(std::max_align_t) TabHeader {
  int count;
  int capacity;
};

/// Makes a table block with room for `capacity` entries of `entrySize` bytes.
/// Result: the block (count 0); throws std::bad_alloc when it cannot be had.
TabHeader* TBMakeSize(int capacity, std::size_t entrySize);

/// Releases a table block made by TBMakeSize; null is ignored.
void TBDelete(TabHeader* block);

/// The host utility library's release of a block it allocated; null is ignored.
void zfree(void* block);

/// Number of table blocks alive (ours, for leak checks).
long tab_live_blocks();

template <class T>
class Tab {
 public:
  Tab() = default;
  Tab(const Tab& other) { append(other.count(), other.data()); }
  Tab(Tab&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  Tab& operator=(const Tab& other) {
    if (this != &other) {
      Tab copy(other);
      std::swap(block_, copy.block_);
    }
    return *this;
  }
  Tab& operator=(Tab&& other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~Tab() { free_storage(); }

  /// Number of entries.
  int count() const { return block_ ? block_->count : 0; }

  /// Entry i, 0 <= i < count().
  T& operator[](int i) {
    assert(i >= 0 && i < count());
    return data()[i];
  }
  const T& operator[](int i) const {
    assert(i >= 0 && i < count());
    return data()[i];
  }

  /// The entries, contiguous; null for a table without storage.
  T* data() { return block_ ? reinterpret_cast<T*>(block_ + 1) : nullptr; }
  const T* data() const { return block_ ? reinterpret_cast<const T*>(block_ + 1) : nullptr; }

  /// Appends n entries copied from items; when the block must grow it gets
  /// room for `extra` more. Result: the index of the first appended entry.
  int append(int n, const T* items, int extra = 0) { return insert_at(count(), n, items, extra); }

  /// Inserts n entries copied from items before index `at` (0..count()).
  /// Result: `at`.
  int insert_at(int at, int n, const T* items, int extra = 0) {
    assert(at >= 0 && at <= count() && n >= 0);
    if (n == 0) return at;
    const int old = count();
    grow_to(old + n, extra);
    T* d = data();
    for (int i = old; i < old + n; ++i) new (d + i) T();
    for (int i = old + n - 1; i >= at + n; --i) d[i] = std::move(d[i - n]);
    for (int i = 0; i < n; ++i) d[at + i] = items[i];
    block_->count = old + n;
    return at;
  }

  /// Removes n entries starting at `start`; entries past the end are not
  /// touched. Result: the new count.
  int remove(int start, int n) {
    const int old = count();
    if (start < 0 || start >= old || n <= 0) return old;
    if (n > old - start) n = old - start;
    T* d = data();
    for (int i = start; i + n < old; ++i) d[i] = std::move(d[i + n]);
    for (int i = old - n; i < old; ++i) d[i].~T();
    block_->count = old - n;
    return block_->count;
  }

  /// Sets the count; new entries are value-initialised. Result: the count.
  int set_count(int n) {
    assert(n >= 0);
    const int old = count();
    if (n > old) {
      grow_to(n, 0);
      for (int i = old; i < n; ++i) new (data() + i) T();
      block_->count = n;
    } else if (n < old) {
      remove(n, old - n);
    }
    return count();
  }

  /// Makes room for n entries without changing the count.
  void reserve(int n) { grow_to(n, 0); }

  /// Destroys every entry and keeps the block.
  void clear_keep_storage() { remove(0, count()); }

  /// Destroys every entry and releases the block.
  void free_storage() {
    if (!block_) return;
    clear_keep_storage();
    TBDelete(block_);
    block_ = nullptr;
  }

  /// Sorts the entries with a qsort comparator (trivially copyable entries).
  void sort(int (*compare)(const void*, const void*)) {
    static_assert(std::is_trivially_copyable_v<T>, "sort moves entries as bytes");
    if (count() > 1) std::qsort(data(), static_cast<std::size_t>(count()), sizeof(T), compare);
  }

 private:
  void grow_to(int n, int extra) {
    const int capacity = block_ ? block_->capacity : 0;
    if (n <= capacity) return;
    const int want = std::max(n + std::max(extra, 0), capacity + capacity / 2);
    TabHeader* bigger = TBMakeSize(want, sizeof(T));
    const int old = count();
    T* from = data();
    T* to = reinterpret_cast<T*>(bigger + 1);
    for (int i = 0; i < old; ++i) {
      new (to + i) T(std::move(from[i]));
      from[i].~T();
    }
    bigger->count = old;
    if (block_) TBDelete(block_);
    block_ = bigger;
  }

  TabHeader* block_ = nullptr;
};
