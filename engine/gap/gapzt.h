// The tessellation driver (module GAPZT): the per-thread and per-object
// approximation contexts, its item types, the merging of
// boxes and their flattening into nboxes, bounding boxes of scene objects
// and the small box operations of the uv-patch splitting and the
// displacement bounds.
#pragma once

#include <cstdint>

#include "gap/geozt.h"
#include "scene/dbutil.h"
#include "gap/gapcu.h"
#include "scene/scnbox.h"
#include "scene/scnelem.h"
#include "scene/zt_phen.h"

/// Half of an ObjectBox: minimum x, y, z, then maximum x, y, z.
struct Box6 {
  float min[3];
  float max[3];
};

/// Bounding box, then motion box (the box of the motion vectors).
struct ObjectBox {
  Box6 bounds;
  Box6 motion;
};
static_assert(sizeof(ObjectBox) == 12 * sizeof(float));

/// Out: the union of two boxes; `out` may be `a` or `b`. (Also called bbox union.)
void gapzt_box_union(Box6* out, const Box6* a, const Box6* b);

/// Out: the eight corners of `box` ((x0, y0, z0), (x1, y0, z0), (x1, y1, z0),
/// (x0, y1, z0), (x1, y1, z1), (x0, y1, z1), (x0, y0, z1), (x1, y0, z1)),
/// through `matrix` when not null: as vectors by its 3 × 3 part, as points
/// with translation and division by w' unless w' is 0 or 1.
void gapzt_box_corners(float out[8][3], const Box6* box, const float* matrix, int as_vectors);

/// Out: the box of the eight corners of `box` taken through `matrix`.
void gapzt_transform_box(Box6* out, const Box6* box, const float* matrix, int as_vectors);

/// Out: the box of `count` control points of coordinate arrays x, y, z (and
/// w when `rational`: divided in double, then single precision), through the
/// 3 × 3 part of `matrix` when not null (the caller adds the translation);
/// a zero box for no points.
void gapzt_points_box(std::uint32_t count, const double* x, const double* y, const double* z, const double* w,
                      int rational, Box6* out, const float* matrix);

/// Widens `box` by the point `p` (the first point initialises it when
/// `*empty`, which is then cleared).
void gapzt_box_add_point(Box6* box, const float p[3], bool* empty);

// --- Merging boxes (needs the scene's box records) ---

/// A new box holding the vectors, vertices and triangles of every non-zero
/// box tag of `tags` (a VarArray of Tag), in order; the sources are left
/// alone. Result: its tag, 0 when the list holds no box.
Tag gapzt_merge_boxes(const VarArray* tags);
/// Deletes every non-zero box tag of `tags`.
void gapzt_delete_boxes(const VarArray* tags);
/// Fills a merged box from the boxes of `tags`.
void gapzt_merge_box_contents(SceneBox* merged, const VarArray* tags);
/// Copies the vector sections of `box` that its layout uses to `merged`.
void gapzt_copy_box_vectors(SceneBox* box, const int* source_starts, SceneBox* merged,
                            const int* destination_starts);
/// Copies the vertex lines of `box` into the merged layout from `vertex_base`,
/// indices rebased by section, −1 where the box has no entry.
void gapzt_copy_box_vertices(SceneBox* box, const int* source_starts, SceneBox* merged, int vertex_base,
                             const int* destination_starts);

// --- Flattening boxes into nboxes ---

/// A new nbox holding box `box` flattened: vectors inline as floats, index
/// triples and a material per triangle. The box is only read.
Tag gapzt_box_to_nbox(Tag box);
/// Out: the nbox's vertex layout as box slots (one per vector).
void gapzt_nbox_vertex_layout(BoxVertexContent* out, const SceneNBox* nbox);
/// Out: `slots` double triples per vertex of the nbox in the slot order of
/// gapzt_nbox_vertex_layout, and the indices 0, 1, 2, ... (the caller
/// releases both).
void gapzt_nbox_vertices_to_points(int slots, double** points, std::uint32_t** indices, const SceneNBox* nbox);

// --- The item types of the gap module ---

/// Item kinds the gap module registers.
inline constexpr int SCENE_UV_PATCH_LIST = 94;  ///< "uv_patch_list"
inline constexpr int SCENE_TRI_LIST = 95;       ///< "tri_list"

/// Head of a "tri_list" item (also called PolyTriangleSet); the double
/// triples, the groups and the records of both groups follow.
struct TriangleList {
  std::uint32_t records1;          ///< records of the first group
  std::uint32_t records2;          ///< records of the second group
  std::uint32_t groups;            ///< value groups
  std::uint32_t triples;           ///< double triples
  std::uint32_t values_per_group;  ///< in the first of eight bytes, written as a 32-bit value
  std::uint8_t reserved[4];
};
static_assert(sizeof(TriangleList) == 24);

/// One uv patch of a face object ("uv_patch_list").
struct UvPatchList {
  std::int32_t values[2];
  double range[4];
};
static_assert(sizeof(UvPatchList) == 40);

/// Registers the handlers of "tri_list" and "uv_patch_list".
void gapzt_register_item_types();

