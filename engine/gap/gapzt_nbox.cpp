/*
 * Converts scene boxes, whose vertex lines hold indices into a shared vector list, into boxes
 * whose vertex lines hold the floats themselves, and can expand the result again.
 * gapzt_box_to_nbox measures the textures, lays out one line, creates the new record and fills
 * vertices, triangle corners and materials. gapzt_nbox_vertex_layout and
 * gapzt_nbox_vertices_to_points go the other way: the first describes an indexed line, the second
 * writes double triples in that same slot order. Both depend on offset 0 meaning that a component
 * is absent, which works because the position takes the start of the line.
 */
#include <cstring>

#include "gap/gapzt.h"
#include "runtime/mem.h"
#include "scene/dbutil.h"
#include "scene/scnbox.h"
#include "scene/scncall1.h"

namespace {
constexpr std::int32_t kNoVector = -1;

// Dimension (1 to 3) of texture vector j: the largest non-zero component
// any vertex gives it.
int texture_dimension(const SceneBox* box, const std::int32_t* lines, const float* vectors, int j) {
  // A texture that no vertex sets, or whose second and third components are zero throughout, still
  // counts as one-dimensional. Vectors (0.5, 0, 0) and (0.2, 0.7, 0) give 2.
  int dimension = 1;
  for (std::int32_t v = 0; v < box->vertex_lines; ++v) {
    std::int32_t index = lines[std::size_t(v) * box->layout.line_size + box->layout.texture_offset + j];
    if (index == kNoVector) continue;
    const float* t = vectors + 3 * std::size_t(index);
    // Nothing is wider than 3, so the first non-zero third component ends the scan. A 2 is only
    // provisional, since a later vertex may still raise it.
    if (t[2] != 0) return 3;
    if (t[1] != 0) dimension = 2;
  }
  return dimension;
}

// Appends `count` vectors named by `slots` (−1 none), `width` floats each.
float* put_vectors(float* out, const std::int32_t* slots, int count, int width, const float* vectors) {
  // The output moves on for a missing vector too, so the elements after it keep their fixed place
  // in the line.
  for (int e = 0; e < count; ++e, out += width)
    if (slots[e] != kNoVector) std::memcpy(out, vectors + 3 * std::size_t(slots[e]), sizeof(float) * width);
  return out;
}

// Offsets stored in the record are in bytes from its start, hence the step through unsigned char.
std::int32_t* nbox_words(SceneNBox* nbox, std::int32_t offset) {
  return reinterpret_cast<std::int32_t*>(reinterpret_cast<unsigned char*>(nbox) + offset);
}
const std::int32_t* nbox_words(const SceneNBox* nbox, std::int32_t offset) {
  return reinterpret_cast<const std::int32_t*>(reinterpret_cast<const unsigned char*>(nbox) + offset);
}
}  // namespace

