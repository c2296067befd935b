// Surface intersection polylines: mapping to spans, evening out, adaptive
// tracing and chaining, on planes whose intersection is known exactly.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "algorithms/intersect.h"
#include "entities/nurbssurface.h"
#include "faces/bline.h"
#include "vjlib/support/surfaces.h"
#include "vjlib/support/values.h"

using namespace vjlib;
using vjtest::K;
using vjtest::L;
using vjtest::Near;
using vjtest::P;
using vjtest::V;
using vjtest::Values;

namespace {

// z = 0 over the unit square, and the wall x = 0.4 + 0.2 z with (u, v) =
// (y, z + 0.4): they meet at u = 0.4 on the floor and v = 0.4 on the wall.
QelNurbsSurface Floor(double scale) {
  return vjtest::Bilinear([scale](int i, int j) { return std::vector<double>{scale * i, scale * j, 0.0}; });
}
QelNurbsSurface Wall(double scale) {
  return vjtest::Bilinear([scale](int i, int j) {
    const double z = j - 0.4;
    return std::vector<double>{scale * (0.4 + 0.2 * z), scale * i, scale * z};
  });
}

B_Line Piece(std::initializer_list<std::initializer_list<double>> rows) { return B_Line(L(rows)); }

}  // namespace

TEST(IntersectionPolylines, PiecesMapOntoTheirKnotSpan) {
  B_LineArray pieces;
  pieces.Set(0, new B_Line(Piece({{0.5, 0.5}, {0, 1}})));
  const Vector knots = V({0, 0.25, 1});
  pieces.MapToSpan(knots, 1, knots, 1);
  EXPECT_TRUE(Near(Values(*pieces.At(0)), {0.625, 0.625, 0.25, 1}));
}

TEST(IntersectionPolylines, TracingAStraightBranchSplitsOnceAtEveryScale) {
  for (double scale : {1.0, 1e-3}) {
    SCOPED_TRACE(scale);
    QelNurbsSurface a = Floor(scale), b = Wall(scale);
    B_Line onA = Piece({{0.4, 0}, {0.41, 0.5}, {0.4, 1}}), onB = Piece({{0, 0.4}, {0.5, 0.41}, {1, 0.4}});
    ASSERT_EQ(TraceIntersectionBranch(a, b, onA, onB, P({0.4, 0}), P({0.4, 1}), P({0, 0.4}), P({1, 0.4}),
                                      1e-4 * scale, 0),
              0);
    ASSERT_EQ(onA.rows, 3);
    EXPECT_TRUE(Near(Values(onA), {0.4, 0, 0.4, 0.5, 0.4, 1}, 1e-9));
    EXPECT_TRUE(Near(Values(onB), {0, 0.4, 0.5, 0.4, 1, 0.4}, 1e-9));
  }
}

TEST(IntersectionPolylines, UnevenSegmentsGetARefinedMidpoint) {
  QelNurbsSurface a = Floor(1), b = Wall(1);
  B_Line even = Piece({{0.4, 0}, {0.4, 0.2}, {0.4, 0.4}, {0.4, 0.6}});
  B_Line evenB = Piece({{0, 0.4}, {0.2, 0.4}, {0.4, 0.4}, {0.6, 0.4}});
  EXPECT_EQ(EvenOutIntersectionPolylines(even, evenB, a, b), 4);
  B_Line uneven = Piece({{0.4, 0}, {0.4, 0.2}, {0.4, 0.8}});
  B_Line unevenB = Piece({{0, 0.4}, {0.2, 0.4}, {0.8, 0.4}});
  ASSERT_EQ(EvenOutIntersectionPolylines(uneven, unevenB, a, b), 4);
  EXPECT_TRUE(Near(Values(uneven), {0.4, 0, 0.4, 0.2, 0.4, 0.5, 0.4, 0.8}, 1e-9));
  EXPECT_TRUE(Near(Values(unevenB), {0, 0.4, 0.2, 0.4, 0.5, 0.4, 0.8, 0.4}, 1e-9));
}

TEST(IntersectionPolylines, PiecesChainByTheirEndGaps) {
  struct Case {
    double gap;
    int pieces, rows;
  };
  // Within 0.01 the junction merges; 0.2 concatenates; beyond 1 nothing joins.
  for (const Case& c : {Case{0.005, 1, 5}, Case{0.2, 1, 6}, Case{1.5, 2, 3}}) {
    SCOPED_TRACE(c.gap);
    B_LineArray onA, onB;
    onA.Set(0, new B_Line(Piece({{0.0, 0.3}, {0.1, 0.3}, {0.2, 0.3}})));
    onB.Set(0, new B_Line(Piece({{0.3, 0.0}, {0.3, 0.1}, {0.3, 0.2}})));
    // The second piece runs backwards: its last point meets the first piece.
    const double s = 0.2 + c.gap;
    onA.Set(1, new B_Line(Piece({{s + 0.2, 0.3}, {s + 0.1, 0.3}, {s, 0.3}})));
    onB.Set(1, new B_Line(Piece({{0.3, s + 0.2}, {0.3, s + 0.1}, {0.3, s}})));
    EXPECT_EQ(onA.ChainIntersectionPieces(onB), c.pieces);
    EXPECT_EQ(onA.At(0)->rows, c.rows);
    EXPECT_EQ(onB.At(0)->rows, c.rows);
    if (c.pieces == 1) {
      EXPECT_DOUBLE_EQ(onA.At(0)->Row(c.rows - 1)[0], s + 0.2);
      EXPECT_DOUBLE_EQ(onB.At(0)->Row(c.rows - 1)[1], s + 0.2);
    }
  }
}

TEST(IntersectionPolylines, AnEndRunningIntoTheBorderIsNotJoinedOnward) {
  // The first piece heads straight for u = 1, 0.05 away; the second piece
  // starts 0.3 away from its end.
  B_LineArray onA, onB;
  onA.Set(0, new B_Line(Piece({{0.5, 0.3}, {0.7, 0.3}, {0.95, 0.3}})));
  onB.Set(0, new B_Line(Piece({{0.5, 0.3}, {0.7, 0.3}, {0.95, 0.3}})));
  onA.Set(1, new B_Line(Piece({{0.95, 0.6}, {0.7, 0.8}})));
  onB.Set(1, new B_Line(Piece({{0.95, 0.6}, {0.7, 0.8}})));
  EXPECT_EQ(onA.ChainIntersectionPieces(onB), 2);
  EXPECT_EQ(onA.At(0)->rows, 3);
}
