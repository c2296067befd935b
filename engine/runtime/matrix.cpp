/*
 * Builds, multiplies, inverts and applies 4x4 transformations held as 16 floats in row order.
 * Points and vectors are rows multiplied from the left, so a product a x b applies a first and
 * then b. Inversion copies the matrix into doubles, factors it once and solves for the inverse
 * column by column. Products, transforms and inversion finish reading their input before they
 * store the result, which lets the output share storage with an input.
 */
#include "runtime/matrix.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "runtime/msg.h"

namespace {
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr float kTinyAngle = 2.4e-4f;
constexpr double kZeroPivot = 1e-10;

// At 2.4e-4 the cosine is about 1 - 2.9e-8, which rounds to 1 in a float, and the sine differs
// from the angle by about 2e-12.
void sin_cos(float angle, float* s, float* c) {
  if (std::fabs(angle) <= kTinyAngle) {
    *s = angle;
    *c = 1.0f;
  } else {
    *s = std::sin(angle);
    *c = std::cos(angle);
  }
}

bool has_zero_row(const float* m) {
  for (int i = 0; i < 4; ++i)
    if (m[4 * i] == 0 && m[4 * i + 1] == 0 && m[4 * i + 2] == 0 && m[4 * i + 3] == 0) return true;
  return false;
}

// Crout LU decomposition with partial pivoting and implicit row scaling
// (Press et al., "Numerical Recipes", ludcmp); exact zero pivots become 1e-10.
void lu_decompose(double a[4][4], int index[4]) {
  double scale[4];
  for (int i = 0; i < 4; ++i) {
    double big = 0;
    for (int j = 0; j < 4; ++j) big = std::fmax(big, std::fabs(a[i][j]));
    // Pivots are judged relative to the largest entry of their row, so a row of big numbers does
    // not win by size alone. A zero row gets 1 to avoid a division by zero.
    scale[i] = big != 0 ? 1.0 / big : 1.0;
  }
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < j; ++i) {
      double sum = a[i][j];
      for (int k = 0; k < i; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
    }
    double big = 0;
    int pivot = j;
    for (int i = j; i < 4; ++i) {
      double sum = a[i][j];
      for (int k = 0; k < j; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
      double merit = scale[i] * std::fabs(sum);
      if (merit >= big) {
        big = merit;
        pivot = i;
      }
    }
    if (pivot != j) {
      for (int k = 0; k < 4; ++k) std::swap(a[pivot][k], a[j][k]);
      scale[pivot] = scale[j];
    }
    // lu_solve needs this record to apply the same row exchanges to b.
    index[j] = pivot;
    if (a[j][j] == 0) a[j][j] = kZeroPivot;
    for (int i = j + 1; i < 4; ++i) a[i][j] /= a[j][j];
  }
}

// Solves the factored system for b (forward substitution from the first
// nonzero entry, then back substitution).
void lu_solve(const double a[4][4], const int index[4], double b[4]) {
  int first = -1;
  for (int i = 0; i < 4; ++i) {
    int p = index[i];
    double sum = b[p];
    b[p] = b[i];
    // Leading zeros of b add nothing, so the sums start at the first nonzero entry. The lower
    // factor has ones on its diagonal, so this pass does not divide.
    if (first >= 0) {
      for (int j = first; j < i; ++j) sum -= a[i][j] * b[j];
    } else if (sum != 0) {
      first = i;
    }
    b[i] = sum;
  }
  for (int i = 3; i >= 0; --i) {
    double sum = b[i];
    for (int j = i + 1; j < 4; ++j) sum -= a[i][j] * b[j];
    b[i] = sum / a[i][i];
  }
}
}  // namespace

void zt_matrix_ident(float* m) { std::memcpy(m, kIdentity, sizeof kIdentity); }

int zt_matrix_isident(const float* m) { return std::memcmp(m, kIdentity, sizeof kIdentity) == 0 ? 1 : 0; }

float zt_matrix_rot_det(const float* m) {
  return m[0] * m[5] * m[10] + m[1] * m[6] * m[8] + m[2] * m[4] * m[9] - m[9] * m[0] * m[6] - m[10] * m[1] * m[4] -
         m[2] * m[8] * m[5];
}

