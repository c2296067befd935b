// Surface approximation in parameter space (module GAPIS): the grid lines of
// the fixed-line styles, their tangent-discontinuity flags and clipping, and
// the messages of a face whose approximation failed.
#pragma once

#include <cstdint>

#include "gap/geote.h"
#include "scene/dbutil.h"

struct ApproxRecord;
struct ObjectApproxContext;
struct SceneSurface;
struct ztFace;

/// Largest line count per interval or direction: counts from scene floats
/// saturate here.
inline constexpr std::uint32_t kMaxLinesPerInterval = 65535;

/// Grid style, method parametric: per interval ⌊degree × constant + 0.5⌋
/// (at least 1) evenly spaced lines, then the last parameter, into the
/// grid's (empty, 16-byte) u and v lists; kinks flagged.
void gapis_parametric_lines(const SceneSurface* surface, const double* scalars, const ApproxRecord* approx,
                            CellGrid* grid);

/// Grid style, method regular (percent 0) or regular percent (1): n + 1
/// evenly spaced lines over the whole parameter range per direction; with
/// the percent flag n is the constant's percentage of the face's unconverted
/// control-point count. Kinks flagged.
void gapis_regular_lines(const SceneSurface* surface, const double* scalars, const ApproxRecord* approx,
                         CellGrid* grid, int percent, const ztFace* face, const ObjectApproxContext* context);

/// Delaunay style: the surface's own parameters with their kinks flagged;
/// both lists are freed (count 0) when the surface has no kink.
void gapis_delaunay_lines(const SceneSurface* surface, const double* scalars, CellGrid* grid);

/// The u and v parameter arrays, their counts, degrees and control-point
/// coordinate arrays of a surface in segment-wise Bezier form.
struct SurfaceNet {
  const double* params[2];
  std::uint32_t counts[2];
  std::uint16_t degrees[2];
  const double* coords[4];  ///< x, y, z, w (null unless rational)
  int rational;
};

/// Reads the net of `surface` out of its scalars.
void gapis_surface_net(const SceneSurface* surface, const double* scalars, SurfaceNet* out);

/// Tree style: flags line i for a kink at interior parameter i (u legs
/// referenced by the larger, v legs by the smaller squared distance).
void gapis_mark_tree_discontinuities(CellGrid* grid, const SurfaceNet* net);

/// Grid styles: flags the first line at or after each kinked parameter.
void gapis_mark_grid_discontinuities(CellGrid* grid, const SurfaceNet* net);

/// Delaunay style: flags line i for a kink at parameter i. Result 1 when a
/// line was flagged.
int gapis_mark_breakpoint_discontinuities(CellGrid* grid, const SurfaceNet* net);

/// Clips both line lists to `range`, keeping one line beyond each end (an
/// empty list becomes the single line min − 1).
void gapis_clip_lines_to_range(CellGrid* grid, const ParamRange* range);

/// Warning `number` (21, 24, 25, 82, 83) naming face `face` of the object
/// `object`; other numbers issue nothing.
void gapis_face_warning(int number, Tag object, int face);

/// Error `number` (11, 44, 133): the face's first surface is non-geometric;
/// other numbers issue nothing.
void gapis_face_error(int number, Tag object, int face);

// --- Patch refinement ---

struct ApproxView;

/// Control net of a (sub-)patch: x, y, z and, for rational patches, w
/// arrays; a null x means no net. Rows run along u.
struct PatchNet {
  double* coord[4];
};

/// What the refinement tests read of a patch.
struct PatchTest {
  const ApproxView* view;
  std::uint16_t degree[2];     ///< u, v
  std::uint32_t row_stride;    ///< du + 1
  std::uint16_t coords;        ///< 3, or 4 for rational patches
  const ApproxRecord* approx;  ///< the effective approximation
  ParamRange range;            ///< the face's parameter range
};

/// Criterion bits of a patch's status word; a set bit holds for every
/// sub-patch and is not tested again.
enum PatchStatus : std::uint16_t {
  PS_LENGTH_U = 1,
  PS_LENGTH_V = 2,
  PS_DISTANCE_U = 4,
  PS_DISTANCE_V = 8,
  PS_ANGLE_U = 16,
  PS_ANGLE_V = 32,
  PS_CORNERS = 64
};

