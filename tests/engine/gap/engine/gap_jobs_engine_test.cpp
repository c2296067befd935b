// Tessellation jobs inside the started engine: the rereference job hands a
// box object's stored box through and its release balances every pin.
#include <gtest/gtest.h>

#include "engine/support/engine_fixture.h"
#include "gap/gapzt.h"
#include "runtime/threadstate.h"
#include "scene/dbutil.h"
#include "scene/scnbox.h"
#include "scene/scncall1.h"
#include "scene/scnelem.h"
#include "runtime/jobqueue.h"

#include <vector>

namespace {

std::uint32_t Pins(Tag tag) { return trans_thread_state()->pin_counters[db_entry_address(tag)->pin_index]; }

class GapEngine : public EngineFixture {
 protected:
  static void SetUpTestSuite() { Install({scene_install_lib_hooks, gapzt_install_lib_hooks}); }
};

TEST_F(GapEngine, ABoxObjectsResultIsItsStoredBoxAndItsReleaseBalancesThePins) {
  RunOnEngine([] {
    NBoxVertexInfo info{};
    info.line_size = 3;
    Tag box = 0;
    zt_scene_create(&box, SCENE_NBOX, reinterpret_cast<SceneArg>(&info), 0, 7, 2, 0, 1, 1, 2);
    zt_db_unpin(box);
    Tag object_tag = 0;
    auto* object = static_cast<SceneObject*>(zt_db_create(&object_tag, SCENE_OBJECT, sizeof(SceneObject)));
    object->kind = OBJECT_BOXES;
    object->boxes.box = box;
    object->bbox_max[0] = 2;
    zt_db_unpin(object_tag);
    const std::uint32_t box_pins = Pins(box), object_pins = Pins(object_tag);

    const Tag job = gapzt_create_rereference_job(object_tag);
    ASSERT_NE(job, 0u);
    MessageCapture capture;
    const void* result = zt_db_access(job);
    const void* stored = zt_db_access(box);
    EXPECT_EQ(result, stored);
    EXPECT_EQ(static_cast<const SceneNBox*>(stored)->bbox[3], 2.0f);
    zt_db_unpin(box);
    zt_db_unpin(job);
    zt_db_delete(job);
    EXPECT_EQ(Pins(box), box_pins);
    EXPECT_EQ(Pins(object_tag), object_pins);
    EXPECT_FALSE(capture.contains("attempt to unpin null tag"));
    EXPECT_TRUE(capture.at(MSG_ERROR).empty());
  });
}

JobRegion Region(Tag item, std::uint8_t mask, float x) {
  JobRegion r{};
  r.item = item;
  r.render_kinds = mask;
  r.box[0] = x, r.box[3] = x + 1;
  r.box[4] = r.box[5] = 1;
  r.motion[3] = 9;
  return r;
}

Tag Piece() {
  Tag tag = 0;
  zt_db_create(&tag, SCENE_TAG, 4);
  zt_db_unpin(tag);
  return tag;
}

TEST_F(GapEngine, RegionsBecomeBoxJobsNumberedWithTheirSameMaskCounts) {
  RunOnEngine([] {
    GapContext context{};
    context.instance_tag = 0x77;
    VarArray regions;
    geozt_vararray_init(&regions, sizeof(JobRegion));
    geozt_vararray_reserve(&regions, 4);
    const JobRegion list[4] = {Region(Piece(), 31, 0), Region(0, 31, 5), Region(Piece(), 31, 1),
                               Region(Piece(), 4, 2)};
    for (const JobRegion& r : list) *geozt_vararray_at<JobRegion>(&regions, regions.num++) = r;
    const float motion[6] = {0, 0, 0, 0, 0, 0};
    std::uint32_t counters[kRenderKindMasks] = {};
    Tag split_tag = 0;
    ASSERT_EQ(gapzt_build_split_object(&split_tag, counters, &regions, &context, motion, 1, 0), 3);
    const auto* split = static_cast<const SceneSplitObject*>(zt_db_access(split_tag));
    ASSERT_EQ(split->count, 3);
    std::vector<std::int32_t> indices, counts;
    for (int i = 0; i < 3; ++i) {
      const SceneSplitEntry& e = split->entries[i];
      const auto* p = static_cast<const BoxJobParams*>(job_parameters(jobq_lookup(e.box)));
      indices.push_back(p->job_index);
      counts.push_back(p->job_count);
      EXPECT_EQ(p->instance, 0x77u);
      EXPECT_EQ(e.bytes[1], list[i == 0 ? 0 : i + 1].render_kinds);
      EXPECT_EQ(e.further[3], 9.0f);  // the region's motion box: the object has none
    }
    EXPECT_EQ(indices, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(counts, (std::vector<std::int32_t>{2, 2, 1}));
    zt_db_unpin(split_tag);
    zt_scene_delete(split_tag);

    // With the object's motion box every entry takes it.
    const float moving[6] = {-1, -1, -1, 1, 1, 1};
    std::uint32_t more[kRenderKindMasks] = {};
    regions.num = 0;
    *geozt_vararray_at<JobRegion>(&regions, regions.num++) = Region(Piece(), 31, 0);
    *geozt_vararray_at<JobRegion>(&regions, regions.num++) = Region(Piece(), 31, 1);
    ASSERT_EQ(gapzt_build_split_object(&split_tag, more, &regions, &context, moving, 1, 0), 2);
    split = static_cast<const SceneSplitObject*>(zt_db_access(split_tag));
    for (int i = 0; i < 2; ++i) EXPECT_EQ(split->entries[i].further[0], -1.0f);
    zt_db_unpin(split_tag);
    zt_scene_delete(split_tag);

    // A single region gets no split object and its piece goes.
    const Tag piece = Piece();
    regions.num = 0;
    *geozt_vararray_at<JobRegion>(&regions, regions.num++) = Region(piece, 31, 0);
    std::uint32_t single[kRenderKindMasks] = {};
    EXPECT_EQ(gapzt_build_split_object(&split_tag, single, &regions, &context, motion, 1, 0), 0);
    EXPECT_EQ(split_tag, 0u);
    EXPECT_EQ(zt_db_type(piece), 0);

    // A ready job tag (a region job) is kept as it is, also alone.
    const std::uint32_t record[6] = {0x55, 1, 0, 0, 0, 0};
    const Tag ready = gapzt_create_sds_region_job(0, 0, 0x77, 0, 0, record, 31);
    regions.num = 0;
    *geozt_vararray_at<JobRegion>(&regions, regions.num++) = Region(ready, 31, 0);
    EXPECT_EQ(gapzt_build_split_object(&split_tag, single, &regions, &context, motion, 0, 0), 1);
    split = static_cast<const SceneSplitObject*>(zt_db_access(split_tag));
    EXPECT_EQ(split->entries[0].box, ready);
    zt_db_unpin(split_tag);
    zt_scene_delete(split_tag);
    geozt_vararray_free(&regions);
  });
}

}  // namespace
