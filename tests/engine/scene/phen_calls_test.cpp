// Shader calls: geometry shaders and their collected results, state-shader
// tokens, the not-a-number check, attached shaders evaluated once per call,
// the version check of declarations, the stack check and instance references.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/scene/phen_fixture.h"
#include "runtime/threadstate.h"

namespace {

// Filled by record_token in call order. The shaders are plain functions without access to the
// fixture, so what they record lives at file level.
std::vector<int> tokens;
int runs = 0;
// Stays -1 until `typed` runs, which lets a test tell that a shader was never entered.
int last_type = -1;

// Makes a new empty object and hands its tag back through the result. It does so under any
// declared result type, so whether the tag is accepted depends on the declaration alone.
int produce_object(void* result, ShaderState*, void*, void*) {
  Tag tag = 0;
  zt_scene_create(&tag, SCENE_OBJECT);
  zt_scene_edit_end(tag);
  *static_cast<Tag*>(result) = tag;
  return 1;
}

int record_token(void*, ShaderState*, void*, void* argument) {
  tokens.push_back(static_cast<const std::int32_t*>(argument)[0]);
  return 1;
}

// Writes four values whatever the declaration says, so the number of warnings depends on the
// declared result type and not on this code.
int nan_result(void* result, ShaderState*, void*, void*) {
  auto* values = static_cast<float*>(result);
  for (int i = 0; i < 4; ++i) values[i] = std::nanf("");
  return 1;
}

// The result is the number of the run, so a value of 1 seen twice means that the second reading
// came from the cache.
int counted_scalar(void* result, ShaderState*, void*, void*) {
  *static_cast<float*>(result) = static_cast<float>(++runs);
  return 1;
}

// Reads its attached parameter twice, then again after a flush.
int reads_attached(void* result, ShaderState* state, void* params, void*) {
  auto* out = static_cast<float*>(result);
  out[0] = *static_cast<float*>(zt_phen_eval(state, params));
  out[1] = *static_cast<float*>(zt_phen_eval(state, params));
  zt_flush_cache(state);
  out[2] = *static_cast<float*>(zt_phen_eval(state, params));
  return 1;
}

// Returns 7, a value the call layer does not give for a failure (0), so a test can see that the
// shader's own result came through.
int typed(void*, ShaderState* state, void*, void*) {
  last_type = state->call->type;
  return 7;
}

int version_three() { return 3; }

int global_inits = 0, instance_inits = 0, exits = 0;

// Serves both levels: null parameters mean the declaration, others an instance. Without the flag
// set in the first case, no instance would be initialised.
void lazy_init(ShaderState*, void* params, std::uint8_t* flag) {
  if (params) {
    ++instance_inits;
  } else {
    ++global_inits;
    *flag = 1;
  }
}

void lazy_exit(ShaderState*, void*) { ++exits; }

class PhenCalls : public PhenFixture {
 protected:
  // Resets what earlier tests left at file level; the init and exit counters are reset by the one
  // test that uses them. The state needs its call record because `typed` reads the type from it.
  void SetUp() override {
    PhenFixture::SetUp();
    tokens.clear();
    runs = 0;
    last_type = -1;
    state.version = 2;
    state.call = &call;
  }

  // The count is read before the unpin, after which the pointer may no longer be used.
  static int kids(Tag group) {
    const auto* g = static_cast<const SceneGroup*>(zt_db_access(group));
    const int n = g->kid_count;
    zt_db_unpin(group);
    return n;
  }

