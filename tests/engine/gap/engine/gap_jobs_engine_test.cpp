// Tessellation jobs inside the started engine: the rereference job hands a
// box object's stored box through and its release balances every pin.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "engine/support/engine_fixture.h"
#include "engine/gap/builtin_shader.h"
#include "gap/gapzt.h"
#include "runtime/jobqueue.h"
#include "runtime/libhooks.h"
#include "runtime/matrix.h"
#include "runtime/mem.h"
#include "runtime/par.h"
#include "runtime/threadstate.h"
#include "scene/dbutil.h"
#include "scene/scnbox.h"
#include "scene/scncall1.h"
#include "scene/scnelem.h"
#include "scene/zt_api.h"

namespace {

// Pins are counted per thread, and a queued job runs on whichever engine
// thread takes it first: the pins a job keeps may sit on a job thread while
// its release unpins on the body's thread (thread 0). The tessellation job
// function is wrapped so that what its calls leave on other threads is
// tallied, and an item's pin count is the body thread's plus that tally.
std::atomic<std::int32_t> pins_elsewhere[kPinCounterCount];
// The module's own job function, which the wrapper forwards to.
JobFunction gap_jobs = nullptr;
// The start hook that was installed before the tallying one took its place.
void (*start_gap_module)() = nullptr;
// Above 0 while this thread is inside a wrapped call. A job can run another one within it, and the
// outermost difference already contains the inner pins; tallying both would count them twice.
thread_local int gap_job_depth = 0;

// Copies the thread's pin counters, runs the real job function and adds each counter's change to
// the shared tally. Thread 0 is passed straight through because Pins() reads its counters
// directly.
int TalliedGapJob(void* data, int op, JobRecord* job, void* table) {
  ThreadState* state = trans_thread_state();
  if (state->thread_number == 0 || gap_job_depth > 0) return gap_jobs(data, op, job, table);
  const std::vector<std::uint32_t> before(state->pin_counters, state->pin_counters + kPinCounterCount);
  ++gap_job_depth;
  const int result = gap_jobs(data, op, job, table);
  --gap_job_depth;
  // The subtraction is unsigned and the cast restores the sign: a counter going from 2 to 3 adds
  // 1, one going from 2 to 1 wraps and adds -1. Releases on another thread therefore lower the
  // tally.
  for (std::size_t i = 0; i < kPinCounterCount; ++i)
    if (state->pin_counters[i] != before[i])
      pins_elsewhere[i].fetch_add(static_cast<std::int32_t>(state->pin_counters[i] - before[i]));
  return result;
}

// The order matters: the real start runs first, then the function registered for the module is
// fetched, and only then does the wrapper replace it. Fetching after the replacement would make
// the wrapper call itself.
void StartGapModuleTallied() {
  start_gap_module();
  gap_jobs = job_function(MOD_GAPZT);
  job_register_exec(MOD_GAPZT, TalliedGapJob);
}

// Has to run after the gap module's hooks are installed, since it saves the start hook found there
// and puts its own in that place.
void TallyGapJobPins() {
  start_gap_module = lib_hooks().module_start[MOD_GAPZT];
  lib_hooks().module_start[MOD_GAPZT] = StartGapModuleTallied;
}

// Meant for the body's thread, as it adds the calling thread's counter to the tally. A job's share
// is added only when its function returns, so a job that may still be running elsewhere has to be
// awaited before the sum is meaningful.
std::uint32_t Pins(Tag tag) {
  const std::uint16_t index = db_entry_address(tag)->pin_index;
  return trans_thread_state()->pin_counters[index] + static_cast<std::uint32_t>(pins_elsewhere[index].load());
}

// Waits until the job of `tag` is done, so that its executor has returned
// and a delete releases its result here.
void AwaitDone(Tag tag) {
  // Up to 5000 polls with a pause of at least 1 ms give the job about five seconds or more before
  // the test fails.
  for (int i = 0; i < 5000 && jobq_get_status(tag, 0) != JOB_ST_DONE; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // A failed assertion leaves only this helper; the calling test goes on.
  ASSERT_EQ(jobq_get_status(tag, 0), JOB_ST_DONE);
}

class GapEngine : public EngineFixture {
 protected:
  // The tally hook comes last because it wraps what the gap hooks install.
  static void SetUpTestSuite() { Install({scene_install_lib_hooks, gapzt_install_lib_hooks, TallyGapJobPins}); }
};

TEST_F(GapEngine, ABoxObjectsResultIsItsStoredBoxAndItsReleaseBalancesThePins) {
  RunOnEngine([] {
    NBoxVertexInfo info{};
    info.line_size = 3;
    Tag box = 0;
    zt_scene_create(&box, SCENE_NBOX, reinterpret_cast<SceneArg>(&info), 0, 7, 2, 0, 1, 1, 2);
    // Creation leaves the box pinned. Dropping that pin here keeps it out of the counts compared
    // at the end.
    zt_db_unpin(box);
    Tag object_tag = 0;
    auto* object = static_cast<SceneObject*>(zt_db_create(&object_tag, SCENE_OBJECT, sizeof(SceneObject)));
    object->kind = OBJECT_BOXES;
    object->boxes.box = box;
    object->bbox_max[0] = 2;
    zt_db_unpin(object_tag);
    // Taken before the job exists, so that every pin made by its creation, run and release has to
    // cancel out.
    const std::uint32_t box_pins = Pins(box), object_pins = Pins(object_tag);

    const Tag job = gapzt_create_rereference_job(object_tag);
    ASSERT_NE(job, 0u);
    MessageCapture capture;
    const void* result = zt_db_access(job);
    // This access adds a pin of the test's own on the box, besides the one taken through the job;
    // each is dropped below.
    const void* stored = zt_db_access(box);
    EXPECT_EQ(result, stored);
    // The 2 is what was stored as the object's bbox_max[0]; the test sets no bounds on the box
    // itself.
    EXPECT_EQ(static_cast<const SceneNBox*>(stored)->bbox[3], 2.0f);
    // The result can be in hand before the executing thread has left the job function, and until
    // then its pins are missing from the tally.
    AwaitDone(job);
    zt_db_unpin(box);
    zt_db_unpin(job);
    zt_db_delete(job);
    EXPECT_EQ(Pins(box), box_pins);
    EXPECT_EQ(Pins(object_tag), object_pins);
    EXPECT_FALSE(capture.contains("attempt to unpin null tag"));
    EXPECT_TRUE(capture.at(MSG_ERROR).empty());
  });
}

// Makes a unit cube from `x` to `x` + 1. The 9 in the motion box is a marker the split entries are
// checked for.
JobRegion Region(Tag item, std::uint8_t mask, float x) {
  JobRegion r{};
  r.item = item;
  r.render_kinds = mask;
  r.box[0] = x, r.box[3] = x + 1;
  r.box[4] = r.box[5] = 1;
  r.motion[3] = 9;
  return r;
}

// A small unpinned item that stands for a region's content; what matters later is whether it still
// exists.
Tag Piece() {
  Tag tag = 0;
  zt_db_create(&tag, SCENE_TAG, 4);
  zt_db_unpin(tag);
  return tag;
}

TEST_F(GapEngine, RegionsBecomeBoxJobsNumberedWithTheirSameMaskCounts) {
  RunOnEngine([] {
    GapContext context{};
    // A made-up instance tag that has to come through unchanged to the parameters of each job.
    context.instance_tag = 0x77;
    VarArray regions;
    geozt_vararray_init(&regions, sizeof(JobRegion));
    geozt_vararray_reserve(&regions, 4);
    // The second region has no item and is dropped, which leaves three entries with masks 31, 31
    // and 4.
    const JobRegion list[4] = {Region(Piece(), 31, 0), Region(0, 31, 5), Region(Piece(), 31, 1), Region(Piece(), 4, 2)};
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
      // The parameters are read from the job record, without accessing the box and so asking for
      // the job's result.
      const auto* p = static_cast<const BoxJobParams*>(job_parameters(jobq_lookup(e.box)));
      indices.push_back(p->job_index);
      counts.push_back(p->job_count);
      EXPECT_EQ(p->instance, 0x77u);
      // Entry 0 is region 0, while entries 1 and 2 are regions 2 and 3, because region 1 was
      // skipped.
      EXPECT_EQ(e.bytes[1], list[i == 0 ? 0 : i + 1].render_kinds);
      EXPECT_EQ(e.further[3], 9.0f);  // the region's motion box: the object has none
    }
    EXPECT_EQ(indices, (std::vector<std::int32_t>{0, 1, 2}));
    // The index runs on over all kept regions, but the count covers only those with the same mask:
    // two jobs have 31 and one has 4.
    EXPECT_EQ(counts, (std::vector<std::int32_t>{2, 2, 1}));
    zt_db_unpin(split_tag);
    zt_scene_delete(split_tag);

    // With the object's motion box every entry takes it.
    const float moving[6] = {-1, -1, -1, 1, 1, 1};
    // Fresh counters, since the first set already holds the counts of the regions above.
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
    // The variable still held the tag of the split object deleted above, so the call itself must
    // have cleared it.
    EXPECT_EQ(split_tag, 0u);
    // Type 0 shows that the item is gone from the database.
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

// A box object whose stored nbox has `triangles` triangles; `made_from_box`
// leaves its fifth value 0.
Tag BoxObject(bool made_from_box) {
  // Returns the object unpinned, with its box's edit ended, so callers start without a pin to give
  // back.
  NBoxVertexInfo info{};
  info.line_size = 3;
  Tag box = 0;
  zt_scene_create(&box, SCENE_NBOX, reinterpret_cast<SceneArg>(&info), 0, 7, 2, made_from_box ? 0 : 1, 1, 1, 2);
  zt_scene_edit_end(box);
  Tag object_tag = 0;
  auto* object = static_cast<SceneObject*>(zt_db_create(&object_tag, SCENE_OBJECT, sizeof(SceneObject)));
  object->kind = OBJECT_BOXES;
  object->boxes.box = box;
  object->bbox_max[0] = object->bbox_max[1] = object->bbox_max[2] = 2;
  zt_db_unpin(object_tag);
  return object_tag;
}

// Makes an instance that holds `item` directly. Its matrices are not set here; a test that walks
// the scene has to fill them in.
Tag LeafOf(Tag item, Tag material = 0) {
  Tag tag = 0;
  auto* instance = static_cast<SceneInstance*>(zt_db_create(&tag, SCENE_INSTANCE, sizeof(SceneInstance)));
  instance->item = item;
  instance->material = material;
  zt_db_unpin(tag);
  return tag;
}

TEST_F(GapEngine, ABoxObjectWithoutDisplacementGetsOneRereferenceEntry) {
  RunOnEngine([] {
    const Tag object_tag = BoxObject(true);
    const Tag leaf = LeafOf(object_tag);
    const Tag split_job = gapzt_create_leaf_split_job(0, 0, 0, leaf);
    ASSERT_NE(split_job, 0u);
    // Read before the split job's result is first accessed, so these are the parameters as
    // creation left them.
    const auto* params = static_cast<const SplitJobParams*>(job_parameters(jobq_lookup(split_job)));
    EXPECT_EQ(params->conversion_job, 0u);
    // The job works on its own copy of the leaf, which is why deleting the job can leave the leaf
    // in place.
    EXPECT_NE(params->instance_copy, leaf);
    MessageCapture capture;
    const auto* split = static_cast<const SceneSplitObject*>(zt_db_access(split_job));
    ASSERT_EQ(split->count, 1);
    // Copied by value because the split object is unpinned on the next line, after which its
    // pointer must not be used.
    const SceneSplitEntry entry = split->entries[0];
    zt_db_unpin(split_job);
    EXPECT_EQ(entry.bbox[3], 2.0f);
    EXPECT_EQ(entry.bytes[1], 31);
    EXPECT_EQ(jobq_lookup(entry.box)->kind, GAPJOB_REREFERENCE);
    const auto* object = static_cast<const SceneObject*>(zt_db_access(object_tag));
    // Both accesses add a pin. The object stays pinned until after the next line, which still
    // reads the box tag from it.
    EXPECT_EQ(zt_db_access(entry.box), zt_db_access(object->boxes.box));  // the stored box itself
    zt_db_unpin(object->boxes.box);
    zt_db_unpin(entry.box);
    zt_db_unpin(object_tag);
    zt_db_delete(split_job);
    EXPECT_NE(zt_db_type(leaf), 0);  // the leaf stays; its copy went with the job
    EXPECT_TRUE(capture.at(MSG_ERROR).empty());
  });
}

TEST_F(GapEngine, ABoxJobWithoutAResultDeliversAnEmptyNBox) {
  RunOnEngine([] {
    SceneObject faces{};
    faces.kind = OBJECT_FACES;  // no faces: the object cannot be tessellated
    Tag object_tag = 0;
    *static_cast<SceneObject*>(zt_db_create(&object_tag, SCENE_OBJECT, sizeof(SceneObject))) = faces;
    zt_db_unpin(object_tag);
    const Tag leaf = LeafOf(object_tag);
    for (bool aborted : {false, true}) {
      SCOPED_TRACE(aborted);
      const Tag job = gapzt_create_box_job(0, 0, leaf, 0, 0, 0, -1, 0, 0);
      ASSERT_NE(job, 0u);
      // Raised after the job is created but before its result is asked for, so that the abort
      // meets the job's execution.
      if (aborted) zt_par_abort(1);
      MessageCapture capture;
      const auto* nbox = static_cast<const SceneNBox*>(zt_db_access(job));
      // Cleared at once, as the abort would otherwise reach the checks and the next round. Even an
      // aborted job has to deliver a box, so callers need no null case.
      zt_par_abort(0);
      ASSERT_NE(nbox, nullptr);
      EXPECT_EQ(nbox->triangles, 0);
      EXPECT_EQ(nbox->third_value, 2);
      zt_db_unpin(job);
      zt_db_delete(job);
    }
    // A subdivision-surface region the outside support makes nothing of.
    const std::uint32_t region[6] = {0x55, 1, 0, 0, 0, 0};
    const Tag job = gapzt_create_sds_region_job(0, 0, leaf, 0, 0, region, 31);
    const auto* nbox = static_cast<const SceneNBox*>(zt_db_access(job));
    ASSERT_NE(nbox, nullptr);
    EXPECT_EQ(nbox->triangles, 0);
    EXPECT_EQ(nbox->third_value, 2);
    zt_db_unpin(job);
    zt_db_delete(job);
  });
}

TEST_F(GapEngine, ImmediateTessellationOfABoxObjectIsItsStoredBox) {
  RunOnEngine([] {
    const Tag object_tag = BoxObject(true);
    const Tag leaf = LeafOf(object_tag);
    const Tag result = gapzt_tessellate_object(leaf, 1, 0, 0);
    const auto* object = static_cast<const SceneObject*>(zt_db_access(object_tag));
    // The result is the object's own stored box and not a copy, so the test does not delete it.
    // The empty box further down is deleted by the test.
    EXPECT_EQ(result, object->boxes.box);
    zt_db_unpin(object_tag);
    SceneObject none{};
    Tag empty_tag = 0;
    *static_cast<SceneObject*>(zt_db_create(&empty_tag, SCENE_OBJECT, sizeof(SceneObject))) = none;
    zt_db_unpin(empty_tag);
    MessageCapture capture;
    const Tag empty = gapzt_tessellate_object(LeafOf(empty_tag), 0, 0, 0);  // polygons without polygons
    EXPECT_EQ(zt_db_type(empty), SCENE_NBOX);
    zt_scene_delete(empty);
  });
}

// Each use makes a new heap copy of the literal, and the tests keep no pointer to it.
char* S(const char* text) { return zt_mem_int_strdup(__FILE__, __LINE__, text); }

std::vector<const SceneNBox*> seen_boxes;
void KeepBox(SceneNBox* box) { seen_boxes.push_back(box); }
// Serves only as a callback that is not null; its cases fail on a name before a box could be
// delivered.
void OtherBox(SceneNBox*) {}

TEST_F(GapEngine, TheEntryChecksItsCallbackAndNamesInOrder) {
  RunOnEngine([] {
    char empty[] = "", world[] = "world";
    // Where a name is missing, the case may have a later one missing as well: an empty group comes
    // with a null camera, yet only the group is reported. The cases also show that null and an
    // empty string both count as missing.
    const struct {
      GaplibBoxCallback box;
      char *group, *camera, *options;
      const char* text;
    } cases[] = {
        {nullptr, world, world, world, "box callback missing"},
        {OtherBox, empty, nullptr, world, "instgroup missing"},
        {OtherBox, world, nullptr, nullptr, "camera missing"},
        {OtherBox, world, world, empty, "options missing"},
    };
    for (const auto& k : cases) {
      MessageCapture capture;
      EXPECT_EQ(zt_gaplib_tesselate(k.box, k.group, k.camera, k.options), 0);
      ASSERT_EQ(capture.at(MSG_ERROR).size(), 1u) << k.text;
      EXPECT_TRUE(capture.contains(k.text));
    }
  });
}

TEST_F(GapEngine, EveryBoxOfEveryLeafReachesTheCallbackInOrder) {
  RunOnEngine([] {
    ASSERT_NE(zt_api_options_begin(S("gap_opt")), nullptr);
    const Tag options = zt_api_options_end();
    ASSERT_NE(zt_api_camera_begin(S("gap_cam")), nullptr);
    zt_api_camera_end();
    ASSERT_NE(zt_api_instance_begin(S("gap_caminst")), nullptr);
    zt_api_instance_end(S("gap_cam"), 0, 0);
    const Tag objects[2] = {BoxObject(true), BoxObject(true)};
    ASSERT_NE(zt_api_instgroup_begin(S("gap_world")), nullptr);
    zt_api_instgroup_additem(S("gap_caminst"));
    const Tag world = zt_api_instgroup_end();
    std::vector<Tag> kids = {zt_api_name_lookup(S("gap_caminst"))};
    for (Tag object : objects) {
      Tag leaf = LeafOf(object);
      // The leaf is made without matrices, so both directions are set to identity before the scene
      // is walked.
      auto* instance = static_cast<SceneInstance*>(zt_db_access(leaf));
      zt_matrix_ident(instance->world_to_local);
      zt_matrix_ident(instance->local_to_world);
      zt_db_unpin(leaf);
      kids.push_back(leaf);
    }
    // The leaves of the two box objects join the group as further kids.
    zt_db_access(world);
    // The realloc may move the item, so only the pointer it returns is used. The kid tags follow
    // the group header directly: three kids of 4 bytes each need 12 bytes behind it.
    auto* group =
        static_cast<SceneGroup*>(zt_db_realloc(world, static_cast<int>(sizeof(SceneGroup) + 4 * kids.size())));
    // Count and capacity are set to the full list, whose first entry is the camera instance the
    // group already had, so the copy replaces that kid and appends the two leaves.
    group->kid_capacity = group->kid_count = static_cast<std::int32_t>(kids.size());
    group->connection_capacity = group->connection_count = 0;
    std::copy(kids.begin(), kids.end(), reinterpret_cast<Tag*>(group + 1));
    zt_db_unpin(world);
    (void)options;
    // The callback fills a global list, which is emptied so that only boxes of this call are
    // counted.
    seen_boxes.clear();
    MessageCapture capture;
    char group_name[] = "gap_world", camera_name[] = "gap_caminst", options_name[] = "gap_opt";
    EXPECT_EQ(zt_gaplib_tesselate(KeepBox, group_name, camera_name, options_name), 1);
    // There are three kids but two boxes: the camera instance yields none.
    ASSERT_EQ(seen_boxes.size(), 2u);
    EXPECT_NE(seen_boxes[0], seen_boxes[1]);
    EXPECT_EQ(seen_boxes[0]->triangles, 2);
    EXPECT_TRUE(capture.at(MSG_ERROR).empty()) << capture.at(MSG_ERROR)[0].text;
  });
}

// Geometry shaders that make an object, or a camera.
int MakesAnObject(void* result, ShaderState*, void*, void*) {
  // Stands in for a user's geometry shader: it ends the edit of its new element, hands the tag
  // back through `result` and reports success with 1.
  Tag tag = 0;
  static_cast<SceneObject*>(zt_scene_create(&tag, SCENE_OBJECT))->kind = OBJECT_FACES;
  zt_scene_edit_end(tag);
  *static_cast<Tag*>(result) = tag;
  return 1;
}
// Succeeds as a shader but delivers the wrong kind of element, which leads the caller to its type
// check.
int MakesACamera(void* result, ShaderState*, void*, void*) {
  Tag tag = 0;
  zt_scene_create(&tag, SCENE_CAMERA);
  zt_scene_edit_end(tag);
  *static_cast<Tag*>(result) = tag;
  return 1;
}

Tag GeometryShader(const char* name, void* code) { return builtin_shader(name, code, 16); }

TEST_F(GapEngine, AGeometryShaderCallGivesTheObjectUnderItsGroup) {
  RunOnEngine([] {
    const Tag object_shader = GeometryShader("gap_makes_object", reinterpret_cast<void*>(MakesAnObject));
    const Tag camera_shader = GeometryShader("gap_makes_camera", reinterpret_cast<void*>(MakesACamera));
    // Both start at 7, so a tag of 0 written by the call can be told from a variable it left
    // alone.
    Tag object = 7, result = 7;
    MessageCapture capture;
    ASSERT_EQ(zt_gaplib_call_geometry_shader(&object, &result, 0, 0, object_shader), 1);
    EXPECT_NE(result, 0u);
    EXPECT_EQ(zt_db_type(object), SCENE_OBJECT);
    EXPECT_TRUE(capture.at(MSG_ERROR).empty());
    EXPECT_EQ(zt_gaplib_call_geometry_shader(&object, &result, 0, 0, camera_shader), 0);
    // The failed call clears the object tag rather than leaving the one from the successful call.
    EXPECT_EQ(object, 0u);
    EXPECT_TRUE(capture.contains("tag of the instance is not an object"));
    EXPECT_EQ(Pins(result), 0u);
  });
}

TEST_F(GapEngine, AnObjectOfOneRegionGetsOneBoxJobAndABoxlessOneWarning137) {
  RunOnEngine([] {
    const struct {
      int kind;
      bool warns;
    } cases[] = {{OBJECT_FACES, false}, {OBJECT_PLACEHOLDER, true}};
    for (const auto& k : cases) {
      SCOPED_TRACE(k.kind);
      Tag object_tag = 0;
      auto* object = static_cast<SceneObject*>(zt_db_create(&object_tag, SCENE_OBJECT, sizeof(SceneObject)));
      object->kind = k.kind;
      // Only the first case gets an extent. The placeholder keeps none, which brings the warning
      // and a bound of 0 in its entry instead of 3.
      if (!k.warns) object->bbox_max[0] = 3;
      zt_db_unpin(object_tag);
      const Tag leaf = LeafOf(object_tag);
      MessageCapture capture;
      const Tag split_job = gapzt_create_leaf_split_job(0, 0, 0, leaf);
      const auto* split = static_cast<const SceneSplitObject*>(zt_db_access(split_job));
      ASSERT_EQ(split->count, 1);
      const SceneSplitEntry entry = split->entries[0];
      zt_db_unpin(split_job);
      EXPECT_EQ(capture.has(MSG_WARNING, 92137), k.warns);
      EXPECT_EQ(entry.bbox[3], k.warns ? 0.0f : 3.0f);
      const JobRecord* job = jobq_lookup(entry.box);
      ASSERT_NE(job, nullptr);
      EXPECT_EQ(job->kind, GAPJOB_BOX);
      // The only box job of an object carries index -1, unlike the jobs of several regions, which
      // are numbered from 0.
      EXPECT_EQ(static_cast<const BoxJobParams*>(job_parameters(const_cast<JobRecord*>(job)))->job_index, -1);
      zt_db_delete(split_job);
    }
  });
}

}  // namespace
