// Light-profile records: the measured profile (type 44, a grid of a × b
// values) and the standard profile (type 46, kind 1 or 2).
#include <cassert>
#include <cstring>

#include "runtime/msg.h"
#include "runtime/swap.h"
#include "scene/scnelem.h"

namespace {

// A standard profile is a fixed header followed by its entries. Kind 1 entries take 8 bytes and
// kind 2 entries take kStd2Entry bytes, so the kind must be known before a size can be worked out.
constexpr int kStd1Header = 272;
constexpr int kStd2Header = 216;
constexpr int kStd2Entry = 40;

struct LightProfileHeader {
  std::int32_t fields[5];
  std::int32_t a;  ///< offset 20
  std::int32_t b;  ///< offset 24
};

// Kind and entry count are the first two words of a standard profile.
struct LightProfStdHeader {
  std::int32_t kind;
  std::int32_t count;
};

long lightprofile_size(long a, long b) { return kLightProfileHeader + 4 * a * b; }

// Whether a grid of a × b values can be the data of a `size`-byte item.
bool grid_fits(std::int32_t a, std::int32_t b, int size) {
  // Dividing first keeps a * b from overflowing on a bad header: with a and b both 65536, size / b
  // is 0 for an item under 65536 bytes, and the test fails there. When b is 0 the division is
  // skipped and the item must be exactly the header.
  return a >= 0 && b >= 0 && (b == 0 || a <= size / b) && lightprofile_size(a, b) == size;
}

// Kind 1 with 10 entries takes 272 + 80 = 352 bytes; kind 2 with 3 entries takes 216 + 120 = 336.
long lightprofstd_size(int kind, long count) {
  assert(kind == 1 || kind == 2);
  return kind == 1 ? kStd1Header + 8 * count : kStd2Header + kStd2Entry * count;
}

void* make_lightprofile(Tag* tag, const SceneArgs& args) {
  const int a = static_cast<int>(args.a), b = static_cast<int>(args.b);
  auto* header = static_cast<LightProfileHeader*>(
      scene_make_or_resize(tag, SCENE_LIGHTPROFILE, static_cast<int>(lightprofile_size(a, b))));
  // The check and the import derive the expected size from these two counts, so they must match
  // the size just requested. A null result is passed on to the caller.
  if (header) {
    header->a = a;
    header->b = b;
  }
  return header;
}

void* make_lightprofstd(Tag* tag, const SceneArgs& args) {
  const int kind = static_cast<int>(args.a), count = static_cast<int>(args.b);
  auto* header = static_cast<LightProfStdHeader*>(
      scene_make_or_resize(tag, SCENE_LIGHTPROFSTD, static_cast<int>(lightprofstd_size(kind, count))));
  if (header) {
    header->kind = kind;
    header->count = count;
  }
  return header;
}

}  // namespace

void* scene_create_lightprofile(Tag* tag, const SceneArgs& args) { return make_lightprofile(tag, args); }

// The helper gets the address of this function's own copy of the tag, so the caller's tag is never
// written.
void* scene_grow_lightprofile(Tag tag, const SceneArgs& args) { return make_lightprofile(&tag, args); }

int scene_check_lightprofile(Tag tag, int size, void* data, void*) {
  auto* header = static_cast<const LightProfileHeader*>(data);
  // The size is tested first so that a and b are read only when the item holds the header; the
  // message below prints 0 for them otherwise.
  if (size >= kLightProfileHeader && grid_fits(header->a, header->b, size)) return 1;
  zt_error("lightprofile %#x: wrong db item size %d for %d x %d values", tag, size,
           size >= kLightProfileHeader ? header->a : 0, size >= kLightProfileHeader ? header->b : 0);
  return 0;
}

int scene_import_lightprofile(DbEntry* entry, int swap) {
  if (!swap) return 1;
  auto* header = static_cast<LightProfileHeader*>(entry->data);
  // The header is swapped before grid_fits, which needs a and b in native byte order.
  if (!lib_swap_layout_len(header, static_cast<std::size_t>(entry->size), kLightProfileLayout) ||
      !grid_fits(header->a, header->b, entry->size)) {
    zt_error("cannot import lightprofile: size %d does not fit its header", entry->size);
    return 0;
  }
  // The layout's bytes are already swapped, so the word swap starts right after them; swapping
  // them again would undo the first swap.
  const std::size_t covered = lib_swap_layout_size(kLightProfileLayout);
  lib_swap32_array(static_cast<unsigned char*>(entry->data) + covered,
                   static_cast<long>((static_cast<std::size_t>(entry->size) - covered) / 4));
  return 1;
}

void* scene_create_lightprofstd(Tag* tag, const SceneArgs& args) { return make_lightprofstd(tag, args); }

void* scene_grow_lightprofstd(Tag tag, const SceneArgs& args) { return make_lightprofstd(&tag, args); }

int scene_check_lightprofstd(Tag tag, int size, void* data, void*) {
  auto* header = static_cast<const LightProfStdHeader*>(data);
  if (size >= 8 && (header->kind == 1 || header->kind == 2)) return 1;
  zt_error("lightprofstd %#x: bad kind %d", tag, size >= 8 ? header->kind : 0);
  return 0;
}

int scene_import_lightprofstd(DbEntry* entry, int swap) {
  if (!swap) return 1;
  auto* header = static_cast<LightProfStdHeader*>(entry->data);
  // Kind and count are swapped in copies, so a refused item keeps its bytes unchanged. An item too
  // short to hold them gets kind 0 and is refused below.
  std::int32_t kind = entry->size >= 8 ? header->kind : 0, count = entry->size >= 8 ? header->count : 0;
  lib_swap32_array(&kind, 1);
  lib_swap32_array(&count, 1);
  // The kind is tested before lightprofstd_size is called, which asserts that it is 1 or 2.
  if ((kind != 1 && kind != 2) || count < 0 || lightprofstd_size(kind, count) != entry->size) {
    zt_error("cannot import lightprofstd: size %d does not fit kind %d with %d entries", entry->size, kind, count);
    return 0;
  }
  auto* bytes = static_cast<unsigned char*>(entry->data);
  if (kind == 1) {
    lib_swap_layout(bytes, kLightProfStd1Layout);
    // A kind 1 entry is two 32-bit words, hence twice the count.
    lib_swap32_array(bytes + kStd1Header, 2L * count);
    return 1;
  }
  lib_swap_layout(bytes, kLightProfStd2Layout);
  for (int i = 0; i < count; ++i) lib_swap_layout(bytes + kStd2Header + kStd2Entry * i, kLightProfStd2EntryLayout);
  return 1;
}
