// Scene element kinds (module SCENE): the type numbers and names, the five
// handler tables (create, grow, check, import, delete), the create, edit,
// grow, check, link, unlink and delete calls, and the reference counts that
// tie the scene graph together.
#pragma once

#include <cstdint>

#include "scene/dbutil.h"

/// The kind of a database item (the type byte of its DbEntry).
enum SceneType : int {
  SCENE_NULL = 0,
  SCENE_FUNCDECL = 1,
  SCENE_FUNC = 2,
  SCENE_MATERIAL = 3,
  SCENE_LIGHT = 4,
  SCENE_CAMERA = 5,
  SCENE_BASISLIST = 6,
  SCENE_OBJECT = 7,
  SCENE_BOX = 8,
  SCENE_LINEBOX = 9,
  SCENE_INSTANCE = 10,
  SCENE_GROUP = 11,
  SCENE_OPTIONS = 12,
  SCENE_IMAGE = 13,
  SCENE_POLYGON = 14,
  SCENE_INDEX = 15,
  SCENE_GEOINDEX = 16,
  SCENE_VERTEX = 17,
  SCENE_GEOVERTEX = 18,
  SCENE_VECTOR = 19,
  SCENE_GEOVECTOR = 20,
  SCENE_FACE = 21,
  SCENE_SURFACE = 22,
  SCENE_CURVE = 23,
  SCENE_CURVEPOINT = 24,
  SCENE_SCALAR = 25,
  SCENE_GEOSCALAR = 26,
  SCENE_ALGEBRAIC = 27,
  SCENE_TAG = 28,
  SCENE_STRING = 29,
  SCENE_SPACECURVE = 30,
  SCENE_BOOK = 31,
  SCENE_PAGE = 32,
  SCENE_SUBDIVSURF = 33,
  SCENE_USERDATA = 34,
  SCENE_WORLD = 35,
  SCENE_SESSION = 36,
  SCENE_TRANSACTION = 37,
  SCENE_SPLIT = 38,
  SCENE_IMATTER = 39,
  SCENE_NBOX = 40,
  SCENE_LOCAL = 41,
  SCENE_SPLITOBJECT = 42,
  SCENE_INDEXRANGE = 43,
  SCENE_LIGHTPROFILE = 44,
  SCENE_HARDWARE = 45,
  SCENE_LIGHTPROFSTD = 46,
  SCENE_APPROXLIST = 47,
  SCENE_VENDOR = 48,
  SCENE_FB_INFO = 49,
  SCENE_COLORPROFILE = 50,
  SCENE_SPECTRUM = 51,
  SCENE_BSDF = 52,
  SCENE_FACE_LIST = 53,
  SCENE_FIRST_REGISTERED = 64,  ///< 64-127 (and 39) may be registered
  SCENE_RCB_SPLIT_JOB = 91,
  SCENE_TYPE_COUNT = 128,
};

/// Bit of `type` in a pair of type masks (types 0-31, types 32-63).
constexpr std::uint32_t scene_mask_low(int type) { return type < 32 ? 1u << type : 0u; }
constexpr std::uint32_t scene_mask_high(int type) { return type >= 32 && type < 64 ? 1u << (type - 32) : 0u; }

/// Up to eight creation arguments; pointers travel as integers.
using SceneArg = std::intptr_t;
struct SceneArgs {
  SceneArg a, b, c, d, e, f, g, h;
};

/// Makes a new item when *tag is 0, else resizes the existing one to the same
/// layout; fills the defaults. Result: the data block (pinned by the create).
using SceneCreateFn = void* (*)(Tag* tag, const SceneArgs& args);
/// Resizes an existing element keeping its contents. Result: the data block.
using SceneGrowFn = void* (*)(Tag tag, const SceneArgs& args);
/// Checks an element (`object_part` the owning object's part or null),
/// reporting every fault. Result: 1 valid, 0 invalid.
using SceneCheckFn = int (*)(Tag tag, int size, void* data, void* object_part);
/// Byte-swaps an element received from a host of the other byte order
/// (nothing when `swap` is 0). Result: 1, or 0 with an error when the
/// element's counts do not fit its size (nothing past the size is touched).
using SceneImportFn = int (*)(DbEntry* entry, int swap);
/// Frees what an element owns outside the database.
using SceneDeleteFn = void (*)(void* data, int mode);

/// The kind's name ("face_list", "invalid" for 54-63 and numbers past 111).
const char* zt_scene_type_name(int type);

/// Registers the handlers of type 39 or 64-127 (another number: error 4).
void zt_scene_register_type(int type, SceneCreateFn create, SceneGrowFn grow, SceneCheckFn check, SceneImportFn import,
                            SceneDeleteFn destroy);

