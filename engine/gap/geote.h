// Parameter-space containers of trimmed faces (module GEOTE): chunk lists of
// triangles, the cell grid of a face with its split trees and searches,
// parameter boxes, and the polygon triangle lists.
#pragma once

#include <cstdint>

#include "gap/gapcu.h"
#include "gap/gapte.h"
#include "gap/geozt.h"

/// One chunk of an append-only list; the caller holds the front chunk
/// (newest), null for an empty list. Elements never move.
struct ChunkList {
  void* elements;
  std::uint32_t used;
  std::uint32_t capacity;
  ChunkList* next;  ///< older chunk, null for the oldest
};

/// Output triangle of a trimmed face: three vertices; a null first vertex
/// marks an empty or removed slot.
struct OutputTriangle {
  LoopVertex* vertex[3];
};
static_assert(sizeof(OutputTriangle) == 24);

/// Triangle of the parameter-space triangulation; fields beyond the vertex
/// pointers belong to the triangulation.
struct MeshTriangle {
  MeshTriangle* neighbour[3];  ///< neighbour i lies across edge i (vertex i to i + 1)
  LoopVertex* vertex[3];
  std::uint32_t queue_index;
  std::uint16_t queue_bucket;
  std::uint8_t edge_flags;     ///< bit 6 (0x40) marks an outside triangle
};
static_assert(sizeof(MeshTriangle) == 56);

/// 1 when the triangle lies outside the region: bit 0x40 of its flag byte,
/// whatever edge-kind bits a loop edge left beside it.
inline bool geote_triangle_outside(const MeshTriangle* triangle) { return (triangle->edge_flags & 0x40) != 0; }

/// Triangles per MeshTriangle chunk.
inline constexpr std::uint32_t kMeshTriangleChunk = 512;

/// A grid line: its parameter value and a tangent-discontinuity flag.
struct GridLine {
  double value;
  std::int32_t discontinuity;
};
static_assert(sizeof(GridLine) == 16);

/// Node of a grid cell's binary split tree. A point on a split value belongs
/// to the upper child.
struct GridCell {
  double u_min, u_max, v_min, v_max;
  union {
    double split;       ///< inner node: the split value
    LoopVertex* start;  ///< leaf: the vertex at (u min, v min), set by the triangulation
  };
  std::int32_t inside;  ///< leaf: inside flag of the triangulation
  GridCell* lower;      ///< left (direction 0) or lower (direction 1) child
  GridCell* upper;
  GridCell* parent;     ///< null at a root
  std::uint16_t direction;  ///< 0 split at a u value, 1 at a v value
};
static_assert(sizeof(GridCell) == 80);

/// Cells per GridCellBlock.
inline constexpr std::uint32_t kGridCellsPerBlock = 2048;

/// A block of the cell list.
struct GridCellBlock {
  GridCellBlock* next;
  GridCell cells[kGridCellsPerBlock];
};
static_assert(sizeof(GridCellBlock) == 163848);

/// A face's parameter grid: ascending u and v lines and one split tree per
/// grid cell; roots[i][k] spans u line i..i+1 and v line k..k+1.
struct CellGrid {
  VarArray u_lines;  ///< GridLine
  VarArray v_lines;  ///< GridLine
  GridCell*** roots;
  GridCellBlock* first_block;
  GridCellBlock* current_block;
  std::uint32_t used;  ///< cells taken from the current block
};
static_assert(sizeof(CellGrid) == 80);

/// A parameter box.
struct ParamRange {
  double u_min, u_max, v_min, v_max;
};

/// A polygon triangle: three vertex numbers and a material or tag.
struct PolyTriangle {
  std::uint32_t vertex[3];
  std::uint32_t tag;
};
static_assert(sizeof(PolyTriangle) == 16);

/// Incident triangles recorded per vertex.
inline constexpr int kIncidentTriangles = 6;