/// View class of a net: outside the view, partly, fully (or view-independent).
enum ViewClass : int { VC_OUTSIDE = 1, VC_PARTLY = 2, VC_INSIDE = 3 };

// Net buffers, projection and the geometric tests of a patch net.

/// Halves `in` at the parameter midpoint of `direction` into `lower` and
/// `upper` (row stride du + 1), coordinate array by coordinate array.
void gapis_split_patch(const PatchNet* in, int coords, const std::uint16_t* degree, int direction,
                       std::uint32_t in_stride, std::uint32_t out_stride, PatchNet* lower, PatchNet* upper);

/// Copies the (du + 1)(dv + 1) control points of `in` into `out` (stride du + 1).
void gapis_copy_patch(PatchNet* out, const PatchNet* in, const std::uint16_t* degree, std::uint32_t in_stride,
                      int coords);

/// 1 when the refinement may use the projected net of the patch.
int gapis_use_projected_net(const ApproxRecord* approx, int view_class, std::uint16_t status, int coords);

/// 0 only when the object net is needed by no further test.
int gapis_keep_object_net(const ApproxRecord* approx, int view_class, std::uint16_t status, int coords);

/// Projects `object` onto the plane at the camera's focal distance.
void gapis_project_patch(PatchNet* projected, const PatchNet* object, const ApproxView* view,
                         const std::uint16_t* degree, std::uint32_t stride, int coords);

/// 1 when every row along the direction lies within the distance tolerance
/// of its chord and not all rows are degenerate.
int gapis_test_distance_rows(const PatchNet* object, const PatchNet* projected, int coords, int degree_along,
                             int degree_across, std::uint32_t stride_along, std::uint32_t stride_across,
                             const ApproxView* view, const ApproxRecord* approx, int view_class);

/// 1 when the legs of every row point within the angle (`cosine`) of the chord.
int gapis_test_angle_rows(const PatchNet* net, int coords, int degree_along, int degree_across,
                          std::uint32_t stride_along, std::uint32_t stride_across, double cosine);

/// Length test of `direction` when its stop flag is 1 and its length bit is
/// clear: clears the stop flag for a row longer than the length constant,
/// else sets the bit. Result: the status.
std::uint16_t gapis_test_length_rows(const PatchNet* object, const PatchNet* projected, const PatchTest* test,
                                     int direction, std::uint16_t status, std::int32_t* stop, int view_class);

/// Status with PS_CORNERS set when the patch's corners pass the flatness
/// test (`cosine` null: no angle).
std::uint16_t gapis_test_patch_corners(const PatchNet* object, const PatchTest* test, const double* cosine,
                                       std::uint16_t status, int view_class);

/// 1 when the projected diagonal is within the length constant; else clears
/// both stop flags and gives 0.
int gapis_test_projected_diagonal(const PatchNet* object, const PatchNet* projected, const PatchTest* test,
                                  std::int32_t* stop);

/// 1 when the distance between net points `first` and `second` exceeds the
/// length constant: in space without a view dependence, else projected
/// (times the focal distance); a diagonal the projection rejects does not.
int gapis_diagonal_exceeds_length(const PatchNet* net, const PatchTest* test, std::uint32_t first,
                                  std::uint32_t second);

/// Out: net point `index` with its weight divided out. Inline: the tests
/// read every point of every net of the recursion; only a rational point
/// is divided.
inline void gapis_net_point(const PatchNet* net, int coords, std::uint32_t index, double out[3]) {
  if (coords != 4) {
    for (int c = 0; c < 3; ++c) out[c] = net->coord[c][index];
    return;
  }
  const double w = net->coord[3][index];
  for (int c = 0; c < 3; ++c) out[c] = net->coord[c][index] / w;
}

/// Out: `p` in camera space (row vectors, divided by w' unless 0 or 1).
void gapis_to_camera(const ApproxView* view, const double p[3], double out[3]);

/// `constant` as an object-space length at the camera depth of `p`; the
/// constant itself without a view dependence.
double gapis_view_tolerance(const ApproxView* view, const ApproxRecord* approx, double constant, const double p[3],
                            int view_class);

/// Doubles of a net block behind its link word; a net fits one block.
inline constexpr std::uint32_t kNetBlockDoubles = 8208;

/// Opens a chained net buffer (a link word and 8208 doubles).
void gapis_new_net_buffer(double** first, double** current, std::uint32_t* fill);

