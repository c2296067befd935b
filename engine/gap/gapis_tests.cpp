// Refinement criteria of the tree and grid subdivisions: which of the
// length, distance and angle criteria run at a node, in which order, and how
// their outcomes combine under the approximation's "any" flag. A criterion
// met by a patch travels down as its status bit and is not tested again.
#include <cmath>
#include <numbers>

#include "gap/gapis.h"
#include "scene/scngeom.h"

namespace {
// Decides per parameter direction whether a sub-patch is fine enough, reporting 1 in stop[d] to
// stop and 0 to split. The lda functions run length first, then the distance and angle functions,
// which begin with the corner test and go on to the row tests. The tree functions judge one
// direction d per call, the grid functions both. Callers must keep the returned status, while stop
// is changed in place and must be set before the call.
constexpr int kLength = 0, kDistance = 1, kAngle = 2;

bool active(const PatchTest* test, int constant) { return test->approx->constants[constant] > 0.0f; }
bool any_rule(const PatchTest* test) { return test->approx->any != 0; }

std::uint16_t distance_bit(int d) { return d == 0 ? PS_DISTANCE_U : PS_DISTANCE_V; }
std::uint16_t angle_bit(int d) { return d == 0 ? PS_ANGLE_U : PS_ANGLE_V; }

// The angle criterion is off without an angle and for nets outside the view.
const double* angle_cosine(const PatchTest* test, int view_class, double* storage) {
  // Null tells the row tests to skip the angle; otherwise the result points into the caller's
  // storage, which must live as long as the tests use it. An angle of 60 degrees gives 0.5.
  if (!active(test, kAngle) || view_class == VC_OUTSIDE) return nullptr;
  *storage = std::cos(test->approx->constants[kAngle] * std::numbers::pi / 180.0);
  return storage;
}

// Step between neighbouring points along d: 1 within a row, a whole row for v.
std::uint32_t stride(const PatchTest* test, int d) { return d == 0 ? 1 : test->row_stride; }

bool distance_met(const PatchNet* object, const PatchNet* projected, const PatchTest* test, int d,
                  int view_class) {
  return gapis_test_distance_rows(object, projected, test->coords, test->degree[d], test->degree[1 - d],
                                  stride(test, d), stride(test, 1 - d), test->view, test->approx, view_class) != 0;
}

// With the object net dropped the rows are those of the projected net.
bool angle_met(const PatchNet* object, const PatchNet* projected, const PatchTest* test, int d, double cosine) {
  const PatchNet* net = object != nullptr ? object : projected;
  return gapis_test_angle_rows(net, test->coords, test->degree[d], test->degree[1 - d], stride(test, d),
                               stride(test, 1 - d), cosine) != 0;
}

// All criteria must hold: each active one that is not yet met runs while
// the direction still stops.
std::uint16_t all_rows(const PatchNet* object, const PatchNet* projected, const PatchTest* test, int d,
                       const double* cosine, std::uint16_t status, std::int32_t* stop, int view_class) {
  // Expects stop[d] to be 1 on entry, else nothing runs. A failed distance clears it, which also
  // skips the angle test, while a distance bit gained before an angle failure stays for the
  // halves.
  if (active(test, kDistance) && (status & distance_bit(d)) == 0 && stop[d] == 1) {
    if (distance_met(object, projected, test, d, view_class)) status |= distance_bit(d);
    else stop[d] = 0;
  }
  if (cosine != nullptr && (status & angle_bit(d)) == 0 && stop[d] == 1) {
    if (angle_met(object, projected, test, d, *cosine)) status |= angle_bit(d);
    else stop[d] = 0;
  }
  return status;
}

// The grid's "any" rule for one direction: either criterion stops it.
std::uint16_t grid_any_rows(const PatchNet* object, const PatchNet* projected, const PatchTest* test, int d,
                            const double* cosine, std::uint16_t status, std::int32_t* stop, int view_class) {
  // Unlike all_rows, this ignores the incoming stop[d] and overwrites it from these two bits.
  std::uint16_t met = distance_bit(d) | angle_bit(d);
  if (active(test, kDistance) && (status & distance_bit(d)) == 0 &&
      distance_met(object, projected, test, d, view_class))
    status |= distance_bit(d);
  // Checking against both bits skips the angle test once distance is met.
  if (cosine != nullptr && (status & met) == 0 && angle_met(object, projected, test, d, *cosine))
    status |= angle_bit(d);
  stop[d] = (status & met) != 0 ? 1 : 0;
  return status;
}

// The corner test runs on the object net only; a patch failing it splits.
bool corners_fail(const PatchNet* object, const PatchTest* test, const double* cosine, std::uint16_t* status,
                  int view_class) {
  // While distance or angle is active, gapis_keep_object_net lets the object net go only after
  // PS_CORNERS is set, so a missing net counts as passed.
  if (object == nullptr) return false;
  *status = gapis_test_patch_corners(object, test, cosine, *status, view_class);
  return (*status & PS_CORNERS) == 0;
}

// Step 4 of the length/distance/angle tests: "any" off, a direction stops
// only when its length criterion stopped it too; "any" on, either suffices.
void combine_with_length(const PatchTest* test, int d, const std::int32_t* length_stop, std::int32_t* stop) {
  if (!any_rule(test) && stop[d] == 1 && length_stop[d] == 0) stop[d] = 0;
  // This takes effect for the grid, where length may have stopped just one direction;
  // gapis_tree_test_lda returns earlier when length stopped either one.
  if (any_rule(test) && stop[d] == 0 && length_stop[d] == 1) stop[d] = 1;
}

}  // namespace

