// The session's frame context and its tessellation-result cache: results
// survive from one preprocessing to the next while their items stay
// unchanged, each preprocessing being one frame (entries met again move
// from the previous table to the current one; what was not met is released
// at the frame's end). Also pass 3, which gives every geometry leaf its box
// list, and the geometry shaders of the scene graph and of materials, whose
// results are cached the same way.
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/libtree.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"
#include "scene/apiint.h"
#include "scene/gaphooks.h"
#include "scene/phenint.h"
#include "scene/scenepre.h"
#include "scene/scncall1.h"
#include "scene/scnhooks.h"
#include "scene/zt_phen.h"

namespace {

// One cached result and how to let go of it. When scope is set, deleting that API scope releases
// the result and code is ignored; otherwise code selects what scene_release_ref does.
struct CacheValue {
  Tag result;
  std::int32_t code;
  char* scope;  ///< owned; replaces the code when set
};

LibTree* new_table() {
  return lib_tree_create(nullptr, LIBTREE_UNIQUE | LIBTREE_OWNS_POOL, sizeof(Tag), sizeof(CacheValue));
}

// Frees the tree alone, not what its entries own. Call release_table first, unless the entries
// have moved elsewhere or the table holds only marks, as the seen table does.
void destroy_table(LibTree*& table) {
  if (table) lib_tree_destroy(table, 0);
  table = nullptr;
}

// Releases what the entry owns; it stays as result 0, code 2.
void release_entry(CacheValue* value) {
  if (value->scope) {
    api_delete_scope(value->scope);
  } else if (value->code == kReleaseDelete || value->code == kReleaseOneLevel) {
    scene_release_ref(&value->result, value->code);
  }
  *value = CacheValue{0, kReleaseNothing, nullptr};
}

// Empties the values but keeps the entries and the tree. A second pass over the same table does
// nothing, because release_entry leaves each value with no scope and code kReleaseNothing.
void release_table(LibTree* table) {
  if (!table) return;
  lib_tree_walk(
      table,
      [](const void*, void* value, void*) {
        release_entry(static_cast<CacheValue*>(value));
        return 1;
      },
      nullptr);
}

// The pointer leads into the table's own storage, so callers copy or release the value before they
// remove the key. A null table counts as empty.
CacheValue* find(LibTree* table, Tag key) {
  void* value = nullptr;
  return table && lib_tree_find(table, &key, &value) ? static_cast<CacheValue*>(value) : nullptr;
}

// Deletes every piece of every split record with its data lists.
void delete_split_pieces(LibTree* table) {
  lib_tree_walk(
      table,
      [](const void*, void* value, void*) {
        // Each record is an array of piece tags closed by a 0, allocated in scene_split_leaf; the
        // array is freed once its pieces are deleted.
        for (Tag* piece = *static_cast<Tag**>(value); *piece; ++piece) zt_scene_delete(*piece);
        api_free(*static_cast<Tag**>(value));
        return 1;
      },
      nullptr);
}

// The session's frame context when there is one already.
SceneFrameContext* existing_frame_context() {
  // Unlike scene_frame_context, this creates nothing, so dropping or deleting items never brings a
  // context into being just to find it empty.
  const ThreadState* state = trans_thread_state();
  const auto* session =
      state && state->session_areas ? static_cast<SceneSessionArea*>(state->session_areas[MOD_SCENE]) : nullptr;
  return session ? static_cast<SceneFrameContext*>(session->cache) : nullptr;
}

// Runs with owned 0, so it reaches the entries keyed by item in the current and previous tables,
// not those in the owned table.
void drop_object_hook(Tag tag) {
  if (SceneFrameContext* frame = existing_frame_context()) scene_cache_drop_object(&frame->cache, 0, tag);
}

Tag new_private_item(int type) {
  Tag tag = 0;
  zt_scene_create(&tag, type, 0);
  zt_scene_edit_end(tag);
  return tag;
}

}  // namespace

// ---- items the shader module made ----

