// The box list of a leaf instance: its object divided into box jobs, or one
// entry whose job tessellates it whole or hands a box object's stored box
// through.
#include <cmath>
#include <cstring>

#include "gap/gapzt.h"
#include "runtime/msg.h"
#include "scene/dbutil.h"
#include "scene/scnbox.h"
#include "scene/scncall1.h"

namespace {
constexpr std::uint8_t kAllRenderKinds = 31;

// What the instance's item is and how its box list is made.
struct LeafItem {
  Tag item = 0;  ///< the instance's item
  Tag real = 0;  ///< the real object behind a placeholder, pinned
  int type = 0;  ///< SceneType of the item
  const void* record = nullptr;
  bool box_object = false;
  bool displaced = false;
  bool divide = false;
};

// A box object is divided only when it must be displaced (or rapid
// scanline resamples it) and its stored box was made from a box.
bool divide_box_object(const SceneObject* object, bool displaced, const SceneOptions& options) {
  if (!displaced && options.scanline != 'r') return false;
  const auto* nbox = static_cast<const SceneNBox*>(zt_db_access(object->boxes.box));
  if (nbox == nullptr) return false;
  bool from_box = nbox->fifth_value == 0;
  zt_db_unpin(object->boxes.box);
  return from_box;
}

bool pin_leaf_item(LeafItem* leaf, Tag instance, const GapContext* c) {
  const auto* record = static_cast<const SceneInstance*>(zt_db_access(instance));
  if (record == nullptr) return false;
  leaf->item = record->item;
  zt_db_unpin(instance);
  leaf->record = leaf->item ? zt_db_access_type(&leaf->type, leaf->item) : nullptr;
  if (leaf->record == nullptr) return false;
  if (leaf->type == SCENE_GROUP) {
    leaf->divide = static_cast<const SceneGroup*>(leaf->record)->merge != 0;
    return true;
  }
  if (leaf->type != SCENE_OBJECT) return false;
  const SceneObject* object = gapzt_follow_placeholder(static_cast<const SceneObject*>(leaf->record), &leaf->real);
  if (object == nullptr) return false;
  leaf->record = object;
  leaf->box_object = object->kind == OBJECT_BOXES;
  leaf->displaced = gapzt_displacement_required(0, instance, &c->options);
  leaf->divide = !leaf->box_object || divide_box_object(object, leaf->displaced, c->options);
  return true;
}

void unpin_leaf_item(const LeafItem& leaf) {
  if (leaf.real != 0) zt_db_unpin(leaf.real);
  if (leaf.record != nullptr) zt_db_unpin(leaf.item);
}

// Rapid scanline places its samples at 1 / sqrt(shading samples).
float rapid_spacing(GapContext* c) {
  if (c->options.scanline != 'r') return 0;
  if (!(c->options.shading_samples > 0)) c->options.shading_samples = 1;
  return 1.0f / std::sqrt(c->options.shading_samples);
}

// One entry for the whole item: its box (zeros with warning 137 when it has
// none) and a job that tessellates it, or hands a box object's box through.
Tag single_entry_list(const LeafItem& leaf, Tag camera_instance, Tag options, Tag face_list, Tag instance, Tag state) {
  ObjectBox box{};
  if (!gapzt_tag_bounding_box(leaf.item, instance, nullptr, nullptr, &box)) {
    zt_nwarning(137, "retrieving of bbox failed %x", leaf.item);
    box = ObjectBox{};
  }
  Tag job = leaf.box_object && !leaf.divide && !leaf.displaced
                ? gapzt_create_rereference_job(leaf.item)
                : gapzt_create_box_job(camera_instance, options, instance, face_list, 0, state, -1, 0, 0);
  Tag tag = 0;
  auto* split = static_cast<SceneSplitObject*>(zt_scene_create(&tag, SCENE_SPLITOBJECT, 1));
  split->count = 1;
  SceneSplitEntry& entry = split->entries[0];
  entry = SceneSplitEntry{};
  std::memcpy(entry.bbox, box.bounds.min, sizeof(float) * 3);
  std::memcpy(entry.bbox + 3, box.bounds.max, sizeof(float) * 3);
  std::memcpy(entry.further, box.motion.min, sizeof(float) * 3);
  std::memcpy(entry.further + 3, box.motion.max, sizeof(float) * 3);
  entry.box = job;
  entry.bytes[1] = kAllRenderKinds;
  zt_scene_edit_end(tag);
  return tag;
}
}  // namespace

Tag gapzt_make_box_list(Tag camera_instance, Tag options, Tag face_list, Tag instance, Tag state) {
  GapContext* c = gapzt_context();
  gapzt_context_begin(c, instance, camera_instance, options, face_list, 0, kAllRenderKinds);
  gapzt_context_init_state(c);
  LeafItem leaf;
  Tag list = 0;
  if (pin_leaf_item(&leaf, instance, c)) {
    if (leaf.divide) {
      c->rapid_spacing = rapid_spacing(c);
      list = gapzt_create_object_jobs(leaf.record, leaf.type, state);
      c->rapid_spacing = 0;
    }
    if (list == 0) list = single_entry_list(leaf, camera_instance, options, face_list, instance, state);
  }
  unpin_leaf_item(leaf);
  gapzt_context_end(c);
  return list;
}
