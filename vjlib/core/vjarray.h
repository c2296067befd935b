// Owning pointer arrays: VjArray holds item pointers and, unless borrowed,
// owns the items; each typed array supplies "clone one item" and "delete
// one item".
#pragma once

#include <utility>

namespace vjlib {

/// A growable table of item pointers. borrowed: 0 owns table and items; 1
/// owns nothing and hands the table to its next copy; 2 or more owns nothing
/// (copies are deep); negative owns the table only.
class VjArray {
 public:
  void** items = nullptr;  ///< the slot table; null when capacity is 0
  int capacity = 0;        ///< slots in the table
  int count = 0;           ///< one past the highest index stored
  int grow_by = 10;        ///< slots added per growth step of Set
  int borrowed = 0;        ///< ownership flag, as above

  /// count 0, grow step (10 when below 1); capacity > 0 allocates null slots.
  explicit VjArray(int capacity = 0, int grow_by = 10);
  /// A copy: takes other's table when other is marked 1, else clones every
  /// item through other's CloneItem. The copy's flag is 0.
  VjArray(const VjArray& other);
  /// Steals other's table (flag kept); other is left empty with flag 0.
  VjArray(VjArray&& other) noexcept;
  /// Deletes this array's items (when it owns them), then clones other's
  /// items into a new table; the array then owns its clones (flag 0).
  VjArray& operator=(const VjArray& other);
  /// Frees the base only; typed destructors free the items first.
  virtual ~VjArray() = default;

  /// A new heap copy of one item.
  virtual void* CloneItem(const void* item) const = 0;
  /// Destroys one item when the array owns its items (flag exactly 0).
  virtual void DeleteItem(void* item) = 0;

  /// With a table and a flag below 1: deletes every item and frees the table.
  void DestroyItems();
  /// With a flag below 1: deletes every item and nulls its slot; count 0 always.
  void RemoveAll();
  /// Exchanges slots i and j.
  void Swap(int i, int j);
  /// Moves other's first other.count slots behind this array's items; other
  /// keeps its table with null slots and count 0.
  void TakeAll(VjArray& other);
  /// Deletes the n items at end - n .. end - 1 and closes the gap.
  void Remove(int end, int n);
  /// Reverses slots 0 .. the last non-null slot.
  void Reverse();
  /// Stores item at index (>= 0), growing by grow_by steps; an item already there is deleted.
  void Set(int index, void* item);
  /// Stores item at an index below the capacity (no growth, no deletion).
  void SetNoGrow(int index, void* item);
  /// Inserts item at index + 1 (index -1: at the front), shifting later slots.
  void InsertAfter(int index, void* item);

 protected:
  /// Steals other's table into this array (for the typed move constructors).
  void MoveFrom(VjArray& other) noexcept;

 private:
  /// Installs a new slot table, freeing the old one when the array owns it.
  void ReplaceTable(void** table);
};

/// A typed owning array of T: clone by copy constructor, delete by delete.
template <class T>
class VjArrayOf : public VjArray {
 public:
  using VjArray::VjArray;
  /// Copies and moves as VjArray does.
  VjArrayOf(const VjArrayOf& other) : VjArray(other) {}
  VjArrayOf(VjArrayOf&& other) noexcept : VjArray(std::move(other)) {}
  VjArrayOf& operator=(const VjArrayOf& other) {
    VjArray::operator=(other);
    return *this;
  }
  VjArrayOf& operator=(VjArrayOf&& other) noexcept {
    if (this != &other) {
      DestroyItems();
      MoveFrom(other);
    }
    return *this;
  }
  /// Deletes the items (unless borrowed), then the base.
  ~VjArrayOf() override { DestroyItems(); }

  /// A heap copy of the item by its copy constructor.
  void* CloneItem(const void* item) const override { return new T(*static_cast<const T*>(item)); }
  /// Deletes the item when the array owns its items (flag exactly 0).
  void DeleteItem(void* item) override {
    if (borrowed == 0) delete static_cast<T*>(item);
  }
  /// The item at index, or null.
  T* At(int index) const { return static_cast<T*>(items[index]); }
  /// Stores a heap copy of item at index (Set).
  void SetCopy(int index, const T& item) { Set(index, new T(item)); }
};

class Point;
class PointX;
class Line;
class Vector;
class Box;
class Patch;
class QelNurbsSurface;
class QelNurbsCurve;
class doubleArray;

class PointArray : public VjArrayOf<Point> {
 public:
  using VjArrayOf<Point>::VjArrayOf;
};
class PointXArray : public VjArrayOf<PointX> {
 public:
  using VjArrayOf<PointX>::VjArrayOf;
  /// Removes every later entry within tol of an earlier one (mode 0 and 1
  /// agree). Result: this array.
  PointXArray& RemoveNearDuplicates(int mode, double tol);
  /// Sorts ascending by index1 + param1 (which nonzero) or index2 + param2.
  /// Result: this array.
  PointXArray& SortByParameter(int which);
};
class LineArray : public VjArrayOf<Line> {
 public:
  using VjArrayOf<Line>::VjArrayOf;
};
class VectorArray : public VjArrayOf<Vector> {
 public:
  using VjArrayOf<Vector>::VjArrayOf;
};
class BoxArray : public VjArrayOf<Box> {
 public:
  using VjArrayOf<Box>::VjArrayOf;
};
class LineArrayArray : public VjArrayOf<LineArray> {
 public:
  using VjArrayOf<LineArray>::VjArrayOf;
};

// Arrays of items completed elsewhere: each is usable where its item's
// definition is visible.
class PatchArray : public VjArrayOf<Patch> {
 public:
  using VjArrayOf<Patch>::VjArrayOf;
};
class PatchArrayArray : public VjArrayOf<PatchArray> {
 public:
  using VjArrayOf<PatchArray>::VjArrayOf;
};
class QelNurbsSurfaceArray : public VjArrayOf<QelNurbsSurface> {
 public:
  using VjArrayOf<QelNurbsSurface>::VjArrayOf;
  /// Skins one surface through pieces start .. end - 1 (piece k covering
  /// railParams[k] .. railParams[k + 1] of rail) along a refit of that part
  /// of the rail, with the pieces' cross derivatives as end tangents, and
  /// appends it to out. Result: 0.
  int SkinAlongRail(const doubleArray& railParams, int start, int end, const QelNurbsCurve& rail,
                    QelNurbsSurfaceArray& out) const;
};
class QelNurbsSurfaceArrayArray : public VjArrayOf<QelNurbsSurfaceArray> {
 public:
  using VjArrayOf<QelNurbsSurfaceArray>::VjArrayOf;
};

}  // namespace vjlib
