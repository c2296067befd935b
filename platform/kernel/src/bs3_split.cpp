// 3-D B-spline curves: splitting, cutting, joining and making curves
// compatible.
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>

#include <algorithm>
#include <cmath>
#include <memory>

#include "kernel/bs3_curve.h"
#include "kernel/memory.h"
#include "kernel_geom.h"
#include "kernel_hooks.h"

using namespace kernel_geom;

namespace {

using CurveHolder = std::unique_ptr<bs3_curve_def>;

// A new curve of geometry with marks set from its ends.
bs3_curve with_end_marks(Handle(Geom_BSplineCurve) const& geometry, bool rational) {
  CurveHolder c(wrap(geometry, rational, false, false));
  set_marks_from_ends(c.get());
  return c.release();
}

// Cuts are placed with the knot tolerance, the one threshold that decides
// whether a parameter is at an end or at a knot.
Handle(Geom_BSplineCurve) segment_copy(Geom_BSplineCurve const& g, double lo, double hi) {
  Handle(Geom_BSplineCurve) copy = clamped_copy(g);
  if (lo > g.FirstParameter() || hi < g.LastParameter()) copy->Segment(lo, hi, bs3_curve_knottol());
  return copy;
}

Handle(Geom_BSplineCurve) reversed_copy(bs3_curve c) {
  bs3_curve_def reversed{clamped_copy(geometry(c)), c->rational, false, false};
  bs3_curve_reverse(&reversed);
  return reversed.curve;
}

// Which of the two pieces keeps its parameters and its junction point.
enum class Anchor { kFirst, kSecond };

// Concatenates first and second, whose junction control points coincide:
// the junction point is the anchor's, the other piece's knots are shifted to
// meet the anchor's, both pieces are raised to one degree and the junction
// knot gets multiplicity degree.
Handle(Geom_BSplineCurve) concatenate(Handle(Geom_BSplineCurve) first, Handle(Geom_BSplineCurve) second,
                                      bool rational, Anchor anchor) {
  const int degree = std::max(first->Degree(), second->Degree());
  first->IncreaseDegree(degree);
  second->IncreaseDegree(degree);
  SplineData a = data_of(*first, rational);
  SplineData b = data_of(*second, rational);
  const bool keepFirst = anchor == Anchor::kFirst;
  const double junction = keepFirst ? a.knots.back() : b.knots.front();
  const double shiftA = keepFirst ? 0.0 : junction - a.knots.back();
  const double shiftB = keepFirst ? junction - b.knots.front() : 0.0;
  if (rational) {
    // Scaling all weights of a piece keeps its shape; it makes the junction
    // weights agree.
    const double ratio = keepFirst ? a.weights.back() / b.weights.front() : b.weights.front() / a.weights.back();
    for (double& w : keepFirst ? b.weights : a.weights) w *= ratio;
  }

  SplineData joined;
  joined.degree = degree;
  joined.poles.assign(a.poles.begin(), a.poles.end() - 1);
  joined.poles.push_back(keepFirst ? a.poles.back() : b.poles.front());
  joined.poles.insert(joined.poles.end(), b.poles.begin() + 1, b.poles.end());
  if (rational) {
    joined.weights.assign(a.weights.begin(), a.weights.end() - 1);
    joined.weights.insert(joined.weights.end(), b.weights.begin(), b.weights.end());
  }
  for (size_t i = 0; i + 1 < a.knots.size(); ++i) {
    joined.knots.push_back(a.knots[i] + shiftA);
    joined.mults.push_back(a.mults[i]);
  }
  joined.knots.push_back(junction);
  joined.mults.push_back(degree);
  for (size_t i = 1; i < b.knots.size(); ++i) {
    joined.knots.push_back(b.knots[i] + shiftB);
    joined.mults.push_back(b.mults[i]);
  }
  return build(joined);
}

// Consumes a and b into the joined curve, or leaves both when it cannot be
// built.
bs3_curve join_consuming(bs3_curve a, bs3_curve b, Handle(Geom_BSplineCurve) const& first,
                         Handle(Geom_BSplineCurve) const& second, Anchor anchor) {
  const bool rational = a->rational || b->rational;
  bs3_curve joined = nullptr;
  try {
    joined = with_end_marks(concatenate(first, second, rational, anchor), rational);
  } catch (Standard_Failure const&) {
    return nullptr;
  }
  bs3_curve_delete(a);
  bs3_curve_delete(b);
  return joined;
}

bool coincide(gp_Pnt const& p, gp_Pnt const& q) { return p.Distance(q) < fit_tol(); }

}  // namespace

