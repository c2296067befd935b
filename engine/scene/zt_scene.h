// Scene preprocessing: the scene graph becomes flat lists of leaf instances
// (one per path from the root to an object, merge group, box, camera or
// light), each geometry leaf with its box-list job; and the immediate
// tessellation of a subgraph.
#pragma once

#include <cstdint>

#include "scene/dbutil.h"

/// What a caller hands to preprocessing and receives back.
struct SceneRenderCall {
  Tag root;                         ///< the root instance group
  Tag camera_instance;              ///< an instance of a camera
  Tag options;
  char render_space;                ///< the options' space, 'o' object space
  char object_space;                ///< the space the geometry is in; callers copy render_space
  std::int32_t keep_results;        ///< 0: postprocess drops every cached result too
  std::int32_t clear_change_marks;  ///< nonzero: consumed change marks are cleared
  double frame_time;
  std::int32_t light_leaves;        ///< out: light leaf count
  std::int32_t geometry_leaves;     ///< out: geometry leaf count
  std::int32_t boxes;               ///< out: leaves with boxes (immediate tessellation)
  Tag light_list;                   ///< out: first light leaf
  Tag geometry_list;                ///< out: first geometry leaf (last visited first)
  Tag camera_leaf;                  ///< out: the instance used as camera
  std::uint32_t texture_max;        ///< out: most texture spaces of any leaf's object
};

/// Builds the leaf lists and schedules the box lists. Result: 1, or 0 (a
/// message says why); leaves built so far are released by postprocess.
int zt_scene_preprocess(SceneRenderCall* call);
/// Releases what preprocessing built. Result: the database statistics'
/// result when the RC sub-verbosity has bit 0x100, else that sub-verbosity.
int zt_scene_postprocess(SceneRenderCall* call);
/// Tessellates the subgraph at `call->root` now, on this thread; each
/// geometry leaf gets its nbox as box list. Result: whether any box resulted.
int zt_scene_tesselate(SceneRenderCall* call, void* argument);
