/*
 * Triangulates one trimmed square with both region drivers, the grid style and the delaunay style,
 * and checks that the triangles cover the expected area without a warning. A case runs clear, add,
 * run and area in that order: add gathers curves into region_, run lets a driver fill
 * region_.triangles, and area walks that list. The region and its work storage live in the
 * fixture, so clear has to come before the next region is put together.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/gap/trimregion_fixture.h"
#include "gap/gapzt.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "scene/scngeom.h"

namespace {

constexpr std::int32_t kTrim = 0, kHole = 1, kSpecial = 2;

// A trimmed square of a face over the flat surface x = u, y = v on [0, 1]²,
// triangulated by the region drivers of both styles that have one.
class TriangEndToEnd : public TrimGridFixture {
 protected:
  void SetUp() override {
    TrimGridFixture::SetUp();
    set(&grid_.u_lines, {0, 0.25, 0.5, 0.75, 1});
    set(&grid_.v_lines, {0, 0.25, 0.5, 0.75, 1});
    face_.u_max = face_.v_max = 1;
    context_.object = &object_;
    context_.specials = specials_.data();
    // The context is copied whole and written back in TearDown, so changes made during a test do
    // not reach later tests.
    saved_ = *gapzt_context();
  }
  void TearDown() override {
    *gapzt_context() = saved_;
    clear();
    TrimGridFixture::TearDown();
  }
  void clear() {
    zt_mem_int_release("", 0, region_.strips);
    gapte_free_region_work(&region_.vertices, &region_.links, region_.trim_loops, region_.special_loops, nullptr,
                           nullptr, &region_.triangles);
    for (CurveApprox& c : curves_) geozt_vararray_free(&c.points);
    curves_.clear();
    // The reset drops the addresses of the storage just released, because TearDown calls clear
    // once more after the last case.
    region_ = TrimRegion{};
  }
  void add(std::int32_t kind, const std::vector<Pt>& points) {
    curves_.push_back(make_polyline(kind, true, points));
    // push_back may move the array, so the region takes its address again after each added curve.
    region_.curves = curves_.data();
    region_.curve_count = static_cast<std::uint32_t>(curves_.size());
  }
  int run(bool delaunay) {
    if (delaunay)
      return gapte_triangulate_delaunay_region(&face_, &face_.approx, &surface_.surface, surface_.scalars.data(),
                                               &grid_, &context_, &region_);
    return gapte_triangulate_grid_region(&face_, &surface_.surface, surface_.scalars.data(), &grid_, &context_,
                                         &region_);
  }
  // Every triangle counter-clockwise; result: their total area.
  double area() const {
    double total = 0;
    for (const ChunkList* c = region_.triangles; c != nullptr; c = c->next)
      for (std::uint32_t i = 0; i < c->used; ++i) {
        const OutputTriangle& t = static_cast<const OutputTriangle*>(c->elements)[i];
        // A null first vertex marks an entry that holds no triangle.
        if (t.vertex[0] == nullptr) continue;
        const LoopVertex *a = t.vertex[0], *b = t.vertex[1], *d = t.vertex[2];
        // Half the cross product of two sides, positive for counter-clockwise order: (0, 0), (0.5,
        // 0), (0, 0.5) gives 0.5 * 0.5 * 0.5 = 0.125.
        double s = 0.5 * ((b->u - a->u) * (d->v - a->v) - (b->v - a->v) * (d->u - a->u));
        EXPECT_GT(s, 0);
        total += s;
      }
    return total;
  }

  HandSurface surface_{{0, 1}, {0, 1}, 1, 1};
  ztFace face_{};
  SceneObject object_{};
  std::vector<ApproxPoint> specials_ = std::vector<ApproxPoint>(1);
  ObjectApproxContext context_{};
  std::vector<CurveApprox> curves_;
  TrimRegion region_{};
  GapContext saved_{};
};

TEST_F(TriangEndToEnd, TrimmedSquaresAreCoveredExactlyInEveryStyle) {
  // The sides at 0.1 and 0.6 fall between grid lines, so the outline cuts through cells. The side
  // of 0.5 gives the area 0.25, and the hole of side 0.15 takes off 0.0225, which leaves 0.2275.
  // The special curve bounds no area.
  const std::vector<Pt> square = {{0.1, 0.1}, {0.6, 0.1}, {0.6, 0.6}, {0.1, 0.6}};
  const std::vector<Pt> hole = {{0.3, 0.3}, {0.45, 0.3}, {0.45, 0.45}, {0.3, 0.45}};
  const std::vector<Pt> across = {{0.2, 0.35}, {0.55, 0.2}};
  struct Case {
    const char* name;
    bool with_hole, with_curve;
    double area;
  } cases[] = {
      {"square", false, false, 0.25},
      {"square with a hole", true, false, 0.25 - 0.0225},
      {"square with a special curve", false, true, 0.25},
  };
  for (bool delaunay : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (delaunay ? ", delaunay style" : ", grid style"));
      clear();
      add(kTrim, square);
      if (c.with_hole) add(kHole, hole);
      if (c.with_curve) add(kSpecial, across);
      MessageCapture capture;
      ASSERT_EQ(run(delaunay), 1);
      EXPECT_NEAR(area(), c.area, 1e-12);
      EXPECT_TRUE(capture.at(MSG_WARNING).empty());
    }
  }
}

}  // namespace
