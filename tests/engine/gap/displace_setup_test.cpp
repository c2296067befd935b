/*
 * Checks the displacement set-up of a face on two levels. The first fixture builds a small patch
 * mesh by hand in the engine's block pools, passes it to the finishing, unlinking and reserving
 * calls, and reads the outcome from split counts, vertex flags and links. The second follows a
 * material value from an instance through array lookup and cache to the shader tag in the output.
 * Raw mesh pointers hold only until the list is freed, so a test wanting a fresh mesh frees it and
 * builds again. The shader tests share one global context, whose changed fields are reset at
 * tear-down.
 */
#include <gtest/gtest.h>

#include <array>

#include "engine/gap/gap_scene_fixture.h"
#include "engine/support/runtime_fixture.h"
#include "gap/gapdi.h"
#include "gap/gapzt.h"
#include "gap/geost.h"
#include "scene/scncall1.h"
#include "scene/scngeom.h"
#include "scene/zt_phen.h"

namespace {

// One patch mesh of two triangles over the square a b c d, split along
// a–c: triangle 0 runs a→b→c, triangle 1 runs a→c→d (c→a its first side).
class PatchMeshTest : public RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    build();
  }
  // Also called again by the collapse test once the list is freed. It rewrites the vertices,
  // points and triangle pointers, so nothing a former case moved or flagged carries over.
  void build() {
    gapdi_new_patch_meshes(&list_);
    geozt_vararray_reserve(list_, 1);
    // The slot is claimed by hand through num++, which is why room for it is reserved first.
    entry_ = geozt_vararray_at<DisplacePatchMesh>(list_, list_->num++);
    *entry_ = {};
    gapdi_init_patch_mesh(2, entry_);
    for (int i = 0; i < 4; ++i) {
      loop_[i] = LoopVertex{};
      // A vertex that names itself as coincident has not been merged; a collapse points it at the
      // vertex it met.
      loop_[i].coincident = &loop_[i];
      loop_[i].flags = LV_TRIM | LV_USED | LV_REFERENCED;
      loop_[i].displaced = &points_[i];
      // Point i lies at (i % 2, i / 2): a at (0, 0) and b at (1, 0), so the ends of a–b start a
      // whole unit apart.
      points_[i] = {static_cast<double>(i % 2), static_cast<double>(i / 2), 0, {0, 0, 0}};
      v_[i] = take<DisplaceMeshVertex>(&entry_->vertices);
      *v_[i] = {};
      v_[i]->vertex = &loop_[i];
    }
    t_[0] = take<DisplaceMeshTriangle>(&entry_->triangles);
    t_[1] = take<DisplaceMeshTriangle>(&entry_->triangles);
    // a–c is made once and used by both triangles: triangle 1 comes in through edge(), triangle 0
    // as the first side. Every other edge has one triangle and so is a border.
    DisplaceMeshEdge* ac = edge(0, 2, t_[1]);
    ac->first_side = t_[0];
    *t_[0] = {{edge(0, 1, t_[0]), edge(1, 2, t_[0]), ac}, 0, 0};
    *t_[1] = {{ac, edge(2, 3, t_[1]), edge(3, 0, t_[1])}, 0, 0};
  }
  void TearDown() override { gapdi_free_patch_meshes(&list_); }

  template <typename T>
  static T* take(BlockPool* pool) {
    // The commit makes the next call hand out another slot. Nothing is cleared here, so callers
    // assign the whole record before its fields are read.
    auto* slot = static_cast<T*>(geozt_pool_next_slot(pool));
    geozt_pool_commit(pool);
    return slot;
  }
  // `along` is the triangle that runs the edge from `a` to `b`; the other pointers start null.
  DisplaceMeshEdge* edge(int a, int b, DisplaceMeshTriangle* along) {
    auto* e = take<DisplaceMeshEdge>(&entry_->edges);
    *e = {v_[a], v_[b], nullptr, along, nullptr, nullptr};
    return e;
  }

  VarArray* list_ = nullptr;
  DisplacePatchMesh* entry_ = nullptr;
  std::array<LoopVertex, 4> loop_;
  std::array<DisplacedPoint, 4> points_;
  std::array<DisplaceMeshVertex*, 4> v_;
  std::array<DisplaceMeshTriangle*, 2> t_;
};

