// Internals of the scene API: the per-thread ApiContext (one member record
// per group of calls that stages an element), the world's name tables
// (ApiNamespaces), the short-lived name hash (ApiHash) and the api_*
// functions the calls share.
#pragma once

#include <cstdint>

#include "runtime/libtree.h"
#include "runtime/lock.h"
#include "runtime/mem.h"
#include "runtime/mempool.h"
#include "scene/zt_api.h"

#define api_alloc(size) zt_mem_int_allocate(__FILE__, __LINE__, (size))
#define api_free(block) zt_mem_int_release(__FILE__, __LINE__, (block))
#define api_strdup(text) zt_mem_int_strdup(__FILE__, __LINE__, (text))

/// Namespace kinds; the text of each is its table's name.
enum ApiNamespaceKind : int {
  API_NS_GLOBAL, API_NS_FUNCDECL, API_NS_OPTIONS, API_NS_CAMERA, API_NS_LIGHT, API_NS_OBJECT, API_NS_INSTANCE,
  API_NS_INSTGROUP, API_NS_MATERIAL, API_NS_CTEXTURE, API_NS_STEXTURE, API_NS_VTEXTURE, API_NS_VARIABLE,
  API_NS_IMATTER, API_NS_HARDWARE, API_NS_COUNT
};

/// The kind's text ("global" ... "hardware").
const char* api_namespace_text(int kind);

/// The world area of module API: the world's name tables.
struct ApiNamespaces {
  LockHandle lock;
  int tables[API_NS_COUNT];  ///< symbol-table indices, -1 until first use
  int scopes;                ///< the "scopes" table, -1 until first use
};

inline constexpr int kApiForwardBuckets = 151;
inline constexpr int kApiMaxNesting = 9;
inline constexpr int kApiTypeNone = 20;

/// A forward reference from element `from` to name `to` (one allocation).
struct ApiForwardRef {
  ApiForwardRef* next;
  char* from;
  char* to;
};

/// Callbacks of the thread.
struct ApiCallbacks {
  ApiMessageFn error;
  ApiMessageFn warning;
  ApiNotifyFn notify;
  Tag argument;  ///< third argument of the element callback (always 0 here)
};

/// The element being defined, for the "while defining" prefix.
struct ApiDefining {
  const char* outer_kind;
  char* outer_name;
  const char* inner_kind;
  char* inner_name;
};

/// Scope, anonymous names, forward references and the open registry entry.
struct ApiNameState {
  char* scope;  ///< null at the global level, else levels each followed by "::"
  int anonymous_counter;
  int private_level;
  ApiForwardRef** forward;  ///< kApiForwardBuckets heads, made on first use
  char* registry_entry;
};

/// Options, cameras, frames and the render parameters.
struct ApiFrameState {
  int incremental;
  int in_frame;
  int per_kind_namespaces;
  Tag group, camera_instance, camera, options;  ///< the frame's elements
  int last_member_count;
  Tag options_tag;   ///< options being defined
  Tag camera_tag;    ///< camera being defined
  char* camera_name;
  Tag render_root, render_camera_instance, render_options;
  void* inheritance;
  int render_ready;
};

/// Materials and the object's material set.
struct ApiMaterialState {
  Tag tag;
  LibTree* set;  ///< tag keys, unique
  int has_null_material;
  Tag poly_material;  ///< current polygon material
  int tagged_object;
};

/// A parameter record of a function call.
struct ApiParam {
  ApiParam* next;
  ApiParam* child;
  char* name;
  int type;
  int is_array;
  Tag source;  ///< 0 a value, a shader call, -1 an interface
  int size;
  int offset;
  int elements;
  int first_index;
  const char* members;  ///< a struct's member list in the declaration text
  std::uint8_t value[64];
};

/// The function call being built.
struct ApiCallState {
  Tag decl;
  SceneFuncDecl* decl_record;
  char* decl_name;
  ApiParam* list;
  ApiParam** link;
  int level;
  ApiParam* current[kApiMaxNesting + 1];
  ApiParam* parent[kApiMaxNesting + 1];
  const char* position[kApiMaxNesting + 1];
  int value_count;
  int named;
  int shader_source;
};

/// A pending member of a group.
struct ApiPendingMember {
  ApiPendingMember* next;
  char* name;
};

/// Instance and group staging.
struct ApiInstanceState {
  char* name;
  SceneInstance* record;
  Tag tag;
  SceneInstance staging;
  char* group_name;
  Tag group_tag;
  SceneGroup* group_record;
  SceneGroup group_staging;
  MemBlockPool* pool;
  ApiPendingMember* head;
  ApiPendingMember* tail;
  int pending;
};

/// Declaration staging.
struct ApiDeclState {
  Tag tag;
};

/// The vector lookup of the geometry calls (-1: no chunk).
struct ApiVectorCache {
  int chunk;
};

struct ApiGeometry;

/// The module API's per-thread context area.
struct ApiContext {
  ApiCallbacks callbacks;
  ApiDefining defining;
  ApiNameState names;
  ApiFrameState frame;
  ApiMaterialState material;
  ApiDeclState decl;
  ApiCallState call;
  ApiInstanceState instance;
  ApiVectorCache vectors;
  ApiGeometry* geometry;  ///< object, group and vertex staging (apigeom.h), made on first use
};

