/*
 * Teaches the scene database to handle two kinds of item, triangle lists and uv patch lists,
 * through callbacks that create, grow, check and import them. A triangle list varies in size, and
 * the counts in its head determine how many bytes it has. Creating and growing write those counts,
 * while checking and importing compute the size from them again and compare. A uv patch list has a
 * fixed size, so its callbacks have little to do.
 */
#include <cstring>

#include "gap/gapzt.h"
#include "runtime/msg.h"
#include "runtime/swap.h"
#include "scene/dbutil.h"
#include "scene/scncall1.h"

namespace {
constexpr const char* kTriangleListHead = "iiii7cddd";

// Bytes of a triangle list. The head always holds one triple, so a list of
// no triples is as large as one of one: create, grow and check share this.
int triangle_list_size(std::int64_t records1, std::int64_t records2, std::int64_t groups, std::int64_t triples,
                       std::int64_t values_per_group) {
  // The sum counts 4-byte words: 12 for the head with its first triple, 6 for each further triple.
  // With 10 records1, no records2, 2 groups of 5 values and 3 triples it is 12 + 12 + 10 + 40 = 74
  // words, or 296 bytes.
  std::int64_t extra_triples = triples > 1 ? triples - 1 : 0;
  return static_cast<int>(4 * (12 + 6 * extra_triples + groups * values_per_group + 4 * (records1 + records2)));
}

// A null list is passed through, so a failed allocation reaches the caller as null.
TriangleList* fill_head(TriangleList* list, const SceneArgs& args, std::int32_t records2) {
  if (list == nullptr) return nullptr;
  list->records1 = static_cast<std::uint32_t>(args.a);
  list->records2 = static_cast<std::uint32_t>(records2);
  list->groups = static_cast<std::uint32_t>(args.b);
  list->triples = static_cast<std::uint32_t>(args.c);
  list->values_per_group = static_cast<std::uint32_t>(args.d);
  return list;
}

void* triangle_list_create(Tag* tag, const SceneArgs& args) {
  int size = triangle_list_size(args.a, 0, args.b, args.c, args.d);
  auto* list = static_cast<TriangleList*>(*tag == 0 ? zt_db_create(tag, SCENE_TRI_LIST, size)
                                                    : zt_db_realloc(*tag, size));
  return fill_head(list, args, list == nullptr ? 0 : static_cast<std::int32_t>(list->records2));
}

// The size leaves no room for second records, and records2 is stored as 0 to match it.
void* triangle_list_grow(Tag tag, const SceneArgs& args) {
  auto* list = static_cast<TriangleList*>(zt_db_realloc(tag, triangle_list_size(args.a, 0, args.b, args.c, args.d)));
  return fill_head(list, args, 0);
}

int triangle_list_check(Tag tag, int size, void* data, void*) {
  const auto* list = static_cast<const TriangleList*>(data);
  int expected = triangle_list_size(list->records1, list->records2, list->groups, list->triples,
                                    list->values_per_group);
  if (size == expected) return 1;
  zt_debug("triangle list %#x: wrong db item size %d, expected %d", tag, size, expected);
  return 0;
}

int triangle_list_import(DbEntry* entry, int swap) {
  if (!swap) return 1;
  auto* bytes = static_cast<unsigned char*>(entry->data);
  // The head is swapped first because its counts are needed in native byte order. They must
  // account for the item's exact size before the rest is swapped, otherwise the array swaps could
  // run past its end.
  if (!lib_swap_layout_len(bytes, static_cast<std::size_t>(entry->size), kTriangleListHead)) return 0;
  const auto* list = static_cast<const TriangleList*>(entry->data);
  if (triangle_list_size(list->records1, list->records2, list->groups, list->triples, list->values_per_group) !=
      entry->size)
    return 0;
  unsigned char* rest = bytes + lib_swap_layout_size(kTriangleListHead);
  // The first triple was swapped with the head. For 3 triples, 6 doubles or 48 bytes remain,
  // followed by the 32-bit values.
  long doubles = list->triples > 1 ? 3L * (list->triples - 1) : 0;
  lib_swap64_array(rest, doubles);
  rest += 8 * doubles;
  lib_swap32_array(rest, static_cast<long>(list->groups) * list->values_per_group + 4L * (list->records1 + list->records2));
  return 1;
}

void* uv_patch_list_create(Tag* tag, const SceneArgs&) {
  return *tag == 0 ? zt_db_create(tag, SCENE_UV_PATCH_LIST, sizeof(UvPatchList))
                   : zt_db_realloc(*tag, sizeof(UvPatchList));
}

// A uv patch list never grows, so a request to do so yields null.
void* uv_patch_list_grow(Tag, const SceneArgs&) { return nullptr; }

int uv_patch_list_check(Tag, int, void*, void*) { return 1; }

int uv_patch_list_import(DbEntry* entry, int swap) {
  if (!swap) return 1;
  return lib_swap_layout_len(entry->data, static_cast<std::size_t>(entry->size), "iidddd");
}
}  // namespace

void gapzt_register_item_types() {
  zt_scene_register_type(SCENE_TRI_LIST, triangle_list_create, triangle_list_grow, triangle_list_check,
                         triangle_list_import, nullptr);
  zt_scene_register_type(SCENE_UV_PATCH_LIST, uv_patch_list_create, uv_patch_list_grow, uv_patch_list_check,
                         uv_patch_list_import, nullptr);
}
