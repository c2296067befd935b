// Trimming loops and regions (module GAPTE): the parameter-space vertex of
// trimmed-face triangulation, its link record, loops and chunked pools.
#pragma once

#include <cstdint>

struct ChunkList;
struct LoopVertexLinks;
struct OutputTriangle;
struct VarArray;

/// A displaced point: position, then the motion vector. (Also called
/// DisplacedVertex.)
struct DisplacedPoint {
  double x, y, z;
  float motion[3];
};

/// A vertex in the parameter plane of a trimmed face.
struct LoopVertex {
  double u, v;                  ///< parameter point
  double x, y, z;               ///< point in space, valid while LV_XYZ_VALID is set
  LoopVertexLinks* links;       ///< link record; null for gapte_alloc_points vertices
  DisplacedPoint* displaced;    ///< displacement record of a displaced face
  LoopVertex* coincident;       ///< representative of vertices at one point in space
  std::uint32_t flags;          ///< LoopVertexFlag bits
  std::int32_t index;           ///< output vertex number, −1 until numbered
};

/// Flag bits of a LoopVertex. Bits 0x1000, 0x10000, 0x20000, 0x400000 and
/// 0x8000000 are working marks of the triangulation.
enum LoopVertexFlag : std::uint32_t {
  LV_SPECIAL_POINT = 0x1,        ///< isolated point that must become a vertex
  LV_FIXED = 0x2,                ///< position fixed by the curve approximation
  LV_FIXED2 = 0x4,               ///< second fixed-point mark
  LV_SPECIAL_CURVE = 0x8,        ///< vertex of a special curve
  LV_TRIM = 0x10,                ///< vertex of a trimming loop
  LV_HOLE = 0x20,                ///< vertex of a hole loop
  LV_GRID_NODE = 0x80,           ///< grid node or cell-tree corner
  LV_ON_NODE = 0x100,            ///< sits on a grid node or cell corner
  LV_ON_EDGE = 0x200,            ///< lies on a grid line or cell edge between corners
  LV_USED = 0x2000,              ///< vertex of the face's triangulation
  LV_KEPT = 0x4000,              ///< kept point
  LV_XYZ_VALID = 0x8000,         ///< x, y, z are valid
  LV_U_SEAM = 0x40000,           ///< on a flagged u grid line
  LV_V_SEAM = 0x80000,           ///< on a flagged v grid line
  LV_REFERENCED = 0x200000,      ///< referenced by an output triangle or strip
  LV_CORNER = 0x800000,          ///< corner of a trimming or hole loop
  LV_OPEN_CURVE = 0x1000000,     ///< first vertex of an open special curve
  LV_CROSSING = 0x2000000,       ///< intersection of two of the region's curves
  LV_INSIDE_SPECIAL = 0x4000000  ///< special-curve vertex that must be triangulated
};

/// Link record of a LoopVertex: eleven pointer-sized members.
struct LoopVertexLinks {
  LoopVertex* neighbour[4];  ///< next vertex towards +v, +u, −v, −u; opposite of i is (i + 2) mod 4
  LoopVertex* next;          ///< following vertex of the loop (null at an open curve's end)
  LoopVertex* prev;          ///< preceding vertex (null at an open curve's start)
  LoopVertex* poly_next;     ///< triangulation work: next vertex of a polygon being built
  LoopVertex* poly_prev;     ///< triangulation work: previous vertex of that polygon
  void* sorted_slot;         ///< triangulation work: slot in a sorted vertex array
  double slope;              ///< triangulation work: u = slope × v + offset of the edge leaving the vertex
  double offset;
};
static_assert(sizeof(LoopVertexLinks) == 11 * sizeof(void*));

/// A closed loop (ring) or an open special curve (chain) of LoopVertex.
struct TrimLoop {
  LoopVertex* first;
  LoopVertex* min_u;  ///< extreme vertices, set by the loop check
  LoopVertex* max_u;
  LoopVertex* min_v;
  LoopVertex* max_v;
  LoopVertex* last;
  std::uint32_t count;
};

/// One chunk of a chain of LoopVertex or LoopVertexLinks records; the head
/// is the newest chunk.
struct LoopVertexPool {
  void* records;
  std::uint32_t capacity;
  std::uint32_t used;
  LoopVertexPool* next;  ///< older chunk
};

