// Box, nbox and line box records: sizes, creation, the box check and byte
// swapping.
#include "scene/scnbox.h"

#include <cstring>

#include "runtime/msg.h"
#include "runtime/swap.h"

namespace {

constexpr int kBoxHeaderSize = 128;
// Nineteen errors are reported and the check goes on; the twentieth stops it.
constexpr int kMaxBoxErrors = 19;

// One class of vector references in a vertex line.
struct VectorClass {
  const char* name;
  int offset;   // entry in the vertex line
  int entries;  // entries used (0 absent)
  int low;      // vector index range [low, high)
  int high;
};

// Bytes per primitive. Types other than BOX_IMP_PATCHES are sized as 36-byte triangles.
int primitive_size(int box_type) { return box_type == BOX_IMP_PATCHES ? 4 : 36; }

// The eight classes in BoxVectorSizes order.
void vector_classes(const SceneBox& box, VectorClass classes[8]) {
  // Vector indices run through the whole vector array, not through one section, so each class gets
  // the range of its own section. With 8 points and 4 normals, a normal index must lie in 8..11.
  const BoxVertexContent& l = box.layout;
  const BoxVectorSizes& s = box.sizes;
  const int normals = box_section_base(s, BOX_NORMALS), derivs = box_section_base(s, BOX_DERIVS);
  const int motions = box_section_base(s, BOX_MOTIONS), textures = box_section_base(s, BOX_TEXTURES);
  const int bumps = box_section_base(s, BOX_BUMPS), users = box_section_base(s, BOX_USERS);
  // The point is word 0 of a vertex line. That is why an offset of 0 can mean "absent" for the
  // other classes, which then get no entries and are not checked.
  classes[0] = {"point-in-space", 0, 1, 0, s.points};
  classes[1] = {"normal", l.normal_offset, l.normal_offset ? 1 : 0, normals, normals + s.normals};
  classes[2] = {"derivative", l.deriv_offset, l.deriv_offset ? 2 : 0, derivs, derivs + s.derivs};
  // Second derivatives have no section of their own: they index the same range as first
  // derivatives, but use three entries of the line instead of two.
  classes[3] = {"2nd derivative", l.deriv2_offset, l.deriv2_offset ? 3 : 0, derivs, derivs + s.derivs};
  classes[4] = {"motion", l.motion_offset, l.motion_offset ? 1 : 0, motions, motions + s.motions};
  classes[5] = {"texture", l.texture_offset, l.texture_offset ? l.texture_count : 0, textures, textures + s.textures};
  classes[6] = {"bump basis", l.bump_offset, l.bump_offset ? l.bump_count : 0, bumps, bumps + s.bumps};
  classes[7] = {"user-defined", l.user_offset, l.user_offset ? l.user_count : 0, users, users + s.users};
}

// Error tally shared by the triangle and vertex checks. Loops test `aborted`, so a stop deep in
// one vertex also ends the outer loops.
struct BoxCheck {
  Tag tag;
  int errors;
  bool aborted;
  // Counts an error; after too many the check stops. Result: whether to go on.
  bool count() {
    if (++errors <= kMaxBoxErrors) return true;
    zt_error("box %d: too many errors, aborting", tag);
    aborted = true;
    return false;
  }
};

// Checks the vector references of vertex line `line` of triangle `tri`.
void check_vertex(BoxCheck& check, const SceneBox& box, const VectorClass* classes, int tri, char letter, int line) {
  const std::int32_t* lines = box_vertex_lines(const_cast<SceneBox*>(&box));
  const int size = box.layout.line_size;
  // The line number is tested before it is used to index the vertex lines. A bad one counts as a
  // single error, and none of its vector references are read.
  if (line < 0 || line >= box.vertex_lines) {
    zt_error("box %#x tri %d.%c: vertex line %d out of range, expected 0..%d", check.tag, tri, letter, line,
             box.vertex_lines - 1);
    check.count();
    return;
  }
  for (int c = 0; c < 8 && !check.aborted; ++c) {
    for (int e = 0; e < classes[c].entries; ++e) {
      const int index = lines[line * size + classes[c].offset + e];
      // An index of -1 is accepted in each class without a range check.
      if (index == -1 || (index >= classes[c].low && index < classes[c].high)) continue;
      zt_error("box %#x tri %d.%c: vertex %d has %s vector %d out of range: vec index %d, expected %d..%d", check.tag,
               tri, letter, line, classes[c].name, e, index, classes[c].low, classes[c].high - 1);
      if (!check.count()) return;
    }
  }
}

void check_triangles(BoxCheck& check, const SceneBox& box) {
  VectorClass classes[8];
  vector_classes(box, classes);
  auto* triangles = static_cast<const SceneBoxTriangle*>(box_primitives(const_cast<SceneBox*>(&box)));
  for (int t = 0; t < box.primitives && !check.aborted; ++t) {
    const std::int32_t* v = triangles[t].vertex;
    // A triangle that repeats a vertex line counts as one error, and its vertices are still
    // checked afterwards.
    if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) {
      zt_error("box %d tri %d: non-unique vertex indices %d %d %d", check.tag, t, v[0], v[1], v[2]);
      if (!check.count()) return;
    }
    for (int k = 0; k < 3 && !check.aborted; ++k)
      check_vertex(check, box, classes, t, static_cast<char>('a' + k), v[k]);
  }
}

