/*
 * Fills a knot vector from a plain array, replacing the knots held before and leaving the
 * tolerance as it was.
 */
#include "pzge/knots.h"

PzGeKnotVector::PzGeKnotVector(int count, const double* knots, double tolerance) : tolerance_(tolerance) {
  set(count, knots);
}

PzGeKnotVector& PzGeKnotVector::set(int count, const double* knots) {
  knots_.set_logical_length(0);
  if (!knots) return *this;  // nothing to copy from: no knots
  if (count > knots_.physical_length()) knots_.set_physical_length(count);
  for (int i = 0; i < count; ++i) knots_.append(knots[i]);
  return *this;
}
