// Small surface builders and evaluation for the surface-library tests.
#pragma once

#include <functional>
#include <vector>

#include "entities/nurbssurface.h"
#include "vjlib/support/values.h"

namespace vjtest {

/// A polynomial surface of the given orders and knots over rows x cols poles f(i, j).
inline vjlib::QelNurbsSurface Surface(int ordU, int ordV, const vjlib::KnotVector& ku, const vjlib::KnotVector& kv,
                                      int rows, int cols, const std::function<std::vector<double>(int, int)>& f) {
  vjlib::QelNurbsSurface s(3, ordU, ordV, rows, cols);
  *s.knots_u = ku;
  *s.knots_v = kv;
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      const std::vector<double> p = f(i, j);
      for (int k = 0; k < 3; ++k) s.poles->At(i, j)[k] = p[static_cast<size_t>(k)];
    }
  return s;
}

/// The bilinear surface through the four corners f(i, j), i in u, j in v.
inline vjlib::QelNurbsSurface Bilinear(const std::function<std::vector<double>(int, int)>& f) {
  return Surface(2, 2, K({0, 0, 1, 1}), K({0, 0, 1, 1}), 2, 2, f);
}

/// The Cartesian point of s at (u, v).
inline vjlib::Point Eval(vjlib::QelNurbsSurface& s, double u, double v) {
  vjlib::Point p(3, 0.0);
  s.EvalPoint(u, v, p);
  return p;
}

}  // namespace vjtest
