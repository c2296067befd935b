// The bridge's start-up and one request replayed through the scene API:
// built-ins, declarations, the default call, the interface calls, a
// modelling call, options, camera, instances, the world group, the render
// call and the clean-up.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "engine/scene/api_fixture.h"
#include "runtime/registry.h"
#include "scene/scncall1.h"

namespace {

int shader_stub(void*, void*, void*, void*) { return 1; }

struct Param {
  int type;
  const char* name;
  int element;  ///< array element type, -1 none
};

ApiDeclItem* param_list(std::initializer_list<Param> params) {
  ApiDeclItem* list = nullptr;
  for (const Param& p : params) {
    ApiDeclItem* item;
    if (p.element >= 0) {
      // The array item itself is unnamed; the name and the element type go on its child, so {13,
      // "tension", 2} becomes a 13 holding a child of type 2 called tension.
      item = zt_api_parameter_decl(13, nullptr, 0);
      zt_api_parameter_child(item, zt_api_parameter_decl(p.element, ApiFixture::S(p.name), 0));
    } else {
      item = zt_api_parameter_decl(p.type, ApiFixture::S(p.name), 0);
    }
    // The append returns the head of the list, which starts as null, so its result has to be kept.
    list = zt_api_parameter_append(list, item);
  }
  return list;
}

class ApiRoad : public ApiFixture {
 protected:
  void SetUp() override {
    ApiFixture::SetUp();
    for (const char* name : {"Jbq_dispmap_version", "Jbq_dispmap", "zt_model_extrudedsurface_version",
                             "zt_model_extrudedsurface", "zt_model_ruledsurface_version", "zt_model_ruledsurface",
                             "zt_model_uloftsurface_version", "zt_model_uloftsurface",
                             "zt_model_uvloftsurface_version", "zt_model_uvloftsurface"})
      zt_link_register_builtin(name, reinterpret_cast<void*>(shader_stub));
  }

  Tag declare(const char* name, ApiDeclItem* result, ApiDeclItem* params, int version) {
    SceneFuncDecl* decl = zt_api_funcdecl_begin(result, S(name), params);
    // The version goes into the record that begin returns, before end closes it. End runs even
    // after a failed begin, and its tag is what the caller gets to check.
    if (decl) decl->version = version;
    return zt_api_funcdecl_end();
  }

  int offset_of(Tag decl, const char* name) {
    int type = 0, is_array = 0, offset = -1;
    // A failed lookup gives -1, which cannot equal a real offset, so a misspelt name fails the
    // comparison instead of passing as 0.
    return zt_api_parameter_lookup(&type, &is_array, &offset, decl, 0, S(name)) ? offset : -1;
  }

  // The name selects the parameter that the following value fills, so the two calls must stay in
  // this order. An ASSERT here leaves only this helper; the calling test carries on.
  void give(const char* name, int type, const void* value) {
    ASSERT_EQ(zt_api_parameter_name(S(name)), 1);
    ASSERT_EQ(zt_api_parameter_value(type, const_cast<void*>(value), nullptr, nullptr), 1) << name;
  }

  Tag interface_call(const char* shader, std::initializer_list<const char*> names) {
    zt_api_function_call(S(shader));
    // Results are ignored because the road test expects an error for each name; the call still
    // ends and returns a tag.
    for (const char* name : names) zt_api_parameter_interface(S(name));
    return zt_api_function_call_end(0);
  }


};

}  // namespace

