// What the scene layer asks of the scene API and the shader layer above it,
// in one table. Each module fills its entries when it is installed; an empty
// entry does nothing (names then print as "tag %#x" or "-").
#pragma once

#include "scene/dbutil.h"

struct SceneHooks {
  /// Shader layer: takes function `tag` out of / puts it back into its function table.
  void (*function_deleted)(Tag tag);
  void (*function_defined)(Tag tag);
  /// Scene cache: drops the cached tessellation results of object `tag`.
  void (*cache_drop_object)(Tag tag);
  /// Scene API: the element's name, null when it has none.
  const char* (*tag_lookup)(Tag tag);
  /// Session area: makes the shader-call state item (result its tag, 0 none)
  /// and the session's tessellation-result cache; destroys that cache.
  Tag (*session_state_create)();
  void* (*session_cache_create)(Tag state_item);
  void (*session_cache_delete)(void* cache);
};

/// The process-wide table; all entries null until their modules install them.
SceneHooks& scene_hooks();

/// The element's scene-API name, or null.
const char* scene_tag_name(Tag tag);