void phen_register_created(Tag tag) {
  // Remembers the tag until phen_delete_created or the end of the context deletes it. Without a
  // thread state or session area the tag is not recorded, and this list will not delete it.
  SceneFrameContext* frame = scene_frame_context();
  if (!frame) return;
  zt_lock(frame->created_lock);
  if (frame->created_count == frame->created_capacity) {
    // Grows from 0 to 8, then 24, then 56 slots. The lock covers both the growth and the append,
    // since reallocation may move the array under another thread.
    frame->created_capacity = 2 * frame->created_capacity + 8;
    frame->created = static_cast<Tag*>(
        zt_mem_int_reallocate(__FILE__, __LINE__, frame->created, frame->created_capacity * sizeof(Tag)));
  }
  frame->created[frame->created_count++] = tag;
  zt_unlock(frame->created_lock);
}

namespace {

void delete_created(SceneFrameContext* frame) {
  zt_lock(frame->created_lock);
  for (int i = 0; i < frame->created_count; ++i) zt_scene_delete(frame->created[i]);
  // The array keeps its capacity for the next items; only scene_frame_context_delete frees it.
  frame->created_count = 0;
  zt_unlock(frame->created_lock);
}

}  // namespace

void phen_delete_created() {
  if (SceneFrameContext* frame = existing_frame_context()) delete_created(frame);
}

// ---- frame context ----

void* scene_frame_context_create(Tag state_item) {
  // Fields such as cache.current, cache.seen and the created list are read later without being set
  // here, so the context depends on api_alloc returning zeroed memory. The private items are left
  // to scene_frame_context, which makes them on first use.
  auto* frame = static_cast<SceneFrameContext*>(api_alloc(sizeof(SceneFrameContext)));
  frame->state_item = state_item;
  frame->split_table = lib_tree_create(nullptr, LIBTREE_UNIQUE | LIBTREE_OWNS_POOL, sizeof(Tag), sizeof(Tag*));
  frame->cache.owned = new_table();
  frame->cache.previous = new_table();
  zt_init_lock(&frame->created_lock);
  return frame;
}

void scene_frame_context_delete(void* data) {
  auto* frame = static_cast<SceneFrameContext*>(data);
  SceneResultCache& cache = frame->cache;
  // Results are released from all three tables before any tree is destroyed, because the trees are
  // the only record of what has to be released. The seen table needs no release: its values own
  // nothing.
  release_table(cache.previous);
  release_table(cache.current);
  release_table(cache.owned);
  destroy_table(cache.previous);
  destroy_table(cache.current);
  destroy_table(cache.seen);
  destroy_table(cache.owned);
  delete_split_pieces(frame->split_table);
  lib_tree_destroy(frame->split_table, 0);
  delete_created(frame);
  api_free(frame->created);
  zt_delete_lock(&frame->created_lock);
  if (frame->private_instance) {
    auto* instance = static_cast<SceneInstance*>(zt_scene_edit(frame->private_instance));
    // Nothing here gives the private instance an item of its own, so whatever it carries by now is
    // cut off first and the release below cannot reach it through the instance.
    instance->item = 0;
    zt_scene_edit_end(frame->private_instance);
  }
  for (Tag* tag : {&frame->private_instance, &frame->private_camera, &frame->private_options})
    scene_release_ref(tag, 0);
  // The context takes over the state item passed at creation, so it goes last, after the results
  // that were made with it.
  phen_state_item_release(frame->state_item);
  api_free(frame);
}

// Returns the context, making it on first use, or null when the thread has no state or the session
// has no scene area. The context may already exist through the session_cache_create hook, which
// makes no private items, so they are checked for separately. The test on private_instance stands
// for all three, as they are made together.
SceneFrameContext* scene_frame_context() {
  ThreadState* state = trans_thread_state();
  if (!state || !state->session_areas) return nullptr;
  auto* session = static_cast<SceneSessionArea*>(state->session_areas[MOD_SCENE]);
  if (!session) return nullptr;
  if (!session->cache) {
    if (!session->state_item) session->state_item = phen_session_state_create();
    session->cache = scene_frame_context_create(session->state_item);
  }
  auto* frame = static_cast<SceneFrameContext*>(session->cache);
  if (!frame->private_instance) {
    frame->private_instance = new_private_item(SCENE_INSTANCE);
    frame->private_camera = new_private_item(SCENE_CAMERA);
    frame->private_options = new_private_item(SCENE_OPTIONS);
  }
  return frame;
}

