// Triangulation of trimmed regions: the one interface that the region
// builder (module GAPTE) and the triangulation (modules GEOTE and GEOST)
// share. The region record and the call-backs of the grid and the cell
// trees are built with the regions; the loop checks, crossings, inside
// flags, cell walk, cell triangulation, strips and the delaunay region are
// built with the triangulation and called here by these declarations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gap/gapte.h"
#include "gap/geote.h"

struct ApproxRecord;
struct CurveApprox;
struct GridCell;
struct ObjectApproxContext;
struct SceneSurface;
struct ztFace;

/// One trimmed region of a face: an outer trimming loop with its holes and
/// special curves, its working storage and its output. 176 bytes; the face
/// approximation zeroes it and sets the curve count and first curve.
struct TrimRegion {
  std::uint32_t curve_count;          ///< CurveApprox entries of the region
  std::uint32_t loop_count;           ///< loops found; then the trimming-loop count
  std::uint32_t special_loop_count;   ///< special curves kept
  std::uint32_t extra_count;          ///< extra special-curve entries
  CurveApprox* curves;                ///< the region's first CurveApprox
  CurveApprox* extra_curves;          ///< extra special curves owned by the region
  LoopVertexPool* vertices;           ///< vertex chain
  LoopVertexPool* links;              ///< link chain
  LoopVertexPool* displaced;          ///< DisplacedPoint chunk of a displaced face
  ChunkList* triangles;               ///< output triangles (three LoopVertex pointers)
  void* strips;                       ///< strip output: one strip/fan byte per triangle slot
  TrimLoop* trim_loops;               ///< outer loop first, then holes
  TrimLoop* special_loops;
  VarArray* texture_points;           ///< per texture surface: three doubles per vertex line
  std::int32_t* seam_flags;           ///< per texture surface after the first
  std::int32_t* normal_map;           ///< per used vertex: kind, first extra normal
  std::int32_t* seam_marks;           ///< per triangle, surface, corner and coordinate
  std::uint32_t seam_surface_count;   ///< texture surfaces with seams
  std::uint32_t used_vertex_count;
  std::uint32_t displace_base_count;  ///< used-vertex count when displacement started
  std::uint32_t extra_normal_count;
  std::uint32_t seam_vertex_count;
  std::uint32_t triangle_count;
  std::uint32_t chunk_count;          ///< displaced-mesh chunks adopted
  std::uint32_t patch_mesh;           ///< displaced: 1 + its mesh's index in the patch list, 0 none
  const float* normals;               ///< precomputed normals by vertex index, duplicates after, or null
  const std::int32_t* remap;          ///< with precomputed normals: vertex index to vertex line
  const std::int32_t* duplicate_ordinals;  ///< with precomputed normals: a duplicate's ordinal
};
static_assert(sizeof(TrimRegion) == 176 && offsetof(TrimRegion, normals) == 152);

// --- Loop checks and ranges (triangulation) ---

/// Sets every loop's extremes and cleans each loop up; drops degenerate holes
/// and special curves by moving them behind the in/out counts (warnings 52-54
/// unless lenient). Result 0 when the outer loop cannot be cleaned up.
int geote_check_loops(TrimLoop* trims, std::uint32_t* trim_count, TrimLoop* specials,
                      std::uint32_t* special_count, const ParamRange* range, int lenient);

/// 1 when every special point lies in `range` (1e-7 of its size), else
/// warning 55 and 0.
int geote_check_special_points(const ParamRange* range, const LoopVertex* points, std::uint32_t count);

/// Orients the first loop +1 and every further one −1. Result 0 when a loop
/// cannot be oriented.
int geote_orient_loops(TrimLoop* loops, std::uint32_t count);

/// The loop's box from its four extreme vertices.
void geote_loop_range(const TrimLoop* loop, ParamRange* out);

/// Finds and stores the extreme vertices of every loop of the array.
void geote_loops_extremes(TrimLoop* loops, std::uint32_t count);

/// Widens `range` by the loop's extremes.
void geote_range_add_loop(ParamRange* range, const TrimLoop* loop);

// --- Crossings, special curves and inside flags (triangulation) ---

/// Inserts the crossings of the region's curves; puts a grid line through
/// each with gapte_grid_line_through_point. Result: the crossings found.
std::uint32_t geote_grid_curve_crossings(TrimLoop* trims, std::uint32_t trim_count, TrimLoop* specials,
                                         std::uint32_t special_count, CellGrid* grid, LoopVertexPool** vertices,
                                         LoopVertexPool** links);

