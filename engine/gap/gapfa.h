// Face approximation and output (module GAPFA): the cleaning of a
// triangulated region before it is written.
#pragma once

#include <cstdint>

struct LoopVertex;
struct TrimLoop;
struct TrimRegion;
struct VarArray;
struct ztFace;

/// Normals sampled per representative vertex by gapfa_normals_differ.
inline constexpr int kCreaseSamples = 20;

/// Numbers the region's used vertices into its used-vertex count and counts
/// its live triangles; a region whose vertices all fell away after
/// displacement gets info "all triangles of surface degenerate; deleted"
/// and triangle count 0.
void gapfa_count_region(TrimRegion* region);

/// Merges the coincident vertices of the region's outer loop, except where
/// the surface creases there; without texture vectors on the face the
/// triangles are redirected to the representatives.
void gapfa_merge_coincident_vertices(const ztFace* face, TrimRegion* region);

/// Undoes the merges of the loop's runs whose triangles disagree in normal
/// (gapfa_normals_differ); sorts and then releases `creases`.
void gapfa_split_creased_runs(const TrimLoop* loop, VarArray* creases);

/// 1 when two of up to kCreaseSamples triangles listed for `representative`
/// in the sorted `creases` have unit normals about 30 degrees or more apart.
/// `normals` is scratch for kCreaseSamples × 3 doubles.
int gapfa_normals_differ(double* normals, const VarArray* creases, const LoopVertex* representative);

// --- Displaced faces of merge groups ---

struct ObjectApproxContext;
struct TessStatistics;

/// Triangulates and displaces every face of a merge-group member, keeping
/// what the merge of finished meshes needs until gapfa_write_kept_faces;
/// `patches` (per face a CellGrid) may be null.
void gapfa_approximate_object_kept(ObjectApproxContext* context, VarArray* patches, TessStatistics* stats);

/// Writes the member's kept faces into `results` (Tag elements) and
/// releases what was kept.
void gapfa_write_kept_faces(ObjectApproxContext* context, VarArray* results);
