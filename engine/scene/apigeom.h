// Geometry staging of the scene API: the object being defined, its finished
// groups, the open group's polygons, pending approximations
// and vertex pools. One record per thread, held by the thread's ApiContext
// and made on the first geometry call.
#pragma once

#include <cstdint>

#include "scene/apiint.h"
#include "scene/apivertex.h"
#include "scene/scngeom.h"

/// A finished group of the object: its element (object or merge group).
struct ApiGroupNode {
  ApiGroupNode* next;
  Tag tag;
};

/// An approximation waiting for the group's approximation list.
struct ApiApproxNode {
  ApiApproxNode* next;
  ApproxRecord approx;
  ApproxRecord* target;  ///< the staged record that will refer to its entry
};

/// A merge-group connection given by names (taken over).
struct ApiConnection {
  ApiConnection* next;
  char* surface[2];
  char* curve[2];
  double range[2][2];
};

/// Kind flags of an object group.
enum ApiGroupKind : std::uint32_t {
  API_GROUP_POLYGONS = 1,
  API_GROUP_SURFACES = 2,
  API_GROUP_SPACECURVES = 4,
};

/// One chunk of 4096 index words or polygon records.
struct ApiIndexChunk {
  ApiIndexChunk* next;
  std::int32_t words[kApiChunkEntries];
};
struct ApiPolygonChunk {
  ApiPolygonChunk* next;
  ScenePolygon records[kApiChunkEntries];
};

/// Polygons of the open group.
struct ApiPolygonState {
  ApiIndexChunk *indices, *last_indices;
  ApiPolygonChunk *polygons, *last_polygons;
  std::uint32_t index_count, polygon_count;
  ScenePolygon* current;         ///< the polygon being defined, or null
  std::int32_t* counter;         ///< its current loop's vertex counter, or null
  std::int32_t label_pending;
  ApproxRecord approx;
  std::int32_t approx_given;
};

/// A named basis of the object: its index in the basis list, rational flag
/// and degree.
struct ApiBasisName {
  char* name;
  std::int32_t index;
  std::int32_t rational;
  std::int16_t degree;
};

/// A curve definition, or one more reference to it (a copy sharing its lists).
struct ApiCurveDef {
  std::uint8_t used, has_copies, is_copy;
  SceneCurve curve;
  ztDlist* params;    ///< type 2: the knots
  ztDlist* points;    ///< type 4 or 6 (with weights): vertex references
  ztDlist* specials;  ///< type 4: pairs of parameter vertex, space vertex (-1 none); or null
  char* name;
  std::int32_t surface_index;
  std::int32_t curve_index;
  ApiCurveDef* next;  ///< the next copy of the same curve
};

/// A control-point reference of a rational list (type 6 entry).
struct ApiWeightedRef {
  std::int32_t vertex;
  std::int32_t unused;
  double weight;
};

/// Bases of the object and curves of the open group.
struct ApiCurveState {
  ApiHash* bases;       ///< name -> ApiBasisName
  Tag basis_list;
  std::int32_t basis_takes;
  ApiHash* curves;      ///< name -> ApiCurveDef
  ApiCurveDef* current;
  ztDlist* refs;        ///< the vertex-reference list being filled
};

/// A space curve being staged: its element record, then its curves.
struct ApiSpaceCurve {
  SceneSpaceCurve record;
  ztDlist* curves;  ///< type 5: ApiCurveDef pointers
  char* name;
};

/// Space curves of the open group.
struct ApiSpaceCurveState {
  ApiHash* names;  ///< name -> ApiSpaceCurve (ended ones)
  ApiSpaceCurve* current;
  std::int32_t duplicate;  ///< the current definition will not be stored
  std::uint32_t curve_total, specpoint_total, scalar_total;
  std::int32_t view_dependent;
};

/// A texture surface of a surface being staged.
struct ApiTextureDef {
  SceneSurface surface;
  ztDlist *u_params, *v_params, *points;
  ApiTextureDef* next;
};

/// A free-form surface being staged: its face and surface records, lists,
/// texture chain and the totals taken at its end.
struct ApiSurfaceDef {
  ztFace face;
  SceneSurface surface;
  ztDlist *u_params, *v_params, *points;
  ztDlist* curves;    ///< type 5: ApiCurveDef pointers
  ztDlist* specials;  ///< type 4: parameter vertex, space vertex pairs
  char* name;
  std::uint32_t surfaces_in_face, scalar_total, curve_count, curve_scalar_total, specpoint_count;
  ApiTextureDef* textures;
  std::int32_t derivs, derivs2;
};

/// Surfaces of the open group.
struct ApiSurfaceState {
  ApiHash* names;  ///< name -> ApiSurfaceDef (ended ones)
  ApiSurfaceDef* current;
  std::int32_t vector_texture;
};

/// The object being defined.
struct ApiObjectState {
  SceneObject staging;
  char* name;
  float matrix[16];
  std::int32_t has_matrix;
  std::int32_t open;             ///< between object begin and end
  std::int32_t auto_instance;    ///< objects get an instance of their own
  Tag auto_group;                ///< the group such instances join
  ApiGroupNode *groups, *last_group;
  std::int32_t group_count;
  std::int32_t group_open;
  double merge_epsilon;
  ApiConnection *connections, *last_connection;
  std::int32_t connection_count;
  std::uint32_t kind_flags;
  std::int32_t view_dependent_approx, fine_approx;
  ApiApproxNode *approx_nodes, *last_approx_node;
  std::int32_t approx_count;
};

