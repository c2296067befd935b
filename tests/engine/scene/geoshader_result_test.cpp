/*
 * Checks how the results of a geometry shader are gathered and which objects it may approximate
 * itself. In the first test one result tag is passed through repeated additions and changes on the
 * way, from nothing or a bare object to a group. The second test makes an object of each listed
 * kind, links an instance to it and tries to open an approximation context, which has to be ended
 * again when one is given.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/scene/api_fixture.h"
#include "runtime/msg.h"
#include "scene/scncall1.h"
#include "scene/zt_phen.h"

namespace {

using GeoshaderResult = ApiFixture;

// Copies the tags out before unpinning, since the pointer into the group is only good while the
// group is pinned.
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
  // A zero tag or a null result pointer is refused with 0 and leaves nothing to clean up, so the
  // additions below start from an empty result.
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

  // A group added to an empty result becomes the result itself, with no second group around it.
  Tag group = 0;
  zt_scene_create(&group, SCENE_GROUP, 0, 0);
  zt_scene_edit_end(group);
  Tag first_group = 0;
  zt_geoshader_add_result(&first_group, group);
  EXPECT_EQ(first_group, group);

  // This result starts as a bare object, so the addition has to build a group first and put the
  // object in it ahead of the new instance.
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

namespace {

// A geometry shader's own approximation refuses what it cannot serve.
TEST_F(GeoshaderResult, ApproximationContextsTellWhichObjectsTheyServe) {
  MessageCapture capture;
  // One object kind, whether a context is expected for it, and the error code of a refusal, with 0
  // for none.
  struct Case {
    int kind;
    bool context;
    int error;
  } cases[] = {{OBJECT_POLYGONS, true, 0},     {OBJECT_FACES, false, 90}, {OBJECT_SPACECURVES, false, 91},
               {OBJECT_BOXES, false, 92},       {OBJECT_PLACEHOLDER, true, 0}};
  ShaderState state{};
  for (const Case& c : cases) {
    Tag object = 0;
    auto* o = static_cast<SceneObject*>(zt_scene_create(&object, SCENE_OBJECT));
    o->kind = c.kind;
    if (c.kind == OBJECT_PLACEHOLDER) {
      // Cleared before the object is set, as the other order would wipe the tag. The placeholder
      // then gets a context because the object it names is a polygon object.
      std::memset(&o->placeholder, 0, sizeof o->placeholder);
      o->placeholder.object = make_object("stood_for");  // a polygon object
    }
    zt_scene_edit_end(object);
    Tag instance = 0;
    zt_scene_create(&instance, SCENE_INSTANCE, 0);
    zt_scene_edit_end(instance);
    zt_scene_link(instance, object, 0);
    // Without this, a message from an earlier case could satisfy the checks of this one.
    capture.clear();
    GeoApproxContext* context = zt_geoshader_approximate_object_begin(&state, instance);
    EXPECT_EQ(context != nullptr, c.context) << c.kind;
    EXPECT_EQ(c.error == 0 || capture.has_code(MSG_ERROR, c.error), true) << c.kind;
    if (!context) continue;
    const double uv[2] = {0.5, 0.5};
    double point[3];
    // Only the point is asked for; the other outputs stay null.
    GeoSurfaceEval out{point, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(zt_geoshader_eval_surface(&out, context, 0, uv), 0);
    EXPECT_TRUE(capture.contains("evaluation of object type 0 not implemented"));
    GeoAdjacency adjacency;
    EXPECT_EQ(zt_geoshader_get_adjacency(context, 0.1, &adjacency), 0);
    EXPECT_TRUE(capture.contains("face object expected"));
    EXPECT_EQ(zt_geoshader_approximate_object_end(context), 1);
  }
}

}  // namespace
