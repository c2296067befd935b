// Test support of merge groups: instances, merge-group elements with their
// members and input connections, and their tessellation.
#pragma once

#include <cstring>
#include <vector>

#include "engine/gap/gap_scene_fixture.h"
#include "gap/gapad.h"
#include "gap/gapte.h"
#include "scene/scnelem.h"

/// An instance of `item`. Result: its tag.
inline Tag instance_of(Tag item) {
  SceneInstance instance{};
  instance.item = item;
  return make_item<SceneInstance>(SCENE_INSTANCE, {instance});
}

/// A merge group of `kids` with merge distance `epsilon` and `connections`,
/// and its instance. Result: the instance; out `group_tag`: the group.
inline Tag merge_group(double epsilon, const std::vector<Tag>& kids,
                       const std::vector<FaceConnection>& connections = {}, Tag* group_tag = nullptr) {
  const std::size_t capacity = (kids.size() + 1) / 2 * 2;
  std::vector<std::uint8_t> bytes(sizeof(SceneGroup) + capacity * sizeof(Tag) +
                                  connections.size() * sizeof(FaceConnection));
  SceneGroup head{};
  head.merge_epsilon = epsilon;
  head.merge = 1;
  head.kid_capacity = static_cast<std::int32_t>(capacity);
  head.kid_count = static_cast<std::int32_t>(kids.size());
  head.connection_capacity = head.connection_count = static_cast<std::int32_t>(connections.size());
  std::memcpy(bytes.data(), &head, sizeof head);
  std::memcpy(bytes.data() + sizeof head, kids.data(), kids.size() * sizeof(Tag));
  if (!connections.empty())
    std::memcpy(bytes.data() + sizeof head + capacity * sizeof(Tag), connections.data(),
                connections.size() * sizeof(FaceConnection));
  const Tag group = make_item<std::uint8_t>(SCENE_GROUP, bytes);
  if (group_tag != nullptr) *group_tag = group;
  return instance_of(group);
}

/// Tessellates the merge group of `instance`, appending its boxes to
/// `results` (Tag elements).
inline void tessellate_merge_group(Tag instance, VarArray* results) {
  auto* record = static_cast<const SceneInstance*>(zt_db_access(instance));
  const auto* group = static_cast<const SceneGroup*>(zt_db_access(record->item));
  TessStatistics stats{};
  gapte_tessellate_merge_group(instance, group, &stats, results);
  zt_db_unpin(record->item);
  zt_db_unpin(instance);
}
