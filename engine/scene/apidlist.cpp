// Dynamic lists: the scene API's typed growable lists for list-valued
// arguments. Growth by half plus one keeps appends amortised constant.
#include <cstring>

#include "runtime/threadstate.h"
#include "scene/apiint.h"

namespace {

constexpr int kInitialCapacity = 1024;

// Bytes per element of list type `type`; 0 for an unknown type.
int element_width(int type) {
  // The widths must match what zt_api_dlist_add stores: type 5 holds a pointer in 8 bytes, type 7
  // a 32-bit value, and type 6 a 16-byte record.
  switch (type) {
    case 1: case 4: case 7: return 4;
    case 2: case 3: case 5: return 8;
    case 6: return 16;
    default: return 0;
  }
}

}  // namespace

ztDlist* zt_api_dlist_create(int type) {
  ModuleScope scope(MOD_API);
  const int width = element_width(type);
  if (!width) {
    zt_api_nerror(17, "illegal dynamic list type");
    return nullptr;
  }
  // count is not set here, so the list relies on api_alloc returning zeroed memory.
  auto* list = static_cast<ztDlist*>(api_alloc(sizeof(ztDlist)));
  list->type = type;
  list->capacity = kInitialCapacity;
  list->data = api_alloc(static_cast<std::size_t>(width) * kInitialCapacity);
  return list;
}

// For type 5 the pointer itself is stored, for type 7 the low 32 bits of its value; for the other
// types value points to the element to copy.
int zt_api_dlist_add(ztDlist* list, void* value) {
  ModuleScope scope(MOD_API);
  const int width = element_width(list->type);
  if (!width) {
    zt_api_nerror(list->count == list->capacity ? 18 : 19, "Invalid ztDlist type (%d)", list->type);
    return 0;
  }
  if (list->count == list->capacity) {
    // 1024 grows to 1537, then to 2306. The added one makes even a capacity of 0 or 1 grow. The
    // block may move, so pointers into data do not outlast an add.
    list->capacity += list->capacity / 2 + 1;
    list->data = zt_mem_int_reallocate(__FILE__, __LINE__, list->data,
                                       static_cast<std::size_t>(width) * static_cast<std::size_t>(list->capacity));
  }
  auto* slot = static_cast<std::uint8_t*>(list->data) + static_cast<std::size_t>(width) * list->count;
  switch (list->type) {
    case 5: std::memcpy(slot, &value, sizeof value); break;
    case 7: {
      const auto low = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(value));
      std::memcpy(slot, &low, sizeof low);
      break;
    }
    default: std::memcpy(slot, value, static_cast<std::size_t>(width)); break;
  }
  ++list->count;
  return 1;
}

// Frees the array but not what the pointers of a type 5 list refer to. Null is accepted.
int zt_api_dlist_delete(ztDlist* list) {
  ModuleScope scope(MOD_API);
  if (!list) return 1;
  api_free(list->data);
  api_free(list);
  return 1;
}
