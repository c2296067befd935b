#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "engine/support/runtime_fixture.h"
#include "gap_scene_fixture.h"
#include "gap/gapzt.h"
#include "gap/geost.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"

namespace {

constexpr int kGapWarning = 92000;

// One leaf with its boundary chain and the curves through it, linked by
// hand as the driver's cut and sort leave them.
class LeafFixture {
 public:
  LeafFixture(double u0, double v0, double u1, double v1) : u0_(u0), v0_(v0), u1_(u1), v1_(v1) {}
  ~LeafFixture() {
    geote_chunk_list_free(&triangles);
    zt_mem_int_release("", 0, buffer_);
  }

  LoopVertex* add(double u, double v, std::uint32_t flags) {
    links_.emplace_back();
    vertices_.emplace_back();
    LoopVertex* x = &vertices_.back();
    x->u = u;
    x->v = v;
    x->flags = flags;
    x->links = &links_.back();
    x->coincident = x;
    x->index = -1;
    return x;
  }
  // The boundary in walk order from the lower-left corner; the vertices
  // not listed as corners lie on sides.
  void boundary(const std::vector<LoopVertex*>& ring) {
    for (std::size_t i = 0; i < ring.size(); ++i) {
      LoopVertex* a = ring[i];
      LoopVertex* b = ring[(i + 1) % ring.size()];
      int k = b->u == a->u ? (b->v > a->v ? 0 : 2) : (b->u > a->u ? 1 : 3);
      a->links->neighbour[k] = b;
      b->links->neighbour[(k + 2) & 3] = a;
    }
    start_ = ring[0];
  }
  // A plain leaf: four grid corners.
  void plain() {
    boundary({add(u0_, v0_, LV_GRID_NODE), add(u0_, v1_, LV_GRID_NODE), add(u1_, v1_, LV_GRID_NODE),
              add(u1_, v0_, LV_GRID_NODE)});
  }
  static void chain(const std::vector<LoopVertex*>& curve) {
    for (std::size_t i = 0; i + 1 < curve.size(); ++i) {
      curve[i]->links->next = curve[i + 1];
      curve[i + 1]->links->prev = curve[i];
    }
  }
  LoopVertex* corner(double u, double v) { return add(u, v, LV_ON_NODE); }
  LoopVertex* side(double u, double v, std::uint32_t kind) { return add(u, v, LV_ON_EDGE | kind); }

  int run(int inside) {
    return geost_triangulate_cell(&triangles, &count, &start_, inside, u0_, v0_, u1_, v1_, &buffer_, &capacity_, 0);
  }
  std::vector<OutputTriangle> output() const {
    std::vector<OutputTriangle> out;
    for (const ChunkList* c = triangles; c != nullptr; c = c->next)
      for (std::uint32_t i = 0; i < c->used; ++i) out.push_back(static_cast<const OutputTriangle*>(c->elements)[i]);
    return out;
  }
  // Every triangle counter-clockwise; result: their total area.
  double ccw_area() const {
    double total = 0;
    for (const OutputTriangle& t : output()) {
      const LoopVertex *a = t.vertex[0], *b = t.vertex[1], *c = t.vertex[2];
      double area = 0.5 * ((b->u - a->u) * (c->v - a->v) - (b->v - a->v) * (c->u - a->u));
      EXPECT_GT(area, 0) << "(" << a->u << "," << a->v << ") (" << b->u << "," << b->v << ") (" << c->u << ","
                         << c->v << ")";
      total += area;
    }
    return total;
  }

  ChunkList* triangles = nullptr;
  std::uint32_t count = 0;

