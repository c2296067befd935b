// Stand-in definitions of the patch tests and net handling that the
// triangulation engine provides. They are weak: the engine's own
// definitions replace them. The net handling is complete; the geometric
// tests report an error once per call and accept the patch, so a surface
// is approximated at its minimum subdivision rather than not at all.
#include <cmath>

#include "gap/gapis.h"
#include "gap/gapzt.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "scene/scnelem.h"

// Halves, copies and projects Bezier control nets, chooses between object and projected net, and
// hands out net storage. A net keeps one array per coordinate, addressed as row times stride plus
// column, with degree[0] + 1 points in a row. Storage is a chain of blocks: gapis_new_net_buffer
// starts it, gapis_reserve_net carves from the current block, and gapis_free_block_chain needs the
// first block to release them all.
#define KV_WEAK __attribute__((weak))

namespace {
constexpr std::uint32_t kNetBlockDoubles = 8208;

void not_built(const char* test) { zt_error("patch test %s is not available; the patch is accepted", test); }

std::uint32_t net_points(const std::uint16_t* degree) { return (degree[0] + 1u) * (degree[1] + 1u); }

// Nothing here writes the link, yet gapis_reserve_net reads null in it as the end of the chain, so
// the allocator has to return zeroed memory.
double* new_block() {
  return static_cast<double*>(zt_mem_int_allocate("", 0, (1 + kNetBlockDoubles) * sizeof(double)));
}

double*& next_block(double* block) { return *reinterpret_cast<double**>(block); }
}  // namespace

KV_WEAK void gapis_split_patch(const PatchNet* in, int coords, const std::uint16_t* degree, int direction,
                               std::uint32_t in_stride, std::uint32_t out_stride, PatchNet* lower, PatchNet* upper) {
  // de Casteljau at the midpoint, line by line along the direction.
  int n = degree[direction], lines = degree[1 - direction] + 1;
  // Holds the n + 1 points of one line, which limits the degree to 21.
  double p[22];
  for (int k = 0; k < coords; ++k)
    for (int l = 0; l < lines; ++l) {
      auto at = [&](std::uint32_t stride, int i) { return direction == 0 ? l * stride + i : i * stride + l; };
      for (int i = 0; i <= n; ++i) p[i] = in->coord[k][at(in_stride, i)];
      // Round r leaves the lower half's point r in p[0] and the upper half's point n - r in p[n -
      // r]. Points 0, 4, 4 give a lower half of 0, 2, 3 and an upper half of 3, 4, 4, sharing the
      // midpoint 3.
      for (int r = 0; r <= n; ++r) {
        lower->coord[k][at(out_stride, r)] = p[0];
        upper->coord[k][at(out_stride, n - r)] = p[n - r];
        for (int i = 0; i < n - r; ++i) p[i] = 0.5 * (p[i] + p[i + 1]);
      }
    }
}

KV_WEAK void gapis_copy_patch(PatchNet* out, const PatchNet* in, const std::uint16_t* degree,
                              std::uint32_t in_stride, int coords) {
  for (int k = 0; k < coords; ++k)
    for (int r = 0; r <= degree[1]; ++r)
      for (int c = 0; c <= degree[0]; ++c) out->coord[k][r * (degree[0] + 1) + c] = in->coord[k][r * in_stride + c];
}

KV_WEAK int gapis_use_projected_net(const ApproxRecord* approx, int view_class, std::uint16_t status, int coords) {
  if ((approx->view_flags & 1) == 0 || view_class != VC_INSIDE || coords != 3) return 0;
  // With a distance criterion the projected net has to wait for PS_CORNERS, since the corner test
  // takes the object net.
  if (approx->constants[1] > 0.0f) return (status & PS_CORNERS) != 0;
  return approx->constants[0] > 0.0f;
}

// The object net may go once the active criteria no longer need it: distance waits for the
// corners, angle also for both direction bits. With distance alone active, PS_CORNERS is enough
// for an inside, three-coordinate patch with the view flag set.
KV_WEAK int gapis_keep_object_net(const ApproxRecord* approx, int view_class, std::uint16_t status, int coords) {
  bool distance_done = !(approx->constants[1] > 0.0f) || (status & PS_CORNERS) != 0;
  std::uint16_t angle_bits = PS_CORNERS | PS_ANGLE_U | PS_ANGLE_V;
  bool angle_done = !(approx->constants[2] > 0.0f) || (status & angle_bits) == angle_bits;
  bool drop = (approx->view_flags & 1) != 0 && distance_done && angle_done && view_class == VC_INSIDE && coords == 3;
  return drop ? 0 : 1;
}

