// Curve samples with their parameters, the circular sample list with its
// iteration cursor, and two small growable work arrays.
#pragma once

#include "core/point.h"

namespace vjlib {

class Line;
class doubleArray;

/// One curve sample: a Cartesian position and its curve parameter.
class ParamPoint {
 public:
  double x = 0.0, y = 0.0, z = 0.0;  ///< position
  double t = 0.0;                    ///< curve parameter

  /// The origin at parameter 0.
  ParamPoint() = default;
  /// From p (3 coordinates, or 4 divided by the weight; missing ones 0) and parameter t.
  ParamPoint(const Point& p, double t);
  /// The position as a 3-coordinate view into this sample.
  Point VjPoint() { return Point(&x, 3); }
};

/// An ordered circular singly linked list of owned samples with a cursor.
class ParamPointList {
 public:
  struct Node {
    Node* next;
    ParamPoint* item;
  };
  int hand_over = 0;      ///< nonzero: owns nothing; the next copy takes the nodes
  Node* tail = nullptr;   ///< last node (its next is the head); null when empty
  Node* cursor = nullptr; ///< node of the current iteration step, or null

  /// An empty list.
  ParamPointList() = default;
  /// Takes other's nodes when other.hand_over is set, else copies every sample.
  ParamPointList(const ParamPointList& other);
  /// Steals other's nodes; other is left empty.
  ParamPointList(ParamPointList&& other) noexcept;
  ParamPointList& operator=(const ParamPointList&) = delete;
  /// Clear unless hand_over is set.
  ~ParamPointList();

  /// Frees every node and sample; tail and cursor become null.
  void Clear();
  /// Appends a node holding p; the list takes p over.
  void AppendOwned(ParamPoint* p);
  /// Inserts a copy of s as the new head.
  void PrependCopy(const ParamPoint& s);
  /// Appends a copy of s at the tail.
  void AppendCopy(const ParamPoint& s);
  /// Inserts a copy of s after the cursor (the cursor stays); appends without a cursor.
  void InsertCopyAfterCursor(const ParamPoint& s);
  /// InsertCopyAfterCursor with a heap sample the list takes over.
  void InsertOwnedAfterCursor(ParamPoint* p);
  /// One iteration step: the next sample, or null at the end of a walk (which
  /// clears the cursor) and for an empty list.
  ParamPoint* Next();
  /// Next; the argument is ignored.
  ParamPoint* NextSample(int /*unused*/) { return Next(); }
  /// The sample at the cursor, or null.
  ParamPoint* Current() const;
  /// The sample after the cursor (the head without one); the list is not empty.
  ParamPoint* PeekNext() const;
  /// Reverses the sample order in place; the cursor is cleared.
  void Reverse();
  /// The polyline of the samples between parameters t0 and t1 (interpolated
  /// at both ends); their parameters are appended to params when given.
  Line ToLine(double t0, double t1, doubleArray* params);

 private:
  void InsertAfter(Node* at, ParamPoint* p);
};

/// A growable array of raw pointers (not owned).
class PtrVector {
 public:
  int capacity = 0;         ///< allocated slots
  int count = 0;            ///< slots in use (kept by the caller)
  int zero_fill = 0;        ///< nonzero: unused slots hold zero
  void** slots = nullptr;   ///< the buffer

  /// count 0; capacity slots, zeroed when zero_fill is set.
  explicit PtrVector(int capacity = 0, int zero_fill = 0);
  /// A copy of all capacity slots.
  PtrVector(const PtrVector& other);
  /// Assign(other).
  PtrVector& operator=(const PtrVector& other) { return Assign(other); }
  /// Frees the buffer only.
  ~PtrVector();
  /// Frees the buffer, then copies other. Result: this vector.
  PtrVector& Assign(const PtrVector& other);
  /// count 0; with release, frees the buffer; else zeroes the slots under zero_fill.
  void Clear(int release);
  /// Index of the first of the count slots equal to p, or -1.
  int Find(const void* p) const;
  /// Address of slot n - 1 (n 1-based), growing first (32 slots, then doubling).
  void** SlotFor(int n);
  /// Removes slot i (0 .. count - 1): 1, or 0 when i is outside.
  int RemoveAt(int i);
};

/// A growable array of ints with the rules of PtrVector (first 8 entries).
class IntVector {
 public:
  int capacity = 0;
  int count = 0;
  int zero_fill = 0;
  int* values = nullptr;

  /// count 0; capacity entries, zeroed when zero_fill is set.
  explicit IntVector(int capacity = 0, int zero_fill = 0);
  /// A copy of all capacity entries.
  IntVector(const IntVector& other);
  /// A copy of other's capacity entries. Result: this vector.
  IntVector& operator=(const IntVector& other);
  /// Frees the buffer only.
  ~IntVector();
  /// Index of the first of the count entries equal to *v, or -1.
  int Find(const int* v) const;
  /// Address of entry n - 1 (n 1-based), growing first (8 entries, then doubling).
  int* SlotFor(int n);
};

}  // namespace vjlib
