// The chained net buffer of a subdivision run: nets are carved from blocks
// of 8208 doubles behind a link word, so that the recursion allocates a
// block only when it first goes deeper than every earlier descent.
#include <cassert>

#include "gap/gapis.h"
#include "runtime/mem.h"

namespace {

std::uint32_t net_points(const std::uint16_t* degree) { return (degree[0] + 1u) * (degree[1] + 1u); }

double* new_block() {
  auto* block = static_cast<double*>(zt_mem_int_allocate("", 0, (1 + kNetBlockDoubles) * sizeof(double)));
  *reinterpret_cast<double**>(block) = nullptr;
  return block;
}

double*& next_block(double* block) { return *reinterpret_cast<double**>(block); }

}  // namespace

void gapis_new_net_buffer(double** first, double** current, std::uint32_t* fill) {
  *first = *current = new_block();
  *fill = 0;
}

double* gapis_reserve_net(double** current, std::uint32_t* fill, const std::uint16_t* degree) {
  const std::uint32_t size = net_points(degree);
  assert(size <= kNetBlockDoubles);
  if (*fill + size > kNetBlockDoubles) {
    // A block once chained stays chained: going back to an earlier block
    // and fill reuses the later ones.
    if (next_block(*current) == nullptr) next_block(*current) = new_block();
    *current = next_block(*current);
    *fill = 0;
  }
  double* room = *current + 1 + *fill;
  *fill += size;
  return room;
}

void gapis_free_block_chain(double* first) {
  while (first != nullptr) {
    double* next = next_block(first);
    zt_mem_int_release("", 0, first);
    first = next;
  }
}