/// The same for the tree style: splits the leaf at each crossing with
/// gapte_split_leaf_at_point. Result: the crossings found.
std::uint32_t geote_cell_curve_crossings(TrimLoop* trims, std::uint32_t trim_count, TrimLoop* specials,
                                         std::uint32_t special_count, CellGrid* grid, GridCell*** roots,
                                         LoopVertexPool** vertices, LoopVertexPool** links);

/// Drops special curves outside the region (warning 105) behind the in/out
/// count and marks the inside pieces of the others LV_INSIDE_SPECIAL.
void geote_insert_special_curves(TrimLoop* trims, std::uint32_t trim_count, TrimLoop* specials,
                                 std::uint32_t* special_count);

/// Sets the inside flag of every leaf from the trimming loops (tree style).
void geote_mark_inside_cells(TrimLoop* trims, std::uint32_t trim_count, CellGrid* grid, GridCell*** roots);

/// State of the walk of one loop segment S -> E through the leaves of the
/// cell trees. Progress is a key along the major axis (u when |du| > |dv|,
/// else v) times that axis's sign, so keys grow from S to E; a side the
/// segment runs parallel to has the key kGeoteFar.
struct CellWalk {
  std::int32_t major_u;          ///< 1: keys measure u, 0: v
  std::int32_t u_sign, v_sign;   ///< +1 when du (dv) ≥ 0, else −1
  double u_exit, v_exit;         ///< keys where the segment leaves the leaf across its u and v exit sides
  double cross_u, cross_v;       ///< the last side crossing, set by the driver before each step
  double du, dv;
  double end_key;                ///< key of E
};

/// The leaves across the current leaf's sides at the walk point, null on
/// the grid's border.
struct CellNeighbours {
  GridCell* upper_u;
  GridCell* lower_u;
  GridCell* upper_v;
  GridCell* lower_v;
};

/// The key at which the walk's segment reaches coordinate x of `axis` (0 u,
/// 1 v): E's key when E lies on that line, never below it when the line
/// lies beyond E; kGeoteFar for a parallel segment.
double geote_cell_walk_key(const CellWalk* walk, int axis, double x, const LoopVertex* start,
                           const LoopVertex* end);

/// When the segment start -> end starts on a lower side or corner of the
/// current leaf (in/out) and heads across it, moves the walk to the leaf
/// below or beside, with its neighbours (in/out) looked up again. `u_moved`,
/// `v_moved`: the driver already moved the start point (u, v) 1e-9 below a
/// grid line it lay on; row and column are the start leaf's grid cell.
void geote_segment_corner_cells(int u_moved, int v_moved, const LoopVertex* start, const LoopVertex* end, double u,
                                double v, std::uint32_t row, std::uint32_t column, const CellGrid* grid,
                                GridCell* const* const* roots, GridCell** leaf, CellNeighbours* neighbours);

/// After a crossing at the walk's crossing point, moves the walk into the
/// leaf beyond the crossed side or corner and sets the keys where the
/// segment leaves it. `u_up`, `v_up`: du ≥ 0, dv ≥ 0. Row, column, leaf and
/// neighbours are in/out; `along_in` and `along_out` are the along-side
/// flags (u, v) of the previous step and of this one (cleared by the
/// caller): the exit on that axis is the nearer one of the leaf below or
/// beside, along whose side the segment runs.
void geote_insert_segment_in_cells(const LoopVertex* start, const LoopVertex* end, int u_up, int v_up,
                                   CellWalk* walk, const CellGrid* grid, GridCell* const* const* roots,
                                   std::uint32_t* row, std::uint32_t* column, GridCell** leaf,
                                   CellNeighbours* neighbours, const std::int32_t* along_in,
                                   std::int32_t* along_out);

// --- Triangulation proper ---

/// Delaunay triangulation of a region into `out` (MeshTriangle chunks);
/// marks the vertices it uses LV_USED. Result 1 or 0.
int geote_delaunay_region(LoopVertexPool** vertices, LoopVertexPool** links, TrimLoop* trims,
                          std::uint32_t trim_count, TrimLoop* specials, std::uint32_t special_count,
                          LoopVertex* points, std::uint32_t point_count, const SceneSurface* surface,
                          const double* scalars, ChunkList** out, const ApproxRecord* approx, CellGrid* grid,
                          ObjectApproxContext* context);

