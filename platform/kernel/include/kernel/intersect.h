// Kernel stand-in: records of curve-curve intersections.
#pragma once

#include <cstddef>

#include "kernel/kernel_fwd.h"
#include "kernel/values.h"

/// One intersection of two curves, linked into a list ordered by the
/// parameter on the first curve. The receiver deletes each record (delete
/// and acis_discard both serve: records live on the kernel heap).
class curve_curve_int {
 public:
  /// A record of the point where the first curve at p1 meets the second at
  /// p2, linked before next.
  curve_curve_int(curve_curve_int* next, position const& point, double p1, double p2)
      : next(next), param1(p1), param2(p2), int_point(point) {}

  /// Records come from and go back to the kernel heap.
  static void* operator new(std::size_t bytes);
  static void operator delete(void* p);

  curve_curve_int* next;  ///< the next record, null at the end
  double param1;          ///< parameter on the first curve
  double param2;          ///< parameter on the second curve
  position int_point;     ///< the meeting point
};

/// The intersections of a and b within tol (floored at 1e-12), each record
/// new, listed by increasing parameter on a; an overlap gives its two end
/// points. Null when the curves do not meet.
curve_curve_int* bs3_curve_bs3_curve_int(bs3_curve a, bs3_curve b, double tol);
