// Scene element kinds: the handler tables, create/edit/grow/check, links
// with their reference counts, and deletion with the children an element
// owns.
#include "scene/scncall1.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "runtime/libhooks.h"
#include "runtime/libtree.h"
#include "runtime/msg.h"
#include "runtime/swap.h"
#include "runtime/threadstate.h"
#include "runtime/trans.h"
#include "scene/apiint.h"
#include "scene/dbbook.h"
#include "scene/scnbox.h"
#include "scene/scnelem.h"
#include "scene/scnhooks.h"
#include "scene/zt_phen.h"

namespace {

// The position in this table is the type number, so entry 8 reads "box" and entry 40 reads "nbox".
// Inserting or dropping a name shifts the text of every later kind in error messages. Numbers
// without a kind hold "invalid" to keep the later ones in place.
constexpr const char* kTypeNames[112] = {"null",
                                         "funcdecl",
                                         "func",
                                         "material",
                                         "light",
                                         "camera",
                                         "basislist",
                                         "object",
                                         "box",
                                         "linebox",
                                         "instance",
                                         "group",
                                         "options",
                                         "image",
                                         "polygon",
                                         "index",
                                         "geoindex",
                                         "vertex",
                                         "geovertex",
                                         "vector",
                                         "geovector",
                                         "face",
                                         "surface",
                                         "curve",
                                         "curvepoint",
                                         "scalar",
                                         "geoscalar",
                                         "algebraic",
                                         "tag",
                                         "string",
                                         "spacecurve",
                                         "book",
                                         "page",
                                         "subdivsurf",
                                         "userdata",
                                         "world",
                                         "session",
                                         "transaction",
                                         "split",
                                         "imatter",
                                         "nbox",
                                         "local",
                                         "splitobject",
                                         "indexrange",
                                         "lightprofile",
                                         "hardware",
                                         "lightprofstd",
                                         "approxlist",
                                         "vendor",
                                         "fb_info",
                                         "colorprofile",
                                         "spectrum",
                                         "bsdf",
                                         "face_list",
                                         "invalid",
                                         "invalid",
                                         "invalid",
                                         "invalid",
                                         "invalid",
                                         "invalid",
                                         "invalid",
                                         "invalid",
                                         "invalid",
                                         "invalid",
                                         "rcb_box",
                                         "rcb_info_box",
                                         "contour_line",
                                         "lights_db",
                                         "fbarray",
                                         "io_data",
                                         "shmap_inst",
                                         "render_data",
                                         "rclm_4byte",
                                         "object_light_area",
                                         "rci_init_data",
                                         "photon_coll",
                                         "photon_map_info",
                                         "photon_extens_arr",
                                         "pe_arr_arr",
                                         "kdtree_access",
                                         "photon_arr",
                                         "projection_map",
                                         "volume_stack",
                                         "render_data",
                                         "fg_points",
                                         "fg_point_tree",
                                         "fg_grid_border",
                                         "job_return",
                                         "fg_session",
                                         "rcb_root",
                                         "func_ref",
                                         "rcb_split_job",
                                         "ogl_image",
                                         "grid_accel",
                                         "uv_patch_list",
                                         "tri_list",
                                         "hair_param",
                                         "hair_bsp",
                                         "hair_tesselation",
                                         "invalid",
                                         "invalid",
                                         "invalid",
                                         "invalid",
                                         "dshmap",
                                         "dshmap_tile",
                                         "rc_fb",
                                         "kdtree",
                                         "kdtree_data",
                                         "kdtree_pos",
                                         "kdtree_accel",
                                         "invalid",
                                         "invalid"};

// One row of functions per element kind. A null entry has a meaning of its own: without create the
// kind can only be made as a plain array, without grow a grow request becomes an ordinary edit,
// without check the element counts as valid, and without import the data is accepted as it
// arrived.
struct TypeHandlers {
  SceneCreateFn create;
  SceneGrowFn grow;
  SceneCheckFn check;
  SceneImportFn import;
  SceneDeleteFn destroy;
};

// Indexed by type number. scene_init fills the built-in rows and zt_scene_register_type the
// others; rows that neither touches stay all null.
TypeHandlers handlers[SCENE_TYPE_COUNT];
// Set by zt_scene_register_type only; built-in rows stay 0 here. array_entry_size also reads it to
// decide how SCENE_IMATTER is stored.
int registered[SCENE_TYPE_COUNT];
// Guards the reference counts. A non-null value also tells scene_init that the setup has already
// been done.
LockHandle lock = nullptr;
// Callbacks into other modules. They start out null, so each call in this file tests its pointer
// first.
SceneHooks hooks{};

// Bytes per entry of the plain array kinds (0: not an array kind).
int array_entry_size(int type) {
  // A nonzero result makes create_by_kind and zt_scene_growedit size the element as count times
  // entry size and bypass the handler table, so a create or grow handler for such a kind would not
  // be reached.
  switch (type) {
    case SCENE_POLYGON:
      return 20;
    case SCENE_INDEX:
      return 2;
    case SCENE_GEOINDEX:
    case SCENE_VERTEX:
    case SCENE_GEOVERTEX:
    case SCENE_SCALAR:
    case SCENE_TAG:
      return 4;
    case SCENE_VECTOR:
    case SCENE_FB_INFO:
      return 12;
    case SCENE_GEOVECTOR:
      return 24;
    case SCENE_CURVEPOINT:
      return 56;
    case SCENE_GEOSCALAR:
    case SCENE_INDEXRANGE:
      return 8;
    case SCENE_ALGEBRAIC:
    case SCENE_STRING:
    case SCENE_LOCAL:
      // Size 1 means that the count given at creation is a byte count, as for a string.
      return 1;
    case SCENE_IMATTER:
      // Until a module registers handlers for this kind it is a raw byte array. After that the
      // size becomes 0 and creation goes through the registered create function.
      return registered[SCENE_IMATTER] ? 0 : 1;
    case SCENE_VENDOR:
      return 128;
    default:
      return 0;
  }
}

// Swaps the whole entry as one run of equal-width values. The entry size is in bytes, so 24 bytes
// with width 8 give a count of 3. Without a swap request the data is left alone and the import
// succeeds.
int swap_words(DbEntry* entry, int swap, int width) {
  if (!swap) return 1;
  const long count = entry->size / width;
  if (width == 2) lib_swap16_array(entry->data, count);
  if (width == 4) lib_swap32_array(entry->data, count);
  if (width == 8) lib_swap64_array(entry->data, count);
  return 1;
}

// These wrappers fix the width so that swap_words fits the import signature of the handler table.
int import_halfwords(DbEntry* entry, int swap) { return swap_words(entry, swap, 2); }
int import_words(DbEntry* entry, int swap) { return swap_words(entry, swap, 4); }
int import_doublewords(DbEntry* entry, int swap) { return swap_words(entry, swap, 8); }
// Here and in the wrappers below, the record size and the layout string must describe the same
// bytes. If a structure changes, both have to change with it, or the fields after the change are
// swapped at wrong offsets.
int import_polygons(DbEntry* entry, int swap) { return scene_import_records(entry, swap, 20, kPolygonLayout); }
int import_faces(DbEntry* entry, int swap) { return scene_import_records(entry, swap, 112, kFaceLayout); }
int import_surfaces(DbEntry* entry, int swap) { return scene_import_records(entry, swap, 144, kSurfaceLayout); }
int import_curves(DbEntry* entry, int swap) { return scene_import_records(entry, swap, 104, kCurveLayout); }
int import_curvepoints(DbEntry* entry, int swap) { return scene_import_records(entry, swap, 56, kCurvePointLayout); }
int import_spacecurves(DbEntry* entry, int swap) { return scene_import_records(entry, swap, 72, kSpaceCurveLayout); }
int import_approxlist(DbEntry* entry, int swap) { return scene_import_records(entry, swap, 48, kApproxLayout); }
// Two 32-bit integers make up the 8 bytes, the same size array_entry_size gives for this kind.
int import_indexrange(DbEntry* entry, int swap) { return scene_import_records(entry, swap, 8, "ii"); }
int import_vendor(DbEntry* entry, int swap) { return scene_import_records(entry, swap, 128, kVendorLayout); }
int import_subdivsurf(DbEntry* entry, int swap) {
  return scene_import_records(entry, swap, kSubdivSurfSize, kSubdivSurfLayout);
}
int import_material(DbEntry* entry, int swap) { return scene_import_records(entry, swap, 44, kMaterialLayout); }
int import_light(DbEntry* entry, int swap) { return scene_import_records(entry, swap, 196, kLightLayout); }
int import_camera(DbEntry* entry, int swap) { return scene_import_records(entry, swap, 148, kCameraLayout); }
int import_options(DbEntry* entry, int swap) { return scene_import_records(entry, swap, 808, kOptionsLayout); }
int import_hardware(DbEntry* entry, int swap) {
  return scene_import_records(entry, swap, kHardwareSize, kHardwareLayout);
}
int import_colorprofile(DbEntry* entry, int swap) {
  return scene_import_records(entry, swap, kColorProfileSize, kColorProfileLayout);
}
int import_face_list(DbEntry* entry, int swap) { return scene_import_records(entry, swap, 52, kFaceListLayout); }
// Local data must not travel between hosts, so its import reports an internal error and returns 0
// whether or not a swap is needed.
int import_local(DbEntry*, int) {
  zt_nerror(5, "internal error: importing local data across the net");
  return 0;
}
// Accepts whatever it is given; the line box row therefore behaves in zt_scene_check as if its
// check entry were null.
int check_linebox(Tag, int, void*, void*) { return 1; }

// Fills the rows of the built-in kinds. Their destroy entry stays null, because
// scene_delete_children knows how to release what these kinds own. Array kinds need no create or
// grow entry, since array_entry_size catches them before the table is consulted.
void install_builtin_handlers() {
  handlers[SCENE_FUNCDECL] = {scene_create_funcdecl, scene_grow_funcdecl, scene_check_funcdecl, scene_import_funcdecl,
                              nullptr};
  handlers[SCENE_FUNC] = {scene_create_function, scene_grow_function, scene_check_function, scene_import_function,
                          nullptr};
  handlers[SCENE_MATERIAL] = {scene_create_material, nullptr, scene_check_material, import_material, nullptr};
  handlers[SCENE_LIGHT] = {scene_create_light, nullptr, scene_check_light, import_light, nullptr};
  handlers[SCENE_CAMERA] = {scene_create_camera, nullptr, scene_check_camera, import_camera, nullptr};
  handlers[SCENE_BASISLIST] = {scene_create_basislist, scene_grow_basislist, scene_check_basislist,
                               scene_import_basislist, nullptr};
  handlers[SCENE_OBJECT] = {scene_create_object, nullptr, scene_check_object, scene_import_object, nullptr};
  handlers[SCENE_BOX] = {scene_create_box, scene_grow_box, scene_check_box, scene_import_box, nullptr};
  // A line box is made of 32-bit values throughout as far as swapping goes, so the generic word
  // import serves for header and data alike.
  handlers[SCENE_LINEBOX] = {scene_create_linebox, scene_grow_linebox, check_linebox, import_words, nullptr};
  handlers[SCENE_INSTANCE] = {scene_create_instance, scene_grow_instance, scene_check_instance, scene_import_instance,
                              nullptr};
  handlers[SCENE_GROUP] = {scene_create_group, scene_grow_group, scene_check_group, scene_import_group, nullptr};
  handlers[SCENE_OPTIONS] = {scene_create_options, nullptr, scene_check_options, import_options, nullptr};
  // Create and grow are null because polygons are a plain array of 20-byte entries; only the check
  // and the import are specific to the kind.
  handlers[SCENE_POLYGON] = {nullptr, nullptr, scene_check_polygon, import_polygons, nullptr};
  handlers[SCENE_INDEX].import = import_halfwords;
  // A vertex entry takes 4 bytes but is swapped as two 16-bit values, while a SCENE_GEOVERTEX
  // entry of the same size is swapped as one word. Mixing up the two imports would exchange the
  // halves.
  handlers[SCENE_VERTEX].import = import_halfwords;
  // Kinds whose data is swapped as a run of 32-bit words. SCENE_VECTOR, for example, has 12-byte
  // entries and so gives three words each.
  for (int type : {SCENE_GEOINDEX, SCENE_GEOVERTEX, SCENE_VECTOR, SCENE_SCALAR, SCENE_ALGEBRAIC, SCENE_TAG, SCENE_WORLD,
                   SCENE_SESSION, SCENE_TRANSACTION, SCENE_SPLIT, SCENE_FB_INFO})
    handlers[type].import = import_words;
  // Double-precision counterparts: a 24-byte geovector is swapped as three 8-byte values, an
  // 8-byte geoscalar as one.
  handlers[SCENE_GEOVECTOR].import = import_doublewords;
  handlers[SCENE_GEOSCALAR].import = import_doublewords;
  handlers[SCENE_CURVEPOINT].import = import_curvepoints;
  handlers[SCENE_FACE] = {scene_create_face, scene_grow_face, scene_check_face, import_faces, nullptr};
  handlers[SCENE_SURFACE] = {scene_create_surface, scene_grow_surface, scene_check_surface, import_surfaces, nullptr};
  handlers[SCENE_CURVE] = {scene_create_curve, scene_grow_curve, scene_check_curve, import_curves, nullptr};
  handlers[SCENE_SPACECURVE] = {scene_create_spacecurve, scene_grow_spacecurve, scene_check_spacecurve,
                                import_spacecurves, nullptr};
  // Books and pages have no check function, so zt_scene_check reports them as valid without
  // looking at their data.
  handlers[SCENE_BOOK] = {scene_create_book, nullptr, nullptr, scene_import_book, nullptr};
  handlers[SCENE_PAGE] = {scene_create_page, nullptr, nullptr, scene_import_page, nullptr};
  handlers[SCENE_SUBDIVSURF] = {scene_create_subdivsurf, nullptr, scene_check_subdivsurf, import_subdivsurf, nullptr};
  handlers[SCENE_USERDATA] = {scene_create_userdata, scene_grow_userdata, scene_check_userdata, scene_import_userdata,
                              nullptr};
  handlers[SCENE_NBOX] = {scene_create_nbox, scene_grow_nbox, nullptr, scene_import_nbox, nullptr};
  handlers[SCENE_LOCAL].import = import_local;
  handlers[SCENE_SPLITOBJECT] = {scene_create_splitobject, scene_grow_splitobject, scene_check_splitobject,
                                 scene_import_splitobject, nullptr};
  handlers[SCENE_INDEXRANGE] = {nullptr, nullptr, scene_check_indexrange, import_indexrange, nullptr};
  handlers[SCENE_LIGHTPROFILE] = {scene_create_lightprofile, scene_grow_lightprofile, scene_check_lightprofile,
                                  scene_import_lightprofile, nullptr};
  handlers[SCENE_HARDWARE] = {scene_create_hardware, nullptr, scene_check_hardware, import_hardware, nullptr};
  handlers[SCENE_LIGHTPROFSTD] = {scene_create_lightprofstd, scene_grow_lightprofstd, scene_check_lightprofstd,
                                  scene_import_lightprofstd, nullptr};
  handlers[SCENE_APPROXLIST] = {scene_create_approxlist, scene_grow_approxlist, scene_check_approxlist,
                                import_approxlist, nullptr};
  handlers[SCENE_VENDOR].import = import_vendor;
  handlers[SCENE_COLORPROFILE] = {scene_create_colorprofile, nullptr, scene_check_colorprofile, import_colorprofile,
                                  nullptr};
  handlers[SCENE_SPECTRUM] = {scene_create_spectrum, nullptr, scene_check_spectrum, scene_import_spectrum, nullptr};
  handlers[SCENE_FACE_LIST] = {scene_create_face_list, nullptr, nullptr, import_face_list, nullptr};
}

// Registered kinds (0 and above 53) get the first four arguments only.
SceneArgs args_for(int type, SceneArg a, SceneArg b, SceneArg c, SceneArg d, SceneArg e, SceneArg f, SceneArg g,
                   SceneArg h) {
  // The dropped arguments reach the handler as zeros, without a message. SCENE_IMATTER lies below
  // the limit, so it gets all eight even when a module has registered it.
  if (type == SCENE_NULL || type > SCENE_FACE_LIST) return {a, b, c, d, 0, 0, 0, 0};
  return {a, b, c, d, e, f, g, h};
}

// Kinds for which zt_scene_growedit falls back to a plain edit. The test comes before the look at
// the grow entry, so it also holds for SCENE_LIGHTPROFILE, which does have one.
bool cannot_grow(int type) {
  switch (type) {
    case SCENE_MATERIAL:
    case SCENE_LIGHT:
    case SCENE_CAMERA:
    case SCENE_OBJECT:
    case SCENE_OPTIONS:
    case SCENE_LIGHTPROFILE:
    case SCENE_HARDWARE:
    case SCENE_VENDOR:
    case SCENE_COLORPROFILE:
      return true;
    default:
      return false;
  }
}

// Runs after the data has been made successfully, for new and recreated elements alike. It sets
// every change flag at once, so that the element counts as changed for each of the later stages
// that test them.
void mark_created(Tag tag, int type, int creator) {
  // The creation pin of pin-counted kinds stays: the creator ends with
  // zt_scene_edit_end.
  DbEntry* entry = db_get_entry(tag);
  // The entry keeps the type in a single byte.
  entry->type = static_cast<std::uint8_t>(type);
  entry->change_flags = DB_CHANGED_PREPROCESS | DB_CHANGED_ECHO | DB_CHANGED_EDIT;
  entry->reserved = 0;
  entry->creator_module = static_cast<std::uint8_t>(creator);
}

// Makes or resizes the element of `*tag` by its kind. Result: data or null.
void* create_by_kind(Tag* tag, int type, const SceneArgs& args) {
  // For array kinds the first argument is the number of entries and the others are ignored. Ten
  // polygons, for instance, give 10 * 20 = 200 bytes. Zero entries are allowed here; a negative
  // count is refused before it can turn into a size.
  if (const int entry_size = array_entry_size(type)) {
    if (args.a < 0) {
      zt_error("cannot create a %s of %ld entries", zt_scene_type_name(type), static_cast<long>(args.a));
      return nullptr;
    }
    return scene_make_or_resize(tag, type, static_cast<int>(args.a) * entry_size);
  }
  // The range test has to come first, since the last condition uses the type as an index. Kinds
  // that have only an import entry, such as SCENE_SPLIT, end here too. zt_scene_type_name copes
  // with any number, so the message can be built for a type out of range.
  if (type < 0 || type >= SCENE_TYPE_COUNT || !handlers[type].create) {
    zt_error("cannot create a %s: no handler for type %d", zt_scene_type_name(type), type);
    return nullptr;
  }
  return handlers[type].create(tag, args);
}

// Adds delta to the count under the scene lock, so that two threads linking the same child do not
// lose an update. A negative result is reported as a debug message and left as it is.
void change_refcount(Tag tag, int delta) {
  DbEntry* entry = db_get_entry(tag);
  zt_lock(lock);
  entry->reference_count += delta;
  if (entry->reference_count < 0) zt_debug("negative refcount of tag %#x", tag);
  zt_unlock(lock);
}

// The field of `parent` (type `parent_type`) that holds a child of
// `child_type`; null for a group (its kid list) and for pairs that do not link.
Tag* link_field(void* parent, int parent_type, int child_type, int mode) {
  // Returns the address of the field rather than its value, so that linking and unlinking share
  // one table of permitted pairs and both can read and overwrite the field.
  if (parent_type == SCENE_FUNC && child_type == SCENE_FUNCDECL)
    return &static_cast<SceneFunction*>(parent)->declaration;
  if (parent_type == SCENE_LIGHT && child_type == SCENE_INSTANCE)
    return &static_cast<SceneLight*>(parent)->area.object_instance;
  // From here on only instances can hold a child in a single field.
  if (parent_type != SCENE_INSTANCE) return nullptr;
  auto* instance = static_cast<SceneInstance*>(parent);
  switch (child_type) {
    case SCENE_FUNC:
      return &instance->transform_function;
    case SCENE_BOX:
    case SCENE_SPLITOBJECT:
      // Mode 1 selects the result field, other modes the item field. An unlink must use the same
      // mode as the link did, or it looks in the other field.
      return mode == 1 ? &instance->result : &instance->item;
    case SCENE_LIGHT:
    case SCENE_CAMERA:
    case SCENE_OBJECT:
    case SCENE_GROUP:
      return &instance->item;
    default:
      return nullptr;
  }
}

// Groups are tested apart from link_field because they hold any number of instances in a list, not
// one child in a field.
bool is_group_link(int parent_type, int child_type) {
  return parent_type == SCENE_GROUP && child_type == SCENE_INSTANCE;
}

// Adds the child at the end of the list, growing the group first when it is full. Growing may move
// the data, so the pointer the caller holds must not be used afterwards; scene_link_ref goes on
// with the tags alone.
void append_kid(Tag parent, SceneGroup* group, Tag child) {
  if (group->kid_count >= group->kid_capacity) {
    // Grows to two and a half times the old capacity plus 32, so repeated appends rarely
    // reallocate. A group without room gets 32 slots, one with 32 gets 32 + 48 + 32 = 112.
    const int capacity = group->kid_capacity + group->kid_capacity * 3 / 2 + 32;
    // The connection capacity is passed on unchanged, as the grow call sets both sizes together.
    group = static_cast<SceneGroup*>(zt_scene_growedit(parent, capacity, group->connection_capacity));
    // Drops the pin that the grow call added. The parent stays pinned by the zt_scene_edit of
    // scene_link_ref, which ends that edit itself.
    zt_db_unpin(parent);
  }
  // The list address is worked out after the growth, from the group pointer that is valid now.
  scene_group_kids(group)[group->kid_count++] = child;
}

// Removes `child` from the kid list. Result: whether it was there.
bool remove_kid(SceneGroup* group, Tag child) {
  // Only the first match is removed, so a child that was added twice stays in the list once, which
  // fits an unlink giving back a single reference.
  Tag* kids = scene_group_kids(group);
  for (int i = 0; i < group->kid_count; ++i) {
    if (kids[i] != child) continue;
    // Closes the gap and keeps the order of the others. With kids A, B, C, D and child B, i is 1,
    // two tags move down, and the list becomes A, C, D, 0 with a count of 3. The ranges overlap,
    // hence memmove.
    std::memmove(kids + i, kids + i + 1, sizeof(Tag) * static_cast<std::size_t>(group->kid_count - i - 1));
    kids[--group->kid_count] = 0;
    return true;
  }
  return false;
}

// Puts child into parent and, unless count_flag is set, adds one to the child's reference count.
// Parent and child both stay pinned during the change, and each way out after the pins are taken
// gives both back.
void scene_link_ref(Tag parent, Tag child, int mode, int count_flag) {
  void* data = zt_scene_edit(parent);
  if (!data) return;
  const int parent_type = zt_db_type(parent);
  // The child is pinned before its type is read, and stays so until its count has been changed.
  db_pin_entry(child);
  const int child_type = zt_db_type(child);
  if (is_group_link(parent_type, child_type)) {
    append_kid(parent, static_cast<SceneGroup*>(data), child);
  } else if (Tag* field = link_field(data, parent_type, child_type, mode)) {
    // A field holds one child, so a different one already there is unlinked first and gives up its
    // reference. The nested unlink opens and ends its own edit of the parent, while the outer pin
    // keeps the field address usable for the assignment that follows.
    if (*field && *field != child) zt_scene_unlink(parent, *field, mode);
    *field = child;
  } else {
    // Two buffers are needed because both names appear in the same message, and either may be a
    // fallback text written into its buffer.
    char child_name[32], parent_name[32];
    zt_nerror(8, "cannot put reference to %s %s into %s %s", zt_scene_type_name(child_type),
              scene_element_name(child, child_name, sizeof child_name), zt_scene_type_name(parent_type),
              scene_element_name(parent, parent_name, sizeof parent_name));
    // A refused pair leaves the parent's fields and the child's count as they were; only the pins
    // are returned.
    zt_db_unpin(child);
    zt_scene_edit_end(parent);
    return;
  }
  // With count_flag set the link is stored but not counted, for callers that look after the count
  // themselves.
  if (!count_flag) change_refcount(child, 1);
  zt_db_unpin(child);
  zt_scene_edit_end(parent);
}

// The reverse of scene_link_ref. It tells three cases apart: the child was there and is removed,
// the place was empty or the child was not in the list, which gives only a debug message, and a
// pair or field that does not fit, which is an error.
void scene_unlink_ref(Tag parent, Tag child, int mode, int count_flag) {
  void* data = zt_scene_edit(parent);
  if (!data) return;
  const int parent_type = zt_db_type(parent);
  db_pin_entry(child);
  const int child_type = zt_db_type(child);
  bool linked = false, known = true;
  if (is_group_link(parent_type, child_type)) {
    linked = remove_kid(static_cast<SceneGroup*>(data), child);
  } else if (Tag* field = link_field(data, parent_type, child_type, mode); field && (!*field || *field == child)) {
    // Has to be worked out before the field is cleared. An empty field is accepted as a known
    // place but gives false here, so the child's count stays untouched.
    linked = *field == child;
    *field = 0;
  } else {
    known = false;
    zt_nerror(9, "don't know how to unlink %s tag %#x from %s tag %#x", zt_scene_type_name(child_type), child,
              zt_scene_type_name(parent_type), parent);
  }
  if (known && !linked) zt_debug("tag to unlink is not linked");
  // The count drops only if a link was really removed; otherwise a repeated unlink would take away
  // a reference that belongs to another parent.
  if (linked && !count_flag) change_refcount(child, -1);
  zt_db_unpin(child);
  zt_scene_edit_end(parent);
}

// Releases the elements named in a tag array but not the array itself. Callers release the array
// right afterwards, and the order matters, because the tags must be read while the array still
// exists.
void release_tag_list(Tag list, int mode) {
  if (!list) return;
  DbEntry* entry = db_entry_resolved(list);
  // The field may also name a single element instead of an array. That is skipped here and is
  // handled by the caller's own release of the field.
  if (entry && entry->data && entry->type == SCENE_TAG) {
    auto* tags = static_cast<Tag*>(entry->data);
    // Each tag takes 4 bytes, so an array of 12 bytes holds three. The slots are set to zero as
    // they are released.
    for (int i = 0; i < entry->size / 4; ++i) scene_release_ref(&tags[i], mode);
  }
}

// Releases what an object refers to: first the parts common to all kinds, then the lists of its
// own kind. Elements that others still refer to only lose one reference, as scene_release_ref
// decides case by case.
void delete_object_children(Tag tag, SceneObject* object, int mode) {
  release_tag_list(object->tag_array, mode);
  scene_release_ref(&object->tag_array, mode);
  scene_release_ref(&object->approx_list, mode);
  release_tag_list(object->material, mode);
  scene_release_ref(&object->material, mode);
  // The kind tells which geometry member holds valid tags; the others must not be read. A new
  // object kind needs a case here, or its lists are never released.
  switch (object->kind) {
    case OBJECT_POLYGONS:
      for (Tag* t : {&object->polygons.poly_list, &object->polygons.index_list, &object->polygons.vertex_list,
                     &object->polygons.vector_list})
        scene_release_ref(t, mode);
      break;
    case OBJECT_FACES:
      for (Tag* t : {&object->faces.face_list, &object->faces.surface_list, &object->faces.curve_list,
                     &object->faces.specpoint_list, &object->faces.surface_scalar_list,
                     &object->faces.curve_scalar_list, &object->faces.basis_list})
        scene_release_ref(t, mode);
      break;
    case OBJECT_BOXES:
      scene_release_ref(&object->boxes.box, mode);
      break;
    case OBJECT_SPACECURVES:
      for (Tag* t :
           {&object->spacecurves.spacecurve_list, &object->spacecurves.curve_list, &object->spacecurves.specpoint_list,
            &object->spacecurves.curve_scalar_list, &object->spacecurves.basis_list})
        scene_release_ref(t, mode);
      break;
    case OBJECT_SUBDIV:
      // The surfaces are reached through a tag array, so its contents go first and the array after
      // them.
      release_tag_list(object->subdiv.surface_list, mode);
      scene_release_ref(&object->subdiv.surface_list, mode);
      break;
    case OBJECT_PLACEHOLDER:
      scene_release_ref(&object->placeholder.object, mode);
      scene_release_ref(&object->placeholder.further, mode);
      break;
    case OBJECT_HAIR:
      scene_release_ref(&object->hair.hair_list, mode);
      scene_release_ref(&object->hair.scalar_list, mode);
      break;
    default:
      // The common tags have already been released by this point; only the geometry of the unknown
      // kind is left alone.
      zt_nerror(10, "zt_scene_delete fails, unknown object type");
  }
  // The tag is 0 when the data comes through zt_scene_delete_sub, and then there is no cache entry
  // to drop by tag.
  if (tag && hooks.cache_drop_object) hooks.cache_drop_object(tag);
}

// Mode 0 takes the item, the transform function and the result along. Mode 1 deletes the instance
// alone: its item and transform function survive, and the result goes only if it has a nonzero
// private level. The owned reference is released in both modes.
void delete_instance_children(SceneInstance* instance, int mode) {
  if (mode == 0) {
    // An item that is a function is not released with the instance. The null test must come first,
    // since the type is looked up from the tag.
    if (instance->item && zt_db_type(instance->item) != SCENE_FUNC) scene_release_ref(&instance->item, 0);
    scene_release_ref(&instance->transform_function, 0);
    scene_release_ref(&instance->result, 0);
  } else if (instance->result && db_get_privatelevel(instance->result)) {
    scene_release_ref(&instance->result, mode);
  }
  scene_release_ref(&instance->owned_ref, mode);
}

}  // namespace

