/*
 * Grows, trims and releases one piece of storage, keeping pointer, count and capacity in step.
 * Initialisation must come first, since it sets the element size from which byte sizes are
 * computed. Growth at least doubles the capacity until the count limit caps it, so repeated
 * appends seldom reallocate.
 */
#include <cstring>

#include "gap/geozt.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"

namespace {
// 2^31 − 1, the largest capacity whose double, 2^32 − 2, does not pass kVarArrayMaxCount.
constexpr std::uint32_t kDoublingLimit = 0x7FFFFFFFu;

std::size_t byte_size(std::uint32_t count, std::uint32_t elsize) {
  // Byte sizes are 64-bit: count × element size can pass 4 GB long before
  // the count limit does.
  return std::size_t{count} * elsize;
}
}  // namespace

void geozt_vararray_init(VarArray* array, std::uint32_t elsize) {
  array->ar = nullptr;
  array->num = 0;
  array->size = 0;
  array->elsize = elsize;
}

void geozt_vararray_reserve(VarArray* array, std::uint32_t n) {
  // The whole old capacity is cleared, so a reused array does not show elements of its earlier
  // use.
  if (array->num == 0 && array->size != 0) std::memset(array->ar, 0, byte_size(array->size, array->elsize));
  std::uint64_t needed = std::uint64_t{array->num} + n;
  if (needed > kVarArrayMaxCount) {
    ModuleScope scope(MOD_GEOZT);
    zt_nerror(1, "length of variable size array: integer overflow");
    return;
  }
  if (array->elsize == 0) {
    ModuleScope scope(MOD_GEOZT);
    zt_nerror(2, "variable size array uninitialized: element size 0");
    return;
  }
  if (needed <= array->size) return;
  // A full array of 4 asked for 1 more gets 8, asked for 6 more gets 10; a first reserve gets
  // exactly what it asks for.
  std::uint64_t capacity = array->size > kDoublingLimit ? kVarArrayMaxCount : std::uint64_t{array->size} * 2;
  if (needed > capacity) capacity = needed;
  auto new_size = static_cast<std::uint32_t>(capacity);
  std::size_t bytes = byte_size(new_size, array->elsize);
  array->ar = array->ar == nullptr ? zt_mem_int_allocate("", 0, bytes)
                                   : zt_mem_int_reallocate("", 0, array->ar, bytes);
  array->size = new_size;
}

void geozt_vararray_shrink(VarArray* array) {
  if (array->size == 0) return;
  if (array->num == 0) {
    zt_mem_int_release("", 0, array->ar);
    array->ar = nullptr;
  } else {
    array->ar = zt_mem_int_reallocate("", 0, array->ar, byte_size(array->num, array->elsize));
  }
  array->size = array->num;
}

void geozt_vararray_free(VarArray* array) {
  zt_mem_int_release("", 0, array->ar);
  array->ar = nullptr;
  array->num = 0;
  array->size = 0;
}
