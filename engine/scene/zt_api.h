// The scene-description API (module API): begin / add / end calls through
// which callers describe scene elements by name. Every call takes over the
// strings it is given (blocks of the engine's memory manager) and frees them,
// applies the current scope to element names, reports failures as numbered
// API errors and warnings and returns 0 or null on failure.
#pragma once

#include <cstdint>

#include "scene/dbutil.h"
#include "scene/scnelem.h"

extern "C" {

/// Receives an API error or warning: (message text, message number).
using ApiMessageFn = int (*)(const char* text, int number);
/// Told of every element the API creates, changes or deletes: (name or null,
/// tag, callback argument, change code 'c', 'i' or 'd').
using ApiNotifyFn = void (*)(const char* name, Tag tag, Tag argument, int change);
/// A built-in or loaded shader: (result, shader state, parameters, argument).
using ApiShaderFn = int (*)(void* result, void* state, void* params, void* argument);

// ---- context, messages, callbacks ---------------------------------------------------

/// Installs the error and warning callbacks of the calling thread and as the
/// defaults of threads that start later. Result: 1.
int zt_api_error_callback(ApiMessageFn error, ApiMessageFn warning);
/// Installs the element callback of the calling thread. Result: 1.
int zt_api_notify_callback(ApiNotifyFn notify);
/// Feature 0 (space curves) or 1 gets `value`. Result: the previous value;
/// 0 and nothing changed for another index.
int zt_api_setfeature(int index, int value);
/// Reports API error / warning `number` with the "while defining" prefix.
void zt_api_nerror(int number, const char* format, ...) __attribute__((format(printf, 2, 3)));
void zt_api_nwarning(int number, const char* format, ...) __attribute__((format(printf, 2, 3)));
/// As above with number 1.
void zt_api_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void zt_api_warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// 1 when the engine's version meets `version` ("3.*", "2.0" ...; with
/// `older` set the engine must not be newer), else 0 after error 30.
int zt_api_version_check(char* version, int older);

// ---- names ------------------------------------------------------------------------

/// The name `name` is defined or looked up under in the current scope (null
/// at the global level for a null name). Takes `name`; result owned by the caller.
char* zt_api_scope_apply(char* name);
/// Enters scope `name`. Result: 1.
int zt_api_scope_begin(char* name);
/// Leaves the innermost scope. Result: 1, or 0 with error 81 at the global level.
int zt_api_scope_end();
/// The name of `tag` (owned by the name tables), or null.
const char* zt_api_tag_lookup(Tag tag);
/// The tag of a global name or declaration (scope not applied), or 0.
Tag zt_api_name_lookup(char* name);
/// The tag of a shader declaration, or 0.
Tag zt_api_decl_lookup(char* name);
/// Sets variable `name` to `value` (null removes it). Result: 1, or whether
/// it existed when removing.
int zt_api_variable_set(char* name, char* value);
/// The value of variable `name` (owned by its table), or null.
const char* zt_api_variable_lookup(char* name);
/// Registry entries made by scene text, and lookups of registry values.
int zt_api_registry_begin(char* name);
int zt_api_registry_add(char* property, char* text);
int zt_api_registry_end();
/// `text` expanded with values and actions / values only; result owned by the caller.
char* zt_api_registry_eval(char* text);
char* zt_api_registry_lookup(char* text);

// ---- options, cameras, frames, render -----------------------------------------------

/// The next begin call of an element edits it in place. Result: 1, or 0 with
/// error 21 for a nonzero flag inside a frame.
int zt_api_incremental(int flag);
SceneOptions* zt_api_options_begin(char* name);
Tag zt_api_options_end();
SceneCamera* zt_api_camera_begin(char* name);
Tag zt_api_camera_end();
/// Starts a frame with its own group, camera instance, camera and options.
int zt_api_frame_begin(SceneCamera** camera, SceneOptions** options);
int zt_api_view_transform(const float* matrix);
int zt_api_frame_end();
/// Names what is rendered. Result: 1 when all three exist with the right kinds.
int zt_api_render(char* root, char* camera_instance, char* options, char* inheritance);
/// The tags of the last render call. Result: the render-ready flag.
int zt_api_render_params(Tag* root, Tag* camera_instance, Tag* camera, Tag* options, void** inheritance);
/// Deletes the frame's elements and ends the frame.
void zt_api_render_release();

// ---- materials ----------------------------------------------------------------------

SceneMaterial* zt_api_material_begin(char* name);
Tag zt_api_material_end();
/// The tag of material `name` (or of a call returning a material), 0 when none.
Tag zt_api_material_lookup(char* name);
struct ztDlist;
/// A tag list element holding the tags of a type-7 list, or 0; deletes the list.
Tag zt_api_taglist(ztDlist* list);

// ---- declarations -------------------------------------------------------------------

/// A declaration item (a heap text in the declaration grammar).
struct ApiDeclItem {
  char* text;
};
/// Entry of the parameter type table.
struct ApiTypeInfo {
  int storage_type;
  int element_size;
  int count;
  char letter;
  const char* name;
};
ApiDeclItem* zt_api_parameter_decl(int type, char* name, int ignored);
int zt_api_parameter_child(ApiDeclItem* parent, ApiDeclItem* child);
ApiDeclItem* zt_api_parameter_append(ApiDeclItem* list, ApiDeclItem* item);
/// `result`: a type code below 20 or a declaration item.
SceneFuncDecl* zt_api_funcdecl_begin(ApiDeclItem* result, char* name, ApiDeclItem* params);
Tag zt_api_funcdecl_end();
const ApiTypeInfo* zt_api_get_typeinfo(int type);
int zt_api_parameter_lookup(int* type, int* is_array, int* offset, Tag decl, int result, char* path);
int zt_api_parameter_path_lookup(Tag* function, int* offset, int* size, int* type, char* text);
int zt_api_parameter_offset_lookup(int* type, int* is_array, char** path, const char** position, Tag decl,
                                   int result, int offset);

// ---- function calls -----------------------------------------------------------------

int zt_api_function_call(char* name);
int zt_api_parameter_name(char* name);
/// Gives the current parameter one value of `type` (3 string: `value` is a
/// taken-over text; tag-valued types: a name text or, as type 1, the tag).
/// Out: `size` the bytes stored.
int zt_api_parameter_value(int type, void* value, void* ignored, int* size);
int zt_api_parameter_shader(char* name);
int zt_api_parameter_interface(char* name);
int zt_api_parameter_push(int is_array);
int zt_api_parameter_pop();
int zt_api_new_array_element();
Tag zt_api_function_call_end(Tag function);
Tag zt_api_function_assign(char* name);
Tag zt_api_function_append(Tag list, Tag function);
int zt_api_function_delete(Tag* list);
int zt_api_shader_add(char* name, Tag function);
int zt_api_shader_call(Tag list, char* camera_instance, char* options);

// ---- instances, groups, deletion, debug ---------------------------------------------

SceneInstance* zt_api_instance_begin(char* name);
/// `params`: 0 none, -1 keep the instance's, else a function whose block is taken.
Tag zt_api_instance_end(char* item, Tag function, Tag params);
SceneGroup* zt_api_instgroup_begin(char* name);
int zt_api_instgroup_additem(char* name);
int zt_api_instgroup_delitem(char* name);
int zt_api_instgroup_clear();
Tag zt_api_instgroup_end();
int zt_api_delete(char* name);
int zt_api_delete_tree(char* name);
int zt_api_debug(char* command, char* name);

// ---- dynamic lists ------------------------------------------------------------------

struct ztDlist {
  std::int32_t type;
  std::int32_t count;
  std::int32_t capacity;
  void* data;
};
ztDlist* zt_api_dlist_create(int type);
int zt_api_dlist_add(ztDlist* list, void* value);
int zt_api_dlist_delete(ztDlist* list);

// ---- shader registry (built-in half) ------------------------------------------------

void zt_link_register_builtin(const char* name, void* function);
void* zt_link_lookup(const char* name);

// ---- geometry: objects, groups, polygons, vectors, vertices, approximations ---------

struct SceneObject;
struct ApproxRecord;
/// Opens object `name` (null: unnamed). Result: the staging record, on which
/// the caller sets the object's flags before its groups.
SceneObject* zt_api_object_begin(char* name);
/// Stores the matrix of the object's auto-created instance. Result: 1, or 0
/// with warning 36 when objects are not auto-instanced.
int zt_api_object_matrix(const float* matrix);
/// Opens an object group; a nonzero epsilon makes it a merge group. Result: 1.
int zt_api_object_group_begin(double merge_epsilon);
/// Records that two surfaces of the group meet along pieces of two of their
/// curves (names taken over). Result: 1.
int zt_api_object_group_connection(char* surface1, char* curve1, const double* range1, char* surface2, char* curve2,
                                   const double* range2);
/// Turns the open group into an object element. Result: 1, or 0 with error 69
/// for a group that mixes kinds of geometry.
int zt_api_object_group_end();
/// Names and stores the object. Result: its tag (its instance's when one is
/// auto-created), or 0.
Tag zt_api_object_end();

/// Polygons of the open group (type 0 plain, 1 convex; 2 and 3 refused).
int zt_api_poly_begin(int type, char* material);
int zt_api_poly_begin_tag(int type, Tag material);
int zt_api_poly_index_add(std::int32_t vertex);
int zt_api_poly_hole_add();
int zt_api_poly_end();
int zt_api_poly_approx(const ApproxRecord* approx);

/// Vectors and vertices of the open group.
/// Appends a vector of three floats (widened) or doubles. Result: 1.
int zt_api_vector_xyz_add(const float xyz[3]);
int zt_api_geovector_xyz_add(const double xyz[3]);

/// Reads vector `index` into `xyz`. Result: 1, or 0 with a zero vector when
/// the index is not a vector of the group.
int zt_api_vector_lookup(double xyz[3], std::int32_t index);

/// Vertex calls, to be made per vertex in the order V, N, D, D2, T, M, U.
/// Each reports a numbered API error and returns 0 on a fault, else 1; a
/// vertex start counts the vertex even when its point is refused, so that
/// later vertices keep their numbers.
int zt_api_vertex_add(std::int32_t point);
int zt_api_vertex_normal_add(std::int32_t normal);
int zt_api_vertex_deriv_add(std::int32_t du, std::int32_t dv);
int zt_api_vertex_deriv2_add(std::int32_t duu, std::int32_t duv, std::int32_t dvv);
int zt_api_vertex_motion_add(std::int32_t motion);
/// A texture with a bump basis when `bu` and `bv` are both 0 or more.
int zt_api_vertex_tex_add(std::int32_t texture, std::int32_t bu, std::int32_t bv);
int zt_api_vertex_user_add(std::int32_t user);

/// The point of `vertex` (after api_vertex_offsets). Result: 1, or 0 with a
/// zero point for an unknown vertex or a refused point.
int zt_api_vertex_lookup(double xyz[3], std::int32_t vertex);
/// Records vertex flags `flags` (0-4) with `value` for the current vertex
/// (kept for subdivision surfaces). Result: 1, also after error 147 for other flags.
int zt_api_vertex_flags_add(int flags, std::int32_t value);

/// Bases of the object being defined (`matrix` a type-2 list, always deleted).
int zt_api_basis_add(char* name, int rational, int type, int degree, int step, ztDlist* matrix);
/// The index of basis `name`, or -1 with error 4. Out: rational flag, degree.
int zt_api_basis_lookup(char* name, int* rational, int* degree);
/// Curves of the open group: begin, control points through
/// zt_api_vertex_ref_add, special points, end with the knot list.
int zt_api_curve_begin(char* name, char* basis, int rational);
int zt_api_curve_specpnt(std::int32_t parameter_vertex, std::int32_t space_vertex);
int zt_api_curve_end(ztDlist* params);
int zt_api_curve_approx(char* name, const ApproxRecord* approx);
int zt_api_curve_approx_store(ztDlist* curves, const ApproxRecord* approx);
struct ApiCurveDef;
/// The record a reference to curve `name` uses (type, loop flag and range
/// set), or null. Out: the scalars it occupies.
ApiCurveDef* zt_api_curve_lookup(char* name, int type, int new_loop, const double* range, int* scalars);
/// Appends a control point to the list being filled (`weight` for rational lists).
int zt_api_vertex_ref_add(std::int32_t vertex, double weight);

/// Free-form surfaces of the open group. A tagged object passes its label
/// as `material` (an integer in place of the name).
int zt_api_surface_begin(char* name, char* material);
int zt_api_surface_begin_tag(char* name, Tag material);
int zt_api_surface_derivative(int degree);
/// Direction 0 u, 1 v (after which the control points follow).
int zt_api_surface_params(int direction, char* basis, double min, double max, ztDlist* params, int rational);
int zt_api_surface_curveseg(int new_loop, int type, char* curve, const double* range);
int zt_api_surface_specpnt(std::int32_t parameter_vertex, std::int32_t space_vertex);
int zt_api_surface_texture_begin(int volume, int vector, char* u_basis, ztDlist* u_params, int u_rational,
                                 char* v_basis, ztDlist* v_params, int v_rational);
int zt_api_surface_end();
int zt_api_surface_approx(char* name, const ApproxRecord* approx);
int zt_api_surface_approx_displace(char* name, const ApproxRecord* approx);
int zt_api_surface_approx_trim(char* name, const ApproxRecord* approx);
/// The index of surface `name`'s first surface (after the group's
/// conversion). Result: 1, or 0 with error 86; the name is not freed.
int zt_api_surface_lookup(const char* name, void* ignored, int* index);

/// Space curves of the open group (feature 0).
int zt_api_spacecurve_begin(char* name);
int zt_api_spacecurve_curveseg(int new_loop, char* curve, const double* range);
int zt_api_spacecurve_approx(char* name, const ApproxRecord* approx);
int zt_api_spacecurve_end();

// ---- scene dump and check -----------------------------------------------------------

void zt_scene_dump(Tag tag, int verbosity);
void zt_scene_checkall(Tag tag);
}
