/*
 * Checks the bounding box found for a tag, be it an object, instance, group or light, and the
 * tests for whether displacement applies. A box computed without a matrix is stored in the object
 * and reused, so several tests call twice or edit the object between calls to tell a stored box
 * from a fresh one. The objects are unit squares with no box at first. Direct access through Edit
 * pins an item, and an unpin has to follow.
 */
#include <gtest/gtest.h>

#include "scene/zt_phen.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/gap/gap_scene_fixture.h"
#include "gap/gapzt.h"
#include "scene/dbutil.h"
#include "scene/scncall1.h"

namespace {

class TagBoxTest : public GapSceneFixture {
 protected:
  void SetUp() override {
    GapSceneFixture::SetUp();
    geoev_init_binomials();
    phen_init();  // the shader calls prepare displacement shaders
    phen_state_begin(0);
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp: the state first, then the shader system, then the
    // scene beneath them.
    phen_state_end();
    phen_exit();
    GapSceneFixture::TearDown();
  }
  // A face object over the unit square at z = 0.
  static Tag UnitSquare(float max_displace = 0) {
    FaceObjectSpec spec;
    spec.surfaces = {bilinear_surface(3, 1, &spec.surface_scalars)};
    ztFace face{};
    face.u_max = face.v_max = 1;
    face.surfaces = 1;
    spec.faces = {face};
    spec.bases = {{ztBASIS_BEZIER, 1, 0, 0}};
    Tag tag = make_face_object(spec);
    // The displacement is patched into the finished item; the unpin below matches the pin taken by
    // Edit.
    Edit(tag)->max_displace = max_displace;
    zt_db_unpin(tag);
    return tag;
  }
  // Pins the item, so a caller must unpin the tag once it is done with the pointer.
  static SceneObject* Edit(Tag tag) { return static_cast<SceneObject*>(zt_db_access(tag)); }
  static Tag InstanceOf(Tag item, Tag material = 0) {
    SceneInstance instance{};
    instance.item = item;
    instance.material = material;
    return make_item<SceneInstance>(SCENE_INSTANCE, {instance});
  }
  static std::vector<float> Bounds(const ObjectBox& b) {
    return {b.bounds.min[0], b.bounds.min[1], b.bounds.min[2], b.bounds.max[0], b.bounds.max[1], b.bounds.max[2]};
  }
};

TEST_F(TagBoxTest, AMissingObjectBoxIsComputedAndStoredOnce) {
  Tag tag = UnitSquare();
  ObjectBox out{};
  ASSERT_EQ(gapzt_tag_bounding_box(tag, 0, nullptr, nullptr, &out), 1);
  EXPECT_EQ(Bounds(out), (std::vector<float>{0, 0, 0, 1, 1, 0}));
  SceneObject* object = Edit(tag);
  EXPECT_EQ(object->bbox_max[0], 1);
  // With no motion given, the flag says that the object has no motion box.
  EXPECT_EQ(object->motion_box, 0);
  const float stored[6] = {5, 5, 5, 6, 6, 6};  // a stored box is never recomputed
  // Six floats starting at bbox_min run on into bbox_max, so the two arrays must stay adjacent.
  std::memcpy(object->bbox_min, stored, sizeof stored);
  zt_db_unpin(tag);
  ASSERT_EQ(gapzt_tag_bounding_box(tag, 0, nullptr, nullptr, &out), 1);
  EXPECT_EQ(Bounds(out), (std::vector<float>(stored, stored + 6)));
  object = Edit(tag);
  std::memset(object->bbox_min, 0, 6 * sizeof(float));  // an all-zero box is absent
  object->motion_max[0] = 3;                            // a given motion box is kept
  zt_db_unpin(tag);
  ASSERT_EQ(gapzt_tag_bounding_box(tag, 0, nullptr, nullptr, &out), 1);
  // The bounds are computed afresh, while the motion maximum of 3 survives and sets the object's
  // motion flag.
  EXPECT_EQ(out.bounds.max[1], 1);
  EXPECT_EQ(out.motion.max[0], 3);
  EXPECT_EQ(Edit(tag)->motion_box, 1);
  zt_db_unpin(tag);
  EXPECT_EQ(gapzt_tag_bounding_box(tag, 0, nullptr, nullptr, nullptr), 1);  // compute and store only
}

TEST_F(TagBoxTest, ATransformedBoxIsNotStored) {
  Tag tag = UnitSquare();
  // The translation is in elements 12 to 14, so x moves from 0..1 to 10..11.
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
  ObjectBox out{};
  ASSERT_EQ(gapzt_tag_bounding_box(tag, 0, nullptr, m, &out), 1);
  EXPECT_EQ(Bounds(out), (std::vector<float>{10, 0, 0, 11, 1, 0}));
  // A transformed box holds for one matrix only. Had it been stored, a later call with another
  // matrix would reuse it, so the object must still have none.
  EXPECT_EQ(Edit(tag)->bbox_max[0], 0);
  zt_db_unpin(tag);
  EXPECT_EQ(gapzt_tag_bounding_box(tag, 0, nullptr, m, nullptr), 0);  // a matrix needs an out box
}

TEST_F(TagBoxTest, TheLargestDisplacementWidensTheBox) {
  const struct {
    float options_displace, object_displace;
    bool with_instance, instance_displaces;
    float scale;
    float margin;
  } cases[] = {
      {2, 5, false, false, 1, 2},                              // the options' value wins
      {0, 5, false, false, 1, 5},                              // else the object's own
      {2, 5, true, false, 1, 0},                               // not displaced under that instance
      {2, 5, true, true, 1, 2},   {2, 5, false, false, 3, 6},  // through the matrix
      {0, 0, false, false, 1, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.margin);
    Tag tag = UnitSquare(k.object_displace);
    // An instance of 0 means that none is known, and the displacement is then assumed to apply.
    // With an instance, its material decides.
    Tag instance = k.with_instance ? InstanceOf(tag, k.instance_displaces ? make_material(true) : 0) : 0;
    SceneOptions options{};
    options.max_displace = k.options_displace;
    float m[16] = {k.scale, 0, 0, 0, 0, k.scale, 0, 0, 0, 0, k.scale, 0, 0, 0, 0, 1};
    ObjectBox out{};
    ASSERT_EQ(gapzt_tag_bounding_box(tag, instance, &options, k.scale == 1 ? nullptr : m, &out), 1);
    float d = k.margin;
    // The margin is scaled with the object: displacement 2 under scale 3 gives 6, so x runs from
    // -6 to 9. The square is flat, so its upper z is the margin alone.
    EXPECT_EQ(Bounds(out), (std::vector<float>{-d, -d, -d, k.scale + d, k.scale + d, d}));
  }
}

TEST_F(TagBoxTest, InstancesGroupsAndLights) {
  Tag near = UnitSquare();
  Tag far = UnitSquare();
  SceneObject* object = Edit(far);
  const float stored[6] = {4, 4, 4, 5, 5, 5};
  std::memcpy(object->bbox_min, stored, sizeof stored);
  zt_db_unpin(far);
  Tag camera = make_item<SceneCamera>(SCENE_CAMERA, {SceneCamera{}});
  auto group_of = [](const std::vector<Tag>& kids) {
    // A group is a header followed by its members' tags, so one zeroed array of tag-sized words
    // holds both. The tags start right after the header.
    std::vector<Tag> words(sizeof(SceneGroup) / sizeof(Tag) + kids.size());
    auto* group = reinterpret_cast<SceneGroup*>(words.data());
    group->kid_count = static_cast<std::int32_t>(kids.size());
    group->kid_capacity = group->kid_count;
    std::copy(kids.begin(), kids.end(), words.begin() + sizeof(SceneGroup) / sizeof(Tag));
    return make_item<Tag>(SCENE_GROUP, words);
  };
  ObjectBox out{};
  // The instance has no box of its own; the answer is the stored box of its object.
  ASSERT_EQ(gapzt_tag_bounding_box(InstanceOf(far), 0, nullptr, nullptr, &out), 1);
  EXPECT_EQ(Bounds(out), (std::vector<float>(stored, stored + 6)));
  ASSERT_EQ(gapzt_tag_bounding_box(group_of({InstanceOf(near), InstanceOf(camera), InstanceOf(far)}), 0, nullptr,
                                   nullptr, &out),
            1);
  // The union of 0..1 and 4..5. The camera between them adds nothing and doesn't stop the walk.
  EXPECT_EQ(Bounds(out), (std::vector<float>{0, 0, 0, 5, 5, 5}));
  // Spoils the output so that the next check shows it is reset, not left over.
  out.bounds.max[0] = 9;
  ASSERT_EQ(gapzt_tag_bounding_box(group_of({InstanceOf(camera)}), 0, nullptr, nullptr, &out), 1);
  EXPECT_EQ(Bounds(out), (std::vector<float>(6, 0)));  // no member yields a box
  // A bare camera fails with 0, whereas a group holding nothing but a camera succeeds with a zero
  // box.
  EXPECT_EQ(gapzt_tag_bounding_box(camera, 0, nullptr, nullptr, &out), 0);

  Tag shape = UnitSquare();
  SceneLight light{};
  light.area_type = 5;
  light.area.object_instance = InstanceOf(shape);
  // No output box is passed, so the effect to look for is on the object behind the light's area
  // instance.
  EXPECT_EQ(gapzt_tag_bounding_box(make_item<SceneLight>(SCENE_LIGHT, {light}), 0, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(Edit(shape)->bbox_max[1], 1);  // the shape object got its stored box
  zt_db_unpin(shape);
}

TEST_F(TagBoxTest, DisplacementFollowsTheMaterialsAndTheOptions) {
  Tag object = UnitSquare();
  SceneObject stand_in{};
  stand_in.kind = OBJECT_PLACEHOLDER;
  // The placeholder merely refers to the real object, so finding the displacement means following
  // this tag.
  stand_in.placeholder.object = object;
  Tag placeholder = make_item<SceneObject>(SCENE_OBJECT, {stand_in});
  Tag material = make_material(true);
  SceneOptions on{}, off{};
  off.displace_off = 1;
  EXPECT_TRUE(gapzt_displacement_required(object, InstanceOf(object, material), &on));
  // With an object tag of 0, the object is found through the instance's item, here by way of the
  // placeholder.
  EXPECT_TRUE(gapzt_displacement_required(0, InstanceOf(placeholder, material), &on));
  // The switch in the options overrides a displacing material.
  EXPECT_FALSE(gapzt_displacement_required(0, InstanceOf(object, material), &off));
  EXPECT_FALSE(gapzt_displacement_required(0, InstanceOf(object), &on));
  Tag camera = make_item<SceneCamera>(SCENE_CAMERA, {SceneCamera{}});
  EXPECT_FALSE(gapzt_displacement_required(0, InstanceOf(camera, material), &on));
  // Both objects were looked into during these calls, so any pin left behind would show here.
  EXPECT_EQ(pin_count(object), 0u);
  EXPECT_EQ(pin_count(placeholder), 0u);
}

TEST_F(TagBoxTest, DisplacedFacesAreMarkedPerFace) {
  Tag tag = UnitSquare();
  ObjectApproxContext c{};
  // The context keeps this raw pointer, so the object stays pinned until the lists and arrays have
  // been released.
  c.object = static_cast<const SceneObject*>(zt_db_access(tag));
  c.object_tag = tag;
  c.instance_tag = InstanceOf(tag, make_material(true));
  // The order matters: the face list is opened, the per-face arrays are allocated, and then the
  // marks are set. Clean-up runs the other way round.
  ASSERT_EQ(gapzt_access_face_list(&c), 1);
  gapzt_alloc_object_arrays(&c);
  gapzt_mark_displaced_faces(&c);
  ASSERT_NE(c.displaced_faces, nullptr);
  // The face has no material of its own here; the displacing one comes from the instance.
  EXPECT_EQ(c.displaced_faces[0], 1);
  gapzt_free_object_arrays(&c);
  gapzt_release_face_list(&c);
  zt_db_unpin(tag);
}

}  // namespace