struct ApiGeometry {
  ApiObjectState object;
  ApiPolygonState poly;
  ApiCurveState curve;
  ApiSpaceCurveState spacecurve;
  ApiSurfaceState surface;
  ApiVertexState vertex;
};

/// The value staged under `name` in `hash`, or null (also for a null hash or name).
inline void* api_staged_find(const ApiHash* hash, const char* name) {
  return hash && name ? api_hash_find(hash, name) : nullptr;
}

/// The chunk of a chain (each a link, then kApiChunkEntries entries) that
/// entry number `count` goes to; a new zeroed chunk is linked on when
/// `count` starts one.
template <typename Chunk>
Chunk* api_chunk_for(Chunk** first, Chunk** last, std::uint32_t count) {
  if (count % kApiChunkEntries == 0) {
    auto* chunk = static_cast<Chunk*>(api_alloc(sizeof(Chunk)));
    if (*last) (*last)->next = chunk;
    else *first = chunk;
    *last = chunk;
  }
  return *last;
}

/// Frees a chunk chain.
template <typename Chunk>
void api_chunks_free(Chunk** first, Chunk** last) {
  for (Chunk* chunk = *first; chunk;) {
    Chunk* next = chunk->next;
    api_free(chunk);
    chunk = next;
  }
  *first = *last = nullptr;
}

/// The calling thread's geometry staging (made on first use).
ApiGeometry* api_geometry();
/// Frees the staging of a context that ends.
void api_geometry_free(ApiContext* context);

// ---- approximations (apiapprox) -----------------------------------------------------

/// Clears the view flags of methods 0, 1 and 8, which are never view-dependent.
void api_approx_clear_view(ApproxRecord* approx);
/// Normalises a surface or polygon approximation, repairing with errors 168 and 208.
void api_approx_check(ApproxRecord* approx);
/// Stores `approx` into `target`: outright for equal kinds, else through the
/// pending list with `target` becoming a list reference (method 9).
void api_approx_assign(ApproxRecord* target, const ApproxRecord* approx);
/// Makes the pending approximations the object's "approxlist" element
/// (tag 0 when none) and patches the targets' list indices.
void api_approx_list_build(SceneObject* object);
/// Drops the pending approximations unbuilt (of the thread / of `object`).
void api_approx_pending_free();
void api_approx_nodes_free(ApiObjectState& object);

// ---- polygons and space curves (apipoly) --------------------------------------------

/// Fills the polygon part of `object` at group end. Result: 1, or 0 after error 80 or 107.
int api_poly_group_end(SceneObject* object);
/// Frees the polygon chunks and clears counts and the current material.
void api_poly_reset();
/// Frees a polygon staging's chunks (a context being freed).
void api_poly_free(ApiPolygonState& poly);

/// Space-curve group staging: begin (makes the hash), end (fills the
/// space-curve part; 0 when feature 0 is off) and clear (frees it all).
void api_spacecurve_group_begin();
int api_spacecurve_group_end(SceneObject* object);
void api_spacecurve_group_clear(ApiSpaceCurveState& state);

// ---- surfaces (apisurface) ---------------------------------------------------------

/// Forgets the surface being defined (group begin) / frees every staged
/// surface and texture (group end, context end).
void api_surface_defs_begin();
void api_surface_defs_end(ApiSurfaceState& state);
/// The group-end conversion into a face object. Result: 1, or 0 after error 87.
int api_surfaces_to_faces(SceneObject* object);

// ---- bases and curves (apicurve) ----------------------------------------------------

/// Basis names: 1 frees every name, 2 also the hash (0 makes it when absent).
void api_basis_names_reset(ApiCurveState& state, int mode);
/// Forgets the basis list being built (its element stays with its objects).
int zt_api_basis_list_clear();
/// The basis list an object group stores: the list itself for the first
/// group, a copy for later ones; 0 without bases.
Tag api_basis_list_take();
/// Curve definitions: 1 frees every definition, 2 also the hash.
void api_curve_defs_reset(ApiCurveState& state, int mode);
/// A reference to curve `name` (taken over) as zt_api_curve_lookup makes it,
/// appended to `*list` (type 5, made on first use). Result: the record, or
/// null after error `error`, whose `format` gets the name.
ApiCurveDef* api_curve_reference(char* name, int type, int new_loop, const double* range, int* scalars, ztDlist** list,
                                 int error, const char* format);
/// The curve index of the reference to `name` on surface `surface_index`
/// whose range holds `range`, or -1 after error 11.
int api_curve_find(const char* name, int surface_index, const double* range);
/// Copies the curves of `list` (type 5) into the object's arrays at the
/// given positions, which advance; `dimension` 2 for trims, 3 for space curves.
void api_curves_copy(int dimension, int surface_index, SceneCurve* curves, std::uint32_t* curve_pos,
                     double* scalars, std::uint32_t* scalar_pos, SceneCurvePoint* specials,
                     std::uint32_t* special_pos, const ztDlist* list);

// ---- objects (apiobject) ------------------------------------------------------------

/// Copies the staging header into an object element.
void api_object_header_fill(SceneObject* object);
/// Sets the final bounding and motion boxes of `tag` (objects, instances, groups).
void api_object_box_apply(Tag tag);