 private:
  double u0_, v0_, u1_, v1_;
  std::deque<LoopVertex> vertices_;
  std::deque<LoopVertexLinks> links_;
  LoopVertex* start_ = nullptr;
  void* buffer_ = nullptr;
  std::uint32_t capacity_ = 0;
};

class TriangCell : public GapSceneFixture {
 protected:
  void SetUp() override {
    GapSceneFixture::SetUp();
    scope_ = std::make_unique<ModuleScope>(MOD_GAPTE);  // the driver's module
  }
  void TearDown() override {
    scope_.reset();
    GapSceneFixture::TearDown();
  }
  std::unique_ptr<ModuleScope> scope_;
};

TEST_F(TriangCell, APlainLeafIsTwoTrianglesInsideAndNothingOutside) {
  for (int inside : {1, 0}) {
    LeafFixture leaf(0, 0, 2, 1);
    leaf.plain();
    ASSERT_EQ(leaf.run(inside), 1);
    EXPECT_EQ(leaf.count, inside ? 2u : 0u);
    EXPECT_EQ(leaf.output().size(), inside ? 2u : 0u);
    EXPECT_DOUBLE_EQ(leaf.ccw_area(), inside ? 2.0 : 0.0);
  }
}

TEST_F(TriangCell, TrianglesComeInChunksOfThirtyTwoWithStrips) {
  for (int strips : {0, 1}) {
    gapzt_context()->options.strips = static_cast<std::uint8_t>(strips);
    LeafFixture leaf(0, 0, 1, 1);
    leaf.plain();
    ASSERT_EQ(leaf.run(1), 1);
    ASSERT_NE(leaf.triangles, nullptr);
    EXPECT_EQ(leaf.triangles->capacity, strips ? 32u : 512u);
  }
  gapzt_context()->options.strips = 0;
}

// The trimming loop cuts the leaf [0, 4]²: it enters on side `in` and
// leaves on `out` through the listed inner vertices; the region lies right
// of it. Expected: the area inside and the triangle count.
TEST_F(TriangCell, CurvesCutTheLeafIntoPolygonsOfTheRegionsArea) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> curve;  // first and last on the boundary
    double area;
    std::uint32_t triangles;
  } cases[] = {
      {"corner cut off, corner kept", {{2, 4}, {0, 2}}, 2, 1},
      {"corner cut off, rest kept", {{0, 2}, {2, 4}}, 14, 3},
      {"a valley: reflex minimum", {{0, 3}, {2, 1}, {4, 3}}, 8, 3},
      {"a peak: reflex maximum above", {{4, 1}, {2, 3}, {0, 1}}, 8, 3},
      {"an inner bend", {{0, 1}, {1, 2}, {3, 2}, {4, 1}}, 7, 4},
      {"a zigzag: extrema both ways",
       {{0, 2}, {0.5, 1}, {1, 3}, {1.5, 0.5}, {2, 3.5}, {2.5, 1}, {3, 3}, {3.5, 1.5}, {4, 2}},
       0.25 * (2 + 1) + 0.25 * (1 + 3) + 0.25 * (3 + 0.5) + 0.25 * (0.5 + 3.5) + 0.25 * (3.5 + 1) +
           0.25 * (1 + 3) + 0.25 * (3 + 1.5) + 0.25 * (1.5 + 2),
       9},
      {"the zigzag reversed", {{4, 2}, {3.5, 1.5}, {3, 3}, {2.5, 1}, {2, 3.5}, {1.5, 0.5}, {1, 3}, {0.5, 1}, {0, 2}},
       16 - 7.75, 9},
  };
  for (const Case& c : cases) {
    LeafFixture leaf(0, 0, 4, 4);
    std::vector<LoopVertex*> curve;
    for (std::size_t i = 0; i < c.curve.size(); ++i) {
      bool end = i == 0 || i + 1 == c.curve.size();
      curve.push_back(leaf.add(c.curve[i].first, c.curve[i].second, LV_TRIM | (end ? LV_ON_EDGE : 0u)));
    }
    LeafFixture::chain(curve);
    // The boundary: corners and the two curve ends in walk order.
    std::vector<LoopVertex*> ring = {leaf.corner(0, 0), leaf.corner(0, 4), leaf.corner(4, 4), leaf.corner(4, 0)};
    auto walk_key = [](const LoopVertex* x) {
      if (x->u == 0) return x->v;
      if (x->v == 4) return 4 + x->u;
      if (x->u == 4) return 12 - x->v;
      return 16 - x->u;
    };
    for (LoopVertex* end : {curve.front(), curve.back()}) ring.push_back(end);
    std::sort(ring.begin(), ring.end(), [&](auto* a, auto* b) { return walk_key(a) < walk_key(b); });
    leaf.boundary(ring);
    ASSERT_EQ(leaf.run(0), 1) << c.name;
    EXPECT_NEAR(leaf.ccw_area(), c.area, 1e-12) << c.name;
    EXPECT_EQ(leaf.output().size(), c.triangles) << c.name;
    EXPECT_EQ(leaf.count, c.triangles) << c.name;
  }
}