/// Triangulates one grid cell or leaf from its lower-left corner vertex
/// (in/out) into `triangles` (chunks of 32 with strip output, else 512),
/// adding to `triangle_count` unless it is null. Result 1 or 0.
int geost_triangulate_cell(ChunkList** triangles, std::uint32_t* triangle_count, LoopVertex** corner, int inside,
                           double u_min, double v_min, double u_max, double v_max, void** sort_buffer,
                           std::uint32_t* sort_capacity, int order_crossings);

/// Joins the cells' strips into the buffer and appends their triangles;
/// `candidates` is set by the tree style. Result 1 or 0.
int geost_strip_grid_cells(void* strip_slots, ChunkList** triangles, void** strip_buffer,
                           std::uint32_t* buffer_size, const CellGrid* grid, int candidates);

/// The displacement shader call of a face, prepared once per region by
/// geote_face_displace_shader and read at every displaced vertex.
struct DisplaceSetup {
  std::uint32_t shader;          ///< tag of the displacement shader, 0 for none
  const void* texture_hints;     ///< the face's texture hints
  void* state;                   ///< the thread's shading state
};

/// 1 when the face's material calls a displacement shader, prepared in
/// `setup`.
int geote_face_displace_shader(const ztFace* face, ObjectApproxContext* context, DisplaceSetup* setup);

struct SurfaceNet;

/// Evaluates the surface at `uv` into `point`, displaces it along its unit
/// normal by the set-up's shader (clamped to ±`bound`, the largest clipped
/// value kept in `excess`) and writes the displaced point and its motion
/// into `displaced`. A zero normal, a failed call and a NaN (warning 26)
/// leave the point undisplaced. Runs in module GEOEV.
void geoev_displace_surface_point(const double uv[2], double point[3], DisplacedPoint* displaced,
                                  const SurfaceNet* net, DisplaceSetup* setup, const ztFace* face,
                                  ObjectApproxContext* context, double bound, float* excess);

// --- Call-backs of the regions that the triangulation uses ---

/// Puts a u or v grid line through the crossing (u, v) unless one is near.
void gapte_grid_line_through_point(CellGrid* grid, double u, double v);

/// Splits the leaf holding (u, v) at the point, across its nearer pair of
/// sides, unless the point lies within 1e-7 of a side.
void gapte_split_leaf_at_point(CellGrid* grid, GridCell*** roots, double u, double v);

/// Lays a loop into the grid: cuts every segment at the grid lines it
/// crosses (new vertices get `kind`), links every vertex on a line into the
/// line's chain and, with a parity matrix, counts the cell rows' centre-line
/// crossings into it. With a null grid-vertex matrix (marking mode) it only
/// cuts at flagged lines, marks seam flags and touches no matrix. The
/// loop's count grows by the vertices inserted. Result 1.
int gapte_insert_loop_in_grid(CellGrid* grid, LoopVertex*** grid_vertices, std::int32_t** parity,
                              LoopVertexPool** vertices, LoopVertexPool** links, TrimLoop* loop,
                              std::uint32_t kind);

// --- The grid of a grid-style face adapted to its loops ---

/// Index of x in a line list: 0 on the first line, n − 1 on the last, else
/// the i with line i ≤ x < line i + 1.
std::uint32_t gapte_grid_line_index(double x, const VarArray* lines);

/// A box inside one cell gets a u line through its middle when it is at
/// least as wide as tall, else a v line.
void gapte_split_cell_for_box(const ParamRange* box, CellGrid* grid);

/// gapte_split_cell_for_box with the box of each loop of a face's curve
/// polylines.
void gapte_split_cells_for_polylines(const CurveApprox* curves, std::uint32_t count, CellGrid* grid);

/// Orients the loops (result 0 when that fails) and cuts every cell that
/// holds a whole loop.
int gapte_grid_refine_for_trims(TrimLoop* loops, std::uint32_t count, CellGrid* grid);

/// Cuts every cell holding a whole special curve and puts lines through the
/// ends of open ones.
void gapte_grid_refine_for_specials(TrimLoop* loops, std::uint32_t count, CellGrid* grid);

/// Moves a special point within 1e-7 onto its cell's lines; a point on no
/// line gets a line across its cell's longer side.
void gapte_snap_special_point(LoopVertex* point, CellGrid* grid);
void gapte_snap_special_points(LoopVertex* points, std::uint32_t count, CellGrid* grid);

