// Control-net operations of the patch subdivision: halving, projection, the
// row, corner and diagonal tests and the chained net buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/support/runtime_fixture.h"
#include "gap/gapis.h"
#include "gap/gapzt.h"
#include "gap/geoev.h"
#include "scene/scnelem.h"
#include "scene/scngeom.h"

namespace {

// A net of (du + 1)(dv + 1) points with its own storage, rows along u.
struct Net {
  std::uint16_t degree[2];
  int coords;
  std::vector<double> data[4];
  // Holds pointers into data, not the points themselves. Moving a Net keeps the vectors' buffers,
  // so corners() can return one by value, but in a copy these pointers would still lead to the
  // storage of the source.
  PatchNet net{};
  // Coordinates at and beyond the dimension keep a null pointer and an empty vector. A fourth
  // coordinate starts at 1, so a net of four coordinates begins with unit weights.
  Net(int du, int dv, int dimension = 3) : degree{std::uint16_t(du), std::uint16_t(dv)}, coords(dimension) {
    for (int k = 0; k < coords; ++k) {
      data[k].assign((du + 1) * (dv + 1), k == 3 ? 1.0 : 0.0);
      net.coord[k] = data[k].data();
    }
  }
  // Points in a row along u, and so the index distance between rows. In Net(2, 1) it is 3, which
  // puts point (1, 1) at index 1 * 3 + 1 = 4.
  std::uint32_t stride() const { return degree[0] + 1u; }
  void set(int i, int j, double x, double y, double z) {
    std::uint32_t at = j * stride() + i;
    data[0][at] = x;
    data[1][at] = y;
    data[2][at] = z;
  }
  PatchTest test(const ApproxRecord* approx, const ApproxView* view = nullptr) const {
    PatchTest t{};
    gapis_init_net_test(&t, view, degree, stride(), coords, approx);
    return t;
  }
};

// The bilinear net of four corners, (0,0), (1,0), (1,1), (0,1).
Net corners(const double p[4][3]) {
  Net n(1, 1);
  n.set(0, 0, p[0][0], p[0][1], p[0][2]);
  n.set(1, 0, p[1][0], p[1][1], p[1][2]);
  n.set(1, 1, p[2][0], p[2][1], p[2][2]);
  n.set(0, 1, p[3][0], p[3][1], p[3][2]);
  return n;
}

// The angle is given in degrees. Tests that call the angle functions directly have to pass its
// cosine themselves.
ApproxRecord approx_with(float length, float distance, float angle, int any = 0) {
  ApproxRecord a{};
  a.constants[0] = length;
  a.constants[1] = distance;
  a.constants[2] = angle;
  a.any = static_cast<std::uint8_t>(any);
  return a;
}

// A step of 1 between points and of stride() between rows makes the control rows along u the ones
// tested.
int distance_rows(const Net& n, const ApproxRecord& a) {
  return gapis_test_distance_rows(&n.net, nullptr, n.coords, n.degree[0], n.degree[1], 1, n.stride(), nullptr, &a,
                                  VC_INSIDE);
}

int angle_rows(const Net& n, double cosine) {
  return gapis_test_angle_rows(&n.net, n.coords, n.degree[0], n.degree[1], 1, n.stride(), cosine);
}

TEST(PatchRows, DistanceAndAngleAlongRows) {
  ApproxRecord a = approx_with(0, 0.1f, 10);
  const double cosine = std::cos(10 * M_PI / 180);
  // Without any extent there is no chord direction to measure against: the distance test then
  // refuses while the angle test accepts.
  Net collapsed(2, 1);  // every row a single point
  EXPECT_EQ(distance_rows(collapsed, a), 0);
  EXPECT_EQ(angle_rows(collapsed, cosine), 1);

  // Row 1 stays straight, so a failure comes from row 0 alone and one bad row is enough to fail
  // the net. A bow of 0.05 tilts each leg by about 2.9 degrees, 5.7 between them, under the limit
  // of 10. A bow of 0.2 gives about 11.3 each, 22.6 between them, and also exceeds the distance of
  // 0.1.
  struct Case {
    double bow;  // lift of the middle point of row 0
    int distance, angle;
  } cases[] = {{0.0, 1, 1}, {0.05, 1, 1}, {0.2, 0, 0}};
  for (const Case& c : cases) {
    Net n(2, 1);
    for (int j = 0; j <= 1; ++j)
      for (int i = 0; i <= 2; ++i) n.set(i, j, i, j, 0);
    n.set(1, 0, 1, 0, c.bow);
    EXPECT_EQ(distance_rows(n, a), c.distance) << c.bow;
    EXPECT_EQ(angle_rows(n, cosine), c.angle) << c.bow;
  }
}

TEST(PatchRows, ARowFarShorterThanTheLongestTakesNoPartInTheAngleTest) {
  Net n(2, 1);
  for (int i = 0; i <= 2; ++i) n.set(i, 0, i, 0, 0);
  // Row 1 zig-zags, but over a length below 1e-6 of row 0's.
  n.set(0, 1, 0, 1, 0);
  n.set(1, 1, 1e-7, 1, 1e-7);
  n.set(2, 1, 0, 1, 1e-7);
  EXPECT_EQ(angle_rows(n, std::cos(1 * M_PI / 180)), 1);
  // Now the zig-zag is about 2.8e-3 long against 2 for row 0, a ratio far above 1e-6. The row
  // counts again, and its reversal of direction fails the angle.
  n.set(1, 1, 1e-3, 1, 1e-3);
  EXPECT_EQ(angle_rows(n, std::cos(1 * M_PI / 180)), 0);
}

// The rows along u are 2 long and those along v are 3, so a limit of 2.5 passes the first
// direction and fails the second.
TEST(PatchRows, LengthSetsTheBitOrClearsTheStopFlag) {
  ApproxRecord a = approx_with(2.5f, 0, 0);
  Net n(2, 1);
  for (int j = 0; j <= 1; ++j)
    for (int i = 0; i <= 2; ++i) n.set(i, j, i, 3.0 * j, 0);
  PatchTest t = n.test(&a);
  // One flag for each direction. A failed length clears only the flag of the direction tested,
  // while a passed one leaves it set and reports through the returned status bit.
  std::int32_t stop[2] = {1, 1};
  EXPECT_EQ(gapis_test_length_rows(&n.net, nullptr, &t, 0, 0, stop, VC_INSIDE), PS_LENGTH_U);
  EXPECT_EQ(gapis_test_length_rows(&n.net, nullptr, &t, 1, 0, stop, VC_INSIDE), 0);
  EXPECT_EQ(stop[0], 1);
  EXPECT_EQ(stop[1], 0);
  // A cleared flag, or a bit already set, tests nothing.
  EXPECT_EQ(gapis_test_length_rows(&n.net, nullptr, &t, 1, 0, stop, VC_INSIDE), 0);
  // With the flag raised again, only the bit passed in can spare this direction the test: its rows
  // are still 3 long, yet the status comes back with the bit kept.
  stop[1] = 1;
  EXPECT_EQ(gapis_test_length_rows(&n.net, nullptr, &t, 1, PS_LENGTH_V, stop, VC_INSIDE), PS_LENGTH_V);
}

TEST(PatchCorners, FlatnessByDistanceAngleAndTheAnyRule) {
  // Raising one corner by 1 turns the normal there to (-1, -1, 1), against (0, 0, 1) at the
  // opposite corner. That is about 54.7 degrees, far over the limit of 1.
  const double twisted[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 0}};
  const double plane[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const double point[4][3] = {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}, {2, 2, 2}};
  const double cosine = std::cos(1 * M_PI / 180);
  struct Case {
    const double (*p)[3];
    float distance;
    int any;
    bool angle;
    // Bits that earlier row tests would have set. One direction's bit is enough for the corner
    // test to take that criterion as met, even for the twisted net.
    std::uint16_t status;
    bool flat;
  } cases[] = {
      {point, 0.01f, 0, true, 0, true},  // four coincident corners
      {plane, 0.01f, 0, true, 0, true},
      {twisted, 0.01f, 0, false, 0, false},  // too far
      {twisted, 0.01f, 0, false, PS_DISTANCE_U, true},
      {twisted, 10.0f, 0, true, 0, false},  // near enough, normals apart
      {twisted, 10.0f, 0, true, PS_ANGLE_V, true},
      {twisted, 10.0f, 1, true, 0, true},  // any: the distance suffices
      {twisted, 0.01f, 1, true, 0, false},
      {twisted, 0.01f, 1, false, 0, false},
  };
  for (const Case& c : cases) {
    Net n = corners(c.p);
    ApproxRecord a = approx_with(0, c.distance, 1, c.any);
    PatchTest t = n.test(&a);
    // A null cosine leaves the angle out of the decision, so the distance decides alone.
    std::uint16_t out = gapis_test_patch_corners(&n.net, &t, c.angle ? &cosine : nullptr, c.status, VC_INSIDE);
    EXPECT_EQ((out & PS_CORNERS) != 0, c.flat) << (&c - cases);
    // PS_CORNERS is the only bit the call may add, and the bits passed in must come back
    // unchanged.
    EXPECT_EQ(out & ~PS_CORNERS, c.status);
  }
}

