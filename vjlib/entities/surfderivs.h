// The base-surface values shared by plain and offset surface evaluation.
#pragma once

#include "entities/nurbssurface.h"

namespace vjlib {

/// Base values at one (u, v): the homogeneous point A (width dim), the
/// Cartesian point C and the Cartesian partial derivatives up to the order
/// asked for (rational quotient rules applied).
struct QelNurbsSurface::Derivs {
  double A[4] = {0, 0, 0, 0};
  double C[3] = {0, 0, 0};
  double Su[3] = {0, 0, 0}, Sv[3] = {0, 0, 0};
  double Suu[3] = {0, 0, 0}, Suv[3] = {0, 0, 0}, Svv[3] = {0, 0, 0};
};

inline void Cross3(const double* a, const double* b, double* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

inline double Dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

/// Writes three components into out (made 3 long when shorter).
inline void WriteVector3(Vector& out, const double* values) {
  if (out.Count() < 3) out = Vector(3, 0.0);
  for (int k = 0; k < 3; ++k) out[k] = values[k];
}

}  // namespace vjlib