// --- Boxes of objects by kind (no displacement widening, nothing stored) ---

/// Out: the box of a polygon object's vertex positions and of its motion
/// vectors (a zero box without polygons, vectors or vertex lines). Result: 1.
int gapzt_polygon_object_box(const SceneObject* object, const float* matrix, ObjectBox* out);
/// Out: the box of a box object's stored nbox vertices and motions. Result: 1.
int gapzt_box_object_box(const SceneObject* object, const float* matrix, ObjectBox* out);
/// Out: a placeholder's stored boxes under `matrix`. Result: 1, or 0 with
/// error 80 without a matrix.
int gapzt_placeholder_object_box(const SceneObject* object, const float* matrix, ObjectBox* out);
/// Sets an nbox's bounding box from its vertex positions (none: unchanged).
void gapzt_box_update(Tag nbox);

// --- Contexts ---

/// The view of view-dependent approximation.
struct ApproxView {
  const SceneCamera* camera;  ///< null: no view dependence
  double x_min, x_max, y_min, y_max;  ///< screen window at unit distance
  float matrix[16];           ///< object to camera, row vectors
  double scale;               ///< camera-space lengths back to object space
};

/// A face list: its counts and item tags (an object's face part or a
/// converted face list).
using FaceListPart = ObjectFacesPart;
static_assert(sizeof(SceneFaceList) == sizeof(FaceListPart));

/// The state of one face or space-curve object being approximated.
struct ObjectApproxContext {
  Tag instance_tag;
  const SceneInstance* instance;       ///< pinned when the tag is not 0
  ApproxView view;
  const SceneObject* object;
  const ztFace* faces;
  const SceneSpaceCurve* spacecurves;
  const SceneSurface* surfaces;
  const SceneCurve* curves;
  const ApproxPoint* specials;
  const double* surface_scalars;
  const double* curve_scalars;
  const SceneBasisList* bases;
  BezierForm** converted_surfaces;     ///< one per surface, null: none needed
  BezierForm** converted_curves;       ///< one per curve
  std::uint32_t* polyline_counts;      ///< per face or space curve
  CurveApprox** polylines;             ///< per face or space curve
  std::int32_t merge_member;           ///< approximated as a member of a merge group
  std::int32_t* displaced_faces;       ///< per face: its material displaces
  std::int32_t* curve_merge_flags;     ///< per curve, set by edge merging
  void* merge_work[3];                 ///< per-face work of merge groups
  std::int32_t materials_from_instance;
  std::int32_t normal_offsets;         ///< vertices carry normal offsets
  Tag object_tag;                      ///< for messages
  const FaceListPart* face_list;       ///< the face list in use, set by the access
};

/// Texture area and auxiliary area of the context's shading state.
inline constexpr int kGapAuxiliaryBytes = 256;

/// The per-thread (per-job) state of the tessellator, module GAPZT's
/// context area. (Also called TessThreadContext.)
struct GapContext {
  std::int32_t object_space;           ///< 1: tessellate in object space
  std::int32_t spacecurve_object;
  Tag placeholder;                     ///< the real object behind a placeholder
  const SceneInstance* camera_instance;
  const SceneCamera* camera;
  ShaderState state;
  float texture_area[kShaderTextureSlots][3];
  std::uint8_t auxiliary_area[kGapAuxiliaryBytes];
  Tag camera_instance_tag;
  Tag options_tag;
  float largest_displacement;
  SceneOptions options;                ///< copy; all zero without options
  Tag instance_tag;
  std::uint8_t render_kinds;           ///< 1 visible, 2 trace, 4 shadow, 8 caustic, 16 globillum
  std::int32_t fine_approximation;
  ShadingStateExt state_record;
  float rapid_spacing;
  Tag face_list_override;
  std::uint32_t job_count;
  std::uint8_t sharpness_override;     ///< 0: the approximation's own
};

/// The calling thread's GapContext: the thread state's area when it exists,
/// else the module's context area (made zero-filled on first use).
GapContext* gapzt_context();

/// Fills `context` for a job or an instance: the tags, the render-kind mask
/// (0 means 31), the camera instance and its camera pinned (warnings 5 and 6
/// when it instances no camera), a copy of the options (cleared without
/// them; their surface approximation checked for the instance's object),
/// and object space when `render_space` (0: the options' "space") is 'o'.
void gapzt_context_begin(GapContext* context, Tag instance, Tag camera_instance, Tag options, Tag face_list_override,
                         int render_space, std::uint8_t render_kinds);
/// Prepares the context's shading state for shader calls (kind 2, the
/// context's storage areas, trace depths from the options copy) and calls
/// the options' state shader, if any, with its begin token.
void gapzt_context_init_state(GapContext* context);
/// Starts `stats`, then begins the calling thread's context and its
/// shading state: the set-up of every tessellation job.
void gapzt_context_begin_job(Tag instance, Tag camera_instance, Tag options, Tag face_list_override,
                             int render_space, TessStatistics* stats, std::uint8_t render_kinds);
