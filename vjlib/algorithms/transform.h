// Transforms and rotations in the row-vector convention: translation,
// rotation and scaling about a point, axis alignment, rotation about an axis,
// and angles between directions.
#pragma once

#include "core/grid.h"

namespace vjlib {

/// The 4 x 4 identity with last row (t0, t1, t2, 1).
Matrix TranslationMatrix(const Vector& t);
/// The 4 x 4 form of rotation's 3 x 3 block; with a centre, x maps to (x - centre) R + centre.
Matrix RotationAboutPoint(const Point* centre, const Matrix& rotation);
/// Scaling by (sx, sy, sz) about centre.
Matrix ScalingAboutPoint(const Point& centre, const double& sx, const double& sy, const double& sz);
/// The 3 x 3 right-handed rotation by angle about axis (not normalised) through the origin.
Matrix RotationMatrix3(const Vector& axis, double angle);
/// The 4 x 4 rotation taking dir onto coordinate axis 0, 1 or 2 (second: the
/// x direction for axis 2); the identity when dir lies along the axis in either
/// sense and no second vector is given.
Matrix AlignAxisMatrix(int axis, const Vector& dir, const Vector* second);
/// p transformed by RotationAboutPoint(centre, rotation).
Point TransformPointToFrame(const Point& p, const Matrix& rotation, const Point* centre);
/// v times RotationMatrix3(axis, angle).
Vector RotateVector(const Vector& v, const Vector& axis, double angle);
/// (v . u) u with u = dir made unit when longer than 1e-6.
Vector ProjectOntoDirection(const Vector& v, Vector dir);
/// Angle from a to b about axis in [0, 2 pi), both projected onto the plane normal to axis.
double AngleAroundAxis(const Vector& a, const Vector& b, const Vector& axis);

}  // namespace vjlib