void scene_cache_install_hooks() {
  SceneHooks& hooks = scene_hooks();
  hooks.cache_drop_object = drop_object_hook;
  hooks.session_state_create = phen_session_state_create;
  hooks.session_cache_create = scene_frame_context_create;
  hooks.session_cache_delete = scene_frame_context_delete;
}

void scene_cache_remove_hooks() {
  SceneHooks& hooks = scene_hooks();
  hooks.cache_drop_object = nullptr;
  hooks.session_state_create = nullptr;
  hooks.session_cache_create = nullptr;
  hooks.session_cache_delete = nullptr;
}

// ---- the cache ----

void scene_cache_begin_frame(SceneFrameContext* frame) {
  // The number becomes part of the scope names in call_geoshader_cached, so a shader run again in
  // a later frame gets a scope distinct from the one its older entry still holds.
  ++frame->frame;
  destroy_table(frame->cache.current);
  destroy_table(frame->cache.seen);
  frame->cache.current = new_table();
  frame->cache.seen = new_table();
}

// Marks the tag and tells whether it was marked before in this frame: 0 on the first call, 1 after
// that. The seen table exists only between scene_cache_begin_frame and scene_cache_end_frame, and
// the insert needs it.
int scene_cache_seen(SceneResultCache* cache, Tag tag) {
  if (find(cache->seen, tag)) return 1;
  const CacheValue none{0, kReleaseNothing, nullptr};
  lib_tree_insert(cache->seen, &tag, &none);
  return 0;
}

// Returns 0 both for an unknown tag and for an entry whose result is 0, so callers treat a failed
// result as one still to be made. A hit in the previous table moves to the current one, which is
// what keeps it past the end of the frame.
Tag scene_cache_lookup(SceneResultCache* cache, Tag tag) {
  if (const CacheValue* value = find(cache->current, tag)) return value->result;
  CacheValue* value = find(cache->previous, tag);
  // Outside a frame there is no current table, so the value is read where it lies and nothing
  // moves.
  if (!value || !cache->current) return value ? value->result : 0;
  // Copied before the removal, since value points into the previous table. Ownership of the result
  // and scope travels with the copy, so the old entry is removed without being released.
  const CacheValue moved = *value;
  lib_tree_remove(cache->previous, &tag);
  lib_tree_insert(cache->current, &tag, &moved);
  return moved.result;
}

// Result 1 means the cache now holds the result; 0 means the key already had one, and the new
// result stays with the caller. Only the target table is searched: an outdated entry for the same
// key may still sit in the previous table, where scene_cache_end_frame releases it.
int scene_cache_insert(SceneResultCache* cache, int owned, Tag key, Tag result, int code, const char* scope) {
  LibTree* table = owned ? cache->owned : cache->current;
  if (CacheValue* old = find(table, key)) {
    // A failed geometry shader left result 0: the new result takes its place,
    // so that it is released with the entry.
    if (old->result) return 0;
    release_entry(old);
    lib_tree_remove(table, &key);
  }
  // The entry keeps its own copy of the scope name, so the caller may pass a local buffer.
  const CacheValue value{result, code, scope ? api_strdup(scope) : nullptr};
  lib_tree_insert(table, &key, &value);
  return 1;
}

// Releases what this frame did not meet and makes the current table the previous one. For example,
// a result made in frame 1 and not looked up in frame 2 is released at the end of frame 2, so
// frame 3 has to make it again.
void scene_cache_end_frame(SceneResultCache* cache) {
  destroy_table(cache->seen);
  release_table(cache->previous);
  destroy_table(cache->previous);
  cache->previous = cache->current ? cache->current : new_table();
  cache->current = nullptr;
}

// With owned 0 this clears the previous table, which between frames holds the shared results; a
// current table, if there is one, is left alone. An empty table takes its place so that later
// inserts and lookups have one to work on.
void scene_cache_release_all(SceneResultCache* cache, int owned) {
  LibTree*& table = owned ? cache->owned : cache->previous;
  release_table(table);
  destroy_table(table);
  table = new_table();
}

