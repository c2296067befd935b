// Geometry-shader support: the result a geometry shader builds up, one
// group whose kids are instances of everything the shader added, and the
// immediate tessellation of a subgraph on the calling thread.
#include <cstring>
#include <vector>

#include "runtime/matrix.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"
#include "scene/apiint.h"
#include "scene/gaphooks.h"
#include "scene/scenepre.h"
#include "scene/scncall1.h"
#include "scene/zt_phen.h"
#include "scene/zt_scene.h"

namespace {

// A new finished group under an automatic name.
Tag named_group() {
  Tag tag = 0;
  zt_scene_create(&tag, SCENE_GROUP, 0, 0);
  zt_scene_edit_end(tag);
  api_name_tag(tag, nullptr);
  return tag;
}

// `tag` itself when it is an instance, else a new named instance of it.
Tag as_instance(Tag tag) {
  if (zt_db_type(tag) == SCENE_INSTANCE) return tag;
  Tag instance = 0;
  zt_scene_create(&instance, SCENE_INSTANCE, 0);
  zt_scene_edit_end(instance);
  api_name_tag(instance, nullptr);
  zt_scene_link(instance, tag, 0);
  return instance;
}

}  // namespace

// An empty result takes a first group as it is, so later tags are linked into that same group; a
// first tag of another kind starts a new group. Adding object A and then object B to an empty
// result gives one group with two new instances as kids. A null pointer or a zero tag gives 0.
int zt_geoshader_add_result(Tag* result, Tag tag) {
  ModuleScope scope(MOD_SCENE);
  if (!result || !tag) return 0;
  if (!*result) {
    if (zt_db_type(tag) == SCENE_GROUP) {
      *result = tag;
      return 1;
    }
    *result = named_group();
  } else if (zt_db_type(*result) != SCENE_GROUP) {
    const Tag group = named_group();
    zt_scene_link(group, as_instance(*result), 0);
    *result = group;
  }
  zt_scene_link(*result, as_instance(tag), 0);
  return 1;
}

int zt_par_nthreads() { return 65; }

// ---- immediate tessellation ----