/// The next free 24-byte element of the front chunk, not counted (the caller
/// fills it and raises `used`); pushes a chunk of `capacity` first when the
/// list is empty or the front's used + 1 exceeds `capacity`. Null on shortage.
void* geote_chunk_reserve(ChunkList** list, std::uint32_t capacity);

/// Appends and counts the triangle (a, b, c) and marks the three vertices
/// LV_USED | LV_REFERENCED. Result: 1, or 0 on shortage (list unchanged).
int geote_append_triangle(ChunkList** list, std::uint32_t capacity, LoopVertex* a, LoopVertex* b, LoopVertex* c);

/// Takes the next MeshTriangle (chunks of 512), sets its vertices, clears its
/// flag byte and counts it. Result: the triangle, null on shortage.
MeshTriangle* geote_new_triangle(ChunkList** list, LoopVertex* a, LoopVertex* b, LoopVertex* c);

/// Releases every chunk of a list; the head becomes null.
void geote_chunk_list_free(ChunkList** list);

/// Starts the grid's cell list with one empty block.
void geote_cell_list_start(CellGrid* grid);

/// The next cell of the cell list (not cleared); opens a block after 2048.
GridCell* geote_cell_list_take(CellGrid* grid);

/// Clears a cell's links, split and inside flag (bounds, direction kept).
void geote_init_cell(GridCell* cell);

/// Releases a chain of cell blocks.
void geote_cell_list_free(GridCellBlock* first);

/// Index i of the interval [L[i], L[i+1]) of `lines` holding x (the last
/// line gives the last index). x must lie within the lines.
std::uint32_t geote_line_interval(double x, const VarArray* lines);

/// The leaf of the tree under `root` holding (u, v).
GridCell* geote_cell_leaf(GridCell* root, double u, double v);

/// The leaf of the grid holding (u, v). Out: its row (u interval) and column.
GridCell* geote_find_cell(double u, double v, const CellGrid* grid, GridCell* const* const* roots,
                          std::uint32_t* row, std::uint32_t* column);

/// For each non-null output, the leaf across that side of `leaf` at the side
/// point (u, v), null on the grid border. `row`, `column`: the leaf's cell.
void geote_cell_neighbours(double u, double v, std::uint32_t row, std::uint32_t column, const GridCell* leaf,
                           const CellGrid* grid, GridCell* const* const* roots, GridCell** upper_u,
                           GridCell** lower_u, GridCell** lower_v, GridCell** upper_v);

/// Sets every root's bounds from the grid lines and re-splits every tree at
/// midpoints.
void geote_rebound_grid_cells(GridCell* const* const* roots, const CellGrid* grid);

/// Gives `cell` the rectangle and re-splits its subtree at midpoints.
void geote_rebound_cell_tree(GridCell* cell, double u_min, double u_max, double v_min, double v_max);

/// Out: the parameter box of `count` (at least 1) points.
void geote_points_param_box(const ApproxPoint* points, std::uint32_t count, ParamRange* out);

/// Out: the union of two boxes; `out` may be `a` or `b`.
void geote_param_range_union(const ParamRange* a, const ParamRange* b, ParamRange* out);

/// Out: the box of the points of the kind-0 (trimming) entries among `count`
/// curves; not written when there is none.
void geote_trim_curves_param_box(std::uint32_t count, const CurveApprox* curves, ParamRange* out);

struct ztFace;
struct SceneSurface;

/// Out: the face's parameter range with each bound inside the surface's
/// parameter span moved outward to the nearest parameter value beyond it.
void geote_widen_range_to_params(const ztFace* face, const SceneSurface* surface, const double* scalars,
                                 ParamRange* out);

/// Appends the PolyTriangle (a, b, c, d). Result: 1, or 0 with warning 14
/// when the list is full.
int geote_add_polygon_triangle(VarArray* list, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d);

/// When arrays[0] is shorter than `reference`, grows each of the three
/// consecutive arrays to the reference's count; otherwise nothing.
void geote_match_array_counts(const VarArray* reference, VarArray* arrays);