// Returns 1 when an entry was released and removed, 0 when there was none or when rendering is
// under way, since the boxes may then be in use.
int scene_cache_drop_object(SceneResultCache* cache, int owned, Tag tag) {
  const SceneFrameContext* frame = existing_frame_context();
  if (frame && frame->rendering) {
    char name[32];
    zt_nerror(16, "cannot delete boxes for %s whilerendering", scene_element_name(tag, name, sizeof name));
    return 0;
  }
  LibTree* table = owned ? cache->owned : cache->current ? cache->current : cache->previous;
  CacheValue* value = find(table, tag);
  // During a frame an item not yet met is still in the previous table. The assignment inside the
  // call also redirects the removal below to that table.
  if (!value && !owned && table == cache->current) value = find(table = cache->previous, tag);
  if (!value) return 0;
  release_entry(value);
  lib_tree_remove(table, &tag);
  return 1;
}

// ---- pass 3 ----

namespace {

bool is_hair(Tag item) {
  if (zt_db_type(item) != SCENE_OBJECT) return false;
  const auto* object = static_cast<const SceneObject*>(zt_db_access(item));
  const bool hair = object && object->kind == OBJECT_HAIR;
  if (object) zt_db_unpin(item);
  return hair;
}

// Reads and clears the item's change mark.
bool take_change_mark(Tag tag) {
  DbEntry* entry = db_entry_address(tag);
  if (!entry) return false;
  const bool changed = entry->change_flags & DB_CHANGED_PREPROCESS;
  // Clearing the mark makes a change count once: the first leaf of a changed item gets a new
  // result, and later leaves of the same item find that result in the current table.
  entry->change_flags &= static_cast<std::uint8_t>(~DB_CHANGED_PREPROCESS);
  return changed;
}

}  // namespace

// Runs between scene_cache_begin_frame and scene_cache_end_frame, as it needs the seen and current
// tables. It links a result to each leaf that has one, taking it from the cache or asking the
// split job hook for it.
void scene_schedule_leaf_boxes(SceneRenderCall* call, ScenePreprocessState* pre, const SceneOptions* options) {
  SceneFrameContext* frame = scene_frame_context();
  SceneResultCache* cache = &frame->cache;
  const SceneGapHooks& gap = scene_gap_hooks();
  for (Tag leaf = call->geometry_list; leaf;) {
    auto* record = static_cast<SceneInstance*>(zt_db_access(leaf));
    // Everything needed from the leaf is copied out here, so it is not pinned while the hooks run
    // and the link below changes it.
    const Tag item = record->item, next = record->next_leaf;
    const bool visible = record->flags[0];
    zt_db_unpin(leaf);
    const int type = zt_db_type(item);
    bool first = false;
    if ((type == SCENE_OBJECT || type == SCENE_GROUP || type == SCENE_LIGHT) && !scene_cache_seen(cache, item)) {
      first = true;
      if (gap.gapzt_tag_bounding_box) gap.gapzt_tag_bounding_box(item, leaf, nullptr, nullptr, nullptr);
    }
    const bool changed = take_change_mark(item);
    // For scanline 'r', a visible object gets a result for each leaf instead of one shared by
    // item. Such a result is keyed by its own tag, so two leaves of one object do not collide, and
    // it stays in the owned table beyond the frame.
    const bool owned = type == SCENE_OBJECT && visible && options && options->scanline == 'r';
    // A changed item skips the lookup, so its old entry is not moved and is released with the
    // previous table at the end of the frame.
    Tag result = changed || owned ? 0 : scene_cache_lookup(cache, item);
    if (!result) {
      // Hair objects get no split job and keep result 0; they still add to the scheduled count.
      if (!is_hair(item) && gap.gapzt_create_leaf_split_job)
        result = gap.gapzt_create_leaf_split_job(frame->state_item, frame->private_instance, frame->private_options,
                                                 leaf);
      if (result) scene_cache_insert(cache, owned, owned ? result : item, result, kReleaseDelete, nullptr);
      ++pre->scheduled;
    } else if (first) {
      // Counts a reused item once, not once per leaf: three leaves sharing an unchanged cached
      // object add 1. If the object is new and its job succeeds, the first leaf adds 1 to
      // scheduled and the other two add to neither count.
      ++pre->cached;
    }
    if (result) zt_scene_link(leaf, result, 1);
    leaf = next;
  }
}

