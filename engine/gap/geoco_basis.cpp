/*
 * Validates the degree, parameter values and control-point count of curve and surface bases. Each
 * public check goes through its directions, tests the degree where the basis has one, then the
 * parameters, and derives the number of points that direction needs. Only when all directions have
 * passed is their product compared with the given count. Every failure is reported through
 * zt_nerror and gives 0.
 */
#include "gap/geoco.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"

namespace {
constexpr int kMaxDegree = 21;
constexpr const char* kBadCount = "Impossible number of control points.";

// Error codes of one basis kind: degree, curve count, surface count.
struct BasisErrors {
  int degree;
  int curve_count;
  int surface_count;
};

// The constant false result lets callers report and leave in one return statement; in the int
// functions it becomes 0.
bool fail(int code, const char* text) {
  ModuleScope scope(MOD_GEOCO);
  zt_nerror(code, "%s", text);
  return false;
}

bool degree_ok(int degree, int code) {
  if (1 <= degree && degree <= kMaxDegree) return true;
  ModuleScope scope(MOD_GEOCO);
  zt_nerror(code, "illegal degree %d, expected 1..%d", degree, kMaxDegree);
  return false;
}

bool breakpoints_ok(const double* p, std::uint32_t n) {
  if (n < 2) return fail(7, "Not enough parameters.");
  // The negated comparison makes a NaN parameter fail as well.
  for (std::uint32_t k = 0; k + 1 < n; ++k)
    if (!(p[k + 1] > p[k])) return fail(8, "Parameters not strictly increasing.");
  return true;
}

bool knots_ok(const double* t, std::uint32_t m, std::uint32_t d) {
  // This test must come first: with m at least 2d + 2, the index m - d - 2 below cannot wrap
  // around.
  if (m < 2 * d + 2) return fail(11, "Not enough parameters.");
  if (!(t[0] < t[d + 1]) || !(t[m - d - 2] < t[m - 1])) return fail(12, "Parameters not increasing.");
  // Among knots 1 to m - 2 equal neighbours are allowed, but a run of d + 1 equal knots is not.
  // With d = 3 the knots 0 0 0 0 1 1 1 1 pass, as t[1] < t[4], t[2] < t[5] and t[3] < t[6].
  for (std::uint32_t k = 1; k + 3 <= m; ++k) {
    if (!(t[k] <= t[k + 1])) return fail(13, "Parameters not increasing.");
    if (k + d <= m - 2 && !(t[k] < t[k + d])) return fail(14, "Parameters not increasing.");
  }
  return true;
}

// Compares the control-point count with the product of the per-direction
// counts (64-bit, so that a huge product cannot wrap onto the given count).
int count_ok(std::uint32_t points, const std::uint64_t* needed, int directions, const BasisErrors& errors) {
  std::uint64_t product = needed[0];
  if (directions == 2) product *= needed[1];
  if (product == points) return 1;
  fail(directions == 2 ? errors.surface_count : errors.curve_count, kBadCount);
  return 0;
}
}  // namespace

int geoco_check_bezier_basis(const std::uint16_t* degrees, std::uint32_t points, const double* const* params,
                             int directions, const std::uint32_t* counts) {
  std::uint64_t needed[2] = {};
  for (int i = 0; i < directions; ++i) {
    if (!degree_ok(degrees[i], 3) || !breakpoints_ok(params[i], counts[i])) return 0;
    // Neighbouring segments share a point: degree 3 with 4 breakpoints needs 3 * 3 + 1 = 10.
    needed[i] = std::uint64_t{counts[i] - 1} * degrees[i] + 1;
  }
  return count_ok(points, needed, directions, {3, 9, 10});
}

int geoco_check_bspline_basis(const std::uint16_t* degrees, std::uint32_t points, const double* const* knots,
                              int directions, const std::uint32_t* counts) {
  std::uint64_t needed[2] = {};
  for (int i = 0; i < directions; ++i) {
    if (!degree_ok(degrees[i], 4) || !knots_ok(knots[i], counts[i], degrees[i])) return 0;
    needed[i] = std::uint64_t{counts[i]} - degrees[i] - 1;
  }
  return count_ok(points, needed, directions, {4, 15, 16});
}

int geoco_check_cardinal_basis(std::uint32_t points, const double* const* params, int directions,
                               const std::uint32_t* counts) {
  std::uint64_t needed[2] = {};
  for (int i = 0; i < directions; ++i) {
    if (!breakpoints_ok(params[i], counts[i])) return 0;
    needed[i] = std::uint64_t{counts[i]} + 2;
  }
  return count_ok(points, needed, directions, {0, 17, 18});
}

int geoco_check_matrix_basis(const std::uint16_t* degrees, const std::uint32_t* steps, std::uint32_t points,
                             const double* const* params, int directions, const std::uint32_t* counts) {
  std::uint64_t needed[2] = {};
  for (int i = 0; i < directions; ++i) {
    if (!degree_ok(degrees[i], 5) || !breakpoints_ok(params[i], counts[i])) return 0;
    // The subtraction relies on breakpoints_ok having refused counts below 2. Step 1, degree 3 and
    // 5 parameters need 3 + 3 + 1 = 7 points.
    needed[i] = std::uint64_t{steps[i]} * (counts[i] - 2) + degrees[i] + 1;
  }
  // Tested after the loop, so a bad degree or parameter in either direction is reported before a
  // missing step.
  for (int i = 0; i < directions; ++i)
    if (steps[i] == 0) return fail(directions == 2 ? 21 : 19, "No step size given.");
  return count_ok(points, needed, directions, {5, 20, 22});
}

int geoco_check_taylor_basis(const std::uint16_t* degrees, std::uint32_t points, const double* const* params,
                             int directions, const std::uint32_t* counts) {
  std::uint64_t needed[2] = {};
  for (int i = 0; i < directions; ++i) {
    if (!degree_ok(degrees[i], 6) || !breakpoints_ok(params[i], counts[i])) return 0;
    // Intervals share no points here: degree 2 with 4 parameters needs 3 * 3 = 9.
    needed[i] = std::uint64_t{degrees[i] + 1u} * (counts[i] - 1);
  }
  return count_ok(points, needed, directions, {6, 23, 24});
}