  ShaderState state{};
  ShaderCallRecord call{};
};

TEST_F(PhenCalls, GeometryShadersMustReturnGeometryAndChainsAddEveryResult) {
  MessageCapture capture;
  ASSERT_EQ(phen_state_begin(0), 1);
  // A second begin on the same thread is refused with 0 while the first state is still open.
  EXPECT_EQ(phen_state_begin(0), 0);
  // The code would deliver an object, but the declared result type 4 is not the geometry type 16
  // used below. The call still returns 1, leaves the result at 0 and reports error 12.
  const Tag colored = function(declaration("colored", 4, reinterpret_cast<void*>(produce_object)));
  Tag result = 0;
  EXPECT_EQ(phen_call_geometry_shader(&result, 0, 0, 0, nullptr, colored, 0), 1);
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(count(capture, MSG_ERROR, 12), 1);

  const Tag geo = declaration("geo", 16, reinterpret_cast<void*>(produce_object));
  // The second argument chains another function behind the first. Each of the two adds an object,
  // so the group ends up with two members.
  const Tag chain = function(geo, function(geo));
  EXPECT_EQ(phen_call_geometry_shader(&result, 0, 0, 0, nullptr, chain, 0), 1);
  ASSERT_NE(result, 0u);
  EXPECT_EQ(zt_db_type(result), SCENE_GROUP);
  EXPECT_EQ(kids(result), 2);
  phen_state_end();
}

TEST_F(PhenCalls, StateShaderTokensSurroundAGeometryShaderCall) {
  MessageCapture capture;
  phen_state_begin(0);
  const Tag state_shader = function(declaration("st", 2, reinterpret_cast<void*>(record_token)));
  Tag options = 0;
  auto* o = static_cast<SceneOptions*>(zt_scene_create(&options, SCENE_OPTIONS));
  // The state shader is reached through the options, so the call below has to be given their tag.
  o->state_shader = state_shader;
  zt_scene_edit_end(options);
  const Tag geo = function(declaration("geo", 16, reinterpret_cast<void*>(produce_object)));
  Tag result = 0;
  phen_call_geometry_shader(&result, 0, options, 0, nullptr, geo, 0);
  // The list shows the nesting: 0 and 1 form the outer pair, 2 and 3 the inner one. The geometry
  // shader adds no token of its own.
  EXPECT_EQ(tokens, (std::vector<int>{0, 2, 3, 1}));
  tokens.clear();
  // Token 9 is refused: the call hands back the 44 it was given, reports an error and does not run
  // the shader, so the list stays empty.
  EXPECT_EQ(phen_call_state_shader(nullptr, nullptr, 9, 44, state_shader), 44);
  EXPECT_EQ(count(capture, MSG_ERROR, 1), 1);
  EXPECT_TRUE(tokens.empty());
  phen_state_end();
}

TEST_F(PhenCalls, NotANumberResultsAreReportedPerValueWhenTheCheckIsOn) {
  MessageCapture capture;
  const std::uint32_t saved = zt_get_subverbosity(MOD_PHEN);
  // Bit 0x800 turns the check on and the other bits are kept. The saved value is restored at the
  // end, since the setting outlives this test.
  zt_set_subverbosity(MOD_PHEN, saved | 0x800);
  phen_state_begin(0);
  struct Case {
    // All cases run the same code. Result type 2 has one value to check, type 5 has three, and
    // type 1 has none that is looked at.
    int result_type, warnings;
  } cases[] = {{2, 1}, {5, 3}, {1, 0}};
  for (const Case& c : cases) {
    char name[16];
    // Each case gets its own name (nan2, nan5, nan1), so no declaration shares a link entry with
    // another.
    std::snprintf(name, sizeof name, "nan%d", c.result_type);
    const Tag shader = function(declaration(name, c.result_type, reinterpret_cast<void*>(nan_result)));
    capture.clear();
    float out[16] = {};
    EXPECT_EQ(zt_call_shader(out, kShaderMaterial, &state, shader), 1);
    EXPECT_EQ(count(capture, MSG_WARNING, 5), c.warnings) << c.result_type;
  }
  phen_state_end();
  zt_set_subverbosity(MOD_PHEN, saved);
}

TEST_F(PhenCalls, AnAttachedShaderRunsOncePerCallAndAgainAfterAFlush) {
  MessageCapture capture;
  phen_state_begin(0);
  const Tag source = function(declaration("counted", 2, reinterpret_cast<void*>(counted_scalar)));
  const Tag reader = function(declaration("reader", 4, reinterpret_cast<void*>(reads_attached)), 0, 4, true);
  auto* f = static_cast<SceneFunction*>(zt_scene_edit(reader));
  // The parameters follow the function's header: four bytes of value, then one indirection word.
  // Putting a function's tag in that word, at byte 4, attaches the shader whose result replaces
  // the value.
  reinterpret_cast<Tag*>(reinterpret_cast<std::uint8_t*>(f + 1) + 4)[0] = source;
  zt_scene_edit_end(reader);
  float out[4] = {};
  EXPECT_EQ(zt_call_shader(out, kShaderMaterial, &state, reader), 1);
  // The first reading runs the source and gives 1, the second is served from the cache, and the
  // flush forces a new run that gives 2. Three readings thus make two runs.
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[1], 1.0f);
  EXPECT_EQ(out[2], 2.0f);
  EXPECT_EQ(runs, 2);
  phen_state_end();
}

