/*
 * Holds the single table, built empty on the first call.
 */
#include "scene/gaphooks.h"

SceneGapHooks& scene_gap_hooks() {
  static SceneGapHooks hooks{};
  return hooks;
}
