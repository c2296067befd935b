#include <algorithm>
#include <cstring>

#include "gap/gapzt.h"
#include "scene/dbutil.h"
#include "scene/scnbox.h"
#include "scene/scncall1.h"

namespace {
constexpr std::int32_t kNoVector = -1;
constexpr int kSections = 7;

// One slot kind of a vertex line: where it starts in the line, how many
// entries it has, and which vector section its entries index.
struct SlotKind {
  int offset;
  int count;
  BoxSection section;
};

// The slot kinds of a layout in line order; absent kinds have count 0.
int slot_kinds(const BoxVertexContent& l, SlotKind out[8]) {
  out[0] = {0, 1, BOX_POINTS};
  out[1] = {l.normal_offset, l.normal_offset ? 1 : 0, BOX_NORMALS};
  out[2] = {l.deriv_offset, l.deriv_offset ? 2 : 0, BOX_DERIVS};
  out[3] = {l.deriv2_offset, l.deriv2_offset ? 3 : 0, BOX_DERIVS};
  out[4] = {l.motion_offset, l.motion_offset ? l.motion_count : 0, BOX_MOTIONS};
  out[5] = {l.texture_offset, l.texture_offset ? l.texture_count : 0, BOX_TEXTURES};
  out[6] = {l.bump_offset, l.bump_offset ? l.bump_count : 0, BOX_BUMPS};
  out[7] = {l.user_offset, l.user_offset ? l.user_count : 0, BOX_USERS};
  return 8;
}

void section_starts(const BoxVectorSizes& sizes, int starts[kSections]) {
  for (int k = 0; k < kSections; ++k) starts[k] = box_section_base(sizes, static_cast<BoxSection>(k));
}

std::int32_t* section_count(BoxVectorSizes* sizes, int k) { return &sizes->points + k; }
std::int32_t section_count(const BoxVectorSizes& sizes, int k) { return (&sizes.points)[k]; }

// The layout holding every kind any box has, with the largest counts.
void unite_layouts(BoxVertexContent* merged, const BoxVertexContent& l) {
  if (l.normal_offset) merged->normal_offset = 1;
  if (l.deriv_offset) merged->deriv_offset = 1;
  if (l.deriv2_offset) merged->deriv2_offset = 1;
  if (l.motion_offset) merged->motion_count = std::max(merged->motion_count, l.motion_count);
  if (l.texture_offset) merged->texture_count = std::max(merged->texture_count, l.texture_count);
  if (l.bump_offset) merged->bump_count = std::max(merged->bump_count, l.bump_count);
  if (l.user_offset) merged->user_count = std::max(merged->user_count, l.user_count);
}

// Slots in the order point, normal, derivatives (2), second derivatives
// (3), motions, textures, bumps, users.
void assign_slots(BoxVertexContent* l) {
  std::uint8_t next = 1;
  auto take = [&next](std::uint8_t* offset, int count) {
    *offset = count > 0 ? next : 0;
    next = static_cast<std::uint8_t>(next + count);
  };
  take(&l->normal_offset, l->normal_offset ? 1 : 0);
  take(&l->deriv_offset, l->deriv_offset ? 2 : 0);
  take(&l->deriv2_offset, l->deriv2_offset ? 3 : 0);
  take(&l->motion_offset, l->motion_count);
  take(&l->texture_offset, l->texture_count);
  take(&l->bump_offset, l->bump_count);
  take(&l->user_offset, l->user_count);
  l->line_size = next;
}

void merge_bbox(float into[6], const float box[6]) {
  for (int c = 0; c < 3; ++c) {
    into[c] = std::min(into[c], box[c]);
    into[3 + c] = std::max(into[3 + c], box[3 + c]);
  }
}
}  // namespace

void gapzt_copy_box_vectors(SceneBox* box, const int* source_starts, SceneBox* merged,
                            const int* destination_starts) {
  const BoxVertexContent& l = box->layout;
  const bool copy[kSections] = {true, l.normal_offset != 0, l.deriv_offset != 0 || l.deriv2_offset != 0,
                                l.motion_offset != 0, l.texture_offset != 0, l.bump_offset != 0, l.user_offset != 0};
  const float* from = box_vectors(box);
  float* to = box_vectors(merged);
  for (int k = 0; k < kSections; ++k)
    if (copy[k])
      std::memcpy(to + 3 * std::size_t(destination_starts[k]), from + 3 * std::size_t(source_starts[k]),
                  sizeof(float) * 3 * section_count(box->sizes, k));
}

