// Small builders and comparisons for the surface-library tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "core/grid.h"
#include "core/line.h"
#include "core/point.h"
#include "core/vector.h"
#include "entities/knotvector.h"

namespace vjtest {

// Turns literal lists into library objects and flattens such objects back into plain vectors of
// doubles, so that tests can state expected values as one list. P, V, L and K build, Values
// flattens and Near compares. Values copies the numbers out, so the result does not depend on the
// object it came from.
inline vjlib::Point P(std::initializer_list<double> c) {
  vjlib::Point p(static_cast<int>(c.size()), 0.0);
  int k = 0;
  for (double v : c) p[k++] = v;
  return p;
}

inline vjlib::Vector V(std::initializer_list<double> c) {
  vjlib::Vector v(static_cast<int>(c.size()), 0.0);
  int k = 0;
  for (double x : c) v[k++] = x;
  return v;
}

// The first row sets the width, so no later row may be longer. An empty list gives a line of no
// rows and width 0.
inline vjlib::Line L(std::initializer_list<std::initializer_list<double>> rows) {
  const int width = rows.size() ? static_cast<int>(rows.begin()->size()) : 0;
  vjlib::Line line(static_cast<int>(rows.size()), width);
  int i = 0;
  for (const auto& row : rows) {
    int k = 0;
    for (double x : row) line.Row(i)[k++] = x;
    ++i;
  }
  return line;
}

inline vjlib::KnotVector K(std::initializer_list<double> knots) {
  vjlib::KnotVector kv(static_cast<int>(knots.size()));
  int i = 0;
  for (double x : knots) kv[i++] = x;
  return kv;
}

inline std::vector<double> Values(const vjlib::Point& p) { return {p.coords, p.coords + p.Dimension()}; }
inline std::vector<double> Values(const vjlib::Vector& v) { return {v.comps, v.comps + v.Count()}; }
inline std::vector<double> Values(const vjlib::KnotVector& k) { return {k.knots, k.knots + k.count}; }
// Rows follow one another in the result. The cast comes before the product, so the multiplication
// is done in size_t rather than int.
inline std::vector<double> Values(const vjlib::Line& l) {
  return {l.data, l.data + static_cast<size_t>(l.rows) * l.dim};
}
inline std::vector<double> Values(const vjlib::PointMatrix& g) {
  return {g.data, g.data + static_cast<size_t>(g.rows) * g.cols * g.dim};
}

// Element-wise comparison within tol, with the sizes checked first.
inline ::testing::AssertionResult Near(const std::vector<double>& got, const std::vector<double>& want,
                                       double tol = 1e-12) {
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << "size " << got.size() << ", expected " << want.size();
  // The negated <= makes a NaN count as a mismatch, which a plain > would let through. A
  // difference equal to tol passes, and the first mismatch ends the search.
  for (size_t i = 0; i < got.size(); ++i)
    if (!(std::abs(got[i] - want[i]) <= tol))
      return ::testing::AssertionFailure() << "element " << i << " is " << got[i] << ", expected " << want[i];
  return ::testing::AssertionSuccess();
}

}  // namespace vjtest