Tag gapzt_box_to_nbox(Tag box_tag) {
  auto* box = static_cast<SceneBox*>(zt_db_access(box_tag));
  const BoxVertexContent& l = box->layout;
  const std::int32_t* lines = box_vertex_lines(box);
  const float* vectors = box_vectors(box);
  // Texture counts are held in 8 bits, so 256 entries cover the largest possible count.
  int dims[256];
  for (int j = 0; j < l.texture_count; ++j) dims[j] = texture_dimension(box, lines, vectors, j);
  NBoxVertexInfo info{};
  // Sizes and offsets are in floats. The position fills floats 0 to 2, so the first optional
  // component starts at 3. With a normal and one 2D texture, the normal is at 3, the texture at 6
  // and line_size is 8.
  int size = 3;
  auto place = [&size](std::uint8_t* slot, int floats) {
    *slot = static_cast<std::uint8_t>(size);
    size += floats;
  };
  if (l.normal_offset) place(&info.normal_offset, 3);
  if (l.deriv_offset) place(&info.deriv_offset, 6);
  if (l.deriv2_offset) place(&info.deriv2_offset, 9);
  if (l.motion_offset) place(&info.motion_offset, 3 * l.motion_count);
  int texture_floats = 0;
  // Textures are packed at their own widths, so their block is the sum of dims and not three
  // floats per texture.
  for (int j = 0; j < l.texture_count; ++j) texture_floats += dims[j];
  if (l.texture_offset) place(&info.texture_offset, texture_floats);
  if (l.bump_offset) place(&info.bump_offset, 3 * l.bump_count);
  if (l.user_offset) place(&info.user_offset, 3 * l.user_count);
  info.line_size = static_cast<std::uint16_t>(size);
  // A count without an offset is cleared, because the readers below test the counts of these four
  // groups and not their offsets.
  info.motion_count = l.motion_offset ? l.motion_count : 0;
  info.texture_count = l.texture_offset ? l.texture_count : 0;
  info.bump_count = l.bump_offset ? l.bump_count : 0;
  info.user_count = l.user_offset ? l.user_count : 0;
  std::int32_t triangles = box->primitives;
  Tag tag = 0;
  // The layout must be final here, since the record is created from it. The corner list is given
  // one extra entry for the length stored in front of it.
  auto* nbox = static_cast<SceneNBox*>(zt_scene_create(&tag, SCENE_NBOX, reinterpret_cast<SceneArg>(&info),
                                                       box->vertex_lines, 3 * triangles + 1, triangles, 0, 0, 1,
                                                       triangles));
  auto* header = reinterpret_cast<const std::uint8_t*>(box);
  nbox->box_flags[0] = header[24];
  nbox->box_flags[1] = header[31];
  nbox->label = box->label;
  // The table holds texture_count + 1 offsets, so that the width of texture j is table[j + 1] -
  // table[j]. Widths 2 and 3 starting at float 6 give 6, 8, 11.
  std::int32_t* table = nbox_words(nbox, nbox->table_offset);
  if (info.texture_count) {
    table[0] = info.texture_offset;
    for (int j = 0; j < info.texture_count; ++j) table[j + 1] = table[j] + dims[j];
  }
  if (info.user_count) {
    // The user offsets follow the closing texture entry. Without textures they still start at
    // table[1], as one entry is skipped in either case.
    std::int32_t* users = table + info.texture_count + 1;
    users[0] = info.user_offset;
    for (int j = 0; j < info.user_count; ++j) users[j + 1] = users[j] + 3;
  }
  auto* out = reinterpret_cast<float*>(reinterpret_cast<unsigned char*>(nbox) + kNBoxHeaderSize);
  for (std::int32_t v = 0; v < box->vertex_lines; ++v) {
    const std::int32_t* line = lines + std::size_t(v) * l.line_size;
    float* o = out + std::size_t(v) * info.line_size;
    std::memcpy(o, vectors + 3 * std::size_t(line[0]), sizeof(float) * 3);
    if (l.normal_offset) put_vectors(o + info.normal_offset, line + l.normal_offset, 1, 3, vectors);
    if (l.deriv_offset) put_vectors(o + info.deriv_offset, line + l.deriv_offset, 2, 3, vectors);
    if (l.deriv2_offset) put_vectors(o + info.deriv2_offset, line + l.deriv2_offset, 3, 3, vectors);
    if (l.motion_offset) put_vectors(o + info.motion_offset, line + l.motion_offset, l.motion_count, 3, vectors);
    float* t = o + info.texture_offset;
    // Widths differ per texture, so each call continues from the pointer that the previous one
    // returned.
    for (int j = 0; l.texture_offset && j < l.texture_count; ++j)
      t = put_vectors(t, line + l.texture_offset + j, 1, dims[j], vectors);
    if (l.bump_offset) put_vectors(o + info.bump_offset, line + l.bump_offset, l.bump_count, 3, vectors);
    if (l.user_offset) put_vectors(o + info.user_offset, line + l.user_offset, l.user_count, 3, vectors);
  }
  std::int32_t* indices = nbox_words(nbox, nbox->triangle_offset);
  std::int32_t* materials = nbox_words(nbox, nbox->per_triangle_offset);
  // The first entry is the number of corner indices that follow, so corner c of triangle i is at 1
  // + 3 * i + c.
  indices[0] = 3 * triangles;
  const auto* records = static_cast<const SceneBoxTriangle*>(box_primitives(box));
  for (std::int32_t i = 0; i < triangles; ++i) {
    for (int c = 0; c < 3; ++c) indices[1 + 3 * i + c] = records[i].vertex[c];
    materials[i] = records[i].material;
  }
  // The layout, lines, vectors and triangle records were read through the pinned box, so it is
  // released only after the last copy.
  zt_db_unpin(box_tag);
  zt_scene_edit_end(tag);
  return tag;
}