/// Records `triangle` at the vertices index_table[corner × stride] of the
/// corners a, b, c, while a vertex has fewer than six.
void geote_add_vertex_triangle_refs(std::uint32_t triangle, std::uint32_t a, std::uint32_t b, std::uint32_t c,
                                    const std::uint32_t* index_table, std::uint32_t stride,
                                    std::uint32_t* const* tables, std::uint16_t* counts);

// --- View-dependent lengths, projection and screen tests ---

struct ApproxRecord;
struct ApproxView;

/// Single-precision 1e36: "no depth yet" and "no crossing".
inline constexpr double kGeoteFar = static_cast<double>(1e36f);

/// One projected edge: start x, y, z then end x, y, z. In camera space
/// first; after projection x, y are unit-distance coordinates and z stays
/// the camera-space z.
struct ProjectedEdge {
  float start[3];
  float end[3];
};
static_assert(sizeof(ProjectedEdge) == 24);

/// The object-space length of `length` (an image-plane length) at
/// camera-space depth `z`; `mode` 1 always takes the near-plane form.
double geote_view_length(const ApproxView* view, std::uint8_t view_flags, double length, double z, int mode);

/// The same for a set of control points: `rows` rows of `count` points, point
/// k of row r at r × stride + k of each coordinate array (homogeneous when
/// dimension mod 3 is not 0). Result: the object-space length.
double geote_points_view_length(const ApproxRecord* record, const ApproxView* view, const double* const* coords,
                                int dimension, std::uint32_t count, std::uint32_t rows, std::uint32_t stride,
                                double length);

/// Visibility of a point set addressed as above. Result: 3 all visible (also
/// without view dependence, camera, rows, or with an orthographic camera), 2
/// partly, 1 not visible.
int geote_points_visibility(const ApproxRecord* record, const ApproxView* view, const double* const* coords,
                            int dimension, std::uint32_t count, std::uint32_t rows, std::uint32_t stride);

/// Projects an object-space segment (start x, y, z, end x, y, z). Out: the
/// near-clipped projected edge (may alias the segment), unwritten when both
/// ends lie in front of the near plane. Result: 1 when visible.
int geote_project_segment(const ApproxView* view, const ApproxRecord* record, const float* segment,
                          ProjectedEdge* out);

/// Projects the triangle a, b, c (object-space points); a null record keeps
/// the screen test on. Out: edges a→b, b→c, c→a, unwritten when all vertices
/// lie in front of the near plane. Result: 1 when visible.
int geote_project_triangle(const ApproxView* view, const ApproxRecord* record, const float* a, const float* b,
                           const float* c, ProjectedEdge* edges);

/// Out: edge (p, q) clipped to the near plane when `clip` is set, moving
/// ends in front of it towards the other end, or both towards r.
void geote_clip_edge_near(const float* p, const float* q, const float* r, ProjectedEdge* out,
                          const ApproxView* view, int clip);

/// Projects an edge in place (perspective cameras). Result: 1 when `test` is
/// 0, an end lies in the window, or the edge crosses its border.
int geote_project_edge(ProjectedEdge* edge, const ApproxView* view, int test);

/// Result: 1 when the projected edge crosses a side of the window inside it.
int geote_edge_crosses_window(const ProjectedEdge* edge, const ApproxView* view);

/// Result: 1 when the edge's start (and its end when `both`) lies in the
/// window, inclusive.
int geote_edge_ends_in_window(const ProjectedEdge* edge, const ApproxView* view, int both);

/// Result: 1 when (x, y) lies strictly on the same side of every one of the
/// `count` sides (edge start to end).
int geote_window_corner_inside(const ProjectedEdge* sides, int count, double x, double y);

/// Outline test of a camera-space triangle's edges; `kind` 0-2 names the one
/// vertex clipped at the near plane, 3 none or two. Result: 1 when visible.
int geote_triangle_on_window(ProjectedEdge* edges, const ApproxView* view, int test, int clipped, int kind);