/// Moves a loop vertex within 1e-7 onto a grid line (never the last) unless
/// the move folds the loop; flagged lines mark it LV_U_SEAM or LV_V_SEAM.
void gapte_snap_loop_vertex(LoopVertex* vertex, CellGrid* grid);

/// gapte_snap_loop_vertex on every vertex of the trimming, then the special loops.
void gapte_snap_loops(TrimLoop* trims, std::uint32_t trim_count, TrimLoop* specials, std::uint32_t special_count,
                      CellGrid* grid);

/// One vertex per grid node, linked to its four neighbours. Result: the
/// matrix (row per u line) for gapte_free_matrix.
LoopVertex*** gapte_make_grid_vertices(CellGrid* grid, LoopVertexPool** vertices, LoopVertexPool** links);

/// A zeroed parity matrix, one entry per grid node.
std::int32_t** gapte_make_cell_parity(const CellGrid* grid);

/// Turns the crossing marks of each cell column into inside flags (running
/// exclusive-or along u).
void gapte_accumulate_cell_parity(std::int32_t** parity, const CellGrid* grid);

/// Releases a matrix: its data block, then its rows; null is skipped.
void gapte_free_matrix(void* matrix);

// --- Loops laid into the grid of a grid-style face ---

/// Links `vertex` into the grid at cell (i, k) of the line search: on a node
/// it takes the node's place in `nodes` and its four links (LV_ON_NODE), on
/// one line it is chained in front of the first vertex not below it
/// (LV_ON_EDGE); elsewhere nothing. Flagged lines add the seam flags.
void gapte_link_grid_vertex(LoopVertex* vertex, std::uint32_t i, std::uint32_t k, const CellGrid* grid,
                            LoopVertex*** nodes);

/// gapte_link_grid_vertex on each special point at its own cell.
void gapte_link_special_points(LoopVertex* points, std::uint32_t count, LoopVertex*** nodes, const CellGrid* grid);

/// gapte_insert_loop_in_grid in linking mode: the outer loop with LV_TRIM,
/// the holes with LV_HOLE (both counted into `parity`), the special curves
/// with LV_SPECIAL_CURVE. Result 0 as soon as one fails, else 1.
int gapte_insert_region_loops(CellGrid* grid, LoopVertexPool** vertices, LoopVertexPool** links,
                              LoopVertex*** grid_vertices, std::int32_t** parity, TrimLoop* trims,
                              std::uint32_t trim_count, TrimLoop* specials, std::uint32_t special_count);

/// A vertex inserted on segment p -> q whose ends share LV_FIXED or LV_FIXED2
/// takes the point in space of the end nearer in (u, v) (q on a tie), that
/// end as its coincident vertex, and LV_FIXED | LV_XYZ_VALID.
void gapte_take_nearer_fixed_point(LoopVertex* vertex, const LoopVertex* p, const LoopVertex* q);

// --- The cell trees of a tree-style face adapted to its loops ---

/// The leaf holding (u, v) and its grid cell (out row and column); a point
/// on the last grid line of a direction belongs to the last cell.
GridCell* gapte_tree_leaf(const CellGrid* grid, GridCell*** roots, double u, double v, std::uint32_t* row,
                          std::uint32_t* column);

/// 1 when moving a loop vertex to (u, v) puts it on no neighbouring segment
/// and no neighbour on one of its new segments; a test that needs a
/// neighbour an open curve lacks passes.
int gapte_tree_move_allowed(const LoopVertex* vertex, double u, double v);

/// A box inside one grid cell splits the leaf holding its lower corner
/// through its middle (u when at least as wide as tall) when the box ends in
/// that leaf or exactly on its upper side; new leaves come from the grid's
/// cell list.
void gapte_split_leaf_for_box(const ParamRange* box, CellGrid* grid, GridCell*** roots);

/// Moves a special point within 1e-7 onto its grid lines; a point on none
/// splits its leaf at the point across the parent's split direction.
void gapte_tree_snap_special_point(LoopVertex* point, CellGrid* grid, GridCell*** roots);
void gapte_tree_snap_special_points(LoopVertex* points, std::uint32_t count, CellGrid* grid, GridCell*** roots);

/// Orients the loops (result 0 when that fails), then splits the leaf of
/// every loop lying in one leaf.
int gapte_tree_refine_for_trims(TrimLoop* loops, std::uint32_t count, CellGrid* grid, GridCell*** roots);

