/*
 * Feeds hand-made statistics to the report function and checks the captured message numbers and
 * texts. The fixture creates an object with a displacement limit of 0.5 and an instance of it, and
 * hooks the tag lookup so that the object is called "ball". One test covers the info line and the
 * triangle count that triggers it, the other the warnings for clipped displacement.
 */
#include <gtest/gtest.h>

#include "engine/gap/gap_scene_fixture.h"
#include "gap/geozt.h"
#include "runtime/msg.h"
#include "scene/dbutil.h"
#include "scene/scncall1.h"
#include "scene/scnelem.h"
#include "scene/scnhooks.h"

namespace {

constexpr int kGapWarning = 92000;
// Kept outside the fixture because the lookup hook is a plain function pointer and cannot carry a
// fixture pointer.
Tag named_object = 0;

const char* Lookup(Tag tag) { return tag == named_object ? "ball" : nullptr; }

class StatsReportTest : public GapSceneFixture {
 protected:
  void SetUp() override {
    GapSceneFixture::SetUp();
    auto* object = static_cast<SceneObject*>(zt_db_create(&object_, SCENE_OBJECT, sizeof(SceneObject)));
    object->max_displace = 0.5f;
    // The new element is pinned while its fields are written; each create is paired with an unpin.
    zt_db_unpin(object_);
    auto* instance = static_cast<SceneInstance*>(zt_db_create(&instance_, SCENE_INSTANCE, sizeof(SceneInstance)));
    instance->item = object_;
    zt_db_unpin(instance_);
    named_object = object_;
    // The hook table outlives the test, so the old lookup is kept and put back in TearDown.
    saved_ = scene_hooks().tag_lookup;
    scene_hooks().tag_lookup = Lookup;
    zt_set_subverbosity(MOD_GEOZT, MSGCAT_DEFAULT);
  }
  void TearDown() override {
    scene_hooks().tag_lookup = saved_;
    GapSceneFixture::TearDown();
  }
  Tag object_ = 0, instance_ = 0;
  const char* (*saved_)(Tag) = nullptr;
};

TEST_F(StatsReportTest, LargeResultsAreReportedWithTheirFirstKind) {
  struct Case {
    std::uint32_t triangles, polygons, surfaces;
    int job;
    const char* text;  // null: no info line
  };
  // By default the line appears from 100000 triangles on. Polygons win over surfaces when both are
  // present, a job of -1 drops the brackets, and a job without a kind leaves a trailing space.
  const Case cases[] = {
      {99999, 0, 0, -1, nullptr},
      {100000, 0, 0, -1, "100000 tris in 0.0 ms from ball"},
      {100000, 3, 2, -1, "100000 tris in 0.0 ms from ball with 3 polygons"},
      {100001, 0, 1, 4, "100001 tris in 0.0 ms of ball [4] with 1 free-form surface"},
      {200000, 0, 0, 2, "200000 tris in 0.0 ms from ball [2] "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.triangles);
    TessStatistics s{};
    s.triangles = c.triangles;
    s.polygons = c.polygons;
    s.freeform_surfaces = c.surfaces;
    MessageCapture capture;
    // A largest displacement of 0 under a limit of 1 keeps the clipping warning out of the
    // capture.
    geozt_stats_report(&s, instance_, c.job, 1, 0);
    if (c.text == nullptr) {
      EXPECT_TRUE(capture.messages().empty());
    } else {
      ASSERT_EQ(capture.at(MSG_INFO).size(), 1u);
      EXPECT_EQ(capture.at(MSG_INFO)[0].text, c.text);
    }
  }
  // With the tessellation category on, even one triangle is reported. Instance 0 gives no name, so
  // the text ends after "from ".
  zt_set_subverbosity(MOD_GEOZT, MSGCAT_DEFAULT | MSGCAT_TESSELLATE);
  TessStatistics one{};
  one.triangles = 1;
  MessageCapture capture;
  geozt_stats_report(&one, 0, -1, 1, 0);
  ASSERT_EQ(capture.at(MSG_INFO).size(), 1u);
  EXPECT_EQ(capture.at(MSG_INFO)[0].text, "1 tri  in 0.0 ms from ");
}

TEST_F(StatsReportTest, ClippedDisplacementWarnsWithOrWithoutAName) {
  struct Case {
    Tag instance;
    int job;
    float max_displace, largest;
    int warning;  // 0: none
  };
  // A limit of 0 falls back on the object's own 0.5. The warning number depends on whether there
  // is an instance and a job; the last case exceeds the limit by only 0.000005, which is
  // tolerated.
  const Case cases[] = {
      {instance_, -1, 0, 0.6f, 23}, {instance_, 3, 0, 0.6f, 25}, {0, -1, 0.5f, 0.6f, 24},
      {0, 3, 0.5f, 0.6f, 26},       {instance_, -1, 0.5f, 0.500005f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    TessStatistics s{};
    MessageCapture capture;
    geozt_stats_report(&s, c.instance, c.job, c.max_displace, c.largest);
    if (c.warning == 0) {
      EXPECT_TRUE(capture.messages().empty());
    } else {
      EXPECT_TRUE(capture.has(MSG_WARNING, kGapWarning + c.warning));
    }
  }
  TessStatistics s{};
  MessageCapture capture;
  geozt_stats_report(&s, instance_, -1, 0, 0.6f);
  ASSERT_EQ(capture.at(MSG_WARNING).size(), 1u);
  EXPECT_EQ(capture.at(MSG_WARNING)[0].text,
            "object ball: displacement shader returned values up to 0.6, clipped to max displace 0.5");
}

}  // namespace