// Hands out the table itself, so other modules install their callbacks by assigning to its
// members.
SceneHooks& scene_hooks() { return hooks; }

// Gives null both when no lookup is installed and when the lookup finds no name.
const char* scene_tag_name(Tag tag) { return hooks.tag_lookup ? hooks.tag_lookup(tag) : nullptr; }

// Returns either the name from the lookup or the text written into buffer, for example "tag 0x1a"
// for tag 26. The buffer must therefore live as long as the result is used.
const char* scene_element_name(Tag tag, char* buffer, int size) {
  if (const char* name = scene_tag_name(tag)) return name;
  std::snprintf(buffer, static_cast<std::size_t>(size), "tag %#x", tag);
  return buffer;
}

LockHandle scene_lock() { return lock; }

const char* zt_scene_type_name(int type) {
  // Numbers outside the table give the same text as its unused slots, so callers may pass an
  // unchecked type when they build a message.
  if (type < 0 || type >= static_cast<int>(sizeof kTypeNames / sizeof kTypeNames[0])) return "invalid";
  return kTypeNames[type];
}

// Lets another module supply the functions of a kind. Built-in kinds are refused with an error,
// apart from SCENE_IMATTER, which a module may take over.
void zt_scene_register_type(int type, SceneCreateFn create, SceneGrowFn grow, SceneCheckFn check, SceneImportFn import,
                            SceneDeleteFn destroy) {
  ModuleScope scope(MOD_SCENE);
  if (type != SCENE_IMATTER && (type < SCENE_FIRST_REGISTERED || type >= SCENE_TYPE_COUNT)) {
    zt_nerror(4, "zt_scene_register_type: type number out of range");
    return;
  }
  TypeHandlers next{create, grow, check, import, destroy};
  // SCENE_IMATTER is exempt from both rules: its handlers may be null and may be replaced later.
  // The other kinds need all but destroy, and registering one again must bring the same functions.
  // These are assertions, so they vanish when NDEBUG is defined.
  if (type != SCENE_IMATTER) {
    assert(create && grow && check && import);
    assert(!registered[type] || std::memcmp(&handlers[type], &next, sizeof next) == 0);
  }
  handlers[type] = next;
  // For SCENE_IMATTER this also ends its treatment as a byte array in array_entry_size, so later
  // creations use the handler.
  registered[type] = 1;
}