// The box that `tag` names, or null for a new one.
const SceneBox* existing_box(Tag tag) {
  if (!tag) return nullptr;
  DbEntry* entry = db_entry_resolved(tag);
  // An item smaller than the box header is treated like a missing one, so callers can read the
  // header fields of a non-null result.
  return entry && entry->size >= kBoxHeaderSize ? static_cast<const SceneBox*>(entry->data) : nullptr;
}

void* make_box(Tag* tag, const SceneArgs& args) {
  auto* sizes = reinterpret_cast<const BoxVectorSizes*>(args.a);
  auto* layout = reinterpret_cast<const BoxVertexContent*>(args.b);
  const int lines = static_cast<int>(args.c), primitives = static_cast<int>(args.d), type = static_cast<int>(args.e);
  // A resize may leave out the sizes or the layout; the missing value then comes from the existing
  // box. Both numbers are copied out before scene_make_or_resize, and `old` is not used after it.
  const SceneBox* old = existing_box(*tag);
  const int total = sizes ? sizes->total : old ? old->sizes.total : 0;
  const int line_size = layout ? layout->line_size : old ? old->layout.line_size : 0;
  auto* box = static_cast<SceneBox*>(
      scene_make_or_resize(tag, SCENE_BOX, static_cast<int>(box_size(total, line_size, lines, primitives, type))));
  if (!box) return nullptr;
  // Only the header is written here. The sections are located from these fields, so a new vector
  // total or line size also changes where the vertex lines or primitives begin.
  box->box_type = type;
  box->vertex_lines = lines;
  box->primitives = primitives;
  if (sizes) box->sizes = *sizes;
  if (layout) box->layout = *layout;
  return box;
}

// The vertex info given, or the existing nbox's for a resize without one.
NBoxVertexInfo nbox_info(Tag tag, const NBoxVertexInfo* info) {
  // The info is returned by value, so make_nbox can still use it after the item has been resized.
  // With no info and no usable item, the result is zeroed.
  if (info) return *info;
  DbEntry* entry = tag ? db_entry_resolved(tag) : nullptr;
  if (!entry || entry->size < kNBoxHeaderSize) return NBoxVertexInfo{};
  return static_cast<const SceneNBox*>(entry->data)->info;
}

