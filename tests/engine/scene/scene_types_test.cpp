/*
 * Tests what the scene layer does with elements as a whole: create, edit, grow, link, unlink,
 * recreate, delete and check, along with type names and registered types. Reference counts tie
 * these together: linking raises the child's count, unlinking lowers it, and deleting frees an
 * element once no other reference is left. The pin taken by create or edit is held until
 * zt_scene_edit_end. Hooks are shared state, so tests that set them clear them again.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/scene/scene_fixture.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"
#include "scene/scncall1.h"
#include "scene/scnelem.h"
#include "scene/scngeom.h"
#include "scene/scnhooks.h"

namespace {

using SceneTypes = SceneFixture;

// Ends the edit at once, so the element is unpinned and its reference count is still 0. EXPECT_NE
// is used because the ASSERT macros return without a value and can't stand in a function that
// returns a tag.
Tag make(int type, SceneArg a = 0, SceneArg b = 0) {
  Tag tag = 0;
  EXPECT_NE(zt_scene_create(&tag, type, a, b), nullptr) << zt_scene_type_name(type);
  zt_scene_edit_end(tag);
  return tag;
}

TEST_F(SceneTypes, TypeNames) {
  // The numbers sit at the edges of the named ranges, such as 53 and 54, and include a negative
  // one, which must not be used as an index.
  struct Case {
    int type;
    const char* name;
  } cases[] = {{0, "null"},      {21, "face"},     {53, "face_list"},     {54, "invalid"},
               {60, "invalid"},  {64, "rcb_box"},  {91, "rcb_split_job"}, {94, "uv_patch_list"},
               {95, "tri_list"}, {111, "invalid"}, {112, "invalid"},      {-1, "invalid"}};
  for (const Case& c : cases) EXPECT_STREQ(zt_scene_type_name(c.type), c.name) << c.type;
}

TEST_F(SceneTypes, RegistrationAcceptsOnlyItsRange) {
  MessageCapture capture;
  zt_scene_register_type(40, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(capture.contains("zt_scene_register_type: type number out of range"));
  EXPECT_TRUE(capture.has(MSG_ERROR, 71004));

  // Static, so that the lambda can count its calls without a capture.
  static int created = 0;
  auto create = [](Tag* tag, const SceneArgs& args) -> void* {
    ++created;
    EXPECT_EQ(args.e, 0) << "registered kinds get four arguments";
    // The size is the first argument plus the fourth: 8 + 4 = 12, the one size the check below
    // accepts. The 99 passed in fifth place must arrive as 0.
    return scene_make_or_resize(tag, 100, static_cast<int>(args.a + args.d));
  };
  auto grow = [](Tag tag, const SceneArgs& args) -> void* { return zt_db_realloc(tag, static_cast<int>(args.a)); };
  auto check = [](Tag, int size, void*, void*) { return size == 12 ? 1 : 0; };
  auto import = [](DbEntry*, int) { return 1; };
  zt_scene_register_type(100, create, grow, check, import, nullptr);
  // Registering the same number again must be harmless; a single create still calls the function
  // once.
  zt_scene_register_type(100, create, grow, check, import, nullptr);
  Tag tag = 0;
  ASSERT_NE(zt_scene_create(&tag, 100, 8, 0, 0, 4, 99), nullptr);
  EXPECT_EQ(created, 1);
  EXPECT_EQ(zt_db_type(tag), 100);
  EXPECT_EQ(zt_scene_check(tag), 1);
  // Growing to 20 bytes makes the registered check fail, which shows that it is given the
  // element's current size.
  zt_scene_growedit(tag, 20);
  EXPECT_EQ(zt_db_size(tag), 20);
  EXPECT_EQ(zt_scene_check(tag), 0);
}

TEST_F(SceneTypes, CreateMarksTheElementAndArraysSizeThemselves) {
  // Sets the calling module for this scope, so that the creator recorded in the entry can be told
  // from the scene layer itself.
  ModuleScope caller(MOD_TEST);
  Tag tag = 0;
  zt_scene_create(&tag, SCENE_GEOVECTOR, 5);
  const DbEntry* entry = db_entry_address(tag);
  // A vector is three doubles, 24 bytes.
  EXPECT_EQ(entry->size, 5 * 24);
  EXPECT_EQ(entry->change_flags, 7);
  EXPECT_EQ(entry->reference_count, 0);
  EXPECT_EQ(entry->creator_module, MOD_TEST) << "the caller of the scene layer made it";
  EXPECT_EQ(pin_count(tag), 1u) << "open for editing until the edit ends";
  zt_scene_edit_end(tag);
  EXPECT_EQ(pin_count(tag), 0u);
}

TEST_F(SceneTypes, DeleteHonoursTheReferenceCount) {
  const Tag object = make(SCENE_OBJECT);
  // With two references, the first delete takes one away and leaves the element present; the
  // second finds the last one and frees it.
  db_get_entry(object)->reference_count = 2;
  zt_scene_delete(object);
  EXPECT_EQ(scene_refcount(object), 1);
  EXPECT_EQ(db_entry_address(object)->state, DB_PRESENT);
  zt_scene_delete(object);
  EXPECT_EQ(db_entry_address(object)->state, DB_FREE);
}

TEST_F(SceneTypes, DeletingAnObjectReleasesTheListsOnlyItOwns) {
  Tag object = 0;
  auto* data = static_cast<SceneObject*>(zt_scene_create(&object, SCENE_OBJECT));
  data->kind = OBJECT_FACES;
  // The tags are stored directly, not linked, so the face list has a count of 0 and goes with the
  // object. The basis list has 2 and merely drops to 1.
  const Tag faces = make(SCENE_FACE, 1), shared = make(SCENE_BASISLIST, 0, 0);
  db_get_entry(shared)->reference_count = 2;
  data->faces.face_list = faces;
  data->faces.basis_list = shared;
  zt_scene_edit_end(object);
  zt_scene_delete(object);
  EXPECT_EQ(db_entry_address(faces)->state, DB_FREE);
  EXPECT_EQ(db_entry_address(shared)->state, DB_PRESENT);
  EXPECT_EQ(scene_refcount(shared), 1);
}

TEST_F(SceneTypes, LinkingALightReplacesItsInstance) {
  const Tag light = make(SCENE_LIGHT), first = make(SCENE_INSTANCE), second = make(SCENE_INSTANCE);
  zt_scene_link(light, first, 0);
  // A light has one instance field, so the second link must also give back the reference to the
  // first. That instance ends with a count of 0 but is not deleted.
  zt_scene_link(light, second, 0);
  EXPECT_EQ(static_cast<SceneLight*>(zt_db_access(light))->area.object_instance, second);
  EXPECT_EQ(scene_refcount(first), 0);
  EXPECT_EQ(scene_refcount(second), 1);
}

TEST_F(SceneTypes, InstanceFieldsByChildKindAndMode) {
  const Tag instance = make(SCENE_INSTANCE), object = make(SCENE_OBJECT), function = make(SCENE_FUNC);
  Tag box = 0;
  zt_scene_create(&box, SCENE_BOX, 0, 0, 0, 0, 0);
  zt_scene_edit_end(box);
  // In mode 0 the child's type picks the field: an object becomes the item, a function the
  // transform. Mode 1 stores the result, and unlinking has to use the same mode to find it.
  zt_scene_link(instance, object, 0);
  zt_scene_link(instance, function, 0);
  zt_scene_link(instance, box, 1);
  auto* data = static_cast<SceneInstance*>(zt_db_access(instance));
  EXPECT_EQ(data->item, object);
  EXPECT_EQ(data->transform_function, function);
  EXPECT_EQ(data->result, box);
  zt_scene_unlink(instance, box, 1);
  EXPECT_EQ(data->result, 0u);
  EXPECT_EQ(scene_refcount(box), 0);
}

TEST_F(SceneTypes, GroupKidsGrowInOrderAndCloseUpOnUnlink) {
  const Tag group = make(SCENE_GROUP, 2, 1);
  Tag kids[5];
  // The first two links fill the capacity of 2, the third makes the list grow to 38, and the last
  // two fit without another grow. The connections lie behind the kids, so their capacity has to be
  // kept through the move.
  for (Tag& kid : kids) {
    kid = make(SCENE_INSTANCE);
    zt_scene_link(group, kid, 0);
  }
  // Fetched after the loop, because a grow may have moved the group.
  auto* data = static_cast<SceneGroup*>(zt_db_access(group));
  EXPECT_EQ(data->kid_count, 5);
  EXPECT_EQ(data->kid_capacity, 38) << "2 + 3 + 32, rounded up to even";
  EXPECT_EQ(data->connection_capacity, 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(scene_group_kids(data)[i], kids[i]);
  zt_scene_unlink(group, kids[1], 0);
  data = static_cast<SceneGroup*>(zt_db_access(group));
  const Tag expected[] = {kids[0], kids[2], kids[3], kids[4]};
  ASSERT_EQ(data->kid_count, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(scene_group_kids(data)[i], expected[i]);
  EXPECT_EQ(scene_refcount(kids[1]), 0);
  MessageCapture capture;
  // The kid is no longer in the list, so this must end in a message, and the count must stay at 0
  // instead of falling below it.
  zt_scene_unlink(group, kids[1], 0);
  EXPECT_TRUE(capture.contains("tag to unlink is not linked"));
  EXPECT_EQ(scene_refcount(kids[1]), 0);
}

TEST_F(SceneTypes, BadPairsAreRefusedAndLeaveBothAlone) {
  const Tag camera = make(SCENE_CAMERA), material = make(SCENE_MATERIAL);
  MessageCapture capture;
  zt_scene_link(camera, material, 0);
  EXPECT_TRUE(capture.has(MSG_ERROR, 71008));
  char expected[96];
  std::snprintf(expected, sizeof expected, "cannot put reference to material tag %#x into camera tag %#x", material,
                camera);
  EXPECT_TRUE(capture.contains(expected)) << expected;
  EXPECT_EQ(scene_refcount(material), 0);
  capture.clear();
  zt_scene_unlink(camera, material, 0);
  EXPECT_TRUE(capture.has(MSG_ERROR, 71009));

  // When a lookup hook gives a name, messages print it in place of the tag number. This one
  // ignores its argument, so both elements appear as cam1.
  scene_hooks().tag_lookup = [](Tag) -> const char* { return "cam1"; };
  capture.clear();
  zt_scene_link(camera, material, 0);
  EXPECT_TRUE(capture.contains("cannot put reference to material cam1 into camera cam1"));
  scene_hooks().tag_lookup = nullptr;
}

TEST_F(SceneTypes, RecreateKeepsTagAndCountAndReleasesContents) {
  const Tag instance = make(SCENE_INSTANCE), object = make(SCENE_OBJECT);
  zt_scene_link(instance, object, 0);
  // The count belongs to those who refer to the tag, so a recreate must go ahead despite it and
  // carry it over. The old contents are released as in a delete, which frees the object with its
  // single reference.
  db_get_entry(instance)->reference_count = 3;
  void* data = zt_scene_recreate(instance, SCENE_INSTANCE, 16);
  ASSERT_NE(data, nullptr);
  zt_scene_edit_end(instance);
  EXPECT_EQ(scene_refcount(instance), 3);
  EXPECT_EQ(zt_db_size(instance), 284 + 16);
  EXPECT_EQ(db_entry_address(object)->state, DB_FREE) << "the instanced object was referenced only here";
}

TEST_F(SceneTypes, EditSetsChangeFlagsAndHoldsThePin) {
  const Tag faces = make(SCENE_FACE, 2), function = make(SCENE_FUNC);
  // Create has already set the flags to 7, so they are cleared to show that the edit sets them
  // again.
  db_get_entry(faces)->change_flags = 0;
  ASSERT_NE(zt_scene_edit(faces), nullptr);
  EXPECT_EQ(db_entry_address(faces)->change_flags, 7);
  EXPECT_EQ(pin_count(faces), 1u);
  zt_scene_edit_end(faces);
  EXPECT_EQ(pin_count(faces), 0u);

  static Tag forgotten = 0, defined = 0;
  // Opening a function for editing reports it as deleted, and ending the edit reports it as
  // defined, so whoever listens never keeps a half-edited one. The hooks are set after make(),
  // whose own edit end would otherwise call them.
  scene_hooks().function_deleted = [](Tag tag) { forgotten = tag; };
  scene_hooks().function_defined = [](Tag tag) { defined = tag; };
  zt_scene_edit(function);
  EXPECT_EQ(forgotten, function);
  zt_scene_edit_end(function);
  EXPECT_EQ(defined, function);
  scene_hooks() = SceneHooks{};
}

TEST_F(SceneTypes, GrowEditOfKindsThatCannotGrow) {
  Tag camera = 0;
  auto* data = static_cast<SceneCamera*>(zt_scene_create(&camera, SCENE_CAMERA));
  data->focal = 2.5f;
  zt_scene_edit_end(camera);
  MessageCapture capture;
  // The request is refused with a message, but the unchanged camera still comes back open for
  // editing, so the edit must be ended as usual.
  auto* grown = static_cast<SceneCamera*>(zt_scene_growedit(camera, 1000));
  EXPECT_TRUE(capture.contains("can't grow a camera"));
  EXPECT_EQ(grown->focal, 2.5f);
  EXPECT_EQ(zt_db_size(camera), 148);
  zt_scene_edit_end(camera);
}

TEST_F(SceneTypes, TypeAndSizeChecks) {
  Tag box = 0;
  zt_scene_create(&box, SCENE_BOX, 0, 0, 0, 0, 0);
  zt_scene_edit_end(box);
  const Tag material = make(SCENE_MATERIAL);
  MessageCapture capture;
  // The accepted types are passed as two bit masks, one for low type numbers and one for high. A
  // parent tag of 0 makes the message start with "scene preprocess control" instead of an
  // element's name.
  EXPECT_EQ(scene_check_type(0, box, scene_mask_low(SCENE_MATERIAL), 0, "material"), 0);
  EXPECT_TRUE(capture.contains("scene preprocess control: material tag is a box, expected material"));
  EXPECT_EQ(
      scene_check_type(material, box, scene_mask_low(SCENE_INSTANCE), scene_mask_high(SCENE_SPLITOBJECT), "result"), 0);
  char expected[96];
  std::snprintf(expected, sizeof expected, "material %#x: result tag is a box, expected instance or splitobject",
                material);
  EXPECT_TRUE(capture.contains(expected)) << expected;
  EXPECT_EQ(scene_check_type(material, 0, 1, 0, "shader"), 0);
  EXPECT_TRUE(capture.contains(": null shader tag"));
  EXPECT_EQ(scene_check_type(0, box, scene_mask_low(SCENE_BOX), 0, "box"), 1);
  EXPECT_EQ(scene_check_size(material, material, 44), 1);
  EXPECT_EQ(scene_check_size(material, box, 44), 0);
  EXPECT_TRUE(capture.contains("has wrong size 128, expected 44"));
}

TEST_F(SceneTypes, CheckOfUnknownTypeAndUnknownDeleteSub) {
  Tag tag = 0;
  // Made through the database directly, since the point is an element whose type the scene layer
  // does not know.
  zt_db_create(&tag, SCENE_NULL, 4);
  MessageCapture capture;
  EXPECT_EQ(zt_scene_check(tag), 0);
  EXPECT_TRUE(capture.contains("has unknown type 0"));
  EXPECT_EQ(zt_scene_check(0), 0);
  Tag object = 0;
  static_cast<SceneObject*>(zt_scene_create(&object, SCENE_OBJECT))->kind = OBJECT_BOXES;
  zt_scene_edit_end(object);
  capture.clear();
  EXPECT_EQ(zt_scene_check(object), 0) << "a box object without its box";
  EXPECT_TRUE(capture.contains(": null box tag"));
  int data = 0;
  // No contents are known for this type, so the call reports it.
  zt_scene_delete_sub(&data, SCENE_VECTOR);
  EXPECT_TRUE(capture.contains("unknown scene data type passed to zt_scene_delete_sub"));
}

}  // namespace