// The tag's value chooses the operation: 0 allocates a new element and stores its tag, anything
// else resizes that element. This lets zt_scene_create and zt_scene_recreate share the same
// creation code.
void* scene_make_or_resize(Tag* tag, int type, int size) {
  if (*tag == 0) return zt_db_create(tag, type, size);
  return zt_db_realloc(*tag, size);
}

// Swaps an array of equal records one at a time by a layout string. The size is checked only if a
// swap is needed; data in native order is accepted as it is.
int scene_import_records(DbEntry* entry, int swap, int record_size, const char* layout) {
  if (!swap) return 1;
  // A partial record would make the last step run past the end of the data. With 20-byte polygons,
  // 60 bytes pass as three records, while 50 leave a remainder of 10 and fail before anything is
  // swapped.
  if (entry->size % record_size != 0) {
    zt_error("cannot import %s: size %d is not a multiple of %d", zt_scene_type_name(entry->type), entry->size,
             record_size);
    return 0;
  }
  auto* bytes = static_cast<unsigned char*>(entry->data);
  for (int offset = 0; offset < entry->size; offset += record_size)
    lib_swap_layout_len(bytes + offset, static_cast<std::size_t>(record_size), layout);
  return 1;
}

// Makes a new element; the tag is cleared first so that the shared creation code allocates instead
// of resizing. The entry is marked only on success, and the caller must finish with
// zt_scene_edit_end.
void* zt_scene_create(Tag* tag, int type, SceneArg a, SceneArg b, SceneArg c, SceneArg d, SceneArg e, SceneArg f,
                      SceneArg g, SceneArg h) {
  ModuleScope scope(MOD_SCENE);
  const int creator = lib_caller_module();
  *tag = 0;
  void* data = create_by_kind(tag, type, args_for(type, a, b, c, d, e, f, g, h));
  if (data) mark_created(*tag, type, creator);
  return data;
}