// The steps share one scene and feed each other: the default call becomes the material's shader,
// the material and objects go into the ruled call, the instances go into the world group, and the
// render call finds its arguments by name. Moving a step ahead of what it refers to breaks the
// later checks.
TEST_F(ApiRoad, TheBridgeStartUpAndOneRequestRunWithoutMessages) {
  // Displacement shader and its default call.
  const Tag dispmap = declare("Jbq_dispmap", reinterpret_cast<ApiDeclItem*>(4),
                              param_list({{2, "Offset", -1}, {2, "DispScale", -1}, {1, "MatID", -1},
                                          {1, "NumUVChannels", -1}, {1, "SmoothingGroup", -1}, {1, "FlipNorm", -1},
                                          {1, "KvSurface", -1}, {1, "KvSurfaceHi64", -1}}),
                              0);
  ASSERT_NE(dispmap, 0u);
  auto* decl = static_cast<SceneFuncDecl*>(zt_db_access(dispmap));
  // The string starts with the result's letter and an equals sign, then has a letter and a quoted
  // name for each parameter: type 2 gives s, type 1 gives i, and result type 4 gives c.
  EXPECT_STREQ(scene_funcdecl_string(decl),
               "c=s\"Offset\"s\"DispScale\"i\"MatID\"i\"NumUVChannels\"i\"SmoothingGroup\"i\"FlipNorm\"i\"KvSurface\""
               "i\"KvSurfaceHi64\"");
  EXPECT_EQ(decl->result_size, 16);
  EXPECT_EQ(decl->result_type, 4);
  zt_db_unpin(dispmap);
  // Eight parameters of 4 bytes each follow one another without gaps, from offset 0 to 28, hence
  // the 32-byte block below.
  int expected = 0;
  for (const char* name : {"Offset", "DispScale", "MatID", "NumUVChannels", "SmoothingGroup", "FlipNorm", "KvSurface",
                           "KvSurfaceHi64"}) {
    EXPECT_EQ(offset_of(dispmap, name), expected) << name;
    expected += 4;
  }
  ASSERT_EQ(zt_api_function_call(S("Jbq_dispmap")), 1);
  const float offset = 0.0f, scale = 1.0f;
  give("Offset", 2, &offset);
  give("DispScale", 2, &scale);
  const Tag default_call = zt_api_function_call_end(0);
  ASSERT_NE(default_call, 0u);
  const auto defaults = block_of(default_call);
  ASSERT_EQ(defaults.size(), 32u);
  EXPECT_EQ(at<float>(defaults, 0), 0.0f);
  EXPECT_EQ(at<float>(defaults, 4), 1.0f);
  // The six parameters that were given no value, at offsets 8 to 28, read as zero.
  for (int o = 8; o < 32; o += 4) EXPECT_EQ(at<int>(defaults, o), 0);

  // The four geometry shaders.
  const auto geometry = [] { return zt_api_parameter_decl(16, nullptr, 0); };
  const Tag extruded = declare("zt_model_extrudedsurface", geometry(),
                               param_list({{0, "flip_normals", -1}, {5, "dir", -1}, {2, "length", -1},
                                           {16, "obj1", -1}, {15, "mtl", -1}}),
                               1);
  const Tag ruled = declare("zt_model_ruledsurface", geometry(),
                            param_list({{0, "flip_beg", -1}, {0, "flip_end", -1}, {0, "flip_normals", -1},
                                        {16, "obj1", -1}, {16, "obj2", -1}, {15, "mtl", -1}}),
                            1);
  const Tag uloft = declare("zt_model_uloftsurface", geometry(),
                            param_list({{0, "flip_normals", -1}, {0, "close", -1}, {0, "autoalign", -1},
                                        {2, "tangent_scale_first", -1}, {2, "tangent_scale_last", -1},
                                        {2, "tolerance", -1}, {13, "tension", 2}, {13, "obj_u", 16}, {15, "mtl", -1}}),
                            7);
  const Tag uvloft = declare("zt_model_uvloftsurface", geometry(),
                             param_list({{0, "flip_normals", -1}, {2, "tolerance", -1}, {13, "obj_u", 16},
                                         {13, "obj_v", 16}, {15, "mtl", -1}}),
                             2);
  for (Tag t : {extruded, ruled, uloft, uvloft}) {
    ASSERT_NE(t, 0u);
    auto* d = static_cast<SceneFuncDecl*>(zt_db_access(t));
    EXPECT_EQ(d->result_type, 16);
    zt_db_unpin(t);
  }
  // Six 4-byte parameters fill bytes 0 to 23, and an array takes 12 bytes in the block: tension at
  // 24, obj_u at 36, mtl at 48. With mtl's 4 bytes that makes the 52 expected of the call block
  // further down.
  EXPECT_EQ(offset_of(uloft, "tension"), 24);
  EXPECT_EQ(offset_of(uloft, "obj_u"), 36);
  EXPECT_EQ(offset_of(uloft, "mtl"), 48);
  // The type 5 parameter dir takes 12 bytes instead of 4, so length starts at 4 + 12 = 16.
  const std::pair<const char*, int> extruded_offsets[] = {
      {"flip_normals", 0}, {"dir", 4}, {"length", 16}, {"obj1", 20}, {"mtl", 24}};
  for (const auto& [name, at_offset] : extruded_offsets) EXPECT_EQ(offset_of(extruded, name), at_offset) << name;

  // Interface calls: outside a phenomenon each one is error 42.
  interface_call("zt_model_extrudedsurface", {"flip_normals", "dir", "length", "obj1", "mtl"});
  const Tag uloft_call = interface_call("zt_model_uloftsurface", {"flip_normals", "tension", "mtl"});
  EXPECT_EQ(block_of(uloft_call).size(), 52u);
  // Five names in the first call and three in the second give 8. The count is kept as a baseline,
  // so that the end of the test can show that nothing later added an error.
  const std::size_t interface_errors = messages('e').size();
  EXPECT_EQ(interface_errors, 8u);
  for (const ApiEvent& e : messages('e')) EXPECT_EQ(e.number, 42);

  // Options, camera, two object instances, "world".
  SceneOptions* options = zt_api_options_begin(S("opt"));
  ASSERT_NE(options, nullptr);
  const Tag opt = zt_api_options_end();
  ASSERT_NE(zt_api_camera_begin(S("cam1")), nullptr);
  const Tag cam = zt_api_camera_end();
  ASSERT_NE(zt_api_instance_begin(S("caminst1")), nullptr);
  const Tag caminst = zt_api_instance_end(S("cam1"), 0, 0);
  const Tag obj1 = make_object("obj1"), obj2 = make_object("obj2");
  ASSERT_NE(zt_api_material_begin(S("modOpMaterial")), nullptr);
  {
    auto* m = static_cast<SceneMaterial*>(zt_db_access(zt_api_name_lookup(S("modOpMaterial"))));
    // The default call is written straight into the material record while it is still open,
    // between begin and end.
    m->material = default_call;
    zt_db_unpin(zt_api_name_lookup(S("modOpMaterial")));
  }
  const Tag mtl = zt_api_material_end();
  ASSERT_NE(mtl, 0u);

  // A ruled call given its tags as integers stores them.
  ASSERT_EQ(zt_api_function_call(S("zt_model_ruledsurface")), 1);
  const int flag = 1;
  give("flip_beg", 0, &flag);
  const int tags[3] = {static_cast<int>(obj1), static_cast<int>(obj2), static_cast<int>(mtl)};
  give("obj1", 1, &tags[0]);
  give("obj2", 1, &tags[1]);
  give("mtl", 1, &tags[2]);
  const Tag ruled_call = zt_api_function_call_end(0);
  const auto ruled_block = block_of(ruled_call);
  // Three 4-byte flags come first, so flip_beg is at 0 and the tags follow at 12, 16 and 20.
  EXPECT_EQ(at<int>(ruled_block, 0), 1);
  EXPECT_EQ(at<Tag>(ruled_block, 12), obj1);
  EXPECT_EQ(at<Tag>(ruled_block, 16), obj2);
  EXPECT_EQ(at<Tag>(ruled_block, 20), mtl);

  Tag instances[2];
  for (int i = 0; i < 2; ++i) {
    const std::string name = "inst_obj" + std::to_string(i + 1);
    ASSERT_NE(zt_api_instance_begin(S(name.c_str())), nullptr);
    instances[i] = zt_api_instance_end(S(i ? "obj2" : "obj1"), 0, 0);
    ASSERT_NE(instances[i], 0u);
  }
  ASSERT_NE(zt_api_instgroup_begin(S("world")), nullptr);
  for (const char* member : {"caminst1", "inst_obj1", "inst_obj2"}) zt_api_instgroup_additem(S(member));
  const Tag world = zt_api_instgroup_end();
  ASSERT_NE(world, 0u);

  ASSERT_EQ(zt_api_render(S("world"), S("caminst1"), S("opt"), nullptr), 1);
  Tag root = 0, ci = 0, camera = 0, op = 0;
  // Starts as a non-null address so that the null expected afterwards proves the call wrote to it.
  void* inheritance = &root;
  ASSERT_EQ(zt_api_render_params(&root, &ci, &camera, &op, &inheritance), 1);
  EXPECT_EQ(root, world);
  EXPECT_EQ(ci, caminst);
  EXPECT_EQ(camera, cam);
  EXPECT_EQ(op, opt);
  EXPECT_EQ(inheritance, nullptr);

  for (const char* name : {"inst_obj1", "inst_obj2", "world"}) EXPECT_EQ(zt_api_delete(S(name)), 1) << name;
  for (const char* name : {"inst_obj1", "inst_obj2", "world"}) EXPECT_EQ(zt_api_name_lookup(S(name)), 0u) << name;
  for (Tag t : {instances[0], instances[1], world}) EXPECT_EQ(zt_db_type(t), 0) << t;
  // Deleting the instances and the group leaves the objects they refer to in place.
  EXPECT_EQ(zt_db_type(obj1), SCENE_OBJECT);
  EXPECT_EQ(zt_db_type(obj2), SCENE_OBJECT);
  for (const char* name : {"opt", "cam1", "caminst1", "obj1", "Jbq_dispmap", "zt_model_uvloftsurface"})
    EXPECT_NE(zt_api_name_lookup(S(name)), 0u) << name;
  EXPECT_EQ(messages('e').size(), interface_errors);
  // The streamed text is evaluated only when the check fails, so index 0 is not read from an empty
  // list.
  EXPECT_TRUE(messages('w').empty()) << messages('w')[0].text;
}

