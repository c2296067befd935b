// Face approximation and output (module GAPFA): the cleaning of a
// triangulated region before it is written.
#pragma once

#include <cstdint>

struct LoopVertex;
struct OutputTriangle;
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

// --- Output of triangulated regions ---

struct ObjectApproxContext;
struct ObjectRequirements;

/// Writes every region of `regions` (TrimRegion elements) with triangles as
/// one box: the face's layout completed by the required derivatives,
/// without its normal above sharpness 250, with one extra normal per side
/// of each discontinuity and the texture seams marked. Appends each box tag
/// to `boxes` (32-bit tags) and adds its triangles to `*triangles`.
void gapfa_write_region_boxes(VarArray* boxes, const ztFace* face, const ObjectRequirements* requirements,
                              ObjectApproxContext* context, std::uint32_t* triangles, VarArray* regions);

/// Builds the region's normal map: per used vertex its continuity class and
/// first extra normal (V + running count), from the vertex's seam-line marks.
void gapfa_number_normal_vectors(TrimRegion* region);

/// Evaluates the face's many-parameter bilinear textures at the region's
/// vertices into its texture point arrays and marks the triangle corners
/// that lie across their seams.
void gapfa_texture_vectors(const ztFace* face, const ObjectApproxContext* context, TrimRegion* region);

/// Marks the corners of `triangle` across the seam of texture surface `i`
/// in coordinate `coordinate` (0 u, 1 v) of `points` (three doubles per
/// vertex index); `base` is the triangle's number times the face's surface
/// count. A newly marked corner counts as a seam vertex.
void gapfa_mark_texture_seams(const OutputTriangle* triangle, const double* points, TrimRegion* region,
                              std::uint32_t base, int i, int coordinate);

/// Releases the output arrays of the region: normal map, seam flags and
/// marks, and the texture point arrays.
void gapfa_free_region_output(TrimRegion* region);

// --- Displaced regions and view culling ---

struct ApproxView;
struct CurveApprox;

/// Drops every live triangle with a vertex more than 1e-9 outside the
/// face's parameter range.
void gapfa_clip_triangles_to_face(TrimRegion* region, const ztFace* face);

/// Drops every live triangle `geote_project_triangle` finds invisible (the
/// displaced corners when the region carries them); the triangle count
/// goes down with each.
void gapfa_cull_triangles_by_view(TrimRegion* region, const ApproxView* view);

/// gapfa_cull_triangles_by_view with the context's view, in rapid mode
/// (rapid spacing set and the visible render kind) only.
void gapfa_cull_region_in_rapid_mode(TrimRegion* region, const ObjectApproxContext* context);

// --- Boundary polylines of triangulated regions ---

/// The region's loops (outer first, then the holes) as closed polylines in
/// `out`, one entry per loop: kind trim or hole, starting a new loop.
void gapfa_loop_polylines(const TrimRegion* region, CurveApprox* out);

/// One loop as n + 1 points (the first again at the end) with their
/// parameters, points and running arc length.
void gapfa_trimloop_polyline(const TrimLoop* loop, CurveApprox* out);