TEST_F(PatchMeshTest, ABorderEdgeWhoseEndsMetCollapsesItsTriangle) {
  // A gap of 1e-8 counts as met and 1e-6 does not, so the tolerance lies between them. The third
  // case repeats the first with one texture, which changes only what happens to b's marks.
  struct Case {
    double gap;
    int textures;
    bool collapsed;
  } cases[] = {{1e-8, 0, true}, {1e-6, 0, false}, {1e-8, 1, true}};
  for (const Case& c : cases) {
    gapdi_free_patch_meshes(&list_);
    build();
    // b moves next to a.
    points_[1] = {points_[0].x + c.gap, points_[0].y, 0, {0, 0, 0}};
    ztFace face{};
    face.layout.texture_count = static_cast<std::uint8_t>(c.textures);
    gapdi_finish_patch(list_, &face);
    // The split count doubles as the collapse mark. Triangle 1 does not use b and keeps its 0.
    EXPECT_EQ(t_[0]->split_count == kCollapsedTriangle, c.collapsed) << c.gap;
    EXPECT_EQ(t_[1]->split_count, 0);
    EXPECT_EQ(loop_[1].coincident, c.collapsed ? &loop_[0] : &loop_[1]);
    // Without texture vectors b, used by the collapsed triangle only, loses
    // its used marks; with them the marks stay as triangulation set them.
    bool b_used = !c.collapsed || c.textures != 0;
    EXPECT_EQ((loop_[1].flags & (LV_USED | LV_REFERENCED)) != 0, b_used) << c.gap << " " << c.textures;
    // a keeps its mark because triangle 1 still uses it.
    EXPECT_NE(loop_[0].flags & LV_USED, 0u);
  }
}

TEST_F(PatchMeshTest, HeldVerticesAndInnerEdgesNeverCollapse) {
  // The gap is exactly zero, so only the flags can prevent the collapse: first b's seam flag,
  // then, with that cleared, the missing trim flag on a. The same mesh serves both calls because
  // the first leaves it uncollapsed.
  points_[1] = points_[0];
  loop_[1].flags |= LV_U_SEAM;
  ztFace face{};
  gapdi_finish_patch(list_, &face);
  EXPECT_EQ(t_[0]->split_count, 0);
  loop_[1].flags &= ~LV_U_SEAM;
  loop_[0].flags &= ~LV_TRIM;
  gapdi_finish_patch(list_, &face);
  EXPECT_EQ(t_[0]->split_count, 0);
}

TEST_F(PatchMeshTest, ListedEdgesAreFoundEitherWayAndUnlinked) {
  DisplaceMeshEdge* e[3];
  for (int i = 0; i < 3; ++i) e[i] = t_[0]->edge[i];
  DisplaceMeshEdge* head = e[0];
  e[0]->next = e[1], e[1]->prev = e[0], e[1]->next = e[2], e[2]->prev = e[1];
  // The edge is stored as b–c and asked for as c–b. It is the middle entry, so its neighbours are
  // joined and the head stays.
  EXPECT_EQ(gapdi_unlink_edge(&head, v_[2], v_[1]), e[1]);
  EXPECT_EQ(e[0]->next, e[2]);
  EXPECT_EQ(e[2]->prev, e[0]);
  // No listed edge joins b and d, which gives null and leaves the list alone.
  EXPECT_EQ(gapdi_unlink_edge(&head, v_[1], v_[3]), nullptr);
  // Removing the first entry has to move the head on to a–c and clear that edge's back link.
  EXPECT_EQ(gapdi_unlink_edge(&head, v_[0], v_[1]), e[0]);
  EXPECT_EQ(head, e[2]);
  EXPECT_EQ(e[2]->prev, nullptr);
}

TEST_F(PatchMeshTest, TheOutputGetsPoolsSizedToTheEntry) {
  DisplaceOutput output{};
  gapdi_reserve_displace_output(entry_, &output);
  EXPECT_EQ(output.points.elsize, sizeof(DisplacedPoint));
  EXPECT_EQ(output.vertices.elsize, sizeof(LoopVertex));
  EXPECT_EQ(output.points.blocks.num, 1u);
  gapdi_reserve_displace_output(entry_, &output);
  EXPECT_EQ(output.points.blocks.num, 1u) << "pools are started once";
  // The output is a local that the fixture knows nothing of, so its pools are freed here.
  geozt_pool_free(&output.points);
  geozt_pool_free(&output.vertices);
}

// The shader calls started, as a tessellation job has them.
class DisplaceSetupTest : public GapSceneFixture {
 protected:
  void SetUp() override {
    GapSceneFixture::SetUp();
    phen_init();
    phen_state_begin(0);
  }
  void TearDown() override {
    gapzt_context()->options.displace_off = 0;
    gapzt_context()->state.instance = 0;
    phen_state_end();
    phen_exit();
    GapSceneFixture::TearDown();
  }
  static Tag materials(const std::vector<Tag>& tags) { return make_item<Tag>(SCENE_TAG, tags); }
  // An `array_size` of 0 makes `material` a single material; otherwise it is the tag of an array
  // with that many entries.
  static Tag instance(Tag material, std::int32_t array_size, int override_flag) {
    SceneInstance i{};
    i.material = material;
    i.material_array_size = array_size;
    i.material_override = static_cast<std::uint8_t>(override_flag);
    return make_item<SceneInstance>(SCENE_INSTANCE, {i});
  }
};