/// Begins the calling thread's context for reading a face list outside a
/// job: render space 'o' when `object_space`, else 'c'; no shading state.
/// (Also called begin instance state.)
void gapzt_begin_instance(Tag instance, int object_space, Tag camera_instance, Tag options, Tag face_list_override,
                          int render_kinds);

/// Ends the context of a job or a box-list build: the state shader's end
/// call, the whole shader-result cache released, camera and camera instance
/// unpinned.
void gapzt_context_end(GapContext* context);

/// Buckets of the shader-result cache of a shading state's companion.
inline constexpr int kStateCacheBuckets = 17;
/// Level that releases the whole cache.
inline constexpr int kStateCacheReleaseAll = 9;
/// One cached shader result; its data follow the record.
struct StateCacheEntry {
  StateCacheEntry* next;
  std::uint8_t in_use;
  std::uint8_t level;
};
/// With level 9: frees every entry of the state's shader-result cache and
/// the table (the pointer is cleared); with another level: marks every
/// entry of that level or below unused. A state without a cache is left alone.
void gapzt_release_state_cache(ShaderState* state, int level);

/// Pins the face list's items into `context` (the override's when the
/// GapContext has one, else the object's), then the instance. Result: 1, or
/// 0 with errors 16-26, keeping pinned what was pinned.
int gapzt_access_face_list(ObjectApproxContext* context);
/// Unpins what gapzt_access_face_list pinned.
void gapzt_release_face_list(ObjectApproxContext* context);
/// Clears the instance and every item pointer of the context.
void gapzt_clear_item_pointers(ObjectApproxContext* context);

// --- The module ---

struct JobRecord;

/// Start of module GAPZT (library start-up): registers the GapContext area,
/// fills the evaluation tables, registers the item types and the job
/// function, creates the module lock. (Also called gap_init.)
void gapzt_module_init();
/// Stop of module GAPZT: deletes the module lock. (Also called gap_exit.)
void gapzt_module_exit();
/// The module lock (null outside init and exit).
LockHandle gapzt_module_lock();
/// Sets GAPZT's start and stop entries of the library hooks; whoever starts
/// the engine calls it before lib_init.
void gapzt_install_lib_hooks();
/// The job function of module GAPZT (data, op, job, table of job
/// functions): dispatches on the job's kind. Result: 0, or 4 for op 3, ops
/// above 5 and unknown kinds.
int gapzt_job_function(void* data, int op, JobRecord* job, void* table);
/// Pins a space-curve object's items into `context`, the instance last.
/// Result: 1, or 0 with errors 61-68, keeping pinned what was pinned.
int gapzt_access_spacecurve_list(ObjectApproxContext* context);
/// Unpins what gapzt_access_spacecurve_list pinned.
void gapzt_release_spacecurve_list(ObjectApproxContext* context);
/// Faces of a face object, space curves of a space-curve object, else 0.
std::uint32_t gapzt_object_items(const ObjectApproxContext* context);
/// Allocates the per-item polyline arrays (and per-curve merge flags of face
/// objects), zero-filled; error 69 for other kinds of object.
void gapzt_alloc_object_arrays(ObjectApproxContext* context);
/// Frees the converted forms, polylines and per-item arrays of the context.
void gapzt_free_object_arrays(ObjectApproxContext* context);
/// Out: the view of view-dependent approximation for `instance` (camera
/// null without a camera in the GapContext).
void gapzt_setup_view(Tag instance, ApproxView* view);
/// Ends the instance state of `instance` begun for reading a face list:
/// unpins the GapContext's camera and camera instance when pinned.
void gapzt_end_instance(Tag instance);
/// Out: the box of a face object's surface control points and of the
/// motion vectors of its type-1 surfaces, converting surfaces first when
/// needed (error 78). Result: 1 or 0.
int gapzt_face_object_box(const SceneObject* object, Tag tag, const float* matrix, ObjectBox* out);
/// Out: the box of a space-curve object's control points (error 82 without
/// curves). Result: 1 or 0.
int gapzt_spacecurve_object_box(const SceneObject* object, const float* matrix, ObjectBox* out);
/// Out: the box of an object by its kind; warning 35 and 0 for kinds
/// without one (subdivision surfaces, hair and unknown kinds).
int gapzt_object_kind_box(const SceneObject* object, Tag tag, const float* matrix, ObjectBox* out);
/// Result: whether a stored box (minimum, maximum) is absent: all six
/// values +0.0.
bool gapzt_box_absent(const float min[3], const float max[3]);
/// Out (when not null): the bounding and motion box of an object, instance,
/// group or object-shaped light under `matrix` (null: object space), widened
/// by the largest displacement (the options', else the object's; `options`
/// null takes the context's copy) unless `instance` does not displace it.
/// A missing object box is computed and stored, in object space only.
/// Result: 1, or 0 for a failure, another item type, or a matrix without `out`.
int gapzt_tag_bounding_box(Tag tag, Tag instance, const SceneOptions* options, const float* matrix, ObjectBox* out);
/// Out: a camera-space box seen through the view's camera: unit-distance x,
/// y and 1 / depth (identity for orthographic cameras), clipped at the near
/// plane; zero when the whole box lies in front of it.
void gapzt_camera_box(Box6* out, const Box6* box, const ApproxView* view);