// Gives an existing tag new contents, possibly of another kind. The entry and its reference count
// stay, so parents that hold the tag keep a valid link.
void* zt_scene_recreate(Tag tag, int type, SceneArg a, SceneArg b, SceneArg c, SceneArg d, SceneArg e, SceneArg f,
                        SceneArg g, SceneArg h) {
  ModuleScope scope(MOD_SCENE);
  const int creator = lib_caller_module();
  // scene_release_ref sets the field it is given to zero, so it works on a copy. Mode 2 releases
  // the old children but keeps the entry, whatever its reference count.
  Tag contents = tag;
  scene_release_ref(&contents, 2);
  // The old type is needed to release the old children, so it may change only after that.
  db_set_type(tag, type);
  // A nonzero tag makes scene_make_or_resize resize the entry instead of allocating a second one.
  Tag existing = tag;
  void* data = create_by_kind(&existing, type, args_for(type, a, b, c, d, e, f, g, h));
  if (data) mark_created(tag, type, creator);
  return data;
}

// Opens an element for writing. The caller must end with zt_scene_edit_end, which gives back the
// pin. Returns null if the element cannot be accessed, and then there is nothing to end.
void* zt_scene_edit(Tag tag) {
  ModuleScope scope(MOD_SCENE);
  DbEntry* entry = db_access_for_edit(tag);
  if (!entry) return nullptr;
  // Whatever was derived from the old contents is dropped before the caller can change them. For
  // functions, zt_scene_edit_end calls function_defined as the counterpart.
  if (entry->type == SCENE_FUNC && hooks.function_deleted) hooks.function_deleted(tag);
  if (entry->type == SCENE_OBJECT && hooks.cache_drop_object) hooks.cache_drop_object(tag);
  entry->change_flags = DB_CHANGED_PREPROCESS | DB_CHANGED_ECHO | DB_CHANGED_EDIT;
  return entry->data;
}