/// `count` consecutive vertices, each pointing at its own link record, index
/// −1, nothing else set. In/out: the two chain heads.
LoopVertex* gapte_alloc_loop_vertices(LoopVertexPool** vertices, LoopVertexPool** links, std::uint32_t count);

/// `count` consecutive vertices without link records: index −1, coincident
/// = itself. In/out: the chain head.
LoopVertex* gapte_alloc_points(LoopVertexPool** vertices, std::uint32_t count);

/// Takes one vertex with links, sets (u, v), `flags`, coincident = itself and
/// null neighbours, and splices it in after `after`. Result: the vertex.
LoopVertex* gapte_insert_loop_vertex(LoopVertex* after, double u, double v, LoopVertexPool** vertices,
                                     LoopVertexPool** links, std::uint32_t flags);

/// Releases every chunk of a chain; the head becomes null.
void gapte_free_pool(LoopVertexPool** chain);

/// Gives every used vertex of the chain its own DisplacedPoint, all in one
/// new chunk written to `*chunk` (left as it was for an empty chain).
void gapte_alloc_displaced_vertices(LoopVertexPool* vertices, LoopVertexPool** chunk);

/// Numbers the LV_USED vertices 0, 1, ... newest chunk first. Result: count.
std::uint32_t gapte_number_used_vertices(LoopVertexPool* vertices);

/// Triangles (three LoopVertex pointers) whose first vertex is not null.
std::uint32_t gapte_count_triangles(const ChunkList* triangles);

struct ApproxRecord;

/// Checks an approximation record with messages, indirect records allowed
/// and no repair, under module GAPTE. (Also called validate surface approx.)
void gapte_check_approximation(ApproxRecord* record, int object_kind);

struct GapContext;

/// Out: the effective, checked and view-scaled surface and displacement
/// records of an item for the current instance and render kind; either
/// result may be null. `list` is the object's approximation list.
void gapte_setup_approximations(ApproxRecord* surface_result, ApproxRecord* displacement_result, std::uint32_t list,
                                const ApproxRecord* surface_source, const ApproxRecord* displacement_source,
                                GapContext* context, int overrides, int messages);
/// Out: one byte per render kind (visible, trace, shadow, caustic,
/// globillum): for the first kind of each group of kinds whose resolved
/// surface and displacement records are equal, the group's mask less the
/// kinds the options switch off; 0 for the others. `list` is the pinned
/// approximation list of `list_count` records (or null); either source may
/// be null.
/// (Also called kind approximations.)
void gapte_render_kind_classes(std::uint8_t classes[5], const ApproxRecord* list, std::uint32_t list_count,
                               const ApproxRecord* surface_source, const ApproxRecord* displacement_source,
                               GapContext* context);

// --- Trim regions from approximated curves ---

struct ApproxPoint;
struct CurveApprox;
struct SceneSurface;
struct TrimRegion;

/// Fills `loop` from the points of `polylines` consecutive curves starting
/// at `curve`, into consecutive records from `first`, with `kind` (LV_TRIM,
/// LV_HOLE or LV_SPECIAL_CURVE). A special curve whose ends are more than
/// 1e-7 apart is left open. Result: the first record after the loop.
LoopVertex* gapte_build_loop(const CurveApprox* curve, TrimLoop* loop, LoopVertex* first, std::uint32_t kind,
                             std::uint32_t polylines);

/// Builds the region's trimming and hole loops (out array and count, outer
/// loop first), its special curves (the region's and its extra ones) and
/// the surface's special points (out first vertex and count) from
/// `specials`. Rejected regions (warnings 26-31, 125) give 0 with their
/// arrays still allocated for gapte_free_region_work; `lenient` silences the
/// degenerate-loop warnings. The extra curves are released in every case.
int gapte_build_region(const SceneSurface* surface, const ApproxPoint* specials, TrimRegion* region,
                       LoopVertexPool** vertices, LoopVertexPool** links, TrimLoop** trims,
                       std::uint32_t* trim_count, TrimLoop** special_loops, std::uint32_t* special_count,
                       LoopVertex** points, std::uint32_t* point_count, int lenient);

