// The tessellation driver (module GAPZT): its item types, the merging of
// boxes and their flattening into nboxes, bounding boxes of scene objects
// and the small box operations of the uv-patch splitting and the
// displacement bounds.
#pragma once

#include <cstdint>

#include "gap/geozt.h"
#include "scene/dbutil.h"
#include "scene/scnbox.h"

/// Half of an ObjectBox: minimum x, y, z, then maximum x, y, z.
struct Box6 {
  float min[3];
  float max[3];
};

/// Bounding box, then motion box (the box of the motion vectors).
struct ObjectBox {
  Box6 bounds;
  Box6 motion;
};
static_assert(sizeof(ObjectBox) == 12 * sizeof(float));

/// Out: the union of two boxes; `out` may be `a` or `b`. (Also called bbox union.)
void gapzt_box_union(Box6* out, const Box6* a, const Box6* b);

/// Out: the eight corners of `box` ((x0, y0, z0), (x1, y0, z0), (x1, y1, z0),
/// (x0, y1, z0), (x1, y1, z1), (x0, y1, z1), (x0, y0, z1), (x1, y0, z1)),
/// through `matrix` when not null: as vectors by its 3 × 3 part, as points
/// with translation and division by w' unless w' is 0 or 1.
void gapzt_box_corners(float out[8][3], const Box6* box, const float* matrix, int as_vectors);

/// Out: the box of the eight corners of `box` taken through `matrix`.
void gapzt_transform_box(Box6* out, const Box6* box, const float* matrix, int as_vectors);

/// Out: the box of `count` control points of coordinate arrays x, y, z (and
/// w when `rational`: divided in double, then single precision), through the
/// 3 × 3 part of `matrix` when not null (the caller adds the translation);
/// a zero box for no points.
void gapzt_points_box(std::uint32_t count, const double* x, const double* y, const double* z, const double* w,
                      int rational, Box6* out, const float* matrix);

/// Widens `box` by the point `p` (the first point initialises it when
/// `*empty`, which is then cleared).
void gapzt_box_add_point(Box6* box, const float p[3], bool* empty);

// --- Merging boxes (needs the scene's box records) ---

/// A new box holding the vectors, vertices and triangles of every non-zero
/// box tag of `tags` (a VarArray of Tag), in order; the sources are left
/// alone. Result: its tag, 0 when the list holds no box.
Tag gapzt_merge_boxes(const VarArray* tags);
/// Deletes every non-zero box tag of `tags`.
void gapzt_delete_boxes(const VarArray* tags);
/// Fills a merged box from the boxes of `tags`.
void gapzt_merge_box_contents(SceneBox* merged, const VarArray* tags);
/// Copies the vector sections of `box` that its layout uses to `merged`.
void gapzt_copy_box_vectors(SceneBox* box, const int* source_starts, SceneBox* merged,
                            const int* destination_starts);
/// Copies the vertex lines of `box` into the merged layout from `vertex_base`,
/// indices rebased by section, −1 where the box has no entry.
void gapzt_copy_box_vertices(SceneBox* box, const int* source_starts, SceneBox* merged, int vertex_base,
                             const int* destination_starts);

// --- Flattening boxes into nboxes ---

/// A new nbox holding box `box` flattened: vectors inline as floats, index
/// triples and a material per triangle. The box is only read.
Tag gapzt_box_to_nbox(Tag box);
/// Out: the nbox's vertex layout as box slots (one per vector).
void gapzt_nbox_vertex_layout(BoxVertexContent* out, const SceneNBox* nbox);
/// Out: `slots` double triples per vertex of the nbox in the slot order of
/// gapzt_nbox_vertex_layout, and the indices 0, 1, 2, ... (the caller
/// releases both).
void gapzt_nbox_vertices_to_points(int slots, double** points, std::uint32_t** indices, const SceneNBox* nbox);

// --- The item types of the gap module ---

/// Item kinds the gap module registers.
inline constexpr int SCENE_UV_PATCH_LIST = 94;  ///< "uv_patch_list"
inline constexpr int SCENE_TRI_LIST = 95;       ///< "tri_list"

/// Head of a "tri_list" item (also called PolyTriangleSet); the double
/// triples, the groups and the records of both groups follow.
struct TriangleList {
  std::uint32_t records1;          ///< records of the first group
  std::uint32_t records2;          ///< records of the second group
  std::uint32_t groups;            ///< value groups
  std::uint32_t triples;           ///< double triples
  std::uint32_t values_per_group;  ///< in the first of eight bytes, written as a 32-bit value
  std::uint8_t reserved[4];
};
static_assert(sizeof(TriangleList) == 24);

/// One uv patch of a face object ("uv_patch_list").
struct UvPatchList {
  std::int32_t values[2];
  double range[4];
};
static_assert(sizeof(UvPatchList) == 40);

/// Registers the handlers of "tri_list" and "uv_patch_list".
void gapzt_register_item_types();

// --- Boxes of objects by kind (no displacement widening, nothing stored) ---

/// Out: the box of a polygon object's vertex positions and of its motion
/// vectors (a zero box without polygons, vectors or vertex lines). Result: 1.
int gapzt_polygon_object_box(const SceneObject* object, const float* matrix, ObjectBox* out);
/// Out: the box of a box object's stored nbox vertices and motions. Result: 1.
int gapzt_box_object_box(const SceneObject* object, const float* matrix, ObjectBox* out);
/// Out: a placeholder's stored boxes under `matrix`. Result: 1, or 0 with
/// error 80 without a matrix.
int gapzt_placeholder_object_box(const SceneObject* object, const float* matrix, ObjectBox* out);
/// Sets an nbox's bounding box from its vertex positions (none: unchanged).
void gapzt_box_update(Tag nbox);
