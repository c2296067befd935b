// The kernel heap and the global tolerances.
#include <atomic>
#include <new>

#include "kernel/memory.h"

double resabs = 1e-6;
double resfit = 1e-5;

namespace {
// Far beyond any request the kernel can meet; refused before the system
// allocator sees it, so that the failure is always std::bad_alloc.
constexpr std::size_t kLargestBlock = std::size_t{1} << 40;

// Counted for the test hooks; the kernel lock serialises callers, the atomic
// keeps the count sound for blocks freed outside it.
std::atomic<long> g_outstanding{0};
}  // namespace

void* acis_allocate(std::size_t bytes, const char* /*file*/, int /*line*/) {
  // ::operator new aligns for every fundamental type and throws
  // std::bad_alloc for a size it cannot meet.
  if (bytes > kLargestBlock) throw std::bad_alloc();
  void* p = ::operator new(bytes == 0 ? 1 : bytes);
  ++g_outstanding;
  return p;
}

void acis_discard(void* p) {
  if (!p) return;
  --g_outstanding;
  ::operator delete(p);
}

double bs3_curve_knottol() { return 1e-10; }
double bs2_curve_knottol() { return 1e-10; }
double bs3_surface_knottol() { return 1e-10; }

#if KERNEL_TEST_HOOKS
long kernel_test::outstanding_blocks() { return g_outstanding.load(); }
#endif
