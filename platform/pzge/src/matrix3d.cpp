/*
 * Builds and applies 4 by 4 matrices that act on column vectors: the translation sits in the
 * fourth column, and a product applies its right-hand factor first. Scaling, frame alignment and
 * rotation each combine a linear part with a translation. Points and vectors go through separate
 * operators, so that moving a shape shifts its points and leaves its directions alone.
 */
#include "pzge/matrix3d.h"

#include <cmath>

const PzGeMatrix3d PzGeMatrix3d::kIdentity;

namespace {
// The linear part whose columns are the three vectors.
PzGeMatrix3d from_columns(const PzGeVector3d& a, const PzGeVector3d& b, const PzGeVector3d& c) {
  // Only the upper 3 by 3 block is written below; the rest stays as the default constructor made
  // it.
  PzGeMatrix3d m;
  const PzGeVector3d* cols[3] = {&a, &b, &c};
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 3; ++row) m.entry[row][col] = (*cols[col])[row];
  return m;
}

// The inverse of a linear part by its adjugate; false when singular.
bool invert_linear(const PzGeMatrix3d& m, PzGeMatrix3d& out) {
  const auto& e = m.entry;
  // The cofactors of the first row serve twice: for the determinant here and as the first column
  // of the inverse.
  const double c00 = e[1][1] * e[2][2] - e[1][2] * e[2][1];
  const double c01 = e[1][2] * e[2][0] - e[1][0] * e[2][2];
  const double c02 = e[1][0] * e[2][1] - e[1][1] * e[2][0];
  const double det = e[0][0] * c00 + e[0][1] * c01 + e[0][2] * c02;
  // The limit is absolute, not relative to the entries: axes of length 1e-11 at right angles give
  // 1e-33 and count as singular. On false, out is left unwritten.
  if (std::fabs(det) <= 1e-30) return false;
  out.setToIdentity();
  auto& o = out.entry;
  o[0][0] = c00 / det;
  o[1][0] = c01 / det;
  o[2][0] = c02 / det;
  o[0][1] = (e[0][2] * e[2][1] - e[0][1] * e[2][2]) / det;
  o[1][1] = (e[0][0] * e[2][2] - e[0][2] * e[2][0]) / det;
  o[2][1] = (e[0][1] * e[2][0] - e[0][0] * e[2][1]) / det;
  o[0][2] = (e[0][1] * e[1][2] - e[0][2] * e[1][1]) / det;
  o[1][2] = (e[0][2] * e[1][0] - e[0][0] * e[1][2]) / det;
  o[2][2] = (e[0][0] * e[1][1] - e[0][1] * e[1][0]) / det;
  return true;
}
}  // namespace

PzGeMatrix3d& PzGeMatrix3d::setToIdentity() {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) entry[r][c] = r == c ? 1.0 : 0.0;
  return *this;
}

PzGeMatrix3d PzGeMatrix3d::operator*(const PzGeMatrix3d& b) const {
  PzGeMatrix3d p;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double s = 0.0;
      for (int k = 0; k < 4; ++k) s += entry[r][k] * b.entry[k][c];
      p.entry[r][c] = s;
    }
  return p;
}

// Overwrites the translation column and keeps the linear part; a translation already there is
// replaced, not added to.
PzGeMatrix3d& PzGeMatrix3d::setTranslation(const PzGeVector3d& v) {
  entry[0][3] = v.x;
  entry[1][3] = v.y;
  entry[2][3] = v.z;
  return *this;
}

PzGeMatrix3d PzGeMatrix3d::translation(const PzGeVector3d& v) {
  PzGeMatrix3d m;
  return m.setTranslation(v);
}

PzGeMatrix3d PzGeMatrix3d::scaling(double s, const PzGePoint3d& centre) {
  // p -> centre + s (p - centre)
  PzGeMatrix3d m;
  for (int i = 0; i < 3; ++i) {
    m.entry[i][i] = s;
    // Keeps the centre fixed: with s = 2 and a centre at x = 3 the entry is -3, so x = 3 maps to 6
    // - 3 = 3 and x = 5 to 7.
    m.entry[i][3] = (1.0 - s) * centre[i];
  }
  return m;
}

PzGeMatrix3d PzGeMatrix3d::alignCoordSys(const PzGePoint3d& fromOrigin, const PzGeVector3d& fromX,
                                         const PzGeVector3d& fromY, const PzGeVector3d& fromZ,
                                         const PzGePoint3d& toOrigin, const PzGeVector3d& toX,
                                         const PzGeVector3d& toY, const PzGeVector3d& toZ) {
  // M = T(toOrigin) * To * From^-1 * T(-fromOrigin)
  PzGeMatrix3d fromInverse;
  // Source axes that are linearly dependent span no frame to invert; the caller gets the identity
  // and no other sign of failure.
  if (!invert_linear(from_columns(fromX, fromY, fromZ), fromInverse)) return kIdentity;
  return translation(toOrigin.asVector()) * from_columns(toX, toY, toZ) * fromInverse *
         translation(-fromOrigin.asVector());
}

PzGeMatrix3d PzGeMatrix3d::rotation_about(double angle, const PzGeVector3d& axis, const PzGePoint3d& point) {
  const double len = axis.length();
  if (len == 0.0) return kIdentity;
  // Rodrigues' formula: R = c I + s [k]x + (1 - c) k k^T for the unit axis k.
  const PzGeVector3d k = axis / len;
  const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
  PzGeMatrix3d r;
  r.entry[0][0] = c + t * k.x * k.x;
  r.entry[0][1] = t * k.x * k.y - s * k.z;
  r.entry[0][2] = t * k.x * k.z + s * k.y;
  r.entry[1][0] = t * k.y * k.x + s * k.z;
  r.entry[1][1] = c + t * k.y * k.y;
  r.entry[1][2] = t * k.y * k.z - s * k.x;
  r.entry[2][0] = t * k.z * k.x - s * k.y;
  r.entry[2][1] = t * k.z * k.y + s * k.x;
  r.entry[2][2] = c + t * k.z * k.z;
  // Moves the point to the origin, rotates there and moves back, so that the axis passes through
  // the point.
  return translation(point.asVector()) * r * translation(-point.asVector());
}

PzGePoint3d operator*(const PzGeMatrix3d& m, const PzGePoint3d& p) {
  const auto& e = m.entry;
  double out[3];
  for (int r = 0; r < 3; ++r) out[r] = e[r][0] * p.x + e[r][1] * p.y + e[r][2] * p.z + e[r][3];
  const double w = e[3][0] * p.x + e[3][1] * p.y + e[3][2] * p.z + e[3][3];
  // An affine matrix gives w = 1 and needs no division; w = 0 is a point at infinity, whose
  // coordinates stay undivided.
  if (w != 1.0 && w != 0.0)
    for (double& v : out) v /= w;
  return {out[0], out[1], out[2]};
}

// Ignores the translation column and the bottom row, so a direction is only turned and scaled; its
// length may change.
PzGeVector3d operator*(const PzGeMatrix3d& m, const PzGeVector3d& v) {
  const auto& e = m.entry;
  return {e[0][0] * v.x + e[0][1] * v.y + e[0][2] * v.z, e[1][0] * v.x + e[1][1] * v.y + e[1][2] * v.z,
          e[2][0] * v.x + e[2][1] * v.y + e[2][2] * v.z};
}
