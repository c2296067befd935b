// The record handed to every shader and its companion. The shader calls
// read the leading fields; tessellation fills the rest for displacement and
// state-shader calls. (ShaderState is also called ShadingState.)
#pragma once

#include <cstdint>

#include "runtime/lock.h"
#include "scene/scnelem.h"

struct ShaderCallRecord;

/// Texture vectors a shader state carries.
inline constexpr int kShaderTextureSlots = 64;

/// Companion of a ShaderState: the shader-result cache and what the current
/// surface point brings along.
struct ShadingStateExt {
  void* cache;                  ///< shader-result cache: a table of 17 bucket lists, or null
  void* primitive;              ///< the current surface-point record
  std::int32_t texture_count;   ///< texture spaces of the current point
  std::int32_t derivs_present;  ///< 1 when derivatives are set
  Tag material;                 ///< the current material
  void* polygon_context;        ///< the polygon displacement in progress, or null
};

/// The state passed to every shader; callers build it zero-filled.
struct ShaderState {
  std::int32_t version;         ///< 2
  Tag camera_instance;
  SceneCamera* camera;
  SceneOptions* options;
  ShaderCallRecord* call;
  std::int32_t kind;            ///< who calls: 2 tessellation, 7 geometry and state shaders, 17 exit
  Tag instance;                 ///< the instance being worked on
  std::int16_t thread;          ///< engine thread number
  void* function;               ///< the running shader's function record
  void* scratch;                ///< caller-owned scratch area
  LockHandle lock;              ///< the shader-call lock
  std::int32_t counter;
  float (*textures)[3];         ///< kShaderTextureSlots texture vectors
  void* auxiliary;              ///< a second storage area of the caller
  void* further[3];
  std::int32_t reflection_depth;
  std::int32_t refraction_depth;
  float point[3];
  float normal[3];
  float motion[3];
  void* derivs;                 ///< derivative vectors of the point, or null
  Tag material;
  ShadingStateExt* ext;
  void* per_call[3];            ///< cleared before every sampled call
  std::int32_t per_call_value;
};

// ---- shader calls (module PHEN) -------------------------------------------------------

struct ShaderInstance;
struct ShaderThreadEntry;
struct ThreadState;

/// Shader types of the calls: material, photon, geometry, displacement,
/// state shader; a geometry call may add kShaderGeometryRoot.
inline constexpr int kShaderMaterial = 1;
inline constexpr int kShaderPhoton = 7;
inline constexpr int kShaderGeometry = 8;
inline constexpr int kShaderDisplace = 9;
inline constexpr int kShaderStateShader = 15;
inline constexpr int kShaderGeometryRoot = 0x100;

/// State-shader tokens: begin and end of a piece of work, before and after a call.
inline constexpr int kStateTokenBegin = 0;
inline constexpr int kStateTokenEnd = 1;
inline constexpr int kStateTokenBeforeCall = 2;
inline constexpr int kStateTokenAfterCall = 3;

/// What a ShaderState's call record keeps of the running call; whoever
/// builds the state builds this zero-filled too.
struct ShaderCallRecord {
  ShaderInstance* instance;      ///< the running shader's instance
  ShaderThreadEntry* entry;      ///< its per-thread entry
  std::int32_t type;             ///< the running call's shader type
  std::uint32_t called_mask;     ///< bit (function serial mod 32) of every function called
  void* return_block;            ///< a 32-byte block
  std::int32_t* call_kind;
  std::int32_t state_nesting;    ///< state-shader calls in progress
  std::int32_t stack_warned;     ///< the stack warning was given
  void* rendering;               ///< non-null only while rendering output (never here)
  ThreadState* thread;           ///< cached on first use
};