void* make_nbox(Tag* tag, const SceneArgs& args) {
  const NBoxVertexInfo use = nbox_info(*tag, reinterpret_cast<const NBoxVertexInfo*>(args.a));
  const int line_size = use.line_size;
  const int vertices = static_cast<int>(args.b), tri_entries = static_cast<int>(args.c);
  const int per_tri = static_cast<int>(args.d), last = static_cast<int>(args.f);
  // One table holds texture_count + 1 words and user_count + 1 words, so it takes two words even
  // when both counts are 0.
  const int table = use.texture_count + 1 + use.user_count + 1;
  const int size = kNBoxHeaderSize + 4 * (vertices * line_size + tri_entries + per_tri + table + last);
  auto* nbox = static_cast<SceneNBox*>(scene_make_or_resize(tag, SCENE_NBOX, size));
  if (!nbox) return nullptr;
  nbox->info = use;
  nbox->third_value = static_cast<std::int32_t>(args.g);
  nbox->fifth_value = static_cast<std::int32_t>(args.e);
  nbox->last_count = last;
  nbox->triangles = static_cast<std::int32_t>(args.h);
  // The sections follow one another in the order vertices, triangles, per-triangle data, table,
  // last; each offset is the previous one plus that section's bytes. The order must agree with the
  // sum in `size`. Four vertices of 3 words put the triangles 48 bytes after the header.
  nbox->triangle_offset = kNBoxHeaderSize + 4 * vertices * line_size;
  nbox->per_triangle_offset = nbox->triangle_offset + 4 * tri_entries;
  nbox->table_offset = nbox->per_triangle_offset + 4 * per_tri;
  nbox->last_offset = nbox->table_offset + 4 * table;
  // The first word of the triangle section holds the number of vertex indices, three per triangle:
  // 2 triangles store 6. It is skipped when the section has no entries, because that offset then
  // belongs to the next section.
  if (tri_entries > 0) {
    auto* bytes = reinterpret_cast<unsigned char*>(nbox);
    const std::int32_t indices = 3 * nbox->triangles;
    std::memcpy(bytes + nbox->triangle_offset, &indices, sizeof indices);
  }
  return nbox;
}

void* make_linebox(Tag* tag, const SceneArgs& args) {
  const int a = static_cast<int>(args.a), b = static_cast<int>(args.b), c = static_cast<int>(args.c);
  // With a = 2, b = 3 and c = 1 the item takes 64 + 24 + 12 + 12 = 112 bytes. Only a is stored; b
  // and c affect just the size.
  auto* box = static_cast<SceneLineBox*>(scene_make_or_resize(tag, SCENE_LINEBOX, 64 + 12 * a + 4 * b + 12 * c));
  if (box) {
    box->count_a = a;
    box->zero = 0;
  }
  return box;
}

}  // namespace

// Adds up the counts of the sections before `kind`, so the enum values must follow the order of
// this array. With 8 points and 4 normals, the third section starts at vector 12.
int box_section_base(const BoxVectorSizes& sizes, BoxSection kind) {
  const std::int32_t counts[7] = {sizes.points,   sizes.normals, sizes.derivs, sizes.motions,
                                  sizes.textures, sizes.bumps,   sizes.users};
  int base = 0;
  for (int k = 0; k < kind; ++k) base += counts[k];
  return base;
}

// Ten vectors, 4 vertex lines of 2 words and 2 triangles take 128 + 120 + 32 + 72 = 352 bytes.
long box_size(long total_vectors, long line_size, long vertex_lines, long primitives, int box_type) {
  return kBoxHeaderSize + 12 * total_vectors + 4 * line_size * vertex_lines + primitive_size(box_type) * primitives;
}

float* box_vectors(SceneBox* box) {
  return reinterpret_cast<float*>(reinterpret_cast<unsigned char*>(box) + kBoxHeaderSize);
}

std::int32_t* box_vertex_lines(SceneBox* box) {
  // Vectors are three floats each, so the lines start 3 * total floats after the first vector. The
  // header's total must be set and in native byte order before this is called.
  return reinterpret_cast<std::int32_t*>(box_vectors(box) + 3 * box->sizes.total);
}

// The sum counts 32-bit words, not bytes, because the base is an int32 pointer.
void* box_primitives(SceneBox* box) { return box_vertex_lines(box) + box->layout.line_size * box->vertex_lines; }

int nbox_vertex_count(const SceneNBox* nbox) {
  // Undoes the triangle_offset formula of make_nbox, with 23 as the header's size in words; it
  // must stay equal to kNBoxHeaderSize / 4. An offset of 140 bytes is 35 words, and (35 - 23) / 3
  // gives 4 vertices. A line size of 0 gives 0 instead of a division by zero.
  return nbox->info.line_size ? (nbox->triangle_offset / 4 - 23) / nbox->info.line_size : 0;
}

void* scene_create_box(Tag* tag, const SceneArgs& args) { return make_box(tag, args); }

