// The scene API inside the started engine: the library start-up runs its
// start step, the world area holds its names, and a request's elements are
// made, rendered and deleted on the engine's worker.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/scene/phen_fixture.h"
#include "engine/support/engine_fixture.h"
#include "runtime/jobqueue.h"
#include "runtime/mem.h"
#include "scene/dbutil.h"
#include "scene/apiint.h"
#include "scene/scenepre.h"
#include "scene/scncall1.h"
#include "scene/zt_phen.h"
#include "scene/zt_scene.h"

namespace {

// Gives a writable string from the runtime's allocator, where a literal would only be const.
char* S(const char* text) { return zt_mem_int_strdup(__FILE__, __LINE__, text); }

// Counts the exits of both the declaration and its instance, since one exit function serves the
// two.
int session_exits = 0;
int session_shader(void*, ShaderState*, void*, void*) { return 1; }
// Setting the flag while the declaration is initialised asks for an init of the instance as well.
// One shader then has two things to end, which is why session_exits reaches 2 and not 1.
void session_shader_init(ShaderState*, void*, std::uint8_t* flag) { *flag = 1; }
void session_shader_exit(ShaderState*, void*) { ++session_exits; }

class ApiEngine : public EngineFixture {
 protected:
  // The engine starts once per process: with the settings the database
  // suite of this program expects, whichever suite runs first.
  static void SetUpTestSuite() {
    // Must come before Install: the database reads the variable as it starts, so setting it later
    // would change nothing in the running engine.
    setenv("ZT_DEBUG_SLAVE_TAGS", "1", 1);
    Install({scene_install_lib_hooks});
  }
};

TEST_F(ApiEngine, TheStartUpGivesTheWorkerItsNamesAndRegistry) {
  RunOnEngine([] {
    ASSERT_NE(api_namespaces(), nullptr);
    // S lends its address as a distinct pointer to find again; nothing calls it as a shader.
    zt_link_register_builtin("engine_shader", reinterpret_cast<void*>(&S));
    EXPECT_EQ(zt_link_lookup("engine_shader"), reinterpret_cast<void*>(&S));
    // An element is built between its begin and end calls, and the end call gives the tag. The
    // tags of the options and the group are kept to compare them after the render.
    ASSERT_NE(zt_api_options_begin(S("engine_opt")), nullptr);
    const Tag options = zt_api_options_end();
    zt_api_camera_begin(S("engine_cam"));
    zt_api_camera_end();
    zt_api_instance_begin(S("engine_caminst"));
    zt_api_instance_end(S("engine_cam"), 0, 0);
    zt_api_instgroup_begin(S("engine_world"));
    zt_api_instgroup_additem(S("engine_caminst"));
    const Tag world = zt_api_instgroup_end();
    EXPECT_EQ(zt_api_render(S("engine_world"), S("engine_caminst"), S("engine_opt"), nullptr), 1);
    Tag root = 0, ci = 0, camera = 0, op = 0;
    // Reads back what the render call resolved: its names must have led to the same tags that the
    // two end calls returned.
    EXPECT_EQ(zt_api_render_params(&root, &ci, &camera, &op, nullptr), 1);
    EXPECT_EQ(root, world);
    EXPECT_EQ(op, options);
    for (const char* name : {"engine_world", "engine_caminst", "engine_cam", "engine_opt"})
      EXPECT_EQ(zt_api_delete(S(name)), 1) << name;
    EXPECT_EQ(zt_api_name_lookup(S("engine_opt")), 0u);
  });
}

TEST_F(ApiEngine, PreprocessingRunsOnTheWorkerWithTheSessionsShaderState) {
  RunOnEngine([] {
    zt_api_options_begin(S("pre_opt"));
    const Tag options = zt_api_options_end();
    zt_api_camera_begin(S("pre_cam"));
    zt_api_camera_end();
    zt_api_instance_begin(S("pre_caminst"));
    const Tag camera_instance = zt_api_instance_end(S("pre_cam"), 0, 0);
    Tag object = 0;
    // The object is made directly in the scene layer, so it has no API name yet. Its kind is
    // filled in while the item is still open for editing.
    static_cast<SceneObject*>(zt_scene_create(&object, SCENE_OBJECT))->kind = OBJECT_FACES;
    zt_scene_edit_end(object);
    // Enters the tag under a global name, by which zt_api_instance_end finds "pre_object" below.
    api_symbol_define(API_NS_GLOBAL, "pre_object", object);
    zt_api_instance_begin(S("pre_inst"));
    zt_api_instance_end(S("pre_object"), 0, 0);
    zt_api_instgroup_begin(S("pre_world"));
    zt_api_instgroup_additem(S("pre_caminst"));
    zt_api_instgroup_additem(S("pre_inst"));
    SceneRenderCall call{};
    call.root = zt_api_instgroup_end();
    call.camera_instance = camera_instance;
    call.options = options;
    call.render_space = call.object_space = 'o';
    call.clear_change_marks = 1;
    ASSERT_EQ(zt_scene_preprocess(&call), 1);
    // The group holds two instances, but the camera's carries no geometry, which leaves one leaf.
    EXPECT_EQ(call.geometry_leaves, 1);
    const SceneFrameContext* frame = scene_frame_context();
    ASSERT_NE(frame, nullptr);
    // Copied out here, because postprocessing renews the state and the frame context is asked
    // again afterwards.
    const Tag state_item = frame->state_item;
    ASSERT_TRUE(db_is_job_tag(state_item)) << "the session's shader state is made by PHEN's job";
    char name[80] = {};
    job_function(MOD_PHEN)(name, JOB_INFO, nullptr, nullptr);
    EXPECT_STREQ(name, "function data");

    // A shader initialised in the session's state ends when postprocessing renews it.
    zt_link_register_builtin("session_shader_init", reinterpret_cast<void*>(&session_shader_init));
    zt_link_register_builtin("session_shader_exit", reinterpret_cast<void*>(&session_shader_exit));
    const Tag decl = PhenFixture::declaration("session_shader", 0, reinterpret_cast<void*>(&session_shader));
    const Tag shader = PhenFixture::function(decl);
    // Beginning with the job's item ties initialised shaders to the session, so phen_state_end
    // leaves them alone. A state begun with tag 0 would end them there.
    EXPECT_EQ(phen_state_begin(state_item), 1);
    ShaderCallRecord record{};
    ShaderState state{};
    state.version = 2;
    state.call = &record;
    float out[4];
    EXPECT_EQ(zt_call_shader(out, kShaderMaterial, &state, shader), 1);
    phen_state_end();
    EXPECT_EQ(session_exits, 0) << "the state outlives the thread's context";
    zt_scene_postprocess(&call);
    EXPECT_EQ(session_exits, 2) << "the instance, then the declaration";
    EXPECT_TRUE(db_is_job_tag(scene_frame_context()->state_item));
    // These two were made without API names and are deleted by tag, the function before the
    // declaration it refers to.
    zt_scene_delete(shader);
    zt_scene_delete(decl);
    EXPECT_EQ(call.geometry_list, 0u);
    for (const char* name : {"pre_world", "pre_inst", "pre_caminst", "pre_cam", "pre_opt", "pre_object"})
      EXPECT_EQ(zt_api_delete(S(name)), 1) << name;
  });
}

}  // namespace
