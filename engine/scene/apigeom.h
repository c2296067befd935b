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
  std::uint32_t kind_flags;
  std::int32_t view_dependent_approx, fine_approx;
  ApiApproxNode *approx_nodes, *last_approx_node;
  std::int32_t approx_count;
};

struct ApiGeometry {
  ApiObjectState object;
  ApiPolygonState poly;
  ApiVertexState vertex;
};

/// The calling thread's geometry staging (made on first use).
ApiGeometry* api_geometry();
/// Frees the staging of a context that ends.
void api_geometry_free(ApiContext* context);

// ---- approximations (apiapprox) -----------------------------------------------------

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

// ---- objects (apiobject) ------------------------------------------------------------

/// Copies the staging header into an object element.
void api_object_header_fill(SceneObject* object);
/// Sets the final bounding and motion boxes of `tag` (objects, instances, groups).
void api_object_box_apply(Tag tag);
