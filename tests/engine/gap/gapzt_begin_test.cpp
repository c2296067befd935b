/*
 * Covers the setting up of a tessellation context and what is derived from it: render space, kind
 * mask, pinned camera, the state handed to shaders, and the approximations of each render kind.
 * Scene items are made in the database and passed by tag; the context is either a local one or the
 * shared one from gapzt_context. What a begin call pins is given back by the matching end call,
 * and the tests compare pin counts around the pair. The later tests fill the context by hand and
 * call the approximation setup directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/gap/gap_scene_fixture.h"
#include "gap/gapte.h"
#include "gap/gapzt.h"
#include "runtime/mem.h"
#include "scene/dbutil.h"
#include "scene/scncall1.h"

namespace {

constexpr int kGapWarning = 92000;

class ContextBeginTest : public GapSceneFixture {
 protected:
  static Tag Options(char space) {
    SceneOptions options{};
    options.space = static_cast<std::uint8_t>(space);
    // The two reflection depths differ on purpose, so that a test can tell which of them was
    // taken.
    options.trace_depth_reflect = 2;
    options.fg_trace_depth_reflect = 5;
    options.trace_depth_refract = 3;
    return make_item<SceneOptions>(SCENE_OPTIONS, {options});
  }
  static Tag InstanceOf(Tag item) {
    SceneInstance instance{};
    instance.item = item;
    return make_item<SceneInstance>(SCENE_INSTANCE, {instance});
  }
  static SceneCamera Camera640() {
    SceneCamera camera{};
    camera.focal = 1;
    camera.aperture = 1;
    // The aspect agrees with 640 by 480, so pixels are square.
    camera.aspect = 4.0f / 3;
    camera.x_resolution = 640;
    camera.y_resolution = 480;
    return camera;
  }
};

TEST_F(ContextBeginTest, MaskRenderSpaceAndOptionsCopy) {
  // A render space of 0 leaves the choice to the options, and a mask of 0 is stored as 31, all
  // five kinds.
  const struct {
    char options_space;
    int render_space;
    std::uint8_t mask;
    int object_space;
    std::uint8_t stored_mask;
  } cases[] = {
      {'c', 0, 0, 0, 31},   // the options decide: camera space
      {'o', 0, 4, 1, 4},    // the options decide: object space
      {'c', 'o', 2, 1, 2},  // an explicit render space wins
      {'o', 'c', 31, 0, 31},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.options_space);
    GapContext c{};
    // Filled with leftovers so that the expected zeros prove that beginning resets them.
    c.largest_displacement = 3;
    c.job_count = 7;
    Tag options = Options(k.options_space);
    gapzt_context_begin(&c, 0, 0, options, 0, k.render_space, k.mask);
    EXPECT_EQ(c.render_kinds, k.stored_mask);
    EXPECT_EQ(c.object_space, k.object_space);
    EXPECT_EQ(c.options.space, k.options_space);
    EXPECT_EQ(c.options_tag, options);
    EXPECT_EQ(c.largest_displacement, 0);
    EXPECT_EQ(c.job_count, 0u);
    EXPECT_EQ(c.camera, nullptr);
  }
  GapContext c{};
  // A leftover option shows whether the copy is really cleared when no options tag is given.
  c.options.space = 'o';
  gapzt_context_begin(&c, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(c.options.space, 0);  // no options: the copy is cleared
  EXPECT_EQ(c.object_space, 0);
}

TEST_F(ContextBeginTest, CameraIsPinnedUntilTheInstanceEndsAndANonCameraIsIgnored) {
  Tag camera = make_item<SceneCamera>(SCENE_CAMERA, {Camera640()});
  Tag camera_instance = InstanceOf(camera);
  // Taken before the begin call: both the instance and the camera behind it must return to these
  // counts.
  std::uint32_t before[2] = {pin_count(camera), pin_count(camera_instance)};
  gapzt_begin_instance(0, 1, camera_instance, 0, 0, 0);
  GapContext* gap = gapzt_context();
  ASSERT_NE(gap->camera, nullptr);
  EXPECT_EQ(gap->camera->x_resolution, 640);
  EXPECT_EQ(gap->object_space, 1);
  gapzt_end_instance(0);
  EXPECT_EQ(pin_count(camera), before[0]);
  EXPECT_EQ(pin_count(camera_instance), before[1]);

  // The instance leads to an options item. It draws two warnings and leaves no camera, but the
  // instance itself stays held, so the end call is still needed to release it.
  Tag not_a_camera = InstanceOf(make_item<SceneOptions>(SCENE_OPTIONS, {SceneOptions{}}));
  MessageCapture capture;
  gapzt_begin_instance(0, 0, not_a_camera, 0, 0, 0);
  EXPECT_TRUE(capture.has(MSG_WARNING, kGapWarning + 5));
  EXPECT_TRUE(capture.has(MSG_WARNING, kGapWarning + 6));
  EXPECT_EQ(gap->camera, nullptr);
  EXPECT_NE(gap->camera_instance, nullptr);
  gapzt_end_instance(0);
  EXPECT_EQ(pin_count(not_a_camera), 0u);
}

TEST_F(ContextBeginTest, TheOptionsSurfaceApproximationIsCheckedForTheJob) {
  SceneOptions options{};
  options.approx[0].style = 2;
  options.approx[0].method = 2;  // length 0: no criterion
  Tag tag = make_item<SceneOptions>(SCENE_OPTIONS, {options});
  GapContext c{};
  MessageCapture capture;
  gapzt_context_begin(&c, 0, 0, tag, 0, 0, 0);
  EXPECT_TRUE(capture.has(MSG_WARNING, kGapWarning + 7));
  EXPECT_EQ(c.options.approx[0].method, 2);  // checked without repair
}

TEST_F(ContextBeginTest, TheShadingStateServesShaderCalls) {
  Tag options = Options('c');
  TessStatistics stats{};
  // A leftover count shows that beginning a job clears the statistics it is given.
  stats.triangles = 9;
  gapzt_context_begin_job(17, 0, options, 0, 0, &stats, 0);
  EXPECT_EQ(stats.triangles, 0u);
  GapContext* c = gapzt_context();
  // The state points into the context itself, to its options copy, texture area and extension
  // record, so those pointers hold only as long as the context does.
  const ShaderState& s = c->state;
  EXPECT_EQ(s.kind, 2);
  EXPECT_EQ(s.counter, 16);
  EXPECT_EQ(s.instance, 17u);
  EXPECT_EQ(s.options, &c->options);
  EXPECT_EQ(s.textures, c->texture_area);
  EXPECT_EQ(s.auxiliary, static_cast<void*>(c->auxiliary_area));
  // Required rather than expected, since the next line reads through the pointer.
  ASSERT_EQ(s.ext, &c->state_record);
  EXPECT_EQ(s.ext->texture_count, 4);
  EXPECT_EQ(s.reflection_depth, 5);  // the larger of trace and final gather
  EXPECT_EQ(s.refraction_depth, 3);
  // Without an options tag the state gets a null pointer, not the address of the cleared copy.
  gapzt_context_begin(c, 17, 0, 0, 0, 0, 0);
  gapzt_context_init_state(c);
  EXPECT_EQ(c->state.options, nullptr);
}

TEST_F(ContextBeginTest, StateCacheReleaseByLevel) {
  ShadingStateExt ext{};
  ShaderState state{};
  state.ext = &ext;
  gapzt_release_state_cache(&state, kStateCacheReleaseAll);  // no table: nothing happens
  // Each chain head is read before it is first written, so the table has to arrive zeroed. It
  // comes from the engine's allocator because the release call frees it.
  auto** buckets =
      static_cast<StateCacheEntry**>(zt_mem_int_allocate("", 0, sizeof(StateCacheEntry*) * kStateCacheBuckets));
  std::vector<StateCacheEntry*> entries;
  // Levels 1, 3 and 5 share bucket 0 and are put in at the head, giving the chain 5, 3, 1; level 2
  // sits alone in bucket 16, so the release has to visit more than one bucket.
  for (std::uint8_t level : {1, 3, 5, 2}) {
    auto* e = static_cast<StateCacheEntry*>(zt_mem_int_allocate("", 0, sizeof(StateCacheEntry)));
    e->in_use = 1;
    e->level = level;
    int bucket = level == 2 ? 16 : 0;
    e->next = buckets[bucket];
    buckets[bucket] = e;
    entries.push_back(e);
  }
  ext.cache = buckets;
  // Entries up to level 3 are marked free for use and the one at level 5 stays in use. Memory and
  // table remain, which is why the entries can still be read below.
  gapzt_release_state_cache(&state, 3);
  std::vector<int> in_use;
  for (const StateCacheEntry* e : entries) in_use.push_back(e->in_use);
  EXPECT_EQ(in_use, (std::vector<int>{0, 0, 1, 0}));
  EXPECT_EQ(ext.cache, buckets);
  // Now entries and table are freed, so the pointers kept in `entries` must not be followed any
  // more.
  gapzt_release_state_cache(&state, kStateCacheReleaseAll);  // the leak check sees every entry freed
  EXPECT_EQ(ext.cache, nullptr);
}

class ApproxSetupTest : public ContextBeginTest {
 protected:
  static ApproxRecord Record(int method, int style, float c0, int max_subdiv = 5) {
    ApproxRecord r{};
    r.method = method;
    r.style = style;
    r.constants[0] = c0;
    r.max_subdiv = static_cast<std::int16_t>(max_subdiv);
    return r;
  }
};

TEST_F(ApproxSetupTest, ViewDependentLengthsBecomeCameraUnits) {
  SceneCamera camera = Camera640();
  GapContext* c = gapzt_context();
  *c = GapContext{};
  c->render_kinds = 1;
  // The shared context borrows a camera on this stack frame, and the last line of the test takes
  // the pointer away again before the camera is gone.
  c->camera = &camera;
  ApproxRecord source = Record(2, 2, 2);
  source.view_flags = 1;
  ApproxRecord surface{};
  gapte_setup_approximations(&surface, nullptr, 0, &source, nullptr, c, 1, 0);
  // The expected value equals 2 / 640 = 0.003125 times the square root of two. Without the view
  // flag the length stays at 2.
  EXPECT_NEAR(surface.constants[0], 0.0044194, 1e-7);
  source.view_flags = 0;
  gapte_setup_approximations(&surface, nullptr, 0, &source, nullptr, c, 1, 0);
  EXPECT_EQ(surface.constants[0], 2);
  c->camera = nullptr;
}

TEST_F(ApproxSetupTest, DisplacementKeepsNoSubdivisionAboveTheDefault) {
  GapContext* c = gapzt_context();
  *c = GapContext{};
  c->render_kinds = 1;
  ApproxRecord source = Record(0, 1, 3, 9);
  ApproxRecord surface{}, displacement{};
  {
    MessageCapture capture;
    gapte_setup_approximations(&surface, &displacement, 0, &source, &source, c, 1, 1);
    // Both records ask for 9 and are reported, but only the displacement is cut, so the second
    // text appears once.
    EXPECT_EQ(capture.count("exceeds default 7"), 2);
    EXPECT_EQ(capture.count("reduced to 7"), 1);
  }
  EXPECT_EQ(surface.max_subdiv, 9);
  EXPECT_EQ(displacement.max_subdiv, 7);
  c->options.displace_off = 1;  // no displacement record unless rapid scanline asks for one
  gapte_setup_approximations(&surface, &displacement, 0, &source, &source, c, 1, 0);
  EXPECT_EQ(displacement.style, 0);
  // A rapid spacing brings the displacement back although it is switched off, as method 4 with the
  // spacing as its length.
  c->rapid_spacing = 0.5f;
  gapte_setup_approximations(&surface, &displacement, 0, &source, &source, c, 1, 0);
  EXPECT_EQ(displacement.method, 4);  // the rapid substitution
  EXPECT_EQ(displacement.constants[0], 0.5f);
  EXPECT_EQ(surface.render_kinds, 1);
}

TEST_F(ApproxSetupTest, TheInstancesRecordsApplyPerRenderKind) {
  // Ten records hold five render kinds for surfaces followed by the same five for displacement, so
  // kind k is found at k and at 5 + k.
  std::vector<ApproxRecord> records(10, Record(0, 1, 2));
  records[2] = Record(0, 1, 8);   // surfaces under shadow
  records[7] = Record(0, 1, 11);  // displacement under shadow
  SceneInstance instance{};
  instance.approx = make_item<ApproxRecord>(47, records);
  instance.approx_force = 1;
  Tag instance_tag = make_item<SceneInstance>(SCENE_INSTANCE, {instance});
  GapContext* c = gapzt_context();
  *c = GapContext{};
  c->instance_tag = instance_tag;
  // Two kinds are set and the lower one decides: bit 4 is kind 2, so entries 2 and 7 apply. Kind 3
  // would have given the constant 2 for both.
  c->render_kinds = 4 | 8;
  ApproxRecord source = Record(0, 1, 1), surface{}, displacement{};
  gapte_setup_approximations(&surface, &displacement, 0, &source, &source, c, 1, 0);
  EXPECT_EQ(surface.constants[0], 8);
  EXPECT_EQ(displacement.constants[0], 11);
  // The records are read from pinned items, and both pins must be gone when the setup returns.
  EXPECT_EQ(pin_count(instance_tag), 0u);
  EXPECT_EQ(pin_count(instance.approx), 0u);
}

TEST_F(ApproxSetupTest, RenderKindClassesGroupEqualApproximations) {
  // Entry k holds the mask of the kinds that share the approximation of kind k, or 0 if the kind
  // is off or already in an earlier class. With trace off, bit 2 drops out and 31 becomes 29;
  // without shadow maps as well, bit 4 goes too and leaves 25.
  const struct {
    bool trace, shadowmap, distinct_trace;
    std::vector<int> classes;
  } cases[] = {
      {true, true, false, {31, 0, 0, 0, 0}},
      {false, true, false, {29, 0, 0, 0, 0}},
      {false, false, false, {25, 0, 0, 0, 0}},
      {true, true, true, {29, 2, 0, 0, 0}},
  };
  for (const auto& k : cases) {
    GapContext c{};
    c.options.trace = k.trace;
    c.options.shadowmap = k.shadowmap;
    c.options.shadow = c.options.caustic = c.options.globillum = 1;
    std::vector<ApproxRecord> records(10, Record(0, 1, 2));
    for (auto& r : records) r.render_kinds = 31;
    records[1].render_kinds = 2;  // the render-kind byte is not compared
    // One differing constant splits the trace kind off: the first class becomes 31 - 2 = 29 and
    // entry 1 holds 2.
    if (k.distinct_trace) records[1].constants[1] = 1;
    SceneInstance instance{};
    instance.approx = make_item<ApproxRecord>(47, records);
    instance.approx_force = 1;
    c.instance_tag = make_item<SceneInstance>(SCENE_INSTANCE, {instance});
    ApproxRecord source = Record(0, 1, 1);
    std::uint8_t classes[5];
    gapte_render_kind_classes(classes, nullptr, 0, &source, &source, &c);
    EXPECT_EQ(std::vector<int>(classes, classes + 5), k.classes);
  }
}

}  // namespace