// --- Approximation records ---

/// Replaces `record` by the default of its style: the fine default (method
/// 4, length 0.25, view, max subdivision 7) for styles 4-6, else the plain
/// default (parametric, tree, max subdivision 5).
void gapzt_default_approximation(ApproxRecord* record);
/// Checks a record (warnings when `messages`; warning 1 always for style 0).
/// With `repair` bad parts are corrected or the record becomes the default;
/// `indirect` admits method 9; object kind 4 skips the subdivision and fine
/// checks; `keep_max_subdiv` keeps a max subdivision above 7.
void gapzt_validate_approximation(ApproxRecord* record, int messages, int indirect, int repair, int object_kind,
                                  int keep_max_subdiv);
/// Keeps a fine displacement record to what fine displacement supports
/// (warning 11) and gives the surface record a style it can work with.
void gapzt_check_fine_displacement(ApproxRecord* surface, ApproxRecord* displacement, int messages);
/// Out: the effective record before checks: the source (through the
/// approximation list of `list_count` records when indirect and in range),
/// overridden by the options' record or
/// the instance's for `kind_index`; sets the context's fine flag.
void gapzt_resolve_approximation(ApproxRecord* result, const ApproxRecord* source, const ApproxRecord* options,
                                 const ApproxRecord* list, std::uint32_t list_count,
                                 const ApproxRecord* instance_records, int kind_index, int overrides,
                                 int instance_forces, GapContext* context);
/// Out: the kind of the object `instance` instances, following a
/// placeholder to its real object. Result: 1, or 0 (kind untouched) when
/// the instance does not instance an object.
int gapzt_instance_object_kind(std::int32_t* kind, const SceneInstance* instance);

// --- Curve preparation of face and space-curve objects ---

struct TessStatistics;

/// Sets the context's per-face displacement flags for the current instance.
void gapzt_mark_displaced_faces(ObjectApproxContext* context);

/// Pins a face object's lists, converts them and approximates the curves of
/// its faces (or of `piece`'s face). Result: 1, or 0 (errors 60, 71, 7 or
/// the conversion's). The caller frees the arrays and releases the lists.
int gapzt_prepare_face_object_curves(ObjectApproxContext* context, TessStatistics* stats, const UvPatchList* piece,
                                     std::uint32_t job_count);

/// The same for a space-curve object (errors 60, 59). Result: 1 or 0.
int gapzt_prepare_spacecurve_object_curves(ObjectApproxContext* context, TessStatistics* stats);

/// Writes the polylines of `count` space curves (list entries `spacecurves`,
/// arrays `polylines`, null for a failed one) into a new line box. Out: its
/// tag; `counter` is raised by 1.
void gapzt_spacecurve_linebox(Tag* out, int* counter, const SceneObject* object, CurveApprox* const* polylines,
                              std::uint32_t count, const SceneSpaceCurve* spacecurves);

// --- Tessellation jobs (module GAPZT's job kinds) ---

/// The job kinds of module GAPZT.
enum GapJobKind : std::uint32_t {
  GAPJOB_BOX = 1,
  GAPJOB_SPLIT_OBJECT = 2,
  GAPJOB_SDS_REGION = 3,
  GAPJOB_REREFERENCE = 4,
  GAPJOB_CONVERSION = 5,
};

/// Parameters of a box job (kind 1, result nbox).
struct BoxJobParams {
  Tag face_list_override;
  Tag options;
  Tag camera_instance;
  Tag instance;
  Tag region;                 ///< region item, 0: the whole object
  Tag state;
  std::int32_t job_index;     ///< −1: the object is not divided
  std::int32_t job_count;     ///< jobs of the object with the same mask
  std::uint8_t render_kinds;  ///< 0 means 31
  std::uint8_t unused[3];
};
static_assert(sizeof(BoxJobParams) == 36);
inline constexpr const char* kBoxJobLayout = "7icccc";

/// Parameters of a split-object job (kind 2, result splitobject).
struct SplitJobParams {
  Tag conversion_job;         ///< geometry-conversion job or 0
  Tag options;
  Tag camera_instance;
  Tag instance_copy;
  Tag state;
};
static_assert(sizeof(SplitJobParams) == 20);
inline constexpr const char* kSplitJobLayout = "4i";

/// Parameters of a subdivision-surface region job (kind 3, result nbox):
/// the region record (six words), then the job's tags and index.
struct SdsRegionJobParams {
  std::uint32_t region[6];    ///< surface tag, quad flag, two item tags, two more values
  Tag instance;
  Tag camera_instance;
  Tag options;
  Tag state;
  std::int32_t job_index;
  std::uint8_t render_kinds;
  std::uint8_t unused[3];
};
static_assert(sizeof(SdsRegionJobParams) == 48);
inline constexpr const char* kSdsRegionJobLayout = "4i3c4i3c";

/// Parameters of a rereference job (kind 4) and of a geometry-conversion
/// job (kind 5): the object.
struct ObjectJobParams {
  Tag object;
};
static_assert(sizeof(ObjectJobParams) == 4);
inline constexpr const char* kObjectJobLayout = "i";