namespace {

// One level of the walk: what an instance passes to what it instances.
struct TessLevel {
  // Grows with groups and shader results as well as with instances, so it bounds the recursion in
  // traverse.
  int depth;
  Tag instance;
  float w2l[16];
  Tag material;
  std::int32_t material_array_size;
  Tag approx;
  // Once set it stays set further down, and approx then keeps its value from the instance that set
  // it.
  int approx_override;
};

TessLevel deeper(const TessLevel& level) {
  TessLevel next = level;
  ++next.depth;
  return next;
}

// Flattens one path through the graph into a single instance that holds the object directly and
// carries the gathered matrix and properties. An object reached by two paths gets two leaves.
void add_object_leaf(SceneRenderCall* call, const TessLevel& level, Tag object) {
  Tag leaf = 0;
  auto* record = static_cast<SceneInstance*>(zt_scene_create(&leaf, SCENE_INSTANCE, 0));
  record->parent = level.instance;
  // Marks the leaf as not tessellated yet; zt_scene_tesselate counts this value, like 0, as no
  // boxes.
  record->result = static_cast<Tag>(-1);
  record->material = level.material;
  record->material_array_size = level.material_array_size;
  record->approx = level.approx;
  record->approx_force = static_cast<std::uint8_t>(level.approx_override);
  std::memcpy(record->world_to_local, level.w2l, sizeof level.w2l);
  zt_matrix_invert(record->local_to_world, level.w2l);
  record->identity = zt_matrix_isident(level.w2l);
  zt_scene_edit_end(leaf);
  zt_scene_link(leaf, object, 0);
  scene_push_leaf(&call->geometry_list, leaf);
  ++call->geometry_leaves;
  zt_db_flush(0);
}

// Deeper walks are refused: only a cycle in the graph makes them.
inline constexpr int kMaxDepth = 128;

void traverse(SceneRenderCall* call, Tag tag, const TessLevel& level) {
  // The root has depth 0, so depths 0 to 127 are walked and 128 is refused. The error ends just
  // this branch: leaves made before stay in the list and siblings are still visited.
  if (level.depth >= kMaxDepth) {
    zt_nerror(15, "scene graph deeper than %d levels, it may contain a cycle", kMaxDepth);
    return;
  }
  switch (zt_db_type(tag)) {
    case SCENE_FUNC:
      if (const Tag result = scene_instance_geoshader(call, level.instance, tag)) traverse(call, result, deeper(level));
      return;
    case SCENE_OBJECT:
      // With geometry requirements set, the object itself makes no leaf; the group from the
      // material's geometry shaders is walked in its place, and no group means no geometry.
      if (!phen_has_geometry_requirements()) {
        add_object_leaf(call, level, tag);
      } else if (const Tag group = scene_material_geoshaders(call, level.material, level.material_array_size, tag)) {
        traverse(call, group, deeper(level));
      }
      return;
    case SCENE_INSTANCE: {
      const auto* i = static_cast<const SceneInstance*>(zt_db_access(tag));
      if (!i) return;
      TessLevel next = deeper(level);
      next.instance = tag;
      next.material = i->material;
      next.material_array_size = i->material_array_size;
      // An outer forced approximation wins, else the innermost instance's: outer A forced over
      // inner B gives A, unforced gives B.
      if (!level.approx_override) next.approx = i->approx;
      next.approx_override |= i->approx_force;
      // A hidden instance is handled as one without an item, which cuts off its subgraph. What the
      // recursion needs is copied out before the unpin, since i must not be read after it.
      const Tag item = i->hide ? 0 : i->item;
      zt_matrix_prod(next.w2l, level.w2l, i->world_to_local);
      zt_db_unpin(tag);
      if (item) traverse(call, item, next);
      return;
    }
    case SCENE_GROUP: {
      auto* g = static_cast<SceneGroup*>(zt_db_access(tag));
      if (!g) return;
      const Tag* k = scene_group_kids(g);
      // The kids are copied so that the group need not stay pinned while the recursion runs
      // shaders and edits the database.
      const std::vector<Tag> kids(k, k + g->kid_count);
      zt_db_unpin(tag);
      for (Tag kid : kids)
        if (kid) traverse(call, kid, deeper(level));
      return;
    }
    default: return;
  }
}

// The matrix the walk starts from, by object space and render space.
void start_matrix(const SceneRenderCall* call, float* m) {
  zt_matrix_ident(m);
  const char object = call->object_space, render = call->render_space;
  const bool inverse = (object == 'c' && render == 'o') || (object == 'o' && render == 'w');
  const bool direct = (object == 'c' && render == 'w') || (object == 'o' && render == 'c');
  // Other pairs, equal letters among them, keep the identity and leave the camera unread.
  // zt_geoshader_tesselate sets both letters alike, so its walks start from the identity.
  if (!inverse && !direct) return;
  const auto* camera = static_cast<const SceneInstance*>(zt_db_access(call->camera_instance));
  if (inverse) zt_matrix_invert(m, camera->world_to_local);
  else std::memcpy(m, camera->world_to_local, 16 * sizeof(float));
  zt_db_unpin(call->camera_instance);
}

Tag next_leaf_of(Tag leaf) {
  const auto* record = static_cast<const SceneInstance*>(zt_db_access(leaf));
  const Tag next = record->next_leaf;
  zt_db_unpin(leaf);
  return next;
}

// Unlinks `leaf` from the list that starts at `*head` and deletes it.
void drop_leaf(Tag* head, Tag leaf) {
  scene_unlink_leaf(head, leaf);
  auto* record = static_cast<SceneInstance*>(zt_scene_edit(leaf));
  const Tag item = record->item;
  // add_object_leaf stored material and approx as plain tags, without zt_scene_link, so they are
  // cleared before the delete; the item was linked and is unlinked below.
  record->result = 0;
  record->material = record->approx = 0;
  record->material_array_size = 0;
  zt_scene_edit_end(leaf);
  if (item) zt_scene_unlink(leaf, item, 0);
  zt_scene_delete(leaf);
}

}  // namespace

