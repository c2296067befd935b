#include <algorithm>

#include "gap/gapzt.h"

namespace {
// Row-vector product p · M of the 3 × 3 part.
void times_linear(const float p[3], const float* m, float out[3]) {
  for (int c = 0; c < 3; ++c) out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c];
}

void times_point(const float p[3], const float* m, float out[3]) {
  float w = p[0] * m[3] + p[1] * m[7] + p[2] * m[11] + m[15];
  times_linear(p, m, out);
  for (int c = 0; c < 3; ++c) out[c] += m[12 + c];
  if (w != 0 && w != 1)
    for (int c = 0; c < 3; ++c) out[c] /= w;
}
}  // namespace

void gapzt_box_add_point(Box6* box, const float p[3], bool* empty) {
  if (*empty) {
    for (int c = 0; c < 3; ++c) box->min[c] = box->max[c] = p[c];
    *empty = false;
    return;
  }
  for (int c = 0; c < 3; ++c) {
    if (p[c] < box->min[c]) {
      box->min[c] = p[c];
    } else if (p[c] > box->max[c]) {
      box->max[c] = p[c];
    }
  }
}

void gapzt_box_union(Box6* out, const Box6* a, const Box6* b) {
  Box6 r;
  for (int c = 0; c < 3; ++c) {
    r.min[c] = std::min(a->min[c], b->min[c]);
    r.max[c] = std::max(a->max[c], b->max[c]);
  }
  *out = r;
}

void gapzt_box_corners(float out[8][3], const Box6* box, const float* matrix, int as_vectors) {
  // Corner k takes the maximum in x, y, z where these bits say so.
  static const int kCorner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                    {1, 1, 1}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1}};
  for (int k = 0; k < 8; ++k) {
    float p[3];
    for (int c = 0; c < 3; ++c) p[c] = kCorner[k][c] ? box->max[c] : box->min[c];
    if (matrix == nullptr) {
      std::copy(p, p + 3, out[k]);
    } else if (as_vectors) {
      times_linear(p, matrix, out[k]);
    } else {
      times_point(p, matrix, out[k]);
    }
  }
}

void gapzt_transform_box(Box6* out, const Box6* box, const float* matrix, int as_vectors) {
  float corners[8][3];
  gapzt_box_corners(corners, box, matrix, as_vectors);
  bool empty = true;
  for (const float* corner : corners) gapzt_box_add_point(out, corner, &empty);
}

void gapzt_points_box(std::uint32_t count, const double* x, const double* y, const double* z, const double* w,
                      int rational, Box6* out, const float* matrix) {
  bool empty = true;
  for (std::uint32_t i = 0; i < count; ++i) {
    double d[3] = {x[i], y[i], z[i]};
    if (rational)
      for (double& c : d) c /= w[i];
    float p[3] = {static_cast<float>(d[0]), static_cast<float>(d[1]), static_cast<float>(d[2])};
    if (matrix != nullptr) {
      float q[3];
      times_linear(p, matrix, q);
      std::copy(q, q + 3, p);
    }
    gapzt_box_add_point(out, p, &empty);
  }
  if (empty) *out = Box6{};
}
