// Face approximation and output (module GAPFA): the cleaning of a
// triangulated region before it is written.
#pragma once

#include <cstdint>

#include "scene/dbutil.h"
#include "scene/scngeom.h"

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

struct BlockPool;
struct DisplaceOutput;
struct DisplacePatchMesh;

/// gapfa_pool_position's answer for a record outside the pool.
inline constexpr std::uint32_t kNoPoolPosition = 0xffffffffu;

/// Position of `record` in `pool` (found by scanning its blocks), or
/// kNoPoolPosition.
std::uint32_t gapfa_pool_position(const BlockPool* pool, const void* record);

/// Takes each refined region's mesh (paired by its patch_mesh record; a
/// region without one stays as it is) back into the region: when the mesh
/// gained vertices, its new vertices and triangles replace the region's,
/// else only uv patches above level 1 are clipped to the face; then the
/// rapid-mode culling and the triangle count. `keep` leaves the new
/// vertices' displacement records out of the region (merge groups).
void gapfa_write_displaced_regions(const VarArray* patches, const DisplaceOutput* output, VarArray* regions,
                                   const ztFace* face, int uv_mode, int level, int keep,
                                   const ObjectApproxContext* context);

/// Prepends chunk records over the mesh's new vertices (those past the
/// region's used-vertex count less its base count) in `output`'s vertex
/// pool and, unless `keep`, over their displacement records; nothing is
/// copied. The region's chunk count records them.
void gapfa_adopt_displaced_vertices(const DisplacePatchMesh* mesh, const DisplaceOutput* output, TrimRegion* region,
                                    int uv_mode, int keep);

/// Replaces the region's triangle list by the mesh's live triangles, in
/// chunks of 512, each corner the LoopVertex the triangle runs from.
void gapfa_adopt_displaced_triangles(const DisplacePatchMesh* mesh, TrimRegion* region, int uv_mode);

/// Releases the adopted chunk records of the region's chains (not their
/// data, which the face's pools own).
void gapfa_release_adopted_chunks(TrimRegion* region);

// --- Boundary polylines of triangulated regions ---

/// The region's loops (outer first, then the holes) as closed polylines in
/// `out`, one entry per loop: kind trim or hole, starting a new loop; with
/// the vertices of the region's triangles that split a loop edge.
void gapfa_loop_polylines(const TrimRegion* region, CurveApprox* out);

/// One loop as n + 1 points (the first again at the end) with their
/// parameters, points and running arc length.
void gapfa_trimloop_polyline(const TrimLoop* loop, CurveApprox* out);

struct DisplaceMeshEdge;
struct DisplaceMeshTriangle;
struct DisplaceMeshVertex;
struct DisplaceSubdivision;

/// The state of tracing a refined mesh's boundary: per region loop its
/// edges in walking order and after them a scratch loop for loops beyond
/// the region's, the visited flag per triangle and the loop's current end.
struct BoundaryTrace {
  const DisplacePatchMesh* mesh;
  VarArray* loops;               ///< loop_count + 1 edge loops (edge pointers)
  VarArray* current;             ///< the loop being traced
  std::uint32_t loop_count;
  std::uint32_t loop_number;     ///< loops found so far
  std::uint8_t* visited;         ///< per triangle of the mesh
  const DisplaceMeshVertex* end; ///< where the current loop ends
};

/// The loops of `record`'s region traced along the free edges of the last
/// refined mesh of `patches`, in the order found, into `out` (one entry per
/// region loop; a loop beyond them is traced and dropped, a loop not found
/// gives its entry no points). Nothing when the record's displacement
/// approximation asks for no refinement.
void gapfa_boundary_polylines(const DisplaceSubdivision* record, const VarArray* patches, CurveApprox* out);

/// Starts a loop at triangle `t` (number `i`) when it has a free edge and
/// walks it round; an isolated triangle is a loop of its three edges.
void gapfa_trace_boundary(BoundaryTrace* trace, const DisplaceMeshTriangle* t, std::uint32_t i);

/// Continues the current loop from its end vertex through the triangles at
/// each vertex until it reaches a visited triangle.
void gapfa_walk_boundary(BoundaryTrace* trace, const DisplaceMeshTriangle* t);

/// Turns round vertex `v` from triangle `t` across its edges other than
/// `*e` until an edge at `v` is free (out in `*e`). Result: the triangle
/// holding it, or null past `limit` steps or at a degenerate triangle.
const DisplaceMeshTriangle* gapfa_next_boundary_triangle(const DisplaceMeshTriangle* t, const DisplaceMeshEdge** e,
                                                         const DisplaceMeshVertex* v, std::uint32_t limit);