// ---- geometry shaders ----

namespace {

Tag call_geoshader_cached(SceneRenderCall* call, Tag instance, ShaderInstance* parent, Tag shader,
                          int phenomenon) {
  SceneFrameContext* frame = scene_frame_context();
  SceneResultCache* cache = &frame->cache;
  // A changed shader has to run again. So does one whose cached result is 0, because the lookup
  // cannot tell that from a missing entry.
  if (!take_change_mark(shader)) {
    if (const Tag cached = scene_cache_lookup(cache, shader)) return cached;
  }
  const ThreadState* thread = trans_thread_state();
  char scope[64];
  // Transaction 0x1a, frame 3 and shader 0x2f give "_1a@3:2f". What the shader creates through the
  // API goes into this scope, so deleting the scope later removes it all together.
  std::snprintf(scope, sizeof scope, "_%x@%x:%x", thread ? static_cast<unsigned>(thread->transaction_number) : 0u,
                static_cast<unsigned>(frame->frame), shader);
  zt_api_scope_begin(api_strdup(scope));
  Tag result = 0;
  phen_call_geometry_shader(&result, call->camera_instance, call->options, instance, parent, shader, phenomenon);
  zt_api_scope_end();
  // The scope is what releases this entry, hence kReleaseNothing as the code. A failed run stores
  // result 0 without a scope, which a later run in the same frame may replace.
  scene_cache_insert(cache, 0, shader, result, kReleaseNothing, result ? scope : nullptr);
  return result;
}

// Returns a copy, so the array item need not stay pinned while the shaders run. A material that is
// not a tag array comes back as a list of one, and a null material as an empty list.
std::vector<Tag> material_tags(Tag material, std::int32_t array_size) {
  std::vector<Tag> tags;
  if (!material) return tags;
  if (!array_size || zt_db_type(material) != SCENE_TAG) {
    tags.push_back(material);
    return tags;
  }
  const auto* list = static_cast<const Tag*>(zt_db_access(material));
  if (list) {
    tags.assign(list, list + zt_db_size(material) / static_cast<int>(sizeof(Tag)));
    zt_db_unpin(material);
  }
  return tags;
}

}  // namespace

Tag scene_instance_geoshader(SceneRenderCall* call, Tag instance, Tag shader) {
  return call_geoshader_cached(call, instance, nullptr, shader, 0);
}

// Runs the geometry shader of each material that has one and gathers the results under a new
// group, or returns 0 when there are none. The object's materials count only when the instance has
// none of its own.
Tag scene_material_geoshaders(SceneRenderCall* call, Tag material, std::int32_t material_array_size, Tag object) {
  SceneFrameContext* frame = scene_frame_context();
  std::vector<Tag> materials = material_tags(material, material_array_size);
  if (materials.empty() && object) {
    const auto* o = static_cast<const SceneObject*>(zt_db_access(object));
    if (o) {
      materials = material_tags(o->material, o->material && zt_db_type(o->material) == SCENE_TAG);
      zt_db_unpin(object);
    }
  }
  std::vector<Tag> results;
  for (Tag m : materials) {
    ShaderInstance* phenomenon = nullptr;
    const Tag shader = phen_material_geo_root(&phenomenon, m);
    if (!shader) continue;
    if (const Tag result = call_geoshader_cached(call, 0, phenomenon, shader, 1)) results.push_back(result);
  }
  if (results.empty()) return 0;
  Tag group = 0;
  zt_scene_create(&group, SCENE_GROUP, static_cast<SceneArg>(results.size()), 0);
  zt_scene_edit_end(group);
  for (Tag result : results) {
    Tag kid = 0;
    zt_scene_create(&kid, SCENE_INSTANCE, 0);
    zt_scene_edit_end(kid);
    // Each result hangs below its own instance, because the result itself belongs to the cache
    // entry of its shader. The same result may appear twice when two materials share a shader.
    zt_scene_link(kid, result, 0);
    zt_scene_link(group, kid, 0);
    // The group and its instances are built anew on each call, even when every result came from
    // the cache. The owned table holds them under their own tags until it is released.
    scene_cache_insert(&frame->cache, 1, kid, kid, kReleaseOneLevel, nullptr);
  }
  scene_cache_insert(&frame->cache, 1, group, group, kReleaseOneLevel, nullptr);
  return group;
}