TEST_F(PhenCalls, DeclarationsAreCheckedOncePerStateAgainstTheirCode) {
  MessageCapture capture;
  phen_state_begin(0);
  const Tag plain = function(declaration("plain", 2, reinterpret_cast<void*>(typed)));
  float out[4];
  EXPECT_EQ(zt_call_shader(out, kShaderMaterial, &state, plain), 7);
  EXPECT_EQ(zt_call_shader(out, kShaderMaterial, &state, plain), 7);
  // Two calls, one warning: the second call finds the declaration already checked in this state.
  EXPECT_EQ(count(capture, MSG_WARNING, 12), 1);
  EXPECT_TRUE(capture.contains("\"plain_version\" is missing, cannot verify version of \"plain\""));

  // The check looks for a function named after the shader with "_version" added. It returns 3
  // here, while the declaration is set to 2.
  zt_link_register_builtin("versioned_version", reinterpret_cast<void*>(version_three));
  const Tag versioned_decl = declaration("versioned", 2, reinterpret_cast<void*>(typed));
  // The version is changed before the first call, because a declaration is checked once per state.
  static_cast<SceneFuncDecl*>(zt_scene_edit(versioned_decl))->version = 2;
  zt_scene_edit_end(versioned_decl);
  zt_call_shader(out, kShaderMaterial, &state, function(versioned_decl));
  EXPECT_TRUE(capture.contains("version mismatch: \"versioned_version\" reports version 3, declaration specifies version 2"));

  // A null address registers no code for the name, so the call fails with 0 and not with the
  // shader's 7.
  EXPECT_EQ(zt_call_shader(out, kShaderMaterial, &state, function(declaration("nowhere", 2, nullptr))), 0);
  EXPECT_TRUE(capture.contains("shader \"nowhere\" not found"));
  phen_state_end();
}

TEST_F(PhenCalls, ACallWithLittleStackLeftIsRefusedWithOneWarning) {
  MessageCapture capture;
  phen_state_begin(0);
  const Tag plain = function(declaration("plain", 2, reinterpret_cast<void*>(typed)));
  ThreadState* thread = trans_thread_state();
  void* const base = thread->stack_base;
  const std::int64_t size = thread->stack_size;
  // Marks the current stack position. With it as the base and a size of 100000, the thread seems
  // to have fewer bytes left than a shader call demands; the real stack is unchanged.
  char here = 0;
  thread->stack_base = &here;
  thread->stack_size = 100000;
  float out[4];
  EXPECT_EQ(zt_call_shader(out, kShaderMaterial, &state, plain), 0);
  EXPECT_EQ(zt_call_shader(out, kShaderMaterial, &state, plain), 0);
  // The true bounds go back before anything else runs, as later shader calls on this thread would
  // be refused too.
  thread->stack_base = base;
  thread->stack_size = size;
  EXPECT_EQ(count(capture, MSG_WARNING, 9), 1);
  EXPECT_TRUE(capture.contains("running out of stack space. shader failed."));
  // Both calls were refused before the shader was entered, though only the first one gave a
  // warning.
  EXPECT_EQ(last_type, -1);
  phen_state_end();
}

TEST_F(PhenCalls, InitRunsOncePerDeclarationAndInstanceAndExitAtTheEnd) {
  MessageCapture capture;
  global_inits = instance_inits = exits = 0;
  zt_link_register_builtin("lazy_init", reinterpret_cast<void*>(lazy_init));
  zt_link_register_builtin("lazy_exit", reinterpret_cast<void*>(lazy_exit));
  phen_state_begin(0);
  const Tag decl = declaration("lazy", 2, reinterpret_cast<void*>(typed));
  const Tag first = function(decl), second = function(decl);
  float out[4];
  // The first call initialises the declaration and the first instance, the second call only the
  // second instance, and the third nothing. That makes one global init and two instance inits for
  // three calls.
  for (Tag shader : {first, second, first}) EXPECT_EQ(zt_call_shader(out, kShaderMaterial, &state, shader), 7);
  EXPECT_EQ(global_inits, 1);
  EXPECT_EQ(instance_inits, 2);
  EXPECT_EQ(exits, 0);
  phen_state_end();
  EXPECT_EQ(exits, 3) << "two instances, then the declaration";
}

