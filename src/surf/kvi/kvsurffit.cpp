// Kernel surfaces from evaluators. The fits run the kernel's procedural
// fitter over four callbacks that forward to the evaluator (or surface) and
// report whether its evaluation succeeded.
#include "kvsurffit.h"

#include <vector>

#include "kernel/bs3_surface.h"
#include "kernel/memory.h"
#include "kvacisshared.h"
#include "kvblock.h"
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
  PzGePoint3d p(0, 0, 0);
  const bool ok = static_cast<KvProceeduralSurface const*>(data)->Evaluate(u, v, p) == KvI::kSuccess;
  out = ToPosition(p);
  return ok ? 1 : 0;
}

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
  const bool ok = static_cast<KvSurface*>(data)->Evaluate(u, v, p, du, dv, duu, dvv, duv) == KvI::kSuccess;
  out = ToVector(duv);
  return ok ? 1 : 0;
}

// s rebuilt rational in both directions with weights 1 where it had none
// (s is replaced; kept when the kernel refuses).
void MakeRationalInPlace(bs3_surf_def*& s) {
  KvBs3SurfaceData d(s);
  if (!d.ok || (d.rationalU && d.rationalV)) return;
  std::vector<double> weights(static_cast<std::size_t>(d.numU) * d.numV);
  for (std::size_t k = 0; k < weights.size(); ++k) weights[k] = d.Weight(static_cast<int>(k));
  bs3_surface rational = bs3_surface_from_ctrlpts(d.degreeU, TRUE, d.formU, d.poleU, d.numU, d.degreeV, TRUE, d.formV,
                                                  d.poleV, d.numV, d.points, weights.data(), resfit, d.numKnotsU,
                                                  d.uKnots, d.numKnotsV, d.vKnots, resabs);
  if (!rational) return;
  bs3_surface_delete(s);
  s = rational;
}

// The mean length of the three flow lines at a quarter, half and three
// quarters of the other direction.
double MeanFlowLength(KvSurface& s, bool alongU, double lo, double hi) {
  double sum = 0.0;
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
  if (!s || numU < 2 || numV < 2 || static_cast<long long>(numU) * numV > (1 << 24)) return KvI::kFailure;
  double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;
  const KvI::errCode result = s->ParameterRange(u0, u1, v0, v1);
  KvKernelBlock(KvBlockForm::kModify, [&] {
    std::vector<double> us(numU), vs(numV);
    for (int i = 0; i < numU; ++i) us[i] = u0 + (u1 - u0) * i / (numU - 1);
    for (int j = 0; j < numV; ++j) vs[j] = v0 + (v1 - v0) * j / (numV - 1);
    std::vector<position> points(static_cast<std::size_t>(numU) * numV);
    for (int j = 0; j < numV; ++j)
      for (int i = 0; i < numU; ++i) {
        PzGePoint3d p(0, 0, 0);
        s->Evaluate(us[i], vs[j], p);
        points[i + static_cast<std::size_t>(numU) * j] = ToPosition(p);
      }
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
    out = bs3_surface_proc(interval(u0, u1), interval(v0, v1), EvaluatorPoint, EvaluatorPartial<true>,
                           EvaluatorPartial<false>, EvaluatorTwist,
                           const_cast<void*>(static_cast<void const*>(s)), tol);
  });
  return result;
}

KvI::errCode ApproximateSurface(KvSurface const* s, double tol, bs3_surf_def*& out) {
  if (!s || !(s->ControlPolyArea() > 0.0)) return KvI::kFailure;
  out = nullptr;
  auto* source = const_cast<KvSurface*>(s);
  double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;
  const KvI::errCode result = source->ParameterRange(u0, u1, v0, v1);
  KvKernelBlock(KvBlockForm::kModify, [&] {
    out = bs3_surface_proc(interval(u0, u1), interval(v0, v1), SurfacePoint, SurfacePartial<true>,
                           SurfacePartial<false>, SurfaceTwist, source, tol);
    if (out) MakeRationalInPlace(out);
  });
  return result;
}

KvI::errCode ApproximateSurfaceByLength(KvSurface const* s, bs3_surf_def*& out) {
  if (!s) return KvI::kFailure;
  auto* source = const_cast<KvSurface*>(s);
  double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;
  source->ParameterRange(u0, u1, v0, v1);
  const double a = MeanFlowLength(*source, true, v0, v1);
  const double b = MeanFlowLength(*source, false, u0, u1);
  const double fit = KernelPointTolerance().equalPoint();
  double tol = 0.0;
  if (a < b && a > kShortLine * fit) tol = kLengthShare * a;
  if (a >= b && b > kShortLine * fit) tol = kLengthShare * b;
  if (tol < fit) tol = fit;
  return ApproximateSurface(s, tol, out);
}