void zt_scene_edit_end(Tag tag) {
  ModuleScope scope(MOD_SCENE);
  // The function is announced again while its data is still pinned and complete; flush and unpin
  // must come after this.
  if (zt_db_type(tag) == SCENE_FUNC && hooks.function_defined) hooks.function_defined(tag);
  zt_db_flush(tag);
  zt_db_unpin(tag);
}

// Changes the size of an element and leaves it open for editing, so it too must be closed with
// zt_scene_edit_end. The arguments mean the same as for creation of that kind; for arrays, a is
// the new number of entries.
void* zt_scene_growedit(Tag tag, SceneArg a, SceneArg b, SceneArg c, SceneArg d, SceneArg e, SceneArg f, SceneArg g,
                        SceneArg h) {
  ModuleScope scope(MOD_SCENE);
  const int type = zt_db_type(tag);
  const SceneArgs args = args_for(type, a, b, c, d, e, f, g, h);
  void* data;
  if (const int entry_size = array_entry_size(type)) {
    // A negative count gives null without touching the element.
    data = a >= 0 ? zt_db_realloc(tag, static_cast<int>(a) * entry_size) : nullptr;
  } else if (cannot_grow(type) || !handlers[type].grow) {
    zt_debug("can't grow a %s", zt_scene_type_name(type));
    // The caller still gets editable data, but of the old size. Going through zt_scene_edit also
    // runs its hooks and sets the change flags.
    return zt_scene_edit(tag);
  } else {
    if (type == SCENE_FUNC && hooks.function_deleted) hooks.function_deleted(tag);
    data = handlers[type].grow(tag, args);
  }
  // Looks the entry up only after a successful grow; the fallback above has returned by then, with
  // the flags already set.
  if (data) db_get_entry(tag)->change_flags = DB_CHANGED_PREPROCESS | DB_CHANGED_ECHO | DB_CHANGED_EDIT;
  return data;
}

