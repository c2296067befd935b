// Scene preprocessing: the DAG of instance groups and instances becomes flat
// lists of leaf instances, one per path from the root to an object, a merge
// group, a box, a camera or a light, each carrying what the path inherits
// (transformation, motion, material, approximations, flags). Pass 1 finds
// the camera and its world-to-camera transformation, pass 2 builds the
// leaves, pass 3 gives the geometry leaves their box lists; postprocess
// takes it all down again.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/libtime.h"
#include "runtime/libtree.h"
#include "runtime/matrix.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"
#include "scene/apiint.h"
#include "scene/phenint.h"
#include "scene/scenepre.h"
#include "scene/scnbox.h"
#include "scene/scncall1.h"
#include "scene/scngeom.h"

namespace {

// Flattens the graph with mutually recursive functions: build_leaves() makes a DagState per
// instance, inherit_state() fills it, and leaf_for() either descends again or has make_leaf()
// write a leaf. Each state starts as a copy of its parent's and lives on the stack, while Walk
// carries what the whole run shares. Pass 1 must come first, as its camera matrices in the
// preprocess state decide how set_motion() expresses a leaf's motion. Change marks on the DAG feed
// the geometry and camera change flags for the frame. The lists left in the render call stay valid
// until zt_scene_postprocess() releases them.
inline constexpr std::uint8_t kForcedChange = 0x8;
// Paths deeper than this are refused: only a cycle in the graph makes them.
inline constexpr int kMaxLevels = 64;
// A merge group without connections needs at least this epsilon to count as one; see
// is_merge_group().
inline constexpr double kMergeEpsilon = 0.001;

// The inheritable flag bytes, in one order for instances, states and leaves.
enum FlagIndex {
  // These values index FlagBytes::at, DagState::flags and the array in object_flags(). A new flag
  // needs its entry at the same position in both initializers, and a rule in make_leaf().
  F_VISIBLE, F_SHADOW, F_SHADOWMAP, F_REFLECTION, F_REFRACTION, F_TRANSPARENCY, F_SELECT, F_CAUSTIC,
  F_GLOBILLUM, F_FINALGATHER, F_FACE, F_HARDWARE, F_COUNT
};

// Pointers into one instance record, to be used only while that record is accessed or being
// edited.
struct FlagBytes {
  std::uint8_t* at[F_COUNT];
};

// Gives the scattered flag fields one common index. F_REFLECTION, for example, is index 3 but
// points at flags[2], because the shadowmap byte in between is a separate field. Flags can be both
// read and written through the result.
FlagBytes instance_flags(SceneInstance* i) {
  return {{&i->flags[0], &i->flags[1], &i->shadowmap, &i->flags[2], &i->flags[3], &i->further252[0],
           &i->further252[1], &i->further252[2], &i->further252[3], &i->further252[4], &i->face, &i->hardware}};
}

// ORs into `out` instead of assigning, so that a merge group can collect over its objects. The
// caller has to start with zeros.
void object_flags(const SceneObject* o, std::uint8_t out[F_COUNT]) {
  const std::uint8_t values[F_COUNT] = {o->visible,      o->shadow,  o->shadowmap, o->reflection,
                                        o->refraction,   o->transparency, o->select, o->caustic,
                                        o->globillum,    o->finalgather,  o->face,   o->hardware};
  for (int i = 0; i < F_COUNT; ++i) out[i] |= values[i];
}

// What one path has inherited down to one instance. A state is copied from its parent and then
// changed, so sibling paths do not affect each other. The parent pointer refers to a state further
// up the call stack.
struct DagState {
  const DagState* parent;
  Tag group;
  // Points into the pinned instance, so it is valid only while build_leaves() holds that pin. It
  // is null in the root state.
  const SceneInstance* record;
  Tag instance;
  int level;
  int changed;
  int generated;
  float w2l[16];
  // Leaves whose path ends in the same accumulated matrix without a change in between share this
  // number. The root has 1.
  int transform_id;
  float motion[16];
  // The last nonzero motion kind met on the path; instances with kind 0 leave it alone.
  int motion_kind;
  Tag material;
  std::int32_t material_array_size;
  // Once set, instances further down can no longer replace the material. approx_override does the
  // same for the approximation.
  int material_override;
  Tag approx;
  int approx_override;
  Tag user_data;
  std::uint8_t flags[F_COUNT];
};

// `options` is null during pass 1 and afterwards points at a local copy in zt_scene_preprocess().
// `camera_list` gathers camera leaves until one of them is chosen.
struct Walk {
  SceneRenderCall* call;
  ScenePreprocessState* pre;
  SceneFrameContext* frame;
  const SceneOptions* options;
  Tag camera_list;
};

// The state lives in the module's context area, so the assertion stops the build if the structure
// outgrows it. zt_scene_preprocess() clears it at the start of each run.
ScenePreprocessState* preprocess_state() {
  static_assert(sizeof(ScenePreprocessState) <= kSceneContextAreaSize);
  return static_cast<ScenePreprocessState*>(trans_get_context_area(MOD_SCENE));
}

// Either of the two marks counts as a change, and clearing removes both while leaving the entry's
// other bits. A tag without a database entry counts as unchanged.
bool changed_mark(Tag tag, bool clear) {
  DbEntry* entry = db_entry_address(tag);
  if (!entry) return false;
  const bool changed = entry->change_flags & (DB_CHANGED_PREPROCESS | kForcedChange);
  if (clear) entry->change_flags &= static_cast<std::uint8_t>(~(DB_CHANGED_PREPROCESS | kForcedChange));
  return changed;
}

bool is_merge_group(Tag group) {
  const auto* g = static_cast<const SceneGroup*>(zt_db_access(group));
  if (!g) return false;
  // The merge flag alone is not enough. With no connections and an epsilon of 0.0005 the group is
  // expanded into separate leaves; with 0.001, or with one connection, it stays a single leaf.
  const bool merge = g->merge && (g->connection_count > 0 || g->merge_epsilon >= kMergeEpsilon);
  zt_db_unpin(group);
  return merge;
}

// Returns a copy so that the group can be unpinned before the caller recurses. An unreadable group
// looks like an empty one.
std::vector<Tag> group_kids(Tag group) {
  std::vector<Tag> kids;
  auto* g = static_cast<SceneGroup*>(zt_db_access(group));
  if (!g) return kids;
  const Tag* k = scene_group_kids(g);
  kids.assign(k, k + g->kid_count);
  zt_db_unpin(group);
  return kids;
}

// Motion by the instance's motion kind: 0 parent motion x matrix, 1 parent
// motion x own motion matrix, 2 the world-to-local matrix.
void accumulate_motion(float* motion, const float* parent_motion, const SceneInstance* i, const float* w2l) {
  // Kind 2 copies `w2l`, so the caller must have computed the new world-to-local matrix before
  // calling.
  switch (i->motion_kind) {
    case 1: zt_matrix_prod(motion, parent_motion, i->motion); break;
    case 2: std::memcpy(motion, w2l, 16 * sizeof(float)); break;
    default: zt_matrix_prod(motion, parent_motion, i->world_to_local); break;
  }
}

// ---- pass 1 ----

bool too_deep(int level) {
  // Levels 0 to 63 pass and level 64 is refused. This also bounds the path array in make_leaf().
  if (level < kMaxLevels) return false;
  zt_nerror(15, "scene graph deeper than %d levels, it may contain a cycle", kMaxLevels);
  return true;
}

// The matrices passed in are those accumulated down to this group. The search looks only through
// visible instances of groups and cameras, and hands its result over in the preprocess state.
void find_camera(Walk& w, Tag group, const float* w2l, const float* motion, int changed, int level) {
  if (too_deep(level)) return;
  for (Tag kid : group_kids(group)) {
    if (!kid || zt_db_type(kid) != SCENE_INSTANCE) continue;
    auto* i = static_cast<SceneInstance*>(zt_db_access(kid));
    if (!i) continue;
    const Tag item = i->item;
    const int type = item ? zt_db_type(item) : 0;
    if (i->hide || !item || (type != SCENE_GROUP && type != SCENE_CAMERA)) {
      zt_db_unpin(kid);
      continue;
    }
    if (i->transform_function && changed_mark(kid, false)) {
      zt_nerror(13, "instance transform funcs not implemented");
      zt_matrix_ident(i->world_to_local);
      if (w.call->clear_change_marks) db_entry_address(kid)->change_flags |= kForcedChange;
    }
    float own[16], own_motion[16];
    std::memcpy(own, w2l, sizeof own);
    std::memcpy(own_motion, motion, sizeof own_motion);
    // Once the camera is found the matrices are settled, so they are no longer multiplied. The
    // walk still goes on, to notice further instances of the camera.
    if (!w.pre->cameras_found) {
      zt_matrix_prod(own, w2l, i->world_to_local);
      accumulate_motion(own_motion, motion, i, own);
    }
    // The item's mark is read without clearing it, because pass 2 tests the groups' marks again
    // and clears them itself.
    const int now_changed = changed || changed_mark(item, false);
    zt_db_unpin(kid);
    if (kid == w.call->camera_instance) {
      // Only the first find is stored. The second gives the warning, and from the third on the
      // count no longer equals 2, so the warning appears once.
      if (w.pre->cameras_found++ == 0) {
        std::memcpy(w.pre->camera_w2l, own, sizeof own);
        std::memcpy(w.pre->camera_motion, own_motion, sizeof own_motion);
        if (now_changed) {
          w.pre->camera_changed = 1;
          if (w.call->clear_change_marks) changed_mark(item, true);
        }
      } else if (w.pre->cameras_found == 2) {
        zt_nwarning(3, "multiple instances of camera");
      }
    }
    // By now the instance is unpinned, so the recursion works on the copied item tag and matrices.
    if (type == SCENE_GROUP) find_camera(w, item, own, own_motion, now_changed, level + 1);
  }
}

// ---- pass 2 ----

void inherit_state(Walk& w, DagState& s, const DagState& parent, SceneInstance* i) {
  // `s` arrives as a copy of the parent state, so whatever is not touched below is inherited. A
  // zero flag byte means that the instance has no opinion and the inherited value stays.
  FlagBytes f = instance_flags(i);
  for (int k = 0; k < F_COUNT; ++k)
    if (*f.at[k]) s.flags[k] = *f.at[k];
  // Skipping identity keeps the matrix bit for bit equal to the parent's, and so the comparison
  // below assigns no new transform number.
  if (!zt_matrix_isident(i->world_to_local)) zt_matrix_prod(s.w2l, parent.w2l, i->world_to_local);
  if (i->motion_kind) {
    // Needs the new s.w2l, so it must follow the product above.
    accumulate_motion(s.motion, parent.motion, i, s.w2l);
    s.motion_kind = i->motion_kind;
  }
  if (std::memcmp(s.w2l, parent.w2l, sizeof s.w2l) != 0) s.transform_id = ++w.pre->transform_ids;
  // The test comes before the flag is updated, so the instance that sets the override still
  // supplies its own value, and those below it do not. If an outer instance forces approximation A
  // and an inner one names B, the leaf gets A. The material lines work the same way.
  if (!s.approx_override) s.approx = i->approx;
  s.approx_override |= i->approx_force;
  if (!s.material_override) {
    s.material = i->material;
    s.material_array_size = i->material_array_size;
  }
  s.material_override |= i->material_override;
  if (i->user_data) s.user_data = i->user_data;
}

// State 1 forces off, 2 forces on, and 0 leaves the decision to the item. The result is 0 or 1,
// whatever nonzero value the item had.
std::uint8_t three_state(std::uint8_t item, std::uint8_t state) { return (item && state != 1) || state == 2; }

// Bits 1, 2 and 16 are the ones kept. In the state, 4, 8 and 32 switch these off again, which also
// overrules the item. Item 3 with state 4 gives 7, masked to 3, and then 2 once bit 1 is removed.
std::uint8_t bit_set(std::uint8_t item, std::uint8_t state) {
  std::uint8_t v = (state | item) & 0x13;
  if (state & 4) v &= ~1;
  if (state & 8) v &= ~2;
  if (state & 32) v &= ~16;
  return v;
}

// Flags ORed over the objects of a merge group (members not hidden).
void group_object_flags(Tag group, std::uint8_t out[F_COUNT], int level) {
  if (too_deep(level)) return;
  for (Tag kid : group_kids(group)) {
    if (!kid || zt_db_type(kid) != SCENE_INSTANCE) continue;
    const auto* i = static_cast<const SceneInstance*>(zt_db_access(kid));
    // A hidden member, or one that cannot be read, gets item 0 and is passed over.
    const Tag item = i && !i->hide ? i->item : 0;
    if (i) zt_db_unpin(kid);
    if (!item) continue;
    if (zt_db_type(item) == SCENE_GROUP) {
      group_object_flags(item, out, level + 1);
    } else if (zt_db_type(item) == SCENE_OBJECT) {
      const auto* o = static_cast<const SceneObject*>(zt_db_access(item));
      if (!o) continue;
      // The face value is not a bit set, so it must not be ORed. It is saved before object_flags()
      // mixes it, and the first nonzero value among the members wins.
      const std::uint8_t face = out[F_FACE];
      object_flags(o, out);
      out[F_FACE] = face ? face : o->face;
      zt_db_unpin(item);
    }
  }
}

std::uint32_t layout_textures(const BoxVertexContent& layout) {
  // Two bump entries count as one texture: 1 texture and 4 bump entries give 2.
  return std::max<std::uint32_t>(layout.texture_count, layout.bump_count / 2u);
}

// make_leaf() uses this to raise texture_max in the render call to the highest count of any object
// that gets past its empty-polygon test.
std::uint32_t object_texture_count(const SceneObject* o) {
  switch (o->kind) {
    case OBJECT_POLYGONS: return layout_textures(o->polygons.layout);
    case OBJECT_FACES: {
      std::uint32_t most = 0;
      const Tag list = o->faces.face_list;
      const auto* faces = list ? static_cast<const ztFace*>(zt_db_access(list)) : nullptr;
      // Faces can differ in layout, so the largest one counts. Without a readable face list the
      // result is 0.
      for (int k = 0; faces && k < o->faces.faces; ++k) most = std::max(most, layout_textures(faces[k].layout));
      if (faces) zt_db_unpin(list);
      return most;
    }
    case OBJECT_BOXES: {
      const Tag box = o->boxes.box;
      const auto* header = box && zt_db_type(box) == SCENE_BOX ? static_cast<const SceneBox*>(zt_db_access(box)) : nullptr;
      const std::uint32_t count = header ? layout_textures(header->layout) : 0;
      if (header) zt_db_unpin(box);
      return count;
    }
    case OBJECT_PLACEHOLDER: return 64;
    case OBJECT_HAIR:
      // The lower limit of 0 is applied before the conversion, as a negative sum would otherwise
      // turn into a huge unsigned count. Settings of 4 and 3 give 12 / 3 = 4.
      return static_cast<std::uint32_t>(std::max(0, (o->hair.hair_settings[0] + o->hair.point_settings[0] + 5) / 3));
    default: return 0;
  }
}

// Expresses the path's motion relative to the camera motion found in pass 1. Kind 2 with a zero
// matrix is the result where no case below supplies a matrix; kind 1 goes with a real one.
void set_motion(const Walk& w, const DagState& s, SceneInstance* leaf) {
  const ScenePreprocessState* pre = w.pre;
  std::memset(leaf->motion, 0, sizeof leaf->motion);
  leaf->motion_kind = 2;
  // With a moving camera, a path without motion of its own also gets a matrix, because s.motion is
  // then still the root's identity and the product is the inverse camera motion.
  if (pre->camera_moves) {
    if (s.motion_kind == 2) return;
    zt_matrix_prod(leaf->motion, pre->camera_space_motion_inverse, s.motion);
    leaf->motion_kind = 1;
  } else if (s.motion_kind == 2) {
    // If the camera stands still there is nothing to add, and the zero matrix stays. Otherwise the
    // camera motion is applied to the leaf's transformation.
    if (pre->camera_static) return;
    zt_matrix_prod(leaf->motion, pre->camera_space_motion, s.w2l);
    leaf->motion_kind = 1;
  } else if (s.motion_kind == 1) {
    std::memcpy(leaf->motion, s.motion, sizeof leaf->motion);
    leaf->motion_kind = 1;
  }
}

// The tag path: for every level the group and the instance, then the item.
int write_path(const DagState& s, Tag item, Tag* path) {
  // Level 2 gives five entries: group, instance, group, instance, item. They are filled from the
  // back because the states are linked from the leaf upwards, and the root at level 0 ends the
  // loop since it has no instance.
  const int n = 2 * s.level + 1;
  int k = n - 1;
  path[k--] = item;
  for (const DagState* p = &s; p && p->level > 0; p = p->parent) {
    path[k--] = p->instance;
    path[k--] = p->group;
  }
  return n;
}

// Declared ahead because leaf_for() calls both functions while build_leaves() calls leaf_for().
Tag make_leaf(Walk& w, const DagState& s, Tag item, int type);

Tag build_leaves(Walk& w, Tag item, const DagState& parent);

// Chooses by item type whether the path ends here or goes on. The result is a leaf that was made,
// or 0 if there was none.
Tag leaf_for(Walk& w, const DagState& s, Tag item) {
  const int type = zt_db_type(item);
  switch (type) {
    case SCENE_FUNC: {
      const Tag result = scene_instance_geoshader(w.call, s.instance, item);
      // The element that the geometry shader returned is treated as if it had been the instance's
      // item, with the same inherited state. It may itself be a function, a group or an object.
      return result ? leaf_for(w, s, result) : 0;
    }
    case SCENE_OBJECT: {
      Tag last = 0;
      if (w.pre->phenomenon_geometry && !s.generated) {
        const auto* o = static_cast<const SceneObject*>(zt_db_access(item));
        const bool tagged = o && o->tagged;
        if (o) zt_db_unpin(item);
        // The inherited material is passed on only if it was forced on the path or the object is
        // tagged; otherwise the call gets 0 for both material and array size.
        const bool inherited = s.material_override || tagged;
        if (const Tag group = scene_material_geoshaders(w.call, inherited ? s.material : 0,
                                                        inherited ? s.material_array_size : 0, item)) {
          DagState generated = s;
          generated.generated = 1;
          last = build_leaves(w, group, generated);
        }
      }
      const Tag leaf = make_leaf(w, s, item, type);
      // The object's own leaf takes precedence over leaves from generated geometry, which are
      // returned only if the object itself gave none.
      return leaf ? leaf : last;
    }
    case SCENE_GROUP:
      // A merge group ends the path as one leaf. An ordinary group is walked further, and its
      // members get leaves of their own.
      return is_merge_group(item) ? make_leaf(w, s, item, type) : build_leaves(w, item, s);
    case SCENE_CAMERA:
    case SCENE_BOX:
    case SCENE_LIGHT: return make_leaf(w, s, item, type);
    case SCENE_INSTANCE: return build_leaves(w, item, s);
    default: return 0;
  }
}

// Combines the inherited state with the item's own flags into a new leaf record, links it and puts
// it on the list for its type. It returns 0 if the item needs no leaf or scene_split_leaf()
// reports nonzero.
Tag make_leaf(Walk& w, const DagState& s, Tag item, int type) {
  std::uint8_t item_flags[F_COUNT] = {};
  if (type == SCENE_OBJECT) {
    const auto* o = static_cast<const SceneObject*>(zt_db_access(item));
    if (!o) return 0;
    // A polygon object without a polygon list gets a leaf only if the frame's split table knows
    // it. The object must be unpinned on this early way out as well.
    if (o->kind == OBJECT_POLYGONS && !o->polygons.poly_list && !lib_tree_find(w.frame->split_table, &item, nullptr)) {
      zt_db_unpin(item);
      return 0;
    }
    w.call->texture_max = std::max(w.call->texture_max, object_texture_count(o));
    object_flags(o, item_flags);
    zt_db_unpin(item);
  } else if (type == SCENE_GROUP) {
    group_object_flags(item, item_flags, s.level);
  }
  // build_leaves() refuses parents at level 64, so a state is at level 64 at most, and 2 * 64 + 1
  // entries are just enough.
  Tag path[2 * kMaxLevels + 1];
  const int n = write_path(s, item, path);
  Tag leaf = 0;
  // The extra n * 4 bytes hold the tag path, which is copied directly behind the record further
  // down. The record stays open for writing until zt_scene_edit_end().
  auto* record = static_cast<SceneInstance*>(zt_scene_create(&leaf, SCENE_INSTANCE, n * 4));
  std::memcpy(record->world_to_local, s.w2l, sizeof s.w2l);
  zt_matrix_invert(record->local_to_world, s.w2l);
  record->identity = zt_matrix_isident(s.w2l);
  record->transform_id = s.transform_id;
  set_motion(w, s, record);
  record->material = s.material;
  record->material_array_size = s.material_array_size;
  record->material_override = static_cast<std::uint8_t>(s.material_override);
  // select_camera_leaf() later finds the right camera leaf by comparing this tag with the
  // requested camera instance.
  record->parent = s.instance;
  record->user_data = s.user_data;
  record->label = s.record ? s.record->label : 0;
  record->param_decl = s.record ? s.record->param_decl : 0;
  record->path_length = static_cast<std::int16_t>(n);
  if (type == SCENE_OBJECT || type == SCENE_GROUP) {
    record->approx = s.approx;
    record->approx_force = static_cast<std::uint8_t>(s.approx_override);
  }
  std::memcpy(record + 1, path, n * sizeof(Tag));
  FlagBytes f = instance_flags(record);
  // Simple on/off flags follow three_state() and the bit sets follow bit_set(). The face value
  // takes the first nonzero of path, item and options.
  for (int k : {F_VISIBLE, F_SHADOWMAP, F_SELECT, F_HARDWARE}) *f.at[k] = three_state(item_flags[k], s.flags[k]);
  for (int k : {F_SHADOW, F_REFLECTION, F_REFRACTION, F_TRANSPARENCY, F_CAUSTIC, F_GLOBILLUM, F_FINALGATHER})
    *f.at[k] = bit_set(item_flags[k], s.flags[k]);
  *f.at[F_FACE] = s.flags[F_FACE] ? s.flags[F_FACE] : item_flags[F_FACE] ? item_flags[F_FACE] : w.options->face;
  zt_scene_edit_end(leaf);
  // Linked only after editing has ended. release_leaf() undoes this link with the same last
  // argument.
  zt_scene_link(leaf, item, 0);
  // Camera leaves go to the walk's own list and not to the render call, because at most one of
  // them is kept. They are not counted below either.
  scene_push_leaf(type == SCENE_LIGHT ? &w.call->light_list : type == SCENE_CAMERA ? &w.camera_list : &w.call->geometry_list, leaf);
  if (type == SCENE_LIGHT) ++w.call->light_leaves;
  if (type == SCENE_OBJECT || type == SCENE_GROUP || type == SCENE_BOX) ++w.call->geometry_leaves;
  if (type == SCENE_OBJECT && scene_split_leaf(w.call, leaf, item, w.options)) return 0;
  if (zt_get_subverbosity(MOD_SCENE) & 0x800) scene_report_leaf_instance(leaf);
  return leaf;
}

// Handles the instances directly below an item. A single instance is treated as a list of one, so
// both forms share the loop.
Tag build_leaves(Walk& w, Tag item, const DagState& parent) {
  if (too_deep(parent.level)) return 0;
  const int type = zt_db_type(item);
  // A changed group makes the geometry count as changed. The mark is cleared only if the call asks
  // for it.
  if (type == SCENE_GROUP && changed_mark(item, w.call->clear_change_marks)) w.pre->geometry_changed = 1;
  std::vector<Tag> kids;
  if (type == SCENE_GROUP) {
    kids = group_kids(item);
  } else if (type == SCENE_INSTANCE) {
    kids.push_back(item);
  } else if (type == SCENE_LIGHT) {
    const auto* light = static_cast<const SceneLight*>(zt_db_access(item));
    if (light && light->area_type == 5) kids.push_back(light->area.object_instance);
    if (light) zt_db_unpin(item);
  }
  Tag last = 0;
  for (Tag kid : kids) {
    if (!kid || zt_db_type(kid) != SCENE_INSTANCE) continue;
    auto* i = static_cast<SceneInstance*>(zt_db_access(kid));
    if (!i) continue;
    DagState s = parent;
    s.parent = &parent;
    // An instance reached directly from another instance has no group of its own, so the enclosing
    // group is repeated in its path.
    s.group = type == SCENE_GROUP ? item : parent.group;
    s.record = i;
    s.instance = kid;
    s.generated = 0;
    s.level = parent.level + 1;
    s.changed = parent.changed || changed_mark(kid, w.call->clear_change_marks);
    // A change of the camera's own instance does not count as a geometry change. This stands
    // before the hide test, so a marked instance that has just been hidden still counts.
    if (s.changed && kid != w.call->camera_instance) w.pre->geometry_changed = 1;
    if (!i->hide && i->item) {
      inherit_state(w, s, parent, i);
      if (const Tag leaf = leaf_for(w, s, i->item)) last = leaf;
    }
    // The pin is held throughout the recursion, unlike in the other walks, because s.record points
    // into this instance and make_leaf() reads from it.
    zt_db_unpin(kid);
  }
  zt_db_flush(0);
  return last;
}

// ---- camera leaf, private copies, release ----

void release_leaf(Tag leaf, bool geometry) {
  auto* record = static_cast<SceneInstance*>(zt_scene_edit(leaf));
  if (!record) return;
  // The tags are copied out first, as the record may not be used after the edit ends.
  const Tag item = record->item, result = record->result;
  zt_scene_edit_end(leaf);
  // A result of -1 is a marker and not an element, so it must not be unlinked.
  if (geometry && result && result != static_cast<Tag>(-1)) zt_scene_unlink(leaf, result, 1);
  if (item) zt_scene_unlink(leaf, item, 0);
  // Editing has to be opened again after the unlinking, which also gives a fresh pointer. The
  // references cleared below were only copied from the path and never linked by make_leaf(), apart
  // from the item and result handled above.
  record = static_cast<SceneInstance*>(zt_scene_edit(leaf));
  record->approx = 0;
  record->material = 0;
  record->item = 0;
  record->result = 0;
  record->material_array_size = 0;
  record->user_data = 0;
  record->parent = 0;
  zt_scene_edit_end(leaf);
  zt_scene_delete(leaf);
}

Tag next_of(Tag leaf) {
  const auto* record = static_cast<const SceneInstance*>(zt_db_access(leaf));
  const Tag next = record ? record->next_leaf : 0;
  if (record) zt_db_unpin(leaf);
  return next;
}

void release_list(Tag first, bool geometry, Tag keep) {
  for (Tag leaf = first; leaf;) {
    // The next tag must be read before the leaf is released, because it is stored in the leaf
    // itself.
    const Tag next = next_of(leaf);
    if (leaf != keep) release_leaf(leaf, geometry);
    leaf = next;
  }
}

Tag select_camera_leaf(Walk& w) {
  Tag chosen = 0;
  for (Tag leaf = w.camera_list; leaf;) {
    // Walks the list itself, since the chosen leaf must survive while the others are released on
    // the way.
    const auto* record = static_cast<const SceneInstance*>(zt_db_access(leaf));
    const Tag next = record->next_leaf, parent = record->parent;
    zt_db_unpin(leaf);
    if (!chosen && parent == w.call->camera_instance) {
      auto* own = static_cast<SceneInstance*>(zt_scene_edit(leaf));
      // Cutting the links leaves a list of one, so release_list() in postprocessing releases just
      // this leaf and does not run on to neighbours already gone.
      own->next_leaf = own->prev_leaf = 0;
      zt_scene_edit_end(leaf);
      chosen = leaf;
    } else {
      release_leaf(leaf, false);
    }
    leaf = next;
  }
  w.camera_list = 0;
  if (chosen) return chosen;
  zt_nwarning(4, "camera leaf instance not found, using DAG instance");
  // This fallback is a part of the scene and not a leaf. zt_scene_postprocess() compares against
  // it so that it does not delete the scene's instance.
  return w.call->camera_instance;
}

// Overwrites the first `size` bytes of the target, references included, so callers then have to
// reset the fields that must not be shared.
void copy_into(Tag target, Tag source, std::size_t size) {
  void* to = zt_scene_edit(target);
  const void* from = zt_db_access(source);
  std::memcpy(to, from, size);
  zt_db_unpin(source);
  zt_scene_edit_end(target);
}

void make_private_copies(const SceneRenderCall* call, SceneFrameContext* frame) {
  copy_into(frame->private_instance, call->camera_leaf, sizeof(SceneInstance));
  auto* instance = static_cast<SceneInstance*>(zt_scene_edit(frame->private_instance));
  // The camera tag has to be saved before the next line redirects the copy to the private camera.
  const Tag camera = instance->item;
  instance->item = frame->private_camera;
  instance->param_decl = 0;
  instance->param_size = 0;
  // The byte copy brought along the leaf's references and list links. They are cleared so that the
  // private instance holds none of them.
  instance->material = instance->parent = instance->result = instance->next_leaf = instance->prev_leaf = 0;
  instance->material_array_size = 0;
  instance->approx = instance->user_data = instance->owned_ref = instance->transform_function = 0;
  zt_scene_edit_end(frame->private_instance);
  copy_into(frame->private_camera, camera, sizeof(SceneCamera));
  auto* cam = static_cast<SceneCamera*>(zt_scene_edit(frame->private_camera));
  cam->volume = cam->environment = cam->lens = 0;
  zt_scene_edit_end(frame->private_camera);
  const auto* own = static_cast<const SceneOptions*>(zt_db_access(frame->private_options));
  // The private options keep their own fb_info: it is read before the copy overwrites it and put
  // back afterwards.
  const Tag fb_info = own->fb_info;
  zt_db_unpin(frame->private_options);
  copy_into(frame->private_options, call->options, sizeof(SceneOptions));
  auto* options = static_cast<SceneOptions*>(zt_scene_edit(frame->private_options));
  options->fb_info = fb_info;
  zt_scene_edit_end(frame->private_options);
}

// The six camera values compared between frames; result: the frame number.
int camera_values(Tag camera_instance, float out[6]) {
  // Zeros are the answer if there is no readable camera, so the comparison with the previous frame
  // has defined input.
  std::memset(out, 0, 6 * sizeof(float));
  const auto* i = static_cast<const SceneInstance*>(zt_db_access(camera_instance));
  const Tag camera = i ? i->item : 0;
  if (i) zt_db_unpin(camera_instance);
  if (!camera || zt_db_type(camera) != SCENE_CAMERA) return 0;
  const auto* c = static_cast<const SceneCamera*>(zt_db_access(camera));
  const float values[6] = {c->focal, c->aperture, static_cast<float>(c->x_resolution),
                           static_cast<float>(c->y_resolution), c->x_offset, c->y_offset};
  std::memcpy(out, values, sizeof values);
  const int frame = c->frame;
  zt_db_unpin(camera);
  return frame;
}

const char* plural(int n) { return n == 1 ? "" : "s"; }

// Pass 1 and the camera transformation. Result: 0 on a singular matrix.
int camera_pass(Walk& w) {
  ScenePreprocessState* pre = w.pre;
  zt_debug("preprocess pass 1: find camera, evaluate transforms");
  pre->cameras_found = 0;
  zt_matrix_ident(pre->camera_w2l);
  zt_matrix_ident(pre->camera_motion);
  float identity[16];
  zt_matrix_ident(identity);
  // Starts at level 0 with identity matrices. The root's mark is read without clearing, as pass 2
  // still has to see it.
  find_camera(w, w.call->root, identity, identity, changed_mark(w.call->root, false), 0);
  if (!pre->cameras_found) {
    zt_nwarning(1, "camera instance not found in scene, assuming relative to world");
    const auto* i = static_cast<const SceneInstance*>(zt_db_access(w.call->camera_instance));
    // Without a camera in the graph, the instance's own matrices are used as they are, with
    // nothing inherited.
    std::memcpy(pre->camera_w2l, i->world_to_local, sizeof pre->camera_w2l);
    std::memcpy(pre->camera_motion, i->motion, sizeof pre->camera_motion);
    zt_db_unpin(w.call->camera_instance);
  }
  if (!zt_matrix_invert(pre->camera_l2w, pre->camera_w2l)) {
    zt_nerror(11, "world-to-camera transformation is singular, abort");
    return 0;
  }
  if (pre->camera_motion[15] != 0.0f) {
    if (!zt_matrix_invert(pre->camera_motion_inverse, pre->camera_motion)) {
      zt_nerror(12, "motion world-to-camera transformation is singular, abort");
      return 0;
    }
  } else {
    // A motion matrix with 0 in its last element is taken as not set. Using the transformation in
    // its place makes the comparison in leaves_pass() find a camera at rest.
    std::memcpy(pre->camera_motion, pre->camera_w2l, sizeof pre->camera_motion);
    std::memcpy(pre->camera_motion_inverse, pre->camera_l2w, sizeof pre->camera_motion_inverse);
  }
  return 1;
}

void leaves_pass(Walk& w, SceneOptions* applied) {
  ScenePreprocessState* pre = w.pre;
  SceneRenderCall* call = w.call;
  zt_debug("preprocess pass 2: build leaf instance and light lists");
  call->light_leaves = call->geometry_leaves = call->boxes = 0;
  call->light_list = call->geometry_list = call->camera_leaf = 0;
  call->texture_max = 0;
  if (call->render_space != call->object_space) zt_nwarning(2, "render space and object_space should match");
  DagState root{};
  zt_matrix_ident(root.w2l);
  zt_matrix_ident(root.motion);
  // The counter below starts at the same 1, so the first path with a different matrix gets 2.
  root.transform_id = 1;
  // Select is thus on unless an instance on the path sets it to 1, since three_state() turns 2
  // into 1 whatever the item says.
  root.flags[F_SELECT] = 2;
  pre->transform_ids = 1;
  pre->camera_moves = 0;
  pre->camera_static = 1;
  if (call->object_space == 'o') {
    // Only scanline rendering, or rendering without tracing, moves the camera motion into the
    // leaves through its inverse. Otherwise set_motion() uses camera_static to decide.
    if (applied->scanline || !applied->trace)
      pre->camera_moves = std::memcmp(pre->camera_motion, pre->camera_w2l, sizeof pre->camera_w2l) != 0;
    zt_matrix_prod(pre->camera_space_motion, pre->camera_motion, pre->camera_l2w);
    zt_matrix_invert(pre->camera_space_motion_inverse, pre->camera_space_motion);
    pre->camera_static = std::memcmp(pre->camera_motion, pre->camera_w2l, sizeof pre->camera_w2l) == 0;
  }
  pre->scheduled = pre->cached = 0;
  scene_cache_begin_frame(w.frame);
  build_leaves(w, call->root, root);
}

}  // namespace

