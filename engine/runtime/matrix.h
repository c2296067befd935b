// 4x4 single-precision transformation matrices (row-major, row vectors
// multiplied from the left: translation in m[12..14]) and 3-vectors.
#pragma once

using ztMatrix = float[16];

struct ztVector {
  float x, y, z;
};

/// Copies the identity into m.
void zt_matrix_ident(float* m);

/// 1 when the 64 bytes of m equal the identity's (-0.0 differs from 0.0).
int zt_matrix_isident(const float* m);

/// Determinant of the upper-left 3x3 block.
float zt_matrix_rot_det(const float* m);

/// r = a x b; r may be a or b.
void zt_matrix_prod(float* r, const float* a, const float* b);

/// r = p transformed by m (null copies), divided by w unless w is 0 or 1; r may be p.
void zt_point_transform(ztVector* r, const ztVector* p, const float* m);

/// r = v times the upper-left 3x3 block of m (null copies); r may be v.
void zt_vector_transform(ztVector* r, const ztVector* v, const float* m);

/// As zt_vector_transform with the transposed 3x3 block.
void zt_vector_transform_T(ztVector* r, const ztVector* v, const float* m);

/// m = rotation by the angles x, y, z (radians); tiny angles use sin = angle, cos = 1.
void zt_matrix_rotate(float* m, float x, float y, float z);

/// m = rotation by `angle` about the (unnormalised) axis.
void zt_matrix_rotate_axis(float* m, const ztVector* axis, float angle);

/// r = inverse of m (r may be m). Result: 1; 0 with warning 6 "cannot invert
/// a transformation matrix" and r unchanged when m has a row of zeros. Other
/// singular matrices give 1 and very large entries.
int zt_matrix_invert(float* r, const float* m);