void* scene_grow_box(Tag tag, const SceneArgs& args) { return make_box(&tag, args); }

int scene_check_box(Tag tag, int size, void* data, void*) {
  auto* box = static_cast<const SceneBox*>(data);
  // For an item too short to hold the header, the expected size is the bare header, so the
  // comparison fails without reading a count.
  const long expected = size < kBoxHeaderSize ? kBoxHeaderSize
                                              : box_size(box->sizes.total, box->layout.line_size, box->vertex_lines,
                                                         box->primitives, box->box_type);
  // Negative counts are tested separately because they can cancel out in the sum: -9 lines of 1
  // word and 1 triangle give -36 + 36, which matches an item of 128 bytes.
  if (size != expected || box->sizes.total < 0 || box->vertex_lines < 0 || box->primitives < 0) {
    zt_error("box %d: wrong db item size %d, expected %ld", tag, size, expected);
    return 0;
  }
  BoxCheck check{tag, 0, false};
  // The layout is checked before the triangles, because check_vertex uses its offsets and line
  // size to index the vertex lines.
  if (!scene_check_vertex_layout(tag, &box->layout, &box->sizes)) return 0;
  // Primitives of implicit patches are 4 bytes: only triangles are read.
  if (box->box_type == BOX_TRIANGLES) check_triangles(check, *box);
  return check.errors == 0;
}

int scene_import_box(DbEntry* entry, int swap) {
  if (!swap) return 1;
  auto* box = static_cast<SceneBox*>(entry->data);
  if (!lib_swap_layout_len(box, static_cast<std::size_t>(entry->size), kBoxHeaderLayout)) {
    zt_error("cannot import box: size %d is below the header", entry->size);
    return 0;
  }
  // The header is in native order from here on, so the counts can be read. Vectors and vertex
  // lines are adjacent and made of 32-bit words, so one count covers both.
  const long words = 3L * box->sizes.total + static_cast<long>(box->layout.line_size) * box->vertex_lines;
  const long needed = kBoxHeaderSize + 4 * words + static_cast<long>(primitive_size(box->box_type)) * box->primitives;
  // The counts must account for the exact item size before anything past the header is swapped;
  // otherwise the swaps could run beyond the item.
  if (box->sizes.total < 0 || box->vertex_lines < 0 || box->primitives < 0 || needed != entry->size) {
    zt_error("cannot import box: its counts need %ld bytes, it has %d", needed, entry->size);
    return 0;
  }
  lib_swap32_array(box_vectors(box), words);
  // Boxes of other types can be imported only when no swap is needed. This return comes after the
  // header, vectors and lines have been swapped.
  if (box->box_type != BOX_TRIANGLES) {
    zt_nerror(1, "scn_import_box cannot swap ztAlgebraics");
    return 0;
  }
  auto* triangles = static_cast<SceneBoxTriangle*>(box_primitives(box));
  for (int t = 0; t < box->primitives; ++t) lib_swap_layout(&triangles[t], kBoxTriangleLayout);
  return 1;
}

void* scene_create_nbox(Tag* tag, const SceneArgs& args) { return make_nbox(tag, args); }

void* scene_grow_nbox(Tag tag, const SceneArgs& args) { return make_nbox(&tag, args); }

int scene_import_nbox(DbEntry* entry, int swap) {
  if (!swap) return 1;
  const std::size_t covered = lib_swap_layout_size(kNBoxHeaderLayout);
  if (!lib_swap_layout_len(entry->data, static_cast<std::size_t>(entry->size), kNBoxHeaderLayout)) {
    zt_error("cannot import nbox: size %d is below the header", entry->size);
    return 0;
  }
  // Sections after the header are sized in 4-byte words by make_nbox, so they are swapped as one
  // array. The length test above comes first because the subtraction is unsigned and would wrap
  // for a short item.
  lib_swap32_array(static_cast<unsigned char*>(entry->data) + covered,
                   static_cast<long>((static_cast<std::size_t>(entry->size) - covered) / 4));
  return 1;
}

void* scene_create_linebox(Tag* tag, const SceneArgs& args) { return make_linebox(tag, args); }

void* scene_grow_linebox(Tag tag, const SceneArgs& args) { return make_linebox(&tag, args); }
