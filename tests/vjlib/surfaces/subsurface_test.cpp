// Sub-surfaces over parameter boxes and the refinement of boundary polylines
// on a surface.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/paramlist.h"
#include "entities/nurbscurve.h"
#include "entities/nurbssurface.h"
#include "faces/bline.h"
#include "vjlib/support/surfaces.h"

using namespace vjlib;
using vjtest::K;
using vjtest::Near;
using vjtest::Values;

namespace {

QelNurbsSurface Wavy(const KnotVector& ku) {
  // The surface has order 4 in u, so the pole count is the knot count less 4: nine knots give 5
  // poles, twelve give 8.
  return vjtest::Surface(4, 3, ku, K({0, 0, 0, 1, 1, 1}), ku.count - 4, 3,
                         [](int i, int j) { return std::vector<double>{1.0 * i, 1.0 * j, std::cos(i * 1.3 + j)}; });
}

TEST(SubSurface, BoxesReproduceTheirPartOfTheSurface) {
  // The first box is the whole surface and keeps its 5 poles. The next two are cut at 0.5, where
  // the knot has full multiplicity, which leaves a single cubic span of 4 poles. The last box cuts
  // inside spans in both directions.
  struct Case {
    KnotVector ku;
    double ua, va, ub, vb;
    int numU;  // 0: not checked
  } cases[] = {{K({0, 0, 0, 0, 0.4, 1, 1, 1, 1}), 0, 0, 1, 1, 5},
               {K({0, 0, 0, 0, 0.5, 0.5, 0.5, 0.5, 1, 1, 1, 1}), 0, 0, 0.5, 1, 4},
               {K({0, 0, 0, 0, 0.5, 0.5, 0.5, 0.5, 1, 1, 1, 1}), 0.5, 0.2, 1, 0.7, 4},
               {K({0, 0, 0, 0, 0.4, 1, 1, 1, 1}), 0.1, 0.3, 0.8, 0.9, 0}};
  for (const Case& c : cases) {
    QelNurbsSurface s = Wavy(c.ku);
    QelNurbsSurface part;
    s.SubSurface(part, c.ua, c.va, c.ub, c.vb, 0);
    // The part starts out empty, so a positive dim shows that it was filled. The reads below need
    // that.
    ASSERT_GT(part.dim, 0);
    if (c.numU) {
      EXPECT_EQ(part.num_u, c.numU);
    }
    // The knots of a part are rescaled to run from exactly 0 to exactly 1, whatever box was asked
    // for.
    EXPECT_EQ(part.knots_u->First(), 0.0);
    EXPECT_EQ(part.knots_u->Last(), 1.0);
    for (int i = 0; i <= 4; ++i)
      for (int j = 0; j <= 4; ++j) {
        const double u = i / 4.0, v = j / 4.0;
        // A parameter of the part maps linearly into the box: for the box from (0.5, 0.2) to (1,
        // 0.7) the middle (0.5, 0.5) is (0.75, 0.45) on s.
        EXPECT_TRUE(Near(Values(vjtest::Eval(part, u, v)),
                         Values(vjtest::Eval(s, c.ua + u * (c.ub - c.ua), c.va + v * (c.vb - c.va))), 1e-12))
            << c.ua << " " << c.ub << " at " << u << " " << v;
      }
  }
}

TEST(SubSurface, CarriesAttributesAndTheClippedBorder) {
  QelNurbsSurface s = Wavy(K({0, 0, 0, 0, 1, 1, 1, 1}));
  s.orientation = -1.0;
  s.SetOffset(0.1, 0.0, 0);
  s.border->Set(0, new B_Line(vjtest::L({{0.3, 0.4}, {0.7, 0.4}, {0.7, 0.6}, {0.3, 0.6}, {0.3, 0.4}})));
  QelNurbsSurface part;
  s.SubSurface(part, 0.25, 0, 0.75, 1, 1);
  EXPECT_EQ(part.orientation, -1.0);
  EXPECT_EQ(part.offset_distance, 0.1);
  ASSERT_EQ(part.border->count, 1);
  const B_Line& l = *part.border->At(0);
  // The loop lies wholly inside the box, so its five points have to survive. The lower bound
  // leaves room for added ones.
  EXPECT_GE(l.rows, 5);
  for (int i = 0; i < l.rows; ++i) {
    // The border is rescaled with the surface: u = 0.3 becomes (0.3 - 0.25) / 0.5 = 0.1 and u =
    // 0.7 becomes 0.9.
    EXPECT_GE(l.Row(i)[0], 0.1 - 1e-12);
    EXPECT_LE(l.Row(i)[0], 0.9 + 1e-12);
  }
  QelNurbsSurface untouched = Wavy(K({0, 0, 0, 0, 1, 1, 1, 1}));
  // A box of zero width in u has no surface to give, and the target must keep its former content.
  s.SubSurface(untouched, 0.6, 0, 0.6, 1, 0);
  EXPECT_EQ(untouched.num_u, 4);
}

int PointCount(QelNurbsSurface& s, std::initializer_list<std::initializer_list<double>> rows, double tol) {
  B_Line l(vjtest::L(rows));
  // Refinement works in place on the line, so each call builds a new one from the rows.
  l.RefineOnSurface(s, tol);
  return l.rows;
}

TEST(RefineOnSurface, ChordsFollowTheSurfaceWithinTheTolerance) {
  QelNurbsSurface flat = vjtest::Bilinear([](int i, int j) { return std::vector<double>{1.0 * i, 1.0 * j, 0}; });
  // On a plane with linear parameters the chords are exact and no point is added.
  EXPECT_EQ(PointCount(flat, {{0.1, 0.1}, {0.9, 0.2}, {0.5, 0.8}}, 0.001), 3);

  QelNurbsSurface s = Wavy(K({0, 0, 0, 0, 1, 1, 1, 1}));
  const int byDefault = PointCount(s, {{0.1, 0.1}, {0.9, 0.8}}, 0.0);
  EXPECT_GT(byDefault, 2);
  // A tolerance of 0.0 selects a default, which matches an explicit 0.025.
  EXPECT_EQ(byDefault, PointCount(s, {{0.1, 0.1}, {0.9, 0.8}}, 0.025));
  EXPECT_GT(PointCount(s, {{0.1, 0.1}, {0.9, 0.8}}, 0.001), byDefault);
  // Ten levels at most: 2^10 chords for a tolerance nothing can meet.
  EXPECT_EQ(PointCount(s, {{0.1, 0.1}, {0.9, 0.8}}, 1e-15), 1025);

  B_Line l(vjtest::L({{0.1, 0.1}, {0.9, 0.8}}));
  l.RefineOnSurface(s, 0.001);
  for (int i = 0; i + 1 < l.rows; ++i) {
    // The surface is taken at the parameter midpoint of each chord, and the distance from that
    // point to the line through a and b is |off x chord| / |chord|.
    const double um = (l.Row(i)[0] + l.Row(i + 1)[0]) / 2, vm = (l.Row(i)[1] + l.Row(i + 1)[1]) / 2;
    const vjlib::Point a = vjtest::Eval(s, l.Row(i)[0], l.Row(i)[1]), b = vjtest::Eval(s, l.Row(i + 1)[0], l.Row(i + 1)[1]);
    const vjlib::Point m = vjtest::Eval(s, um, vm);
    const Vector chord(b - a), off(m - a);
    EXPECT_LT(CrossProduct(off, chord).Length() / chord.Length(), 0.001);
  }
}

TEST(RefineOnSurface, WholeIsoSegmentsBecomeIsoCurveSamples) {
  QelNurbsSurface s = Wavy(K({0, 0, 0, 0, 1, 1, 1, 1}));
  QelNurbsCurve iso;
  // This is the curve that runs in v at u = 0.5, the same path as the line refined below.
  s.GetIsoCurve(iso, 1, 0, 0.5);
  ParamPointList samples;
  iso.Polygonize(samples, 0.01);
  const std::vector<double> ts(Values(Vector(samples)));
  struct Case {
    double from, to;
  } cases[] = {{0, 1}, {1, 0}};
  for (const Case& c : cases) {
    B_Line l(vjtest::L({{0.5, c.from}, {0.5, c.to}}));
    l.RefineOnSurface(s, 0.01);
    // The equal count is asserted first because ts is indexed by row in the loop.
    ASSERT_EQ(static_cast<size_t>(l.rows), ts.size());
    for (int i = 0; i < l.rows; ++i) {
      EXPECT_EQ(l.Row(i)[0], 0.5);
      // The v values must equal the curve's own samples exactly, in reverse order when the segment
      // runs from 1 to 0. With n samples, row 0 then takes ts[n - 1].
      EXPECT_EQ(l.Row(i)[1], c.from == 0 ? ts[static_cast<size_t>(i)] : ts[ts.size() - 1 - static_cast<size_t>(i)]);
    }
  }
}

}  // namespace
