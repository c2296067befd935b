// Scene preprocessing: the camera search, leaf instances and what they
// inherit, merge groups, the box-list scheduling through the result cache,
// geometry shaders in the graph, and postprocessing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/scene/phen_fixture.h"
#include "runtime/matrix.h"
#include "runtime/threadstate.h"
#include "scene/gaphooks.h"
#include "scene/scenepre.h"
#include "scene/zt_scene.h"

namespace {

// The hooks and shaders below are plain functions without a context argument, so what they count
// lives at namespace scope. SetUp zeroes it for each test.
int jobs_made = 0;
int shader_calls = 0;

// Returns an empty split object, enough to give a leaf a non-null result. The counter tells the
// caching tests how many leaves were really scheduled instead of served from the cache.
Tag fake_leaf_job(Tag, Tag, Tag, Tag) {
  ++jobs_made;
  Tag tag = 0;
  zt_scene_create(&tag, SCENE_SPLITOBJECT, 0);
  zt_scene_edit_end(tag);
  return tag;
}

// An nbox for every other leaf.
Tag fake_tessellation(Tag, int, Tag, Tag) {
  // The old counter value decides: calls 0 and 2 yield a box, call 1 yields none. Three leaves
  // therefore end up as two.
  if (jobs_made++ % 2) return 0;
  Tag tag = 0;
  zt_db_create(&tag, SCENE_NBOX, 16);
  zt_db_unpin(tag);
  return tag;
}

int splits = 0;

// Gives the object a real polygon list item, because the splitting test checks whether the parent
// still holds its list afterwards. The kind is left as created.
Tag polygon_object(std::int32_t polygons, std::int32_t vertices) {
  Tag list = 0;
  zt_db_create(&list, SCENE_POLYGON, 16);
  zt_db_unpin(list);
  Tag tag = 0;
  auto* o = static_cast<SceneObject*>(zt_scene_create(&tag, SCENE_OBJECT));
  o->polygons.polygons = polygons;
  o->polygons.vertices = vertices;
  o->polygons.poly_list = list;
  zt_scene_edit_end(tag);
  return tag;
}

// Halves a polygon object.
void fake_split(const SceneObject* parent, Tag, Tag* half1, Tag* half2) {
  // The second half gets whatever the first leaves over, so odd counts lose nothing: 5 polygons
  // become 2 and 3.
  ++splits;
  *half1 = polygon_object(parent->polygons.polygons / 2, parent->polygons.vertices / 2);
  *half2 = polygon_object(parent->polygons.polygons - parent->polygons.polygons / 2,
                          parent->polygons.vertices - parent->polygons.vertices / 2);
}

// Fails on its first call, then makes one named object.
int fails_first(void* result, ShaderState*, void*, void*) {
  // The failing call returns before creating anything, so the object made by the second call is
  // the only one there is.
  if (shader_calls++ == 0) return 0;
  Tag tag = 0;
  auto* o = static_cast<SceneObject*>(zt_scene_create(&tag, SCENE_OBJECT));
  o->kind = OBJECT_FACES;
  zt_scene_edit_end(tag);
  api_name_tag(tag, nullptr);
  *static_cast<Tag*>(result) = tag;
  return 1;
}

// One render call record lives through a whole test. Each preprocessing run fills in its leaf
// lists and the postprocess after it releases them, so the two must alternate, while whatever is
// kept for reuse carries over to the next run.
class ScenePreprocess : public PhenFixture {
 protected:
  void SetUp() override {
    PhenFixture::SetUp();
    jobs_made = shader_calls = splits = 0;
    // The hooks are global to the process; TearDown clears them before the base fixture shuts
    // down, so no later test calls into these fakes.
    scene_gap_hooks().gapzt_create_leaf_split_job = fake_leaf_job;
    scene_gap_hooks().SplitObjectForJobs = fake_split;
    Tag camera = 0;
    zt_scene_create(&camera, SCENE_CAMERA);
    zt_scene_edit_end(camera);
    // The camera instance belongs to no group yet. A test that wants the camera found inside the
    // scene has to put this instance under its root.
    call.camera_instance = instance(camera);
    auto* o = static_cast<SceneOptions*>(zt_scene_create(&call.options, SCENE_OPTIONS));
    o->trace = 1;
    zt_scene_edit_end(call.options);
    call.render_space = call.object_space = 'o';
    call.clear_change_marks = 1;
  }
  void TearDown() override {
    scene_gap_hooks().gapzt_create_leaf_split_job = nullptr;
    scene_gap_hooks().SplitObjectForJobs = nullptr;
    PhenFixture::TearDown();
  }