void zt_matrix_prod(float* r, const float* a, const float* b) {
  float product[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[4 * i + k] * b[4 * k + j];
      product[4 * i + j] = sum;
    }
  std::memcpy(r, product, sizeof product);
}

void zt_point_transform(ztVector* r, const ztVector* p, const float* m) {
  if (m == nullptr) {
    *r = *p;
    return;
  }
  float x = p->x, y = p->y, z = p->z;
  ztVector out{x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
               x * m[2] + y * m[6] + z * m[10] + m[14]};
  float w = x * m[3] + y * m[7] + z * m[11] + m[15];
  // A w of 0 is a point at infinity and cannot be divided out.
  if (w != 0 && w != 1) {
    out.x /= w;
    out.y /= w;
    out.z /= w;
  }
  *r = out;
}

void zt_vector_transform(ztVector* r, const ztVector* v, const float* m) {
  if (m == nullptr) {
    *r = *v;
    return;
  }
  float x = v->x, y = v->y, z = v->z;
  *r = {x * m[0] + y * m[4] + z * m[8], x * m[1] + y * m[5] + z * m[9], x * m[2] + y * m[6] + z * m[10]};
}

// For a pure rotation the transpose is the inverse, so this undoes zt_vector_transform.
void zt_vector_transform_T(ztVector* r, const ztVector* v, const float* m) {
  if (m == nullptr) {
    *r = *v;
    return;
  }
  float x = v->x, y = v->y, z = v->z;
  *r = {x * m[0] + y * m[1] + z * m[2], x * m[4] + y * m[5] + z * m[6], x * m[8] + y * m[9] + z * m[10]};
}

// Turns about x first, then y, then z. With just z at 90 degrees, m[1] = 1 and m[4] = -1, so (1,
// 0, 0) goes to (0, 1, 0).
void zt_matrix_rotate(float* m, float x, float y, float z) {
  float sx, cx, sy, cy, sz, cz;
  sin_cos(x, &sx, &cx);
  sin_cos(y, &sy, &cy);
  sin_cos(z, &sz, &cz);
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = cz * cy;
  m[1] = sz * cy;
  m[2] = -sy;
  m[4] = sy * sx * cz - sz * cx;
  m[5] = sy * sx * sz + cz * cx;
  m[6] = cy * sx;
  m[8] = sy * cx * cz + sz * sx;
  m[9] = sy * cx * sz - cz * sx;
  m[10] = cy * cx;
  m[15] = 1;
}

// The axis is used at the length given; the result is a pure rotation when that length is 1.
void zt_matrix_rotate_axis(float* m, const ztVector* axis, float angle) {
  float x = axis->x, y = axis->y, z = axis->z;
  std::memset(m, 0, 16 * sizeof(float));
  m[15] = 1;
  // This is the general form below with sin = angle and 1 - cos = 0, so the terms with t drop out.
  if (std::fabs(angle) < kTinyAngle) {
    m[0] = m[5] = m[10] = 1;
    m[1] = z * angle;
    m[4] = -z * angle;
    m[2] = -y * angle;
    m[8] = y * angle;
    m[6] = x * angle;
    m[9] = -x * angle;
    return;
  }
  float s = std::sin(angle), c = std::cos(angle), t = 1 - c;
  m[0] = t * x * x + c;
  m[1] = t * x * y + s * z;
  m[2] = t * x * z - s * y;
  m[4] = t * y * x - s * z;
  m[5] = t * y * y + c;
  m[6] = t * y * z + s * x;
  m[8] = t * z * x + s * y;
  m[9] = t * z * y - s * x;
  m[10] = t * z * z + c;
}

int zt_matrix_invert(float* r, const float* m) {
  if (has_zero_row(m)) {
    zt_nwarning(6, "cannot invert a transformation matrix");
    return 0;
  }
  double a[4][4];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) a[i][j] = m[4 * i + j];
  int index[4];
  lu_decompose(a, index);
  float inverse[16];
  // Column k of the inverse is the solution for unit vector k, so one factorisation serves the
  // four solves.
  for (int column = 0; column < 4; ++column) {
    double b[4] = {0, 0, 0, 0};
    b[column] = 1;
    lu_solve(a, index, b);
    for (int row = 0; row < 4; ++row) inverse[4 * row + column] = static_cast<float>(b[row]);
  }
  std::memcpy(r, inverse, sizeof inverse);
  return 1;
}
