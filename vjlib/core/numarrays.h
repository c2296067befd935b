// Growable arrays of ints and doubles with a fixed growth step and an
// ownership flag (notOwned: the buffer belongs to someone else).
#pragma once

namespace vjlib {

/// Shared body of intArray and doubleArray: buffer, capacity, count, growth
/// step, ownership. T is int or double.
template <class T>
class NumberArray {
 public:
  T* values = nullptr;  ///< the buffer; null when nothing was allocated
  int capacity = 0;     ///< elements the buffer holds
  int count = 0;        ///< elements in use
  int growBy = 10;      ///< growth step
  int notOwned = 0;     ///< 0: owns the buffer; nonzero: never frees or replaces it

  /// Count 0, owning; a buffer of capacity elements when capacity > 0; growBy 10 when below 1.
  explicit NumberArray(int capacity = 0, int growBy = 10);
  /// A copy: a source with notOwned >= 1 hands its buffer over; any other is copied deep.
  NumberArray(const NumberArray& other);
  /// Steals other's buffer; other is left empty.
  NumberArray(NumberArray&& other) noexcept;
  NumberArray& operator=(const NumberArray&) = delete;
  /// Frees an owned buffer and steals other's. Result: this array.
  NumberArray& operator=(NumberArray&& other) noexcept;
  /// Frees an owned buffer.
  virtual ~NumberArray();

  /// Grows to hold n when needed; count = n (new elements unset).
  void SetCount(int n);
  /// Stores *value at index, growing as needed; count covers index.
  void SetAt(int index, const T* value);
  /// Stores *value at count; count + 1.
  void Append(const T* value);
  /// Inserts *value at index (0 <= index <= count), moving later elements up.
  void Insert(int index, const T* value);
  /// Pointer to element index (no range check).
  T* At(int index) { return values + index; }
  /// Element index by value (no range check).
  T Get(int index) const { return values[index]; }
  /// count = 0; buffer and capacity kept.
  void Clear() { count = 0; }
  /// Copies other's values over the first elements, raising count to other's
  /// count when smaller. Result: this array.
  NumberArray& CopyFrom(const NumberArray& other);

 protected:
  /// Makes room for n elements (owned buffers only grow by growBy steps).
  void Reserve(int n);
};

extern template class NumberArray<int>;
extern template class NumberArray<double>;

/// Growable array of 32-bit ints.
class intArray : public NumberArray<int> {
 public:
  using NumberArray<int>::NumberArray;
  /// 1 when value equals one of the first count elements.
  int Contains(int value) const;
};

/// Growable array of doubles.
class doubleArray : public NumberArray<double> {
 public:
  using NumberArray<double>::NumberArray;
  /// For ascending values (count >= 2): count - 2 when x >= the last value,
  /// otherwise k with a_k < x <= a_k+1 (0 at or below a_0).
  int FindInterval(double x) const;
};

/// Interval index in n ascending values v (n >= 2), as doubleArray::FindInterval.
int FindIntervalIn(const double* v, int n, double x);

}  // namespace vjlib
