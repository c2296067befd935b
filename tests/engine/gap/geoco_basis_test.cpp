/*
 * Feeds parameter arrays, degrees and control point counts to the basis checks and compares the
 * message code that comes back with the expected one. Curve cases run from a table and surface
 * cases as single calls, both through Code, which captures the messages of one call and reduces
 * them to a small integer. Many rows that break one rule still pass a correct point count, so the
 * code they expect belongs to that rule. The last test makes the required count itself exceed 32
 * bits.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/support/runtime_fixture.h"
#include "gap/geoco.h"

namespace {

// Base of the error numbers; Code subtracts it, so message 91009 appears as 9 in the tables.
constexpr int kGapError = 91000;

class BasisCheckTest : public RuntimeFixture {};

// Outcome of one check: 0 when it passed, else the message code.
template <typename Check>
int Code(Check check) {
  // The capture has to exist before the check runs, since the result is read from the messages it
  // collects.
  MessageCapture capture;
  int ok = check();
  // A pass that still left a message gives -1, and a failure without exactly one error gives -2.
  // No test expects either value, so both show up as mismatches.
  if (ok) return capture.messages().empty() ? 0 : -1;
  if (capture.at(MSG_ERROR).size() != 1) return -2;
  return capture.at(MSG_ERROR)[0].number - kGapError;
}

TEST_F(BasisCheckTest, CurveChecksReportTheirFirstViolation) {
  using V = std::vector<double>;
  struct Case {
    const char* name;
    int kind;  // 1 bezier, 2 bspline, 3 cardinal, 4 matrix, 5 taylor
    std::uint16_t degree;
    // Read for the matrix kind alone; the other rows leave it 0.
    std::uint32_t step;
    V params;
    std::uint32_t points;
    int code;
  };
  // Point counts follow one formula per basis. Bezier of degree 2 over 3 breakpoints needs 2 * 2 +
  // 1 = 5, a cubic B-spline with 8 knots needs 8 - 3 - 1 = 4, and cardinal over 4 parameters needs
  // 4 + 2 = 6. A cubic matrix basis over 4 parameters needs (4 - 2) * step + 4, so 6 for step 1
  // and 10 for step 3. Taylor of degree 2 over one interval needs 3.
  const Case cases[] = {
      {"bezier degree 0", 1, 0, 0, {0, 1}, 1, 3},
      {"bezier degree 22", 1, 22, 0, {0, 1}, 23, 3},
      {"bezier repeated breakpoint", 1, 2, 0, {0, 1, 1, 2}, 7, 8},
      {"bezier one breakpoint", 1, 2, 0, {0}, 3, 7},
      {"bezier count", 1, 2, 0, {0, 1, 2}, 4, 9},
      {"bezier good", 1, 2, 0, {0, 1, 2}, 5, 0},
      {"bspline clamped", 2, 3, 0, {0, 0, 0, 0, 1, 1, 1, 1}, 4, 0},
      {"bspline short", 2, 3, 0, {0, 0, 0, 0, 1, 1, 1}, 3, 11},
      {"bspline five at the start", 2, 3, 0, {0, 0, 0, 0, 0, 1, 1, 1, 1}, 5, 12},
      {"bspline four inside", 2, 3, 0, {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}, 8, 14},
      {"bspline three inside", 2, 3, 0, {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2}, 7, 0},
      {"bspline decreasing", 2, 2, 0, {0, 0, 0, 2, 1, 3, 3, 3}, 5, 13},
      {"bspline count", 2, 3, 0, {0, 0, 0, 0, 1, 1, 1, 1}, 5, 15},
      {"cardinal count", 3, 0, 0, {0, 1, 2, 3}, 5, 17},
      {"cardinal good", 3, 0, 0, {0, 1, 2, 3}, 6, 0},
      {"matrix step 1", 4, 3, 1, {0, 1, 2, 3}, 6, 0},
      {"matrix step 3", 4, 3, 3, {0, 1, 2, 3}, 10, 0},
      {"matrix step 3 wrong", 4, 3, 3, {0, 1, 2, 3}, 6, 20},
      {"matrix step 0", 4, 3, 0, {0, 1, 2, 3}, 4, 19},
      {"taylor count", 5, 2, 0, {0, 1}, 4, 23},
      {"taylor degree", 5, 30, 0, {0, 1}, 31, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The checks take one entry per parameter direction, so a curve passes arrays of length one
    // and a dimension of 1.
    const double* params[1] = {c.params.data()};
    const std::uint32_t counts[1] = {static_cast<std::uint32_t>(c.params.size())};
    const std::uint16_t degrees[1] = {c.degree};
    const std::uint32_t steps[1] = {c.step};
    int code = Code([&] {
      switch (c.kind) {
        case 1: return geoco_check_bezier_basis(degrees, c.points, params, 1, counts);
        case 2: return geoco_check_bspline_basis(degrees, c.points, params, 1, counts);
        case 3: return geoco_check_cardinal_basis(c.points, params, 1, counts);
        case 4: return geoco_check_matrix_basis(degrees, steps, c.points, params, 1, counts);
        default: return geoco_check_taylor_basis(degrees, c.points, params, 1, counts);
      }
    });
    EXPECT_EQ(code, c.code);
  }
}

TEST_F(BasisCheckTest, SurfaceCountsAndMessages) {
  const double u[3] = {0, 1, 2}, v[2] = {0, 1};
  const double* params[2] = {u, v};
  const std::uint32_t counts[2] = {3, 2};
  const std::uint16_t degrees[2] = {2, 3};
  // Taylor patches share no coefficients: (3 - 1) * (2 + 1) = 6 in u times (2 - 1) * (3 + 1) = 4
  // in v gives 24.
  EXPECT_EQ(Code([&] { return geoco_check_taylor_basis(degrees, 24, params, 2, counts); }), 0);
  EXPECT_EQ(Code([&] { return geoco_check_taylor_basis(degrees, 23, params, 2, counts); }), 24);
  EXPECT_EQ(Code([&] { return geoco_check_bezier_basis(degrees, 5 * 4, params, 2, counts); }), 0);
  EXPECT_EQ(Code([&] { return geoco_check_bezier_basis(degrees, 21, params, 2, counts); }), 10);
  // Cardinal takes no degree; (3 + 2) * (2 + 2) = 20.
  EXPECT_EQ(Code([&] { return geoco_check_cardinal_basis(20, params, 2, counts); }), 0);
  EXPECT_EQ(Code([&] { return geoco_check_cardinal_basis(19, params, 2, counts); }), 18);
  const std::uint32_t steps[2] = {1, 0};
  // The count 16 is right, (1 * 1 + 3) * (0 * 0 + 4), which leaves the zero step in v to be
  // reported, under 21 where the curve case gave 19.
  EXPECT_EQ(Code([&] { return geoco_check_matrix_basis(degrees, steps, 16, params, 2, counts); }), 21);

  MessageCapture capture;
  const std::uint16_t bad[1] = {22};
  geoco_check_bezier_basis(bad, 23, params, 1, counts);
  ASSERT_EQ(capture.at(MSG_ERROR).size(), 1u);
  EXPECT_EQ(capture.at(MSG_ERROR)[0].text, "illegal degree 22, expected 1..21");
}

TEST_F(BasisCheckTest, AHugeSurfaceCountDoesNotWrapOntoTheGivenCount) {
  // (2^17 + 1)² control points wrap to 2^18 + 1 in 32 bits.
  std::vector<double> u(131073);
  // Strictly increasing breakpoints satisfy the order rule, so the count comparison decides. The
  // true product is 2^34 + 2^18 + 1, and 32 bits would lose the first term.
  for (std::size_t i = 0; i < u.size(); ++i) u[i] = static_cast<double>(i);
  const double* params[2] = {u.data(), u.data()};
  const std::uint32_t counts[2] = {131073, 131073};
  const std::uint16_t degrees[2] = {1, 1};
  EXPECT_EQ(Code([&] { return geoco_check_bezier_basis(degrees, (1u << 18) + 1, params, 2, counts); }), 10);
}

}  // namespace