/// Room for one (du + 1)(dv + 1) net coordinate array, moving along the chain.
double* gapis_reserve_net(double** current, std::uint32_t* fill, const std::uint16_t* degree);

/// Frees a chain of net blocks linked through their first word.
void gapis_free_block_chain(double* first);

/// Fills `test` except its range.
void gapis_init_net_test(PatchTest* test, const ApproxView* view, const std::uint16_t* degree,
                         std::uint32_t stride, int coords, const ApproxRecord* approx);

// Refinement criteria of the tree style (one direction per call) and the
// grid style (both); each reads and may clear the stop flags and gives the
// new status.

/// Distance, then angle rows of direction d under the "any" rule; `cosine`
/// null switches the angle off.
std::uint16_t gapis_tree_test_rows(const PatchNet* object, const PatchNet* projected, const PatchTest* test, int d,
                                   const double* cosine, std::uint16_t status, std::int32_t* stop,
                                   int view_class);

/// Method distance/angle: the corner test first (object net only), then the rows.
std::uint16_t gapis_tree_test_distance_angle(const PatchNet* object, const PatchNet* projected,
                                             const PatchTest* test, int d, std::uint16_t status, std::int32_t* stop,
                                             int view_class);

/// Method length/distance/angle: length, then distance/angle, combined by "any".
std::uint16_t gapis_tree_test_lda(const PatchNet* object, const PatchNet* projected, const PatchTest* test, int d,
                                  std::uint16_t status, std::int32_t* stop, int view_class);

/// The rows of u, then v, under the grid's "any" rule.
std::uint16_t gapis_grid_test_rows(const PatchNet* object, const PatchNet* projected, const PatchTest* test,
                                   const double* cosine, std::uint16_t status, std::int32_t* stop, int view_class);

/// Method length: both length tests, then the projected diagonal.
std::uint16_t gapis_grid_test_length(const PatchNet* object, const PatchNet* projected, const PatchTest* test,
                                     std::uint16_t status, std::int32_t* stop, int view_class);

/// Method distance/angle: a failed corner test splits both ways.
std::uint16_t gapis_grid_test_distance_angle(const PatchNet* object, const PatchNet* projected,
                                             const PatchTest* test, std::uint16_t status, std::int32_t* stop,
                                             int view_class);

/// Method length/distance/angle.
std::uint16_t gapis_grid_test_lda(const PatchNet* object, const PatchNet* projected, const PatchTest* test,
                                  std::uint16_t status, std::int32_t* stop, int view_class);

// --- Grid-style subdivision ---

/// Node of an interval's halving tree: both children null in a leaf.
struct IntervalNode {
  IntervalNode* lower;
  IntervalNode* upper;
};
static_assert(sizeof(IntervalNode) == 16);

/// Grid-style refinement test: may clear both stop flags. Result: status.
using GridTest = std::uint16_t (*)(const PatchNet* object, const PatchNet* projected, const PatchTest* test,
                                   std::uint16_t status, std::int32_t* stop, int view_class);

/// Leaves of an interval tree.
std::uint32_t gapis_count_leaf_intervals(const IntervalNode* node);

/// Refines every patch of `net` by `test` into one halving tree per interval
/// and direction, then writes their leaf starts as the grid's u and v lines
/// (lines closer than 1e-9 merged). The maximum subdivision of the working
/// `approx` may be lowered to fit 2^26 nodes per direction (warning 88), or
/// the surface refused (error 75). Result 1, or 0 on refusal, abort or a
/// direction without an interval.
int gapis_grid_patches(const SurfaceNet* net, GridTest test, ApproxRecord* approx, const ApproxView* view,
                       CellGrid* grid);

/// Grid style, methods length, distance/angle and length/distance/angle:
/// the lines of gapis_grid_patches with their kinks flagged. Result 1 or 0.
int gapis_grid_length(const SceneSurface* surface, const double* scalars, ApproxRecord* approx,
                      const ApproxView* view, CellGrid* grid);
int gapis_grid_distance_angle(const SceneSurface* surface, const double* scalars, ApproxRecord* approx,
                              const ApproxView* view, CellGrid* grid);
int gapis_grid_lda(const SceneSurface* surface, const double* scalars, ApproxRecord* approx, const ApproxView* view,
                   CellGrid* grid);

// --- Tree-style subdivision ---