/// A kind of named element whose begin call reuses an existing element.
struct ApiNamedKind {
  const char* word;  ///< kind word of the definition and the messages
  int kind;          ///< namespace kind
  int type;          ///< element type
  int undefined_warning;
  int redefinition_warning;
};
/// The begin steps of options, cameras and materials: takes the incremental
/// flag, reuses or creates the element and defines its name. Out: `tag`,
/// `kept` (the scoped name, owned by the caller; null frees it). Result: the open record.
void* api_named_begin(const ApiNamedKind& kind, char* name, Tag* tag, char** kept);
/// The end steps of a named element: closes `*tag`, clears it and ends the
/// outer definition. Result: the tag.
Tag api_named_end(Tag* tag);

/// Feature switch `index` (0 space curves, 1 unused).
int api_feature(int index);
/// The calling thread's context (made on first use).
ApiContext* api_context();
/// The world's name tables of the calling thread, null without a world.
ApiNamespaces* api_namespaces();

/// Context operations: 0 begin outer, 1 end outer, 2 begin inner, 3 end inner.
void api_set_defining(ApiContext* context, int operation, const char* kind, const char* name);
/// Calls the element callback when one is installed.
void api_notify(ApiContext* context, const char* name, Tag tag, int change);

/// Module start and end; the version text.
void api_module_init();
void api_module_exit();
const char* api_module_version();

// ---- names (apisymbols) -------------------------------------------------------------

void api_symbols_init();
void api_symbols_exit();
/// World area callbacks.
void api_namespaces_create(void* area);
void api_namespaces_delete(void* area);
int api_symbol_define(int kind, const char* name, Tag tag);
/// Raw lookup; the world lock must be held.
int api_symbol_find(Tag* tag, int kind, const char* name);
int api_symbol_lookup(Tag* tag, int kind, const char* name);
int api_symbol_lookup_quiet(Tag* tag, int kind, const char* name);
const char* api_symbol_name_of(Tag tag, int kind);
/// Removes `name` from the table of `kind` (and "scopes"). Result: 1 when it was there.
int api_symbol_remove(int kind, const char* name);
int api_name_tag(Tag tag, char* name);
/// Deletes the per-kind tables of a frame with the elements they name.
void api_frame_namespaces_release(ApiContext* context);
/// The world lock and the process-wide declaration lock.
void api_world_lock();
void api_world_unlock();
void api_decl_table_lock();
void api_decl_table_unlock();
/// The process-wide declaration table / a world table (-1 not made).
int api_decl_table();
int api_world_table(int kind);
/// CRC key of a name's first scope level in the "scopes" table (0 -> 0x7777).
std::uint32_t api_scope_key(const char* name, std::size_t length);
int api_scopes_table();

void api_forward_ref_add(ApiContext* context, const char* from, const char* to);
void api_forward_ref_resolve(ApiContext* context, const char* to);
void api_forward_ref_delete(ApiContext* context, const char* from, const char* to);
/// Resolves every pending reference and frees the table.
void api_forward_ref_free(ApiContext* context);
void api_registry_free(ApiContext* context);

// ---- name hash (apihash) ------------------------------------------------------------

struct ApiHashCell {
  const char* name;
  void* value;
  ApiHashCell* next;
};
struct ApiHash {
  int buckets;
  int cells;
  int entries;
  ApiHashCell* cell;
};
ApiHash* api_hash_create();
int api_hash_insert(ApiHash* hash, const char* name, void* value);
void* api_hash_find(const ApiHash* hash, const char* name);
void api_hash_destroy(ApiHash* hash, int free_names);
std::uint32_t api_hash_code(const char* name);

// ---- declarations (apideclare) ------------------------------------------------------

void api_types_init();
/// The type of a declaration letter (kApiTypeNone when unknown).
int api_type_of_letter(char letter);
/// Bytes of a value of `type`.
int api_type_size(int type);
int api_decl_walk(int* type, int* is_array, int* offset, const char* position, const char* path);
/// Creates a declaration element (open until zt_scene_edit_end). Result: its record, null when refused.
SceneFuncDecl* api_decl_create(Tag* tag, int kind, ApiDeclItem* result, char* name, ApiDeclItem* params);
/// The parameter part (after "=") of a declaration text.
const char* api_decl_params(const char* text);
/// The first item of `text` at `position`: its end, type, array flag, name
/// (start and length, none: null) and size. Result: 0 at "}", "=" or the end.
struct ApiDeclEntry {
  const char* end;
  int type;
  int is_array;
  const char* name;
  int name_length;
  int size;
  const char* members;  ///< a struct's member list
};
int api_decl_entry(ApiDeclEntry* entry, const char* position);

// ---- calls, materials, instances, deletion ------------------------------------------

/// Frees the call state's parameter records (and their string elements).
void api_call_reset(ApiContext* context);
int api_material_valid(Tag tag);
void api_object_add_material(Tag tag);
/// Turns the material set into the object's material list (tag array and count).
void api_object_material_list(SceneObject* object);
void api_material_free(ApiContext* context);
void api_instance_free(ApiContext* context);
int api_delete_by_name(char* name);
void api_delete_tree_element(Tag tag);
void api_delete_scope(char* scope);

// ---- dump ---------------------------------------------------------------------------

void scene_report_leaf_instance(Tag tag);

// ---- shader registry (link) ---------------------------------------------------------

void link_tables_init();
void link_tables_exit();
