// Vectors and vertices of the scene API: the two pools an object group fills
// before it defines polygons, curves or surfaces, and the routines the group
// conversions use to count vectors by kind, lay out vertex lines and write
// the vector and vertex elements.
#pragma once

#include <cstdint>

#include "runtime/libtree.h"
#include "scene/dbutil.h"
#include "scene/scngeom.h"
#include "scene/zt_api.h"

/// Entries of one vector or vertex-word chunk.
inline constexpr std::uint32_t kApiChunkEntries = 4096;
/// Most motion, user vectors and textures a vertex may carry.
inline constexpr int kApiMaxMotion = 15;
inline constexpr int kApiMaxUsers = 15;
inline constexpr int kApiMaxTextures = 255;

/// Vertex header bits (the counts sit in bits 0-7, 16-23 and 24-27).
enum ApiVertexBits : std::uint32_t {
  API_VERTEX_NORMAL = 0x100,
  API_VERTEX_DERIV = 0x200,
  API_VERTEX_DERIV2 = 0x400,
  API_VERTEX_MOTION = 0x800,
  API_VERTEX_BUMP = 0x1000,
};

/// Vector kind codes, in the fixed kind order of the vector element.
enum ApiVectorKind : std::uint32_t {
  API_KIND_POINT = 1,
  API_KIND_NORMAL = 0x100,
  API_KIND_DERIV = 0x200,
  API_KIND_DERIV2 = 0x400,
  API_KIND_MOTION = 0x800,
  API_KIND_TEXTURE = 0x10,
  API_KIND_BUMP = 0x1000,
  API_KIND_USER = 0xFF0000,
};

/// Index ranges are tracked per kind in this order (first and second
/// derivatives share one range).
enum ApiKindRange : int {
  API_RANGE_POINT,
  API_RANGE_NORMAL,
  API_RANGE_DERIV,
  API_RANGE_MOTION,
  API_RANGE_TEXTURE,
  API_RANGE_BUMP,
  API_RANGE_USER,
  API_RANGE_COUNT
};

struct ApiVectorChunk {
  ApiVectorChunk* next;
  double xyz[kApiChunkEntries][3];
};

struct ApiWordChunk {
  ApiWordChunk* next;
  std::int32_t words[kApiChunkEntries];
};

/// One entry per vector: its kind (0 unreferenced) and its index in the
/// vector element.
struct ApiKindEntry {
  std::uint32_t kind;
  std::uint32_t new_index;
};

/// Vector and vertex staging of the current object group (one per thread).
struct ApiVertexState {
  ApiVectorChunk* vectors;     ///< first chunk
  ApiVectorChunk* last_vectors;
  std::uint32_t vector_count;
  ApiVectorChunk* lookup_chunk;  ///< chunk of the last lookup
  std::int32_t lookup_chunk_number;  ///< its number, -1 none

  ApiWordChunk* words;         ///< first chunk of vertex words
  ApiWordChunk* last_words;
  std::uint32_t word_count;
  std::uint32_t vertex_count;
  std::int32_t* header;        ///< the current vertex's header, or &scratch
  std::int32_t scratch;
  std::int32_t motion_count, texture_count, user_count;  ///< of the current vertex
  std::uint32_t object_flags;  ///< union of the headers, counts as maxima

  std::uint32_t range_min[API_RANGE_COUNT];
  std::uint32_t range_max[API_RANGE_COUNT];
  std::int32_t motion_flag;
  std::int32_t max_motion;
  std::uint8_t texture_3d[kApiMaxTextures];

  std::uint32_t* offsets;      ///< first word of each vertex (api_vertex_offsets)
  std::uint32_t* use;          ///< vertex-use table, or null
  ApiKindEntry* kind_map;      ///< one entry per vector, or null
  BoxVectorSizes sorted;       ///< counts found by api_vectors_sort
  LibTree* vertex_flags;       ///< vertex number -> ApiVertexFlag (duplicates kept)
};

/// A flag recorded for a vertex (subdivision surfaces).
struct ApiVertexFlag {
  std::int32_t code;
  std::int32_t value;
};

/// The calling thread's vector and vertex staging.
ApiVertexState& api_vertex_state();

/// Frees the vectors and the kind map; count 0, kind ranges at their start.
void api_vectors_reset();
/// Frees the vertices and the conversion tables; clears counts, flags,
/// kind ranges and three-dimensional texture marks.
void api_vertices_reset();
/// The same on a given staging (a context being freed).
void api_vectors_free(ApiVertexState& state);
void api_vertices_free(ApiVertexState& state);

/// Records each vertex's first word; with `with_use` also makes a zeroed
/// vertex-use table and the vector kind map.
void api_vertex_offsets(int with_use);

/// 1 when the kinds' index ranges do not follow the fixed kind order
/// without overlap (or, with a kind map, a kind comes back after another).
int api_vectors_overlap();

/// Marks each vector with the kind it is used as and numbers the vectors
/// kind by kind. Result: 1, or 0 after error 107 or 123-130.
int api_vectors_sort();

/// The eight vector counts (total, points, normals, derivatives, motion,
/// textures, bumps, users) into `counts`. Result: 1, or 0 when sorting fails.
int api_vector_counts(BoxVectorSizes* counts);

/// The tag of a new "geovector" element holding the vectors (in the kind
/// map's order when there is one), 0 when there are none. Frees the map.
Tag api_vector_list_create();

/// The vertex layout of the given parts (bumps take two entries per texture).
BoxVertexContent api_vertex_layout(int normals, int derivs, int derivs2, int motion_count, int texture_count, int bumps,
                                   int user_count);

/// The layout of the object flags, and the vertex count of the lines
/// (compacted when a use table exists).
void api_vertex_layout_from_flags(BoxVertexContent* layout, std::uint32_t* vertex_count);

/// Writes one line of `layout.line_size` entries per (used) vertex into
/// `lines`. Result: 1, or 0 after error 107 for a refused vector index.
int api_vertex_list_build(std::int32_t* lines, const BoxVertexContent& layout);

/// Copies the points of control-point list `list` (type 4, or 6 with
/// weights) into `scalars` from `*position` as runs of x, y, z (and w), then,
/// for surface type 1, one run of motion triples per motion step; advances
/// `*position`. Warns 51-55 for per-vertex data control points drop.
struct ztDlist;
void api_control_points_copy(int surface_type, double* scalars, std::uint32_t* position, const ztDlist* list);

/// A vertex's point and its vector index (after api_vertex_offsets); -1 and
/// a zero point for an unknown vertex.
void api_vertex_get_position(std::int32_t vertex, double point[3], std::int32_t* index);
/// A vertex's motion vectors / textures up to the object's motion / texture
/// count, as float triples with their vector indices (-1 and zero when missing).
void api_vertex_get_motion(std::int32_t vertex, float (*vectors)[3], std::int32_t* indices);
void api_vertex_get_textures(std::int32_t vertex, float (*vectors)[3], std::int32_t* indices);