/// Releases a region's working storage: link and vertex chains, triangles,
/// the grid-vertex and parity matrices (null skipped) and the loop arrays.
void gapte_free_region_work(LoopVertexPool** vertices, LoopVertexPool** links, TrimLoop* trims,
                            TrimLoop* specials, LoopVertex*** grid_vertices, std::int32_t** parity,
                            ChunkList** triangles);

// --- Coincident vertices of the outer trimming loop ---

/// A triangle touched by a merge, keyed by its representative's output
/// index (16 bytes, element of the remap and crease lists).
struct CoincidenceEntry {
  std::int32_t key;
  OutputTriangle* triangle;
};
static_assert(sizeof(CoincidenceEntry) == 16);

/// Merges runs of consecutive loop vertices that meet in space (squared
/// distance below 1e-14) into the first of the run; fixed vertices start new
/// runs. Result 1 when the loop has any merged vertex afterwards.
int gapte_find_coincident_loop_vertices(TrimLoop* loop);

/// Removes the triangles the merge collapses (first vertex null) and lists
/// in `list` (initialised here) the triangles that use a merged vertex or a
/// representative. The vertices must be numbered.
void gapte_remap_coincident_triangles(const TrimLoop* loop, ChunkList* triangles, VarArray* list);

// --- Merge groups ---

struct ObjectApproxContext;
struct SceneGroup;
struct TessStatistics;
using Tag = std::uint32_t;

/// One member of a merge group being collected: an instance of a face
/// object. The list runs newest first.
struct MergeMember {
  Tag instance;
  Tag object;
  MergeMember* next;
};

/// Collects the face-object members under instance `tag` (groups
/// recursively, strips switched off with warning 79); other objects, and
/// every object when merging is off, are tessellated on their own into
/// `results` (warning 75 for space curves). In/out: `list`, `count`.
void gapte_collect_merge_group(Tag tag, MergeMember** list, std::uint32_t* count, TessStatistics* stats,
                               VarArray* results);

/// Pins each member into its context (list order) with its arrays, face
/// list, displaced flags and merge work. Result: 1, or 0 (errors 71, 59, 60
/// with 10); what was pinned stays for gapte_release_group_objects.
int gapte_prepare_group_objects(const MergeMember* list, ObjectApproxContext* contexts);

/// Releases the members, contexts, connections and the two arrays.
void gapte_release_group_objects(MergeMember** list, std::uint32_t count, ObjectApproxContext* contexts,
                                 VarArray* connections);

/// Approximates every member's curves with the group's epsilon (0 below
/// 0.001) and detects the connections when it is positive. Out: `epsilon`.
/// Result: 1, or 0 (error 12).
int gapte_merge_detect_adjacency(VarArray* connections, const SceneGroup* group, std::uint32_t count,
                                 ObjectApproxContext* contexts, double* epsilon);

/// Flags the curves of the input and detected connections for finer
/// merging (warnings 87, 89).
void gapte_check_merged_curves(const SceneGroup* group, const VarArray* connections, std::uint32_t count,
                               ObjectApproxContext* contexts, double epsilon);

/// Merges the input connections (error 14) and the detected ones with
/// their end points (error 15).
void gapte_merge_connections(const SceneGroup* group, VarArray* connections, std::uint32_t count,
                             ObjectApproxContext* contexts, double epsilon);

/// Runs the face approximation of job kind 11 (loop preparation) or 7
/// (tessellation) on every member, boxes into `results`. With `patches`
/// (one VarArray per member) kind 11 keeps each member's face grids there.
void gapte_approximate_group_faces(int job_kind, const MergeMember* list, std::uint32_t count,
                                   ObjectApproxContext* contexts, TessStatistics* stats, VarArray* results,
                                   VarArray* patches = nullptr);

/// The displaced road: faces kept, connections detected and merged on the
/// finished meshes (errors 53, 54, warning 78), then written into `results`.
/// `patches` (one VarArray of CellGrid per member, or null) holds the face
/// grids of the loop preparation; they are used or released here.
void gapte_merge_displaced_group(VarArray* connections, const SceneGroup* group, std::uint32_t count,
                                 ObjectApproxContext* contexts, double epsilon, TessStatistics* stats,
                                 VarArray* results, VarArray* patches = nullptr);