/// Opens the calling thread's shader-call context on state item `state_item`,
/// or on a private state for 0. Result: 1, or 0 (nothing done) when a
/// context is already open.
int phen_state_begin(Tag state_item);
/// Closes the calling thread's context (a private state runs its exit shaders).
void phen_state_end();
/// Calls function item `shader` (a chain, a phenomenon) with shader type
/// `type`. Out: `result`. Result: the shader's return, 0 when refused
/// (warning 9 with less than 128 KB of stack left) or for shader 0.
int zt_call_shader_x(void* result, int type, ShaderState* state, Tag shader, void* argument);
/// zt_call_shader_x without argument.
int zt_call_shader(void* result, int type, ShaderState* state, Tag shader);
/// Calls the state's material (its material shader, or a material
/// phenomenon's root material shader) with type 1. Result: as the shader, 0 without.
int zt_call_material(void* result, ShaderState* state);
/// The same with the material's photon shader and type 7.
int zt_call_photon_material(void* result, ShaderState* state);
/// Calls `shader` as an instance under `parent` (null: top level), without
/// the stack check; the displacement calls of tessellation use type 9.
int phen_call_shader_with_parent(void* result, int type, ShaderState* state, ShaderInstance* parent, Tag shader,
                                 void* argument);
/// Calls geometry shader `shader` for `instance` (the instance holding the
/// call, may be 0) under `parent`; with `geometry_root` a phenomenon calls
/// its geometry root. Out: `*result`, a group of what was made, 0 for
/// nothing. Result: 1.
int phen_call_geometry_shader(Tag* result, Tag camera_instance, Tag options, Tag instance, ShaderInstance* parent,
                              Tag shader, int geometry_root);
/// Calls state shader `shader` (0: the options' one) with `token` and `value`
/// (a private state when `state` is null). Result: the shader's return, 0
/// without a shader, `value` for an invalid token (error 1).
int phen_call_state_shader(void* result, ShaderState* state, int token, int value, Tag shader);
/// The value of the running shader's parameter at `param` (inside its
/// parameter block), following interface parameters and attached shaders.
/// Result: a pointer to the value, null on a scope error (warning 4).
void* zt_phen_eval(ShaderState* state, void* param);
/// Makes attached shaders evaluate again within the current call.
void zt_flush_cache(ShaderState* state);

// ---- shader instances (module PHEN) ---------------------------------------------------

/// The shared instance of `shader` under `parent` (null: top level), made on
/// first use in the open context. Result: null when there is none.
ShaderInstance* phen_get_instance(ShaderInstance* parent, Tag shader);
/// A tag that names the instance of `shader` under `parent` from any thread:
/// the shader tag at the top level, else a "func_ref" item. Result: 0 when
/// there is no instance.
Tag phen_instance_ref(ShaderInstance* parent, Tag shader);
/// The material behind `tag`, pinned: a material item itself (`*unpin` =
/// `tag`, `*instance` null), or a material phenomenon's root material
/// (`*instance` its instance, `*unpin` 0). Result: null for anything else.
const SceneMaterial* phen_access_material(Tag tag, ShaderInstance** instance, Tag* unpin);
/// The material shader of material `material` when it is a phenomenon with
/// a geometry root (out: its instance), else 0.
Tag phen_material_geo_root(ShaderInstance** instance, Tag material);
/// A copy of `tag` for the running shader: a material with cloned shaders,
/// or an instance reference under the running shader's phenomenon.
Tag zt_phen_clone(ShaderState* state, Tag tag);
/// The calling thread's user pointer of the running instance (`entry`), or null.
void* phen_get_thread_pointer(ShaderThreadEntry* entry);
/// Stores the calling thread's user pointer (null is ignored).
void phen_set_thread_pointer(ShaderThreadEntry* entry, void* pointer);
/// Every thread's user pointer of `instance`. Out: `*count`.
void** phen_thread_pointers(ShaderInstance* instance, int* count);

// ---- shader registry: code entries (module LINK) ------------------------------------

/// The code of one shader name, looked up once and kept.
struct LinkEntry {
  LockHandle lock;
  void* main;     ///< the shader; a function returning 0 when the name is unknown
  void* init;     ///< "<name>_init", "<name>_exit", "<name>_version", or null
  void* exit;
  void* version;
  std::int32_t init_count;         ///< declarations using the code
  std::int32_t module;             ///< 0 built-in, -2 not found, else the module number
  std::int32_t per_instance_init;  ///< set by the global init call
  char* name;
};