  static Tag object(std::uint8_t visible = 1, std::uint8_t shadow = 0) {
    Tag tag = 0;
    auto* o = static_cast<SceneObject*>(zt_scene_create(&tag, SCENE_OBJECT));
    o->kind = OBJECT_FACES;
    o->visible = visible;
    o->shadow = shadow;
    zt_scene_edit_end(tag);
    return tag;
  }

  /// An instance of `item` (0: none linked); `edit` sets its fields.
  template <typename Edit>
  static Tag instance(Tag item, Edit edit) {
    Tag tag = 0;
    auto* i = static_cast<SceneInstance*>(zt_scene_create(&tag, SCENE_INSTANCE, 0));
    edit(*i);
    zt_scene_edit_end(tag);
    // The link is made after the edit has ended. With item 0 it is skipped, so an item set by the
    // callback stays, which is how an instance comes to call a geometry shader.
    if (item) zt_scene_link(tag, item, 0);
    return tag;
  }
  static Tag instance(Tag item) {
    return instance(item, [](SceneInstance&) {});
  }

  static Tag group(std::initializer_list<Tag> kids, double merge_epsilon = 0) {
    Tag tag = 0;
    auto* g = static_cast<SceneGroup*>(zt_scene_create(&tag, SCENE_GROUP, 0, 0));
    // Merging is switched on by any positive epsilon. Whether the group then stays whole still
    // depends on how large the value is, as the merge-group test shows.
    g->merge = merge_epsilon > 0;
    g->merge_epsilon = merge_epsilon;
    zt_scene_edit_end(tag);
    for (Tag kid : kids) zt_scene_link(tag, kid, 0);
    return tag;
  }

  // Copies the record and unpins it at once, so callers can follow leaf links without holding
  // items. The path stored behind the record is not part of the copy.
  static SceneInstance record(Tag leaf) {
    SceneInstance r;
    std::memcpy(&r, zt_db_access(leaf), sizeof r);
    zt_db_unpin(leaf);
    return r;
  }

  /// The geometry leaves' items, in list order.
  std::vector<Tag> leaf_items() const {
    std::vector<Tag> items;
    for (Tag leaf = call.geometry_list; leaf; leaf = record(leaf).next_leaf) items.push_back(record(leaf).item);
    return items;
  }

  int run(Tag root) {
    call.root = root;
    return zt_scene_preprocess(&call);
  }

