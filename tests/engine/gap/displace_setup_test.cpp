#include <gtest/gtest.h>

#include <array>

#include "engine/support/runtime_fixture.h"
#include "gap/gapdi.h"
#include "scene/scngeom.h"

namespace {

// One patch mesh of two triangles over the square a b c d, split along
// a–c: triangle 0 runs a→b→c, triangle 1 runs a→c→d (c→a its first side).
class PatchMeshTest : public RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    build();
  }
  void build() {
    gapdi_new_patch_meshes(&list_);
    geozt_vararray_reserve(list_, 1);
    entry_ = geozt_vararray_at<DisplacePatchMesh>(list_, list_->num++);
    *entry_ = {};
    gapdi_init_patch_mesh(2, entry_);
    for (int i = 0; i < 4; ++i) {
      loop_[i] = LoopVertex{};
      loop_[i].coincident = &loop_[i];
      loop_[i].flags = LV_TRIM | LV_USED | LV_REFERENCED;
      loop_[i].displaced = &points_[i];
      points_[i] = {static_cast<double>(i % 2), static_cast<double>(i / 2), 0, {0, 0, 0}};
      v_[i] = take<DisplaceMeshVertex>(&entry_->vertices);
      *v_[i] = {};
      v_[i]->vertex = &loop_[i];
    }
    t_[0] = take<DisplaceMeshTriangle>(&entry_->triangles);
    t_[1] = take<DisplaceMeshTriangle>(&entry_->triangles);
    DisplaceMeshEdge* ac = edge(0, 2, t_[1]);
    ac->first_side = t_[0];
    *t_[0] = {{edge(0, 1, t_[0]), edge(1, 2, t_[0]), ac}, 0, 0};
    *t_[1] = {{ac, edge(2, 3, t_[1]), edge(3, 0, t_[1])}, 0, 0};
  }
  void TearDown() override { gapdi_free_patch_meshes(&list_); }

  template <typename T>
  static T* take(BlockPool* pool) {
    auto* slot = static_cast<T*>(geozt_pool_next_slot(pool));
    geozt_pool_commit(pool);
    return slot;
  }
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
    EXPECT_EQ(t_[0]->split_count == kCollapsedTriangle, c.collapsed) << c.gap;
    EXPECT_EQ(t_[1]->split_count, 0);
    EXPECT_EQ(loop_[1].coincident, c.collapsed ? &loop_[0] : &loop_[1]);
    // Without texture vectors b, used by the collapsed triangle only, loses
    // its used marks; with them the marks stay as triangulation set them.
    bool b_used = !c.collapsed || c.textures != 0;
    EXPECT_EQ((loop_[1].flags & (LV_USED | LV_REFERENCED)) != 0, b_used) << c.gap << " " << c.textures;
    EXPECT_NE(loop_[0].flags & LV_USED, 0u);
  }
}

TEST_F(PatchMeshTest, HeldVerticesAndInnerEdgesNeverCollapse) {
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
  EXPECT_EQ(gapdi_unlink_edge(&head, v_[2], v_[1]), e[1]);
  EXPECT_EQ(e[0]->next, e[2]);
  EXPECT_EQ(e[2]->prev, e[0]);
  EXPECT_EQ(gapdi_unlink_edge(&head, v_[1], v_[3]), nullptr);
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
  geozt_pool_free(&output.points);
  geozt_pool_free(&output.vertices);
}

}  // namespace