KV_WEAK void gapis_project_patch(PatchNet* projected, const PatchNet* object, const ApproxView* view,
                                 const std::uint16_t* degree, std::uint32_t stride, int coords) {
  const float* m = view->matrix;
  double f = view->camera != nullptr ? view->camera->focal : 1.0;
  for (int r = 0; r <= degree[1]; ++r)
    for (int c = 0; c <= degree[0]; ++c) {
      std::uint32_t i = r * stride + c;
      double w = coords == 4 ? object->coord[3][i] : 1.0;
      double x = object->coord[0][i] / w, y = object->coord[1][i] / w, z = object->coord[2][i] / w;
      double q[4];
      for (int k = 0; k < 4; ++k) q[k] = x * m[k] + y * m[4 + k] + z * m[8 + k] + m[12 + k];
      if (q[3] != 0.0 && q[3] != 1.0)
        for (int k = 0; k < 3; ++k) q[k] /= q[3];
      // Perspective division onto the plane z = -f: with f 1, a point (2, 0, -4) lands at x 0.5
      // and z -1.
      projected->coord[0][i] = -f * q[0] / q[2];
      projected->coord[1][i] = -f * q[1] / q[2];
      projected->coord[2][i] = -f;
      // The weights were divided out above, so the projected net carries 1.
      if (coords == 4) projected->coord[3][i] = 1.0;
    }
}

KV_WEAK int gapis_test_distance_rows(const PatchNet*, const PatchNet*, int, int, int, std::uint32_t, std::uint32_t,
                                     const ApproxView*, const ApproxRecord*, int) {
  not_built("distance");
  return 1;
}

KV_WEAK int gapis_test_angle_rows(const PatchNet*, int, int, int, std::uint32_t, std::uint32_t, double) {
  not_built("angle");
  return 1;
}

KV_WEAK std::uint16_t gapis_test_length_rows(const PatchNet*, const PatchNet*, const PatchTest*, int direction,
                                             std::uint16_t status, std::int32_t* stop, int) {
  not_built("length");
  // The bit is added just for a direction that still stops; stop itself stays as the caller set
  // it.
  if (stop[direction] != 1) return status;
  return static_cast<std::uint16_t>(status | (direction == 0 ? PS_LENGTH_U : PS_LENGTH_V));
}

KV_WEAK std::uint16_t gapis_test_patch_corners(const PatchNet*, const PatchTest*, const double*,
                                               std::uint16_t status, int) {
  not_built("corners");
  return static_cast<std::uint16_t>(status | PS_CORNERS);
}

KV_WEAK int gapis_test_projected_diagonal(const PatchNet*, const PatchNet*, const PatchTest*, std::int32_t*) {
  not_built("diagonal");
  return 1;
}

KV_WEAK void gapis_new_net_buffer(double** first, double** current, std::uint32_t* fill) {
  *first = *current = new_block();
  *fill = 0;
}

KV_WEAK double* gapis_reserve_net(double** current, std::uint32_t* fill, const std::uint16_t* degree) {
  std::uint32_t size = net_points(degree);
  // The tail of a full block is skipped, so a reservation never straddles two blocks. At 16 points
  // each, 513 fit and the 514th moves on. A following block that already exists is reused, so a
  // caller may step back to an earlier block and fill.
  if (*fill + size > kNetBlockDoubles) {
    if (next_block(*current) == nullptr) next_block(*current) = new_block();
    *current = next_block(*current);
    *fill = 0;
  }
  double* room = *current + 1 + *fill;
  *fill += size;
  return room;
}

KV_WEAK void gapis_free_block_chain(double* first) {
  while (first != nullptr) {
    // The link has to be read before the block holding it is released.
    double* next = next_block(first);
    zt_mem_int_release("", 0, first);
    first = next;
  }
}

KV_WEAK void gapis_init_net_test(PatchTest* test, const ApproxView* view, const std::uint16_t* degree,
                                 std::uint32_t stride, int coords, const ApproxRecord* approx) {
  // The view and approximation are kept as pointers and must outlive the test; the range is not
  // set here.
  test->view = view;
  test->degree[0] = degree[0];
  test->degree[1] = degree[1];
  test->row_stride = stride;
  test->coords = static_cast<std::uint16_t>(coords);
  test->approx = approx;
}