int zt_scene_preprocess(SceneRenderCall* call) {
  ModuleScope scope(MOD_SCENE);
  if (!scene_check_kind(0, call->root, SCENE_GROUP, "root group") ||
      !scene_check_kind(0, call->camera_instance, SCENE_INSTANCE, "camera inst") ||
      !scene_check_kind(0, call->options, SCENE_OPTIONS, "options"))
    return 0;
  LibTimer* timer = lib_timer(nullptr, nullptr);
  SceneFrameContext* frame = scene_frame_context();
  ScenePreprocessState* pre = preprocess_state();
  if (!frame || !pre) {
    lib_timer(timer, nullptr);
    return 0;
  }
  std::memset(pre, 0, sizeof *pre);
  Walk w{call, pre, frame, nullptr, 0};
  float camera[6];
  const int frame_number = camera_values(call->camera_instance, camera);
  if (zt_get_subverbosity(MOD_SCENE) & 1) zt_progress("begin scene preprocessing for frame %d", frame_number);
  const ThreadState* thread = trans_thread_state();
  std::snprintf(frame->suffix, sizeof frame->suffix, "_%d:%d", thread->transaction_number, thread->session_number);
  // The result is remembered because phen_state_end() must be called only if the state was opened,
  // on the failing way as well.
  const bool opened = phen_state_begin(frame->state_item);
  pre->phenomenon_geometry = phen_has_geometry_requirements();
  pre->geometry_changed = call->root != frame->previous_root;
  pre->camera_changed = call->camera_instance != frame->previous_camera_instance ||
                        std::memcmp(camera, frame->previous_camera, sizeof camera) != 0;
  int ok = camera_pass(w);
  if (ok) {
    // Outside object space, a camera change also changes the geometry. This can be decided only
    // after pass 1, which may still set camera_changed.
    pre->geometry_changed |= pre->camera_changed && call->object_space != 'o';
    // A local copy, so the phenomenon requirements do not alter the scene's options element.
    // w.options points at it and is valid only inside this block.
    SceneOptions applied;
    std::memcpy(&applied, zt_db_access(call->options), sizeof applied);
    zt_db_unpin(call->options);
    if (call->object_space == 'o') phen_apply_requirements(&applied);
    w.options = &applied;
    leaves_pass(w, &applied);
    if (opened) phen_state_end();
    call->camera_leaf = w.camera_list ? select_camera_leaf(w) : 0;
    if (!call->camera_leaf) {
      float inverse[16];
      const auto* i = static_cast<const SceneInstance*>(zt_db_access(call->camera_instance));
      // With no camera leaf, the DAG instance itself is about to be used, so its matrix must be
      // invertible. The empty list then makes select_camera_leaf() warn and return that instance.
      ok = zt_matrix_invert(inverse, i->world_to_local);
      zt_db_unpin(call->camera_instance);
      if (!ok) zt_nerror(14, "world-to-camera transformation is singular, abort");
      else call->camera_leaf = select_camera_leaf(w);
    }
    // Box scheduling, the values remembered for the next frame and the private copies are all left
    // out when the call keeps its change marks.
    if (ok && call->clear_change_marks) {
      scene_schedule_leaf_boxes(call, pre, &applied);
      scene_cache_end_frame(&frame->cache);
      call->boxes = 0;
      if (pre->geometry_changed) frame->previous_root = call->root;
      if (pre->camera_changed) {
        frame->previous_camera_instance = call->camera_instance;
        std::memcpy(frame->previous_camera, camera, sizeof camera);
      }
      if (zt_get_subverbosity(MOD_SCENE) & 0x10) {
        const int n = call->geometry_leaves;
        // Shared is what remains: 10 leaves with 4 scheduled and 3 cached give 3 shared.
        zt_info("%d geometry leaf instance%s (%d scheduled, %d cached, %d shared)", n, plural(n), pre->scheduled,
                pre->cached, n - pre->scheduled - pre->cached);
        zt_info("%d light leaf instance%s", call->light_leaves, plural(call->light_leaves));
      }
      make_private_copies(call, frame);
    }
  } else if (opened) {
    phen_state_end();
  }
  lib_timer(timer, "scene preprocessing");
  lib_timer(timer, nullptr);
  return ok;
}

int zt_scene_postprocess(SceneRenderCall* call) {
  ModuleScope scope(MOD_SCENE);
  SceneFrameContext* frame = scene_frame_context();
  release_list(call->light_list, false, 0);
  // The camera leaf may be the scene's own instance, which has to survive.
  if (call->camera_leaf != call->camera_instance) release_list(call->camera_leaf, false, 0);
  // The geometry leaves release their box results as well, and do so before the cache is released
  // below.
  release_list(call->geometry_list, true, 0);
  call->light_list = call->geometry_list = call->camera_leaf = 0;
  if (frame) {
    scene_cache_release_all(&frame->cache, 1);
    zt_db_flush(0);
    // Kept results leave the remaining cache and the elements created by phenomena in place.
    if (!call->keep_results) {
      scene_cache_release_all(&frame->cache, 0);
      phen_delete_created();
    }
    phen_reset_state_item(frame->state_item);
  }
  call->light_leaves = call->geometry_leaves = call->boxes = 0;
  const std::uint32_t verbosity = zt_get_subverbosity(MOD_RC);
  if (verbosity & 0x100) {
    db_statistics();
    return 1;
  }
  return static_cast<int>(verbosity);
}
