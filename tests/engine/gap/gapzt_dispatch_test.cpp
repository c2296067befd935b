/*
 * Sends instances of different object kinds and item types through tessellation and checks what
 * comes back: a tag for kinds that yield a box, or zero with a specific message for those that do
 * not. The helpers store nearly empty records, so the kind or the item type alone decides the path
 * taken. A second group checks that splitting an object for jobs declines kinds it cannot divide
 * and clears both output tags.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/gap/gap_scene_fixture.h"
#include "gap/gapzt.h"
#include "scene/dbutil.h"
#include "scene/scnbox.h"

namespace {

constexpr int kGapError = 91000;
constexpr int kGapWarning = 92000;

class DispatchTest : public GapSceneFixture {
 protected:
  void SetUp() override {
    GapSceneFixture::SetUp();
    geoev_init_binomials();
  }
  static Tag InstanceOf(Tag item) {
    SceneInstance instance{};
    instance.item = item;
    return make_item<SceneInstance>(SCENE_INSTANCE, {instance});
  }
  // The remaining fields stay zero, so such an object can only test the choice by kind and not any
  // geometry.
  static Tag ObjectOfKind(int kind) {
    SceneObject object{};
    object.kind = kind;
    return make_item<SceneObject>(SCENE_OBJECT, {object});
  }
};

TEST_F(DispatchTest, KindsAndItemTypesWithoutATessellation) {
  SceneGroup group{};
  const struct {
    Tag item;
    int level, number;
    const char* text;
  } cases[] = {
      {ObjectOfKind(5), MSG_WARNING, kGapWarning + 1, "algebraic surfaces not implemented yet"},
      {ObjectOfKind(7), MSG_WARNING, kGapWarning + 7, "invalid object type"},
      {make_item<SceneGroup>(SCENE_GROUP, {group}), MSG_ERROR, kGapError + 5, "group received is not a merge_group"},
      {make_item<int>(SCENE_TAG, {1}), MSG_ERROR, kGapError + 6, "invalid tag type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Tag instance = InstanceOf(c.item);
    // Counted after the instance is stored and compared after the call, so a path that gives up
    // early must still return its pin.
    const std::uint32_t pins = pin_count(instance);
    MessageCapture capture;
    TessStatistics stats{};
    EXPECT_EQ(gapzt_tessellate_item(instance, &stats, 0, 0), 0u);
    EXPECT_TRUE(capture.has(c.level, c.number));
    EXPECT_TRUE(capture.contains(c.text));
    EXPECT_EQ(pin_count(instance), pins);
  }
}

TEST_F(DispatchTest, BoxObjectsHandTheirStoredBoxAndSpaceCurvesGiveALineBox) {
  SceneObject boxes{};
  boxes.kind = OBJECT_BOXES;
  boxes.boxes.box = make_item<int>(SCENE_TAG, {7});
  const Tag box_object = make_item<SceneObject>(SCENE_OBJECT, {boxes});
  TessStatistics stats{};
  // The result is the stored tag itself and not a copy, so the returned item is shared with the
  // object.
  EXPECT_EQ(gapzt_tessellate_item(InstanceOf(box_object), &stats, 0, 0), boxes.boxes.box);

  const Tag curves = make_straight_line_object();
  const Tag result = gapzt_tessellate_item(InstanceOf(curves), &stats, 0, 0);
  ASSERT_NE(result, 0u);
  EXPECT_EQ(zt_db_type(result), SCENE_LINEBOX);
  const auto* linebox = static_cast<const SceneLineBox*>(zt_db_access(result));
  EXPECT_EQ(linebox->count_a, 3);  // t 0, 0.5 and 1
  EXPECT_EQ(linebox->spacecurves, 1);
  zt_db_unpin(result);
  // The statistics are shared by both calls, so a count of 1 also shows that the box object added
  // no space curves.
  EXPECT_EQ(stats.spacecurves, 1u);
}

}  // namespace

namespace {

class SplitTest : public GapSceneFixture {};

TEST_F(SplitTest, ObjectsWithoutDivisibleItemsAreNotSplit) {
  const struct {
    int kind, number;
    // Kinds 2, 3, 4 and 6 have warnings of their own, while 7 and -1 share the fallback. Kind 2,
    // for example, must report 92000 + 128 = 92128.
    const char* text;
  } cases[] = {{2, 128, "splitting boxes not supported"},
               {3, 126, "splitting spacecurves not supported"},
               {4, 127, "splitting subdivision surfaces not supported"},
               {6, 129, "splitting placeholder object not supported"},
               {7, 130, "invalid object type"},
               {-1, 130, "invalid object type"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SceneObject object{};
    object.kind = c.kind;
    // The tags start out nonzero so that the zeros expected below prove that the call wrote them.
    Tag a = 5, b = 6;
    MessageCapture capture;
    SplitObjectForJobs(&object, 0, &a, &b);
    EXPECT_TRUE(capture.has(MSG_WARNING, 92000 + c.number));
    EXPECT_TRUE(capture.contains(c.text));
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 0u);
  }
}

}  // namespace
