// Kernel surfaces from evaluators. The fits run the kernel's procedural
// fitter over four callbacks that forward to the evaluator (or surface) and
// report whether its evaluation succeeded.
#include "kvsurffit.h"

#include <vector>

#include "kernel/bs3_surface.h"
#include "kernel/memory.h"
#include "kvacisshared.h"
#include "kvblock.h"
#include "kvcvsurf.h"
#include "kvproceedural.h"
#include "kvsurface.h"
#include "kvutils.h"

namespace {

constexpr double kLengthShare = 0.005;   // of the shorter mean flow line: the fit tolerance
constexpr double kShortLine = 200.0;     // resfits: flow lines shorter than this use resfit

position ToPosition(PzGePoint3d const& p) { return {p.x, p.y, p.z}; }
vector ToVector(PzGeVector3d const& v) { return {v.x, v.y, v.z}; }

// ---- callbacks over an evaluator ----

int EvaluatorPoint(double u, double v, void* data, position& out) {
  // Starting from the origin gives out a defined value even if the evaluation writes nothing; the
  // fitter learns of a failure from the 0 returned.
  PzGePoint3d p(0, 0, 0);
  const bool ok = static_cast<KvProceeduralSurface const*>(data)->Evaluate(u, v, p) == KvI::kSuccess;
  out = ToPosition(p);
  return ok ? 1 : 0;
}

// The fitter takes the u and v partials as separate callbacks while the evaluator yields both at
// once, so each instantiation evaluates the pair and keeps one.
template <bool AlongU>
int EvaluatorPartial(double u, double v, void* data, vector& out) {
  PzGeVector3d du(0, 0, 0), dv(0, 0, 0);
  const bool ok = static_cast<KvProceeduralSurface const*>(data)->Evaluate(u, v, du, dv) == KvI::kSuccess;
  out = ToVector(AlongU ? du : dv);
  return ok ? 1 : 0;
}

int EvaluatorTwist(double u, double v, void* data, vector& out) {
  PzGeVector3d t(0, 0, 0);
  const bool ok = static_cast<KvProceeduralSurface const*>(data)->Evaluate(u, v, t) == KvI::kSuccess;
  out = ToVector(t);
  return ok ? 1 : 0;
}

// ---- callbacks over a surface ----

int SurfacePoint(double u, double v, void* data, position& out) {
  PzGePoint3d p(0, 0, 0);
  // data has to be the KvSurface pointer that ApproximateSurface hands to the fitter, because the
  // cast back from void is unchecked.
  const bool ok = static_cast<KvSurface*>(data)->Evaluate(u, v, p) == KvI::kSuccess;
  out = ToPosition(p);
  return ok ? 1 : 0;
}

template <bool AlongU>
int SurfacePartial(double u, double v, void* data, vector& out) {
  PzGePoint3d p(0, 0, 0);
  PzGeVector3d du(0, 0, 0), dv(0, 0, 0);
  const bool ok = static_cast<KvSurface*>(data)->Evaluate(u, v, p, du, dv) == KvI::kSuccess;
  out = ToVector(AlongU ? du : dv);
  return ok ? 1 : 0;
}

int SurfaceTwist(double u, double v, void* data, vector& out) {
  PzGePoint3d p(0, 0, 0);
  PzGeVector3d du(0, 0, 0), dv(0, 0, 0), duu(0, 0, 0), dvv(0, 0, 0), duv(0, 0, 0);
  // The twist is the mixed partial, the last output of the second-order evaluation; the other
  // results are dropped.
  const bool ok = static_cast<KvSurface*>(data)->Evaluate(u, v, p, du, dv, duu, dvv, duv) == KvI::kSuccess;
  out = ToVector(duv);
  return ok ? 1 : 0;
}

// The fitted surface s (taken over) made rational, and periodic where the
// source is, through a control-vertex surface. Result: its copy, or null.
bs3_surf_def* FinishedFit(bs3_surf_def* s, KvSurface const& source) {
  KvCVSurface finished;
  if (finished.SetSheetBody(s) != KvI::kSuccess) return nullptr;
  finished.MakeRational();
  if (source.IsPeriodicInU()) finished.ChangeToPeriodicInU();
  if (source.IsPeriodicInV()) finished.ChangeToPeriodicInV();
  // finished is local, so the caller gets a copy of its surface rather than a pointer into it; out
  // stays null if no copy is made.
  bs3_surf_def* out = nullptr;
  finished.GetCopyOfAcisBS3Surface(out);
  return out;
}

// The mean length of the three flow lines at a quarter, half and three
// quarters of the other direction.
double MeanFlowLength(KvSurface& s, bool alongU, double lo, double hi) {
  double sum = 0.0;
  // For a range of 0 to 8 the lines lie at 2, 4 and 6. The positions are in the direction the
  // lines do not run along, so u flow lines are placed by v.
  for (double at : {lo + (hi - lo) * 0.25, (lo + hi) * 0.5, (3.0 * hi + lo) * 0.25}) {
    double length = 0.0;
    if (alongU)
      s.ApproxUFlowLineArcLength(at, length);
    else
      s.ApproxVFlowLineArcLength(at, length);
    sum += length;
  }
  return sum * (1.0 / 3.0);
}

}  // namespace