// Each begin drops the call left unfinished before it. Ten rounds each store a string, and the
// eleventh begin below frees the tenth; without it, one string entry would remain.
TEST_F(ApiRoad, UnfinishedCallsAreFreedByTheNextCall) {
  declare("zt_model_ruledsurface", zt_api_parameter_decl(16, nullptr, 0),
          param_list({{0, "flip_beg", -1}, {3, "label", -1}, {16, "obj1", -1}}), 1);
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(zt_api_function_call(S("zt_model_ruledsurface")), 1);
    const int flag = 1;
    give("flip_beg", 0, &flag);
    ASSERT_EQ(zt_api_parameter_name(S("label")), 1);
    ASSERT_EQ(zt_api_parameter_value(3, S("a string element"), nullptr, nullptr), 1);
  }
  ASSERT_EQ(zt_api_function_call(S("zt_model_ruledsurface")), 1);
  int strings = 0;
  db_for_each_entry([](Tag, DbEntry* entry, void* count) { *static_cast<int*>(count) += entry->type == SCENE_STRING; },
                    &strings);
  EXPECT_EQ(strings, 0);
}

TEST_F(ApiRoad, ARegistrySystemPropertyRunsNoCommand) {
  const std::string marker = RuntimeFixture::TempDir() + "/system_ran";
  ASSERT_EQ(zt_api_registry_begin(S("{evil}")), 1);
  const std::string command = "touch " + marker;
  zt_api_registry_add(S("system"), S(command.c_str()));
  zt_api_registry_end();
  // Capturing starts after the registry is filled, so warning 29 must come from the evaluation.
  MessageCapture capture;
  char* expanded = zt_api_registry_eval(S("{evil}"));
  zt_mem_int_release(__FILE__, __LINE__, expanded);
  EXPECT_TRUE(capture.has_code(MSG_WARNING, 29));
  EXPECT_FALSE(std::ifstream(marker).good());
}

TEST_F(ApiRoad, WithoutCallbacksRenderErrorsPrintWithTheApiNumber) {
  // With no callback set, messages are printed, which is why this test reads them through a
  // MessageCapture.
  zt_api_error_callback(nullptr, nullptr);
  ASSERT_NE(zt_api_instgroup_begin(S("world")), nullptr);
  zt_api_instgroup_end();
  zt_api_options_begin(S("opt"));
  zt_api_options_end();
  // The name caminst1 is given to a group instead of an instance, which makes the render call
  // return 0 with the error checked below.
  ASSERT_NE(zt_api_instgroup_begin(S("caminst1")), nullptr);
  zt_api_instgroup_end();
  MessageCapture capture;
  EXPECT_EQ(zt_api_render(S("world"), S("caminst1"), S("opt"), nullptr), 0);
  EXPECT_TRUE(capture.has(MSG_ERROR, 301027));
}