// Returns 1 if the element passes the check of its kind. A null tag counts as type 0 and so fails
// with the unknown-type message; a kind without a check function passes.
int zt_scene_check(Tag tag) {
  ModuleScope scope(MOD_SCENE);
  const int type = tag ? zt_db_type(tag) : 0;
  if (type <= 0 || type >= SCENE_TYPE_COUNT) {
    zt_error("tag %#x has unknown type %d", tag, type);
    return 0;
  }
  if (!handlers[type].check) return 1;
  DbEntry* entry = db_access_entry(tag);
  if (!entry) return 0;
  // The data stays pinned while the check reads it. The last argument is null because the element
  // is checked on its own, not as a part of an object.
  const int valid = handlers[type].check(tag, entry->size, entry->data, nullptr);
  zt_db_unpin(tag);
  return valid;
}

void zt_scene_link(Tag parent, Tag child, int mode) {
  // Passing 0 as the count flag makes this the counted form, to be matched by zt_scene_unlink with
  // the same mode.
  ModuleScope scope(MOD_SCENE);
  scene_link_ref(parent, child, mode, 0);
}

void zt_scene_unlink(Tag parent, Tag child, int mode) {
  ModuleScope scope(MOD_SCENE);
  scene_unlink_ref(parent, child, mode, 0);
}

