// Augmented lines: polylines whose points each carry a vector.
#pragma once

#include "entities/entity.h"

namespace vjlib {

class Line;
class Matrix;

/// Points with one 3-D vector per point and the "JWVECAUG" scale of the
/// vectors. shared nonzero: the rows belong to another object (never deleted
/// here; a copy takes them over).
class QelAugmentedLine : public QelEntity {
 public:
  Line* points;      ///< n rows of 3 coordinates
  Matrix* vectors;   ///< n rows of 3 columns, the vector of point i in row i
  double scale;      ///< the vectors' scale, "JWVECAUG" (0.5 by default)
  int shared = 0;    ///< ownership flag, as above

  /// n points and n vectors (values unset); scale from "JWVECAUG".
  explicit QelAugmentedLine(int n);
  /// Takes other's rows when other is shared, else deep copies.
  QelAugmentedLine(const QelAugmentedLine& other);
  QelAugmentedLine& operator=(const QelAugmentedLine&) = delete;
  /// Deletes the rows unless shared.
  ~QelAugmentedLine() override;

  /// Type code 10, as int and as short.
  int GetTypeCode() const override { return kQelAugmentedLine; }
  short GetTypeCodeShort() const override { return kQelAugmentedLine; }
  /// A heap copy.
  QelEntity* Clone() const override { return new QelAugmentedLine(*this); }
  /// 1 when the first and last points lie farther apart than tol.
  int IsOpen(double tol) override;
  /// Views of the first and the last point.
  Point FirstPoint() override;
  Point LastPoint() override;
  /// Transforms the points by m and the vectors by m's linear block.
  void Transform(const Matrix& m) override;
};

}  // namespace vjlib
