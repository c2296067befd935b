// Options, cameras, frames, the render call, instances, groups, materials
// and deletion through the scene API.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/scene/api_fixture.h"
#include "runtime/matrix.h"
#include "scene/scncall1.h"

namespace {

// Builds named elements through the begin and end calls and reads them back from the database.
// Names go through S() at each use because the calls take their strings over, so one copy must not
// be handed to two calls.
class ApiElements : public ApiFixture {
 protected:
  Tag instance(const char* name, const char* item, Tag function = 0, Tag params = 0) {
    // A refused begin makes the helper return 0 without the end call. An end call can also return
    // 0 after the instance was made, as when an item and a function are given together, so 0 alone
    // does not prove that the name is undefined.
    if (!zt_api_instance_begin(S(name))) return 0;
    return zt_api_instance_end(item ? S(item) : nullptr, function, params);
  }

  Tag group(const char* name, std::initializer_list<const char*> members, double tolerance = 0) {
    SceneGroup* record = zt_api_instgroup_begin(S(name));
    if (!record) return 0;
    // The tolerance has to be in the record before the end call, because that call derives the
    // group's merge flag from it.
    record->merge_epsilon = tolerance;
    for (const char* m : members) zt_api_instgroup_additem(S(m));
    return zt_api_instgroup_end();
  }

  static std::vector<Tag> kids(Tag g) {
    auto* record = static_cast<SceneGroup*>(zt_db_access(g));
    // The members are copied while the element is pinned; the record pointer must not be used
    // after the unpin.
    std::vector<Tag> out(scene_group_kids(record), scene_group_kids(record) + record->kid_count);
    zt_db_unpin(g);
    return out;
  }

  static SceneInstance read_instance(Tag tag) {
    SceneInstance copy;
    // Copies the fixed record only, so the result stays usable after the element changes or is
    // deleted, but it does not follow later edits.
    std::memcpy(&copy, zt_db_access(tag), sizeof copy);
    zt_db_unpin(tag);
    return copy;
  }

  // A declaration and a call of it (the call is not named).
  Tag declare_and_call(const char* name, int result, const char* param = nullptr, int kind = 0) {
    // The address of an unrelated function serves as the entry point. The tests look at declared
    // types, parameter blocks and references, not at what a shader computes.
    zt_link_register_builtin(name, reinterpret_cast<void*>(&ApiElements::read_instance));
    // The result type travels as a small integer inside the pointer argument:
    // declare_and_call("geo", 16) passes the value 16 cast to a pointer.
    SceneFuncDecl* decl = zt_api_funcdecl_begin(reinterpret_cast<ApiDeclItem*>(result), S(name),
                                                param ? zt_api_parameter_decl(2, S(param), 0) : nullptr);
    if (decl) decl->kind = kind;
    zt_api_funcdecl_end();
    zt_api_function_call(S(name));
    return zt_api_function_call_end(0);
  }