/// The code entry of `name`, made on first use (never null).
LinkEntry* link_get_entry(const char* name);
/// 1 when `entry` stands for a name that was found nowhere.
int link_is_missing(const LinkEntry* entry);
/// Removes the entries of module `module`, or with `not_found` those of unknown names.
void link_drop_entries(int module, int not_found);
/// The module number of a resolved module function; 0 for built-ins and unknown names.
int link_module_of(const char* name);
/// The handle passed to shader libraries loaded later.
void zt_link_set_module_handle(void* handle);
/// The code-entry table (made and freed with the shader calls' module).
void link_entries_init();
void link_entries_exit();
/// LINK's start and stop steps: the tables, and the runtime's lookup and
/// fatal-exit clean-up entries.
void link_init();
void link_exit();

// ---- shader requirements (module PHEN) ----------------------------------------------

/// What an object's materials ask of tessellation: six 32-bit fields.
struct ObjectRequirements {
  std::int32_t derivative1;
  std::int32_t derivative2;
  std::int32_t texture_count;  ///< the most any shader wants
  std::int32_t bump_count;
  std::int32_t reserved;
  std::int32_t displacement;   ///< some material has a displacement shader
};
static_assert(sizeof(ObjectRequirements) == 24);

/// One side of a renderer setting: how many declarations want it, and the last one.
struct ShaderVote {
  std::int32_t count;
  Tag decl;
};

/// The votes of all declared functions.
struct ShaderVotes {
  ShaderVote scanline_on, scanline_off, trace_on, trace_off;
  ShaderVote shadow_on, shadow_sort, shadow_segments;
  ShaderVote face_front, face_back, face_both;
  ShaderVote camera_space, object_space;
};

/// Fills `out` from the materials of `object` as placed by `instance`
/// (either may be 0). Result: 1.
int zt_phen_obj_requirements(Tag object, Tag instance, ObjectRequirements* out);
/// The votes over every function defined so far, gathered again when the
/// function table changed; conflicts give warning 1. Null without the PHEN
/// world or transaction area (before PHEN starts, or on a slave).
const ShaderVotes* phen_merge_requirements();
/// Registers the function table (world area), the requirements (transaction
/// area) and the scene hooks that keep the table.
void phen_requirements_init();
void phen_requirements_exit();
/// Applies the merged votes to an options copy (info "shader \"%s\" sets %s")
/// and gives it the first contour store and contrast shaders of the lists.
void phen_apply_requirements(SceneOptions* options);
/// Whether some declaration names a geometry root.
int phen_has_geometry_requirements();

/// The shader lists gathered from the declarations: lens to environment by
/// ascending priority, the others in the order met.
enum RequirementList {
  LIST_LENS,
  LIST_OUTPUT,
  LIST_VOLUME,
  LIST_ENVIRONMENT,
  LIST_GEOMETRY,
  LIST_CONTOUR_STORE,
  LIST_CONTOUR_CONTRAST,
  kRequirementLists
};
/// Copies up to `capacity` function references of list `list` (a
/// RequirementList) into `out`. Result: the list's length (0 for an unknown list).
int phen_requirement_list(int list, Tag* out, int capacity);
/// PHEN's start and stop steps.
void phen_init();
void phen_exit();

// ---- geometry-shader support --------------------------------------------------------

/// Adds `tag` to a geometry shader's result `*result` (0 at first), which
/// becomes one group with an instance of everything added. Result: 1, or 0
/// for a null result or tag 0.
int zt_geoshader_add_result(Tag* result, Tag tag);
/// The thread count geometry shaders plan for.
int zt_par_nthreads();
/// A geometry shader's approximation of one object (see
/// zt_geoshader_approximate_object_begin).
struct GeoApproxContext;

