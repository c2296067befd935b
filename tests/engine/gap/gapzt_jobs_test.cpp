/*
 * Drives the job callback with hand-built job records and checks how it describes, initialises and
 * deletes each kind of job, then tests the lookup that leads from an instance to its real object.
 * The callback is called directly with an operation code, so no queue is involved. For deletion
 * the point is ownership: items belonging to a job must disappear, while scene items it merely
 * refers to must survive. The lookup test compares pin counts around an access and release pair.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/gap/gap_scene_fixture.h"
#include "gap/gapzt.h"
#include "runtime/jobqueue.h"

namespace {

// A job record followed by its parameters, as the job system lays it out.
struct FakeJob {
  // Raw zeroed storage, aligned for the record that is read out of it. The parameters are copied
  // without a length check and must fit in the 64 extra bytes.
  alignas(JobRecord) unsigned char bytes[sizeof(JobRecord) + 64] = {};
  FakeJob(std::uint32_t kind, const void* params, std::size_t length) {
    record()->kind = kind;
    std::memcpy(job_parameters(record()), params, length);
  }
  JobRecord* record() { return reinterpret_cast<JobRecord*>(bytes); }
};

class GapJobTest : public GapSceneFixture {};

TEST_F(GapJobTest, EveryKindDescribesItselfAndRefusesSplitsAndUnknownOps) {
  BoxJobParams box{};
  box.instance = 0x2a;
  SplitJobParams split{};
  split.instance_copy = 0x2b;
  SdsRegionJobParams quad{}, triangle{};
  // Both regions name the same tag; only the second entry differs, and a nonzero value there makes
  // the description say quad instead of triangle.
  quad.region[0] = triangle.region[0] = 0x2c;
  quad.region[1] = 1;
  ObjectJobParams object{0x2d};
  // Tags are printed in hexadecimal, and only the last two texts put 0x in front. Placement and
  // cost are the values that initialisation must write into the record.
  struct Case {
    std::uint32_t kind;
    const void* params;
    std::size_t length;
    const char* text;
    std::uint32_t placement;
    float cost;
  } cases[] = {
      {GAPJOB_BOX, &box, sizeof box, "tessellate leaf instance for item 2a", 0, 1.0f},
      {GAPJOB_SPLIT_OBJECT, &split, sizeof split, "split object for item 2b", 3, 1.0f},
      {GAPJOB_SDS_REGION, &quad, sizeof quad, "tessellate quad region sds tag 2c", 0, 1.0f},
      {GAPJOB_SDS_REGION, &triangle, sizeof triangle, "tessellate triangle region sds tag 2c", 0, 1.0f},
      {GAPJOB_REREFERENCE, &object, sizeof object, "rereference box for object 0x2d", 2, 0.01f},
      {GAPJOB_CONVERSION, &object, sizeof object, "geometry conversion for object 0x2d", 2, 0.01f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FakeJob job(c.kind, c.params, c.length);
    char text[80] = {};
    // The description is written to the first argument; the other operations here get a null
    // pointer for it.
    EXPECT_EQ(gapzt_job_function(text, JOB_INFO, job.record(), nullptr), 0);
    EXPECT_EQ(std::string(text), c.text);
    EXPECT_EQ(gapzt_job_function(nullptr, JOB_INIT, job.record(), nullptr), 0);
    EXPECT_EQ(job.record()->placement, c.placement);
    EXPECT_EQ(job.record()->cost, c.cost);
    // Returning 4 is how the callback refuses an operation; the same value is expected below for
    // unknown job kinds.
    for (int op : {3, 6, 99}) EXPECT_EQ(gapzt_job_function(nullptr, op, job.record(), nullptr), 4) << op;
  }
  for (std::uint32_t kind : {0u, 6u, 77u}) {
    FakeJob job(kind, &object, sizeof object);
    EXPECT_EQ(gapzt_job_function(nullptr, JOB_INIT, job.record(), nullptr), 4);
  }
}

TEST_F(GapJobTest, DeletingJobsDeletesWhatTheyOwn) {
  const Tag region = make_item<int>(SCENE_TAG, {1});
  BoxJobParams box{};
  box.region = region;
  FakeJob box_job(GAPJOB_BOX, &box, sizeof box);
  EXPECT_EQ(gapzt_job_function(nullptr, JOB_DELETE, box_job.record(), nullptr), 0);
  // A type of 0 is what the database reports for a tag that has been deleted.
  EXPECT_EQ(zt_db_type(region), 0);

  SdsRegionJobParams sds{};
  // Only entries 2 and 3 are filled, and the zero tags in front of them must not make deletion
  // fail.
  sds.region[2] = make_item<int>(SCENE_TAG, {2});
  sds.region[3] = make_item<int>(SCENE_TAG, {3});
  FakeJob sds_job(GAPJOB_SDS_REGION, &sds, sizeof sds);
  EXPECT_EQ(gapzt_job_function(nullptr, JOB_DELETE, sds_job.record(), nullptr), 0);
  EXPECT_EQ(zt_db_type(sds.region[2]), 0);
  EXPECT_EQ(zt_db_type(sds.region[3]), 0);

  // A split job without a conversion job deletes the instance copy and the
  // copy of its material only.
  const Tag material = make_item<int>(SCENE_TAG, {4});
  // Stands for the object the copied instance points to. The copy shares it with the scene, so
  // deleting it along with the job would break other users.
  const Tag kept = make_item<int>(SCENE_TAG, {5});
  SceneInstance instance{};
  instance.material = material;
  instance.item = kept;
  SplitJobParams split{};
  split.instance_copy = make_item<SceneInstance>(SCENE_INSTANCE, {instance});
  FakeJob split_job(GAPJOB_SPLIT_OBJECT, &split, sizeof split);
  EXPECT_EQ(gapzt_job_function(nullptr, JOB_DELETE, split_job.record(), nullptr), 0);
  EXPECT_EQ(zt_db_type(material), 0);
  EXPECT_EQ(zt_db_type(split.instance_copy), 0);
  EXPECT_EQ(zt_db_type(kept), SCENE_TAG);
}

TEST_F(GapJobTest, TheNonAdaptiveSwitchIsReadOnce) {
  // This call fixes the answer for the process, so the change to the environment below must have
  // no effect.
  const bool first = gapzt_subdiv_non_adaptive();
  setenv("ZT_SUBDIV_NON_ADAPTIVE", "1", 1);
  EXPECT_EQ(gapzt_subdiv_non_adaptive(), first);
  // Removed again so that later code in the same process does not see the variable.
  unsetenv("ZT_SUBDIV_NON_ADAPTIVE");
}

}  // namespace

namespace {

class InstanceObjectTest : public GapSceneFixture {};

TEST_F(InstanceObjectTest, APlaceholderLeadsToItsRealObjectAndEveryPinComesBack) {
  SceneObject real{};
  real.kind = OBJECT_BOXES;
  const Tag real_tag = make_item<SceneObject>(SCENE_OBJECT, {real});
  SceneObject placeholder{};
  placeholder.kind = OBJECT_PLACEHOLDER;
  placeholder.placeholder.object = real_tag;
  const Tag placeholder_tag = make_item<SceneObject>(SCENE_OBJECT, {placeholder});
  SceneInstance instance{};
  instance.item = placeholder_tag;
  const Tag instance_tag = make_item<SceneInstance>(SCENE_INSTANCE, {instance});
  // The placeholder is counted as well, because the lookup passes through it although release is
  // never given its tag.
  const std::uint32_t before[3] = {pin_count(instance_tag), pin_count(placeholder_tag), pin_count(real_tag)};

  const SceneInstance* record = nullptr;
  const SceneObject* object = nullptr;
  Tag real_out = 0, item = 0;
  ASSERT_EQ(gapzt_access_instance_object(instance_tag, &record, &real_out, &item, &object), 1);
  // Two tags come back: the object finally reached and the item the instance names, which differ
  // when a placeholder lies between them.
  EXPECT_EQ(real_out, real_tag);
  EXPECT_EQ(item, placeholder_tag);
  EXPECT_EQ(object->kind, OBJECT_BOXES);
  gapzt_release_instance_object(instance_tag, record, real_out);
  const std::uint32_t after[3] = {pin_count(instance_tag), pin_count(placeholder_tag), pin_count(real_tag)};
  EXPECT_EQ(std::vector<std::uint32_t>(after, after + 3), std::vector<std::uint32_t>(before, before + 3));

  SceneInstance empty{};
  const Tag empty_tag = make_item<SceneInstance>(SCENE_INSTANCE, {empty});
  MessageCapture capture;
  // The item output may be null when the caller does not need it. The instance has item 0, so the
  // lookup fails with 91009.
  EXPECT_EQ(gapzt_access_instance_object(empty_tag, &record, &real_out, nullptr, &object), 0);
  EXPECT_TRUE(capture.has(MSG_ERROR, 91009));
  EXPECT_TRUE(capture.contains("invalid tag for object"));
  // The instance is still pinned after the failed lookup, and the caller returns that pin.
  zt_db_unpin(empty_tag);
}

}  // namespace
