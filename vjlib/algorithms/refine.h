// Refinement matrices applied to control polygons and nets. A refinement
// matrix has one row per new point: the index of its first old point (as a
// double; negative: no point) and the weights of the following old points.
// The power-basis evaluation of coefficient rows is declared with Line.
#pragma once

#include "core/grid.h"

namespace vjlib {

/// The refined polygon: one row per matrix row (rows with a negative start are zero).
Line ApplyRefinementMatrix(const Line& poles, const Matrix& r);
/// Every column of net refined by r: r's rows x net's cols points.
PointMatrix ApplyRefinementMatrixToColumns(const Matrix& r, const PointMatrix& net);
/// Every row of net refined by r: net's rows x r's rows points.
PointMatrix ApplyRefinementMatrixToRows(const PointMatrix& net, const Matrix& r);

}  // namespace vjlib