/// Creates and queues a box job. Result: its tag, or 0 (the region item is
/// then deleted too).
Tag gapzt_create_box_job(Tag camera_instance, Tag options, Tag instance, Tag face_list_override, Tag region,
                         Tag state, std::int32_t job_index, std::int32_t job_count, std::uint8_t render_kinds);
/// Creates and queues the split job of a leaf instance (the box list of
/// its object), with a geometry-conversion job first when the face object
/// needs one and a copy of the leaf (its material and approximation items
/// copied too). Result: its tag, or 0 with nothing left behind.
Tag gapzt_create_split_job(Tag camera_instance, Tag options, Tag state, Tag leaf_instance);
/// The same under module GAPZT, for scene preprocessing.
Tag gapzt_create_leaf_split_job(Tag state, Tag camera_instance, Tag options, Tag leaf_instance);
/// Creates and queues a rereference job for a box object. Result: its tag or 0.
Tag gapzt_create_rereference_job(Tag object);
/// Creates and queues a subdivision-surface region job. Result: its tag, or
/// 0 (the region's two item tags are then deleted).
Tag gapzt_create_sds_region_job(Tag camera_instance, Tag options, Tag instance, Tag state, std::int32_t job_index,
                                const std::uint32_t region[6], std::uint8_t render_kinds);

/// Result: whether ZT_SUBDIV_NON_ADAPTIVE is set; read once per process.
bool gapzt_subdiv_non_adaptive();

// --- Jobs of an object ---

/// One region of an object that one job tessellates (a VarArray element).
/// (Also called TessCell.)
struct JobRegion {
  float box[6];               ///< minimum x, y, z, maximum x, y, z
  float motion[6];            ///< motion box, the same order
  Tag item;                   ///< the piece, a ready job tag, or 0 for the object itself
  std::uint8_t unused[2];
  std::uint8_t whole_object;  ///< 1: the region is the whole object (item 0)
  std::uint8_t render_kinds;  ///< render kinds served, below 32
};
static_assert(sizeof(JobRegion) == 56 && offsetof(JobRegion, item) == 48);

/// Number of render-kind masks (counters of gapzt_build_split_object).
inline constexpr int kRenderKindMasks = 32;

/// Writes the regions that take part (item set or whole object) into a new
/// split object, a box job per region when `every_region_a_job` or the region
/// is the whole object, else the region's ready job tag. In/out: `counters`,
/// one per render-kind mask (zeroed by the caller). Out: the split object's
/// tag, 0 when no region takes part, or when one alone does and every region
/// gets a job (its item is then deleted). Entries whose job could not be made
/// are left out. Result: the entries written.
int gapzt_build_split_object(Tag* out, std::uint32_t* counters, const VarArray* regions, const GapContext* context,
                             const float motion[6], int every_region_a_job, Tag state);

/// Divides the context's instance of `record` (a pinned SceneObject of item
/// type 7, or a merge group of type 11) into box jobs, one per region its
/// kind's producer makes; `state` is passed to every job. Result: the new
/// split object, or 0 (no region, a single one, an aborted run).
Tag gapzt_create_object_jobs(const void* record, int item_type, Tag state);

/// Appends one region for the whole object: its boxes, widened by the
/// largest displacement when the context's instance displaces it, the
/// context's render-kind mask.
void gapzt_add_object_region(VarArray* regions, const SceneObject* object, const GapContext* context);

/// Appends one region per region of the instance's subdivision surface,
/// each with a new region job (`state` passed on), boxes grown by the
/// largest displacement.
void gapzt_create_sds_region_jobs(VarArray* regions, GapContext* context, const ApproxView* view, Tag state);

// --- Geometry conversion of face objects ---

/// Result: whether a face object's surfaces need conversion (rational data
/// or a basis other than Bezier); never with a face-list override.
bool gapzt_face_object_needs_conversion(const SceneObject* object);

/// Converts a face object's curves and surfaces into a new face list of
/// Bezier-based items of the same shape. Result: the SceneFaceList's tag,
/// or 0 (the access's or conversion's errors) with nothing left pinned.
Tag gapzt_convert_face_geometry(Tag object);

/// Bytes a converted face list books: its record, the items it names and
/// the basis list.
std::size_t gapzt_face_list_booked_size(const SceneFaceList* list);

/// Pins `instance` and the object it instances, following a placeholder to
/// its real object (pinned too). Out: the instance, the real object's tag (0
/// without a placeholder), the item's tag when `object_tag` is not null, and
/// the object to use. Result: 1, or 0 (error 9 for an item tag of 0) with
/// only the instance pinned.
int gapzt_access_instance_object(Tag instance, const SceneInstance** instance_out, Tag* real_object,
                                 Tag* object_tag, const SceneObject** object);
/// The object to use for a pinned `object`: itself, or the real object
/// behind a placeholder, pinned. Out: the real object's tag, 0 when none
/// was pinned. Result: null when the real object cannot be accessed.
const SceneObject* gapzt_follow_placeholder(const SceneObject* object, Tag* real_tag);
/// Unpins what gapzt_access_instance_object pinned.
void gapzt_release_instance_object(Tag instance, const SceneInstance* instance_record, Tag real_object);

