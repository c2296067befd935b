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

int gapis_test_angle_rows(const PatchNet* net, int, int, int, std::uint32_t, std::uint32_t, double cosine) {
  ++row_script.angle_calls;
  row_script.angle_net = net;
  row_script.cosine = cosine;
  return row_script.angle_met;
}

std::uint16_t gapis_test_length_rows(const PatchNet*, const PatchNet*, const PatchTest*, int direction,
                                     std::uint16_t status, std::int32_t* stop, int) {
  ++row_script.length_calls;
  std::uint16_t bit = direction == 0 ? PS_LENGTH_U : PS_LENGTH_V;
  if (stop[direction] != 1 || (status & bit) != 0) return status;
  if (row_script.length_met[direction]) return status | bit;
  stop[direction] = 0;
  return status;
}

std::uint16_t gapis_test_patch_corners(const PatchNet*, const PatchTest*, const double* cosine,
                                       std::uint16_t status, int) {
  ++row_script.corner_calls;
  row_script.corner_cosine = cosine;
  return row_script.corners_met ? status | PS_CORNERS : status;
}

int gapis_test_projected_diagonal(const PatchNet*, const PatchNet*, const PatchTest*, std::int32_t* stop) {
  ++row_script.diagonal_calls;
  if (row_script.diagonal_met) return 1;
  stop[0] = stop[1] = 0;
  return 0;
}

// The net buffer, counted: one growing block. The rest of the net handling
// is the library's own.

namespace {
std::vector<double> net_buffer;
}

void gapis_new_net_buffer(double** first, double** current, std::uint32_t* fill) {
  ++row_script.buffers;
  ++row_script.buffers_opened;
  net_buffer.assign(1 << 20, 0.0);
  *first = *current = net_buffer.data();
  *fill = 0;
}

double* gapis_reserve_net(double** current, std::uint32_t* fill, const std::uint16_t* degree) {
  std::uint32_t size = (degree[0] + 1u) * (degree[1] + 1u);
  double* room = *current + *fill;
  *fill += size;
  if (room + size > net_buffer.data() + net_buffer.size()) std::abort();  // the script refines too deep
  return room;
}

void gapis_free_block_chain(double*) { --row_script.buffers; }