/// Appends the free edges j and j + 1 of `t`, the one at the loop's end
/// first (j + 1 on an empty loop).
void gapfa_append_edge_pair(BoundaryTrace* trace, const DisplaceMeshTriangle* t, int j);

/// Appends two edges that share a vertex; the loop ends at the second's
/// far end.
void gapfa_append_two_edges(BoundaryTrace* trace, const DisplaceMeshEdge* first, const DisplaceMeshEdge* second);

/// The closed polyline of an edge loop of n edges: point i is the vertex
/// edges i and i + 1 share, n + 1 points in all; none for an empty loop.
void gapfa_edge_loop_polyline(const VarArray* loop, CurveApprox* out);

// --- Face triangulation by trimmed regions ---

struct ApproxRecord;
struct CellGrid;
struct SceneObject;
struct SceneSurface;
struct TessStatistics;
struct UvPatchList;

/// 1 when polyline entry j ends a region: the last entry, or the next is a
/// trim that starts a new loop.
int gapfa_region_ends_at(std::uint32_t count, const CurveApprox* entries, std::uint32_t j);

/// Appends a zeroed region spanning `count` entries from `first`.
TrimRegion* gapfa_add_region(std::uint32_t count, CurveApprox* first, VarArray* regions);

/// Cleans one triangulated region for gapfa_walk_regions (`data` the
/// caller's). Result 0 drops the region.
using RegionFinish = int (*)(TrimRegion* region, void* data);

/// Walks the face's polylines region by region: each region is appended and
/// triangulated, a failed one dropped; `finish` then cleans it while its
/// links still stand, which are released after it. Result: 1, or 0 on an
/// abort.
int gapfa_walk_regions(const ztFace* face, int face_index, CellGrid* grid, ObjectApproxContext* context,
                       VarArray* regions, const SceneSurface* surface, const double* scalars,
                       const ApproxRecord* approx, RegionFinish finish, void* data);

/// Triangulates the region by the driver of the style (1 grid, 3
/// delaunay, others tree). Result 1 or 0.
int gapfa_triangulate_region(const ztFace* face, const SceneSurface* surface, const double* scalars,
                             CellGrid* grid, ObjectApproxContext* context, TrimRegion* region,
                             const ApproxRecord* approx);

/// Triangulates the face region by region into `regions` (a failed region
/// dropped), culls and cleans each, and writes the boxes into `results`
/// (debug "triangulated face with %i triangles"). Result 1, or 0 on an
/// abort, without regions or without triangles.
int gapfa_triangulate_face(VarArray* results, const ztFace* face, int face_index, CellGrid* grid,
                           ObjectApproxContext* context, VarArray* regions, const SceneSurface* surface,
                           const double* scalars, const ApproxRecord* approx, const ObjectRequirements* requirements);

/// Squared diagonal of the object's box grown by the displacement bound
/// (the lower corner only for a bound above 1), the bound at most the
/// box's diagonal.
double gapfa_displaced_extent(const SceneObject* object, float bound);

// --- Faces and their entry points ---

/// Whether `style` is one of the fine styles (4 to 6). Result: true for
/// those, false for any other style.
bool gapfa_fine_style(std::int32_t style);

/// Maps a fine style (4 to 6) of `approx` in place to the style its face is
/// approximated in: grid (1) for the parametric method, and on the whole-face
/// road (`uv_road` 0) also for the regular methods; tree (2) otherwise.
/// Other styles stay.
void gapfa_coarse_style(ApproxRecord* approx, int uv_road);

/// The object's box requirements under the context's instance (none
/// without an object tag); boxes take their materials through the instance.
void gapfa_object_requirements(ObjectApproxContext* context, ObjectRequirements* requirements);

/// Tessellates face `face_index`: material, approximations, the surface
/// into `grid` (a fresh one when null), then its regions (kept for the
/// merge group with `keep`). Result 1 on success.
int ApproximateFace(int face_index, CellGrid* grid, ObjectApproxContext* context,
                    const ObjectRequirements* requirements, CurveApprox** loop_copies, int keep,
                    std::uint32_t* loop_counts, VarArray* results);

/// The same for the uv patch `patch` of level `level` of a face. Result 1
/// on success (not reported).
int gapfa_approximate_face_patch(int face_index, ObjectApproxContext* context,
                                 const ObjectRequirements* requirements, const UvPatchList* patch, int level,
                                 VarArray* results);

/// Tessellates one face by index into `results` (warning 84 for an index
/// beyond the faces, 83 when it fails); the patch list may be null.
void gapfa_approximate_face_index(ObjectApproxContext* context, VarArray* patches, std::uint32_t face,
                                  TessStatistics* stats, VarArray* results);

/// Grid lines (or tree cells) through the patch's borders and one patch
/// width beyond them.
void gapfa_insert_patch_borders(const ztFace* patch, const ApproxRecord* approx, CellGrid* grid);