TEST_F(TriangCell, AFreeSpecialCurveIsTracedOnBothSides) {
  LeafFixture leaf(0, 0, 4, 4);
  std::uint32_t kind = LV_SPECIAL_CURVE | LV_INSIDE_SPECIAL;
  LoopVertex* a = leaf.side(0, 2, kind);
  LoopVertex* m = leaf.add(2, 2.5, kind);
  LoopVertex* b = leaf.side(4, 2, LV_SPECIAL_CURVE);
  LeafFixture::chain({a, m, b});
  leaf.boundary({leaf.corner(0, 0), a, leaf.corner(0, 4), leaf.corner(4, 4), b, leaf.corner(4, 0)});
  ASSERT_EQ(leaf.run(1), 1);
  EXPECT_NEAR(leaf.ccw_area(), 16, 1e-12);
  std::uint32_t uses = 0;
  for (const OutputTriangle& t : leaf.output())
    for (const LoopVertex* x : t.vertex) uses += x == m;
  EXPECT_GE(uses, 2u) << "the inner vertex bounds triangles on both sides";
  EXPECT_NE(a->flags & 0x400, 0u);
  EXPECT_NE(b->flags & 0x800, 0u);
}

TEST_F(TriangCell, APentagonalLeafIsFannedFromItsSideVertex) {
  // The neighbour's corner sits on the upper side; the fan from it makes no
  // triangle along the straight side.
  LeafFixture leaf(0, 0, 2, 1);
  LoopVertex* t = leaf.corner(1, 1);
  leaf.boundary({leaf.corner(0, 0), leaf.corner(0, 1), t, leaf.corner(2, 1), leaf.corner(2, 0)});
  ASSERT_EQ(leaf.run(1), 1);
  EXPECT_EQ(leaf.count, 3u);
  EXPECT_NEAR(leaf.ccw_area(), 2, 1e-12);
  for (const OutputTriangle& tri : leaf.output()) EXPECT_EQ(tri.vertex[0], t);
}

TEST_F(TriangCell, AQuadIsSplitAlongTheDiagonalFromItsReflexVertex) {
  // The trimming loop enters at (0, 2) and leaves at (2, 0) through b: the
  // polygon (0, 2), b, (2, 0), (0, 0) has its reflex vertex at its second
  // vertex when b is pushed in towards the corner.
  for (double bv : {0.8, 1.2}) {
    LeafFixture leaf(0, 0, 4, 4);
    LoopVertex* in = leaf.side(0, 2, LV_TRIM);
    LoopVertex* b = leaf.add(1, bv, LV_TRIM);
    LoopVertex* out = leaf.side(2, 0, LV_TRIM);
    LeafFixture::chain({in, b, out});
    leaf.boundary({leaf.corner(0, 0), in, leaf.corner(0, 4), leaf.corner(4, 4), leaf.corner(4, 0), out});
    ASSERT_EQ(leaf.run(0), 1);
    ASSERT_EQ(leaf.output().size(), 2u);
    EXPECT_NEAR(leaf.ccw_area(), 1 + bv, 1e-12);
    int with_b = 0;
    for (const OutputTriangle& t : leaf.output()) with_b += t.vertex[0] == b || t.vertex[1] == b || t.vertex[2] == b;
    EXPECT_EQ(with_b, bv < 1 ? 2 : 1) << bv;
  }
  // The loop touches the upper side at x and y and bends in at k: the
  // polygon o, x, y, k has its reflex vertex last, and only the diagonal
  // from k lies inside.
  LeafFixture leaf(0, 0, 4, 4);
  LoopVertex* o = leaf.side(0, 2, LV_TRIM);
  LoopVertex* x = leaf.side(1, 4, LV_TRIM);
  LoopVertex* away = leaf.add(2, 5, LV_TRIM);
  LoopVertex* y = leaf.side(3, 4, LV_TRIM);
  LoopVertex* k = leaf.add(1, 3, LV_TRIM);
  LeafFixture::chain({o, x, away, y, k, o});
  leaf.boundary({leaf.corner(0, 0), o, leaf.corner(0, 4), x, y, leaf.corner(4, 4), leaf.corner(4, 0)});
  ASSERT_EQ(leaf.run(0), 1);
  ASSERT_EQ(leaf.output().size(), 2u);
  EXPECT_NEAR(leaf.ccw_area(), 1.5, 1e-12);
}

TEST_F(TriangCell, ABrokenSideChainFailsWithAWarning) {
  LeafFixture leaf(0, 0, 4, 4);
  LoopVertex* in = leaf.side(0, 2, LV_TRIM);
  LoopVertex* out = leaf.side(2, 4, LV_TRIM);
  LeafFixture::chain({in, out});
  LoopVertex* a = leaf.corner(0, 0);
  leaf.boundary({a, in, leaf.corner(0, 4), out, leaf.corner(4, 4), leaf.corner(4, 0)});
  out->links->neighbour[1] = nullptr;
  MessageCapture capture;
  EXPECT_EQ(leaf.run(0), 0);
  EXPECT_TRUE(capture.has(MSG_WARNING, kGapWarning + 73));
}

}  // namespace