// ---- leaf lists ----

void scene_unlink_leaf(Tag* head, Tag leaf) {
  const auto* record = static_cast<const SceneInstance*>(zt_db_access(leaf));
  const Tag previous = record->prev_leaf, next = record->next_leaf;
  zt_db_unpin(leaf);
  if (previous) {
    static_cast<SceneInstance*>(zt_scene_edit(previous))->next_leaf = next;
    zt_scene_edit_end(previous);
  } else if (*head == leaf) {
    *head = next;
  }
  if (next) {
    static_cast<SceneInstance*>(zt_scene_edit(next))->prev_leaf = previous;
    zt_scene_edit_end(next);
  }
}

void scene_push_leaf(Tag* head, Tag leaf) {
  auto* record = static_cast<SceneInstance*>(zt_scene_edit(leaf));
  record->prev_leaf = 0;
  record->next_leaf = *head;
  zt_scene_edit_end(leaf);
  if (*head) {
    static_cast<SceneInstance*>(zt_scene_edit(*head))->prev_leaf = leaf;
    zt_scene_edit_end(*head);
  }
  *head = leaf;
}

// ---- job splitting ----

namespace {

struct ObjectSize {
  int kind;
  std::int32_t polygons, vertices, faces;
};

ObjectSize size_of(Tag object) {
  const auto* o = static_cast<const SceneObject*>(zt_db_access(object));
  ObjectSize size{o->kind, o->polygons.polygons, o->polygons.vertices, o->faces.faces};
  // Both parts are read whatever the kind, and the counts that do not belong to the object's kind
  // are then set to 0.
  if (o->kind != OBJECT_POLYGONS) size.polygons = size.vertices = 0;
  if (o->kind != OBJECT_FACES) size.faces = 0;
  zt_db_unpin(object);
  return size;
}

bool split_wanted(Tag object, const SceneOptions* options) {
  const ObjectSize s = size_of(object);
  if (s.kind == OBJECT_FACES) return s.faces > options->job_face_limit;
  // With a vertex limit of 1000, an object of 2001 vertices is split and one of 2000 is not. A
  // single polygon cannot be divided further, which also ends the recursion.
  if (s.kind == OBJECT_POLYGONS) return s.polygons >= 2 && s.vertices > 2 * options->job_vertex_limit;
  return false;
}

// A copy of `leaf` for `piece` at the head of the geometry list.
void add_piece_leaf(SceneRenderCall* call, Tag leaf, Tag piece) {
  const Tag copy = zt_db_copy(leaf);
  auto* record = static_cast<SceneInstance*>(zt_scene_edit(copy));
  // The copy starts with the original's references. These three are cleared before the piece is
  // linked, while the materials stay, so that the piece is shaded like the whole object.
  record->item = 0;
  record->result = 0;
  record->owned_ref = 0;
  zt_scene_edit_end(copy);
  zt_scene_link(copy, piece, 0);
  // At the head, the copy lies behind any walk that is already moving forward along next_leaf.
  scene_push_leaf(&call->geometry_list, copy);
  ++call->geometry_leaves;
}

// Splits `object` in two and the halves again while they stay too large.
// Out: `pieces`, the final halves. Result: false when a split failed.
bool split_recursive(Tag object, Tag offered, const SceneOptions* options, std::vector<Tag>* pieces) {
  const SceneGapHooks& gap = scene_gap_hooks();
  if (!gap.SplitObjectForJobs) return false;
  Tag halves[2] = {0, 0};
  const auto* o = static_cast<const SceneObject*>(zt_db_access(object));
  gap.SplitObjectForJobs(o, object, &halves[0], &halves[1]);
  zt_db_unpin(object);
  // A split counts only with both halves. A lone half is deleted and the object is left as it was,
  // so the caller can go on using it.
  if (!halves[0] || !halves[1]) {
    for (Tag half : halves)
      if (half) zt_scene_delete(half);
    return false;
  }
  // Intermediate halves are spent once they have been split. The offered object stays, because its
  // tag becomes the key in the split table.
  if (object != offered) zt_scene_delete(object);
  for (Tag half : halves) {
    // With a vertex limit of 1000 and even halves, 5000 vertices become 2500 twice and then 1250
    // four times, giving four pieces. A half that cannot be split further is kept as it is, so
    // only a failure of the first split makes the whole call fail.
    if (split_wanted(half, options) && split_recursive(half, offered, options, pieces)) continue;
    pieces->push_back(half);
  }
  return true;
}

// Deletes the object's data lists, keeping its header.
void drop_object_lists(Tag object) {
  auto* o = static_cast<SceneObject*>(zt_scene_edit(object));
  if (o->kind == OBJECT_POLYGONS) {
    for (Tag* list : {&o->polygons.poly_list, &o->polygons.index_list, &o->polygons.vertex_list,
                      &o->polygons.vector_list})
      scene_release_ref(list, 0);
  } else {
    ObjectFacesPart& f = o->faces;
    for (Tag* list : {&f.face_list, &f.surface_list, &f.curve_list, &f.specpoint_list, &f.surface_scalar_list,
                      &f.curve_scalar_list, &f.basis_list})
      scene_release_ref(list, 0);
  }
  zt_scene_edit_end(object);
}

void delete_offered_leaf(SceneRenderCall* call, Tag leaf, Tag object) {
  scene_unlink_leaf(&call->geometry_list, leaf);
  --call->geometry_leaves;
  auto* record = static_cast<SceneInstance*>(zt_scene_edit(leaf));
  // The piece leaves carry the same material, approximation and user data tags, so these are
  // cleared here to keep them out of the original's deletion.
  record->material = record->approx = record->user_data = 0;
  record->material_array_size = 0;
  zt_scene_edit_end(leaf);
  zt_scene_unlink(leaf, object, 0);
  zt_scene_delete(leaf);
}

}  // namespace