/// Makes a new element of `type` with the type's creation arguments (see the
/// records' headers); change flags 7, reference count 0. Out: `tag`.
/// Result: the data, open for editing until zt_scene_edit_end (pin-counted
/// kinds stay pinned from the create; others are unpinned).
void* zt_scene_create(Tag* tag, int type, SceneArg a = 0, SceneArg b = 0, SceneArg c = 0, SceneArg d = 0,
                      SceneArg e = 0, SceneArg f = 0, SceneArg g = 0, SceneArg h = 0);

/// Reuses `tag` for a fresh element of `type`, releasing what it referenced
/// and keeping its reference count. Result: the data.
void* zt_scene_recreate(Tag tag, int type, SceneArg a = 0, SceneArg b = 0, SceneArg c = 0, SceneArg d = 0,
                        SceneArg e = 0, SceneArg f = 0, SceneArg g = 0, SceneArg h = 0);

/// Opens an element for writing (change flags 7); it stays pinned until
/// zt_scene_edit_end. Result: the data, null when its job failed.
void* zt_scene_edit(Tag tag);

/// Ends a create or edit: flushes and unpins.
void zt_scene_edit_end(Tag tag);

/// Grows an element in place (left pinned); kinds that cannot grow are
/// opened for editing unchanged with debug "can't grow a %s". Result: the data.
void* zt_scene_growedit(Tag tag, SceneArg a = 0, SceneArg b = 0, SceneArg c = 0, SceneArg d = 0, SceneArg e = 0,
                        SceneArg f = 0, SceneArg g = 0, SceneArg h = 0);

/// Runs the kind's check. Result: 1 valid (also without check handler), 0 not.
int zt_scene_check(Tag tag);

/// Puts a reference to `child` into `parent` (mode 1: an instance's cached
/// result) and counts it; an earlier reference in that field is unlinked first.
void zt_scene_link(Tag parent, Tag child, int mode);
/// Takes a reference out again.
void zt_scene_unlink(Tag parent, Tag child, int mode);

/// Deletes an element and, with mode 0 / 1, the children only it referenced.
void zt_scene_delete(Tag tag);
void zt_scene_delete_one(Tag tag);
/// Releases the children of an element's data without touching the element.
void zt_scene_delete_sub(void* data, int type);

/// Releases one reference held in `*field` (mode 0 delete, 1 delete one
/// level, 2 release contents only) and clears the field.
void scene_release_ref(Tag* field, int mode);

/// The element's reference count.
int scene_refcount(Tag tag);

/// 1 when `tag`'s type has its bit in the masks; else reports "<owner>: ..."
/// (`owner` 0: "scene preprocess control") and gives 0.
int scene_check_type(Tag owner, Tag tag, std::uint32_t mask_low, std::uint32_t mask_high, const char* label);

/// scene_check_type with the one type `type` expected.
int scene_check_kind(Tag owner, Tag tag, int type, const char* label);

/// 1 when `tag` has `expected` bytes; else reports it and gives 0.
int scene_check_size(Tag owner, Tag tag, int expected);

/// Runs the import handler of the entry's type. Result: 1, 0 when refused.
int scene_import_item(DbEntry* entry, int swap);

/// Releases the owned references of an element's data. Result: 1 when the
/// type is known, else 0.
int scene_delete_children(Tag tag, void* data, int type, int mode);

/// Makes (*tag 0) or resizes an item of `type` to `size` bytes. Result: its data.
void* scene_make_or_resize(Tag* tag, int type, int size);
/// Swaps every `record_size`-byte record of an array item by `layout`.
/// Result: 1, or 0 with an error when the size is not a multiple.
int scene_import_records(DbEntry* entry, int swap, int record_size, const char* layout);

/// The element's scene-API name, or "tag %#x" in `buffer`.
const char* scene_element_name(Tag tag, char* buffer, int size);

/// Per-thread context area (bytes) and session area of module SCENE.
inline constexpr int kSceneContextAreaSize = 420;
inline constexpr int kSceneSessionAreaSize = 120;

/// The session area of SCENE.
struct SceneSessionArea {
  void* tree;            ///< pointer-keyed LibTree
  Tag state_item;        ///< shader-call state item (0 none); released with the area
  std::int32_t cleared;  ///< cleared word
  void* cache;           ///< tessellation-result cache of the session
  void* split_table;     ///< LibTree of split pieces
  Tag tags[2];           ///< further tags released with the area
  std::uint8_t reserved[kSceneSessionAreaSize - 40];
};
static_assert(sizeof(SceneSessionArea) == kSceneSessionAreaSize);

/// Session-area callbacks of SCENE.
void scene_session_area_create(void* area);
void scene_session_area_delete(void* area);

/// The scene lock (reference counts change under it).
LockHandle scene_lock();

/// Start and end of the scene layer.
void scene_init();
void scene_exit();

/// Puts the start and stop steps of DB and SCENE into the runtime's hook
/// table; the engine's starter calls it before the library starts.
void scene_install_lib_hooks();