// --- Object tessellation and dispatch ---

/// Tessellates what `instance` instances (an object or a merge group) into
/// one result: a box, an nbox, a line box, several merged into one, or 0
/// (errors 5, 6). `region` is the region item, 0 for the whole object.
Tag gapzt_tessellate_item(Tag instance, TessStatistics* stats, Tag region, std::uint32_t job_count);
/// The box list of leaf `instance` (the split job's work): a split object
/// whose entries are the box jobs of its object's regions, or one entry for
/// the whole item (a rereference job for a box object that is neither
/// divided nor displaced). `face_list` is the face-list override (a
/// conversion job's tag) or 0. Result: the split object, or 0 when the
/// instance instances no object or group.
Tag gapzt_make_box_list(Tag camera_instance, Tag options, Tag face_list, Tag instance, Tag state);
/// Ends a job's result: an aborted job's result is deleted, else its box is
/// bounded and its triangles counted; the statistics are reported and the
/// context ended. Out: `*result`, an empty nbox when there is none (the
/// instance's item is then marked changed).
void gapzt_finish_result(Tag instance, Tag camera_instance, std::int32_t job_index, TessStatistics* stats,
                         Tag* result, int run_count);
/// Tessellates what `instance` instances into one nbox, outside the job
/// system, in object space when `object_space`, else in camera space.
/// Result: the nbox (empty when nothing was made).
Tag gapzt_tessellate_object(Tag instance, int object_space, Tag camera_instance, Tag options);
/// Displaces box `box` of surface `surface` of the instance's subdivision
/// surface through a temporary box object (`state` passed to its jobs).
/// Result: the displaced box, or `box` itself with warning 18.
Tag gapzt_displace_subdiv_surface(Tag box, Tag state, int surface, Tag instance, TessStatistics* stats);
/// Tessellates the context's instance of a displaced box object: its jobs'
/// boxes merged, or one tessellation. Result: the box, 0 for none.
Tag gapzt_tessellate_displaced_box(GapContext* context, TessStatistics* stats, Tag state);
/// Sorts a box's triangles by material when the options ask for sorted
/// triangles (bit 2, or the instance's own flag) of polygon and box objects
/// without strips.
void gapzt_sort_box_triangles(Tag instance, Tag box);
/// One object (its curves prepared first) into `results` (Tag elements).
void gapzt_tessellate_one_object(Tag instance, const SceneObject* object, TessStatistics* stats, Tag region,
                                 std::uint32_t job_count, VarArray* results);
/// Dispatches one prepared object by its kind (warnings 1, 7) into `results`.
void gapzt_approximate_object(Tag instance, ObjectApproxContext* context, TessStatistics* stats, Tag region,
                              std::uint32_t job_count, VarArray* results);
/// Writes a prepared space-curve object's polylines into one line box.
void gapzt_approximate_spacecurve_object(Tag instance, ObjectApproxContext* context, VarArray* results);
/// Algebraic surfaces: warning 1. Result: 0.
Tag gapzt_approximate_algebraic(Tag instance);

// Entry points of neighbouring approximation code (see gapzt_placeholders.cpp).
/// Job kind 7 tessellates every face of the object; job kind 11 prepares
/// the faces' loops for a merge group, each face's grid kept in `patches`
/// (one CellGrid per face, in face order) when it is not null.
Tag gapfa_approximate_object(ObjectApproxContext* context, TessStatistics* stats, int job_kind,
                             VarArray* patches = nullptr);
Tag gapfa_approximate_uv_patch(ObjectApproxContext* context, TessStatistics* stats, Tag region,
                               std::uint32_t job_count);
/// Tessellates a merge group's members together, boxes into `results`.
void gapte_tessellate_merge_group(Tag instance, const SceneGroup* group, TessStatistics* stats, VarArray* results);
Tag gappo_approximate_polygon_object(Tag instance, const SceneObject* object, TessStatistics* stats, Tag region,
                                     std::uint32_t job_count);
/// Region producers of the object kinds (see gapzt_placeholders.cpp): they
/// append the JobRegions of the context's instance of `object` or `group`.
void gapfa_face_object_regions(VarArray* regions, GapContext* context, const SceneObject* object,
                               const ApproxView* view);
void gapfa_group_regions(VarArray* regions, GapContext* context, const SceneGroup* group);
void gappo_polygon_object_regions(VarArray* regions, GapContext* context, const SceneObject* object,
                                  const ApproxView* view);
/// Result: whether the instance's object must be displaced with the options.
bool gapzt_displacement_required(Tag object, Tag instance, const SceneOptions* options);

// --- Splitting objects into halves ---

/// Splits a polygon or face object into two new objects whose items
/// together are the parent's (warnings 126-130 for other kinds). Out: both
/// tags, or both 0 when no split was made.
void SplitObjectForJobs(const SceneObject* parent, Tag parent_tag, Tag* half1, Tag* half2);