TEST_F(PhenCalls, APhenomenonCallsItsRootOrItsGeometryRoot) {
  MessageCapture capture;
  phen_state_begin(0);
  const Tag inner = function(declaration("inner", 2, reinterpret_cast<void*>(typed)));
  const Tag geometry = function(declaration("builder", 16, reinterpret_cast<void*>(produce_object)));
  // The last argument makes this a phenomenon. It has no code of its own and works through the two
  // roots set below.
  const Tag phenomenon = declaration("phen", 2, nullptr, 1);
  auto* d = static_cast<SceneFuncDecl*>(zt_scene_edit(phenomenon));
  d->root = inner;
  d->geometry_root = geometry;
  zt_scene_edit_end(phenomenon);
  const Tag call_of = function(phenomenon);
  // The calling function has to be marked as well, to match its declaration.
  static_cast<SceneFunction*>(zt_scene_edit(call_of))->function_type = 1;
  zt_scene_edit_end(call_of);
  float out[4];
  // The 7 comes from `typed`, reached through the root, and the shader type of the outer call is
  // passed on to it.
  EXPECT_EQ(zt_call_shader(out, kShaderMaterial, &state, call_of), 7);
  EXPECT_EQ(last_type, kShaderMaterial);
  Tag result = 0;
  // As a geometry shader, the same function goes to the geometry root instead. Its single object
  // still arrives wrapped in a group.
  phen_call_geometry_shader(&result, 0, 0, 0, nullptr, call_of, 1);
  EXPECT_NE(result, 0u);
  EXPECT_EQ(zt_db_type(result), SCENE_GROUP);
  EXPECT_EQ(phen_has_geometry_requirements(), 1);
  phen_state_end();
}

TEST_F(PhenCalls, MaterialsAndInstanceReferences) {
  MessageCapture capture;
  phen_state_begin(0);
  const Tag shader = function(declaration("surface", 4, reinterpret_cast<void*>(typed)));
  state.material = material(shader);
  float out[4];
  EXPECT_EQ(zt_call_material(out, &state), 7);
  EXPECT_EQ(last_type, kShaderMaterial);
  EXPECT_EQ(phen_call_shader_with_parent(out, kShaderDisplace, &state, nullptr, shader, nullptr), 7);
  EXPECT_EQ(last_type, kShaderDisplace);
  ShaderState bare{};
  EXPECT_EQ(phen_call_shader_with_parent(out, kShaderDisplace, &bare, nullptr, shader, nullptr), 7)
      << "a state without call record gets one for the call";
  // The record made for the call is taken out again, so the state does not keep a pointer to it.
  EXPECT_EQ(bare.call, nullptr);

  EXPECT_EQ(phen_instance_ref(nullptr, shader), shader);
  const Tag outer = declaration("outer", 4, nullptr);
  ShaderInstance* parent = phen_get_instance(nullptr, function(outer));
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(phen_instance_ref(parent, shader), shader) << "a function of no phenomenon lives at the top";
  // Being defined in `outer`, this function depends on the instance of `outer` it is used under,
  // so its plain tag is not enough to name it.
  const Tag inner = defined_in(function(declaration("surface", 4, nullptr)), outer);
  const Tag ref = phen_instance_ref(parent, inner);
  ASSERT_NE(ref, inner);
  EXPECT_EQ(zt_db_type(ref), 90);
  EXPECT_EQ(zt_db_size(ref), 4 * 2 + 12);
  // Asking again for the same parent and function gives the same reference, so references can be
  // compared by tag.
  EXPECT_EQ(phen_instance_ref(parent, inner), ref);
  // The reference already contains its place: resolved without a parent, it leads to the same
  // instance as parent and function together.
  EXPECT_EQ(phen_get_instance(nullptr, ref), phen_get_instance(parent, inner));
  EXPECT_EQ(count(capture, MSG_WARNING, 3), 0);
  ShaderInstance* none = nullptr;
  // Starts nonzero, so the tag seen after the successful access must have been written by it.
  Tag unpin = 1;
  // This tag is a function and not a material, so the access gives null.
  EXPECT_EQ(phen_access_material(shader, &none, &unpin), nullptr);
  const SceneMaterial* m = phen_access_material(state.material, &none, &unpin);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->material, shader);
  // The access reports which tag it pinned, and the caller has to unpin that one.
  EXPECT_EQ(unpin, state.material);
  zt_db_unpin(unpin);

  // A reference is its own clone, while the material below is copied to a new tag.
  EXPECT_EQ(zt_phen_clone(&state, ref), ref);
  const Tag clone = zt_phen_clone(&state, state.material);
  ASSERT_NE(clone, state.material);
  EXPECT_EQ(zt_db_type(clone), SCENE_MATERIAL);
  const auto* cloned = static_cast<const SceneMaterial*>(zt_db_access(clone));
  EXPECT_EQ(cloned->material, shader) << "a top-level shader names itself";
  zt_db_unpin(clone);
  phen_state_end();
}

