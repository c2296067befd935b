#include <gtest/gtest.h>

#include "engine/scene/api_fixture.h"
#include "scene/scncall1.h"
#include "scene/zt_phen.h"

namespace {

using GeoshaderResult = ApiFixture;

std::vector<Tag> kids(Tag group) {
  auto* g = static_cast<SceneGroup*>(zt_db_access(group));
  std::vector<Tag> out(scene_group_kids(g), scene_group_kids(g) + g->kid_count);
  zt_db_unpin(group);
  return out;
}

Tag item_of(Tag instance) {
  auto* i = static_cast<SceneInstance*>(zt_db_access(instance));
  const Tag item = i->item;
  zt_db_unpin(instance);
  return item;
}

TEST_F(GeoshaderResult, ResultsGatherIntoOneGroupOfInstances) {
  const Tag a = make_object("a"), b = make_object("b");
  zt_api_scope_begin(S("gs"));
  Tag result = 0;
  EXPECT_EQ(zt_geoshader_add_result(&result, 0), 0);
  EXPECT_EQ(zt_geoshader_add_result(nullptr, a), 0);
  ASSERT_EQ(zt_geoshader_add_result(&result, a), 1);
  ASSERT_EQ(zt_geoshader_add_result(&result, b), 1);
  ASSERT_EQ(zt_db_type(result), SCENE_GROUP);
  const auto members = kids(result);
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(item_of(members[0]), a);
  EXPECT_EQ(item_of(members[1]), b);
  ASSERT_NE(zt_api_tag_lookup(result), nullptr) << "the group gets an automatic name in the scope";
  EXPECT_STREQ(zt_api_tag_lookup(result), "gs::0");
  zt_api_scope_end();

  Tag group = 0;
  zt_scene_create(&group, SCENE_GROUP, 0, 0);
  zt_scene_edit_end(group);
  Tag first_group = 0;
  zt_geoshader_add_result(&first_group, group);
  EXPECT_EQ(first_group, group);

  Tag wrapped = a;
  Tag instance = 0;
  zt_scene_create(&instance, SCENE_INSTANCE, 0);
  zt_scene_edit_end(instance);
  zt_scene_link(instance, b, 0);
  ASSERT_EQ(zt_geoshader_add_result(&wrapped, instance), 1);
  ASSERT_EQ(zt_db_type(wrapped), SCENE_GROUP);
  const auto both = kids(wrapped);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(item_of(both[0]), a) << "the object result is wrapped";
  EXPECT_EQ(both[1], instance) << "an instance is added as it is";
  EXPECT_EQ(zt_par_nthreads(), 65);
}

}  // namespace
