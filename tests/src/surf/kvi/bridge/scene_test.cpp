// The request's lists, the camera, instances and world group, and the
// clean-up that leaves nothing of a request behind.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bridge_fixture.h"
#include "group_kids.h"
#include "os/format.h"
#include "scene/zt_api.h"

namespace bridgetest {
namespace {

using Scene = BridgeTest;

// The copy comes from malloc and holds the text plus its terminator, so it outlives the literal it
// was made from and has to be released with free, not delete.
char* heap_name(const char* text) {
  auto* name = static_cast<char*>(std::malloc(std::strlen(text) + 1));
  std::strcpy(name, text);
  return name;
}

// Copies the record out of the database between access and unpin, so the result can still be read
// after the scene is deleted or a second camera is built. A missing name fails the test and gives
// back a zeroed record instead of accessing tag 0. The check is an EXPECT because gtest's ASSERT
// macros cannot be used in a function that returns a value.
SceneCamera camera_record() {
  SceneCamera camera{};
  const Tag tag = zt_api_name_lookup(GaplibStrdup("cam1"));
  EXPECT_NE(tag, 0u);
  if (tag) {
    std::memcpy(&camera, zt_db_access(tag), sizeof camera);
    zt_db_unpin(tag);
  }
  return camera;
}

// Works like camera_record, for an instance of any name: the element is pinned only while it is
// copied, and an unknown name yields a failed expectation and an all-zero record.
SceneInstance instance_record(const char* name) {
  SceneInstance instance{};
  const Tag tag = zt_api_name_lookup(GaplibStrdup(name));
  EXPECT_NE(tag, 0u);
  if (tag) {
    std::memcpy(&instance, zt_db_access(tag), sizeof instance);
    zt_db_unpin(tag);
  }
  return instance;
}

TEST_F(Scene, MaterialRecordsKeepLongNamesAndTheirChannelsInOrder) {
  TessMaterialRecord source;
  // The 45 characters and their terminator have to fit the name field. In a shorter field snprintf
  // would cut the name, and the comparison with the full string below would fail.
  const std::string long_name(45, 'm');
  std::snprintf(source.name, sizeof source.name, "%s", long_name.c_str());
  source.tag = 7;
  source.material_index = 3;
  source.smoothing_group = 5;
  source.flip = 1;
  // The channels are deliberately unsorted and include 0, so a copy that sorted them or dropped
  // zeros would not match.
  const int channels[3] = {4, 0, 2};
  source.map_channels.append(3, channels);
  TessMaterialRecord copy;
  CopyMaterialRecord(copy, source);
  EXPECT_EQ(std::string(copy.name), long_name);
  EXPECT_EQ(copy.tag, 7u);
  EXPECT_EQ(copy.material_index, 3);
  EXPECT_EQ(copy.smoothing_group, 5);
  EXPECT_EQ(copy.flip, 1);
  ASSERT_EQ(copy.map_channels.count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(copy.map_channels[i], channels[i]);
}

// The longest names the converters build, with the widest address and
// indices, keep every character: names that differ only at their end stay
// two names.
TEST(GaplibNames, TheLongestNamesKeepEveryCharacter) {
  // With 64-bit addresses the smallest value prints as 20 characters and the smallest int as 11,
  // each a sign longer than its digits. The reversed curve name is then the longest here: 12 for
  // the prefixes, 20 for the address and 3 * 12 for the indices, 68 characters plus the
  // terminator.
  const std::intptr_t address = INTPTR_MIN;
  const int index = INT_MIN;
  const std::string a = std::to_string(address), i = std::to_string(index);
  char curve[kGaplibNameSize], reversed[kGaplibNameSize];
  FormatGaplibName(curve, "TrimCurve_" OS_FMT_ID "_%d_%d_%d", address, index, index, index);
  FormatGaplibName(reversed, "R_%s", curve);
  EXPECT_EQ(std::string(reversed), "R_TrimCurve_" + a + "_" + i + "_" + i + "_" + i);
  FormatGaplibName(curve, "DefaultTrimCurve_" OS_FMT_ID "_%d", address, index);
  EXPECT_EQ(std::string(curve), "DefaultTrimCurve_" + a + "_" + i);
  TessMaterialRecord record, copy;
  FormatGaplibName(record.name, "MatID_" OS_FMT_ID "_%d", address, index);
  CopyMaterialRecord(copy, record);
  EXPECT_EQ(std::string(copy.name), "MatID_" + a + "_" + i);
}

TEST_F(Scene, WithoutViewTheCameraHasDefaultsAndTheWorldHoldsOnlyIt) {
  // An ASSERT inside the lambda returns from the lambda only, so it skips the remaining checks of
  // this engine job and not whatever follows in the test body.
  OnEngine([] {
    BuildWorldGroup(nullptr);
    const SceneCamera camera = camera_record();
    EXPECT_EQ(camera.orthographic, 0);
    const SceneInstance instance = instance_record("caminst1");
    // Indices 0, 5, 10 and 15 are the diagonal of the 4 x 4 matrix, so this expects the identity.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(instance.world_to_local[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    EXPECT_EQ(instance.item, zt_api_name_lookup(GaplibStrdup("cam1")));
    const Tag world = TheGaplibRequest().world;
    ASSERT_NE(world, 0u);
    EXPECT_EQ(world, zt_api_name_lookup(GaplibStrdup("world")));
    EXPECT_EQ(TheGaplibRequest().camera_instance, zt_api_name_lookup(GaplibStrdup("caminst1")));
    // Comparing the whole vector also proves that the group has no other member.
    EXPECT_EQ(GroupKids(world), std::vector<Tag>{TheGaplibRequest().camera_instance});
    EXPECT_TRUE(messages().empty());
  });
}

TEST_F(Scene, OrthographicAndPerspectiveViews) {
  OnEngine([] {
    View ortho;
    ortho.projection_type = 1;
    ortho.aspect = 1.5f;
    // The fractions show that sizes are truncated: 320.7 becomes 320, where rounding would give
    // 321.
    ortho.screen_width = 320.7f;
    ortho.screen_height = 200.2f;
    ortho.matrix.SetRow(3, Point3(1.0f, 2.0f, 3.0f));
    // A camera built without a view supplies the reference values for focal length and aperture.
    // It is deleted again before the next build, which uses the same element names.
    BuildGaplibCamera(nullptr);
    const SceneCamera defaults = camera_record();
    DeleteGaplibScene();
    BuildGaplibCamera(&ortho);
    SceneCamera camera = camera_record();
    EXPECT_EQ(camera.orthographic, 1);
    EXPECT_EQ(camera.focal, defaults.focal);
    EXPECT_EQ(camera.aperture, defaults.aperture);
    EXPECT_EQ(camera.aspect, 1.5f);
    EXPECT_EQ(camera.x_resolution, 320);
    EXPECT_EQ(camera.y_resolution, 200);
    // The view's matrix has an x translation of 1, yet 0 is expected here: an orthographic
    // camera's instance does not take over the view's translation.
    EXPECT_EQ(instance_record("caminst1").world_to_local[12], 0.0f);
    DeleteGaplibScene();

    View perspective;
    // A right angle makes the expected aperture easy to work out: 2 * 10 * tan(45 degrees) = 20,
    // with 10 as the focal length.
    perspective.field_of_view = static_cast<float>(M_PI / 2);
    perspective.matrix.SetRow(3, Point3(1.0f, 2.0f, 3.0f));
    TheGaplibRequest().matrix.SetRow(3, Point3(10.0f, 0.0f, 0.0f));
    BuildGaplibCamera(&perspective);
    camera = camera_record();
    EXPECT_EQ(camera.orthographic, 0);
    EXPECT_FLOAT_EQ(camera.aperture, 20.0f);
    EXPECT_EQ(camera.focal, 10.0f);
    const SceneInstance instance = instance_record("caminst1");
    // Request matrix times the view's: the translations add up.
    EXPECT_EQ(instance.world_to_local[12], 11.0f);
    EXPECT_EQ(instance.world_to_local[13], 2.0f);
    EXPECT_EQ(instance.world_to_local[14], 3.0f);
    // Row 3 of the matrices lands in elements 12 to 14. Elements 3 and 15 belong to the fourth
    // column, which has to stay 0, 0, 0, 1.
    EXPECT_EQ(instance.world_to_local[15], 1.0f);
    EXPECT_EQ(instance.world_to_local[3], 0.0f);
  });
}

TEST_F(Scene, CleanUpDeletesEveryElementOfTheRequestAndEmptiesTheLists) {
  OnEngine([] {
    // An object, its material and a second material record.
    zt_api_object_begin(GaplibStrdup("obj_test"));
    zt_api_object_group_begin(0.0);
    zt_api_object_group_end();
    zt_api_object_end();
    // The object was made directly through the engine's interface, so the request learns of it
    // only here. The name in this list is what gives it an instance in the world group and lets
    // the clean-up find it.
    AddObjectName(heap_name("obj_test"));
    TessMaterialRecord record;
    std::snprintf(record.name, sizeof record.name, "MatID_test_0");
    record.tag = DefineGaplibMaterial(record.name, 0, 0);
    AddMaterialRecord(record);
    BuildWorldGroup(nullptr);
    GaplibRequest& r = TheGaplibRequest();
    ASSERT_EQ(r.instance_names.count(), 1);
    EXPECT_STREQ(r.instance_names[0], "inst_obj_test");
    // The camera's instance comes first in the group, then the object's, whose name is the
    // object's name behind "inst_".
    EXPECT_EQ(GroupKids(r.world), (std::vector<Tag>{r.camera_instance, lookup("inst_obj_test")}));
    DeleteGaplibScene();
    for (const char* name : {"world", "caminst1", "cam1", "inst_obj_test", "obj_test", "MatID_test_0"})
      EXPECT_EQ(lookup(name), 0u) << name;
    EXPECT_EQ(r.object_names.count(), 0);
    EXPECT_EQ(r.instance_names.count(), 0);
    EXPECT_EQ(r.materials.count(), 0);
    DeleteGaplibScene();  // nothing left: nothing happens
    EXPECT_TRUE(messages().empty());
  });
}

}  // namespace
}  // namespace bridgetest