/// What zt_geoshader_eval_surface fills: every non-null pointer receives
/// three doubles.
struct GeoSurfaceEval {
  double* point;
  double* normal;  ///< unnormalised du x dv
  double* du;
  double* dv;
  double* duu;
  double* duv;
  double* dvv;
};

/// What zt_geoshader_eval_curve fills: every non-null pointer receives two
/// doubles (parameter space).
struct GeoCurveEval {
  double* point;
  double* d1;
  double* d2;
};

/// One trimming curve of a face as approximated.
struct GeoTrimCurve {
  std::int32_t kind;      ///< 0 trim, 1 hole, 2 special
  std::int32_t new_loop;
  std::uint32_t count;
  double (*points)[7];    ///< point, (u, v), t and flag bytes of each point
};

/// The connections between a face object's faces and their trimming curves.
struct GeoAdjacency {
  double (*connections)[7];  ///< the 56-byte connection records
  std::uint32_t connection_count;
  std::uint32_t faces;
  std::uint32_t* curve_counts;  ///< per face
  GeoTrimCurve** curves;        ///< per face
};

/// Starts approximating what `instance` instances (faces, space curves or
/// polygons) with the state's camera and options. Result: the context, or
/// null (errors 90-92).
GeoApproxContext* zt_geoshader_approximate_object_begin(ShaderState* state, Tag instance);
/// Approximates face or curve `index` (ignored for polygons). Result: the
/// tag of one box, or 0 (nothing produced, aborted, error 93).
Tag zt_geoshader_approximate_object(GeoApproxContext* context, std::uint32_t index);
/// Releases the context and what it pinned. Result: 1.
int zt_geoshader_approximate_object_end(GeoApproxContext* context);
/// Evaluates the surface of face `face` at `uv`. Result: 1, or 0 for other
/// objects than faces (errors 95, 98).
int zt_geoshader_eval_surface(GeoSurfaceEval* out, GeoApproxContext* context, std::uint32_t face,
                              const double uv[2]);
/// Evaluates trimming curve `curve` at `t` in parameter space. Result: 1,
/// or 0 for other objects than faces.
int zt_geoshader_eval_curve(GeoCurveEval* out, GeoApproxContext* context, std::uint32_t curve, double t);
/// Finds and merges the connections between the faces closer than
/// `distance` (none when 0) and copies every face's trimming curves. Out:
/// `out`. Result: 1, or 0 (errors 97, 99, 101).
int zt_geoshader_get_adjacency(GeoApproxContext* context, double distance, GeoAdjacency* out);
/// Frees what zt_geoshader_get_adjacency filled in.
void zt_geoshader_release_adjacency(GeoApproxContext* context, GeoAdjacency* out);
/// Tessellates the subgraph at `root` now with the state's camera and
/// options. Out: `*leaves`, the first geometry leaf (each with its nbox as
/// box list). Result: whether any box resulted.
int zt_geoshader_tesselate(ShaderState* state, Tag* leaves, Tag root);
/// Releases a leaf list of zt_geoshader_tesselate with its boxes. Result: 1.
int zt_geoshader_tesselate_end(Tag first);

// ---- tag-path cache ------------------------------------------------------------------

/// An entry's callback: op 0 create (`data` zero-filled; nonzero keeps the
/// entry), 1 delete, 2 the data size (`data` null), 3 exit.
using PathCacheCallback = std::intptr_t (*)(int op, void* data, void* user);

/// Data blocks keyed by zero-terminated tag paths; a path sorts after the
/// paths that extend it.
struct LibTree;
struct PathCache {
  LibTree* tree;
};

PathCache* phen_pathcache_create();
/// The data of `key`, made through `callback` when absent. Result: null
/// when the callback refuses the new entry.
void* phen_pathcache_find_or_create(PathCache* cache, const Tag* key, PathCacheCallback callback, void* user);
/// Calls op 3 of every entry made with `callback`, in key order.
void phen_pathcache_walk(PathCache* cache, PathCacheCallback callback, void* user);
/// Calls op 1 of every entry and frees the cache (null is ignored).
void phen_pathcache_destroy(PathCache* cache);