bs3_curve bs3_curve_split(bs3_curve& c, double t, position const&, vector const&, bs3_curve) {
  Geom_BSplineCurve const& g = geometry(c);
  if (!std::isfinite(t)) raise(KERNEL_BAD_ARGUMENT);
  const double tol = bs3_curve_knottol();
  if (t <= g.FirstParameter() + tol) return nullptr;
  if (t >= g.LastParameter() - tol) {
    bs3_curve whole = c;
    c = nullptr;
    return whole;
  }
  Handle(Geom_BSplineCurve) before, after;
  guarded([&] {
    before = segment_copy(g, g.FirstParameter(), t);
    after = segment_copy(g, t, g.LastParameter());
  });
  bs3_curve piece = with_end_marks(before, c->rational);
  c->curve = after;
  set_marks_from_ends(c);
  return piece;
}

bs3_curve bs3_curve_subset(bs3_curve c, interval const& r, double, double& achieved, bs3_curve) {
  Geom_BSplineCurve const& g = geometry(c);
  achieved = 0.0;
  const double tol = bs3_curve_knottol();
  if (r.unset() || r.empty()) return nullptr;
  if (r.start_pt() < g.FirstParameter() - tol || r.end_pt() > g.LastParameter() + tol) return nullptr;
  const double lo = std::max(r.start_pt(), g.FirstParameter());
  const double hi = std::min(r.end_pt(), g.LastParameter());
  if (hi - lo <= tol) return nullptr;
  return with_end_marks(guarded([&] { return segment_copy(g, lo, hi); }), c->rational);
}

bs3_curve bs3_curve_join(bs3_curve a, bs3_curve b) {
  Geom_BSplineCurve const& ga = geometry(a);
  Geom_BSplineCurve const& gb = geometry(b);
  if (a == b) return nullptr;
  return guarded([&]() -> bs3_curve {
    if (!coincide(ga.EndPoint(), gb.StartPoint())) return nullptr;
    return join_consuming(a, b, clamped_copy(ga), clamped_copy(gb), Anchor::kFirst);
  });
}

bs3_curve bs3_curve_connect(bs3_curve a, bs3_curve b) {
  geometry(a);
  geometry(b);
  if (a == b) return nullptr;
  if (kernel_detail::injected_failure("bs3_curve_connect")) return nullptr;  // refused: both stay the caller's
  return guarded([&]() -> bs3_curve {
    Handle(Geom_BSplineCurve) ca = clamped_copy(*a->curve);
    Handle(Geom_BSplineCurve) cb = clamped_copy(*b->curve);
    const gp_Pnt aStart = ca->Pole(1), aEnd = ca->Pole(ca->NbPoles());
    const gp_Pnt bStart = cb->Pole(1), bEnd = cb->Pole(cb->NbPoles());
    if (coincide(aEnd, bStart)) return join_consuming(a, b, ca, cb, Anchor::kFirst);
    if (coincide(aEnd, bEnd)) return join_consuming(a, b, ca, reversed_copy(b), Anchor::kFirst);
    if (coincide(aStart, bEnd)) return join_consuming(a, b, cb, ca, Anchor::kSecond);
    if (coincide(aStart, bStart)) return join_consuming(a, b, reversed_copy(b), ca, Anchor::kSecond);
    return nullptr;
  });
}

void bs3_curve_compat(bs3_curve a, bs3_curve b) {
  Geom_BSplineCurve const& ga = geometry(a);
  geometry(b);
  if (a == b) return;
  // Both are built on copies and installed together, so that a failure
  // leaves a and b as they were.
  bs3_curve_def mapped{clamped_copy(*b->curve), b->rational, b->closed, b->periodic};
  bs3_curve_reparam(ga.FirstParameter(), ga.LastParameter(), &mapped);
  guarded([&] {
    Handle(Geom_BSplineCurve) ca = clamped_copy(ga);
    Handle(Geom_BSplineCurve) cb = mapped.curve;
    const int degree = std::max(ca->Degree(), cb->Degree());
    ca->IncreaseDegree(degree);
    cb->IncreaseDegree(degree);
    const double tol = bs3_curve_knottol();
    // Each takes the other's knots up to the larger multiplicity.
    cb->InsertKnots(ca->Knots(), ca->Multiplicities(), tol, Standard_False);
    ca->InsertKnots(cb->Knots(), cb->Multiplicities(), tol, Standard_False);
    if (ca->NbKnots() != cb->NbKnots()) raise(KERNEL_CONSTRUCTION_FAILED);
    // Knots merged within the tolerance take a's values, so that both full
    // vectors are identical.
    cb->SetKnots(ca->Knots());
    a->curve = ca;
    b->curve = cb;
  });
}