  // Picks one element's change codes in the order they arrived, so a test can compare the whole
  // sequence. Clearing the events beforehand drops the earlier changes from the result.
  std::vector<char> changes_of(Tag tag) const {
    std::vector<char> out;
    for (const ApiEvent& e : events)
      if (e.tag == tag && (e.kind == 'c' || e.kind == 'i' || e.kind == 'd')) out.push_back(e.kind);
    return out;
  }
};

TEST_F(ApiElements, OptionsBegunTwiceAreOneElement) {
  SceneOptions* first = zt_api_options_begin(S("opt"));
  const Tag a = zt_api_options_end();
  SceneOptions* second = zt_api_options_begin(S("opt"));
  const Tag b = zt_api_options_end();
  EXPECT_EQ(a, b);
  EXPECT_EQ(first, second);
  // Two complete definitions leave exactly one 'c' and one 'i' for the element, so the second
  // begin reused the record and did not create another.
  EXPECT_EQ(changes_of(a), (std::vector<char>{'c', 'i'}));
  EXPECT_TRUE(messages('w').empty());
  // With incremental mode on, a begin expects the name to exist. "other" does not, so the failed
  // lookup logs error 90 and warning 12 follows, but the element is still made and can be found by
  // its name.
  zt_api_incremental(1);
  ASSERT_NE(zt_api_options_begin(S("other")), nullptr);
  const Tag c = zt_api_options_end();
  EXPECT_NE(c, 0u);
  EXPECT_TRUE(has('e', 90));
  EXPECT_TRUE(has('w', 12));
  EXPECT_EQ(zt_api_name_lookup(S("other")), c);
}

TEST_F(ApiElements, RenderChecksKindsAndTheCameraInstance) {
  zt_api_options_begin(S("opt"));
  zt_api_options_end();
  zt_api_camera_begin(S("cam1"));
  const Tag cam = zt_api_camera_end();
  make_object("obj");
  instance("objinst", "obj");
  group("world", {"objinst"});
  group("grp", {});
  // Errors in the order of the checks.
  struct Case {
    const char* root;
    const char* camera_instance;
    int error;
  } cases[] = {{"nothing", "objinst", 23}, {"world", "nothing", 24}, {"objinst", "objinst", 26}, {"world", "grp", 27}};
  // Each row passes the checks of the rows before it. The root is looked up first (23), then the
  // camera instance (24), then the root must be a group (26) and the camera argument an instance
  // (27): "grp" exists, so it gets past 24 and fails with 27.
  for (const Case& c : cases) {
    // Without this, has() could find an error left by an earlier row.
    events.clear();
    EXPECT_EQ(zt_api_render(S(c.root), S(c.camera_instance), S("opt"), nullptr), 0) << c.error;
    EXPECT_TRUE(has('e', c.error)) << c.error;
  }
  events.clear();
  // The render accepts "objinst" although it instances an object, since only the kind of the
  // instance itself is checked here. The missing camera shows up later, in zt_api_render_params,
  // as error 29.
  EXPECT_EQ(zt_api_render(S("world"), S("objinst"), S("opt"), nullptr), 1);
  // The camera starts as 1 so that the later comparison with 0 proves that the failing call wrote
  // to it.
  Tag root, ci, camera = 1, options;
  EXPECT_EQ(zt_api_render_params(&root, &ci, &camera, &options, nullptr), 0);
  EXPECT_TRUE(has('e', 29));
  EXPECT_EQ(camera, 0u);
  instance("caminst1", "cam1");
  // An unknown function name costs only warning 16; the render still returns 1 and its parameters
  // can be fetched.
  EXPECT_EQ(zt_api_render(S("world"), S("caminst1"), S("opt"), S("no_such_function")), 1);
  EXPECT_TRUE(has('w', 16));
  EXPECT_EQ(zt_api_render_params(&root, &ci, &camera, &options, nullptr), 1);
  EXPECT_EQ(camera, cam);
}

TEST_F(ApiElements, FramesMakeTheirOwnElements) {
  SceneCamera* camera = nullptr;
  SceneOptions* options = nullptr;
  ASSERT_EQ(zt_api_frame_begin(&camera, &options), 1);
  ASSERT_NE(camera, nullptr);
  // While a frame is open, incremental mode may be switched off but not on. That refusal and the
  // two refused begin calls below account for the three errors checked further down.
  EXPECT_EQ(zt_api_incremental(0), 1);
  EXPECT_EQ(zt_api_incremental(1), 0);
  EXPECT_EQ(zt_api_instance_begin(S("i")), nullptr);
  EXPECT_EQ(zt_api_instgroup_begin(S("g")), nullptr);
  // An all-zero matrix has no inverse. The call still returns 1 but logs warning 11, and the
  // frame's camera instance ends up with the identity in both directions.
  const float zero[16] = {};
  EXPECT_EQ(zt_api_view_transform(zero), 1);
  EXPECT_TRUE(has('w', 11));
  for (int e : {21, 56, 52}) EXPECT_TRUE(has('e', e)) << e;
  EXPECT_EQ(zt_api_frame_end(), 1);
  Tag root, ci, cam, opt;
  ASSERT_EQ(zt_api_render_params(&root, &ci, &cam, &opt, nullptr), 1);
  const SceneInstance frame_camera = read_instance(ci);
  EXPECT_TRUE(zt_matrix_isident(frame_camera.world_to_local));
  EXPECT_TRUE(zt_matrix_isident(frame_camera.local_to_world));
  EXPECT_EQ(kids(root), std::vector<Tag>{ci});
  zt_api_render_release();
  // The variable still holds the old tag; type 0 shows that the release deleted the frame's root
  // group.
  EXPECT_EQ(zt_db_type(root), 0);
  // Both outputs are optional. This second frame sizes its root group by the member count of the
  // first, so the first has to be finished before it.
  ASSERT_EQ(zt_api_frame_begin(nullptr, nullptr), 1);
  zt_api_frame_end();
  zt_api_render_params(&root, &ci, &cam, &opt, nullptr);
  auto* g = static_cast<SceneGroup*>(zt_db_access(root));
  EXPECT_EQ(g->kid_capacity, 22);  // last frame's one member plus 20, rounded up to even
  zt_db_unpin(root);
  zt_api_render_release();
}

TEST_F(ApiElements, InstancesReuseTheirNameAndLinkLateItems) {
  const Tag a = instance("i", nullptr);
  SceneInstance* again = zt_api_instance_begin(S("i"));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(zt_api_instance_end(nullptr, 0, 0), a);
  EXPECT_EQ(changes_of(a), (std::vector<char>{'c', 'i'}));
  const Tag late = instance("waits", "later_obj");
  // A forward reference leaves the item at 0 until something resolves it. Defining the object
  // through make_object does not, because no API end call is involved.
  EXPECT_EQ(read_instance(late).item, 0u);
  const Tag obj = make_object("later_obj");
  instance("other", nullptr);  // an end call resolves references to its own name only
  EXPECT_EQ(read_instance(late).item, 0u);
  // None of the three names exists, so the render itself cannot succeed, but the pending
  // references are resolved regardless of that.
  zt_api_render(S("none"), S("none"), S("none"), nullptr);  // a render resolves all
  EXPECT_EQ(read_instance(late).item, obj);
  // Resolving a late item counts as a reference just as a direct one does.
  EXPECT_EQ(refs(obj), 1);
  const Tag camera_instance = instance("caminst", "cam_later");
  zt_api_camera_begin(S("cam_later"));
  const Tag camera = zt_api_camera_end();
  // Here the camera's own end call resolves the reference, since the instance was waiting for
  // exactly that name.
  EXPECT_EQ(read_instance(camera_instance).item, camera);
}

TEST_F(ApiElements, ABeginCallDoesNotReuseAnElementOfAnotherKind) {
  const Tag i = instance("shared_name", nullptr);
  EXPECT_EQ(zt_api_options_begin(S("shared_name")), nullptr);
  EXPECT_TRUE(has('w', 13));
  // After a refused begin no definition is open, so the end call returns 0 and the instance keeps
  // the name.
  EXPECT_EQ(zt_api_options_end(), 0u);
  EXPECT_EQ(zt_api_material_begin(S("shared_name")), nullptr);
  EXPECT_EQ(zt_api_name_lookup(S("shared_name")), i);
  EXPECT_EQ(zt_db_type(i), SCENE_INSTANCE);
}

TEST_F(ApiElements, InstanceItemsFunctionsAndParameters) {
  const Tag obj = make_object("obj");
  const Tag call = declare_and_call("geo", 16, "p");
  events.clear();
  // An item and a function exclude each other. The end call reports error 59 and returns 0, yet
  // the instance exists under its name and keeps the item.
  EXPECT_EQ(instance("both", "obj", call), 0u);
  EXPECT_TRUE(has('e', 59));
  const Tag both = zt_api_name_lookup(S("both"));
  EXPECT_EQ(read_instance(both).item, obj);
  const Tag params = declare_and_call("geo", 16);
  ASSERT_NE(zt_api_instance_begin(S("both")), nullptr);
  EXPECT_EQ(zt_api_instance_end(nullptr, 0, params), both);
  EXPECT_EQ(read_instance(both).param_size, 4);
  // The end call moved the parameters into the instance and deleted the call element that carried
  // them, so the tag must not be used again.
  EXPECT_EQ(zt_db_type(params), 0);
  ASSERT_NE(zt_api_instance_begin(S("both")), nullptr);
  // A parameter tag of -1 means "leave the parameters as they are", so the size stays 4.
  zt_api_instance_end(nullptr, 0, static_cast<Tag>(-1));
  EXPECT_EQ(read_instance(both).param_size, 4);
  ASSERT_NE(zt_api_instance_begin(S("both")), nullptr);
  // A parameter tag of 0 removes the parameters, unlike -1.
  zt_api_instance_end(nullptr, 0, 0);
  EXPECT_EQ(read_instance(both).param_size, 0);
  EXPECT_EQ(zt_scene_check(both), 1);
}

TEST_F(ApiElements, AnInstanceWithAnInvalidMaterialCreatesNothing) {
  const Tag call = declare_and_call("not_a_material", 4);
  SceneInstance* record = zt_api_instance_begin(S("bad"));
  ASSERT_NE(record, nullptr);
  // A shader call of result type 4 is accepted in the slots of a material, but an instance's
  // material field refuses this call itself. The check comes at the end call, after the record was
  // handed out.
  record->material = call;
  EXPECT_EQ(zt_api_instance_end(nullptr, 0, 0), 0u);
  EXPECT_TRUE(has('e', 231));
  EXPECT_EQ(zt_api_name_lookup(S("bad")), 0u);
  // Having no material is valid, so tag 0 passes.
  EXPECT_EQ(api_material_valid(0), 1);
}

TEST_F(ApiElements, GroupMembersMergeAndPendingNames) {
  make_object("obj");
  const Tag i1 = instance("i1", "obj"), i2 = instance("i2", "obj");
  // "obj" is an object and not an instance, so it is left out with error 54. The end call returns
  // 0, but the group keeps its two valid members and its name.
  EXPECT_EQ(group("g", {"i1", "obj", "i2"}), 0u);
  EXPECT_TRUE(has('e', 54));
  const Tag g = zt_api_name_lookup(S("g"));
  EXPECT_EQ(kids(g), (std::vector<Tag>{i1, i2}));
  const Tag i3 = instance("i3", "obj");
  // Beginning an existing group again outside incremental mode logs warning 25 and keeps its
  // members, so "i3" is appended to i1 and i2.
  ASSERT_NE(zt_api_instgroup_begin(S("g")), nullptr);
  EXPECT_TRUE(has('w', 25));
  zt_api_instgroup_additem(S("i3"));
  EXPECT_EQ(zt_api_instgroup_end(), g);
  EXPECT_EQ(kids(g), (std::vector<Tag>{i1, i2, i3}));
  ASSERT_NE(zt_api_instgroup_begin(S("h")), nullptr);
  zt_api_instgroup_additem(S("i1"));
  zt_api_instgroup_additem(S("i2"));
  zt_api_instgroup_additem(S("i1"));
  // Removal takes out each occurrence of the name: i1, i2, i1 becomes just i2.
  zt_api_instgroup_delitem(S("i1"));
  const Tag h = zt_api_instgroup_end();
  EXPECT_EQ(kids(h), std::vector<Tag>{i2});
  // The limit is inclusive: 0.0005 leaves merging off and 0.001 turns it on. Each tolerance gets
  // its own group name, so the second case does not reopen the first group.
  for (const auto& [tolerance, merge] : {std::pair{0.0005, 0}, std::pair{0.001, 1}}) {
    const Tag m = group(tolerance < 0.001 ? "m1" : "m2", {}, tolerance);
    auto* record = static_cast<SceneGroup*>(zt_db_access(m));
    EXPECT_EQ(record->merge, merge) << tolerance;
    zt_db_unpin(m);
  }
  // A group defined once logs a single 'i' and no 'c', unlike options or instances.
  EXPECT_EQ(changes_of(h), std::vector<char>{'i'});
}

TEST_F(ApiElements, MaterialsShareParametersAndCheckResultTypes) {
  const Tag shader = declare_and_call("Jbq_dispmap", 4, "Offset");
  // A second call of the same shader, this time with Offset set to 0.5. The first call left it
  // unset, which lets the test tell the two parameter blocks apart.
  zt_api_function_call(S("Jbq_dispmap"));
  zt_api_parameter_name(S("Offset"));
  const float half = 0.5f;
  zt_api_parameter_value(2, const_cast<float*>(&half), nullptr, nullptr);
  const Tag named = zt_api_function_call_end(0);
  const Tag scalar_displace = declare_and_call("scalar_disp", 2);
  SceneMaterial* m = zt_api_material_begin(S("mtl"));
  ASSERT_NE(m, nullptr);
  m->material = named;
  m->displacement = scalar_displace;
  // The shadow slot holds an unnamed call of the shader already used in the material slot. Such a
  // call takes its parameters from that other call and points to it through indirect_function.
  m->shadow = shader;
  const Tag mtl = zt_api_material_end();
  EXPECT_TRUE(messages('w').empty());
  auto* shadow = static_cast<SceneFunction*>(zt_db_access(shader));
  float shared;
  // The parameter block starts directly behind the function record, and Offset, the one parameter,
  // is at its beginning.
  std::memcpy(&shared, shadow + 1, sizeof shared);
  EXPECT_EQ(shared, 0.5f);
  EXPECT_EQ(shadow->indirect_function, named);
  zt_db_unpin(shader);
  // The displacement shader's calls in the material and displace slots; an
  // unnamed call in the material slot keeps its own block.
  SceneMaterial* plain = zt_api_material_begin(S("plain"));
  plain->material = shader;
  plain->displacement = named;
  zt_api_material_end();
  EXPECT_TRUE(messages('w').empty());
  auto* own = static_cast<SceneFunction*>(zt_db_access(shader));
  EXPECT_EQ(own->indirect_function, named);  // from the first material's shadow slot only
  zt_db_unpin(shader);
  const Tag vector_displace = declare_and_call("vector_disp", 5);
  m = zt_api_material_begin(S("mtl"));
  // Result type 5 is a vector, which the displace slot does not accept, whereas 2 and 4 passed
  // above. The single warning also shows that beginning "mtl" again logs none of its own.
  m->displacement = vector_displace;
  zt_api_material_end();
  ASSERT_EQ(messages('w').size(), 1u);
  EXPECT_EQ(messages('w')[0].number, 42);
  EXPECT_EQ(messages('w')[0].text,
            "displace shader \"vector_disp\" in material \"mtl\" returns a vector, expected color or scalar");
  EXPECT_EQ(zt_api_material_lookup(S("mtl")), mtl);
  events.clear();
  EXPECT_EQ(zt_api_material_lookup(S("")), 0u);
  EXPECT_TRUE(events.empty());
  ztDlist* list = zt_api_dlist_create(4);
  int one = 1;
  zt_api_dlist_add(list, &one);
  EXPECT_EQ(zt_api_taglist(list), 0u);
}

TEST_F(ApiElements, TheObjectMaterialSetBecomesASortedList) {
  // The repeated 40 collapses into one entry and 0 stays as an entry of its own, which leaves 0,
  // 12 and 40.
  for (Tag t : {40u, 12u, 40u, 0u}) api_object_add_material(t);
  SceneObject object{};
  api_object_material_list(&object);
  ASSERT_EQ(object.tag_count, 3);
  auto* tags = static_cast<Tag*>(zt_db_access(object.tag_array));
  EXPECT_EQ(std::vector<Tag>(tags, tags + 3), (std::vector<Tag>{0, 12, 40}));
  zt_db_unpin(object.tag_array);
  // The first call emptied the set, so a second object does not inherit the materials of the one
  // before.
  api_object_material_list(&object);
  EXPECT_EQ(object.tag_count, 0);
}

TEST_F(ApiElements, DeletingKeepsSharedElements) {
  const Tag obj = make_object("obj");
  instance("i1", "obj");
  instance("i2", "obj");
  const Tag inner = group("inner", {"i1", "i2"});
  const Tag gi = instance("gi", nullptr);
  (void)gi;
  group("outer1", {"i1"});
  // Both groups, "inner" and "outer1", count as users of i1. Deleting it therefore takes away one
  // count, from 2 to 1, and leaves its name and item alone.
  ASSERT_EQ(refs(zt_api_name_lookup(S("i1"))), 2);
  EXPECT_EQ(zt_api_delete(S("i1")), 1);
  EXPECT_NE(zt_api_name_lookup(S("i1")), 0u);
  EXPECT_EQ(refs(zt_api_name_lookup(S("i1"))), 1);
  EXPECT_EQ(read_instance(zt_api_name_lookup(S("i1"))).item, obj);
  // The whole tree goes: the group, i2 with its name, and the object once its instances no longer
  // hold it.
  EXPECT_EQ(zt_api_delete_tree(S("inner")), 1);
  EXPECT_EQ(zt_db_type(inner), 0);
  EXPECT_EQ(zt_db_type(obj), 0);
  EXPECT_EQ(zt_api_name_lookup(S("i2")), 0u);
  EXPECT_EQ(zt_api_delete_tree(S("nothing")), 0);
  EXPECT_TRUE(has('e', 89));
}

TEST_F(ApiElements, AGroupInstancedTwiceKeepsItsNameWhenDeleted) {
  const Tag g = group("g", {});
  instance("a", "g");
  instance("b", "g");
  ASSERT_EQ(refs(g), 2);
  // The call returns 1 although the group stays, because two instances refer to it. The result
  // reports an accepted request, not that the element is gone.
  EXPECT_EQ(zt_api_delete(S("g")), 1);
  EXPECT_EQ(zt_api_name_lookup(S("g")), g);
  EXPECT_EQ(refs(g), 1);
  EXPECT_EQ(zt_db_type(g), SCENE_GROUP);
}

TEST_F(ApiElements, DeleteTreeKeepsTheFunctionOfAGeometryShaderInstance) {
  const Tag call = declare_and_call("geo", 16);
  zt_api_shader_add(S("geocall"), call);
  // The instance has no item and gets its geometry from the call. Deleting the instance's tree
  // must leave that call in the database.
  instance("gi", nullptr, call);
  EXPECT_EQ(zt_api_delete_tree(S("gi")), 1);
  EXPECT_EQ(zt_db_type(call), SCENE_FUNC);
}

TEST_F(ApiElements, DeletingLooksInTheCurrentScope) {
  make_object("x");
  zt_api_scope_begin(S("s"));
  // "x" exists outside the scope, but deletion does not fall back to it: only "s::x" is looked
  // for, as the message text confirms.
  EXPECT_EQ(zt_api_delete(S("x")), 0);
  EXPECT_TRUE(has('e', 88));
  EXPECT_EQ(messages('e').back().text, "cannot delete \"s::x\", no such entity");
  zt_api_scope_end();
  make_object("a::one");
  make_object("a::two");
  make_object("ab::one");
  // The match covers the scope name together with its separator, so "ab::one" survives although it
  // also begins with "a".
  api_delete_scope(S("a"));
  EXPECT_EQ(zt_api_name_lookup(S("a::one")), 0u);
  EXPECT_EQ(zt_api_name_lookup(S("a::two")), 0u);
  EXPECT_NE(zt_api_name_lookup(S("ab::one")), 0u);
  EXPECT_NE(zt_api_name_lookup(S("x")), 0u);
}

}  // namespace