/// Splits the cells crossed by the line v (from u_from to u_to), or u:
/// a new grid line, or split tree leaves for the tree style; nothing within
/// 1e-7 of an existing line or leaf side.
void gapfa_split_cells_at_v(double u_from, double u_to, double v, const ApproxRecord* approx, CellGrid* grid);
void gapfa_split_cells_at_u(double v_from, double v_to, double u, const ApproxRecord* approx, CellGrid* grid);

/// Releases the grid's lines and cell trees and, unless `keep`, the regions.
void gapfa_release_face_grid(CellGrid* grid, std::uint32_t u_params, VarArray* regions, int keep);

/// Releases one region's storage, and every region of a list with the list.
void gapfa_free_region(TrimRegion* region);
void gapfa_free_regions(VarArray* regions);

// --- Merge-group faces ---

struct LoopVertexPool;
struct TrimLoop;

/// The loops of every face of the object refined to its surface grid: new
/// copies replace the context's polylines, and each face's grid goes into
/// `patches` (initialised here; null: none kept). After an abort the faces
/// not reached have empty copies and the kept grids are released.
void gapfa_prepare_object_loops(ObjectApproxContext* context, VarArray* patches);

/// The trimming loops of face `face_index` refined to its surface grid
/// (`grid`, or a local one when null) into `loop_copies[face_index]`, which
/// holds as many entries as the face has polylines; a fine style is mapped
/// as on the whole-face road (gapfa_coarse_style). A non-geometric first
/// surface gives error 11 and leaves the copies and the grid empty; a failed
/// approximation copies the loops unchanged.
void gapfa_prepare_face_loops(int face_index, CellGrid* grid, ObjectApproxContext* context,
                              CurveApprox** loop_copies);

/// Writes the `count` entries of one region from `first` into `copies`:
/// in grid style (and delaunay style with grid lines) the grid's cells are
/// split for the loops and every polyline gets a point at each grid-line
/// crossing; delaunay style without lines copies them unchanged; any other
/// style cuts each trim and hole polyline where it leaves a leaf of the
/// cell trees and copies the special curves unchanged.
void gapfa_refine_region_loops(CellGrid* grid, ObjectApproxContext* context, int face_index, const CurveApprox* first,
                               CurveApprox* copies, std::uint32_t count, int style);

/// One TrimLoop per trim or hole entry of a region (`count` entries from
/// `first`), its vertices numbered 0, 1, ... in loop order; out `closed[l]`
/// is 1 when the entry closes the loop by itself. Special entries are
/// counted into `special_count`, other kinds give warning 25 and are
/// skipped, as are entries without points. Out: the pools, the loop and
/// closed-flag arrays (null without loops) and the loop count.
void gapfa_build_region_loops(ObjectApproxContext* context, int face_index, const CurveApprox* first,
                              std::uint32_t count, LoopVertexPool** vertices, LoopVertexPool** links,
                              TrimLoop** loops, std::uint32_t* loop_count, std::uint32_t* special_count,
                              int** closed);

/// Triangulates a merge-group face keeping its regions, each displaced
/// when `output` has a shader, in the context's kept region list of the
/// face; the triangulated loops of each region go into `loop_copies`' entry
/// for the face at the running loop count (`loop_counts`' entry, raised by
/// each region's loop count). Nothing is written. Result 1, or 0 without a
/// region left or on an abort.
int gapfa_triangulate_face_kept(const ztFace* face, int face_index, CellGrid* grid, ObjectApproxContext* context,
                                VarArray* regions, const SceneSurface* surface, const double* scalars,
                                const ApproxRecord* approx, const ApproxRecord* displacement,
                                CurveApprox** loop_copies, DisplaceOutput* output, std::uint32_t* loop_counts);

// --- Displaced faces ---

struct ApproxView;
struct DisplaceOutput;
struct DisplaceSubdivision;

/// The subdivision's call-backs (filled by the displacement subdivision):
/// a new vertex at step (a, b) of n over the current corners, the corners
/// of an edge or of a triangle, and the choice of the edge criterion
/// (result 1 with the adaptive level count, 0 for none).
using DisplaceMakeVertex = void (*)(DisplaceSubdivision* record, void* vertex, void* where, int a, int b, int n,
                                    DisplaceOutput* output);
using DisplaceCorners = void (*)(DisplaceSubdivision* record, void* edge_or_triangle);
using DisplaceCriterionSetup = int (*)(DisplaceSubdivision* record, int* levels);
using DisplaceEdgeCriterion = int (*)(DisplaceSubdivision* record, void* edge);

