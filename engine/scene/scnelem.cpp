// Instance, group, camera, options, material, light, declaration, function,
// approximation list, user data, split object, face list and renderer
// settings records: defaults, growth, checks and byte swapping.
#include "scene/scnelem.h"

#include <cmath>
#include <cstring>

#include "runtime/matrix.h"
#include "runtime/msg.h"
#include "runtime/swap.h"

namespace {

// Byte lengths of the fixed headers; an element's variable data starts right behind its header.
// They must agree with the record structs, because the import handlers find that data with
// expressions such as instance + 1 while the size checks use these numbers.
constexpr int kInstanceHeader = 284;
constexpr int kGroupHeader = 56;
constexpr int kFuncDeclHeader = 196;
constexpr int kFunctionHeader = 120;
constexpr int kUserDataHeader = 24;
constexpr int kMaxChain = 64;
// The parts of the layouts that cover the header alone (their last bytes
// belong to the data and are bytes, which swapping leaves alone).
constexpr const char* kInstanceHeaderLayout = "if15f15fcccci15f10i13csiccccii";
constexpr const char* kFuncDeclHeaderLayout = "ppiiiiiiiiiiiiiiiiiiicccccccccccciii79c";
constexpr const char* kFunctionHeaderLayout = "6p12i11c";
constexpr const char* kUserDataHeaderLayout = "iiiiccsi";

// Source of function_id. The counter is one byte, so it goes from 255 back to 0 and the numbers
// repeat after 256 new functions.
std::uint8_t function_counter = 0;

// Writes a default at a byte offset for which no field name is used here. The template argument
// sets how many bytes are written, so callers name it explicitly: a plain literal such as 128
// would otherwise be stored as a four-byte int. Copying with memcpy keeps the write valid at
// unaligned offsets.
template <typename T>
void put(void* record, int offset, T value) {
  std::memcpy(static_cast<unsigned char*>(record) + offset, &value, sizeof value);
}

// Size report "<kind> %#x: wrong db item size %d, expected %d". Result: whether it matches.
int check_exact_size(const char* kind, Tag tag, int size, long expected) {
  // Callers also come here when an item is shorter than its header, passing the header length as
  // the expected size. The two then differ for certain, so the call reports the fault and gives 0
  // before a header field is read.
  if (size == expected) return 1;
  zt_error("%s %#x: wrong db item size %d, expected %ld", kind, tag, size, expected);
  return 0;
}

// Type check of an optional reference: valid when 0.
int check_optional(Tag owner, Tag tag, int type, const char* label) {
  // The label and type matter only for a nonzero tag; a reference that must be present goes to
  // scene_check_kind directly instead.
  return !tag || scene_check_kind(owner, tag, type, label);
}

// Serves the singular matrix test of instances, which compares the result with exactly 0. The
// products are formed in double, so small float scales are less likely to underflow to a false 0.
double determinant(const float* m) {
  // Laplace expansion along the first row of the 4x4 matrix.
  auto minor3 = [&](int c0, int c1, int c2) {
    // Row r, column c of a matrix stored row by row, so element (1, 2) is m[6].
    auto at = [&](int r, int c) { return static_cast<double>(m[4 * r + c]); };
    return at(1, c0) * (at(2, c1) * at(3, c2) - at(2, c2) * at(3, c1)) -
           at(1, c1) * (at(2, c0) * at(3, c2) - at(2, c2) * at(3, c0)) +
           at(1, c2) * (at(2, c0) * at(3, c1) - at(2, c1) * at(3, c0));
  };
  return m[0] * minor3(1, 2, 3) - m[1] * minor3(0, 2, 3) + m[2] * minor3(0, 1, 3) - m[3] * minor3(0, 1, 2);
}

// A NaN component makes the length NaN, which is why callers test with !(length >= limit) rather
// than length < limit.
float length3(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
long round4(long bytes) { return (bytes + 3) & ~3L; }

// Checks the element of `tag` with `check` (accessing it). Result: its verdict.
int check_element(Tag tag, int (*check)(Tag, int, void*, int), int depth) {
  // The access pins the element for the length of the check. As the checks recurse through this
  // function, the elements of a chain stay pinned until the ones behind them are done. An element
  // that cannot be accessed counts as invalid.
  DbEntry* entry = db_access_entry(tag);
  if (!entry) return 0;
  const int valid = check(tag, entry->size, entry->data, depth);
  zt_db_unpin(tag);
  return valid;
}

// The next element `next` of `tag`'s chain must be of `type` and valid; a
// chain longer than kMaxChain (one that loops) ends the check.
int check_next(const char* kind, Tag tag, Tag next, int type, const char* label, int (*check)(Tag, int, void*, int),
               int depth) {
  // The first element is checked at depth 0 and each step adds 1. The element at depth 64 is still
  // checked, but if it names a further one the chain is refused, which also ends a chain that
  // leads back to itself.
  if (depth >= kMaxChain) {
    zt_error("%s %#x: %s chain too long", kind, tag, label);
    return 0;
  }
  // The type must be confirmed first, because check reads the data as a record of that type.
  return scene_check_kind(tag, next, type, label) && check_element(next, check, depth + 1);
}

// The declaration `decl` of element `tag` must give results of `size` bytes.
int check_decl_result(const char* kind, Tag tag, Tag decl, int size, const char* label) {
  if (!scene_check_kind(tag, decl, SCENE_FUNCDECL, label)) return 0;
  auto* d = static_cast<const SceneFuncDecl*>(zt_db_access(decl));
  if (!d) return 0;
  // The comparison is made while the declaration is pinned; d is not used after the unpin.
  const int agrees = d->result_size == size;
  zt_db_unpin(decl);
  if (!agrees) zt_error("%s %#x: result size does not agree with decl", kind, tag);
  return agrees;
}

// Checks one function and, through check_next, the functions chained behind it. The size is judged
// first because the later steps rely on header fields; after that, faults are gathered in valid so
// that one run reports as many as possible.
int check_function_at(Tag tag, int size, void* data, int depth) {
  auto* function = static_cast<const SceneFunction*>(data);
  if (size < kFunctionHeader) return check_exact_size("function", tag, size, kFunctionHeader);
  // With doubled set, the parameter block is stored twice while param_size counts one copy: 16
  // parameter bytes give 120 + 32 = 152 bytes, or 136 when not doubled.
  const long expected = kFunctionHeader + function->param_size * (function->doubled ? 2L : 1L);
  if (!check_exact_size("function", tag, size, expected)) return 0;
  int valid = 1;
  if (function->next_function)
    valid &=
        check_next("function", tag, function->next_function, SCENE_FUNC, "next function", check_function_at, depth);
  // The function referred to is checked for its type but not followed. It excludes parameters of
  // its own, so param_size must be 0 here.
  if (function->indirect_function) {
    valid &= scene_check_kind(tag, function->indirect_function, SCENE_FUNC, "indirect function");
    if (function->param_size) zt_error("function %#x: both direct and indirect parms", tag), valid = 0;
  }
  // Functions of types 3 and 4 need no declaration, and one that is set is not looked at.
  if (function->function_type == 3 || function->function_type == 4) return valid;
  if (!function->declaration) {
    zt_error("function %#x: missing function declaration", tag);
    return 0;
  }
  // The single & makes sure the declaration is checked, and its faults reported, even when valid
  // is already 0.
  return valid & check_decl_result("function", tag, function->declaration, function->result_size, "function decl");
}

// Same pattern as check_function_at, except that the declaration is optional. If there is one, its
// result size must equal the number of data bytes behind the header.
int check_userdata_at(Tag tag, int size, void* data, int depth) {
  auto* user = static_cast<const SceneUserData*>(data);
  if (size < kUserDataHeader) return check_exact_size("user data", tag, size, kUserDataHeader);
  if (!check_exact_size("user data", tag, size, user->data_size + static_cast<long>(kUserDataHeader))) return 0;
  int valid = 1;
  if (user->next)
    valid &= check_next("user data", tag, user->next, SCENE_USERDATA, "next user data", check_userdata_at, depth);
  // Without a declaration the data has no described layout, so the size test above is all that
  // applies to it.
  if (!user->declaration) return valid;
  return valid & check_decl_result("user data", tag, user->declaration, user->data_size, "user data decl");
}

// Both ends of a connection must be instances that are also kids of this group. The caller has to
// check both counts against their capacities first, since the loops trust them. Clears *valid on a
// fault and never sets it.
void check_group_connections(Tag tag, SceneGroup* group, int* valid) {
  const Tag* kids = scene_group_kids(group);
  const SceneGroupConnection* connections = scene_group_connections(group);
  for (int c = 0; c < group->connection_count; ++c) {
    for (int k = 0; k < 2; ++k) {
      char label[48];
      std::snprintf(label, sizeof label, "connection %d [%d]", c, k);
      const Tag instance = connections[c].instance[k];
      if (!scene_check_kind(tag, instance, SCENE_INSTANCE, label)) {
        *valid = 0;
        // The wrong type has been reported; searching the kid list as well would add a second
        // message for the same tag.
        continue;
      }
      bool found = false;
      for (int i = 0; i < group->kid_count && !found; ++i) found = kids[i] == instance;
      if (!found) zt_error("group %#x: %s tag %#x not in kid list", tag, label, instance), *valid = 0;
    }
  }
}

// Shared by creation and resizing of groups. It records capacities, not counts, because the
// capacities decide where the connections lie and what size the check expects.
void* make_group(Tag* tag, int kids, int connections) {
  auto* group = static_cast<SceneGroup*>(
      scene_make_or_resize(tag, SCENE_GROUP, static_cast<int>(scene_group_size(kids, connections))));
  if (group) {
    // Rounded up to an even number, as in scene_group_size, so 3 kids give room for 4. With
    // four-byte tags this puts the connections at a multiple of 8 bytes from the start of the
    // record.
    group->kid_capacity = (kids + 1) & ~1;
    group->connection_capacity = connections;
  }
  return group;
}

// Used on received data before its arrays are touched. The sum is formed in long, and the test is
// <= rather than equality because a small group is padded to 128 bytes.
int group_fits(const SceneGroup* group, int size) {
  return group->kid_capacity >= 0 && group->connection_capacity >= 0 &&
         kGroupHeader + 4L * group->kid_capacity + 56L * group->connection_capacity <= size;
}

}  // namespace

// Counted in four-byte words: 14 for the header, one per kid slot and 14 per connection. Ten kids
// and one connection take 4 * (14 + 10 + 14) = 152 bytes; three kids alone would take 72 and are
// raised to the minimum of 128.
long scene_group_size(long kids, long connections) {
  const long size = 4 * (14 + ((kids + 1) & ~1L) + 14 * connections);
  return size < 128 ? 128 : size;
}

Tag* scene_group_kids(SceneGroup* group) {
  return reinterpret_cast<Tag*>(reinterpret_cast<unsigned char*>(group) + kGroupHeader);
}

// The position follows from kid_capacity, not kid_count. Changing the capacity without moving the
// connections would make this point at the wrong bytes.
SceneGroupConnection* scene_group_connections(SceneGroup* group) {
  return reinterpret_cast<SceneGroupConnection*>(scene_group_kids(group) + group->kid_capacity);
}

// The string is padded to a multiple of 4 so that the subtags behind it stay aligned: a string of
// 5 bytes with 2 subtags takes 196 + 8 + 8 = 212 bytes.
long scene_funcdecl_size(long string_size, long subtags) { return kFuncDeclHeader + round4(string_size) + 4 * subtags; }

char* scene_funcdecl_string(SceneFuncDecl* decl) { return reinterpret_cast<char*>(decl) + kFuncDeclHeader; }

// Depends on string_size, which must therefore hold its final value, in this host's byte order,
// before the call.
Tag* scene_funcdecl_subtags(SceneFuncDecl* decl) {
  return reinterpret_cast<Tag*>(scene_funcdecl_string(decl) + round4(decl->string_size));
}

// ---- Instances ----

void* scene_create_instance(Tag* tag, const SceneArgs& args) {
  // The first argument is the length of the parameter block in bytes, not a number of parameters.
  const int params = static_cast<int>(args.a);
  auto* instance = static_cast<SceneInstance*>(scene_make_or_resize(tag, SCENE_INSTANCE, kInstanceHeader + params));
  if (!instance) return nullptr;
  // Both matrices start as the identity because scene_check_instance refuses a singular matrix
  // when there is no transform function, and a zeroed one would be singular.
  zt_matrix_ident(instance->world_to_local);
  zt_matrix_ident(instance->local_to_world);
  std::memset(instance->motion, 0, sizeof instance->motion);
  instance->param_size = params;
  return instance;
}

void* scene_grow_instance(Tag tag, const SceneArgs& args) {
  auto* instance = static_cast<SceneInstance*>(zt_db_realloc(tag, kInstanceHeader + static_cast<int>(args.a)));
  // The header repeats the length of the parameter block; if it were not updated along with the
  // item, the size check would refuse the instance.
  if (instance) instance->param_size = static_cast<std::int32_t>(args.a);
  return instance;
}

// A wrong size ends the check at once, since no other field can be relied on then. Later faults
// are added up in valid, so a bad item does not hide a bad material.
int scene_check_instance(Tag tag, int size, void* data, void*) {
  auto* instance = static_cast<const SceneInstance*>(data);
  if (size < kInstanceHeader) return check_exact_size("instance", tag, size, kInstanceHeader);
  if (!check_exact_size("instance", tag, size, kInstanceHeader + static_cast<long>(instance->param_size))) return 0;
  int valid = 1;
  if (!instance->item) zt_error("instance %#x: instancing null tag", tag), valid = 0;
  valid &= check_optional(tag, instance->parent, SCENE_INSTANCE, "parent");
  // The two masks allow two kinds: SCENE_BOX is 8, bit 8 of the low mask, and SCENE_SPLITOBJECT is
  // 42, bit 10 of the high mask.
  if (instance->result)
    valid &= scene_check_type(tag, instance->result, scene_mask_low(SCENE_BOX), scene_mask_high(SCENE_SPLITOBJECT),
                              "splitobj or box");
  if (instance->item)
    valid &= scene_check_type(tag, instance->item,
                              scene_mask_low(SCENE_LIGHT) | scene_mask_low(SCENE_CAMERA) |
                                  scene_mask_low(SCENE_OBJECT) | scene_mask_low(SCENE_GROUP),
                              0, "instanced node");
  valid &= check_optional(tag, instance->transform_function, SCENE_FUNC, "transform function");
  // The stored matrices must be invertible only when no transform function is set.
  if (!instance->transform_function &&
      (determinant(instance->world_to_local) == 0 || determinant(instance->local_to_world) == 0)) {
    zt_error("transform %#x: singular matrix", tag);
    valid = 0;
  }
  // A nonzero material_array_size changes what the tag stands for: an item of tags instead of a
  // single material. The contents of that array are not examined here.
  if (instance->material) {
    valid &= instance->material_array_size ? scene_check_kind(tag, instance->material, SCENE_TAG, "material array")
                                           : scene_check_kind(tag, instance->material, SCENE_MATERIAL, "material");
  }
  return valid;
}

// The header has to be swapped first, because param_size is unreadable until then. The parameters
// are touched only after that length is found to be nonnegative and to match the item exactly.
int scene_import_instance(DbEntry* entry, int swap) {
  if (!swap) return 1;
  auto* instance = static_cast<SceneInstance*>(entry->data);
  if (!lib_swap_layout_len(instance, static_cast<std::size_t>(entry->size), kInstanceHeaderLayout) ||
      instance->param_size < 0 || kInstanceHeader + static_cast<long>(instance->param_size) != entry->size) {
    zt_error("cannot import instance: size %d does not fit its header", entry->size);
    return 0;
  }
  // Parameters are swapped as 32-bit words; one to three bytes left over at the end stay as they
  // are.
  lib_swap32_array(instance + 1, instance->param_size / 4);
  return 1;
}

// ---- Groups ----

void* scene_create_group(Tag* tag, const SceneArgs& args) {
  return make_group(tag, static_cast<int>(args.a), static_cast<int>(args.b));
}

// Changes the capacities while keeping kids and connections. As the connections sit behind the kid
// slots, a new kid capacity means moving them. The order is fixed: enlarge the item, move the
// connections, clear new kid slots, and shrink the item last.
void* scene_grow_group(Tag tag, const SceneArgs& args) {
  const int kids = (static_cast<int>(args.a) + 1) & ~1, connections = static_cast<int>(args.b);
  auto* group = static_cast<SceneGroup*>(zt_db_access(tag));
  if (!group) return nullptr;
  // Taken before the record is changed, because the old place of the connections can only be
  // worked out from the old capacity.
  const int old_kids = group->kid_capacity, old_connections = group->connection_capacity;
  const int old_size = zt_db_size(tag), size = static_cast<int>(scene_group_size(kids, connections));
  // A larger item is needed before the move, or the connections would be written past its end.
  if (size > old_size) group = static_cast<SceneGroup*>(zt_db_realloc(tag, size));
  // The connections move with the end of the kid array.
  auto* kid_base = scene_group_kids(group);
  // Connections beyond the smaller of the two capacities are dropped. Source and target may
  // overlap, hence memmove: going from 4 to 6 kid slots shifts 56-byte records by just 8 bytes.
  const int moved = old_connections < connections ? old_connections : connections;
  std::memmove(kid_base + kids, kid_base + old_kids, 56 * static_cast<std::size_t>(moved));
  // Must follow the move, since the new kid slots cover the place where the connections began.
  if (kids > old_kids) std::memset(kid_base + old_kids, 0, 4 * static_cast<std::size_t>(kids - old_kids));
  // Shrinking waits until the connections have moved down; earlier it could cut them off. The
  // record may come back at another address, so the pointer is taken anew.
  if (size < old_size) group = static_cast<SceneGroup*>(zt_db_realloc(tag, size));
  // The check demands zero counts of a placeholder. Clearing them here also keeps the loss
  // messages below from appearing for it.
  if (group->placeholder) {
    group->kid_count = group->connection_count = 0;
    group->kid_capacity = group->connection_capacity = 0;
  }
  // kids is already rounded to even, so a request for 3 still keeps a fourth kid. Counts are cut
  // to the capacity because scene_check_group refuses a count above it.
  if (group->kid_count > kids) zt_debug("group %#x resize loses kids", tag), group->kid_count = kids;
  if (group->connection_count > connections)
    zt_debug("group %#x resize loses connections", tag), group->connection_count = connections;
  group->kid_capacity = kids;
  group->connection_capacity = connections;
  zt_db_unpin(tag);
  return group;
}

int scene_check_group(Tag tag, int size, void* data, void*) {
  auto* group = static_cast<SceneGroup*>(data);
  if (size < 128) return check_exact_size("group", tag, size, 128);
  if (!check_exact_size("group", tag, size, scene_group_size(group->kid_capacity, group->connection_capacity)))
    return 0;
  int valid = 1;
  // A placeholder is judged by its own rules and leaves early: both counts must be zero, and the
  // third kid slot must hold the subgroup.
  if (group->placeholder) {
    if (group->kid_count) zt_error("group %#x: placeholder with kids", tag), valid = 0;
    if (group->connection_count) zt_error("group %#x: placeholder with connections", tag), valid = 0;
    if (!scene_group_kids(group)[2]) zt_error("group %#x: placeholder lacks subgroup", tag), valid = 0;
    return valid;
  }
  // A count out of range ends the check, because the loops below would read past the kid slots.
  if (group->kid_count < 0 || group->kid_count > group->kid_capacity) {
    zt_error("group %#x: kid array overflow", tag);
    return 0;
  }
  if (group->connection_count < 0 || group->connection_count > group->connection_capacity) {
    zt_error("group %#x: connection array overflow", tag);
    return 0;
  }
  // An epsilon of exactly 0 passes, as does a negative one; only values between 0 and 0.001 are
  // refused, and only when merge is set.
  if (group->merge && group->merge_epsilon > 0 && group->merge_epsilon < 0.001) {
    zt_error("merge group %#x: merge epsilon %g too low, < %g", tag, group->merge_epsilon, 0.001);
    valid = 0;
  }
  for (int i = 0; i < group->kid_count; ++i) {
    char label[24];
    std::snprintf(label, sizeof label, "kid %d", i);
    valid &= scene_check_kind(tag, scene_group_kids(group)[i], SCENE_INSTANCE, label);
  }
  check_group_connections(tag, group, &valid);
  return valid;
}

// Chooses between two header layouts, then swaps from the front to the back, as each part gives
// the position or length of the next. Capacities are tested after the header swap and before the
// arrays.
int scene_import_group(DbEntry* entry, int swap) {
  if (!swap) return 1;
  auto* group = static_cast<SceneGroup*>(entry->data);
  if (entry->size < kGroupHeader) {
    zt_error("cannot import group: size %d is below the header", entry->size);
    return 0;
  }
  // Swapped in a copy, because the flag decides which layout the record itself must be swapped
  // with; swapping it in place would have that layout swap it back.
  std::int32_t placeholder = group->placeholder;  // still in the sender's byte order
  lib_swap32_array(&placeholder, 1);
  if (placeholder) {
    if (lib_swap_layout_len(group, static_cast<std::size_t>(entry->size), kPlaceholderGroupLayout)) return 1;
    zt_error("cannot import group: size %d is below the placeholder header", entry->size);
    return 0;
  }
  lib_swap_layout(group, kGroupLayout);
  if (!group_fits(group, entry->size)) {
    zt_error("cannot import group: %d kids and %d connections do not fit %d bytes", group->kid_capacity,
             group->connection_capacity, entry->size);
    return 0;
  }
  // The whole capacity is swapped, not just the kids in use, so no slot is left in the other byte
  // order.
  lib_swap32_array(scene_group_kids(group), group->kid_capacity);
  // This relies on kid_capacity having been swapped above.
  SceneGroupConnection* connections = scene_group_connections(group);
  for (int c = 0; c < group->connection_capacity; ++c) lib_swap_layout(&connections[c], kGroupConnectionLayout);
  return 1;
}

// ---- Camera, options, material, light ----

void* scene_create_camera(Tag* tag, const SceneArgs&) {
  auto* camera = static_cast<SceneCamera*>(scene_make_or_resize(tag, SCENE_CAMERA, sizeof(SceneCamera)));
  if (!camera) return nullptr;
  *camera = SceneCamera{};
  camera->focal = camera->aperture = 1.0f;
  camera->aspect = 1.33f;
  camera->near_clip = 0.001f;
  camera->far_clip = 1000000.0f;
  camera->x_resolution = 768;
  camera->y_resolution = 576;
  // The upper window corner lies far beyond the default resolution of 768 by 576, so the default
  // window does not cut the image.
  camera->window[2] = camera->window[3] = 999999;
  return camera;
}

// Most range tests are written as !(value > limit) so that a NaN, for which every comparison is
// false, is refused as well.
int scene_check_camera(Tag tag, int size, void* data, void*) {
  if (!check_exact_size("camera", tag, size, sizeof(SceneCamera))) return 0;
  auto* camera = static_cast<const SceneCamera*>(data);
  int valid = 1;
  if (!(camera->focal > 0.0001f)) zt_error("camera %#x: bad focal %g", tag, camera->focal), valid = 0;
  if (!(camera->aperture > 0.0001f)) zt_error("camera %#x: bad aperture %g", tag, camera->aperture), valid = 0;
  if (!(camera->aspect > 0.0001f)) zt_error("camera %#x: bad aspect %g", tag, camera->aspect), valid = 0;
  if (!(camera->near_clip > 0.00009f)) zt_error("camera %#x: bad min clip %g", tag, camera->near_clip), valid = 0;
  // The far distance needs a margin over the near one: with near at 0.001 it must exceed 0.0011.
  if (!(camera->far_clip > camera->near_clip + 0.0001f))
    zt_error("camera %#x: bad max clip %g", tag, camera->far_clip), valid = 0;
  if (camera->x_resolution < 1 || camera->x_resolution > 16777216 || camera->y_resolution < 1 ||
      camera->y_resolution > 16777216) {
    zt_error("camera %#x: bad resolution %d %d", tag, camera->x_resolution, camera->y_resolution);
    valid = 0;
  }
  // Equal corners are accepted, so a window whose two corners coincide is not reported.
  if (camera->window[0] > camera->window[2] || camera->window[1] > camera->window[3])
    zt_error("camera %#x: null window", tag), valid = 0;
  // The bound turns away infinities and NaN along with absurdly large offsets.
  if (!(std::fabs(camera->x_offset) < 1e36f) || !(std::fabs(camera->y_offset) < 1e36f))
    zt_error("camera %#x: invalid offset", tag), valid = 0;
  valid &= check_optional(tag, camera->volume, SCENE_FUNC, "volume shader");
  valid &= check_optional(tag, camera->environment, SCENE_FUNC, "environment shader");
  valid &= check_optional(tag, camera->lens, SCENE_FUNC, "lens shader");
  return valid;
}

// Sets defaults by byte offset, then makes a second element, the frame buffer information, and
// stores its tag in the options. This happens on each successful call, including one that resizes
// an existing options element.
void* scene_create_options(Tag* tag, const SceneArgs&) {
  auto* options = static_cast<SceneOptions*>(scene_make_or_resize(tag, SCENE_OPTIONS, sizeof(SceneOptions)));
  if (!options) return nullptr;
  *options = SceneOptions{};
  // From here on, the type given to put must match the width at that offset. Writing offset 134 as
  // an int, for example, would spill over into the value already stored at 136.
  for (int offset : {0, 4}) put<std::int32_t>(options, offset, 1);
  put<std::int32_t>(options, 20, 2);
  put<std::int32_t>(options, 24, 2);
  put<std::int32_t>(options, 28, 4);
  put<std::int32_t>(options, 32, -2);
  for (int offset = 40; offset <= 52; offset += 4) put<float>(options, offset, 0.1f);
  for (int offset = 56; offset <= 68; offset += 4) put<float>(options, offset, 0.2f);
  put<std::int32_t>(options, 88, 100);
  put<std::int32_t>(options, 96, 500);
  put<float>(options, 104, 1.1f);
  for (int offset : {108, 112, 116}) put<float>(options, offset, 1.0f);
  put<std::int32_t>(options, 136, 10);
  put<std::int32_t>(options, 140, 40);
  put<std::int16_t>(options, 128, 128);
  put<std::int16_t>(options, 132, 2);
  put<std::uint8_t>(options, 134, 128);
  put<std::uint8_t>(options, 135, 127);
  for (int offset : {349, 355, 357, 365, 367, 545, 750, 764}) put<std::uint8_t>(options, offset, 1);
  put<std::uint8_t>(options, 350, 4);
  put<std::uint8_t>(options, 354, 110);
  put<std::uint8_t>(options, 358, 98);
  put<std::uint8_t>(options, 359, 98);
  put<std::uint8_t>(options, 360, 97);
  put<std::uint8_t>(options, 362, 113);
  put<std::uint8_t>(options, 363, 99);
  for (int offset : {384, 388, 392}) put<std::int32_t>(options, offset, 5);
  for (int offset = 400; offset <= 444; offset += 4) put<float>(options, offset, 1.0f);
  for (int offset : {704, 724, 756, 760}) put<float>(options, offset, 1.0f);
  put<std::uint8_t>(options, 534, 3);
  put<std::uint8_t>(options, 544, 3);
  put<std::int32_t>(options, 536, 30);
  put<std::int32_t>(options, 668, 1000);
  // The three values at 712, 716 and 720 add up to 1.0.
  put<float>(options, 712, 0.212671f);
  put<float>(options, 716, 0.71516f);
  put<float>(options, 720, 0.072169f);
  // Needed to find the options again after the nested create.
  const Tag options_tag = *tag;
  Tag fb_info = 0;
  auto* entries = static_cast<std::int32_t*>(zt_scene_create(&fb_info, SCENE_FB_INFO, 12));
  entries[1] = entries[2] = 1;
  // Ends the create, so the new element is flushed and unpinned before its tag is stored.
  zt_scene_edit_end(fb_info);
  // The data is looked up again because creating another element may have moved it; the old
  // pointer is not relied on.
  options = static_cast<SceneOptions*>(db_entry_resolved(options_tag)->data);
  options->fb_info = fb_info;
  // The same 12 as passed to zt_scene_create above; the two have to be changed together.
  options->fb_info_count = 12;
  return options;
}

int scene_check_options(Tag tag, int size, void*, void*) {
  // The size is all the scene layer can judge; the settings are the renderer's.
  if (size == static_cast<int>(sizeof(SceneOptions))) return 1;
  zt_nerror(3, "options %#x: wrong db item size %d, expected %d", tag, size, static_cast<int>(sizeof(SceneOptions)));
  return 0;
}

// A new material has no shaders and does not pass scene_check_material until its material shader
// is set.
void* scene_create_material(Tag* tag, const SceneArgs&) {
  auto* material = static_cast<SceneMaterial*>(scene_make_or_resize(tag, SCENE_MATERIAL, sizeof(SceneMaterial)));
  if (material) *material = SceneMaterial{};
  return material;
}

int scene_check_material(Tag tag, int size, void* data, void*) {
  if (!check_exact_size("material", tag, size, sizeof(SceneMaterial))) return 0;
  auto* m = static_cast<const SceneMaterial*>(data);
  // This is the one shader a material must have; the others may be 0. The references are checked
  // for their type, while the functions behind them are not checked in turn.
  int valid = scene_check_kind(tag, m->material, SCENE_FUNC, "material shader");
  valid &= check_optional(tag, m->displacement, SCENE_FUNC, "displacement shader");
  valid &= check_optional(tag, m->shadow, SCENE_FUNC, "shadow shader");
  valid &= check_optional(tag, m->volume, SCENE_FUNC, "volume shader");
  valid &= check_optional(tag, m->environment, SCENE_FUNC, "environment shader");
  valid &= check_optional(tag, m->contour, SCENE_FUNC, "contour shader");
  valid &= check_optional(tag, m->photon, SCENE_FUNC, "photon shader");
  valid &= check_optional(tag, m->photon_volume, SCENE_FUNC, "photon volume shader");
  return valid;
}

void* scene_create_light(Tag* tag, const SceneArgs&) {
  auto* light = static_cast<SceneLight*>(scene_make_or_resize(tag, SCENE_LIGHT, sizeof(SceneLight)));
  if (!light) return nullptr;
  *light = SceneLight{};
  put<float>(light, 8, 2.0f);
  put<std::int32_t>(light, 12, 10000);
  put<std::int32_t>(light, 16, 100000);
  const std::int16_t samples[5] = {3, 3, 2, 2, 3};
  // Fills five consecutive 16-bit values at offsets 96, 98, 100, 102 and 104.
  for (int i = 0; i < 5; ++i) put<std::int16_t>(light, 96 + 2 * i, samples[i]);
  put<std::int32_t>(light, 116, 256);
  put<std::int16_t>(light, 154, 32767);
  put<std::int16_t>(light, 158, 32767);
  put<float>(light, 160, -1.0f);
  return light;
}

// Which fields are examined depends on type and area_type, so a field that the chosen kind does
// not use may hold anything.
int scene_check_light(Tag tag, int size, void* data, void*) {
  if (size != static_cast<int>(sizeof(SceneLight))) {
    zt_error("%s %#x: wrong db item size %d, expected %d", "light", tag, size, static_cast<int>(sizeof(SceneLight)));
    return 0;
  }
  auto* light = static_cast<const SceneLight*>(data);
  int valid = scene_check_kind(tag, light->light_shader, SCENE_FUNC, "light shader");
  valid &= check_optional(tag, light->emitter_shader, SCENE_FUNC, "emitter shader");
  if (light->type < 0 || light->type > 2) zt_error("%s %#x: unknown light type", "light", tag), valid = 0;
  // Types 1 and 2 need a direction at least 0.001 long; the vector need not have unit length.
  if ((light->type == 1 || light->type == 2) && !(length3(light->direction) >= 0.001f))
    zt_error("%s %#x: null direction vector", "light", tag), valid = 0;
  // The spread is a cosine, so it must be above 0: a cone angle of 60 degrees gives 0.5 and
  // passes, while 90 degrees gives 0 and fails.
  if (light->type == 2 && !(light->spread > 0))
    zt_error("%s %#x: spot spread (cos of cone angle) <= 0", "light", tag), valid = 0;
  // Ends the check, since area_type tells which member of area is meaningful and an unknown number
  // selects none.
  if (light->area_type < 0 || light->area_type > 5) {
    zt_error("%s %#x: illegal area light type", "light", tag);
    return 0;
  }
  // An area_type of 0 needs no sample counts.
  if (light->area_type && (light->area_u_samples < 1 || light->area_v_samples < 1))
    zt_error("%s %#x: area u/v samples too low", "light", tag), valid = 0;
  if (light->area_type == 2 && !(length3(light->area.disc_normal) >= 0.001f))
    zt_error("%s %#x: no disc direction", "light", tag), valid = 0;
  if (light->area_type == 5 && !light->area.object_instance)
    zt_error("%s %#x: no object instance tag", "light", tag), valid = 0;
  return valid;
}

// ---- Declarations and functions ----

void* scene_create_funcdecl(Tag* tag, const SceneArgs& args) {
  const int string_size = static_cast<int>(args.a), subtags = static_cast<int>(args.b);
  auto* decl = static_cast<SceneFuncDecl*>(
      scene_make_or_resize(tag, SCENE_FUNCDECL, static_cast<int>(scene_funcdecl_size(string_size, subtags))));
  if (!decl) return nullptr;
  decl->string_size = string_size;
  decl->subtags = subtags;
  decl->kind = 0;
  // Matches the default result size of a new function, so a fresh function and a fresh declaration
  // agree in check_decl_result.
  decl->result_size = 16;
  return decl;
}

// Resizes the string and the subtag array in one step. The order is the same as for groups:
// enlarge, move the tail, clear the gap, shrink. The header fields keep their old values until the
// data is in place.
void* scene_grow_funcdecl(Tag tag, const SceneArgs& args) {
  const int string_size = static_cast<int>(args.a), subtags = static_cast<int>(args.b);
  auto* decl = static_cast<SceneFuncDecl*>(zt_db_access(tag));
  if (!decl) return nullptr;
  const int old_string = decl->string_size, old_subtags = decl->subtags;
  const int size = static_cast<int>(scene_funcdecl_size(string_size, subtags));
  const int old_size = static_cast<int>(scene_funcdecl_size(old_string, old_subtags));
  // Room for the subtags at their new place must exist before they are moved.
  if (size > old_size) decl = static_cast<SceneFuncDecl*>(zt_db_realloc(tag, size));
  // The subtags move behind the new string size.
  char* base = scene_funcdecl_string(decl);
  const int kept = old_subtags < subtags ? old_subtags : subtags;
  // Only the padded lengths matter: growing the string from 5 to 12 bytes moves the subtags from
  // offset 8 to 12, while growing it from 5 to 7 leaves them where they are.
  std::memmove(base + round4(string_size), base + round4(old_string), 4 * static_cast<std::size_t>(kept));
  // Comes after the move, as the gap being cleared held subtags until then. If the padded length
  // did not change, the count is 0.
  if (string_size > old_string)
    std::memset(base + round4(old_string), 0, static_cast<std::size_t>(round4(string_size) - round4(old_string)));
  if (size < old_size) decl = static_cast<SceneFuncDecl*>(zt_db_realloc(tag, size));
  // Must be set before scene_funcdecl_subtags is called below, which works out the array's
  // position from it.
  decl->string_size = string_size;
  decl->subtags = subtags;
  // Added subtags read as 0, meaning no reference.
  if (subtags > kept) std::memset(scene_funcdecl_subtags(decl) + kept, 0, 4 * static_cast<std::size_t>(subtags - kept));
  zt_db_unpin(tag);
  return decl;
}

int scene_check_funcdecl(Tag tag, int size, void* data, void*) {
  auto* decl = static_cast<SceneFuncDecl*>(data);
  if (size < kFuncDeclHeader) return check_exact_size("decl", tag, size, kFuncDeclHeader);
  if (!check_exact_size("decl", tag, size, scene_funcdecl_size(decl->string_size, decl->subtags))) return 0;
  if (!decl->name[0]) {
    zt_error("decl %#x: missing function name", tag);
    return 0;
  }
  // The name has to end within its field, because the messages below print it with a plain %s.
  if (!std::memchr(decl->name, 0, sizeof decl->name)) {
    zt_error("decl %#x: function name %.80s too long", tag, decl->name);
    return 0;
  }
  switch (decl->kind) {
    case 0:
    case 2:
      if (!decl->subtags) return 1;
      zt_error("decl %#x (%s): has unexpected subtags", tag, decl->name);
      return 0;
    // The first character of the declaration string decides what root must be: l requires a light
    // instance, m a material, and otherwise root may be a function or 0. An empty string falls
    // into that last case.
    case 1: {
      const char result_kind = decl->string_size > 0 ? scene_funcdecl_string(decl)[0] : '\0';
      if (result_kind == 'l') return scene_check_kind(tag, decl->root, SCENE_INSTANCE, "root light inst");
      if (result_kind == 'm') return scene_check_kind(tag, decl->root, SCENE_MATERIAL, "root material");
      return check_optional(tag, decl->root, SCENE_FUNC, "root shader");
    }
    // For kinds 3 and 4 neither subtags nor root are examined.
    case 3:
    case 4:
      return 1;
    default:
      zt_error("decl %#x (%s): bad language type", tag, decl->name);
      return 0;
  }
}

// After the header swap both counts are tested against the size, because string_size also
// determines where the subtags lie. The string consists of bytes and needs no swapping.
int scene_import_funcdecl(DbEntry* entry, int swap) {
  if (!swap) return 1;
  auto* decl = static_cast<SceneFuncDecl*>(entry->data);
  if (!lib_swap_layout_len(decl, static_cast<std::size_t>(entry->size), kFuncDeclHeaderLayout) ||
      decl->string_size < 0 || decl->subtags < 0 ||
      scene_funcdecl_size(decl->string_size, decl->subtags) != entry->size) {
    zt_error("cannot import declaration: size %d does not fit its header", entry->size);
    return 0;
  }
  lib_swap32_array(scene_funcdecl_subtags(decl), decl->subtags);
  return 1;
}

void* scene_create_function(Tag* tag, const SceneArgs& args) {
  const int params = static_cast<int>(args.a);
  // Must be read before the item is made, since making it fills in *tag.
  const bool fresh = *tag == 0;
  auto* function = static_cast<SceneFunction*>(scene_make_or_resize(tag, SCENE_FUNC, kFunctionHeader + params));
  if (!function) return nullptr;
  function->param_size = params;
  function->result_size = 16;
  // An existing function that is being resized is not given a new number.
  if (fresh) function->function_id = ++function_counter;
  return function;
}

void* scene_grow_function(Tag tag, const SceneArgs& args) {
  auto* function = static_cast<SceneFunction*>(zt_db_access(tag));
  if (!function) return nullptr;
  // The doubled flag is read first because the new item size depends on it: 32 parameter bytes
  // need 120 + 64 bytes when doubled. param_size goes on to describe a single copy.
  const int params = static_cast<int>(args.a), copies = function->doubled ? 2 : 1;
  zt_db_unpin(tag);
  function = static_cast<SceneFunction*>(zt_db_realloc(tag, kFunctionHeader + params * copies));
  if (function) function->param_size = params;
  return function;
}

int scene_check_function(Tag tag, int size, void* data, void*) { return check_function_at(tag, size, data, 0); }

int scene_import_function(DbEntry* entry, int swap) {
  if (!swap) return 1;
  auto* function = static_cast<SceneFunction*>(entry->data);
  if (!lib_swap_layout_len(function, static_cast<std::size_t>(entry->size), kFunctionHeaderLayout) ||
      function->param_size < 0 ||
      kFunctionHeader + function->param_size * (function->doubled ? 2L : 1L) != entry->size) {
    zt_error("cannot import function: size %d does not fit its header", entry->size);
    return 0;
  }
  // The word count comes from the item size rather than param_size, so both copies of doubled
  // parameters are swapped.
  lib_swap32_array(function + 1, (entry->size - kFunctionHeader) / 4);
  return 1;
}

// ---- Approximation lists, user data, split objects, face lists ----

void* scene_create_approxlist(Tag* tag, const SceneArgs& args) {
  // The argument counts records of 48 bytes. There is no header, so the number of records is
  // recovered from the item size.
  return scene_make_or_resize(tag, SCENE_APPROXLIST, static_cast<int>(args.a) * 48);
}

// With a nonzero tag the create function takes its resize path, so growing needs no code of its
// own.
void* scene_grow_approxlist(Tag tag, const SceneArgs& args) { return scene_create_approxlist(&tag, args); }

int scene_check_approxlist(Tag tag, int size, void* data, void*) {
  // An empty list passes, as 0 is a multiple of 48.
  if (size % 48 != 0) {
    zt_error("approx_list %#x: wrong db item size %d, expected multiple of %d", tag, size, 48);
    return 0;
  }
  auto* list = static_cast<const ApproxRecord*>(data);
  int valid = 1;
  for (int i = 0; i < size / 48; ++i)
    if (list[i].method < 0 || list[i].method > 10)
      zt_error("approx_list %#x: item %d has invalid approximation method", tag, i), valid = 0;
  return valid;
}

void* scene_create_userdata(Tag* tag, const SceneArgs& args) {
  auto* user = static_cast<SceneUserData*>(
      scene_make_or_resize(tag, SCENE_USERDATA, kUserDataHeader + static_cast<int>(args.a)));
  if (user) user->data_size = static_cast<std::int32_t>(args.a);
  return user;
}

void* scene_grow_userdata(Tag tag, const SceneArgs& args) {
  auto* user = static_cast<SceneUserData*>(scene_create_userdata(&tag, args));
  // The second argument replaces the flag, so a caller who leaves it at its default of 0 clears
  // it.
  if (user) user->swapped = static_cast<std::uint8_t>(args.b);
  return user;
}

int scene_check_userdata(Tag tag, int size, void* data, void*) { return check_userdata_at(tag, size, data, 0); }

int scene_import_userdata(DbEntry* entry, int swap) {
  if (!swap) return 1;
  auto* user = static_cast<SceneUserData*>(entry->data);
  if (!lib_swap_layout_len(user, static_cast<std::size_t>(entry->size), kUserDataHeaderLayout) || user->data_size < 0 ||
      kUserDataHeader + static_cast<long>(user->data_size) != entry->size) {
    zt_error("cannot import user data: size %d does not fit its header", entry->size);
    return 0;
  }
  // Declared data is swapped as 32-bit words and marked with swapped. Without a declaration its
  // layout is unknown, so the bytes stay in the sender's order and the flag is not set here.
  if (user->declaration) {
    lib_swap32_array(user + 1, user->data_size / 4);
    user->swapped = 1;
  }
  return 1;
}

void* scene_create_splitobject(Tag* tag, const SceneArgs& args) {
  const int count = static_cast<int>(args.a);
  auto* split = static_cast<SceneSplitObject*>(
      scene_make_or_resize(tag, SCENE_SPLITOBJECT, static_cast<int>(scene_splitobject_size(count))));
  if (split) split->count = count;
  return split;
}

void* scene_grow_splitobject(Tag tag, const SceneArgs& args) { return scene_create_splitobject(&tag, args); }

// Checks the boxes as well as the list itself: each entry needs a bounding box with some volume
// and a valid box element.
int scene_check_splitobject(Tag tag, int size, void* data, void*) {
  auto* split = static_cast<const SceneSplitObject*>(data);
  // The count is read only if the item can hold it; a shorter item is reported with an expected
  // size of 4.
  const long expected = size >= 4 ? scene_splitobject_size(split->count) : 4;
  if (size < 4 || split->count < 0 || size != expected) {
    zt_error("split object %#x: wrong db item size %d, expected %ld", tag, size, expected);
    return 0;
  }
  int valid = 1;
  for (int i = 0; i < split->count; ++i) {
    const SceneSplitEntry& entry = split->entries[i];
    // Values 0 to 2 are the lower corner and 3 to 5 the upper one. The extent must reach 0.0001 on
    // all three axes, so a perfectly flat box is refused, as is one containing a NaN.
    if (!(entry.bbox[3] - entry.bbox[0] >= 0.0001f && entry.bbox[4] - entry.bbox[1] >= 0.0001f &&
          entry.bbox[5] - entry.bbox[2] >= 0.0001f))
      zt_error("split object %#x [%d]: null bbox", tag, i), valid = 0;
    char label[32];
    std::snprintf(label, sizeof label, "sub-object #%d", i);
    // The box's own check runs only after its type is confirmed, so a tag of another kind is not
    // sent to that kind's handler.
    if (scene_check_kind(tag, entry.box, SCENE_BOX, label))
      valid &= zt_scene_check(entry.box);
    else
      valid = 0;
  }
  return valid;
}

int scene_import_splitobject(DbEntry* entry, int swap) {
  if (!swap) return 1;
  auto* split = static_cast<SceneSplitObject*>(entry->data);
  if (entry->size < 4) {
    zt_error("cannot import split object: size %d", entry->size);
    return 0;
  }
  // The count is swapped on its own first, as the number of entries to swap depends on it.
  lib_swap32_array(split, 1);
  if (split->count < 0 || scene_splitobject_size(split->count) != entry->size) {
    zt_error("cannot import split object: %d sub-objects do not fit %d bytes", split->count, entry->size);
    return 0;
  }
  for (int i = 0; i < split->count; ++i) lib_swap_layout(&split->entries[i], kSplitEntryLayout);
  return 1;
}

void* scene_create_face_list(Tag* tag, const SceneArgs&) {
  return scene_make_or_resize(tag, SCENE_FACE_LIST, sizeof(SceneFaceList));
}

// ---- Renderer settings records ----

void* scene_create_hardware(Tag* tag, const SceneArgs&) {
  void* data = scene_make_or_resize(tag, SCENE_HARDWARE, kHardwareSize);
  if (data) put<std::int32_t>(data, 4, 0);
  return data;
}

int scene_check_hardware(Tag tag, int size, void*, void*) {
  return check_exact_size("hardware", tag, size, kHardwareSize);
}

void* scene_create_colorprofile(Tag* tag, const SceneArgs& args) {
  void* data = scene_make_or_resize(tag, SCENE_COLORPROFILE, kColorProfileSize);
  if (!data) return nullptr;
  // Only the lowest 8 bits of the argument are kept.
  put<std::uint8_t>(data, 0, static_cast<std::uint8_t>(args.a));
  put<float>(data, 28, 0.950182f);
  put<float>(data, 32, 1.0f);
  put<float>(data, 36, 1.087485f);
  return data;
}

int scene_check_colorprofile(Tag tag, int size, void*, void*) {
  return check_exact_size("colorprofile", tag, size, kColorProfileSize);
}

// Arguments in order: a number for the low half of the first word, the samples per row (31 if not
// positive), a count (at least 1) and the address of the values. The defaults give 31 * 2 = 62
// values and an item of 12 + 248 = 260 bytes.
void* scene_create_spectrum(Tag* tag, const SceneArgs& args) {
  const int n = args.b > 0 ? static_cast<int>(args.b) : 31;
  const int count = args.c > 1 ? static_cast<int>(args.c) : 1;
  const int values = n * (count + 1);
  auto* header = static_cast<std::int32_t*>(scene_make_or_resize(tag, SCENE_SPECTRUM, 12 + 4 * values));
  if (!header) return nullptr;
  // The first word carries two things: kSpectrumTag in the upper 16 bits, which
  // scene_check_spectrum looks for, and the low 16 bits of the first argument.
  header[0] = static_cast<std::int32_t>((static_cast<std::uint32_t>(kSpectrumTag) << 16) |
                                        (static_cast<std::uint32_t>(args.a) & 0xffff));
  header[1] = n;
  header[2] = count;
  // The caller's array must hold n * (count + 1) floats. They are copied, so the caller keeps its
  // array; with a null address nothing is copied.
  if (args.d) std::memcpy(header + 3, reinterpret_cast<const float*>(args.d), 4 * static_cast<std::size_t>(values));
  return header;
}

int scene_check_spectrum(Tag tag, int size, void* data, void*) {
  auto* header = static_cast<const std::int32_t*>(data);
  // The size test comes first so that the header is not read from an item too short to hold it.
  if (size < 12 || (static_cast<std::uint32_t>(header[0]) >> 16) != kSpectrumTag) {
    zt_error("spectrum %#x: bad spectrum tag", tag);
    return 0;
  }
  return check_exact_size("spectrum", tag, size, 12 + 4 * header[1] * (header[2] + 1));
}

int scene_import_spectrum(DbEntry* entry, int swap) {
  if (!swap) return 1;
  if (entry->size < 12 || entry->size % 4 != 0) {
    zt_error("cannot import spectrum: size %d", entry->size);
    return 0;
  }
  // The item consists entirely of 32-bit words, so header and values are swapped in one go without
  // a layout. The tag is not tested here.
  lib_swap32_array(entry->data, entry->size / 4);
  return 1;
}

void* scene_create_subdivsurf(Tag* tag, const SceneArgs& args) {
  return scene_make_or_resize(tag, SCENE_SUBDIVSURF, static_cast<int>(args.a) * kSubdivSurfSize);
}

int scene_check_subdivsurf(Tag tag, int size, void*, void*) {
  // An item holds a whole number of records, and none at all is accepted too.
  if (size % kSubdivSurfSize == 0) return 1;
  zt_error("sdsurf %#x: wrong db item size %d, not multiple of %d", tag, size, kSubdivSurfSize);
  return 0;
}

int scene_check_indexrange(Tag, int, void*, void*) {
  zt_debug("Validation of SCENE_INTERSECT objects not implemented!");
  return 1;
}
