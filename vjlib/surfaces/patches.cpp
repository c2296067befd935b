// Bezier patches of a surface, iso-curve polylines, sampling patches and the
// point grids of span patches.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

#include "algorithms/box.h"
#include "algorithms/patch.h"
#include "algorithms/refine.h"
#include "core/grid.h"
#include "core/paramlist.h"
#include "core/tolerance.h"
#include "core/vector.h"
#include "entities/knotvector.h"
#include "entities/nurbscurve.h"
#include "entities/nurbssurface.h"

namespace vjlib {

Point& ScaledPoint(Point& out, const Point& p, int factor) {
  out = p;
  for (int c = 0; c < out.Dimension(); ++c) out[c] *= factor;
  return out;
}

// The Bezier-extraction refinement of knots: every distinct interior value
// raised to multiplicity ord - 1.
static Matrix BezierExtraction(const KnotVector& knots, int ord, KnotVector* extracted) {
  *extracted = KnotVector(knots.DistinctKnots(), ord);
  Matrix r;
  BuildRefinementMatrix(r, knots, *extracted, ord);
  return r;
}

QelNurbsSurfaceArrayArray QelNurbsSurface::SplitIntoBezierPatches() {
  SeparateNearKnots();
  KnotVector bu, bv;
  const Matrix ru = BezierExtraction(*knots_u, ord_u, &bu);
  const Matrix rv = BezierExtraction(*knots_v, ord_v, &bv);
  const PointMatrix net = ApplyRefinementMatrixToColumns(ru, ApplyRefinementMatrixToRows(*poles, rv));
  const int spansU = (net.rows - 1) / (ord_u - 1), spansV = (net.cols - 1) / (ord_v - 1);
  QelNurbsSurfaceArrayArray patches(spansU, 1);
  for (int i = 0; i < spansU; ++i) {
    auto* row = new QelNurbsSurfaceArray(spansV, 1);
    for (int j = 0; j < spansV; ++j) {
      auto* patch = new QelNurbsSurface(dim, ord_u, ord_v, ord_u, ord_v);
      for (int k = 0; k < ord_u; ++k)
        for (int l = 0; l < ord_v; ++l) {
          const double* from = net.At(i * (ord_u - 1) + k, j * (ord_v - 1) + l);
          std::copy(from, from + dim, patch->poles->At(k, l));
        }
      patch->knots_u->SetBezier(ord_u);
      patch->knots_v->SetBezier(ord_v);
      if (offset_kind) patch->SetOffset(offset_distance, offset_second, 0);
      row->Set(j, patch);
    }
    patches.Set(i, row);
  }
  return patches;
}

// Moves from's samples into out (out's own are freed first).
static void HandOverSamples(ParamPointList& out, ParamPointList& from) {
  if (&out == &from) return;
  out.Clear();
  out.tail = from.tail;
  from.tail = nullptr;
  from.cursor = nullptr;
}

ParamPointList& QelNurbsSurface::IsoCurvePolylines(ParamPointList& out, int flag, double t, Matrix** cache,
                                                    const VjTolerance& tol) {
  const double chord = std::max(tol.fit_tol, 1e-4);
  QelNurbsCurve iso;
  GetIsoCurve(iso, flag == 1 ? 0 : 1, 0, t);
  if (!*cache) {
    KnotVector extracted;
    *cache = new Matrix(BezierExtraction(*iso.knots, iso.ord, &extracted));
  }
  ParamPointList samples;
  iso.Polygonize(samples, chord, *cache);
  if (offset_kind) RefineIsoPolyline(flag != 1, t, chord, &samples);
  HandOverSamples(out, samples);
  return out;
}

static Point PointOn(QelNurbsSurface& s, int alongV, double fixed, double t) {
  Point p(3, 0.0);
  if (alongV) s.EvalPoint(fixed, t, p);
  else s.EvalPoint(t, fixed, p);
  return p;
}

// Distance of m from the line through p along d (d unit, or short and left as it is).
static double DistanceFromChord(const ParamPoint& p, const Vector& d, const Point& m) {
  const Vector pm(m[0] - p.x, m[1] - p.y, m[2] - p.z);
  const double along = pm.Dot(d);
  return std::sqrt(std::max(0.0, pm.Dot(pm) - along * along * (d.Dot(d) > 0.0 ? 1.0 / d.Dot(d) : 0.0)));
}

// Chords longer than tol whose parameter midpoint strays from them by more
// than tol are halved until they fit (intervals narrower than 1e-12 are
// accepted as they are, so a broken surface cannot stall the refinement).
void QelNurbsSurface::RefineIsoPolyline(int alongV, double fixed, double tol, ParamPointList* samples) {
  assert(samples);
  if (!samples->tail) return;
  samples->cursor = nullptr;
  while (ParamPoint* s = samples->Next()) *s = ParamPoint(PointOn(*this, alongV, fixed, s->t), s->t);
  samples->cursor = samples->tail->next;
  while (samples->cursor != samples->tail) {
    const ParamPoint& p = *samples->cursor->item;
    const ParamPoint& q = *samples->cursor->next->item;
    Vector d(q.x - p.x, q.y - p.y, q.z - p.z);
    const double length = d.Length();
    const double mid = (p.t + q.t) / 2.0;
    bool split = false;
    if (length > tol && q.t - p.t > 1e-12) {
      if (length > 1e-6) d.Normalize();
      const Point m = PointOn(*this, alongV, fixed, mid);
      if (DistanceFromChord(p, d, m) > tol) {
        samples->InsertOwnedAfterCursor(new ParamPoint(m, mid));
        split = true;
      }
    }
    if (!split) samples->cursor = samples->cursor->next;
  }
  samples->cursor = nullptr;
}

// Replaces out's contents by made's (made takes out's old ones to free them).
static void ReplacePatch(Patch& out, Patch& made) {
  std::swap(out.level, made.level);
  std::swap(out.shared, made.shared);
  std::swap(out.u_params, made.u_params);
  std::swap(out.v_params, made.v_params);
  std::swap(out.bounds, made.bounds);
  std::swap(out.grid, made.grid);
}

static Vector UnitRange() {
  Vector r(2, 0.0);
  r[1] = 1.0;
  return r;
}

// Merges the flattening parameters of curve's control polygon, taken as one
// Bezier polygon over [0, 1], into params.
static void MergeFlatteningParameters(const QelNurbsCurve& curve, double tol, Vector& params) {
  Line polygon(*curve.poles);
  Vector range = UnitRange();
  ParamPointList samples;
  polygon.FlattenBezier(tol, range, samples);
  params.MergeParameters(Vector(samples));
}

void QelNurbsSurface::MakeSamplingPatch(Patch& out, double tol, int flag) {
  Vector u = UnitRange(), v = UnitRange();
  const bool offsetMoves = offset_kind && std::fabs(offset_distance) > 0.001;
  for (double b : {0.0, 0.5, 1.0})
    for (int dir : {0, 1}) {
      QelNurbsCurve iso;
      GetIsoCurve(iso, dir, 0, b);
      if (offsetMoves) iso.OffsetIsoCurve(*this, dir, b, 0);
      MergeFlatteningParameters(iso, tol, dir == 0 ? u : v);
    }
  if (flag && u.Count() == 2 && ord_u > 2) u.SetUniformParameters(5);
  if (flag && v.Count() == 2 && ord_v > 2) v.SetUniformParameters(5);
  Patch made(u, v, GetBoundingBox());
  ReplacePatch(out, made);
}

// Patch p (or patch (i, j) of the surface's grid) mapped onto span (i, j).
static Patch RescaledSpanPatch(const QelNurbsSurface& s, int i, int j, const Patch* p, int* ku, int* kv) {
  const Patch* source = p ? p : s.patch_grid->Row(i)->At(j);
  assert(source);
  *ku = s.knots_u->FindNthSpan(i);
  *kv = s.knots_v->FindNthSpan(j);
  const double ur[2] = {(*s.knots_u)[*ku], (*s.knots_u)[*ku + 1]};
  const double vr[2] = {(*s.knots_v)[*kv], (*s.knots_v)[*kv + 1]};
  return source->Rescaled(ur, vr);
}

void QelNurbsSurface::GetSpanPatch(Patch& out, int i, int j, Patch* p) const {
  int ku = 0, kv = 0;
  Patch made = RescaledSpanPatch(*this, i, j, p, &ku, &kv);
  ReplacePatch(out, made);
}

void QelNurbsSurface::SpanPatchGrid(PointMatrix& out, int i, int j) { SpanPatchGrid(out, i, j, nullptr); }

// A bilinear span's corners are its poles; any other span is evaluated, as
// the poles of a higher order are not on the surface.
void QelNurbsSurface::SpanPatchGrid(PointMatrix& out, int i, int j, Patch* p) {
  int ku = 0, kv = 0;
  const Patch span = RescaledSpanPatch(*this, i, j, p, &ku, &kv);
  const Vector& us = *span.u_params;
  const Vector& vs = *span.v_params;
  const bool corners = us.Count() == 2 && vs.Count() == 2 && offset_kind == 0 && ord_u == 2 && ord_v == 2;
  PointMatrix grid(us.Count(), vs.Count(), 3);
  for (int k = 0; k < us.Count(); ++k)
    for (int l = 0; l < vs.Count(); ++l) {
      Point q(3, 0.0);
      if (corners) q = Point((*poles)(ku - 1 + k, kv - 1 + l)).ToCartesian();
      else EvalPoint(us[k], vs[l], q);
      std::copy(q.coords, q.coords + 3, grid.At(k, l));
    }
  out = std::move(grid);
}

}  // namespace vjlib