void gapzt_copy_box_vertices(SceneBox* box, const int* source_starts, SceneBox* merged, int vertex_base,
                             const int* destination_starts) {
  SlotKind own[8], wanted[8];
  slot_kinds(box->layout, own);
  slot_kinds(merged->layout, wanted);
  const std::int32_t* from = box_vertex_lines(box);
  std::int32_t* to = box_vertex_lines(merged) + std::size_t(vertex_base) * merged->layout.line_size;
  for (std::int32_t v = 0; v < box->vertex_lines; ++v) {
    const std::int32_t* line = from + std::size_t(v) * box->layout.line_size;
    std::int32_t* out = to + std::size_t(v) * merged->layout.line_size;
    for (int s = 0; s < 8; ++s) {
      for (int e = 0; e < wanted[s].count; ++e) {
        std::int32_t index = e < own[s].count ? line[own[s].offset + e] : kNoVector;
        int k = wanted[s].section;
        out[wanted[s].offset + e] =
            index == kNoVector ? kNoVector : index - source_starts[k] + destination_starts[k];
      }
    }
  }
}

void gapzt_merge_box_contents(SceneBox* merged, const VarArray* tags) {
  int destination[kSections];
  section_starts(merged->sizes, destination);
  int vertex_base = 0, triangle_base = 0;
  auto* merged_triangles = static_cast<SceneBoxTriangle*>(box_primitives(merged));
  for (std::uint32_t i = 0; i < tags->num; ++i) {
    Tag tag = *geozt_vararray_at<Tag>(tags, i);
    if (tag == 0) continue;
    auto* box = static_cast<SceneBox*>(zt_db_access(tag));
    int source[kSections];
    section_starts(box->sizes, source);
    gapzt_copy_box_vectors(box, source, merged, destination);
    gapzt_copy_box_vertices(box, source, merged, vertex_base, destination);
    const auto* triangles = static_cast<const SceneBoxTriangle*>(box_primitives(box));
    for (std::int32_t t = 0; t < box->primitives; ++t) {
      SceneBoxTriangle triangle = triangles[t];
      for (std::int32_t& v : triangle.vertex) v += vertex_base;
      merged_triangles[triangle_base + t] = triangle;
    }
    for (int k = 0; k < kSections; ++k) destination[k] += section_count(box->sizes, k);
    vertex_base += box->vertex_lines;
    triangle_base += box->primitives;
    zt_db_unpin(tag);
  }
}

Tag gapzt_merge_boxes(const VarArray* tags) {
  Tag first = 0;
  for (std::uint32_t i = 0; i < tags->num && first == 0; ++i) first = *geozt_vararray_at<Tag>(tags, i);
  if (first == 0) return 0;
  BoxVectorSizes sizes{};
  BoxVertexContent layout{};
  std::int32_t vertices = 0, triangles = 0;
  float bbox[6];
  auto* head = static_cast<SceneBox*>(zt_db_access(first));
  std::memcpy(bbox, head->bbox, sizeof bbox);
  zt_db_unpin(first);
  for (std::uint32_t i = 0; i < tags->num; ++i) {
    Tag tag = *geozt_vararray_at<Tag>(tags, i);
    if (tag == 0) continue;
    auto* box = static_cast<SceneBox*>(zt_db_access(tag));
    sizes.total += box->sizes.total;
    for (int k = 0; k < kSections; ++k) *section_count(&sizes, k) += section_count(box->sizes, k);
    vertices += box->vertex_lines;
    triangles += box->primitives;
    unite_layouts(&layout, box->layout);
    merge_bbox(bbox, box->bbox);
    zt_db_unpin(tag);
  }
  assign_slots(&layout);
  head = static_cast<SceneBox*>(zt_db_access(first));
  Tag tag = 0;
  auto* merged = static_cast<SceneBox*>(zt_scene_create(&tag, SCENE_BOX, reinterpret_cast<SceneArg>(&sizes),
                                                        reinterpret_cast<SceneArg>(&layout), vertices, triangles,
                                                        head->box_type));
  *merged = *head;
  zt_db_unpin(first);
  merged->layout = layout;
  merged->sizes = sizes;
  merged->vertex_lines = vertices;
  merged->primitives = triangles;
  std::memcpy(merged->bbox, bbox, sizeof bbox);
  merged->reference = 0;
  gapzt_merge_box_contents(merged, tags);
  zt_scene_edit_end(tag);
  return tag;
}

void gapzt_delete_boxes(const VarArray* tags) {
  for (std::uint32_t i = 0; i < tags->num; ++i) {
    Tag tag = *geozt_vararray_at<Tag>(tags, i);
    if (tag != 0) zt_scene_delete(tag);
  }
}
