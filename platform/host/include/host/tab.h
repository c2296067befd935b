// Host SDK: the growable table Tab<T>.
//
// A table is one heap block holding "a count followed by the entries": a
// header (count, capacity) and the entries back to back, contiguous. An empty
// table without storage holds no block. The block functions of the host
// utility library (TBMakeSize, TBInsertAt, TBSetCount, TBCopy, TBDelete,
// zfree) make, fill and release blocks and count the live ones. Entries are
// constructed, copied and destroyed as objects; an entry type that is not
// trivially copyable is never moved as bytes.
//
// Names the library calls: Tab, TBInsertAt, TBSetCount, TBCopy, TBDelete,
// TBMakeSize, zfree.
// Names of this layer: count, operator[], append, insert_at, remove,
// set_count, reserve, clear_keep_storage, free_storage, sort, data,
// TabHeader, TBEntries, TBReserve (the live-block count is
// host_test::live_table_blocks in host_test_hooks.h).
#pragma once

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

/// Header of a table block; the entries follow it, aligned for any type.
struct alignas(std::max_align_t) TabHeader {
  int count;
  int capacity;
};

/// Makes a table block with room for `capacity` entries of `entrySize` bytes.
/// Result: the block (count 0); throws std::bad_alloc when it cannot be had.
TabHeader* TBMakeSize(int capacity, std::size_t entrySize);

/// Releases a table block made by TBMakeSize (entries must be destroyed
/// first); null is ignored.
void TBDelete(TabHeader* block);

/// The host utility library's release of a block it allocated; null is ignored.
void zfree(void* block);

/// The entries of a block; null for no block.
template <class T>
T* TBEntries(TabHeader* block) {
  return block ? std::launder(reinterpret_cast<T*>(block + 1)) : nullptr;
}

/// Makes room in `block` for `n` entries of T; when it must grow it gets room
/// for `extra` more (at least half its capacity more, at most INT_MAX
/// entries). Entries move as objects.
template <class T>
void TBReserve(TabHeader*& block, int n, int extra) {
  const int capacity = block ? block->capacity : 0;
  if (n <= capacity) return;
  const long long grown = std::max<long long>(static_cast<long long>(n) + std::max(extra, 0),
                                              capacity + capacity / 2LL);
  const int want = static_cast<int>(std::min<long long>(grown, INT_MAX));
  TabHeader* bigger = TBMakeSize(want, sizeof(T));
  const int old = block ? block->count : 0;
  T* from = TBEntries<T>(block);
  T* to = reinterpret_cast<T*>(bigger + 1);
  for (int i = 0; i < old; ++i) {
    new (to + i) T(std::move(from[i]));
    from[i].~T();
  }
  bigger->count = old;
  TBDelete(block);
  block = bigger;
}

template <class T>
void TBSetCount(TabHeader*& block, int n);

/// Inserts n entries copied from items before index `at` (0..count) of
/// `block` (made when null), growing it by `extra` when it must grow.
/// Result: false, and nothing changed, for `at` outside 0..count, a negative
/// n, null items, items of this block reaching past its count, or a count
/// beyond INT_MAX; true otherwise (n = 0 included).
template <class T>
bool TBInsertAt(TabHeader*& block, int at, int n, const T* items, int extra) {
  const int old = block ? block->count : 0;
  if (at < 0 || at > old || n < 0 || n > INT_MAX - old || (n > 0 && !items)) return false;
  if (n == 0) return true;
  T* d0 = TBEntries<T>(block);
  if (d0 && std::less_equal<const T*>()(d0, items) && std::less<const T*>()(items, d0 + old)) {
    // The items lie in this block, which may move: insert a copy of them.
    if (n > d0 + old - items) return false;
    TabHeader* copy = nullptr;
    TBInsertAt<T>(copy, 0, n, items, 0);
    TBInsertAt<T>(block, at, n, TBEntries<T>(copy), extra);
    TBSetCount<T>(copy, 0);
    TBDelete(copy);
    return true;
  }
  TBReserve<T>(block, old + n, extra);
  T* d = TBEntries<T>(block);
  // Shift the tail by n as objects, back to front, into fresh slots first.
  for (int i = old + n - 1; i >= old; --i) {
    if (i - n >= at)
      new (d + i) T(std::move(d[i - n]));
    else
      new (d + i) T(items[i - at]);
  }
  for (int i = old - 1; i >= at + n; --i) d[i] = std::move(d[i - n]);
  for (int i = at; i < std::min(at + n, old); ++i) d[i] = items[i - at];
  block->count = old + n;
  return true;
}

