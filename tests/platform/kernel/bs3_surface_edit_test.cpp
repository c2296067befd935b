/*
 * Checks edits that recut or re-express a bs3 surface: knot insertion, split, join and linear
 * reparametrisation. Typically one copy of a fixture is edited and sampled against a second,
 * untouched copy on a parameter grid, to 1e-12. A split leaves the high piece in the handle passed
 * in and returns the low one, while a join takes over both inputs whether it succeeds or fails.
 * That is why surfaces bound for a join stay raw handles and the results go into the Surface
 * wrapper.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/bs3_surface.h"
#include "kernel/memory.h"
#include "platform/kernel/surface_fixtures.h"

namespace {
using namespace bs3_fixtures;
using namespace surface_fixtures;

class Bs3SurfaceEditTest : public KernelHeapTest {};

// F4 with its inner poles raised, so that every edit has a shape to keep.
bs3_surface bumped() {
  // Three of the four inner poles move, to heights 1, -0.5 and 0.7, and pole (1, 2) stays at 0.
  // The shape is therefore not symmetric in u and v, and a mix-up of the two directions would
  // show.
  bs3_surface s = flat_F4();
  bs3_surface_set_ctrlpt(s, 1, 1, position(1 / 3.0, 1 / 3.0, 1.0), 1.0);
  bs3_surface_set_ctrlpt(s, 2, 1, position(2 / 3.0, 1 / 3.0, -0.5), 1.0);
  bs3_surface_set_ctrlpt(s, 2, 2, position(2 / 3.0, 2 / 3.0, 0.7), 1.0);
  return s;
}

// Compares at equal parameters, so it catches a changed parametrisation as well as a changed
// shape.
void expect_same_shape(bs3_surface a, bs3_surface b, interval const& ru, interval const& rv) {
  for (double u : steps(ru, 10))
    for (double v : steps(rv, 10)) EXPECT_LT(dist(at(a, u, v), at(b, u, v)), 1e-12) << u << ", " << v;
}

// Interior knots counted through the knot of each control row.
int u_knot_mult(bs3_surface s, double knot) {
  // Row i reads knot i + degree, so the first knots of the vector are not seen and end knots come
  // out short: F4 gives 1 for knot 0 and 3 for knot 1, though both have multiplicity 4. Interior
  // knots are counted in full.
  int count = 0;
  for (int i = 0; i < bs3_surface_ncu(s); ++i)
    if (std::abs(bs3_surface_ij_knu(s, i, 0) - knot) < 1e-12) ++count;
  return count;
}

TEST_F(Bs3SurfaceEditTest, AddKnotKeepsTheShapeUpToTheMultiplicity) {
  Surface s(bumped()), original(bumped());
  // The second argument is the multiplicity wanted in total, not a number of copies to add, and
  // the return value is the multiplicity reached. Asking twice for 0.5 with 1 therefore adds one
  // row, not two.
  EXPECT_EQ(bs3_surface_add_knot(1.0, 4, *s, 0, bs3_surface_knottol()), 4) << "end knots do not grow";
  EXPECT_EQ(bs3_surface_ncu(*s), 4);
  EXPECT_EQ(bs3_surface_add_knot(0.5, 1, *s, 0, bs3_surface_knottol()), 1);
  EXPECT_EQ(bs3_surface_ncu(*s), 5) << "one row more";
  EXPECT_EQ(bs3_surface_add_knot(0.5, 1, *s, 0, bs3_surface_knottol()), 1) << "already there";
  EXPECT_EQ(bs3_surface_ncu(*s), 5);
  // Direction 1 is v. Five copies are asked for and the cubic's limit of 3 is given, so 4 columns
  // become 4 + 3 = 7.
  EXPECT_EQ(bs3_surface_add_knot(0.25, 5, *s, 1, bs3_surface_knottol()), 3) << "at most the degree inside";
  EXPECT_EQ(bs3_surface_ncv(*s), 7);
  expect_same_shape(*s, *original, interval(0, 1), interval(0, 1));
  // 1.5 lies outside the range [0, 1], and 2 is neither u (0) nor v (1).
  for (auto [par, dir] : {std::pair{1.5, 0}, std::pair{0.5, 2}})
    EXPECT_EQ(kernel_error_of([&] { bs3_surface_add_knot(par, 1, *s, dir, 1e-10); }), KERNEL_BAD_ARGUMENT);
}

TEST_F(Bs3SurfaceEditTest, SplitReturnsTheLowPieceAndJoinRestoresTheSurface) {
  Surface original(bumped());
  bs3_surface s = bumped();
  // Cuts at either end give null and must leave s whole, since the cut at 0.4 works on it next. A
  // curve split differs here: at the far end it returns the whole curve.
  EXPECT_EQ(bs3_surface_split_u(s, 0.0), nullptr) << "nothing below the start";
  EXPECT_EQ(bs3_surface_split_u(s, 1.0), nullptr);
  bs3_surface low = bs3_surface_split_u(s, 0.4);
  ASSERT_NE(low, nullptr);
  EXPECT_EQ(bs3_surface_range_u(low).start_pt(), 0.0);
  EXPECT_EQ(bs3_surface_range_u(low).end_pt(), 0.4);
  EXPECT_EQ(bs3_surface_range_u(s).start_pt(), 0.4);
  EXPECT_EQ(bs3_surface_range_u(s).end_pt(), 1.0);
  expect_same_shape(low, *original, interval(0, 0.4), interval(0, 1));
  expect_same_shape(s, *original, interval(0.4, 1), interval(0, 1));
  Surface joined(bs3_surface_join_u(low, s));
  ASSERT_NE(*joined, nullptr);
  EXPECT_EQ(bs3_surface_range_u(*joined).end_pt(), 1.0);
  expect_same_shape(*joined, *original, interval(0, 1), interval(0, 1));
  EXPECT_EQ(u_knot_mult(*joined, 0.4), 3) << "a C0 junction of multiplicity the degree";
}

TEST_F(Bs3SurfaceEditTest, SplitInVKeepsBothPieces) {
  Surface original(torus_T());
  bs3_surface s = torus_T();
  Surface low(bs3_surface_split_v(s, 1.0));
  // s is wrapped after the split because only then does it name the high piece.
  Surface high(s);
  ASSERT_NE(*low, nullptr);
  expect_same_shape(*low, *original, interval(0, 1), interval(0, 1));
  expect_same_shape(*high, *original, interval(0, 1), interval(1, 2 * kPi));
  EXPECT_FALSE(bs3_surface_closed_v(*high)) << "a piece of a closed direction is open";
  EXPECT_TRUE(bs3_surface_periodic_u(*high));
}

TEST_F(Bs3SurfaceEditTest, JoinConsumesItsInputsOnEveryPath) {
  // Rows a unit apart do not meet: null, both freed.
  bs3_surface far = flat_F4();
  // far gets the range [1, 2] and moves by 2 in x, so its first row lies at x = 2 while F4 ends at
  // x = 1.
  bs3_surface_reparam_u(1, 2, far);
  bs3_surface_trans(far, restore_transf(matrix(), vector(2, 0, 0), 1.0, FALSE, FALSE, FALSE));
  EXPECT_EQ(bs3_surface_join_u(flat_F4(), far), nullptr);
  // A null input fails the join, and the other surface is consumed all the same, so the
  // temporaries need no handle here.
  EXPECT_EQ(bs3_surface_join_u(nullptr, flat_F4()), nullptr);
  EXPECT_EQ(bs3_surface_join_u(flat_F4(), nullptr), nullptr);
  // An inner failure hands null to the outer join, which frees its other input.
  bs3_surface apart = flat_F4();
  bs3_surface_trans(apart, restore_transf(matrix(), vector(0, 0, 1), 1.0, FALSE, FALSE, FALSE));
  EXPECT_EQ(bs3_surface_join_u(bs3_surface_join_u(flat_F4(), apart), flat_F4()), nullptr);
}

TEST_F(Bs3SurfaceEditTest, JoinRaisesTheDegreeAndFollowsTheFirstRange) {
  // Q on [0, 1] and a bicubic of Q's continuation carried on [5, 6].
  bs3_surface b = q_interpolant({1, 1.5, 2}, {0, 0.5, 1}, 4.0);
  ASSERT_EQ(bs3_surface_degree_u(b), 3);
  Surface j(bs3_surface_join_u(biquadratic_Q(), b));
  ASSERT_NE(*j, nullptr);
  EXPECT_EQ(bs3_surface_degree_u(*j), 3);
  // The second range is moved to follow the first: b's length of 1 is added to Q's end at 1, and
  // nothing of [5, 6] remains.
  EXPECT_EQ(bs3_surface_range_u(*j).end_pt(), 2.0);
  // b continues the same polynomial, so q_point serves as the reference on both sides of the
  // junction.
  for (double u : steps(interval(0, 2), 8))
    for (double v : {0.0, 0.5, 1.0}) EXPECT_LT(dist(at(*j, u, v), q_point(u, v)), 1e-12);
}

TEST_F(Bs3SurfaceEditTest, ReparamMapsLinearly) {
  Surface s(bumped()), original(bumped());
  bs3_surface_reparam_u(2, 5, *s);
  bs3_surface_reparam_v(-1, 1, *s);
  EXPECT_EQ(bs3_surface_range_u(*s).start_pt(), 2.0);
  EXPECT_EQ(bs3_surface_range_u(*s).end_pt(), 5.0);
  // [0, 1] goes to [2, 5] in u and to [-1, 1] in v, so the original's (0.5, 0.5) is read at (3.5,
  // 0).
  for (double u : steps(interval(0, 1), 6))
    for (double v : steps(interval(0, 1), 6))
      EXPECT_LT(dist(at(*s, 2 + 3 * u, -1 + 2 * v), at(*original, u, v)), 1e-12);
  // A range of no length cannot carry a linear map.
  EXPECT_EQ(kernel_error_of([&] { bs3_surface_reparam_u(1, 1, *s); }), KERNEL_BAD_ARGUMENT);
}

}  // namespace
