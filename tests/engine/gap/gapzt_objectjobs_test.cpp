/*
 * Checks how an object becomes regions and jobs, what happens to a subdivision box that gets no
 * displacement, and when box triangles are reordered by material. A test stores objects, materials
 * and instances as scene items and hands their tags to the gapzt call. Much of the input travels
 * through the shared gapzt_context(): the instance tag, the render kinds and the options have to
 * be set there before the call that reads them.
 */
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
  // A material of 0 makes an instance without a material, which the tests use as the undisplaced
  // case.
  static Tag InstanceOf(Tag item, Tag material) {
    SceneInstance instance{};
    instance.item = item;
    instance.material = material;
    return make_item<SceneInstance>(SCENE_INSTANCE, {instance});
  }
  // The sides 1, 2 and 3 differ so that swapped axes would show, and the motion maximum of 4 lies
  // outside the box, so the two boxes can't be confused.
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
  // A non-zero displacement in the options replaces the object's own: 2 against 0.5 gives a margin
  // of 2, while 0 against 0.5 gives 0.5. Without a displacing material the margin stays 0 whatever
  // the object says.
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
    // The region call gets no instance argument; whether the object is displaced is decided
    // through this tag, so it must be set first.
    c->instance_tag = InstanceOf(object_tag, k.displaced ? displacing : 0);
    c->options.max_displace = k.options_displace;
    c->render_kinds = 6;
    VarArray regions;
    geozt_vararray_init(&regions, sizeof(JobRegion));
    gapzt_add_object_region(&regions, &object, c);
    ASSERT_EQ(regions.num, 1u);
    const JobRegion& r = *geozt_vararray_at<JobRegion>(&regions, 0);
    float m = k.margin;
    // The margin is taken off the minimum and added to the maximum: 2 turns (0,0,0)-(1,2,3) into
    // (-2,-2,-2)-(3,4,5). For a margin of 0 the minimum is -0.0f, which compares equal to 0.
    EXPECT_EQ(std::vector<float>(r.box, r.box + 6), (std::vector<float>{-m, -m, -m, 1 + m, 2 + m, 3 + m}));
    EXPECT_EQ(r.motion[3], 4);  // the motion box is not widened
    EXPECT_EQ(r.whole_object, 1);
    EXPECT_EQ(r.item, 0u);
    EXPECT_EQ(r.render_kinds, 6);
    geozt_vararray_free(&regions);
  }
}

// A return of 0 means that no split object was made. This is a normal outcome, so the capture must
// stay empty for these kinds.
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
  // The pointer still leads to the group while the type says camera; that type too must yield 0.
  EXPECT_EQ(gapzt_create_object_jobs(&group, SCENE_CAMERA, 0), 0u);
}

}  // namespace

namespace {

TEST_F(ObjectJobsTest, AnUndisplacedSubdivisionBoxIsKeptWithWarning18) {
  NBoxVertexInfo info{};
  info.line_size = 3;
  Tag box = 0;
  zt_scene_create(&box, SCENE_NBOX, reinterpret_cast<SceneArg>(&info), 0, 7, 2, 0, 1, 1, 2);
  zt_scene_edit_end(box);
  std::vector<ApproxRecord> surface(4);  // surface and displacement records, then the rest of the record
  // Index 1 is the displacement record, so the approximation asks for displacement although the
  // box can't be given any.
  surface[1].style = 4;
  surface[1].method = 2;
  surface[1].constants[0] = 0.5f;
  SceneObject object{};
  object.kind = OBJECT_SUBDIV;
  object.subdiv.surfaces = 1;
  // Two levels of tags: the object refers to a tag list, whose single entry refers to the four
  // approximation records.
  object.subdiv.surface_list = make_item<Tag>(SCENE_TAG, {make_item<ApproxRecord>(SCENE_SUBDIVSURF, surface)});
  Tag object_tag = make_item<SceneObject>(SCENE_OBJECT, {object});
  SceneMaterial material{};
  material.displacement = make_item<SceneFunction>(SCENE_FUNC, {SceneFunction{}});
  Tag instance = InstanceOf(object_tag, make_item<SceneMaterial>(SCENE_MATERIAL, {material}));
  GapContext* c = gapzt_context();
  c->instance_tag = instance;
  TessStatistics stats{};
  for (int index : {0, 1}) {  // no displacement road yet; surface 1 does not exist
    MessageCapture capture;
    // Returning the same tag means the caller goes on with the original box, which must also keep
    // its type.
    EXPECT_EQ(gapzt_displace_subdiv_surface(box, 0, index, instance, &stats), box);
    EXPECT_TRUE(capture.has(MSG_WARNING, 92018));
    EXPECT_EQ(zt_db_type(box), SCENE_NBOX);
    // The call must leave the context's instance as it found it and give back its pins on the
    // object, on this early way out too.
    EXPECT_EQ(c->instance_tag, instance);
    EXPECT_EQ(pin_count(object_tag), 0u);
  }
}

}  // namespace

namespace {

TEST_F(ObjectJobsTest, BoxTrianglesAreSortedByMaterialWhenTheOptionsAsk) {
  BoxSpec spec{};
  spec.sizes = {3, 3, 0, 0, 0, 0, 0, 0};
  spec.layout.line_size = 1;
  spec.vectors = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  spec.lines = {0, 1, 2};
  // Four words per triangle: three vertex lines, then the material. The unsorted material order is
  // therefore 3, 1, 2.
  spec.triangles = {0, 1, 2, 3, 0, 2, 1, 1, 1, 2, 0, 2};
  // Option value 2 sorts on its own, while value 1 needs the instance's flag as well. Strip output
  // or a face object keeps the order in spite of the flags.
  const struct {
    std::uint8_t options_flags, instance_flag, strips;
    int kind;
    std::vector<std::int32_t> materials;
  } cases[] = {
      {2, 0, 0, OBJECT_POLYGONS, {1, 2, 3}}, {1, 1, 0, OBJECT_BOXES, {1, 2, 3}},
      {1, 0, 0, OBJECT_POLYGONS, {3, 1, 2}},  // neither bit 2 nor the instance's own flag
      {2, 0, 1, OBJECT_POLYGONS, {3, 1, 2}},  // strips keep their order
      {2, 0, 0, OBJECT_FACES, {3, 1, 2}},    {0, 1, 0, OBJECT_POLYGONS, {3, 1, 2}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.kind);
    Tag box = make_box(spec);
    SceneInstance instance{};
    // The kind is read through the instance's object, not from the box, so the same box serves for
    // all the cases.
    instance.item = make_item<SceneObject>(SCENE_OBJECT, {Object(k.kind, 0)});
    instance.triangle_sort = k.instance_flag;
    Tag instance_tag = make_item<SceneInstance>(SCENE_INSTANCE, {instance});
    GapContext* c = gapzt_context();
    c->options.triangle_sort = k.options_flags;
    c->options.strips = k.strips;
    gapzt_sort_box_triangles(instance_tag, box);
    auto* record = static_cast<SceneBox*>(zt_db_access(box));
    const auto* triangles = static_cast<const SceneBoxTriangle*>(box_primitives(record));
    // The materials are copied out while the box is pinned, as the triangle pointer must not be
    // used after the unpin.
    std::vector<std::int32_t> materials;
    for (int t = 0; t < 3; ++t) materials.push_back(triangles[t].material);
    zt_db_unpin(box);
    EXPECT_EQ(materials, k.materials);
  }
}

}  // namespace
