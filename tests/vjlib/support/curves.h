// Small curve builders and evaluation for the surface-library tests.
#pragma once

#include <initializer_list>

#include "entities/nurbscurve.h"
#include "vjlib/support/values.h"

namespace vjtest {

/// The order-2 curve through the rows with the given knots.
inline vjlib::QelNurbsCurve Polyline(std::initializer_list<std::initializer_list<double>> rows,
                                     vjlib::KnotVector knots) {
  const vjlib::Line l = L(rows);
  vjlib::QelNurbsCurve c(3, 2, l.rows);
  *c.poles = l;
  *c.knots = knots;
  return c;
}

/// The Cartesian point of c at t.
inline vjlib::Point At(vjlib::QelNurbsCurve& c, double t) {
  vjlib::Point p(3, 0.0);
  c.Evaluate(t, p, nullptr, nullptr);
  return p;
}

}  // namespace vjtest