// The centre of all deletion. The field is set to zero at once, even if the element lives on. Mode
// 0 deletes the element with its children, mode 1 the element but not the children it merely links
// to, and mode 2 empties it but keeps the entry.
void scene_release_ref(Tag* field, int mode) {
  const Tag tag = *field;
  if (!tag) return;
  *field = 0;
  DbEntry* entry = db_entry_resolved(tag);
  // An entry that is already free needs nothing more; the caller's field has been cleared all the
  // same.
  if (!entry || entry->state == DB_FREE) return;
  // Others still refer to the element, so only this reference is given back: a count of 3 becomes
  // 2 and the element stays. At 1 or 0 the deletion goes ahead. Mode 2 skips this test, because
  // there the entry survives anyway.
  if (mode != 2 && entry->reference_count > 1) {
    change_refcount(tag, -1);
    return;
  }
  const int type = entry->type;
  if (type == SCENE_FUNC && hooks.function_deleted) hooks.function_deleted(tag);
  // Children go first, while the data is still there to read. The destroy function is a second
  // choice, used only if scene_delete_children does not know the type, and never for a job tag.
  // Masking with 1 turns mode 2 into 0, so children are then deleted in full.
  if (entry->data && !scene_delete_children(tag, entry->data, type, mode & 1) && handlers[type].destroy &&
      !db_is_job_tag(tag))
    handlers[type].destroy(entry->data, mode & 1);
  if (mode != 2) zt_db_delete(tag);
}

void zt_scene_delete(Tag tag) {
  ModuleScope scope(MOD_SCENE);
  // The tag is a parameter passed by value, so only this copy is cleared; the caller's variable
  // keeps its old value.
  scene_release_ref(&tag, 0);
}

void zt_scene_delete_one(Tag tag) {
  ModuleScope scope(MOD_SCENE);
  // Mode 1 spares linked children such as the kids of a group or the item of an instance.
  scene_release_ref(&tag, 1);
}

// Releases the children of element data that is at hand without its tag. The data itself is not
// freed. Types that scene_delete_children does not handle, among them the plain arrays, give a
// warning.
void zt_scene_delete_sub(void* data, int type) {
  ModuleScope scope(MOD_SCENE);
  if (!scene_delete_children(0, data, type, 0)) zt_nwarning(6, "unknown scene data type passed to zt_scene_delete_sub");
}

// Returns 1 if the type is handled here, even if it has nothing to release, and 0 otherwise.
// scene_release_ref takes the 0 as its cue to try the destroy function. The mode arrives as 0 or
// 1.
int scene_delete_children(Tag tag, void* data, int type, int mode) {
  switch (type) {
    case SCENE_LIGHT: {
      auto* light = static_cast<SceneLight*>(data);
      // The instance field is used only for area type 5; for other types its contents must not be
      // taken for a tag.
      if (mode == 0 && light->area_type == 5) scene_release_ref(&light->area.object_instance, mode);
      return 1;
    }
    case SCENE_OBJECT:
      delete_object_children(tag, static_cast<SceneObject*>(data), mode);
      return 1;
    case SCENE_BOX:
      // The reference belongs to the box itself, so it is released in mode 1 as well.
      scene_release_ref(&static_cast<SceneBox*>(data)->reference, mode);
      return 1;
    case SCENE_INSTANCE:
      delete_instance_children(static_cast<SceneInstance*>(data), mode);
      return 1;
    case SCENE_GROUP: {
      auto* group = static_cast<SceneGroup*>(data);
      // Kids are linked rather than owned outright, so they survive mode 1. The released slots
      // become zero while the count stays, which does no harm to data about to go.
      if (mode == 0)
        for (int i = 0; i < group->kid_count; ++i) scene_release_ref(&scene_group_kids(group)[i], 0);
      return 1;
    }
    case SCENE_OPTIONS:
      scene_release_ref(&static_cast<SceneOptions*>(data)->fb_info, mode);
      return 1;
    case SCENE_BOOK:
      scene_book_release_pages(static_cast<SceneBook*>(data), mode);
      return 1;
    case SCENE_SPLITOBJECT: {
      auto* split = static_cast<SceneSplitObject*>(data);
      if (mode == 0)
        for (int i = 0; i < split->count; ++i) scene_release_ref(&split->entries[i].box, 0);
      return 1;
    }
    case SCENE_FACE_LIST: {
      auto* list = static_cast<SceneFaceList*>(data);
      for (Tag* t : {&list->face_list, &list->surface_list, &list->curve_list, &list->specpoint_list,
                     &list->surface_scalar_list, &list->curve_scalar_list, &list->basis_list})
        scene_release_ref(t, mode);
      return 1;
    }
    // These kinds release nothing here. They are listed so that they return 1, which avoids the
    // warning in zt_scene_delete_sub and the try at a destroy function.
    case SCENE_FUNCDECL:
    case SCENE_FUNC:
    case SCENE_HARDWARE:
    case SCENE_SUBDIVSURF:
    case SCENE_LIGHTPROFILE:
    case SCENE_LIGHTPROFSTD:
    case SCENE_VENDOR:
      return 1;
    default:
      return 0;
  }
}