KvI::errCode InterpolateProceeduralSurface(KvProceeduralSurface const* s, int numU, int numV, bs3_surf_def*& out) {
  out = nullptr;
  // Two samples per direction are the least, as the spacing below divides by the count less one.
  // The product is taken in 64 bits so that it cannot overflow before it is held against the cap
  // of 16777216 points: 4096 x 4096 passes, 4097 x 4096 does not.
  if (!s || numU < 2 || numV < 2 || static_cast<long long>(numU) * numV > (1 << 24)) return KvI::kFailure;
  double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;
  // This code is what the function returns, whatever the interpolation yields, so a caller has to
  // test out for null as well.
  const KvI::errCode result = s->ParameterRange(u0, u1, v0, v1);
  KvKernelBlock(KvBlockForm::kModify, [&] {
    std::vector<double> us(numU), vs(numV);
    // Multiplying before dividing spaces the samples evenly with both ends included: 5 samples
    // over 0 to 8 give 0, 2, 4, 6 and 8.
    for (int i = 0; i < numU; ++i) us[i] = u0 + (u1 - u0) * i / (numU - 1);
    for (int j = 0; j < numV; ++j) vs[j] = v0 + (v1 - v0) * j / (numV - 1);
    std::vector<position> points(static_cast<std::size_t>(numU) * numV);
    for (int j = 0; j < numV; ++j)
      for (int i = 0; i < numU; ++i) {
        PzGePoint3d p(0, 0, 0);
        s->Evaluate(us[i], vs[j], p);
        // u runs fastest: with numU = 3, the point at i = 2, j = 1 lands at index 5.
        points[i + static_cast<std::size_t>(numU) * j] = ToPosition(p);
      }
    // Each array holds two boundaries end to end: du has the numV u partials along u0, then those
    // along u1; dv has the numU v partials along v0, then those along v1.
    std::vector<vector> du(2 * static_cast<std::size_t>(numV)), dv(2 * static_cast<std::size_t>(numU));
    PzGeVector3d a, b;
    for (int j = 0; j < numV; ++j) {
      s->Evaluate(u0, vs[j], a, b);
      du[j] = ToVector(a);
      s->Evaluate(u1, vs[j], a, b);
      du[numV + j] = ToVector(a);
    }
    for (int i = 0; i < numU; ++i) {
      s->Evaluate(us[i], v0, a, b);
      dv[i] = ToVector(b);
      s->Evaluate(us[i], v1, a, b);
      dv[numU + i] = ToVector(b);
    }
    vector twists[4];
    int k = 0;
    // The twists go in with u running fastest, as the points do: (u0, v0), (u1, v0), (u0, v1),
    // (u1, v1).
    for (double v : {v0, v1})
      for (double u : {u0, u1}) {
        PzGeVector3d t(0, 0, 0);
        s->Evaluate(u, v, t);
        twists[k++] = ToVector(t);
      }
    out = bs3_surface_interp_knots(numU, numV, points.data(), us.data(), vs.data(), du.data(), dv.data(), twists);
  });
  return result;
}

KvI::errCode ApproximateProceeduralSurface(KvProceeduralSurface const* s, double tol, bs3_surf_def*& out) {
  out = nullptr;
  if (!s) return KvI::kFailure;
  double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;
  const KvI::errCode result = s->ParameterRange(u0, u1, v0, v1);
  KvKernelBlock(KvBlockForm::kModify, [&] {
    // The callback data is a plain void pointer, so const is cast away here; the evaluator
    // callbacks put it back before they use s.
    out = bs3_surface_proc(interval(u0, u1), interval(v0, v1), EvaluatorPoint, EvaluatorPartial<true>,
                           EvaluatorPartial<false>, EvaluatorTwist,
                           const_cast<void*>(static_cast<void const*>(s)), tol);
  });
  return result;
}

KvI::errCode ApproximateSurface(KvSurface const* s, double tol, bs3_surf_def*& out) {
  // Written as a negated comparison so that an area that is not a number is refused too. The test
  // comes before out is cleared, which is why a refusal leaves the caller's pointer as it was.
  if (!s || !(s->ControlPolyArea() > 0.0)) return KvI::kFailure;
  out = nullptr;
  auto* source = const_cast<KvSurface*>(s);
  double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;
  const KvI::errCode result = source->ParameterRange(u0, u1, v0, v1);
  KvKernelBlock(KvBlockForm::kModify, [&] {
    bs3_surf_def* fitted = bs3_surface_proc(interval(u0, u1), interval(v0, v1), SurfacePoint, SurfacePartial<true>,
                                            SurfacePartial<false>, SurfaceTwist, source, tol);
    // FinishedFit takes the fitted surface over, so it must not be used or freed here afterwards.
    // When the fitter gives nothing, out keeps the null set above.
    if (fitted) out = FinishedFit(fitted, *s);
  });
  return result;
}

KvI::errCode ApproximateSurfaceByLength(KvSurface const* s, bs3_surf_def*& out) {
  if (!s) return KvI::kFailure;
  auto* source = const_cast<KvSurface*>(s);
  double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;
  // The code is dropped here because ApproximateSurface asks for the range again and returns that
  // one.
  source->ParameterRange(u0, u1, v0, v1);
  const double a = MeanFlowLength(*source, true, v0, v1);
  const double b = MeanFlowLength(*source, false, u0, u1);
  const double fit = KernelPointTolerance().equalPoint();
  double tol = 0.0;
  // The shorter of the two mean lengths sets the tolerance: a = 1000, b = 4000 and fit = 0.001
  // give 5. The two tests split on a < b, so at most one of them applies, and equal lengths use b.
  if (a < b && a > kShortLine * fit) tol = kLengthShare * a;
  if (a >= b && b > kShortLine * fit) tol = kLengthShare * b;
  // Short flow lines leave tol at 0 and end up here with fit. The two constants meet at the limit,
  // since 0.005 of 200 fits is just one fit, so the tolerance does not jump there.
  if (tol < fit) tol = fit;
  return ApproximateSurface(s, tol, out);
}
