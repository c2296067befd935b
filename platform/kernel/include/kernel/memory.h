// Kernel stand-in: the kernel heap and the global tolerances.
//
// Every array or list the kernel hands out is allocated here and is freed by
// the receiver with acis_discard. The tolerances are read when a routine
// runs, never cached, so a caller may change them for one operation.
#pragma once

#include <cstddef>

/// Raw storage of at least bytes bytes, aligned for double and pointers;
/// file and line tag the request. Throws std::bad_alloc when the size cannot
/// be met.
void* acis_allocate(std::size_t bytes, const char* file = nullptr, int line = 0);
/// Frees storage from acis_allocate; null is ignored.
void acis_discard(void* p);

/// Absolute distance tolerance of the kernel (default 1e-6, writable).
extern double resabs;
/// Fit tolerance of the kernel (default 1e-5, writable).
extern double resfit;

/// Knot tolerance of 3-D B-spline curves: knots closer than this are one.
double bs3_curve_knottol();
/// Knot tolerance of parameter-space B-spline curves.
double bs2_curve_knottol();
/// Knot tolerance of 3-D B-spline surfaces (1e-10).
double bs3_surface_knottol();

#if KERNEL_TEST_HOOKS
namespace kernel_test {
/// Blocks from acis_allocate not yet given back to acis_discard.
long outstanding_blocks();
}  // namespace kernel_test
#endif
