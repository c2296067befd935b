/*
 * Builds one or two small fan-shaped face meshes by hand, joins them along their boundaries with
 * gapad_merge_mesh_connection, and checks the boundary points, triangles and vertices that result.
 * Add must run before Merge, and the order of the Add calls fixes the sides: the first face is
 * side 0 with instance tag 100, the second is side 1 with tag 101. Merge hands over copies of the
 * contexts, but these point at the polylines and regions inside faces_, so the changes are visible
 * there afterwards through Ts and Region. TearDown releases what Add and the merge stored in the
 * regions and polylines.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/gap/gap_scene_fixture.h"
#include "gap/gapad.h"
#include "gap/geost.h"
#include "gap/geote.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"

namespace {

// One tessellated face: a fan of triangles from its boundary at x = `x`
// (parameters t = y) to one inner vertex, and its boundary polyline.
struct MeshFace {
  SceneObject object{};
  ObjectApproxContext context{};
  CurveApprox polyline{};
  std::uint32_t polyline_count = 1;
  // Points into the same struct, so a copied or moved MeshFace would still refer to the polyline
  // of the object it came from. Elements of faces_ must therefore stay where they were created.
  CurveApprox* polylines = &polyline;
  VarArray regions{};
  void* merge_work = nullptr;
};

class MeshMergeTest : public GapSceneFixture {
 protected:
  void SetUp() override {
    GapSceneFixture::SetUp();
    // Add stores addresses of members of the new element in its context, and a growing vector
    // would move the elements and leave those addresses dangling. The reserve keeps them valid for
    // two faces; a test that adds a third has to raise it.
    faces_.reserve(2);
  }
  void TearDown() override {
    for (MeshFace& f : faces_) {
      for (std::uint32_t r = 0; r < f.regions.num; ++r) {
        // Each region owns a vertex pool and a triangle list, so both are released before the
        // array that holds the region itself.
        TrimRegion* region = geozt_vararray_at<TrimRegion>(&f.regions, r);
        gapte_free_pool(&region->vertices);
        geote_chunk_list_free(&region->triangles);
      }
      geozt_vararray_free(&f.regions);
      geozt_vararray_free(&f.polyline.points);
    }
    GapSceneFixture::TearDown();
  }
  // Appends a face whose boundary points lie at (x, y) with surface parameters (u, y), one for
  // each entry of `ys`, which must ascend. The inner vertex sits half a unit to the right for u ==
  // 0 and to the left otherwise, so two faces added with u = 1 and u = 0 lie on opposite sides of
  // their common boundary.
  void Add(double x, double u, const std::vector<double>& ys) {
    faces_.emplace_back();
    MeshFace& f = faces_.back();
    f.object.kind = OBJECT_FACES;
    f.object.faces.faces = 1;
    f.context.object = &f.object;
    f.context.instance_tag = 100 + static_cast<Tag>(faces_.size() - 1);
    f.context.polylines = &f.polylines;
    f.context.polyline_counts = &f.polyline_count;
    f.context.merge_work[0] = &f.regions;
    geozt_vararray_init(&f.regions, sizeof(TrimRegion));
    geozt_vararray_reserve(&f.regions, 1);
    TrimRegion* region = geozt_vararray_at<TrimRegion>(&f.regions, f.regions.num++);
    *region = TrimRegion{};
    region->loop_count = 1;
    geozt_vararray_init(&f.polyline.points, sizeof(ApproxPoint));
    LoopVertex* inner = gapte_alloc_points(&region->vertices, 1);
    inner->u = u + 0.5, inner->v = 0.5, inner->x = x + (u == 0 ? 0.5 : -0.5), inner->y = 0.5;
    inner->flags = LV_USED;
    LoopVertex* previous = nullptr;
    for (double y : ys) {
      ApproxPoint p{};
      p.x = x, p.y = y, p.u = u, p.v = y, p.t = y;
      p.t_valid = p.uv_valid = p.xyz_valid = 1;
      geozt_vararray_reserve(&f.polyline.points, 1);
      *geozt_vararray_at<ApproxPoint>(&f.polyline.points, f.polyline.points.num++) = p;
      LoopVertex* v = gapte_alloc_points(&region->vertices, 1);
      v->u = p.u, v->v = p.v, v->x = p.x, v->y = p.y, v->z = 0;
      v->flags = LV_USED;
      // The first point has no predecessor, so n boundary points give n - 1 triangles: {0, 0.5, 1}
      // gives 2 and {0, 0.3, 0.7, 1} gives 3.
      if (previous != nullptr) geote_append_triangle(&region->triangles, 512, previous, v, inner);
      previous = v;
    }
    region->triangle_count = gapte_count_triangles(region->triangles);
  }
  int Merge(FaceConnection c) {
    std::vector<ObjectApproxContext> contexts;
    for (MeshFace& f : faces_) contexts.push_back(f.context);
    return gapad_merge_mesh_connection(static_cast<std::uint32_t>(contexts.size()), contexts.data(), &c);
  }
  std::vector<double> Ts(int face) {
    std::vector<double> ts;
    const VarArray& p = faces_[face].polyline.points;
    for (std::uint32_t i = 0; i < p.num; ++i) ts.push_back(geozt_vararray_at<ApproxPoint>(&p, i)->t);
    return ts;
  }
  TrimRegion& Region(int face) { return *geozt_vararray_at<TrimRegion>(&faces_[face].regions, 0); }

  std::vector<MeshFace> faces_;
};

TEST_F(MeshMergeTest, BothBoundariesCarryEveryOffsetAndSideOneGainsTheStrip) {
  Add(1.0, 1.0, {0, 0.5, 1});          // side 0: uv (1, y)
  Add(1.02, 0.0, {0, 0.3, 0.7, 1});    // side 1, displaced a little away: uv (0, y)
  // The pairs of a connection are the instance tags, the faces within each object, the polylines
  // within each face, and then the parameter range on side 0 and the range on side 1.
  ASSERT_EQ(Merge({{100, 101}, {0, 0}, {0, 0}, {0, 1}, {0, 1}}), 1);
  const std::vector<double> expected = {0, 0.3, 0.5, 0.7, 1};
  for (int f : {0, 1}) {
    const std::vector<double> ts = Ts(f);
    ASSERT_EQ(ts.size(), expected.size()) << f;
    for (std::size_t i = 0; i < ts.size(); ++i) EXPECT_NEAR(ts[i], expected[i], 1e-12) << f;
  }
  // Side 0 lacks 0.3 and 0.7. Each falls on a different boundary edge and splits the triangle
  // there in two, which adds one triangle and one vertex per offset.
  EXPECT_EQ(Region(0).triangle_count, 2u + 2u);           // two split boundary triangles
  EXPECT_EQ(Region(1).triangle_count, 3u + 1u + 8u);      // one split, then 5 + 5 - 2 strip triangles
  EXPECT_EQ(Region(0).used_vertex_count, 3u + 1u + 2u);
  EXPECT_EQ(Region(1).used_vertex_count, 4u + 1u + 1u + 5u);  // with the copies of side 0's boundary
}

TEST_F(MeshMergeTest, CoincidentBoundariesGetNoFlatStrip) {
  // Side 1 lies on side 0's boundary: after the split triangles both carry
  // every offset, and a strip would only add triangles without area (and
  // without a normal), so none is made and the copies stay unused.
  Add(1.0, 1.0, {0, 0.5, 1});
  // The same offsets as in the test before, but at x = 1.0 instead of 1.02, so the gap between the
  // boundaries is zero. Side 1 then ends with 4 triangles instead of 12 and 6 used vertices
  // instead of 11.
  Add(1.0, 0.0, {0, 0.3, 0.7, 1});
  ASSERT_EQ(Merge({{100, 101}, {0, 0}, {0, 0}, {0, 1}, {0, 1}}), 1);
  EXPECT_EQ(Ts(0).size(), 5u);
  EXPECT_EQ(Ts(1).size(), 5u);
  EXPECT_EQ(Region(1).triangle_count, 3u + 1u);
  EXPECT_EQ(Region(1).used_vertex_count, 4u + 1u + 1u);
}

TEST_F(MeshMergeTest, RangeEndsMoveOntoNearPointsOrGetANewOne) {
  Add(1.0, 1.0, {0, 0.5, 1});
  Add(1.02, 0.0, {0, 0.5, 1});
  ASSERT_EQ(Merge({{100, 101}, {0, 0}, {0, 0}, {0, 1 + 5e-7}, {0.2, 1}}), 1);
  const std::vector<double> ts = Ts(1);
  // 0.2 falls between the points at 0 and 0.5 and joins the three existing ones, hence at least
  // four. The bound is open above because offsets taken over from side 0 may add more.
  ASSERT_GE(ts.size(), 4u);
  EXPECT_NEAR(ts[1], 0.2, 1e-12);   // a new boundary point at the range's start
  EXPECT_EQ(Ts(0).back(), 1.0);     // the end within the tolerance moved onto the last point
}

TEST_F(MeshMergeTest, CollapsedOffsetsLeaveBothMeshesAlone) {
  Add(1.0, 1.0, {0, 0.5, 1});
  Add(1.02, 0.0, {0, 0.3, 0.7, 1});
  // Side 0's range has no length, so there is nothing to join along. This counts as success and
  // returns 1, unlike an invalid connection, which returns 0.
  ASSERT_EQ(Merge({{100, 101}, {0, 0}, {0, 0}, {0.5, 0.5}, {0, 1}}), 1);
  EXPECT_EQ(Ts(0).size(), 3u);
  EXPECT_EQ(Ts(1).size(), 4u);
  EXPECT_EQ(Region(1).triangle_count, 3u);
}

TEST_F(MeshMergeTest, PolylinesPickTheirRegionByTheRunningLoopCounts) {
  VarArray regions;
  geozt_vararray_init(&regions, sizeof(TrimRegion));
  geozt_vararray_reserve(&regions, 3);
  for (std::uint32_t count : {2u, 1u, 3u}) {
    TrimRegion* r = geozt_vararray_at<TrimRegion>(&regions, regions.num++);
    *r = TrimRegion{};
    r->loop_count = count;
  }
  // The running loop counts are 2, 3 and 6, so polylines 0 and 1 belong to region 0, polyline 2 to
  // region 1 and polylines 3 to 5 to region 2. Index 6 is past them all and yields the all-ones
  // value.
  const std::uint32_t expected[7] = {0, 0, 1, 2, 2, 2, ~std::uint32_t{0}};
  for (std::uint32_t i = 0; i < 7; ++i) EXPECT_EQ(gapad_region_of_polyline(&regions, i), expected[i]) << i;
  geozt_vararray_free(&regions);
}

TEST_F(MeshMergeTest, ConnectionsOutsideTheFacesAreRejected) {
  Add(1.0, 1.0, {0, 0.5, 1});
  Add(1.02, 0.0, {0, 0.5, 1});
  struct Case {
    FaceConnection connection;
    int level, code;
  };
  // Tag 333 matches no context, which is an error of its own. The other three cases have valid
  // tags and fail on the face, polyline or range, which is only a warning.
  const Case cases[] = {
      {{{100, 333}, {0, 0}, {0, 0}, {0, 1}, {0, 1}}, MSG_ERROR, 56},
      {{{100, 101}, {0, 0}, {0, 1}, {0, 1}, {0, 1}}, MSG_WARNING, 71},  // polyline past the face's
      {{{100, 101}, {0, 7}, {0, 0}, {0, 1}, {0, 1}}, MSG_WARNING, 71},  // face past the object's
      {{{100, 101}, {0, 0}, {0, 0}, {0, 1}, {2, 3}}, MSG_WARNING, 71},  // range off the polyline
  };
  for (const Case& k : cases) {
    MessageCapture capture;
    EXPECT_EQ(Merge(k.connection), 0);
    EXPECT_TRUE(capture.has(k.level, msg_number(k.level, MOD_GAPAD, k.code))) << k.code;
    EXPECT_TRUE(capture.contains(k.code == 56 ? "retrieval of connection's geometry failed" : "invalid connection"));
  }
  // Face 1 as seven polylines over regions of 2, 1 and 3 polylines:
  // polyline 6 lies past the regions' polylines.
  MeshFace& f = faces_[1];
  // The seven entries are shallow copies that share one point array. That array still belongs to
  // f.polyline and is freed once, in TearDown.
  std::vector<CurveApprox> seven(7, f.polyline);
  f.polylines = seven.data();
  f.polyline_count = 7;
  geozt_vararray_reserve(&f.regions, 2);
  Region(1).loop_count = 2;
  for (std::uint32_t count : {1u, 3u}) {
    TrimRegion* r = geozt_vararray_at<TrimRegion>(&f.regions, f.regions.num++);
    *r = TrimRegion{};
    r->loop_count = count;
  }
  MessageCapture capture;
  // Polyline 6 is within the face's count of 7, so it is the region lookup that has to refuse it:
  // the loop counts 2, 1 and 3 cover only indices 0 to 5.
  EXPECT_EQ(Merge({{100, 101}, {0, 0}, {0, 6}, {0, 1}, {0, 1}}), 0);
  EXPECT_TRUE(capture.has(MSG_WARNING, msg_number(MSG_WARNING, MOD_GAPAD, 71)));
  EXPECT_TRUE(capture.contains("invalid connection"));
  // `seven` is destroyed at the end of the test, so the face is pointed back at its own polyline
  // first.
  f.polylines = &f.polyline;
  f.polyline_count = 1;
}

}  // namespace
