// The kept road of merge-group faces: each face's regions are kept with
// their loops copied in place of the face's polylines, laid out by loops,
// and written and released afterwards.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/gap/kept_fixture.h"
#include "engine/gap/merge_group_fixture.h"
#include "gap/gapfa.h"
#include "gap/geost.h"
#include "runtime/mem.h"

namespace {

class KeptFaces : public KeptFixture {
 protected:
  // Opens `object` as a merge-group member would be opened, approximates
  // its curves and takes every face down the kept road.
  ObjectApproxContext& Keep(Tag object) {
    ObjectApproxContext c{};
    c.object_tag = object;
    c.object = static_cast<const SceneObject*>(zt_db_access(object));
    c.merge_member = 1;
    EXPECT_EQ(gapzt_access_face_list(&c), 1);
    c.instance_tag = instance_of(object);  // for the requirements; not pinned here
    gapzt_alloc_object_arrays(&c);
    gapzt_mark_displaced_faces(&c);
    TessStatistics stats{};
    EXPECT_TRUE(gapcu_convert_face_object(&c, &stats));
    gapcu_standalone_surfaces(&c);
    gapcu_approximate_object_curves(0.0, &c, &stats, nullptr, 1);
    const std::size_t faces = gapzt_object_items(&c);
    c.merge_work[0] = zt_mem_int_allocate("", 0, faces * sizeof(VarArray));
    c.merge_work[1] = zt_mem_int_allocate("", 0, faces * sizeof(void*));
    c.merge_work[2] = zt_mem_int_allocate("", 0, faces * sizeof(void*));
    for (std::uint32_t f = 0; f < faces; ++f) geozt_vararray_init(gapad_face_regions(&c, f), sizeof(TrimRegion));
    gapfa_approximate_object_kept(&c, nullptr, &stats);
    contexts_.push_back(c);
    return contexts_.back();
  }
  // Writes the kept faces. Result: the boxes made (deleted again).
  static std::uint32_t Write(ObjectApproxContext& c) {
    VarArray results;
    geozt_vararray_init(&results, sizeof(Tag));
    gapfa_write_kept_faces(&c, &results);
    const std::uint32_t made = results.num;
    for (std::uint32_t i = 0; i < made; ++i) zt_db_delete(*geozt_vararray_at<Tag>(&results, i));
    geozt_vararray_free(&results);
    return made;
  }
  void TearDown() override {
    for (ObjectApproxContext& c : contexts_)
      for (void*& work : c.merge_work) {
        zt_mem_int_release("", 0, work);
        work = nullptr;
      }
    KeptFixture::TearDown();
  }
  static const TrimRegion& Region(const ObjectApproxContext& c, std::uint32_t f, std::uint32_t r) {
    return *geozt_vararray_at<TrimRegion>(gapad_face_regions(&c, f), r);
  }
  // The u range of a loop copy's points.
  static std::pair<double, double> URange(const CurveApprox& copy) {
    double lo = 1e9, hi = -1e9;
    for (std::uint32_t i = 0; i < copy.points.num; ++i) {
      lo = std::fmin(lo, At(copy.points, i).u);
      hi = std::fmax(hi, At(copy.points, i).u);
    }
    return {lo, hi};
  }
};

TEST_F(KeptFaces, EachRegionsLoopsFollowTheLoopsOfTheRegionsBeforeIt) {
  // Face 0: two outer loops. Face 1: a first loop of four curves and a
  // special curve inside it, then a second outer loop: six polylines, two
  // loops, the second region's loop at copy 1 (not at its first polyline).
  const std::vector<KeptCurve> four_sides = {{0, 1, {0.2, 0.2, 0.8, 0.2}},
                                             {0, 0, {0.8, 0.2, 0.8, 0.8}},
                                             {0, 0, {0.8, 0.8, 0.2, 0.8}},
                                             {0, 0, {0.2, 0.8, 0.2, 0.2}},
                                             {2, 1, {0.3, 0.5, 0.7, 0.5}}};
  std::vector<KeptCurve> face1 = four_sides;
  face1.push_back(Square(1.2, 0.2, 1.8, 0.8));
  ObjectApproxContext& c = Keep(PlaneObject({{Square(0.2, 0.2, 0.8, 0.8), Square(1.2, 0.2, 1.8, 0.8)}, face1}, false));
  for (std::uint32_t f = 0; f < 2; ++f) {
    SCOPED_TRACE(f);
    ASSERT_EQ(gapad_face_regions(&c, f)->num, 2u);
    EXPECT_EQ(c.polyline_counts[f], 2u);
    for (std::uint32_t r = 0; r < 2; ++r) {
      const TrimRegion& region = Region(c, f, r);
      EXPECT_EQ(region.loop_count, 1u);
      EXPECT_EQ(region.curves, c.polylines[f] + r);
      EXPECT_GT(region.triangle_count, 0u);
      const CurveApprox& copy = c.polylines[f][r];
      EXPECT_EQ(copy.kind, 0);
      EXPECT_EQ(copy.new_loop, 1);
      ASSERT_GE(copy.points.num, 5u);
      const auto [lo, hi] = URange(copy);
      EXPECT_NEAR(lo, 0.2 + r, 1e-12);
      EXPECT_NEAR(hi, 0.8 + r, 1e-12);
      // Closed, with the running arc length as t, on the undisplaced plane.
      EXPECT_EQ(At(copy.points, 0).u, At(copy.points, copy.points.num - 1).u);
      EXPECT_NEAR(At(copy.points, copy.points.num - 1).t, 2.4, 1e-9);
      EXPECT_EQ(At(copy.points, 1).z, 0.0);
    }
  }
  EXPECT_EQ(*gapfa_kept_pool(&c, 0), nullptr);
  EXPECT_EQ(*gapfa_kept_pool(&c, 1), nullptr);
  EXPECT_EQ(Write(c), 4u);  // one box per region
}

TEST_F(KeptFaces, AFaceNotDisplacedKeepsNoPoolAndIsReleasedWithoutOne) {
  ObjectApproxContext& c = Keep(PlaneObject({{Square(0.2, 0.2, 1.8, 1.8)}}, false));
  EXPECT_EQ(*gapfa_kept_pool(&c, 0), nullptr);
  EXPECT_EQ(*gapfa_kept_extra(&c, 0), nullptr);
  VarArray* regions = gapad_face_regions(&c, 0);
  ASSERT_EQ(regions->num, 1u);
  EXPECT_EQ(Write(c), 1u);
  EXPECT_EQ(regions->num, 0u);
  EXPECT_EQ(regions->ar, nullptr);
  EXPECT_EQ(*gapfa_kept_pool(&c, 0), nullptr);
}

TEST_F(KeptFaces, ADisplacedFaceCopiesItsDisplacedLoopsAndKeepsAPool) {
  ObjectApproxContext& c = Keep(PlaneObject({{Square(0.2, 0.2, 1.8, 1.8)}}, true));
  ASSERT_NE(c.displaced_faces, nullptr);
  EXPECT_NE(c.displaced_faces[0], 0);
  EXPECT_NE(*gapfa_kept_pool(&c, 0), nullptr);
  ASSERT_EQ(c.polyline_counts[0], 1u);
  const VarArray& points = c.polylines[0][0].points;
  ASSERT_GE(points.num, 5u);
  for (std::uint32_t i = 0; i < points.num; ++i) EXPECT_NEAR(At(points, i).z, kLift, 1e-6) << i;
  // The region keeps no displacement records: its vertices hold the
  // displaced points themselves.
  const TrimRegion& region = Region(c, 0, 0);
  EXPECT_EQ(region.displaced, nullptr);
  for (LoopVertexPool* pool = region.vertices; pool != nullptr; pool = pool->next)
    for (std::uint32_t i = 0; i < pool->used; ++i)
      EXPECT_EQ(static_cast<const LoopVertex*>(pool->records)[i].displaced, nullptr);
  EXPECT_EQ(Write(c), 1u);
  EXPECT_EQ(*gapfa_kept_pool(&c, 0), nullptr);
}

}  // namespace