std::uint16_t gapis_tree_test_rows(const PatchNet* object, const PatchNet* projected, const PatchTest* test, int d,
                                   const double* cosine, std::uint16_t status, std::int32_t* stop,
                                   int view_class) {
  if (!any_rule(test)) return all_rows(object, projected, test, d, cosine, status, stop, view_class);
  // Provisional answer, taken back below if neither criterion holds.
  stop[d] = 1;
  // Under "any" a bit from an earlier level is enough, so no row test runs.
  if ((status & (distance_bit(d) | angle_bit(d))) != 0) return status;
  if (active(test, kDistance) && distance_met(object, projected, test, d, view_class))
    return status | distance_bit(d);
  if (cosine != nullptr && angle_met(object, projected, test, d, *cosine)) return status | angle_bit(d);
  stop[d] = 0;
  return status;
}

std::uint16_t gapis_tree_test_distance_angle(const PatchNet* object, const PatchNet* projected,
                                             const PatchTest* test, int d, std::uint16_t status, std::int32_t* stop,
                                             int view_class) {
  double storage;
  const double* cosine = angle_cosine(test, view_class, &storage);
  if (corners_fail(object, test, cosine, &status, view_class)) {
    // A failed corner test splits at once, before any row test, and the status goes back without
    // PS_CORNERS.
    stop[d] = 0;
    return status;
  }
  return gapis_tree_test_rows(object, projected, test, d, cosine, status, stop, view_class);
}

std::uint16_t gapis_tree_test_lda(const PatchNet* object, const PatchNet* projected, const PatchTest* test, int d,
                                  std::uint16_t status, std::int32_t* stop, int view_class) {
  std::int32_t length_stop[2] = {stop[0], stop[1]};
  bool length = active(test, kLength);
  if (length) {
    status = gapis_test_length_rows(object, projected, test, d, status, stop, view_class);
    // Under "any" a length stop settles the matter, and the costlier chain of corner and row tests
    // is left out.
    if (any_rule(test) && (stop[0] == 1 || stop[1] == 1)) return status;
    length_stop[0] = stop[0];
    length_stop[1] = stop[1];
  }
  // With length alone active its result stands; going on would run the corner test, which could
  // force a split that length did not ask for.
  if (!active(test, kDistance) && !active(test, kAngle)) return status;
  status = gapis_tree_test_distance_angle(object, projected, test, d, status, stop, view_class);
  if (length) combine_with_length(test, d, length_stop, stop);
  return status;
}

std::uint16_t gapis_grid_test_rows(const PatchNet* object, const PatchNet* projected, const PatchTest* test,
                                   const double* cosine, std::uint16_t status, std::int32_t* stop, int view_class) {
  for (int d = 0; d < 2; ++d)
    status = any_rule(test) ? grid_any_rows(object, projected, test, d, cosine, status, stop, view_class)
                            : all_rows(object, projected, test, d, cosine, status, stop, view_class);
  return status;
}

std::uint16_t gapis_grid_test_length(const PatchNet* object, const PatchNet* projected, const PatchTest* test,
                                     std::uint16_t status, std::int32_t* stop, int view_class) {
  for (int d = 0; d < 2; ++d) status = gapis_test_length_rows(object, projected, test, d, status, stop, view_class);
  // A patch that length accepts in both directions is still checked across its diagonal. If that
  // fails, both length bits are withdrawn so that length does not count as met further down; the
  // stop values are left to the diagonal test, which receives the array.
  if (stop[0] == 1 && stop[1] == 1 && !gapis_test_projected_diagonal(object, projected, test, stop))
    status &= static_cast<std::uint16_t>(~(PS_LENGTH_U | PS_LENGTH_V));
  return status;
}

std::uint16_t gapis_grid_test_distance_angle(const PatchNet* object, const PatchNet* projected,
                                             const PatchTest* test, std::uint16_t status, std::int32_t* stop,
                                             int view_class) {
  double storage;
  const double* cosine = angle_cosine(test, view_class, &storage);
  if (corners_fail(object, test, cosine, &status, view_class)) {
    stop[0] = stop[1] = 0;
    return status;
  }
  return gapis_grid_test_rows(object, projected, test, cosine, status, stop, view_class);
}

std::uint16_t gapis_grid_test_lda(const PatchNet* object, const PatchNet* projected, const PatchTest* test,
                                  std::uint16_t status, std::int32_t* stop, int view_class) {
  std::int32_t length_stop[2] = {stop[0], stop[1]};
  bool length = active(test, kLength);
  if (length) {
    status = gapis_grid_test_length(object, projected, test, status, stop, view_class);
    // The grid may leave early just when both directions stop, because one call answers for both,
    // whereas the tree leaves on either.
    if (any_rule(test) && stop[0] == 1 && stop[1] == 1) return status;
    length_stop[0] = stop[0];
    length_stop[1] = stop[1];
  }
  if (!active(test, kDistance) && !active(test, kAngle)) return status;
  status = gapis_grid_test_distance_angle(object, projected, test, status, stop, view_class);
  // Suppose "any" is on and length gave stops 1 and 0. The row tests overwrite both entries; if
  // they fail in u and succeed in v, the combination restores u, giving 1 and 1.
  if (length)
    for (int d = 0; d < 2; ++d) combine_with_length(test, d, length_stop, stop);
  return status;
}
