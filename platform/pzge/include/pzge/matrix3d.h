// Host geometry library: 4 x 4 transformation matrices.
//
// entry[row][col] acts on column vectors: the upper-left 3 x 3 block is the
// linear part, column 3 the translation, row 3 (0, 0, 0, 1) for an affine
// matrix. A * B applies B first.
//
// Names the library calls: PzGeMatrix3d, translation, setTranslation,
// scaling, alignCoordSys.
// Names of this layer: entry, kIdentity, operator(), setToIdentity,
// rotation_about, the product operators.
#pragma once

#include "pzge/point3d.h"
#include "pzge/vector3d.h"

class PzGeMatrix3d {
 public:
  double entry[4][4];

  static const PzGeMatrix3d kIdentity;  ///< the identity

  /// The identity.
  PzGeMatrix3d() { setToIdentity(); }

  /// Sets the identity. Result: this matrix.
  PzGeMatrix3d& setToIdentity();
  /// Entry (row, col), 0..3 each.
  double operator()(int row, int col) const { return entry[row][col]; }
  double& operator()(int row, int col) { return entry[row][col]; }

  /// The product: (A * B) p = A (B p).
  PzGeMatrix3d operator*(const PzGeMatrix3d& b) const;
  /// this = this * b. Result: this matrix.
  PzGeMatrix3d& operator*=(const PzGeMatrix3d& b) { return *this = *this * b; }

  /// The translation part (column 3).
  PzGeVector3d translation() const { return {entry[0][3], entry[1][3], entry[2][3]}; }
  /// Sets the translation part; the linear part is kept. Result: this matrix.
  PzGeMatrix3d& setTranslation(const PzGeVector3d& v);

  /// The translation by v.
  static PzGeMatrix3d translation(const PzGeVector3d& v);
  /// The uniform scaling by s about centre.
  static PzGeMatrix3d scaling(double s, const PzGePoint3d& centre = PzGePoint3d::kOrigin);
  /// The affine map taking the frame (fromOrigin; fromX, fromY, fromZ) onto
  /// (toOrigin; toX, toY, toZ): fromOrigin + a fromX + b fromY + c fromZ goes
  /// to toOrigin + a toX + b toY + c toZ. The axes need not be unit or
  /// orthogonal; when the from-axes are linearly dependent (|det| <= 1e-30)
  /// the result is the identity.
  static PzGeMatrix3d alignCoordSys(const PzGePoint3d& fromOrigin, const PzGeVector3d& fromX,
                                    const PzGeVector3d& fromY, const PzGeVector3d& fromZ,
                                    const PzGePoint3d& toOrigin, const PzGeVector3d& toX,
                                    const PzGeVector3d& toY, const PzGeVector3d& toZ);
  /// The rotation by `angle` radians (right-handed) about the line through
  /// `point` along `axis`; a zero axis gives the identity.
  static PzGeMatrix3d rotation_about(double angle, const PzGeVector3d& axis,
                                     const PzGePoint3d& point = PzGePoint3d::kOrigin);
};

/// m p: the point transformed, translation included.
PzGePoint3d operator*(const PzGeMatrix3d& m, const PzGePoint3d& p);
/// m v: the vector transformed by the linear part.
PzGeVector3d operator*(const PzGeMatrix3d& m, const PzGeVector3d& v);