/// Tree-style refinement test of direction d: may clear stop[d]. Result: status.
using TreeTest = std::uint16_t (*)(const PatchNet* object, const PatchNet* projected, const PatchTest* test, int d,
                                   std::uint16_t status, std::int32_t* stop, int view_class);

/// Builds the grid's root array ((nu + 1) × (nv + 1) fresh cells from its
/// started cell list) and refines every patch that meets `range` into a
/// cell tree by `test`; then the u and v lines are the surface's parameters,
/// lines closer than 1e-9 merged. A rapid spacing multiplies the length
/// constant by 10 for the run and bounds the levels instead of the maximum.
/// Result 1, or 0 on an abort (no lines).
int gapis_tree_patches(const SurfaceNet* net, TreeTest test, ApproxRecord* approx, const ApproxView* view,
                       CellGrid* grid, const ParamRange* range);

/// Removes each line closer than 1e-9 to its predecessor, moving the trees
/// of the row or column it closes behind the last.
void gapis_merge_close_lines(CellGrid* grid, GridCell*** roots);

/// Frees the cell list, the nu + 1 rows of the root array and the array.
void gapis_free_cell_roots(GridCell*** roots, GridCellBlock* cells, std::uint32_t nu);

/// Tree style, methods length, distance/angle and length/distance/angle:
/// gapis_tree_patches with the method's test, kinks flagged. Result 1 or 0.
int gapis_tree_length(const SceneSurface* surface, const double* scalars, ApproxRecord* approx,
                      const ApproxView* view, CellGrid* grid, const ParamRange* range);
int gapis_tree_distance_angle(const SceneSurface* surface, const double* scalars, ApproxRecord* approx,
                              const ApproxView* view, CellGrid* grid, const ParamRange* range);
int gapis_tree_lda(const SceneSurface* surface, const double* scalars, ApproxRecord* approx, const ApproxView* view,
                   CellGrid* grid, const ParamRange* range);

// --- Fitting a tree-style cell grid to the face ---

struct GridCellBlock;

/// Clips both line lists to `range` with a margin (mode 11: half the first
/// interval within [2e-7, 1]; otherwise 1e-7), keeping one line beyond each
/// end; moves the trees with their lines and fills every cell's bounds. An
/// empty list gives warning 33 and one cell spanning the range.
void gapis_clip_cell_grid(CellGrid* grid, GridCell*** roots, const ParamRange* range, int mode);

/// With a rapid spacing and a positive length constant, cuts every leaf
/// that meets `range` into strips about one length constant long (its sides
/// evaluated on the surface, projected when view-dependent).
void gapis_refine_cells_by_length(CellGrid* grid, GridCell*** roots, const SceneSurface* surface,
                                  const double* scalars, const ApproxRecord* approx, const ApproxView* view,
                                  const ParamRange* range);

/// Cuts `cell` into `n` strips along v from the grid's cell list.
void gapis_split_cell_v(GridCell* cell, CellGrid* grid, std::uint32_t n);

// --- Dispatch by style and method ---

/// Approximates the face's first surface into `grid` (its line lists
/// initialised empty by the caller) by the approximation's style: grid,
/// delaunay, or the cell trees for every other style. `job_kind` 11 selects
/// the adaptive clip margin of the trees; a uv patch of `patch_level` above
/// 1 of a displaced face keeps the surface's enclosing parameters. Result 1,
/// else the failure (warning 24 or 21 naming the face).
int ApproximateSurfaceStyle(const ztFace* face, int face_index, ObjectApproxContext* context, ApproxRecord* approx,
                            const SceneSurface* surface, const double* scalars, CellGrid* grid, int job_kind,
                            int patch_level);

/// Grid style by the method, clipped to the face's range. Result 1, else 0
/// after warning 22 or 23 and 24.
int ApproximateSurfaceGrid(const ztFace* face, int face_index, ObjectApproxContext* context, ApproxRecord* approx,
                           const SceneSurface* surface, const double* scalars, CellGrid* grid, int patch_level);

/// Tree style (methods length, distance/angle, length/distance/angle) over
/// the box of the face's trimming polylines, then clipped and refined by
/// length. Result 1, else 0 after warning 19 or 20 and 21, or an abort.
int ApproximateSurfaceTree(const ztFace* face, int face_index, ObjectApproxContext* context, ApproxRecord* approx,
                           const SceneSurface* surface, const double* scalars, CellGrid* grid, int job_kind,
                           int patch_level);