// Functions defined in a phenomenon: reached under the nearest instance of
// it, reported when met elsewhere, and reading the phenomenon's parameters
// through their interface parameters.
int reads_interface(void* result, ShaderState* state, void* params, void*) {
  // The evaluation gives null when the interface parameter cannot be resolved; -1 makes that
  // visible in the result.
  const auto* value = static_cast<const float*>(zt_phen_eval(state, params));
  *static_cast<float*>(result) = value ? *value : -1.0f;
  return 1;
}

TEST_F(PhenCalls, PhenomenonScopesAndInterfaceParameters) {
  MessageCapture capture;
  phen_state_begin(0);
  const Tag phen = declaration("phen", 4, nullptr, 1);
  // The phenomenon needs a root before an instance of it is made below.
  static_cast<SceneFuncDecl*>(zt_scene_edit(phen))->root = function(declaration("root", 4, nullptr));
  zt_scene_edit_end(phen);
  const Tag phen_call = function(phen, 0, 8);
  auto* p = static_cast<SceneFunction*>(zt_scene_edit(phen_call));
  reinterpret_cast<float*>(p + 1)[1] = 2.5f;  // the phenomenon's parameter at offset 4
  zt_scene_edit_end(phen_call);
  // The function is defined in the phenomenon and has four parameter bytes followed by an
  // indirection word, the same layout as for an attached shader.
  const Tag inner = defined_in(function(declaration("iface", 2, reinterpret_cast<void*>(reads_interface)), 0, 4, true), phen);
  auto* f = static_cast<SceneFunction*>(zt_scene_edit(inner));
  auto* words = reinterpret_cast<std::int32_t*>(f + 1);
  words[0] = 4;   // value: the offset of the phenomenon's parameter
  words[1] = -1;  // indirection word: an interface parameter
  zt_scene_edit_end(inner);

  ShaderInstance* top = phen_get_instance(nullptr, phen_call);
  ASSERT_NE(top, nullptr);
  // An instance placed below the phenomenon's own, whose function does not belong to it. The
  // lookup from here has to climb one level to find the phenomenon.
  ShaderInstance* middle = phen_get_instance(top, function(declaration("middle", 4, nullptr)));
  ASSERT_NE(middle, nullptr);
  EXPECT_EQ(phen_instance_ref(middle, inner), phen_instance_ref(top, inner)) << "the nearest instance of the phenomenon";
  float out[4] = {};
  // The value 4 is taken as an offset into the parameters of `phen_call`, where byte 4 is the
  // second float, so the shader reads 2.5.
  EXPECT_EQ(phen_call_shader_with_parent(out, kShaderMaterial, &state, top, inner, nullptr), 1);
  EXPECT_EQ(out[0], 2.5f);
  EXPECT_EQ(count(capture, MSG_WARNING, 3), 0);

  // Two parents that are handled as the wrong scope: none at all, which the warning names "root",
  // and the instance of `middle`.
  struct Case {
    ShaderInstance* parent;
    const char* scope;
  } cases[] = {{nullptr, "root"}, {middle, "middle"}};
  for (const Case& c : cases) {
    capture.clear();
    // Reset so that the -1 must come from this run. The shader still runs and returns 1, but
    // without the phenomenon's parameters it has nothing to read.
    out[0] = 0;
    EXPECT_EQ(phen_call_shader_with_parent(out, kShaderMaterial, &state, c.parent, inner, nullptr), 1);
    EXPECT_EQ(out[0], -1.0f) << c.scope;
    ASSERT_EQ(count(capture, MSG_WARNING, 3), 1) << c.scope;
    EXPECT_EQ(capture.at(MSG_WARNING)[0].text,
              std::string("accessing shader iface defined in scope phen from scope ") + c.scope);
    // Warning 3 tells of the foreign scope and warning 4 comes with it, once per call in both
    // cases.
    EXPECT_EQ(count(capture, MSG_WARNING, 4), 1) << c.scope;
  }
  phen_state_end();
}

}  // namespace
