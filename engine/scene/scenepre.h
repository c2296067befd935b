// What preprocessing and its result cache share: the session's frame
// context, the per-thread preprocessing state and the cache operations.
#pragma once

#include <cstdint>

#include "runtime/lock.h"
#include "scene/scnelem.h"
#include "scene/zt_scene.h"

struct LibTree;

/// The tessellation results kept from one preprocessing to the next: four
/// tables keyed by tag (previous, current, seen, private).
struct SceneResultCache {
  LibTree* previous;
  LibTree* current;
  LibTree* seen;
  LibTree* owned;  ///< results of one leaf or of the preprocessing itself, keyed by result
};

/// Release codes of a cache entry besides a scope name.
inline constexpr int kReleaseDelete = 0;
inline constexpr int kReleaseOneLevel = 1;
inline constexpr int kReleaseNothing = 2;

/// Module SCENE's data of one session.
struct SceneFrameContext {
  Tag previous_root;
  Tag previous_camera_instance;
  float previous_camera[6];  ///< focal, aperture, x and y resolution, x and y offset
  LibTree* split_table;      ///< object tag -> its pieces (a Tag array, 0-terminated)
  std::int32_t frame;
  Tag state_item;            ///< the session's shared shader state
  std::int32_t rendering;
  char suffix[32];           ///< "_%d:%d"
  SceneResultCache cache;
  Tag private_instance, private_camera, private_options;
  LockHandle created_lock;   ///< items the shader module made for the session
  Tag* created;
  std::int32_t created_count, created_capacity;
};

/// Module SCENE's per-thread preprocessing state.
struct ScenePreprocessState {
  std::int32_t cameras_found;
  std::int32_t geometry_changed;
  std::int32_t camera_changed;
  float camera_w2l[16], camera_l2w[16], camera_motion[16], camera_motion_inverse[16];
  std::int32_t camera_moves, camera_static;
  float camera_space_motion[16], camera_space_motion_inverse[16];
  std::int32_t transform_ids;
  std::int32_t scheduled, cached;
  std::int32_t phenomenon_geometry;
};

/// The calling thread's session frame context (made with the session, or on
/// first use).
SceneFrameContext* scene_frame_context();
/// The session hooks: a new frame context for a session with state item
/// `state_item`, and its end.
void* scene_frame_context_create(Tag state_item);
void scene_frame_context_delete(void* frame);

/// Fills and empties the scene layer's hooks for the cache, the session's
/// shader state and its frame context (run by the shader module's start and stop).
void scene_cache_install_hooks();
void scene_cache_remove_hooks();

// ---- the result cache ----

void scene_cache_begin_frame(SceneFrameContext* frame);
/// 1 when `tag` was met before in this preprocessing; else remembers it.
int scene_cache_seen(SceneResultCache* cache, Tag tag);
/// The result kept for `tag` (moved from the previous to the current table), or 0.
Tag scene_cache_lookup(SceneResultCache* cache, Tag tag);
/// Enters a result; `scope` (copied) replaces `code` when given. Result: 0
/// when the key already has a current entry with a result, else 1.
int scene_cache_insert(SceneResultCache* cache, int owned, Tag key, Tag result, int code, const char* scope);
void scene_cache_end_frame(SceneResultCache* cache);
/// Releases every entry of the owned table, or of the previous table.
void scene_cache_release_all(SceneResultCache* cache, int owned);
/// Drops the cached result of object `tag`. Result: 1 when one was dropped.
int scene_cache_drop_object(SceneResultCache* cache, int owned, Tag tag);

/// Unlinks `leaf` from the list that starts at `*head` / puts it at its head.
void scene_unlink_leaf(Tag* head, Tag leaf);
void scene_push_leaf(Tag* head, Tag leaf);
/// Offers an object leaf to job splitting: an object split before, or now,
/// is replaced by one leaf per piece and the leaf deleted. Result: 1 when
/// the leaf was replaced.
int scene_split_leaf(SceneRenderCall* call, Tag leaf, Tag object, const SceneOptions* options);

/// Pass 3: the box list of every geometry leaf.
void scene_schedule_leaf_boxes(SceneRenderCall* call, ScenePreprocessState* pre, const SceneOptions* options);
/// The result of a geometry shader in the DAG (cached while unchanged).
Tag scene_instance_geoshader(SceneRenderCall* call, Tag instance, Tag shader);
/// A group of the results of an object's material geometry shaders, or 0.
Tag scene_material_geoshaders(SceneRenderCall* call, Tag material, std::int32_t material_array_size, Tag object);