/// The working record of one split: the parent and its pinned lists.
struct SplitContext {
  const SceneObject* object;
  Tag object_tag;
  std::uint32_t count;                 ///< polygons or faces
  const ScenePolygon* polygons;        ///< polygon objects
  const std::int32_t* indices;
  const std::int32_t* vertices;        ///< vertex lines of vector indices
  const double* vectors;               ///< three doubles each
  const ztFace* faces;                 ///< face objects
  const SceneSurface* surfaces;
  const SceneCurve* curves;
  const ApproxPoint* specials;
  const double* surface_scalars;
  const double* curve_scalars;
  const SceneBasisList* bases;
  BezierForm** forms;                  ///< one per surface while converted, null entries for none needed
  std::int32_t converted;              ///< the surfaces had to be converted to bound their faces
};

/// One item's extent along the axis being scored.
struct SplitItem {
  std::uint32_t index;
  float min, max;
};

/// Pins the parent's lists into the context; unpins them again.
void gapzt_split_pin_lists(SplitContext* context);
void gapzt_split_unpin_lists(SplitContext* context);
/// Converts every surface of a face object when some face's control points
/// do not bound it (error 83 when that fails; the raw points are used).
void gapzt_split_check_conversion(SplitContext* context);
/// Out: each item's extent along `axis`, from lo/hi of the parent's box on.
void gapzt_split_item_extents(SplitItem* items, const SplitContext* context, int axis);
/// Orders items by their maximum.
bool gapzt_compare_item_max(const SplitItem& a, const SplitItem& b);
/// Builds the two halves of a polygon (face) object: copies of the parent's
/// record whose kind parts hold the `count` items of `first` and the rest
/// of `second`, with boxes of their own. Out: both tags.
void BuildSplitHalves(SplitContext* context, Tag* half1, Tag* half2, std::uint32_t count,
                      const std::uint32_t* first, const std::uint32_t* second);
void BuildSplitFaceHalves(SplitContext* context, Tag* half1, Tag* half2, std::uint32_t count,
                          const std::uint32_t* first, const std::uint32_t* second);
/// Fills one half's kind part with new lists of `count` items of the parent.
void gapzt_fill_polygon_half(const SplitContext* context, SceneObject* half, std::uint32_t count,
                             const std::uint32_t* items);
void gapzt_fill_face_half(const SplitContext* context, SceneObject* half, std::uint32_t count,
                          const std::uint32_t* items);

/// Chooses the cut of `count` items and builds the halves. Result: 1 when
/// they were built, 0 when no useful split exists (tags untouched).
int ChooseSplitPlane(const SceneObject* parent, Tag parent_tag, std::uint32_t count, Tag* half1, Tag* half2);

// --- Face data shared by the face approximation and the box writing ---

struct LoopVertex;
struct SceneBox;
struct TrimRegion;

/// The material of `face`: its own unless it is 0, `tagged` is set or the
/// instance overrides materials; then the instance's single
/// material, or its material array's entry at the face's value when tagged
/// and in range, else entry 0.
Tag gapzt_face_material(const ztFace* face, int tagged, const ObjectApproxContext* context);

/// The sharpness a face's boxes carry: the first non-zero of the options'
/// displacement and surface approximations and the face's first surface's
/// displacement and surface approximations.
std::uint8_t gapzt_face_sharpness(const ztFace* face, const ObjectApproxContext* context);

/// The record and scalar array of surface `index`: the converted form's
/// when the context holds one, else the object's.
void gapzt_surface_source(const ObjectApproxContext* context, std::int32_t index, const SceneSurface** surface,
                          const double** scalars);

// --- Surface boxes of triangulated regions ---

/// First vector of section `kind` in a box written from `region`: the
/// sections hold, in order, V positions, V + D normals (with a normal
/// slot), the derivatives, motion, texture (with the seam copies) and bump
/// vectors of the box's layout.
int gapzt_box_section(const SceneBox* box, const TrimRegion* region, int kind);

/// Creates and fills the box of one region. In: the vector total, vertex
/// line and triangle counts, the face, its vertex layout and the object
/// context. Out: `tag`, the finished box.
void gapzt_write_surface_box(Tag* tag, std::int32_t vectors, std::int32_t vertex_lines, std::int32_t triangles,
                             const ztFace* face, const BoxVertexContent* layout, ObjectApproxContext* context,
                             TrimRegion* region);

/// Fills an opened box from the region: material, triangles, positions,
/// motion vectors, derivatives, bump vectors, normals, textures and seams.
void gapzt_fill_surface_box(SceneBox* box, int tagged, const ztFace* face, ObjectApproxContext* context,
                            TrimRegion* region);

/// Triangle records of every live slot (remapped: every slot whose first
/// vertex is referenced, corners through the remap table), with the strip
/// bytes when strip output is on (warning 76 or 77 for a skipped slot).
void gapzt_box_triangles(SceneBox* box, Tag material, const TrimRegion* region);
void gapzt_box_triangles_remapped(SceneBox* box, Tag material, const TrimRegion* region);

/// Positions of the referenced vertices into slot 0 of their lines (the
/// other slots cleared to -1).
void gapzt_box_positions(SceneBox* box, const TrimRegion* region);

