// Test support of the bridge's test programs: the kids of a group element,
// read back from the scene database (on the engine's thread).
#pragma once

#include <vector>

#include "scene/dbutil.h"
#include "scene/scncall1.h"
#include "scene/scnelem.h"

namespace bridgetest {

/// The kids of group `tag` in order; empty when `tag` is no group.
inline std::vector<Tag> GroupKids(Tag tag) {
  if (!tag || zt_db_type(tag) != SCENE_GROUP) return {};
  const auto* group = static_cast<const SceneGroup*>(zt_db_access(tag));
  const auto* kids = reinterpret_cast<const Tag*>(group + 1);
  std::vector<Tag> out(kids, kids + group->kid_count);
  zt_db_unpin(tag);
  return out;
}

}  // namespace bridgetest
