/*
 * Answers sds queries from one process-wide script that tests fill in; each query locks the
 * script's mutex, counts itself and ignores its state and instance arguments.
 */
#include "kit/sds.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "kit_state.h"

namespace kit_detail {
SdsScript& sds_script() {
  static SdsScript script;
  return script;
}
}  // namespace kit_detail

namespace {
template <class T>
T* malloc_copy(const std::vector<T>& items) {
  // An empty list gives null without calling malloc, whose result for zero bytes may be non-null.
  if (items.empty()) return nullptr;
  void* p = std::malloc(sizeof(T) * items.size());
  if (!p) throw std::bad_alloc();
  // A byte copy is valid only while T stays trivially copyable.
  std::memcpy(p, items.data(), sizeof(T) * items.size());
  return static_cast<T*>(p);
}
}  // namespace

std::uint32_t sds_tessellate_object(void*, std::uint32_t, int) {
  auto& s = kit_detail::sds_script();
  std::lock_guard lock(s.mutex);
  ++s.calls;
  return s.boxTag;
}

int sds_list_regions(void*, std::uint32_t, SdsRegion** regions, SdsRegionBox** boxes, int* count) {
  auto& s = kit_detail::sds_script();
  std::lock_guard lock(s.mutex);
  ++s.calls;
  if (regions) *regions = malloc_copy(s.regions);
  if (boxes) {
    // One box per region, whatever the script gave: the caller reads count.
    std::vector<SdsRegionBox> perRegion = s.boxes;
    // Three regions with one box gain two zeroed boxes; one region with three boxes keeps only the
    // first.
    perRegion.resize(s.regions.size());
    *boxes = malloc_copy(perRegion);
  }
  if (count) *count = static_cast<int>(s.regions.size());
  return 1;
}

std::uint32_t sds_tessellate_region(void*, std::uint32_t, const SdsRegion&) {
  auto& s = kit_detail::sds_script();
  std::lock_guard lock(s.mutex);
  ++s.calls;
  return s.boxTag;
}
