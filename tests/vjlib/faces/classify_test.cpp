// Boundary classification of surfaces and the test for surfaces without area.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "entities/nurbscurve.h"
#include "entities/nurbssurface.h"
#include "vjlib/support/surfaces.h"

using namespace vjlib;
using vjtest::K;
using vjtest::P;

namespace {

// Builds small surfaces and compares the codes given to their four sides with expected lists. The
// entries stand for the sides v = 0, u = 1, v = 1 and u = 0, in that order. An ordinary side gives
// -1, one shrunk to a point 0, a closed pair with a crease 1 and a smooth seam 2. Revolve carries
// the profile along u and the angle along v, so a full turn closes the v sides.
QelNurbsSurface Revolve(const Point& a, const Point& b, double sweep) {
  return QelNurbsSurface(P({0, 0, 0}), Vector(0, 0, 1), QelNurbsCurve(a, b), 0.0, sweep);
}

std::vector<int> Classify(QelNurbsSurface& s, double tol) {
  int out[4];
  s.ClassifyBoundaries(out, tol);
  return {out[0], out[1], out[2], out[3]};
}

TEST(ClassifyBoundaries, ApexesSeamsAndCreases) {
  // The profile starts on the axis, so the whole side u = 0 is the apex and the last entry is 0.
  QelNurbsSurface cone = Revolve(P({0, 0, 1}), P({1, 0, 0}), M_PI / 2);
  EXPECT_EQ(Classify(cone, 0.0), (std::vector<int>{-1, -1, -1, 0}));

  QelNurbsSurface cylinder = Revolve(P({1, 0, 0}), P({1, 0, 2}), 2 * M_PI);
  EXPECT_EQ(Classify(cylinder, 0.0), (std::vector<int>{2, -1, 2, -1}));
  EXPECT_EQ(cylinder.IsSmoothAcrossSeam(1, 0.01), 1);

  // A tube of teardrop section: closed across v with a crease at the seam.
  QelNurbsSurface creased = vjtest::Surface(2, 3, K({0, 0, 1, 1}), K({0, 0, 0, 0.5, 1, 1, 1}), 2, 4, [](int i, int j) {
    // The section starts and ends at (0, 0), but leaves along +y and returns along the diagonal
    // from (1, 1), hence the crease.
    const double y[4] = {0, 1, 1, 0}, z[4] = {0, 0, 1, 0};
    return std::vector<double>{1.0 * i, y[j], z[j]};
  });
  EXPECT_EQ(Classify(creased, 0.0), (std::vector<int>{1, -1, 1, -1}));

  // A tolerance of 0 is 0.025: a boundary 0.02 long collapses, 0.03 does not.
  for (double len : {0.02, 0.03}) {
    QelNurbsSurface narrow = vjtest::Surface(2, 2, K({0, 0, 1, 1}), K({0, 0, 1, 1}), 2, 2, [=](int i, int j) {
      return std::vector<double>{j == 0 ? len * i : 1.0 * i, 1.0 * j, 0.0};
    });
    EXPECT_EQ(Classify(narrow, 0.0)[0], len < 0.025 ? 0 : -1) << len;
  }
}

TEST(ClassifyBoundaries, OffsetsAreClassifiedOnTheOffsetSurface) {
  QelNurbsSurface cone = Revolve(P({0, 0, 1}), P({1, 0, 0}), M_PI / 2);
  // Points at the apex move along normals that differ with the angle. The side opens into an arc
  // of radius 0.5 / sqrt(2), about 0.354, and is no longer collapsed.
  cone.SetOffset(0.5, 0.0, 0);
  EXPECT_EQ(Classify(cone, 0.0)[3], -1);
}

TEST(IsSurfaceDegenerate, OnlyWithoutArea) {
  const QelNurbsSurface sheet = vjtest::Bilinear([](int i, int j) { return std::vector<double>{1.0 * i, 1.0 * j, 0}; });
  // The four poles lie on the x axis at 0, 1, 1 and 2, so the patch has length but no area.
  const QelNurbsSurface line = vjtest::Bilinear([](int i, int j) { return std::vector<double>{1.0 * i + j, 0, 0}; });
  EXPECT_EQ(IsSurfaceDegenerate(sheet, 1e-6), 0);
  EXPECT_EQ(IsSurfaceDegenerate(line, 1e-6), 1);
}

}  // namespace