  SceneRenderCall call{};
};

TEST_F(ScenePreprocess, ACameraOutsideTheRootIsTakenRelativeToTheWorld) {
  MessageCapture capture;
  const Tag a = object();
  // The root holds no camera instance, so the search finds nothing, two warnings follow and the
  // camera's own instance takes the place of the camera leaf.
  ASSERT_EQ(run(group({instance(a)})), 1);
  EXPECT_EQ(count(capture, MSG_WARNING, 1), 1);
  EXPECT_EQ(count(capture, MSG_WARNING, 4), 1);
  EXPECT_EQ(call.camera_leaf, call.camera_instance);
  EXPECT_EQ(leaf_items(), std::vector<Tag>{a});
  zt_scene_postprocess(&call);
  EXPECT_EQ(call.geometry_list, 0u);
}

TEST_F(ScenePreprocess, TheFrameNumberIsReportedWhenAsked) {
  const Tag camera = record(call.camera_instance).item;
  static_cast<SceneCamera*>(zt_scene_edit(camera))->frame = 7;
  zt_scene_edit_end(camera);
  // Verbosity is a setting outside the fixture, so the old value is saved here and put back at the
  // end.
  const std::uint32_t saved = zt_get_subverbosity(MOD_SCENE);
  for (const std::uint32_t mask : {0u, 1u}) {
    MessageCapture capture;
    zt_set_subverbosity(MOD_SCENE, mask);
    ASSERT_EQ(run(group({call.camera_instance})), 1);
    // The mask doubles as the expected count: 0 means no message, 1 means exactly one.
    EXPECT_EQ(capture.count("begin scene preprocessing for frame 7"), static_cast<int>(mask)) << mask;
    zt_scene_postprocess(&call);
  }
  zt_set_subverbosity(MOD_SCENE, saved);
}

TEST_F(ScenePreprocess, TheFirstOfTwoCameraInstancesWinsAndSingularPathsStop) {
  MessageCapture capture;
  // Both groups hold the same camera instance, and the offsets 5 and 9 mark the path by which it
  // was reached. The preprocessing state must end up with 5, with one warning for the second path.
  const Tag first = instance(group({call.camera_instance}), [](SceneInstance& i) { i.world_to_local[12] = 5; });
  const Tag second = instance(group({call.camera_instance}), [](SceneInstance& i) { i.world_to_local[12] = 9; });
  ASSERT_EQ(run(group({first, second})), 1);
  EXPECT_EQ(count(capture, MSG_WARNING, 3), 1);
  const auto* pre = static_cast<const ScenePreprocessState*>(trans_get_context_area(MOD_SCENE));
  EXPECT_EQ(pre->camera_w2l[12], 5.0f);
  // The camera leaf is a record of its own whose parent is the scene's camera instance, unlike in
  // the fallback case, where the two are the same tag.
  EXPECT_EQ(record(call.camera_leaf).parent, call.camera_instance);
  zt_scene_postprocess(&call);

  const Tag singular = instance(group({call.camera_instance}), [](SceneInstance& i) {
    // Zeroing elements 0 to 3 wipes one whole line of the matrix, so it has no inverse and the run
    // returns 0. Postprocessing still follows the failed run.
    for (int k = 0; k < 4; ++k) i.world_to_local[k] = 0;
  });
  capture.clear();
  EXPECT_EQ(run(group({singular})), 0);
  EXPECT_TRUE(capture.contains("world-to-camera transformation is singular, abort"));
  zt_scene_postprocess(&call);
}

TEST_F(ScenePreprocess, AGroupThatContainsItselfIsRefusedInsteadOfWalkedForever) {
  MessageCapture capture;
  const Tag loop = group({instance(object())});
  // The group has to exist before an instance of it can be linked back into it, so the cycle is
  // closed in a second step.
  zt_scene_link(loop, instance(loop), 0);
  // The cycle is cut with a message instead of failing the run: the object inside the group still
  // produces at least one leaf.
  ASSERT_EQ(run(group({instance(loop)})), 1);
  EXPECT_TRUE(capture.contains("it may contain a cycle"));
  EXPECT_GT(call.geometry_leaves, 0);
  zt_scene_postprocess(&call);
}

TEST_F(ScenePreprocess, TheTextureMaximumIsTheLargestOfTheLeafObjects) {
  MessageCapture capture;
  struct Case {
    int kind;
    std::uint8_t textures, bumps;
    std::uint32_t want;
  } cases[] = {{OBJECT_POLYGONS, 2, 6, 3}, {OBJECT_POLYGONS, 4, 2, 4}, {OBJECT_PLACEHOLDER, 0, 0, 64}};
  for (const Case& c : cases) {
    const Tag o = polygon_object(1, 3);
    // This local hides the fixture's record helper inside the loop.
    auto* record = static_cast<SceneObject*>(zt_scene_edit(o));
    record->kind = c.kind;
    if (c.kind == OBJECT_POLYGONS) {
      record->polygons.layout.texture_count = c.textures;
      record->polygons.layout.bump_count = c.bumps;
    } else {
      std::memset(&record->placeholder, 0, sizeof record->placeholder);
    }
    zt_scene_edit_end(o);
    // The plain object next to it asks for less, so the maximum has to come from the object under
    // test.
    ASSERT_EQ(run(group({instance(object()), instance(o)})), 1);
    EXPECT_EQ(call.texture_max, c.want) << c.kind;
    zt_scene_postprocess(&call);
  }
}

TEST_F(ScenePreprocess, LeavesComeInReverseOrderAndMergeGroupsStayWhole) {
  MessageCapture capture;
  const Tag a = object(), b = object(), hidden = object();
  // Both groups ask for merging, but 0.0005 is too small to hold a group together and its two
  // objects become separate leaves. At 0.001 the group itself becomes one leaf.
  const Tag loose = group({instance(a), instance(b)}, 0.0005);
  const Tag merged = group({instance(object()), instance(object())}, 0.001);
  const Tag off = instance(hidden, [](SceneInstance& i) { i.hide = 1; });
  ASSERT_EQ(run(group({instance(loose), off, instance(merged)})), 1);
  // New leaves go to the front of the list, so the last one visited comes first. The hidden
  // instance adds no leaf, which makes three leaves and three jobs.
  EXPECT_EQ(leaf_items(), (std::vector<Tag>{merged, b, a}));
  EXPECT_EQ(call.geometry_leaves, 3);
  EXPECT_EQ(jobs_made, 3);
  const Tag second_leaf = record(call.geometry_list).next_leaf;
  const SceneInstance leaf = record(second_leaf);
  // The path alternates items and instances from the root down: root, instance, group, instance,
  // object, five tags in all.
  ASSERT_EQ(leaf.path_length, 5);
  // The tags lie directly behind the instance record, so the item has to stay pinned until the
  // last of them has been read.
  const Tag* path = reinterpret_cast<const Tag*>(static_cast<const SceneInstance*>(zt_db_access(second_leaf)) + 1);
  EXPECT_EQ(path[0], call.root);
  EXPECT_EQ(path[2], loose);
  EXPECT_EQ(path[4], b);
  zt_db_unpin(second_leaf);
  EXPECT_NE(leaf.result, 0u);
  zt_scene_postprocess(&call);
}

TEST_F(ScenePreprocess, InstanceFlagsOverrideOrCombineWithTheObjects) {
  MessageCapture capture;
  struct Case {
    std::uint8_t object_visible, instance_visible, object_shadow, instance_shadow;
    std::uint8_t visible, shadow;
  } cases[] = {{1, 1, 3, 4, 0, 2}, {0, 2, 1, 0, 1, 1}, {1, 0, 0, 2, 1, 2}, {0, 0, 16, 32, 0, 0}};
  for (const Case& c : cases) {
    const Tag o = object(c.object_visible, c.object_shadow);
    const Tag i = instance(o, [&](SceneInstance& r) {
      r.flags[0] = c.instance_visible;
      r.flags[1] = c.instance_shadow;
    });
    ASSERT_EQ(run(group({i})), 1);
    const SceneInstance leaf = record(call.geometry_list);
    EXPECT_EQ(leaf.flags[0], c.visible) << int(c.instance_visible);
    EXPECT_EQ(leaf.flags[1], c.shadow) << int(c.instance_shadow);
    EXPECT_EQ(leaf.parent, i);
    EXPECT_EQ(leaf.face, 'a') << "neither instance nor object sets it: the options' face";
    zt_scene_postprocess(&call);
  }
}

TEST_F(ScenePreprocess, KeptResultsAreReusedUntilTheirObjectChanges) {
  MessageCapture capture;
  const Tag a = object(), b = object();
  // Two instances share b, so three leaves need only two results. The list is in reverse order,
  // which puts both b leaves at the front, where their results can be compared.
  const Tag root = group({instance(a), instance(b), instance(b)});
  call.keep_results = 1;
  ASSERT_EQ(run(root), 1);
  EXPECT_EQ(jobs_made, 2);
  const auto* pre = static_cast<const ScenePreprocessState*>(trans_get_context_area(MOD_SCENE));
  EXPECT_EQ(pre->scheduled, 2);
  const std::vector<Tag> items = leaf_items();
  // Both leaves must carry the same result tag, not two equal results.
  EXPECT_EQ(record(call.geometry_list).result, record(record(call.geometry_list).next_leaf).result);
  zt_scene_postprocess(&call);

  ASSERT_EQ(run(root), 1);
  // The job count stays at 2 from the first run, and both results now come from the cache.
  EXPECT_EQ(jobs_made, 2);
  EXPECT_EQ(pre->cached, 2);
  zt_scene_postprocess(&call);

  // An edit that changes no field is enough to make the kept result stale. Only a is scheduled
  // again, for a total of 3 jobs, and b is still taken from the cache.
  zt_scene_edit(a);
  zt_scene_edit_end(a);
  ASSERT_EQ(run(root), 1);
  EXPECT_EQ(jobs_made, 3);
  EXPECT_EQ(pre->scheduled, 1);
  EXPECT_EQ(pre->cached, 1);
  // Clearing the flag before postprocessing drops the kept results, so the next run has to
  // schedule both objects anew.
  call.keep_results = 0;
  zt_scene_postprocess(&call);
  ASSERT_EQ(run(root), 1);
  EXPECT_EQ(pre->scheduled, 2);
  zt_scene_postprocess(&call);
}

TEST_F(ScenePreprocess, AGeometryShaderThatFailedFirstHasItsLaterResultEnteredAndReleased) {
  MessageCapture capture;
  const Tag shader = function(declaration("sometimes", 16, reinterpret_cast<void*>(fails_first)));
  // A geometry-shader call is the instance's item itself.
  const auto calls = [shader](SceneInstance& i) { i.item = shader; };
  // Both instances call the same shader function. A remembered failure would stop the second call,
  // so two calls and one leaf show that a failed result is not cached.
  const Tag root = group({instance(0, calls), instance(0, calls)});
  ASSERT_EQ(run(root), 1);
  EXPECT_EQ(shader_calls, 2);
  ASSERT_EQ(call.geometry_leaves, 1);
  // The tag is noted before postprocessing, since the leaf list is gone afterwards. Type 0 then
  // shows that the object no longer exists.
  const Tag made = leaf_items()[0];
  zt_scene_postprocess(&call);
  EXPECT_EQ(zt_db_type(made), 0) << "the result's scope is deleted with its cache entry";
}

TEST_F(ScenePreprocess, LargePolygonObjectsAreSplitIntoRememberedPieces) {
  MessageCapture capture;
  const auto limit = [this](std::int32_t vertices) {
    static_cast<SceneOptions*>(zt_scene_edit(call.options))->job_vertex_limit = vertices;
    zt_scene_edit_end(call.options);
  };
  const Tag big = polygon_object(8, 80);
  const Tag displaced = polygon_object(8, 80);
  Tag shader = function(declaration("bumps", 2, nullptr));
  Tag m = 0;
  // Only the displacement shader is set and no code is registered for it: its mere presence on the
  // instance's material must keep the object from being split.
  static_cast<SceneMaterial*>(zt_scene_create(&m, SCENE_MATERIAL))->displacement = shader;
  zt_scene_edit_end(m);
  const Tag root = group({instance(big), instance(displaced, [m](SceneInstance& i) { i.material = m; })});
  ASSERT_EQ(run(root), 1);
  EXPECT_EQ(splits, 0) << "both limits 0";
  zt_scene_postprocess(&call);

  // One split makes 40 + 40 and two more make four pieces of 20, which are not divided further
  // although 20 is above the limit of 15. With the displaced object that makes 5 leaves.
  limit(15);
  ASSERT_EQ(run(root), 1);
  EXPECT_EQ(splits, 3) << "80 vertices into 40, then into four pieces of 20";
  EXPECT_EQ(call.geometry_leaves, 5);
  const std::vector<Tag> items = leaf_items();
  EXPECT_EQ(std::count(items.begin(), items.end(), displaced), 1) << "a displaced object stays whole";
  EXPECT_EQ(std::count(items.begin(), items.end(), big), 0);
  const auto* o = static_cast<const SceneObject*>(zt_db_access(big));
  // After the split the big object has given up its polygon list, so later runs depend on the
  // remembered pieces.
  EXPECT_EQ(o->polygons.poly_list, 0u);
  zt_db_unpin(big);
  zt_scene_postprocess(&call);

  // Switching the limit off does not bring the big object back: the split count stays at 3 and the
  // same number of leaves appears.
  limit(0);
  ASSERT_EQ(run(root), 1);
  EXPECT_EQ(splits, 3);
  EXPECT_EQ(call.geometry_leaves, 5) << "the pieces are replayed";
  zt_scene_postprocess(&call);
}

TEST_F(ScenePreprocess, ImmediateTessellationKeepsTheLeavesThatGotBoxes) {
  MessageCapture capture;
  // TearDown does not clear this hook, so the test resets it itself at the end.
  scene_gap_hooks().gapzt_tessellate_object = fake_tessellation;
  call.root = group({instance(group({}))});
  // An empty group yields no leaf, so the call returns 0 without using the fake, whose counter is
  // still 0 when the real scene follows.
  EXPECT_EQ(zt_scene_tesselate(&call, nullptr), 0);
  EXPECT_EQ(call.geometry_list, 0u);
  call.root = group({instance(object()), instance(object()), instance(object())});
  EXPECT_EQ(zt_scene_tesselate(&call, nullptr), 1);
  // The middle of the three leaves gets no box and is dropped. The links have to close over the
  // gap, which the check of the back link further down confirms.
  EXPECT_EQ(call.geometry_leaves, 2);
  EXPECT_EQ(call.boxes, 2);
  for (Tag leaf = call.geometry_list; leaf; leaf = record(leaf).next_leaf)
    EXPECT_EQ(zt_db_type(record(leaf).result), SCENE_NBOX);
  EXPECT_EQ(record(record(call.geometry_list).next_leaf).prev_leaf, call.geometry_list);
  EXPECT_EQ(zt_geoshader_tesselate_end(call.geometry_list), 1);
  scene_gap_hooks().gapzt_tessellate_object = nullptr;
}

}  // namespace
