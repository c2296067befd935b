#include <gtest/gtest.h>

#include <vector>

#include "engine/gap/gap_scene_fixture.h"
#include "gap/gapzt.h"
#include "scene/dbutil.h"
#include "scene/scncall1.h"

namespace {

class ObjectJobsTest : public GapSceneFixture {
 protected:
  void SetUp() override { GapSceneFixture::SetUp(); }
  static Tag InstanceOf(Tag item, Tag material) {
    SceneInstance instance{};
    instance.item = item;
    instance.material = material;
    return make_item<SceneInstance>(SCENE_INSTANCE, {instance});
  }
  static SceneObject Object(int kind, float max_displace) {
    SceneObject object{};
    object.kind = kind;
    object.max_displace = max_displace;
    const float box[6] = {0, 0, 0, 1, 2, 3};
    std::copy(box, box + 3, object.bbox_min);
    std::copy(box + 3, box + 6, object.bbox_max);
    object.motion_max[0] = 4;
    return object;
  }
};

TEST_F(ObjectJobsTest, TheWholeObjectRegionIsWidenedOnlyWhenDisplaced) {
  SceneMaterial material{};
  material.displacement = make_item<SceneFunction>(SCENE_FUNC, {SceneFunction{}});
  const Tag displacing = make_item<SceneMaterial>(SCENE_MATERIAL, {material});
  const struct {
    float options_displace, object_displace;
    bool displaced;
    float margin;
  } cases[] = {{0, 0.5f, true, 0.5f}, {0, 0.5f, false, 0}, {2, 0.5f, true, 2}, {0, 0, true, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.margin);
    SceneObject object = Object(OBJECT_POLYGONS, k.object_displace);
    Tag object_tag = make_item<SceneObject>(SCENE_OBJECT, {object});
    GapContext* c = gapzt_context();
    c->instance_tag = InstanceOf(object_tag, k.displaced ? displacing : 0);
    c->options.max_displace = k.options_displace;
    c->render_kinds = 6;
    VarArray regions;
    geozt_vararray_init(&regions, sizeof(JobRegion));
    gapzt_add_object_region(&regions, &object, c);
    ASSERT_EQ(regions.num, 1u);
    const JobRegion& r = *geozt_vararray_at<JobRegion>(&regions, 0);
    float m = k.margin;
    EXPECT_EQ(std::vector<float>(r.box, r.box + 6), (std::vector<float>{-m, -m, -m, 1 + m, 2 + m, 3 + m}));
    EXPECT_EQ(r.motion[3], 4);  // the motion box is not widened
    EXPECT_EQ(r.whole_object, 1);
    EXPECT_EQ(r.item, 0u);
    EXPECT_EQ(r.render_kinds, 6);
    geozt_vararray_free(&regions);
  }
}

TEST_F(ObjectJobsTest, AnObjectOfOneRegionOrNoneGetsNoSplitObject) {
  for (int kind : {OBJECT_POLYGONS, OBJECT_FACES, OBJECT_BOXES, OBJECT_SUBDIV, OBJECT_SPACECURVES}) {
    SCOPED_TRACE(kind);
    SceneObject object = Object(kind, 0);
    Tag object_tag = make_item<SceneObject>(SCENE_OBJECT, {object});
    gapzt_context()->instance_tag = InstanceOf(object_tag, 0);
    MessageCapture capture;
    EXPECT_EQ(gapzt_create_object_jobs(&object, SCENE_OBJECT, 0), 0u);
    EXPECT_TRUE(capture.messages().empty());
  }
  SceneGroup group{};
  group.merge = 1;
  EXPECT_EQ(gapzt_create_object_jobs(&group, SCENE_GROUP, 0), 0u);
  EXPECT_EQ(gapzt_create_object_jobs(&group, SCENE_CAMERA, 0), 0u);
}

}  // namespace