// Gathers leaves, tessellates them, then drops those without boxes. One leaf with boxes is enough
// for success: of three leaves with one failure, geometry_leaves and boxes both end at 2 and the
// result is 1. The remaining leaves stay in call->geometry_list for the caller to free.
int zt_scene_tesselate(SceneRenderCall* call, void*) {
  ModuleScope scope(MOD_SCENE);
  zt_debug("immediate-mode tesselation of tag %#x", call->root);
  const std::uint32_t roots = scene_mask_low(SCENE_GROUP) | scene_mask_low(SCENE_OBJECT) | scene_mask_low(SCENE_INSTANCE);
  if (!scene_check_type(0, call->root, roots, 0, "group/object/inst") ||
      !scene_check_kind(0, call->camera_instance, SCENE_INSTANCE, "camera inst") ||
      !scene_check_kind(0, call->options, SCENE_OPTIONS, "options"))
    return 0;
  call->light_leaves = call->geometry_leaves = call->boxes = 0;
  call->light_list = call->geometry_list = call->camera_leaf = 0;
  TessLevel root{};
  start_matrix(call, root.w2l);
  // Must come before the walk, which asks for geometry requirements and runs shaders. The result
  // tells whether this call opened the state and so has to close it at the end.
  const int opened = phen_state_begin(0);
  traverse(call, call->root, root);
  const SceneGapHooks& gap = scene_gap_hooks();
  for (Tag leaf = call->geometry_list; leaf; leaf = next_leaf_of(leaf)) {
    const Tag boxes = gap.gapzt_tessellate_object
                          ? gap.gapzt_tessellate_object(leaf, call->object_space == 'o', call->camera_instance,
                                                        call->options)
                          : 0;
    static_cast<SceneInstance*>(zt_scene_edit(leaf))->result = boxes;
    zt_scene_edit_end(leaf);
  }
  int failed = 0;
  for (Tag leaf = call->geometry_list; leaf;) {
    // Read first, because drop_leaf deletes the record that holds the link.
    const Tag next = next_leaf_of(leaf);
    const Tag boxes = static_cast<const SceneInstance*>(zt_db_access(leaf))->result;
    zt_db_unpin(leaf);
    if (boxes && boxes != static_cast<Tag>(-1)) {
      ++call->boxes;
    } else {
      drop_leaf(&call->geometry_list, leaf);
      --call->geometry_leaves;
      ++failed;
    }
    leaf = next;
  }
  zt_debug("immediate-mode tesselation of tag %#x: %d leaf instances (%d failed), %d boxes", call->root,
           call->geometry_leaves + failed, failed, call->boxes);
  if (opened) phen_state_end();
  return call->boxes > 0;
}

int zt_geoshader_tesselate(ShaderState* state, Tag* leaves, Tag root) {
  ModuleScope scope(MOD_SCENE);
  *leaves = 0;
  if (!state || !state->options) return 0;
  SceneRenderCall call{};
  auto* options = static_cast<SceneOptions*>(zt_scene_create(&call.options, SCENE_OPTIONS));
  // The structure copy would overwrite the new item's own fb_info with that of the state's
  // options, so it is saved and put back.
  const Tag own_fb_info = options->fb_info;
  *options = *state->options;
  options->fb_info = own_fb_info;
  zt_scene_edit_end(call.options);
  call.camera_instance = state->camera_instance;
  call.root = root;
  call.render_space = call.object_space = static_cast<char>(state->options->space);
  call.clear_change_marks = 1;
  const int result = zt_scene_tesselate(&call, nullptr);
  zt_scene_delete(call.options);
  *leaves = call.geometry_list;
  return result;
}

int zt_geoshader_tesselate_end(Tag first) {
  ModuleScope scope(MOD_SCENE);
  if (!first) return 1;
  const auto* leaf = static_cast<const SceneInstance*>(zt_db_access(first));
  const Tag item = leaf->item;
  zt_db_unpin(first);
  const auto* object = item && zt_db_type(item) == SCENE_OBJECT ? static_cast<const SceneObject*>(zt_db_access(item)) : nullptr;
  // Decided once, from the first leaf's item, for the whole list: when it is a box object, the
  // results are not released.
  const bool boxes = object && object->kind == OBJECT_BOXES;
  if (object) zt_db_unpin(item);
  for (Tag tag = first; tag;) {
    auto* record = static_cast<SceneInstance*>(zt_scene_edit(tag));
    const Tag next = record->next_leaf, result = record->result, instanced = record->item;
    record->result = 0;
    record->material = record->approx = 0;
    record->material_array_size = 0;
    zt_scene_edit_end(tag);
    if (!boxes) {
      Tag released = result;
      scene_release_ref(&released, 0);
    }
    if (instanced) zt_scene_unlink(tag, instanced, 0);
    zt_scene_delete(tag);
    tag = next;
  }
  return 1;
}
