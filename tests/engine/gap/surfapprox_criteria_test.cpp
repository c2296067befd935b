#include <gtest/gtest.h>

#include <cmath>

#include "engine/gap/surfapprox_rowtests_double.h"
#include "scene/scngeom.h"

namespace {

class RefinementCriteriaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The script is a global that outlives the fixture, so counts and outcomes of the previous
    // test would leak in without this.
    row_script = {};
    test_.approx = &approx_;
    // A bicubic net has 3 + 1 points per row, hence stride 4 and the 16 doubles of x_.
    test_.row_stride = 4;
    test_.degree[0] = test_.degree[1] = 3;
    test_.coords = 3;
  }
  void constants(float length, float distance, float angle, bool any) {
    approx_.constants[0] = length;
    approx_.constants[1] = distance;
    approx_.constants[2] = angle;
    approx_.any = any ? 1 : 0;
  }
  double x_[16] = {};
  PatchNet object_{{x_, x_, x_, nullptr}};
  PatchNet projected_{{x_, x_, x_, nullptr}};
  ApproxRecord approx_{};
  PatchTest test_{};
  std::int32_t stop_[2] = {1, 1};
};

TEST_F(RefinementCriteriaTest, WithAnyAMetLengthTestSkipsDistanceAndAngle) {
  constants(1.0f, 0.1f, 10.0f, true);
  stop_[1] = 0;  // the tree tests one direction
  std::uint16_t tree = gapis_tree_test_lda(&object_, nullptr, &test_, 0, 0, stop_, VC_INSIDE);
  EXPECT_EQ(tree, PS_LENGTH_U);
  EXPECT_EQ(stop_[0], 1);
  stop_[1] = 1;
  std::uint16_t grid = gapis_grid_test_lda(&object_, nullptr, &test_, 0, stop_, VC_INSIDE);
  EXPECT_EQ(grid, PS_LENGTH_U | PS_LENGTH_V);
  // Counts cannot be negative, so a zero sum proves that none of the three tests ran.
  EXPECT_EQ(row_script.distance_calls + row_script.angle_calls + row_script.corner_calls, 0);
}

TEST_F(RefinementCriteriaTest, AngleZeroOrAPatchOutsideTheViewSwitchesTheAngleOff) {
  struct Case {
    float angle;
    int view_class;
    bool angle_on;
  };
  for (const Case& c : {Case{0.0f, VC_INSIDE, false}, Case{10.0f, VC_OUTSIDE, false}, Case{10.0f, VC_PARTLY, true}}) {
    SCOPED_TRACE(c.view_class);
    row_script = {};
    stop_[0] = stop_[1] = 1;
    constants(0.0f, 0.1f, c.angle, false);
    std::uint16_t status = gapis_tree_test_distance_angle(&object_, nullptr, &test_, 1, 0, stop_, c.view_class);
    EXPECT_EQ(status & PS_ANGLE_V, c.angle_on ? PS_ANGLE_V : 0);
    EXPECT_EQ(row_script.angle_calls, c.angle_on ? 1 : 0);
    EXPECT_EQ(row_script.corner_cosine != nullptr, c.angle_on);
    if (c.angle_on) {
      // The constant is in degrees and reaches the row test as a cosine: 10 becomes about 0.98481.
      EXPECT_NEAR(row_script.cosine, std::cos(10.0 * M_PI / 180.0), 1e-15);
    }
    EXPECT_EQ(stop_[1], 1);
  }
}

TEST_F(RefinementCriteriaTest, ProjectedOnlyRefinementSkipsTheCornerTestAndTestsTheProjectedRows) {
  constants(0.0f, 0.1f, 10.0f, false);
  // If the corner test were consulted, this outcome would force a split; the four bits expected
  // below show that the rows decided instead.
  row_script.corners_met = 0;
  std::uint16_t status = gapis_grid_test_distance_angle(nullptr, &projected_, &test_, 0, stop_, VC_INSIDE);
  EXPECT_EQ(row_script.corner_calls, 0);
  EXPECT_EQ(row_script.angle_net, &projected_);
  EXPECT_EQ(status, PS_DISTANCE_U | PS_DISTANCE_V | PS_ANGLE_U | PS_ANGLE_V);
}

