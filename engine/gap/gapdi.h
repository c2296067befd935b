// Displacement set-up (module GAPDI): the prepared displacement shader of a
// material and its choice per face, polygon or triangle, the record that
// holds a displaced face's new vertices, and the meshes of its displaced
// patches.
#pragma once

#include <cstdint>

#include "gap/gapte.h"
#include "gap/geozt.h"
#include "scene/scnelem.h"
#include "scene/zt_phen.h"

struct ztFace;

/// Records per block of the displacement pools.
inline constexpr std::uint32_t kDisplaceBlock = 2048;

/// The new vertices of one displaced face and the shader to call for them.
/// The face approximation zeroes it; shader 0 means no displacement.
struct DisplaceOutput {
  BlockPool points;     ///< DisplacedPoint records
  BlockPool vertices;   ///< LoopVertex records
  ShaderState* state;   ///< the thread's shading state handed to the shader
  Tag shader;           ///< the prepared displacement-shader instance, 0 for none
  std::int32_t tagged;  ///< the object's material values index the instance's materials
};

/// The last material value and material a run of primitives resolved, with
/// the state and shader prepared for it. Start with last_value −1.
struct DisplaceMaterialCache {
  std::int32_t last_value;
  Tag last_tag;
  ShaderState* state;
  Tag shader;
};

struct DisplaceMeshEdge;
struct DisplaceMeshTriangle;

/// A vertex of a displaced patch's mesh. The payload belongs to the polygon
/// roads; the surface road uses the LoopVertex and the two edges.
struct DisplaceMeshVertex {
  std::int32_t index;        ///< polygon roads: output vertex number
  std::int32_t line;         ///< polygon roads: vertex line it came from
  DisplacedPoint point;      ///< polygon roads: displaced position and motion
  LoopVertex* vertex;        ///< surface road: the parameter-space vertex
  DisplaceMeshEdge* in;      ///< the edge ending at the vertex
  DisplaceMeshEdge* out;     ///< the edge starting there
};

/// An edge of a displaced patch's mesh. The triangle on the second side
/// runs it from start to end; either side may be null at a border.
struct DisplaceMeshEdge {
  DisplaceMeshVertex* start;
  DisplaceMeshVertex* end;
  DisplaceMeshTriangle* first_side;
  DisplaceMeshTriangle* second_side;
  DisplaceMeshEdge* prev;  ///< selection list of the subdivision, null when not listed
  DisplaceMeshEdge* next;
};

/// A triangle of a displaced patch's mesh: edge k joins corner k to k + 1.
struct DisplaceMeshTriangle {
  DisplaceMeshEdge* edge[3];
  std::int32_t split_count;  ///< split edges while subdividing; −1 collapsed
  std::int32_t material;     ///< material value
};

/// The mesh of one displaced patch: three pools of its records.
struct DisplacePatchMesh {
  BlockPool vertices;   ///< DisplaceMeshVertex
  BlockPool edges;      ///< DisplaceMeshEdge
  BlockPool triangles;  ///< DisplaceMeshTriangle
};

/// A triangle's split count when displacement collapsed it.
inline constexpr std::int32_t kCollapsedTriangle = -1;

/// The material of a face, polygon or triangle with material value `value`
/// of `object` under `instance`: `value` itself when it is a material tag
/// of its own (non-zero, the object not tagged, the instance not
/// overriding); else the instance's material array entry `value` when the
/// object is tagged and it lies in the array, else entry 0; or the
/// instance's single material. `instance` must be pinned.
Tag gapdi_resolve_material(Tag value, int tagged, const SceneInstance* instance);

/// Prepares the displacement shader of `material` into `output` (shader
/// and state). Out `record`: the material record (null for material 0,
/// displacement off, no material, or a failed instance reference); the
/// output's shader stays 0 unless the material has a displacement shader.
void gapdi_prepare_displace_shader(const SceneMaterial** record, DisplaceOutput* output, Tag material);

/// Resolves `value` through the current instance and leaves the output's
/// state and shader prepared for its material; `cache` (in/out) saves
/// looking up repeated values and materials.
void gapdi_select_displace_shader(DisplaceOutput* output, std::int32_t value, DisplaceMaterialCache* cache);

/// Out: an empty list (VarArray of DisplacePatchMesh).
void gapdi_new_patch_meshes(VarArray** list);

/// The same, and gives `output` its two empty pools.
void gapdi_new_fine_patch_meshes(VarArray** list, DisplaceOutput* output);

/// Frees every entry's pools, the entries and the list; null is skipped.
void gapdi_free_patch_meshes(VarArray** list);
void gapdi_free_fine_patch_meshes(VarArray** list);

/// Gives the entry its pools with room for 3n vertices, 3n edges and n
/// triangles.
void gapdi_init_patch_mesh(std::uint32_t n, DisplacePatchMesh* entry);

/// Frees the entry's three pools.
void gapdi_free_patch_mesh(DisplacePatchMesh* entry);

/// Gives `output` its pools unless it has them and makes room in each for
/// as many records as the entry has vertices.
void gapdi_reserve_displace_output(const DisplacePatchMesh* entry, DisplaceOutput* output);

/// Unlinks and returns the listed edge joining a and b (either way) from
/// the list at `head` (in/out); null when none. Its own links stay.
DisplaceMeshEdge* gapdi_unlink_edge(DisplaceMeshEdge** head, const DisplaceMeshVertex* a,
                                    const DisplaceMeshVertex* b);

/// Collapses the triangles of the list's last entry that have a border
/// edge whose displaced ends met (the end joins the start's representative)
/// and, unless the face's vertices carry texture vectors, marks the used
/// vertices again.
void gapdi_finish_patch(VarArray* list, const ztFace* face);

/// Marks used (LV_USED | LV_REFERENCED) exactly the representatives of the
/// corners of the entry's triangles that are not collapsed; each corner
/// then names its representative.
void gapdi_mark_used_vertices(DisplacePatchMesh* entry);