int scene_refcount(Tag tag) { return db_get_entry(tag)->reference_count; }

// Checks that a tag's type is among the permitted ones, given as a bit mask in two halves: types 0
// to 31 in mask_low, 32 to 63 in mask_high. On failure it prints the type found and the types
// expected.
int scene_check_type(Tag owner, Tag tag, std::uint32_t mask_low, std::uint32_t mask_high, const char* label) {
  char owner_text[64];
  if (owner)
    std::snprintf(owner_text, sizeof owner_text, "%s %#x", zt_scene_type_name(zt_db_type(owner)), owner);
  else
    std::snprintf(owner_text, sizeof owner_text, "scene preprocess control");
  if (!tag) {
    zt_error("%s: null %s tag", owner_text, label ? label : "");
    return 0;
  }
  const int type = zt_db_type(tag);
  // Type 8 tests bit 8 of mask_low; type 40 tests bit 40 - 32 = 8 of mask_high. Types from 64 up
  // match no mask. The range tests also keep the shift counts below 32.
  if ((type < 32 && (mask_low >> type & 1)) || (type >= 32 && type < 64 && (mask_high >> (type - 32) & 1))) return 1;
  char text[1024];
  int length = std::snprintf(text, sizeof text, "%s tag is a %s, expected", label ? label : owner_text,
                             zt_scene_type_name(type));
  bool first = true;
  // Lists the expected types in numeric order, joined by "or", as in "material tag is a light,
  // expected material or tag".
  for (int t = 0; t < 64; ++t) {
    if (!(scene_mask_low(t) & mask_low) && !(scene_mask_high(t) & mask_high)) continue;
    length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), first ? " %s" : " or %s",
                            zt_scene_type_name(t));
    first = false;
  }
  zt_error("%s: %s", owner_text, text);
  return 0;
}

int scene_check_kind(Tag owner, Tag tag, int type, const char* label) {
  // Builds the mask for one type, so the message names just that one.
  return scene_check_type(owner, tag, scene_mask_low(type), scene_mask_high(type), label);
}

// Compares the byte size of an element with the expected one. Size and type are copied while the
// entry is pinned, so the pin can be returned before the comparison and the message.
int scene_check_size(Tag owner, Tag tag, int expected) {
  const char* owner_type = zt_scene_type_name(owner ? zt_db_type(owner) : 0);
  if (!tag) {
    zt_error("%s %#x: null %s tag", owner_type, owner, zt_scene_type_name(0));
    return 0;
  }
  int type = 0;
  DbEntry* entry = db_access_entry(tag);
  if (!entry) return 0;
  type = entry->type;
  const int size = entry->size;
  zt_db_unpin(tag);
  if (size == expected) return 1;
  zt_error("%s %#x: %s %#x has wrong size %d, expected %d", owner_type, owner, zt_scene_type_name(type), tag, size,
           expected);
  return 0;
}

int scene_import_item(DbEntry* entry, int swap) {
  ModuleScope scope(MOD_SCENE);
  const SceneImportFn import = handlers[entry->type].import;
  // A kind without an import function is accepted unchanged, even if a swap was asked for.
  return import ? import(entry, swap) : 1;
}

// Sets up the scene module's part of a new session. The cache comes last because its hook is given
// the state item.
void scene_session_area_create(void* area) {
  auto* session = static_cast<SceneSessionArea*>(area);
  session->tree = lib_tree_create_ptr(nullptr, 0);
  const ThreadState* state = trans_thread_state();
  // The state item is made only if the host number is not positive, and only for session 0 or a
  // session whose number differs from its world's. Session 4 in world 3 gets one, session 3 in
  // world 3 does not.
  if (hooks.session_state_create && state && state->host_number <= 0 &&
      (state->session_number == 0 || state->session_number != state->world_number))
    session->state_item = hooks.session_state_create();
  session->cleared = 0;
  if (hooks.session_cache_create) session->cache = hooks.session_cache_create(session->state_item);
}

// Takes the area down with the cache first, since it was created with the state item, and the
// state item last. Pointers are cleared as they go, so a second call finds nothing to free.
void scene_session_area_delete(void* area) {
  auto* session = static_cast<SceneSessionArea*>(area);
  if (session->cache && hooks.session_cache_delete) hooks.session_cache_delete(session->cache);
  session->cache = nullptr;
  if (session->split_table) lib_tree_destroy(static_cast<LibTree*>(session->split_table), 0);
  session->split_table = nullptr;
  if (session->tree) lib_tree_destroy(static_cast<LibTree*>(session->tree), 0);
  session->tree = nullptr;
  // Mode 0 deletes each element with its children, unless something else still refers to it.
  for (Tag& tag : session->tags) scene_release_ref(&tag, 0);
  scene_release_ref(&session->state_item, 0);
}

void scene_init() {
  ModuleScope scope(MOD_SCENE);
  // A repeated call returns before anything is registered twice.
  if (lock) return;
  zt_init_lock(&lock);
  install_builtin_handlers();
  trans_register_context_area(MOD_SCENE, nullptr, nullptr, kSceneContextAreaSize);
  trans_register_session_area(MOD_SCENE, scene_session_area_create, scene_session_area_delete, kSceneSessionAreaSize);
}

// Only the lock goes; the handler table and the hooks keep their contents.
void scene_exit() {
  ModuleScope scope(MOD_SCENE);
  zt_delete_lock(&lock);
}

void scene_install_lib_hooks() {
  // This local name hides the file's own scene hook table: the assignments below go into the
  // library's table. They only store start and stop functions by module and start nothing
  // themselves, so this has to run before the library starts its modules.
  LibHooks& hooks = lib_hooks();
  hooks.module_start[MOD_DB] = db_init;
  hooks.module_stop[MOD_DB] = db_exit;
  hooks.module_start[MOD_SCENE] = scene_init;
  hooks.module_stop[MOD_SCENE] = scene_exit;
  hooks.module_start[MOD_LINK] = link_init;
  hooks.module_stop[MOD_LINK] = link_exit;
  hooks.module_start[MOD_PHEN] = phen_init;
  hooks.module_stop[MOD_PHEN] = phen_exit;
  hooks.module_start[MOD_API] = api_module_init;
  hooks.module_stop[MOD_API] = api_module_exit;
}
