#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "engine/support/runtime_fixture.h"
#include "gap/geote_coincident.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"

namespace {

constexpr int kGapWarning = 92000;
constexpr std::uint32_t kCrossing = LV_CROSSING | LV_ON_EDGE | LV_TRIM;
constexpr std::uint32_t kCorner = LV_ON_NODE | LV_ON_EDGE | LV_GRID_NODE;

// The cell [0, 1] x [0, 1] with its four corners linked round its sides and
// hand-placed crossing vertices on them.
class TriangCoincident : public RuntimeFixture {
 protected:
  const double rect[4] = {0, 1, 1, 0};
  std::deque<LoopVertex> vertices;
  std::deque<LoopVertexLinks> links;
  LoopVertex* c[4] = {};

  LoopVertex* add(double u, double v, std::uint32_t flags) {
    links.emplace_back();
    vertices.push_back({});
    LoopVertex* p = &vertices.back();
    p->u = u;
    p->v = v;
    p->flags = flags;
    p->links = &links.back();
    return p;
  }
  // A crossing at (u, v) whose curve runs on into the cell to (nu, nv).
  LoopVertex* crossing(double u, double v, double nu, double nv) {
    LoopVertex* x = add(u, v, kCrossing);
    x->links->next = add(nu, nv, LV_TRIM);
    x->links->prev = add(2 * u - nu, 2 * v - nv, LV_TRIM);
    return x;
  }
  static void chain(int k, const std::vector<LoopVertex*>& run) {
    for (std::size_t i = 0; i + 1 < run.size(); ++i) {
      run[i]->links->neighbour[k] = run[i + 1];
      run[i + 1]->links->neighbour[(k + 2) % 4] = run[i];
    }
  }
  // Corners, with side 0 running through `left` (bottom to top).
  void cell(const std::vector<LoopVertex*>& left) {
    c[0] = add(0, 0, kCorner);
    c[1] = add(0, 1, kCorner);
    c[2] = add(1, 1, kCorner);
    c[3] = add(1, 0, kCorner);
    std::vector<LoopVertex*> side{c[0]};
    side.insert(side.end(), left.begin(), left.end());
    side.push_back(c[1]);
    chain(0, side);
    chain(1, {c[1], c[2]});
    chain(2, {c[2], c[3]});
    chain(3, {c[3], c[0]});
  }
  // Side 0 from the lower-left corner, checked against its reverse links.
  std::vector<LoopVertex*> side0() const {
    std::vector<LoopVertex*> out;
    for (LoopVertex* v = c[0]->links->neighbour[0]; v != nullptr && v != c[1]; v = v->links->neighbour[0]) {
      EXPECT_EQ(v->links->neighbour[2]->links->neighbour[0], v);
      out.push_back(v);
    }
    return out;
  }
};

TEST_F(TriangCoincident, CrossingsOnASideTakeAscendingSlopeOrder) {
  ModuleScope scope(MOD_GAPTE);
  struct Case {
    const char* name;
    std::vector<double> slopes;  // in chain order
    std::vector<int> expected;   // indices in final chain order
    bool warns;
  } cases[] = {
      {"pair in order", {-1, 1}, {0, 1}, false},
      {"pair reversed", {1, -1}, {1, 0}, false},
      {"three through one point", {2, -1, 0.5}, {1, 2, 0}, true},
  };
  for (const Case& tc : cases) {
    vertices.clear();
    links.clear();
    std::vector<LoopVertex*> run;
    for (double s : tc.slopes) run.push_back(crossing(0, 0.5, 0.25, 0.5 + 0.25 * s));
    cell(run);
    MessageCapture capture;
    LoopVertex* start = c[0];
    geote_order_cell_crossings(rect, &start);
    std::vector<LoopVertex*> expected;
    for (int i : tc.expected) expected.push_back(run[i]);
    EXPECT_EQ(side0(), expected) << tc.name;
    EXPECT_EQ(start, c[0]) << tc.name;
    EXPECT_EQ(capture.has(MSG_WARNING, kGapWarning + 104), tc.warns) << tc.name;
    if (tc.warns) {
      EXPECT_TRUE(capture.contains("more than two edges intersect at a point"));
    }
    EXPECT_EQ(c[1]->links->neighbour[1], c[2]) << "the walk stays on its cell";
  }
}

TEST_F(TriangCoincident, APartnerOnTheNeighbouringChainIsMovedIntoTheSide) {
  ModuleScope scope(MOD_GAPTE);
  cell({});
  // The corner is a crossing; its partner hangs on the bottom line's chain
  // beyond the corner (link 3) and enters the cell more steeply.
  LoopVertex* corner = c[0];
  corner->flags |= LV_CROSSING;
  corner->links->next = add(0.5, 1.0, LV_TRIM);
  corner->links->prev = add(-0.5, -1.0, LV_TRIM);
  LoopVertex* partner = crossing(0, 0, 0.5, 0.25);
  LoopVertex* beyond = add(-1, 0, kCorner);
  chain(3, {corner, partner, beyond});
  LoopVertex* start = corner;
  LoopVertex* last = geote_order_crossing_pair(corner, 0, rect, &start);
  // The partner's key (0.5) is below the corner's (2): after the move the
  // partner takes the corner's place, marks and links.
  EXPECT_EQ(start, partner);
  EXPECT_EQ(last, corner);
  EXPECT_TRUE(partner->flags & LV_ON_NODE);
  EXPECT_FALSE(corner->flags & LV_ON_NODE);
  EXPECT_EQ(partner->links->neighbour[0], corner);
  EXPECT_EQ(corner->links->neighbour[0], c[1]);
  EXPECT_EQ(c[1]->links->neighbour[2], corner);
  EXPECT_EQ(partner->links->neighbour[1], c[3]);
  EXPECT_EQ(c[3]->links->neighbour[3], partner);
  EXPECT_EQ(partner->links->neighbour[3], beyond);
  EXPECT_EQ(beyond->links->neighbour[1], partner);
  EXPECT_EQ(corner->links->neighbour[3], nullptr);

  // Without any partner: warning 106 and nothing changes.
  MessageCapture capture;
  LoopVertex* lone = crossing(0, 0.5, 0.5, 0.5);
  EXPECT_EQ(geote_order_crossing_pair(lone, 0, rect, &start), lone);
  EXPECT_TRUE(capture.has(MSG_WARNING, kGapWarning + 106));
  EXPECT_TRUE(capture.contains("failed to triangulate at loop crossing"));
}

TEST_F(TriangCoincident, SlopeKeysOfTouchingAndLeavingCurves) {
  ModuleScope scope(MOD_GAPTE);
  LoopVertex* x = add(0, 0.5, kCrossing);
  struct Case {
    double nu, nv, pu, pv, key;
    bool warns;
  } cases[] = {
      {0.5, 1.0, -0.5, 0.0, 1.0, false},               // next inside: dv / du
      {-0.5, 1.0, 0.25, 0.0, -2.0, false},             // previous inside
      {-0.5, 1.0, -0.5, 0.0, double(1.0e36f), false},  // neither inside
      {0.5, 1.0, 0.5, 0.0, 0.0, true},                 // the curve only touches the side
  };
  for (const Case& tc : cases) {
    x->links->next = add(tc.nu, tc.nv, LV_TRIM);
    x->links->prev = add(tc.pu, tc.pv, LV_TRIM);
    MessageCapture capture;
    EXPECT_EQ(geote_crossing_slope(x, 0, rect), tc.key);
    EXPECT_EQ(capture.has(MSG_WARNING, kGapWarning + 103), tc.warns);
  }
  // Sides 1 and 3 measure against v: -du / dv.
  x->u = 0.5;
  x->v = 1;
  x->links->next = add(0.75, 0.5, LV_TRIM);
  x->links->prev = add(0.25, 1.5, LV_TRIM);
  EXPECT_EQ(geote_crossing_slope(x, 1, rect), 0.5);
}

TEST_F(TriangCoincident, AStartOnACrossingMovesToItsPartner) {
  LoopVertex* a = crossing(0, 0.5, 0.5, 0.5);
  LoopVertex* b = crossing(0, 0.5, 0.5, 0.7);
  LoopVertex* far = crossing(0, 0.8, 0.5, 0.8);
  chain(0, {a, b, far});
  EXPECT_EQ(geote_coincident_crossing_side(a), 0);
  EXPECT_EQ(geote_coincident_crossing_side(b), 2);
  EXPECT_EQ(geote_coincident_crossing_side(far), -1);
  LoopVertex* start = a;
  geote_skip_coincident_start(&start);
  EXPECT_EQ(start, b);
  start = far;
  geote_skip_coincident_start(&start);
  EXPECT_EQ(start, far) << "no partner";
  a->flags |= LV_GRID_NODE;
  start = a;
  geote_skip_coincident_start(&start);
  EXPECT_EQ(start, a) << "excluded from the start correction";
}

}  // namespace