// Returns 1 when the leaf was replaced by one leaf per piece, and 0 when it stays whole. After 1
// the leaf is deleted, so a caller walking the list has to read next_leaf beforehand.
int scene_split_leaf(SceneRenderCall* call, Tag leaf, Tag object, const SceneOptions* options) {
  SceneFrameContext* frame = scene_frame_context();
  void* found = nullptr;
  // This comes before the limits are looked at: an object split earlier has lost its data lists,
  // so every further leaf of it must use the recorded pieces, whatever the options say now.
  if (lib_tree_find(frame->split_table, &object, &found)) {
    for (const Tag* piece = *static_cast<Tag**>(found); *piece; ++piece) add_piece_leaf(call, leaf, *piece);
    delete_offered_leaf(call, leaf, object);
    return 1;
  }
  if (!options || (!options->job_vertex_limit && !options->job_face_limit)) return 0;
  if (!split_wanted(object, options)) return 0;
  if (size_of(object).kind == OBJECT_POLYGONS) {
    ObjectRequirements wants{};
    zt_phen_obj_requirements(object, leaf, &wants);
    // Polygon objects whose shading asks for displacement stay whole.
    if (wants.displacement) return 0;
  }
  std::vector<Tag> pieces;
  if (!split_recursive(object, object, options, &pieces)) return 0;
  // Four pieces take five slots; the last one has to be 0 to end the loops over the record. The
  // table stores only the pointer, and delete_split_pieces frees the array.
  auto* record = static_cast<Tag*>(api_alloc((pieces.size() + 1) * sizeof(Tag)));
  std::copy(pieces.begin(), pieces.end(), record);
  lib_tree_insert(frame->split_table, &object, &record);
  // The piece leaves are copied from the original, so they have to be made before
  // delete_offered_leaf removes it.
  for (Tag piece : pieces) add_piece_leaf(call, leaf, piece);
  drop_object_lists(object);
  delete_offered_leaf(call, leaf, object);
  return 1;
}