TEST(PatchDiagonal, TheDiagonalAgainstTheLengthConstant) {
  const double square[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  Net n = corners(square);
  // The diagonal of the unit square is about 1.414. A limit of 2 holds, 1 does not, and 0 means no
  // length constant is set, which counts as holding. A failure clears the flags of both directions
  // at once.
  for (float length : {0.0f, 2.0f, 1.0f}) {
    ApproxRecord a = approx_with(length, 0, 0);
    PatchTest t = n.test(&a);
    std::int32_t stop[2] = {1, 1};
    const int holds = length != 1.0f;
    EXPECT_EQ(gapis_test_projected_diagonal(&n.net, nullptr, &t, stop), holds) << length;
    EXPECT_EQ(stop[0] + stop[1], holds ? 2 : 0);
  }
}

TEST(PatchNets, WhichNetTheTestsUse) {
  struct Case {
    float length, distance, angle;
    int view_class, coords;
    std::uint16_t status;
    // Length uses the projected net only when the patch is wholly inside and not rational.
    // Distance waits for PS_CORNERS as well. An angle constant keeps the object net in use until
    // both angle bits are set, so both nets can be needed at the same time.
    int projected, keep;
  } cases[] = {
      {1, 0, 0, VC_INSIDE, 3, 0, 1, 0},
      {1, 0, 0, VC_PARTLY, 3, 0, 0, 1},
      {1, 0, 0, VC_INSIDE, 4, 0, 0, 1},
      {0, 1, 0, VC_INSIDE, 3, 0, 0, 1},
      {0, 1, 0, VC_INSIDE, 3, PS_CORNERS, 1, 0},
      {0, 1, 5, VC_INSIDE, 3, PS_CORNERS, 1, 1},
      {0, 1, 5, VC_INSIDE, 3, PS_CORNERS | PS_ANGLE_U | PS_ANGLE_V, 1, 0},
      {0, 0, 0, VC_INSIDE, 3, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ApproxRecord a = approx_with(c.length, c.distance, c.angle);
    a.view_flags = 1;
    EXPECT_EQ(gapis_use_projected_net(&a, c.view_class, c.status, c.coords), c.projected) << (&c - cases);
    EXPECT_EQ(gapis_keep_object_net(&a, c.view_class, c.status, c.coords), c.keep) << (&c - cases);
    // Without view dependence the same cases must all fall back to the object net, whatever their
    // constants and status.
    a.view_flags = 0;
    EXPECT_EQ(gapis_use_projected_net(&a, c.view_class, c.status, c.coords), 0);
    EXPECT_EQ(gapis_keep_object_net(&a, c.view_class, c.status, c.coords), 1);
  }
}

TEST(PatchNets, ProjectionOntoTheFocalPlane) {
  SceneCamera camera{};
  camera.focal = 1;
  ApproxView view{};
  view.camera = &camera;
  // Indices 0, 5, 10 and 15 are the diagonal of the 4 by 4 matrix, so the transform is the
  // identity and only the perspective division acts.
  for (int k = 0; k < 4; ++k) view.matrix[5 * k] = 1;
  Net n(1, 1), out(1, 1);
  // The camera looks down negative z: at depth 4 and focal length 1, x becomes 1 / 4 and y 2 / 4,
  // and z ends on the plane at -1.
  n.set(0, 0, 1, 2, -4);
  gapis_project_patch(&out.net, &n.net, &view, n.degree, n.stride(), 3);
  EXPECT_DOUBLE_EQ(out.data[0][0], 0.25);
  EXPECT_DOUBLE_EQ(out.data[1][0], 0.5);
  EXPECT_DOUBLE_EQ(out.data[2][0], -1);
}

// Point of a rational patch at (u, v) from its homogeneous net.
void rational_point(const Net& n, double u, double v, double out[3]) {
  double h[4];
  for (int k = 0; k < 4; ++k)
    h[k] = geoev_bernstein_patch(u, v, n.data[k].data(), n.degree[0], n.degree[1], n.stride());
  for (int k = 0; k < 3; ++k) out[k] = h[k] / h[3];
}

TEST(PatchNets, HalvesOfARationalBicubicNetMatchTheParent) {
  geoev_init_binomials();
  std::mt19937 random(7);
  // Positive weights keep the denominator at 0.5 or more everywhere on the patch, so the division
  // stays well conditioned.
  std::uniform_real_distribution<double> coordinate(-5, 5), weight(0.5, 2);
  Net parent(3, 3, 4);
  for (std::size_t i = 0; i < parent.data[0].size(); ++i) {
    const double w = weight(random);
    for (int k = 0; k < 3; ++k) parent.data[k][i] = coordinate(random) * w;
    parent.data[3][i] = w;
  }
  for (int d = 0; d < 2; ++d) {
    Net lower(3, 3, 4), upper(3, 3, 4);
    gapis_split_patch(&parent.net, 4, parent.degree, d, 4, 4, &lower.net, &upper.net);
    // A parameter s on the lower half is s / 2 on the parent, and on the upper half (1 + s) / 2,
    // so 0.3 maps to 0.15 and 0.65. The ends 1 of the lower and 0 of the upper half both check the
    // seam at 0.5.
    for (double s : {0.0, 0.3, 0.7, 1.0})
      for (double t : {0.0, 0.45, 1.0}) {
        double a[3], b[3], c[3], e[3];
        rational_point(lower, d == 0 ? s : t, d == 0 ? t : s, a);
        rational_point(parent, d == 0 ? s / 2 : t, d == 0 ? t : s / 2, b);
        rational_point(upper, d == 0 ? s : t, d == 0 ? t : s, c);
        rational_point(parent, d == 0 ? (1 + s) / 2 : t, d == 0 ? t : (1 + s) / 2, e);
        for (int k = 0; k < 3; ++k) {
          EXPECT_NEAR(a[k], b[k], 1e-12);
          EXPECT_NEAR(c[k], e[k], 1e-12);
        }
      }
  }
}

class NetBuffer : public RuntimeFixture {};

TEST_F(NetBuffer, NetsMoveToTheNextBlockAndChainedBlocksAreReused) {
  double *first, *current;
  std::uint32_t fill;
  gapis_new_net_buffer(&first, &current, &fill);
  const std::uint16_t degree[2] = {3, 3};  // 16 doubles a net: 513 to a block
  std::vector<double*> nets;
  for (int i = 0; i < 514; ++i) nets.push_back(gapis_reserve_net(&current, &fill, degree));
  // The first double of a block is taken by the link to the next one, so nets start at offset 1.
  EXPECT_EQ(nets[0], first + 1);
  EXPECT_EQ(nets[512], first + 1 + 512 * 16);
  double* second = *reinterpret_cast<double**>(first);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(nets[513], second + 1);
  EXPECT_EQ(current, second);
  // Rewinding to the first block with no fill must hand out the same addresses again, following
  // the existing link instead of allocating.
  current = first;
  fill = 0;
  for (int i = 0; i < 514; ++i) EXPECT_EQ(gapis_reserve_net(&current, &fill, degree), nets[i]);
  // A null link shows that the second pass did not append a third block.
  EXPECT_EQ(*reinterpret_cast<double**>(second), nullptr);
  gapis_free_block_chain(first);
}

}  // namespace