TEST_F(DisplaceSetupTest, OnlyAMaterialWithADisplacementShaderPreparesOne) {
  Tag plain = make_material(false);
  Tag displacing = make_material(true);
  struct Case {
    const char* name;
    Tag material;
    int off;
    bool record, shader;
  } cases[] = {
      {"no material", 0, 0, false, false},
      {"displacement off (the tag is never read)", 0x7fffff, 1, false, false},
      {"no displacement shader", plain, 0, true, false},
      {"a displacement shader", displacing, 0, true, true},
  };
  for (const Case& c : cases) {
    gapzt_context()->options.displace_off = static_cast<std::uint8_t>(c.off);
    DisplaceOutput output{};
    // Shader and record start as non-zero junk, so a case expecting none passes only if the call
    // resets them. The record pointer is just compared with null.
    output.shader = 99;
    const SceneMaterial* record = reinterpret_cast<const SceneMaterial*>(&output);
    gapdi_prepare_displace_shader(&record, &output, c.material);
    EXPECT_EQ(record != nullptr, c.record) << c.name;
    EXPECT_EQ(output.shader != 0, c.shader) << c.name;
    if (c.shader) {
      EXPECT_EQ(output.state, &gapzt_context()->state) << c.name;
      EXPECT_EQ(gapzt_context()->state.material, c.material) << c.name;
    }
    EXPECT_EQ(pin_count(plain) + pin_count(displacing), 0u) << c.name;
  }
}

TEST_F(DisplaceSetupTest, MaterialValuesResolveThroughTheInstance) {
  Tag m[3] = {make_material(false), make_material(false), make_material(false)};
  Tag array = materials({m[0], m[1], m[2]});
  Tag single = make_material(false);
  // With an array of three, tagged value 2 picks the third entry, while 5 is out of range and
  // falls back to the first rather than wrapping to 5 % 3 = 2. An untagged 7 is itself the
  // material tag, unless it is 0 or the instance overrides; then the instance's first or single
  // material is taken.
  struct Case {
    Tag value;
    int tagged, override_flag;
    bool use_array;
    Tag expected;
  } cases[] = {
      {5, 1, 0, true, m[0]}, {2, 1, 0, true, m[2]}, {7, 0, 0, true, 7},
      {0, 0, 0, true, m[0]}, {7, 0, 1, true, m[0]}, {7, 0, 1, false, single},
  };
  for (const Case& c : cases) {
    Tag tag = c.use_array ? instance(array, 3, c.override_flag) : instance(single, 0, c.override_flag);
    const auto* i = static_cast<const SceneInstance*>(zt_db_access(tag));
    EXPECT_EQ(gapdi_resolve_material(c.value, c.tagged, i), c.expected) << c.value << " " << c.tagged;
    zt_db_unpin(tag);
    EXPECT_EQ(pin_count(array), 0u);
  }
}

TEST_F(DisplaceSetupTest, RepeatedValuesAndMaterialsAreLookedUpOnce) {
  Tag displacing = make_material(true);
  Tag array = materials({displacing, displacing});
  gapzt_context()->state.instance = instance(array, 2, 0);
  DisplaceOutput output{};
  output.tagged = 1;
  // The last value starts at -1, which the first lookup of 0 cannot match.
  DisplaceMaterialCache cache{-1, 0, nullptr, 0};
  gapdi_select_displace_shader(&output, 0, &cache);
  ASSERT_NE(output.shader, 0u);
  EXPECT_EQ(cache.last_tag, displacing);
  // A planted cache entry shows that nothing is prepared again: the same
  // value, then another value resolving to the same material.
  cache.shader = 4242;
  gapdi_select_displace_shader(&output, 0, &cache);
  EXPECT_EQ(output.shader, 4242u);
  cache.shader = 4343;
  gapdi_select_displace_shader(&output, 1, &cache);
  EXPECT_EQ(output.shader, 4343u);
  // The value is updated even though the shader came from the matching material tag.
  EXPECT_EQ(cache.last_value, 1);
}

TEST_F(DisplaceSetupTest, AFaceTakesItsInstancesDisplacementShader) {
  Tag displacing = make_material(true);
  SceneObject object{};
  ObjectApproxContext context{};
  context.object = &object;
  Tag tag = instance(displacing, 0, 0);
  // The context holds a raw pointer, so the instance stays pinned until the last call is done.
  context.instance = static_cast<const SceneInstance*>(zt_db_access(tag));
  ztFace face{};
  DisplaceSetup setup{};
  EXPECT_EQ(geote_face_displace_shader(&face, &context, &setup), 1);
  EXPECT_NE(setup.shader, 0u);
  // A material on the face goes before the instance's, even when it has no displacement shader.
  face.material = make_material(false);
  EXPECT_EQ(geote_face_displace_shader(&face, &context, &setup), 0) << "the face's own material has none";
  EXPECT_EQ(setup.shader, 0u);
  zt_db_unpin(tag);
}

}  // namespace
