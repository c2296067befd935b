// Geometric refinement tests of a control net: chord distance and leg angle
// along its rows, control-polygon length, flatness of the four corners and
// the length of the diagonal. A Bezier patch lies in the convex hull of its
// net, so a net that passes bounds the surface it stands for.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "gap/gapis.h"
#include "gap/gapzt.h"
#include "gap/geoev.h"
#include "scene/scngeom.h"

namespace {

// Indices into the constants of an ApproxRecord.
constexpr int kLength = 0, kDistance = 1;

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void sub(const double* a, const double* b, double* out) {
  for (int c = 0; c < 3; ++c) out[c] = a[c] - b[c];
}

void cross(const double* a, const double* b, double* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// Where a row of a net lies: its first index and the step along it.
struct Row {
  std::uint32_t first, step;
  int legs;
  std::uint32_t at(int i) const { return first + i * step; }
};

// In a 4 by 4 net with row stride 4, row 2 along u is 8, 9, 10, 11 (strides 4 across, 1 along);
// along v it is 2, 6, 10, 14 (strides 1 across, 4 along).
Row row_of(int r, int legs, std::uint32_t stride_along, std::uint32_t stride_across) {
  return {r * stride_across, stride_along, legs};
}

// Length of a row's control polygon. Out: each leg's length, when asked.
double polygon_length(const PatchNet* net, int coords, const Row& row, double* legs = nullptr) {
  // When given, `legs` needs room for row.legs values.
  double length = 0, p[3], q[3], d[3];
  gapis_net_point(net, coords, row.at(0), p);
  for (int i = 1; i <= row.legs; ++i) {
    gapis_net_point(net, coords, row.at(i), q);
    sub(q, p, d);
    const double leg = std::sqrt(dot(d, d));
    if (legs != nullptr) legs[i - 1] = leg;
    length += leg;
    std::copy(q, q + 3, p);
  }
  return length;
}

// Out: the row's first point and its chord to the last point.
void row_chord(const PatchNet* net, int coords, const Row& row, double p0[3], double chord[3]) {
  double pn[3];
  gapis_net_point(net, coords, row.at(0), p0);
  gapis_net_point(net, coords, row.at(row.legs), pn);
  sub(pn, p0, chord);
}

// Every inner point within `tolerance` of the chord's line.
bool row_within_chord(const PatchNet* net, int coords, const Row& row, double tolerance, double* chord_squared) {
  double p0[3], chord[3];
  row_chord(net, coords, row, p0, chord);
  *chord_squared = dot(chord, chord);
  // A point's distance from the line is |offset x chord| / |chord|. Comparing squares with the
  // chord multiplied over avoids a root and a division. For chord (4, 0, 0), offset (1, 0.5, 0)
  // and tolerance 0.5, both sides are 4 and the point passes. A zero chord makes both sides 0, so
  // such a row passes too and the caller must look at chord_squared.
  const double limit = tolerance * tolerance * *chord_squared;
  for (int i = 1; i < row.legs; ++i) {
    double p[3], offset[3], n[3];
    gapis_net_point(net, coords, row.at(i), p);
    sub(p, p0, offset);
    cross(offset, chord, n);
    if (dot(n, n) > limit) return false;
  }
  return true;
}

// Every leg of at least 1e-9 within the angle of the chord; `lengths` are
// the legs' lengths as polygon_length measured them.
bool legs_follow_chord(const PatchNet* net, int coords, const Row& row, const double* lengths, double cosine,
                       double* chord_length) {
  double p0[3], chord[3];
  row_chord(net, coords, row, p0, chord);
  *chord_length = std::sqrt(dot(chord, chord));
  double p[3], q[3], leg[3];
  std::copy(p0, p0 + 3, p);
  for (int i = 1; i <= row.legs; ++i) {
    gapis_net_point(net, coords, row.at(i), q);
    sub(q, p, leg);
    // Advances before the short-leg skip below, so the next leg still starts at its own control
    // point.
    std::copy(q, q + 3, p);
    const double length = lengths[i - 1];
    // Keeps the division below away from zero; so short a leg has no dependable direction.
    if (length < 1e-9) continue;
    // The chord's length stays on the right, so a zero chord divides nothing and passes; the
    // caller checks for it. Leg (1, 1, 0) against chord (2, 0, 0) gives 2 / 1.414 = 1.414, which
    // fails a cosine of 0.9 because 0.9 * 2 = 1.8 is larger.
    if (dot(leg, chord) / length < cosine * *chord_length) return false;
  }
  return true;
}

// The four corner indices of a net, counter-clockwise from (0, 0).
void corner_indices(const PatchTest* test, std::uint32_t out[4]) {
  // Degrees 3 and 2 with stride 4 give 0, 3, 11, 8. Entries k and k + 2 are diagonal opposites,
  // which the corner tests depend on.
  const std::uint32_t du = test->degree[0], top = test->degree[1] * test->row_stride;
  out[0] = 0;
  out[1] = du;
  out[2] = top + du;
  out[3] = top;
}

// What the corner test measured.
struct Corners {
  bool flat = false;  ///< the net is degenerate: flat outright
  bool too_far = false;
  bool angle_met = true;
};

// Measures only; corners_flat weighs the results against the approximation's mode and the status
// bits. A null cosine leaves angle_met true.
Corners measure_corners(const PatchNet* net, const PatchTest* test, const double* cosine, int view_class) {
  std::uint32_t index[4];
  corner_indices(test, index);
  double p[4][3], side[4][3], length[4], longest_side = 0;
  for (int k = 0; k < 4; ++k) gapis_net_point(net, test->coords, index[k], p[k]);
  for (int k = 0; k < 4; ++k) {
    sub(p[(k + 1) % 4], p[k], side[k]);
    // Squared lengths, so the 1e-10 below is a ratio of 1e-5 between actual lengths.
    length[k] = dot(side[k], side[k]);
    longest_side = std::max(longest_side, length[k]);
  }
  // The normal at corner k is its incoming side times its outgoing side,
  // left zero where either side is degenerate.
  double normal[4][3], norm[4], longest = 0;
  for (int k = 0; k < 4; ++k) {
    const int in = (k + 3) % 4;
    const bool degenerate = length[in] < 1e-10 * longest_side || length[k] < 1e-10 * longest_side;
    if (degenerate)
      std::fill(normal[k], normal[k] + 3, 0.0);
    else
      cross(side[in], side[k], normal[k]);
    norm[k] = std::sqrt(dot(normal[k], normal[k]));
    longest = std::max(longest, norm[k]);
  }
  Corners out;
  // No corner spans an area, as when the four corners lie on one line or coincide, so there is no
  // normal to test with.
  if (longest < 1e-9) {
    out.flat = true;
    return out;
  }
  for (int k = 0; k < 4; ++k) {
    // Normals tiny beside the longest become zero instead of unit length. As `longest` is at least
    // 1e-9 here, a zero norm takes this branch and is never divided by.
    const double scale = norm[k] < 1e-4 * longest ? 0.0 : 1.0 / norm[k];
    for (int c = 0; c < 3; ++c) normal[k][c] *= scale;
  }
  const double distance = test->approx->constants[kDistance];
  if (distance > 0.0)
    for (int k = 0; k < 4 && !out.too_far; ++k) {
      double offset[3];
      // Projecting the diagonal on the unit normal gives the opposite corner's distance from the
      // plane at corner k. For corners (0,0,0), (1,0,0), (1,1,0.2), (0,1,0) the normal at corner 0
      // is (0,0,1) and the distance 0.2. A zeroed normal yields 0 and so cannot fail the test.
      sub(p[(k + 2) % 4], p[k], offset);
      const double tolerance = gapis_view_tolerance(test->view, test->approx, distance, p[k], view_class);
      out.too_far = std::fabs(dot(offset, normal[k])) > tolerance;
    }
  auto nonzero = [&](int k) { return dot(normal[k], normal[k]) > 0.0; };
  // Compares the normals of the two diagonal pairs, 0 with 2 and 1 with 3; a pair with a zeroed
  // normal is left out.
  if (cosine != nullptr)
    for (int k = 0; k < 2; ++k)
      if (nonzero(k) && nonzero(k + 2) && dot(normal[k], normal[k + 2]) < *cosine) out.angle_met = false;
  return out;
}

// A distance or angle bit already set in either direction stands in for the matching corner
// measurement.
bool corners_flat(const Corners& m, const PatchTest* test, const double* cosine, std::uint16_t status) {
  if (m.flat) return true;
  const bool distance = test->approx->constants[kDistance] > 0.0f;
  const bool distance_bit = (status & (PS_DISTANCE_U | PS_DISTANCE_V)) != 0;
  const bool angle_bit = (status & (PS_ANGLE_U | PS_ANGLE_V)) != 0;
  // With `any` set, one met criterion is enough; otherwise every active one must hold. With
  // neither criterion active, this branch answers false and the other one true.
  if (test->approx->any != 0) {
    if (distance && (distance_bit || !m.too_far)) return true;
    if (cosine == nullptr) return false;
    return angle_bit || m.angle_met;
  }
  if (distance && !distance_bit && m.too_far) return false;
  if (cosine == nullptr || angle_bit) return true;
  return m.angle_met;
}

}  // namespace

int gapis_test_distance_rows(const PatchNet* object, const PatchNet* projected, int coords, int degree_along,
                             int degree_across, std::uint32_t stride_along, std::uint32_t stride_across,
                             const ApproxView* view, const ApproxRecord* approx, int view_class) {
  // A projected net already lies in the image plane, so the constant applies unchanged. An object
  // net gets a tolerance per row, taken at the row's first point.
  const PatchNet* net = projected != nullptr ? projected : object;
  const double constant = approx->constants[kDistance];
  bool some_chord = false;
  for (int r = 0; r <= degree_across; ++r) {
    const Row row = row_of(r, degree_along, stride_along, stride_across);
    double tolerance = constant;
    if (projected == nullptr) {
      double p[3];
      gapis_net_point(net, coords, row.at(0), p);
      tolerance = gapis_view_tolerance(view, approx, constant, p, view_class);
    }
    double chord_squared;
    if (!row_within_chord(net, coords, row, tolerance, &chord_squared)) return 0;
    some_chord = some_chord || chord_squared > 0.0;
  }
  // Rows whose ends coincide pass row_within_chord whatever lies between them, so a net made only
  // of such rows must not count as flat.
  return some_chord ? 1 : 0;
}

int gapis_test_angle_rows(const PatchNet* net, int coords, int degree_along, int degree_across,
                          std::uint32_t stride_along, std::uint32_t stride_across, double cosine) {
  assert(degree_across <= kGeoevMaxDegree && degree_along <= kGeoevMaxDegree);
  // Each row's legs are measured once: the test runs at every node of every
  // patch tree.
  double lengths[kGeoevMaxDegree + 1], legs[kGeoevMaxDegree + 1][kGeoevMaxDegree];
  double longest = 0;
  for (int r = 0; r <= degree_across; ++r) {
    lengths[r] = polygon_length(net, coords, row_of(r, degree_along, stride_along, stride_across), legs[r]);
    longest = std::max(longest, lengths[r]);
  }
  // All points of each row coincide, so no leg can turn.
  if (longest == 0.0) return 1;
  double longest_chord = 0;
  for (int r = 0; r <= degree_across; ++r) {
    const Row row = row_of(r, degree_along, stride_along, stride_across);
    // Rows too short to matter take no part.
    if (!(lengths[r] > 1e-6 * longest)) continue;
    double chord;
    if (!legs_follow_chord(net, coords, row, legs[r], cosine, &chord)) return 0;
    longest_chord = std::max(longest_chord, chord);
  }
  // A zero chord passes the leg test for any legs, so a net whose counted rows all close on
  // themselves is refused here.
  return longest_chord >= 1e-9 ? 1 : 0;
}

std::uint16_t gapis_test_length_rows(const PatchNet* object, const PatchNet* projected, const PatchTest* test,
                                     int direction, std::uint16_t status, std::int32_t* stop, int view_class) {
  const std::uint16_t bit = direction == 0 ? PS_LENGTH_U : PS_LENGTH_V;
  // A cleared stop entry means this direction has already failed, a set bit that it has already
  // passed; both skip the measuring.
  if (stop[direction] == 0 || (status & bit) != 0) return status;
  const PatchNet* net = projected != nullptr ? projected : object;
  const double constant = test->approx->constants[kLength];
  // Rows along u step by 1 and lie row_stride apart; along v the two swap.
  const std::uint32_t along = direction == 0 ? 1 : test->row_stride, across = direction == 0 ? test->row_stride : 1;
  const int legs = test->degree[direction];
  for (int r = 0; r <= test->degree[1 - direction]; ++r) {
    const Row row = row_of(r, legs, along, across);
    double limit = constant;
    if (projected == nullptr)
      for (int i = 0; i <= legs; ++i) {
        double p[3];
        gapis_net_point(net, test->coords, row.at(i), p);
        // The strictest tolerance among the row's control points governs the whole row.
        limit = std::min(limit, gapis_view_tolerance(test->view, test->approx, constant, p, view_class));
      }
    if (polygon_length(net, test->coords, row) > limit) {
      // Later calls with the same stop array return at once for this direction.
      stop[direction] = 0;
      return status;
    }
  }
  return static_cast<std::uint16_t>(status | bit);
}

std::uint16_t gapis_test_patch_corners(const PatchNet* object, const PatchTest* test, const double* cosine,
                                       std::uint16_t status, int view_class) {
  const Corners measured = measure_corners(object, test, cosine, view_class);
  // The bit is only ever added; a failed test leaves the status as it came.
  return corners_flat(measured, test, cosine, status) ? static_cast<std::uint16_t>(status | PS_CORNERS) : status;
}

int gapis_diagonal_exceeds_length(const PatchNet* net, const PatchTest* test, std::uint32_t first,
                                  std::uint32_t second) {
  const double length = test->approx->constants[kLength];
  double p[3], q[3];
  gapis_net_point(net, test->coords, first, p);
  gapis_net_point(net, test->coords, second, q);
  const ApproxView* view = test->view;
  // Without a camera or the view flag, the length is measured in object space.
  if (view == nullptr || view->camera == nullptr || (test->approx->view_flags & 1) == 0) {
    double d[3];
    sub(q, p, d);
    return std::sqrt(dot(d, d)) > length ? 1 : 0;
  }
  const float segment[6] = {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]),
                            static_cast<float>(q[0]), static_cast<float>(q[1]), static_cast<float>(q[2])};
  ProjectedEdge edge;
  // A diagonal wholly before the near plane or off screen shows nothing to
  // refine.
  if (geote_project_segment(view, test->approx, segment, &edge) == 0) return 0;
  const double dx = edge.end[0] - edge.start[0], dy = edge.end[1] - edge.start[1];
  // The projected ends are scaled by the focal length here, so the result compares with the
  // constant as nets from gapis_project_patch do.
  return std::sqrt(dx * dx + dy * dy) * view->camera->focal > length ? 1 : 0;
}

int gapis_test_projected_diagonal(const PatchNet* object, const PatchNet* projected, const PatchTest* test,
                                  std::int32_t* stop) {
  const double length = test->approx->constants[kLength];
  // A length constant that is not positive turns the test off: it passes and leaves `stop` alone.
  if (!(length > 0.0)) return 1;
  std::uint32_t index[4];
  corner_indices(test, index);
  bool exceeds;
  if (projected != nullptr) {
    // Projected points share one z and include the focal length, so x and y suffice: differences
    // 0.3 and 0.4 give 0.5.
    const double dx = projected->coord[0][index[2]] - projected->coord[0][0];
    const double dy = projected->coord[1][index[2]] - projected->coord[1][0];
    exceeds = std::sqrt(dx * dx + dy * dy) > length;
  } else {
    exceeds = gapis_diagonal_exceeds_length(object, test, index[0], index[2]) != 0;
  }
  if (!exceeds) return 1;
  // The diagonal belongs to neither direction, so both are stopped, and gapis_test_length_rows
  // then returns early for both. Here 1 means passed, the reverse of
  // gapis_diagonal_exceeds_length.
  stop[0] = stop[1] = 0;
  return 0;
}