TEST_F(RefinementCriteriaTest, AFailedCornerTestSplitsWithoutTestingRows) {
  constants(0.0f, 0.1f, 10.0f, false);
  row_script.corners_met = 0;
  gapis_tree_test_distance_angle(&object_, nullptr, &test_, 0, 0, stop_, VC_INSIDE);
  EXPECT_EQ(stop_[0], 0);
  EXPECT_EQ(stop_[1], 1);
  // The tree call cleared this flag, and a direction whose flag is not 1 is not tested.
  stop_[0] = 1;
  gapis_grid_test_distance_angle(&object_, nullptr, &test_, 0, stop_, VC_INSIDE);
  EXPECT_EQ(stop_[0] + stop_[1], 0);
  EXPECT_EQ(row_script.distance_calls + row_script.angle_calls, 0);
}

TEST_F(RefinementCriteriaTest, MetCriteriaTravelDownAndAreNotTestedAgain) {
  constants(0.0f, 0.1f, 10.0f, false);
  std::uint16_t inherited = PS_CORNERS | PS_DISTANCE_U | PS_DISTANCE_V | PS_ANGLE_U | PS_ANGLE_V;
  EXPECT_EQ(gapis_grid_test_rows(&object_, nullptr, &test_, nullptr, inherited, stop_, VC_INSIDE), inherited);
  // With any set, one inherited bit is enough: PS_ANGLE_U alone stops the u direction, whereas the
  // call above needed the distance and angle bits together.
  constants(0.0f, 0.1f, 10.0f, true);
  EXPECT_EQ(gapis_tree_test_rows(&object_, nullptr, &test_, 0, nullptr, PS_ANGLE_U, stop_, VC_INSIDE), PS_ANGLE_U);
  EXPECT_EQ(stop_[0], 1);
  EXPECT_EQ(row_script.distance_calls + row_script.angle_calls, 0);
}

TEST_F(RefinementCriteriaTest, AFailedProjectedDiagonalTakesBackTheLengthBits) {
  constants(1.0f, 0.0f, 0.0f, false);
  // The length rows are met by default, so both length bits would be earned; the failed diagonal
  // must cancel them and clear both stop flags.
  row_script.diagonal_met = 0;
  std::uint16_t status = gapis_grid_test_length(&object_, &projected_, &test_, 0, stop_, VC_INSIDE);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stop_[0] + stop_[1], 0);
  EXPECT_EQ(row_script.diagonal_calls, 1);
}

TEST_F(RefinementCriteriaTest, LengthAndDistanceCombineByTheAnyFlag) {
  struct Case {
    bool any;
    bool length_met, distance_met;
    int stop;
  };
  const Case cases[] = {
      {false, false, true, 0},  // all must hold: the long rows split
      {false, true, false, 0},
      {false, true, true, 1},
      {true, false, true, 1},   // one suffices
      {true, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.any << c.length_met << c.distance_met);
    row_script = {};
    row_script.length_met[0] = row_script.length_met[1] = c.length_met;
    row_script.distance_met = c.distance_met;
    constants(1.0f, 0.1f, 0.0f, c.any);
    std::int32_t tree_stop[2] = {1, 0}, grid_stop[2] = {1, 1};  // the tree tests one direction
    gapis_tree_test_lda(&object_, nullptr, &test_, 0, 0, tree_stop, VC_INSIDE);
    EXPECT_EQ(tree_stop[0], c.stop);
    gapis_grid_test_lda(&object_, nullptr, &test_, 0, grid_stop, VC_INSIDE);
    EXPECT_EQ(grid_stop[0], c.stop);
    EXPECT_EQ(grid_stop[1], c.stop);
  }
}

}  // namespace