// Slots are handed out in a fixed order which gapzt_nbox_vertices_to_points repeats when it
// writes, so the two must change together. A normal and two textures give normal 1, textures 2 and
// 3, and line_size 4.
void gapzt_nbox_vertex_layout(BoxVertexContent* out, const SceneNBox* nbox) {
  const NBoxVertexInfo& info = nbox->info;
  *out = {};
  // Slot 0 is the position, which leaves 0 free to mark an absent component.
  std::uint8_t next = 1;
  auto take = [&next](std::uint8_t* slot, std::uint8_t* count, int present, int slots, int how_many) {
    if (!present) return;
    *slot = next;
    if (count != nullptr) *count = static_cast<std::uint8_t>(how_many);
    next = static_cast<std::uint8_t>(next + slots);
  };
  take(&out->normal_offset, nullptr, info.normal_offset, 1, 0);
  take(&out->deriv_offset, nullptr, info.deriv_offset, 2, 0);
  take(&out->deriv2_offset, nullptr, info.deriv2_offset, 3, 0);
  take(&out->motion_offset, &out->motion_count, info.motion_count, info.motion_count, info.motion_count);
  take(&out->texture_offset, &out->texture_count, info.texture_count, info.texture_count, info.texture_count);
  take(&out->bump_offset, &out->bump_count, info.bump_count, info.bump_count, info.bump_count);
  take(&out->user_offset, &out->user_count, info.user_count, info.user_count, info.user_count);
  out->line_size = next;
}

// The slots argument is the stride of a vertex and has to equal the line_size from
// gapzt_nbox_vertex_layout. With a smaller value the triples of one vertex would run into the
// next. With 4 slots, vertex 2 starts at double 24.
void gapzt_nbox_vertices_to_points(int slots, double** points, std::uint32_t** indices, const SceneNBox* nbox) {
  const NBoxVertexInfo& info = nbox->info;
  int vertices = nbox_vertex_count(nbox);
  std::size_t total = std::size_t(vertices) * slots;
  *points = static_cast<double*>(zt_mem_int_allocate("", 0, sizeof(double) * 3 * total));
  *indices = static_cast<std::uint32_t*>(zt_mem_int_allocate("", 0, sizeof(std::uint32_t) * total));
  // Vectors are not shared in the expanded form, so entry i simply names triple i.
  for (std::size_t i = 0; i < total; ++i) (*indices)[i] = static_cast<std::uint32_t>(i);
  const std::int32_t* dims = nbox_words(nbox, nbox->table_offset);
  const auto* lines = reinterpret_cast<const float*>(reinterpret_cast<const unsigned char*>(nbox) + kNBoxHeaderSize);
  for (int v = 0; v < vertices; ++v) {
    const float* line = lines + std::size_t(v) * info.line_size;
    double* out = *points + 3 * std::size_t(v) * slots;
    // The lambda advances out by reference, so successive calls fill adjacent triples.
    auto triples = [&out](const float* from, int count) {
      for (int k = 0; k < 3 * count; ++k) *out++ = from[k];
    };
    triples(line, 1);
    if (info.normal_offset) triples(line + info.normal_offset, 1);
    if (info.deriv_offset) triples(line + info.deriv_offset, 2);
    if (info.deriv2_offset) triples(line + info.deriv2_offset, 3);
    if (info.motion_count) triples(line + info.motion_offset, info.motion_count);
    // A texture takes a whole triple whatever its width: a 2D one writes out[0] and out[1], then
    // out moves on by 3.
    for (int j = 0; j < info.texture_count; ++j, out += 3)
      for (int k = 0; k < dims[j + 1] - dims[j]; ++k) out[k] = line[dims[j] + k];
    if (info.bump_count) triples(line + info.bump_offset, info.bump_count);
    if (info.user_count) triples(line + info.user_offset, info.user_count);
  }
}
