// Control nets of the patch subdivision: halving by de Casteljau, compact
// copies, the choice between the object net and its projection into the
// view, the projection itself and the record the refinement tests read.
#include <cassert>

#include "gap/gapis.h"
#include "gap/gapzt.h"
#include "gap/geoev.h"
#include "scene/scngeom.h"

namespace {

bool view_dependent(const ApproxRecord* approx) { return (approx->view_flags & 1) != 0; }

// Index of point i of line l of a net whose lines run along `direction`.
std::uint32_t along(int direction, std::uint32_t stride, int line, int i) {
  return direction == 0 ? line * stride + i : i * stride + line;
}

}  // namespace

void gapis_split_patch(const PatchNet* in, int coords, const std::uint16_t* degree, int direction,
                       std::uint32_t in_stride, std::uint32_t out_stride, PatchNet* lower, PatchNet* upper) {
  const int n = degree[direction], lines = degree[1 - direction] + 1;
  assert(n <= kGeoevMaxDegree && lines <= kGeoevMaxDegree + 1);
  // All lines step through the midpoint levels together, point i of line l
  // at p[i][l]: a level's averages are independent of each other, so the
  // halving of every node of a patch tree runs without waiting on its own
  // stores.
  double p[kGeoevMaxDegree + 1][kGeoevMaxDegree + 1];
  for (int k = 0; k < coords; ++k) {
    for (int i = 0; i <= n; ++i)
      for (int l = 0; l < lines; ++l) p[i][l] = in->coord[k][along(direction, in_stride, l, i)];
    // Level r of the midpoint scheme gives the lower half its point r and
    // the upper half its point n - r.
    for (int r = 0; r <= n; ++r) {
      for (int l = 0; l < lines; ++l) {
        lower->coord[k][along(direction, out_stride, l, r)] = p[0][l];
        upper->coord[k][along(direction, out_stride, l, n - r)] = p[n - r][l];
      }
      for (int i = 0; i < n - r; ++i)
        for (int l = 0; l < lines; ++l) p[i][l] = 0.5 * (p[i][l] + p[i + 1][l]);
    }
  }
}

void gapis_copy_patch(PatchNet* out, const PatchNet* in, const std::uint16_t* degree, std::uint32_t in_stride,
                      int coords) {
  for (int k = 0; k < coords; ++k)
    for (int r = 0; r <= degree[1]; ++r)
      for (int c = 0; c <= degree[0]; ++c) out->coord[k][r * (degree[0] + 1) + c] = in->coord[k][r * in_stride + c];
}

int gapis_use_projected_net(const ApproxRecord* approx, int view_class, std::uint16_t status, int coords) {
  if (!view_dependent(approx) || view_class != VC_INSIDE || coords != 3) return 0;
  if (approx->constants[1] > 0.0f) return (status & PS_CORNERS) != 0;
  return approx->constants[0] > 0.0f;
}

int gapis_keep_object_net(const ApproxRecord* approx, int view_class, std::uint16_t status, int coords) {
  const bool distance_done = !(approx->constants[1] > 0.0f) || (status & PS_CORNERS) != 0;
  const std::uint16_t angle_bits = PS_CORNERS | PS_ANGLE_U | PS_ANGLE_V;
  const bool angle_done = !(approx->constants[2] > 0.0f) || (status & angle_bits) == angle_bits;
  const bool drop = view_dependent(approx) && distance_done && angle_done && view_class == VC_INSIDE && coords == 3;
  return drop ? 0 : 1;
}

void gapis_to_camera(const ApproxView* view, const double p[3], double out[3]) {
  const float* m = view->matrix;
  double q[4];
  for (int k = 0; k < 4; ++k) q[k] = p[0] * m[k] + p[1] * m[4 + k] + p[2] * m[8 + k] + m[12 + k];
  const bool divide = q[3] != 0.0 && q[3] != 1.0;
  for (int k = 0; k < 3; ++k) out[k] = divide ? q[k] / q[3] : q[k];
}

double gapis_view_tolerance(const ApproxView* view, const ApproxRecord* approx, double constant, const double p[3],
                            int view_class) {
  if (view == nullptr || view->camera == nullptr || approx->view_flags == 0) return constant;
  double q[3];
  gapis_to_camera(view, p, q);
  return geote_view_length(view, approx->view_flags, constant, q[2], view_class);
}

void gapis_project_patch(PatchNet* projected, const PatchNet* object, const ApproxView* view,
                         const std::uint16_t* degree, std::uint32_t stride, int coords) {
  // Central projection onto the plane z = -f in front of the camera.
  const double f = view->camera != nullptr ? view->camera->focal : 1.0;
  for (int r = 0; r <= degree[1]; ++r)
    for (int c = 0; c <= degree[0]; ++c) {
      const std::uint32_t i = r * stride + c;
      double p[3], q[3];
      gapis_net_point(object, coords, i, p);
      gapis_to_camera(view, p, q);
      projected->coord[0][i] = -f * q[0] / q[2];
      projected->coord[1][i] = -f * q[1] / q[2];
      projected->coord[2][i] = -f;
      if (coords == 4) projected->coord[3][i] = 1.0;
    }
}

void gapis_init_net_test(PatchTest* test, const ApproxView* view, const std::uint16_t* degree, std::uint32_t stride,
                         int coords, const ApproxRecord* approx) {
  test->view = view;
  test->degree[0] = degree[0];
  test->degree[1] = degree[1];
  test->row_stride = stride;
  test->coords = static_cast<std::uint16_t>(coords);
  test->approx = approx;
}