/// Motion vectors of a type-1 first surface (plus the point records'
/// motion), into the motion slots.
void gapzt_box_motion_vectors(SceneBox* box, const ztFace* face, const ObjectApproxContext* context,
                              const TrimRegion* region);

/// First and second derivatives of the first surface, as the layout asks.
void gapzt_box_derivatives(SceneBox* box, const ztFace* face, const ObjectApproxContext* context,
                           const TrimRegion* region);

/// Bump vectors: du, dv of the first surface, then the bump basis of each
/// further surface of type 5 or 6.
void gapzt_box_bump_vectors(SceneBox* box, const ztFace* face, const ObjectApproxContext* context,
                            const TrimRegion* region);

/// Texture vectors of the face's further surfaces into the main lines and
/// their duplicate lines (warnings 2 and 3 for an invalid class).
void gapzt_box_textures(SceneBox* box, const ztFace* face, const ObjectApproxContext* context,
                        const TrimRegion* region);

/// Seam copies: every triangle corner that lies across a texture seam gets
/// a new vertex line whose wrapped texture coordinates are moved by one.
void gapzt_box_texture_seams(SceneBox* box, const ztFace* face, const SceneSurface* surfaces,
                             const TrimRegion* region);

/// One corner of gapzt_box_texture_seams: copies line `*corner` into line
/// `*next_line`, wraps its seam textures from `*next_vector` on, and points
/// the corner at the new line. In/out: the two cursors.
void gapzt_split_seam_corner(SceneBox* box, const ztFace* face, const SceneSurface* surfaces,
                             const TrimRegion* region, std::uint32_t triangle, int c, std::int32_t* corner,
                             std::int32_t* next_line, std::int32_t* next_vector);

// --- Normals of surface boxes ---

/// Writes the box's normals: copied when the region carries them, else
/// from the surface (corrected by the displacement when the face is
/// displaced), one per side of every discontinuity, corners relinked.
void gapzt_write_box_normals(SceneBox* box, int tagged, const ztFace* face, ObjectApproxContext* context,
                             TrimRegion* region);

/// Unnormalised surface normals of the referenced vertices, with duplicate
/// lines and one-sided normals on discontinuity lines.
void gapzt_eval_vertex_normals(SceneBox* box, const SceneSurface* surface, const double* scalars,
                               const TrimRegion* region);

/// Normalises every normal and gives zero ones the sum of their triangles'
/// normals ("zero substitute normal" when that stays zero); relinks.
void gapzt_substitute_zero_normals(SceneBox* box, const TrimRegion* region);

/// Normals of a displaced region: the undisplaced ones plus the change of
/// the mesh normals (or plus the vertices' normal offsets).
void gapzt_displaced_vertex_normals(SceneBox* box, const SceneSurface* surface, const double* scalars,
                                    const ObjectApproxContext* context, const TrimRegion* region);

/// Normalises every normal (zero stays zero) and relinks the corners.
void gapzt_normalize_box_normals(SceneBox* box, const TrimRegion* region);

/// Copies the region's precomputed normals with their duplicates; relinks.
void gapzt_copy_precomputed_normals(SceneBox* box, const TrimRegion* region);

/// Points every triangle corner at a discontinuity vertex at the duplicate
/// line of the side its triangle lies on (the normal map's first field
/// names the line; the precomputed form maps it through the ordinals).
void gapzt_relink_discontinuity_corners(SceneBox* box, const TrimRegion* region);
void gapzt_relink_precomputed_corners(SceneBox* box, const TrimRegion* region);

/// Adds `vector` to the normals of `vertex` (main and duplicates) whose
/// flag in `zero_flags` (by normal vector) is set.
void gapzt_add_substitute_normal(SceneBox* box, const double* vector, const std::uint8_t* zero_flags,
                                 const LoopVertex* vertex, const TrimRegion* region);

/// Adds `vector` to every normal of `vertex` (main and duplicates).
void gapzt_add_normal_offset(SceneBox* box, const double* vector, const LoopVertex* vertex,
                             const TrimRegion* region);

// --- Entry points ---

/// Receives each finished box of a tessellated scene, pinned for the call.
using GaplibBoxCallback = void (*)(SceneNBox* box);

/// Tessellates the scene of the named instance group, camera instance and
/// options (the caller keeps its strings): preprocessing makes the leaf
/// instances, then every box of every leaf's box list is made and handed
/// to `box` in order. Result: 1 when the traversal ran, else 0 (a missing
/// callback or name, or a render that could not start).
int zt_gaplib_tesselate(GaplibBoxCallback box, char* group, char* camera, char* options);
/// The traversal of zt_gaplib_tesselate for resolved tags. Result: 1.
int gaplib_traverse_scene(Tag root, Tag camera_instance, Tag camera, Tag options, void* inheritance);
/// Runs geometry shader call `function` under the scene scope "gaplib".
/// Out: `result`, the tag the shader made (0 for none), and `object`, the
/// object its group's first instance instances (0 on failure). Result: 1 or 0.
int zt_gaplib_call_geometry_shader(Tag* object, Tag* result, Tag camera_instance, Tag options, Tag function);