/// The same for the special curves, with a split at both ends of open ones.
void gapte_tree_refine_for_specials(TrimLoop* loops, std::uint32_t count, CellGrid* grid, GridCell*** roots);

/// Loop l belongs to curve l: sets the loops' extremes and splits the leaf
/// for the box of each run of loops from a curve that starts a new loop.
void gapte_tree_split_for_polyline_loops(const CurveApprox* curves, TrimLoop* loops, std::uint32_t count,
                                         CellGrid* grid, GridCell*** roots);

/// Moves a loop vertex within 1e-7 onto a grid line or a side of its leaf
/// (bounded by the leaves across its left and lower sides) where the loop
/// allows it; flagged grid lines mark it LV_U_SEAM or LV_V_SEAM.
void gapte_tree_snap_loop_vertex(LoopVertex* vertex, const CellGrid* grid, GridCell*** roots);

/// gapte_tree_snap_loop_vertex on every vertex of every loop.
void gapte_tree_snap_loops(TrimLoop* trims, std::uint32_t trim_count, TrimLoop* specials,
                           std::uint32_t special_count, const CellGrid* grid, GridCell*** roots);

/// The grid vertices plus a vertex at every further leaf corner, chained
/// along the leaf sides; every leaf's corner field points at its lower-left
/// vertex. Result: the grid node matrix for gapte_free_matrix.
LoopVertex*** gapte_make_tree_vertices(CellGrid* grid, GridCell*** roots, LoopVertexPool** vertices,
                                       LoopVertexPool** links);

// --- Loop vertices linked into the cell trees ---

struct GapContext;

/// Links a vertex of grid cell (i, k) into the leaf edges: at a grid node or
/// leaf corner it takes the corner's place (beside a crossing vertex it is
/// chained instead), on a side it is chained in front of the first vertex
/// not below it. Meeting another loop at a corner gives the touching-loop
/// warning once while `*warn` is set (then cleared; never with a fine
/// approximation). Result 0 when the leaf has no corner vertex, else 1.
int gapte_link_tree_vertex(LoopVertex* vertex, std::uint32_t i, std::uint32_t k, const CellGrid* grid,
                           GridCell*** roots, LoopVertex*** nodes, int* warn, const GapContext* context);

/// gapte_link_tree_vertex on each special point, without the warning.
/// Result 0 at the first failure, else 1.
int gapte_link_tree_special_points(LoopVertex* points, std::uint32_t count, LoopVertex*** nodes,
                                   const CellGrid* grid, GridCell*** roots);

// --- Loops laid into the cell trees ---

/// Follows the loop from leaf to leaf, cutting every segment where it
/// leaves a leaf (and where a leaf across a side it runs along ends); new
/// vertices get `kind`, and every vertex is linked into the leaf edges.
/// The loop's count grows by the vertices inserted. Result 0 when a vertex
/// cannot be linked, else 1.
int gapte_insert_loop_in_tree(CellGrid* grid, GridCell*** roots, LoopVertexPool** vertices, LoopVertexPool** links,
                              LoopVertex*** nodes, TrimLoop* loop, std::uint32_t kind);

/// gapte_insert_loop_in_tree on the outer loop (LV_TRIM), the holes
/// (LV_HOLE) and the special curves (LV_SPECIAL_CURVE). Result 0 as soon as
/// one fails, else 1.
int gapte_insert_region_loops_in_tree(CellGrid* grid, GridCell*** roots, LoopVertexPool** vertices,
                                      LoopVertexPool** links, LoopVertex*** nodes, TrimLoop* trims,
                                      std::uint32_t trim_count, TrimLoop* specials, std::uint32_t special_count);

/// The same cutting without linking for a polyline loop whose vertices'
/// index fields locate their curve parameters in `params` (doubles): each
/// cut gets the parameter interpolated between its neighbours, and the
/// later indices move up. An open loop (closed 0) has one segment less.
/// Result 1.
int gapte_cut_polyline_loop_in_tree(CellGrid* grid, GridCell*** roots, LoopVertexPool** vertices,
                                    LoopVertexPool** links, TrimLoop* loop, std::uint32_t kind, VarArray* params,
                                    int closed);

