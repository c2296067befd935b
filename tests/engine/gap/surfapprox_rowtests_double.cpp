// Counting stand-ins of the geometric patch tests, whose outcomes a test
// scripts. They leave the test program when the real tests are built.
#include "engine/gap/surfapprox_rowtests_double.h"

#include <cstdlib>
#include <vector>

RowTestScript row_script;

int gapis_test_distance_rows(const PatchNet*, const PatchNet*, int, int, int, std::uint32_t, std::uint32_t,
                             const ApproxView*, const ApproxRecord*, int) {
  ++row_script.distance_calls;
  return row_script.distance_met;
}

// Besides counting, keeps the last net and cosine, so that a test can tell whether the object or
// the projected net was examined and how the angle was converted.
int gapis_test_angle_rows(const PatchNet* net, int, int, int, std::uint32_t, std::uint32_t, double cosine) {
  ++row_script.angle_calls;
  row_script.angle_net = net;
  row_script.cosine = cosine;
  return row_script.angle_met;
}

// Keeps the rule for status and stop: a direction that is not under test, or whose bit is already
// set, passes through unchanged; a met test adds the bit; an unmet one clears the stop flag. The
// call is counted even when it returns early.
std::uint16_t gapis_test_length_rows(const PatchNet*, const PatchNet*, const PatchTest*, int direction,
                                     std::uint16_t status, std::int32_t* stop, int) {
  ++row_script.length_calls;
  std::uint16_t bit = direction == 0 ? PS_LENGTH_U : PS_LENGTH_V;
  if (stop[direction] != 1 || (status & bit) != 0) return status;
  if (row_script.length_met[direction]) return status | bit;
  stop[direction] = 0;
  return status;
}

// Records the pointer and not the value, since null is the sign that the angle is off. It gets no
// stop flags, so a missing PS_CORNERS bit is all the caller has to act on.
std::uint16_t gapis_test_patch_corners(const PatchNet*, const PatchTest*, const double* cosine,
                                       std::uint16_t status, int) {
  ++row_script.corner_calls;
  row_script.corner_cosine = cosine;
  return row_script.corners_met ? status | PS_CORNERS : status;
}

// The diagonal belongs to the whole patch, so a failure clears both directions at once.
int gapis_test_projected_diagonal(const PatchNet*, const PatchNet*, const PatchTest*, std::int32_t* stop) {
  ++row_script.diagonal_calls;
  if (row_script.diagonal_met) return 1;
  stop[0] = stop[1] = 0;
  return 0;
}

// Net handling: exact halving by de Casteljau at 0.5, plain copies, no
// projection, and a buffer of one growing block.

namespace {
// One block serves whichever buffer is open; opening another overwrites it, so one buffer can be
// in use at a time.
std::vector<double> net_buffer;
}

void gapis_split_patch(const PatchNet* in, int coords, const std::uint16_t* degree, int direction,
                       std::uint32_t in_stride, std::uint32_t out_stride, PatchNet* lower, PatchNet* upper) {
  int n = degree[direction];
  int lines = degree[1 - direction] + 1;
  for (int k = 0; k < coords; ++k)
    for (int l = 0; l < lines; ++l) {
      // Direction 0 runs along a row, so i steps by 1 and l picks the row; direction 1 swaps the
      // roles.
      auto at = [&](std::uint32_t stride, int i) {
        return direction == 0 ? l * stride + i : i * stride + l;
      };
      // Holds degree + 1 points, which limits the degree to 31.
      double p[32];
      for (int i = 0; i <= n; ++i) p[i] = in->coord[k][at(in_stride, i)];
      // After r rounds of averaging, p[0] is lower point r and p[n - r] is upper point n - r. For
      // degree 1 with points 0 and 1, the lower half becomes 0, 0.5 and the upper half 0.5, 1.
      for (int r = 0; r <= n; ++r) {
        lower->coord[k][at(out_stride, r)] = p[0];
        upper->coord[k][at(out_stride, n - r)] = p[n - r];
        for (int i = 0; i < n - r; ++i) p[i] = 0.5 * (p[i] + p[i + 1]);
      }
    }
}

// Packs the net: whatever the input stride, output rows follow each other at degree[0] + 1.
void gapis_copy_patch(PatchNet* out, const PatchNet* in, const std::uint16_t* degree, std::uint32_t in_stride,
                      int coords) {
  for (int k = 0; k < coords; ++k)
    for (int r = 0; r <= degree[1]; ++r)
      for (int c = 0; c <= degree[0]; ++c) out->coord[k][r * (degree[0] + 1) + c] = in->coord[k][r * in_stride + c];
}

// This answer and the next keep the refinement on the object net, which is why projecting can be
// an empty function.
int gapis_use_projected_net(const ApproxRecord*, int, std::uint16_t, int) { return 0; }
int gapis_keep_object_net(const ApproxRecord*, int, std::uint16_t, int) { return 1; }
void gapis_project_patch(PatchNet*, const PatchNet*, const ApproxView*, const std::uint16_t*, std::uint32_t, int) {}

void gapis_new_net_buffer(double** first, double** current, std::uint32_t* fill) {
  ++row_script.buffers;
  ++row_script.buffers_opened;
  net_buffer.assign(1 << 20, 0.0);
  *first = *current = net_buffer.data();
  *fill = 0;
}

// Hands out consecutive nets of (degree + 1) x (degree + 1) points by moving the fill mark;
// nothing is given back singly.
double* gapis_reserve_net(double** current, std::uint32_t* fill, const std::uint16_t* degree) {
  std::uint32_t size = (degree[0] + 1u) * (degree[1] + 1u);
  double* room = *current + *fill;
  *fill += size;
  if (room + size > net_buffer.data() + net_buffer.size()) std::abort();  // the script refines too deep
  return room;
}

// Lowers the count of open buffers and leaves the storage for the next opening.
void gapis_free_block_chain(double*) { --row_script.buffers; }

void gapis_init_net_test(PatchTest* test, const ApproxView* view, const std::uint16_t* degree, std::uint32_t stride,
                         int coords, const ApproxRecord* approx) {
  test->view = view;
  test->degree[0] = degree[0];
  test->degree[1] = degree[1];
  test->row_stride = stride;
  test->coords = static_cast<std::uint16_t>(coords);
  test->approx = approx;
}