/// Sets the count of `block`: new entries value-initialised, dropped ones
/// destroyed; the block is kept (made when null and n > 0).
template <class T>
void TBSetCount(TabHeader*& block, int n) {
  assert(n >= 0);
  n = std::max(n, 0);
  const int old = block ? block->count : 0;
  if (n > old) TBReserve<T>(block, n, 0);
  T* d = TBEntries<T>(block);
  for (int i = old; i < n; ++i) new (d + i) T();
  for (int i = n; i < old; ++i) d[i].~T();
  if (block) block->count = n;
}

/// A new block holding copies of the entries of `block`; null for null.
template <class T>
TabHeader* TBCopy(const TabHeader* block) {
  if (!block || block->count == 0) return nullptr;
  TabHeader* copy = nullptr;
  TBInsertAt<T>(copy, 0, block->count, TBEntries<T>(const_cast<TabHeader*>(block)), 0);
  return copy;
}

template <class T>
class Tab {
 public:
  Tab() = default;
  Tab(const Tab& other) : block_(TBCopy<T>(other.block_)) {}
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
  T* data() { return TBEntries<T>(block_); }
  const T* data() const { return TBEntries<T>(block_); }

  /// Appends n entries copied from items; when the block must grow it gets
  /// room for `extra` more. Result: the index of the first appended entry;
  /// -1, and the table unchanged, for input insert_at refuses.
  int append(int n, const T* items, int extra = 0) { return insert_at(count(), n, items, extra); }

  /// Inserts n entries copied from items before index `at` (0..count()).
  /// Result: `at`; -1, and the table unchanged, for `at` outside
  /// 0..count(), a negative n, null items, entries of this table reaching
  /// past its count, or a count beyond INT_MAX.
  int insert_at(int at, int n, const T* items, int extra = 0) {
    return TBInsertAt<T>(block_, at, n, items, extra) ? at : -1;
  }

  /// Removes n entries starting at `start`; a range past the end is cut at
  /// the end, a start outside the table removes nothing. Result: the new count.
  int remove(int start, int n) {
    const int old = count();
    if (start < 0 || start >= old || n <= 0) return old;
    n = std::min(n, old - start);
    T* d = data();
    for (int i = start; i + n < old; ++i) d[i] = std::move(d[i + n]);
    TBSetCount<T>(block_, old - n);
    return count();
  }

  /// Sets the count; new entries are value-initialised; a negative n changes
  /// nothing. Result: the count.
  int set_count(int n) {
    if (n >= 0) TBSetCount<T>(block_, n);
    return count();
  }

  /// Makes room for n entries without changing the count.
  void reserve(int n) { TBReserve<T>(block_, n, 0); }

  /// Destroys every entry and keeps the block.
  void clear_keep_storage() { TBSetCount<T>(block_, 0); }

  /// Destroys every entry and releases the block.
  void free_storage() {
    if (!block_) return;
    clear_keep_storage();
    TBDelete(block_);
    block_ = nullptr;
  }

  /// Sorts the entries with a qsort comparator (trivially copyable entries);
  /// a null comparator leaves them as they are.
  void sort(int (*compare)(const void*, const void*)) {
    static_assert(std::is_trivially_copyable_v<T>, "sort moves entries as bytes");
    if (compare && count() > 1) std::qsort(data(), static_cast<std::size_t>(count()), sizeof(T), compare);
  }

 private:
  TabHeader* block_ = nullptr;
};