/// gapte_cut_polyline_loop_in_tree on each loop, the first with LV_TRIM and
/// the others LV_HOLE, with its own parameter array and closed flag.
int gapte_cut_polyline_loops_in_tree(CellGrid* grid, GridCell*** roots, LoopVertexPool** vertices,
                                     LoopVertexPool** links, TrimLoop* loops, std::uint32_t count, VarArray* params,
                                     const int* closed);

// --- Line boxes of grid-style faces ---

/// Marks (LV_USED | LV_REFERENCED) the pieces of the outer loop's grid lines
/// inside it, u lines when the loop crosses one, else v lines, and every
/// trimming-loop vertex. Result 1, or 0 after error 50 or 51.
int gapte_line_box_loops(TrimLoop* trims, std::uint32_t count, const CellGrid* grid);

/// Marks lines `first` to `last` of `family` (0 u lines walked up in v, 1 v
/// lines walked along u) from `start` up to the other family's line `limit`,
/// between pairs of loop crossings. Result 1, or 0 when a chain ends early.
int gapte_mark_line_box_lines(std::uint32_t first, std::uint32_t last, std::uint32_t limit, int family,
                              const CellGrid* grid, LoopVertex* start);

// --- Triangulation drivers of trimmed regions ---

/// Triangulates one region of a grid-style face (a line box for a
/// space-curve object) into `region`. Result 1, or 0 with every storage of
/// the region released.
int gapte_triangulate_grid_region(const ztFace* face, const SceneSurface* surface, const double* scalars,
                                  CellGrid* grid, ObjectApproxContext* context, TrimRegion* region);

/// The same for a delaunay-style face (warnings 80 and 81 for line boxes
/// and strips, which it does not make).
int gapte_triangulate_delaunay_region(const ztFace* face, const ApproxRecord* approx, const SceneSurface* surface,
                                      const double* scalars, CellGrid* grid, ObjectApproxContext* context,
                                      TrimRegion* region);

/// The same for a tree-style face over the grid's cell trees; both loop
/// counts are stored in the region.
int gapte_triangulate_tree_region(const ztFace* face, const SceneSurface* surface, const double* scalars,
                                  CellGrid* grid, ObjectApproxContext* context, TrimRegion* region);

/// The cells of the grid, row of v cells by row, each from its lower-left
/// node with its parity. With `strips` set the cells' triangles are joined
/// into strips whose flag bytes go to `*strips`. Result 1 or 0.
int gapte_triangulate_grid_cells(ChunkList** triangles, void** strips, LoopVertex*** nodes, std::int32_t** parity,
                                 const CellGrid* grid, std::uint32_t crossings);

/// The same for the leaves of the cell trees, lower child first, each from
/// its corner vertex with its inside flag. Result 1 or 0.
int gapte_triangulate_tree_cells(ChunkList** triangles, void** strips, const CellGrid* grid, GridCell*** roots,
                                 std::uint32_t crossings);

/// Points in space of the region's vertices: with `setup` every used vertex
/// is displaced; without, every used vertex (and with a fine displacement
/// approximation every loop vertex) lacking one is evaluated on the surface.
void gapte_evaluate_vertices(LoopVertexPool* vertices, DisplaceSetup* setup, const SceneSurface* surface,
                             const double* scalars, const ztFace* face, ObjectApproxContext* context);

// --- Output of delaunay-style regions ---

/// Appends every kept triangle of the delaunay chunks (second vertex set,
/// removed bit 0x40 clear) to `triangles`, releasing each chunk once. Result
/// 1, or 0 when an append fails (every chunk still released).
int gapte_convert_delaunay_triangles(ChunkList** delaunay, ChunkList** triangles);

/// 1 when every loop vertex, every inside special-curve vertex (and the one
/// after it) and every special point is a vertex of the triangulation; else
/// the first failure's warning (65-68) and 0.
int gapte_check_triangulated_vertices(const TrimLoop* trims, std::uint32_t trim_count, const TrimLoop* specials,
                                      std::uint32_t special_count, const LoopVertex* points,
                                      std::uint32_t point_count);

/// Copies the curve's points into `out` (element size of ApproxPoint).
void gapte_copy_polyline(const CurveApprox* curve, VarArray* out);

/// Copies the curve's polyline into `out` (ApproxPoint elements) with a
/// point at every grid line a segment crosses, its parameter interpolated;
/// a segment ending on a line gets no extra point there.
void gapte_split_polyline_at_grid_lines(const CellGrid* grid, const CurveApprox* curve, VarArray* out);
