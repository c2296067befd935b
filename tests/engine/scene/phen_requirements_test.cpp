/*
 * Builds shader declarations with chosen requirement fields, makes functions of them and checks
 * what the merge over the function table yields: vote counts, conflict messages, changed options,
 * per-object needs and ordered shader lists. A declaration alone casts no vote in these tests; a
 * function that uses it does. The merge result is kept until the table changes, so creating or
 * deleting a function between two calls is what makes the second one differ.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/scene/phen_fixture.h"
#include "scene/scncall1.h"
#include "scene/zt_phen.h"

namespace {

// The declaration and material helpers here hide those of the base fixture, which take other
// arguments; the function and defined_in helpers are still the inherited ones.
class PhenRequirements : public PhenFixture {
 protected:

  // A declaration named `name`; `fill` sets its requirement fields.
  template <typename Fill>
  static Tag declaration(const char* name, Fill fill) {
    Tag tag = 0;
    auto* decl = static_cast<SceneFuncDecl*>(zt_scene_create(&tag, SCENE_FUNCDECL, 4, 0));
    std::snprintf(decl->name, sizeof decl->name, "%s", name);
    // The callback runs while the new record is still open for editing, so the requirement fields
    // are in place before the edit ends and before a function can refer to the declaration.
    fill(*decl);
    zt_scene_edit_end(tag);
    api_symbol_define(API_NS_FUNCDECL, name, tag);
    return tag;
  }

  static Tag material(Tag shader, Tag displacement) {
    Tag tag = 0;
    auto* m = static_cast<SceneMaterial*>(zt_scene_create(&tag, SCENE_MATERIAL));
    m->material = shader;
    m->displacement = displacement;
    zt_scene_edit_end(tag);
    return tag;
  }

  static Tag tag_list(std::initializer_list<Tag> tags) {
    Tag tag = 0;
    // The element count is passed at creation, so the list has exactly as many slots as the loop
    // fills.
    auto* out = static_cast<Tag*>(zt_scene_create(&tag, SCENE_TAG, static_cast<SceneArg>(tags.size())));
    int i = 0;
    for (Tag t : tags) out[i++] = t;
    zt_scene_edit_end(tag);
    return tag;
  }
};

TEST_F(PhenRequirements, ConflictingVotesAreReportedWithTheSettingThatWins) {
  // In a declaration 1 asks for scanline off and 2 for on, leaving 0 for no opinion. One vote
  // against two still ends in off: the majority does not decide.
  function(declaration("d1", [](SceneFuncDecl& d) { d.scanline = 1; }));
  function(declaration("d2", [](SceneFuncDecl& d) { d.scanline = 2; }));
  function(declaration("d3", [](SceneFuncDecl& d) { d.scanline = 2; }));
  MessageCapture capture;
  const ShaderVotes* votes = phen_merge_requirements();
  ASSERT_NE(votes, nullptr);
  EXPECT_EQ(votes->scanline_on.count, 2);
  EXPECT_EQ(votes->scanline_off.count, 1);
  // The text stops at "such as d" because either d2 or d3 may be named as the example.
  EXPECT_TRUE(capture.contains("shader requirements conflict: 1 shaders (d1) want scanline off, 2 shaders (such as d"));
  EXPECT_TRUE(capture.contains("want scanline on; using scanline off"));
  capture.clear();
  phen_merge_requirements();
  EXPECT_EQ(capture.count("conflict"), 0) << "an unchanged table is not merged again";
}

TEST_F(PhenRequirements, DeletedFunctionsNoLongerVote) {
  const Tag f = function(declaration("d1", [](SceneFuncDecl& d) { d.trace = 2; }));
  EXPECT_EQ(phen_merge_requirements()->trace_on.count, 1);
  // Deleting the function changes the table, so the next merge counts again and the vote is gone,
  // although the declaration still exists.
  zt_scene_delete(f);
  EXPECT_EQ(phen_merge_requirements()->trace_on.count, 0);
}

// An object's tag array can hold labels, which index the instance's material array, or material
// tags directly. Both forms are tried against one instance with three materials, and the result
// must cover the material's shader together with its displacement shader.
TEST_F(PhenRequirements, ObjectMaterialsGiveDerivativesTexturesAndDisplacement) {
  const Tag two = function(declaration("tex2", [](SceneFuncDecl& d) {
    d.texture_count = 2;
    d.derivative1 = 1;
  }));
  const Tag five = function(declaration("tex5", [](SceneFuncDecl& d) { d.texture_count = 5; }));
  const Tag disp = function(declaration("disp", [](SceneFuncDecl& d) { d.bump_count = 1; }));
  // Only the first material has a displacement shader, so a bump count of 1 or a displacement flag
  // in a result proves that this material was the one chosen.
  const Tag m0 = material(two, disp), m1 = material(five, 0), m2 = material(five, 0);
  Tag instance = 0;
  auto* inst = static_cast<SceneInstance*>(zt_scene_create(&instance, SCENE_INSTANCE, 0));
  inst->material = tag_list({m0, m1, m2});
  inst->material_array_size = 3;
  zt_scene_edit_end(instance);
  struct Case {
    int tagged;
    Tag entry;
    ObjectRequirements want;
  } cases[] = {
      {1, 7, {1, 0, 2, 1, 0, 1}},  // a label past the array takes its first material
      {1, 1, {0, 0, 5, 0, 0, 0}},
      {0, m1, {0, 0, 5, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Tag object = 0;
    auto* o = static_cast<SceneObject*>(zt_scene_create(&object, SCENE_OBJECT));
    o->tagged = static_cast<std::uint8_t>(c.tagged);
    o->tag_array = tag_list({c.entry});
    o->tag_count = 1;
    zt_scene_edit_end(object);
    ObjectRequirements got;
    EXPECT_EQ(zt_phen_obj_requirements(object, instance, &got), 1);
    EXPECT_EQ(got.derivative1, c.want.derivative1) << c.entry;
    EXPECT_EQ(got.texture_count, c.want.texture_count) << c.entry;
    EXPECT_EQ(got.bump_count, c.want.bump_count) << c.entry;
    EXPECT_EQ(got.displacement, c.want.displacement) << c.entry;
  }
}

// Votes and options code a switch differently: a vote is 1 for off and 2 for on, an option is 0 or
// 1. The options start with scanline on and trace off, so both have to flip.
TEST_F(PhenRequirements, VotesChangeACopyOfTheOptions) {
  function(declaration("off", [](SceneFuncDecl& d) {
    d.scanline = 1;
    d.space = 'o';
  }));
  function(declaration("tracer", [](SceneFuncDecl& d) {
    d.trace = 2;
    d.shadow = 's';
    d.face = 'f';
  }));
  MessageCapture capture;
  SceneOptions options{};
  options.scanline = 1;
  options.space = 'c';
  options.face = 'b';
  phen_apply_requirements(&options);
  // Face votes add to the option instead of replacing it: back ('b') in the options and front
  // ('f') from the shader give both ('a'). Space, by contrast, is simply replaced, 'c' by 'o'.
  EXPECT_EQ(options.face, 'a');
  EXPECT_TRUE(capture.contains("shader \"tracer\" sets face front too"));
  EXPECT_EQ(options.scanline, 0);
  EXPECT_EQ(options.trace, 1);
  EXPECT_EQ(options.shadow, 's');
  EXPECT_EQ(options.space, 'o');
  EXPECT_TRUE(capture.contains("shader \"off\" sets scanline off"));
  EXPECT_TRUE(capture.contains("shader \"tracer\" sets segmented shadows"));
  EXPECT_EQ(phen_has_geometry_requirements(), 0);
  // A plain function does not count as a geometry requirement; it takes a declaration of kind 1
  // with a geometry root. Both functions are made after the first query, so the answer must follow
  // the changed table.
  const Tag builder = function(declaration("builder", [](SceneFuncDecl&) {}));
  function(declaration("phen", [builder](SceneFuncDecl& d) {
    d.kind = 1;
    d.geometry_root = builder;
  }));
  EXPECT_EQ(phen_has_geometry_requirements(), 1);
}

TEST_F(PhenRequirements, ShaderListsFollowPrioritiesAndPhenomenaContributeTheirOwnFunctions) {
  const auto plain = [this](const char* name) { return function(declaration(name, [](SceneFuncDecl&) {})); };
  const Tag l1 = plain("l1"), l2 = plain("l2"), l3 = plain("l3"), l4 = plain("l4");
  // Chains l2 behind l1, so one lens request for l1 has to deliver two list entries.
  static_cast<SceneFunction*>(zt_scene_edit(l1))->next_function = l2;
  zt_scene_edit_end(l1);
  const auto lens = [this](const char* name, Tag shader, std::int32_t priority) {
    return function(declaration(name, [=](SceneFuncDecl& d) {
      d.lens = shader;
      d.lens_priority = priority;
    }));
  };
  // Lower priorities come first and equal ones keep creation order: b (1) gives l3, then a (5)
  // gives l1 with its chained l2, then c (5) gives l4.
  lens("a", l1, 5);
  lens("b", l3, 1);
  lens("c", l4, 5);
  const Tag store = plain("store");
  function(declaration("contours", [store](SceneFuncDecl& d) { d.contour_store = store; }));

  // A phenomenon whose own function asks for an output shader of the phenomenon.
  Tag phen = 0;
  // The last argument reserves one sub-tag slot. It is filled in a second edit further down,
  // because the inner function can only be marked as belonging to the phenomenon once the
  // phenomenon's tag exists.
  auto* p = static_cast<SceneFuncDecl*>(zt_scene_create(&phen, SCENE_FUNCDECL, 4, 1));
  std::snprintf(p->name, sizeof p->name, "phen");
  p->kind = 1;
  p->root = plain("root");
  zt_scene_edit_end(phen);
  const Tag output = defined_in(plain("out"), phen);
  const Tag inner = defined_in(function(declaration("inner", [output](SceneFuncDecl& d) {
                                 d.output = output;
                                 d.scanline = 2;
                               })),
                               phen);
  scene_funcdecl_subtags(static_cast<SceneFuncDecl*>(zt_scene_edit(phen)))[0] = inner;
  zt_scene_edit_end(phen);
  // The phenomenon takes part through this function that calls it. The inner function is also in
  // the table, but its phenomenon field keeps it from voting a second time on its own.
  const Tag phen_call = function(phen);

  Tag got[8] = {};
  ASSERT_EQ(phen_requirement_list(LIST_LENS, got, 8), 4);
  EXPECT_EQ(std::vector<Tag>(got, got + 4), (std::vector<Tag>{l3, l1, l2, l4}));
  EXPECT_EQ(phen_merge_requirements()->scanline_on.count, 1) << "the inner function votes once, through its phenomenon";
  ASSERT_EQ(phen_requirement_list(LIST_OUTPUT, got, 8), 1);
  // An output shader defined inside a phenomenon is not listed by its own tag. The entry is a
  // record of type 90 that pairs the calling function (word 2) with the shader (word 3), so the
  // shader can be tied to the call it belongs to.
  EXPECT_EQ(zt_db_type(got[0]), 90);
  const auto* ref = static_cast<const std::int32_t*>(zt_db_access(got[0]));
  EXPECT_EQ(ref[1], 2);
  EXPECT_EQ(static_cast<Tag>(ref[2]), phen_call);
  EXPECT_EQ(static_cast<Tag>(ref[3]), output);
  zt_db_unpin(got[0]);
  EXPECT_EQ(phen_requirement_list(LIST_GEOMETRY, got, 8), 0);
  SceneOptions options{};
  phen_apply_requirements(&options);
  EXPECT_EQ(options.contour_store, store);
  EXPECT_EQ(options.contour_contrast, 0u);
}

}  // namespace