/// A displaced free-form surface as the displacement subdivision works on
/// it, in the order the face triangulation fills it.
struct DisplaceSubdivision {
  std::int32_t mode;                 ///< 2: a free-form surface
  ApproxRecord approx;               ///< the displacement approximation
  std::int32_t propagate;            ///< set by the criterion set-up
  const ApproxView* view;
  DisplaceEdgeCriterion criterion;   ///< set by the criterion set-up
  void* mesh;                        ///< the mesh in work, set by the subdivision
  const SceneSurface* surface;
  const double* coords[4];           ///< x, y, z and, when rational, w
  const double* params[2];           ///< u and v parameters
  const ztFace* face;
  TrimRegion* region;                ///< the region being displaced, set per region
  double corners[3][3];              ///< the current corners' parameters, set by the subdivision
  std::int32_t zero[2];
  const SceneSurface** textures;     ///< the face's texture surfaces, null for one surface
  void* subdivision_work[3];         ///< set by the subdivision
  ObjectApproxContext* context;
  std::int32_t material;             ///< material value of the triangle in work
  std::int32_t zero2;
  DisplaceMakeVertex make_vertex;
  DisplaceCorners edge_corners;
  DisplaceCorners triangle_corners;
  DisplaceCriterionSetup setup_criterion;
};

/// Fills `record` for the face's displaced surface (texture slots for the
/// face's further surfaces).
void gapfa_init_displace_surface(DisplaceSubdivision* record, const ApproxRecord* displacement,
                                 const SceneSurface* surface, const double* scalars, const ztFace* face,
                                 ObjectApproxContext* context);
/// Releases the texture slots.
void gapfa_free_displace_surface(DisplaceSubdivision* record);

/// The displaced face road: as gapfa_triangulate_face, each triangulated
/// region with triangles displaced (and refined) by its own patch mesh; a
/// region whose displacement fails is dropped with its mesh. Warning 72
/// when no triangle remains. Result 1 or 0.
int gapfa_triangulate_displaced_face(VarArray* results, const ztFace* face, int face_index, CellGrid* grid,
                                     ObjectApproxContext* context, VarArray* regions, const SceneSurface* surface,
                                     const double* scalars, const ApproxRecord* approx,
                                     const ApproxRecord* displacement, const ObjectRequirements* requirements,
                                     DisplaceOutput* output);

/// The same for a uv patch of `level`, refined with the extent per level
/// (debug text instead of warning 72).
int gapfa_triangulate_displaced_patch(VarArray* results, const ztFace* face, int face_index, CellGrid* grid,
                                      ObjectApproxContext* context, VarArray* regions, const SceneSurface* surface,
                                      const double* scalars, const ApproxRecord* approx,
                                      const ApproxRecord* displacement, const ObjectRequirements* requirements,
                                      DisplaceOutput* output, int level, float bound);

// The displacement subdivision of one region (its own issue; placeholders
// until then): result 1, a patch mesh appended to `patches` when the
// region was refined.
int gapdi_displace_patch(DisplaceSubdivision* record, VarArray* patches, DisplaceOutput* output, Tag material);
int gapdi_displace_fine_surface(DisplaceSubdivision* record, VarArray* patches, DisplaceOutput* output, double scale,
                                int level);

// --- Displaced faces of merge groups ---

/// Triangulates and displaces every face of a merge-group member, keeping
/// what the merge of finished meshes needs until gapfa_write_kept_faces;
/// `patches` (per face a CellGrid of the loop preparation) may be null.
/// Each grid is used and released; after an abort the rest are released.
void gapfa_approximate_object_kept(ObjectApproxContext* context, VarArray* patches, TessStatistics* stats);

/// Releases the face grids of `patches` (CellGrid per face, in face order)
/// from face `from` on; the list itself stays.
void gapfa_release_patch_grids(const ObjectApproxContext* context, VarArray* patches, std::uint32_t from);

/// Writes the member's kept faces into `results` (Tag elements) and
/// releases what was kept; after an abort, or with `results` null, what is
/// left is only released.
void gapfa_write_kept_faces(ObjectApproxContext* context, VarArray* results);

/// Moves the region of `record` onto its displaced positions: every vertex
/// of the region with a displacement record, then every vertex of the
/// region's own refined mesh in `patches` (DisplacePatchMesh elements),
/// takes that record's x, y, z.
void gapfa_copy_displaced_positions(const DisplaceSubdivision* record, const VarArray* patches);

/// The extra storage and the displaced-vertex pool (a heap BlockPool of
/// LoopVertex, or null) of face `face`: the second and third merge-work
/// slots of a merge-group member (the first: gapad_face_regions).
void** gapfa_kept_extra(const ObjectApproxContext* context, std::uint32_t face);
BlockPool** gapfa_kept_pool(const ObjectApproxContext* context, std::uint32_t face);
