// NURBS surface: data model, ownership, construction, span selection,
// iso-curves, transforms and the data-moving operations.

#include "entities/nurbssurface.h"

#include <cmath>
#include <utility>

#include "algorithms/patch.h"
#include "core/owned.h"
#include "entities/nurbscurve.h"
#include "faces/bline.h"

namespace vjlib {

// Holds a NURBS surface's net, knots, border and one-span cache, and moves, converts and evaluates
// them. Constructors either allocate storage and fill it from curves and points, or copy an
// existing surface. The shared flag decides who frees the six heap objects: the destructor and
// TakeData release them only while it is 0. SelectSpan turns the poles around (u, v) into
// power-form coefficients and records that span's limits. Operations here that change poles or
// swap directions must therefore empty the cache afterwards, or the next evaluation would read
// stale coefficients.
QelNurbsSurface::QelNurbsSurface() { InitEmpty(); }

QelNurbsSurface::QelNurbsSurface(int d, int ordU, int ordV, int numU, int numV) { Allocate(d, ordU, ordV, numU, numV); }

// The span limits travel with span_patch, so the copy can evaluate in the cached span at once.
// shared and span_rebuilds are not in the list and start at 0, which makes the copy an owner even
// when src is not. A shared source must for that reason be copied only once: two copies would
// delete the same objects.
QelNurbsSurface::QelNurbsSurface(const QelNurbsSurface& src)
    : VjSurface(src),
      trim_mode(src.trim_mode),
      offset_kind(src.offset_kind),
      dim(src.dim),
      ord_u(src.ord_u),
      ord_v(src.ord_v),
      num_u(src.num_u),
      num_v(src.num_v),
      orientation(src.orientation),
      offset_distance(src.offset_distance),
      offset_second(src.offset_second),
      tolerance(src.tolerance),
      lower_u(src.lower_u),
      upper_u(src.upper_u),
      lower_v(src.lower_v),
      upper_v(src.upper_v) {
  if (src.shared) {
    // A hand-over source frees nothing, so the copy takes every object,
    // the patch grid included (it would leak otherwise).
    knots_u = src.knots_u;
    knots_v = src.knots_v;
    poles = src.poles;
    span_patch = src.span_patch;
    border = src.border;
    patch_grid = src.patch_grid;
    return;
  }
  // patch_grid is left at its null initializer in this branch; the other objects are duplicated so
  // that both surfaces can free their own.
  knots_u = CopyOf(src.knots_u);
  knots_v = CopyOf(src.knots_v);
  poles = CopyOf(src.poles);
  span_patch = CopyOf(src.span_patch);
  border = CopyOf(src.border);
}

QelNurbsSurface::~QelNurbsSurface() {
  if (!shared) DeleteData();
}

// Does not look at shared, so callers test it first. Clearing the pointers makes a repeated call
// harmless, since deleting null does nothing.
void QelNurbsSurface::DeleteData() {
  delete knots_u;
  delete knots_v;
  delete poles;
  delete span_patch;
  delete border;
  delete patch_grid;
  knots_u = knots_v = nullptr;
  poles = span_patch = nullptr;
  border = nullptr;
  patch_grid = nullptr;
}

// The patch_grid pointer is overwritten without a delete, so a grid still owned must be released
// before this call.
void QelNurbsSurface::ResetState() {
  shared = 0;
  trim_mode = 0;
  offset_kind = 0;
  orientation = 1.0;
  offset_distance = 0.0;
  offset_second = 0.0;
  tolerance = 0.025;
  patch_grid = nullptr;
  lower_u = 0.0;
  // With lower_u at 0, no u can satisfy 0 <= u <= -1, so the next SelectSpan is forced to build.
  upper_u = -1.0;
  lower_v = 0.0;
  upper_v = 0.0;
}

// Overwrites the pointers without freeing what they held, hence the need for fresh storage. Each
// knot vector has poles plus order entries: 5 poles of order 4 need 9 knots.
void QelNurbsSurface::Allocate(int d, int ordU, int ordV, int numU, int numV) {
  dim = static_cast<short>(d);
  ord_u = ordU;
  ord_v = ordV;
  num_u = numU;
  num_v = numV;
  knots_u = new KnotVector(numU + ordU);
  knots_v = new KnotVector(numV + ordV);
  poles = new PointMatrix(numU, numV, d);
  span_patch = new PointMatrix(ordU, ordV, d);
  border = new Border();
  ResetState();
}

void QelNurbsSurface::InitEmpty() {
  dim = 0;
  ord_u = ord_v = num_u = num_v = 0;
  knots_u = knots_v = nullptr;
  poles = span_patch = nullptr;
  border = new Border();
  ResetState();
}

// Needs at least as many poles as the order, since fewer leave no complete span. The pointer tests
// come before the size tests that dereference them, and a negative dim fails the first condition.
bool QelNurbsSurface::Evaluable() const {
  return dim >= 3 && ord_u > 0 && ord_v > 0 && num_u >= ord_u && num_v >= ord_v && poles && knots_u && knots_v &&
         span_patch && poles->rows == num_u && poles->cols == num_v && poles->dim == dim &&
         knots_u->count == num_u + ord_u && knots_v->count == num_v + ord_v;
}

// The poles of a curve made by the point-interpolation constructor of order
// k, mode 0, at the given knots.
static QelNurbsCurve InterpolatedAt(const Line& points, int k, KnotVector& knots) {
  return QelNurbsCurve(points, k, 0, &knots, nullptr, nullptr);
}

static void CopyTemplateKnots(const QelNurbsCurve& uCurve, const QelNurbsCurve& vCurve, KnotVector& ku,
                              KnotVector& kv) {
  ku = *uCurve.knots;
  kv = *vCurve.knots;
}

// Interpolates in v only: the points along each polyline become u poles as they stand. For each i,
// point i of all polylines forms a section, and the poles of the curve through it become net row
// i.
QelNurbsSurface::QelNurbsSurface(const LineArray& rows, const QelNurbsCurve& uCurve, const QelNurbsCurve& vCurve) {
  const int d = std::max(std::abs(uCurve.dim), std::abs(vCurve.dim));
  Allocate(d, uCurve.ord, vCurve.ord, uCurve.num, vCurve.num);
  CopyTemplateKnots(uCurve, vCurve, *knots_u, *knots_v);
  Line section(num_v, d, 0.0);
  for (int i = 0; i < num_u; ++i) {
    for (int j = 0; j < num_v; ++j) {
      const Line& row = *rows.At(j);
      // Coordinates missing from a polyline narrower than d keep the 0 that section was filled
      // with.
      for (int c = 0; c < row.dim && c < d; ++c) section.Row(j)[c] = row.Row(i)[c];
    }
    const QelNurbsCurve c = InterpolatedAt(section, ord_v, *knots_v);
    for (int j = 0; j < num_v; ++j)
      for (int k = 0; k < d; ++k) poles->At(i, j)[k] = c.poles->Row(j)[k];
  }
}

// Tensor-product interpolation in two passes: curves through the point rows in v, then curves in u
// through the j-th poles of those row curves. The second pass yields the final net.
QelNurbsSurface::QelNurbsSurface(const PointMatrix& points, const QelNurbsCurve& uCurve, const QelNurbsCurve& vCurve) {
  const int d = points.dim;
  Allocate(d, uCurve.ord, vCurve.ord, uCurve.num, vCurve.num);
  CopyTemplateKnots(uCurve, vCurve, *knots_u, *knots_v);
  // All row curves have to exist before the second pass, because each column takes one pole from
  // every one of them.
  QelNurbsCurveArray rowCurves(num_u, 10);
  for (int i = 0; i < num_u; ++i) {
    const Line row = points.Row(i);
    rowCurves.Set(i, new QelNurbsCurve(InterpolatedAt(row, ord_v, *knots_v)));
  }
  Line column(num_u, d, 0.0);
  for (int j = 0; j < num_v; ++j) {
    for (int i = 0; i < num_u; ++i)
      for (int k = 0; k < d; ++k) column.Row(i)[k] = rowCurves.At(i)->poles->Row(j)[k];
    const QelNurbsCurve c = InterpolatedAt(column, ord_u, *knots_u);
    for (int i = 0; i < num_u; ++i)
      for (int k = 0; k < d; ++k) poles->At(i, j)[k] = c.poles->Row(i)[k];
  }
}

QelNurbsSurface& QelNurbsSurface::SetOffset(double distance, double second, int add) {
  // add accumulates only the distance; the second value is always replaced. From distance 2,
  // SetOffset(1, 0, 1) gives 3 and kind 1, and a further SetOffset(-3, 0, 1) gives 0 and kind 0.
  // The span cache holds plain net coefficients, so it needs no reset.
  offset_distance = add ? offset_distance + distance : distance;
  offset_second = second;
  offset_kind = offset_second != 0.0 ? 2 : 1;
  if (offset_distance == 0.0 && offset_second == 0.0) offset_kind = 0;
  return *this;
}

void QelNurbsSurface::Transform(const Matrix& m) {
  if (!poles) return;
  PointMatrix moved = dim == 3 ? poles->ToHomogeneous().Transformed(m).ToCartesian() : poles->Transformed(m);
  *poles = moved;
  InvalidateCache();
}

void QelNurbsSurface::SelectSpan(double u, double v) {
  // The ends are inclusive, so a parameter on a shared knot stays with whichever span is already
  // cached.
  if (lower_u <= u && u <= upper_u && lower_v <= v && v <= upper_v) return;
  if (!Evaluable()) return;
  // LocateSpan supplies the index of the first pole acting on the span, used below as fu + l and
  // fv + j, and writes the new cache limits.
  const int fu = knots_u->LocateSpan(ord_u, u, &lower_u, &upper_u);
  const int fv = knots_v->LocateSpan(ord_v, v, &lower_v, &upper_v);
  Matrix mu(ord_u, ord_u, 0.0), mv(ord_v, ord_v, 0.0);
  knots_u->SpanBasisMatrix(ord_u, fu, mu, 0);
  knots_v->SpanBasisMatrix(ord_v, fv, mv, 1);
  if (span_patch->rows != ord_u || span_patch->cols != ord_v || span_patch->dim != dim)
    *span_patch = PointMatrix(ord_u, ord_v, dim);
  // patch = Mu x block x Mv, Mv already transposed: (l, j) weights pole column fv + l for power j.
  PointMatrix left(ord_u, ord_v, dim);
  // Multiplying by one matrix at a time saves work: a bicubic span needs 2 x 64 pole products
  // instead of 256 for the direct double sum.
  for (int i = 0; i < ord_u; ++i)
    for (int j = 0; j < ord_v; ++j) {
      double* out = left.At(i, j);
      for (int c = 0; c < dim; ++c) out[c] = 0.0;
      for (int l = 0; l < ord_u; ++l) {
        const double f = mu(i, l);
        if (f == 0.0) continue;
        const double* pole = poles->At(fu + l, fv + j);
        for (int c = 0; c < dim; ++c) out[c] += f * pole[c];
      }
    }
  for (int i = 0; i < ord_u; ++i)
    for (int j = 0; j < ord_v; ++j) {
      double* out = span_patch->At(i, j);
      for (int c = 0; c < dim; ++c) out[c] = 0.0;
      for (int l = 0; l < ord_v; ++l) {
        const double f = mv(l, j);
        if (f == 0.0) continue;
        const double* p = left.At(i, l);
        for (int c = 0; c < dim; ++c) out[c] += f * p[c];
      }
    }
  ++span_rebuilds;
}

// Pole (along, running) of the net, where along indexes the fixed direction:
// dir 0 fixes v (along = column), dir 1 fixes u (along = row).
static const double* NetPole(const PointMatrix& net, int dir, int along, int running) {
  return dir ? net.At(along, running) : net.At(running, along);
}

// The first span index s (knot s <= t < knot s + 1) of the fixed direction.
static int IsoSpan(const KnotVector& knots, int ord, int num, double t) {
  if (t >= 1.0) return num - 1;
  // A t on an interior knot goes to the span on its right. With order 4, 5 poles and knots 0 0 0 0
  // 0.5 1 1 1 1, t = 0.25 gives 3 and t = 0.5 gives 4. Repeated knots are stepped over, so the
  // span found is not empty.
  int s = ord - 1;
  while (s < num - 1 && t >= knots[s + 1]) ++s;
  return s;
}

// Iso-curve poles: kind 0 the position, kind 1 the derivative across the iso-line.
static QelNurbsCurve IsoCurveOf(const QelNurbsSurface& s, int dir, int kind, double t) {
  const KnotVector& fixed = dir ? *s.knots_u : *s.knots_v;
  const KnotVector& running = dir ? *s.knots_v : *s.knots_u;
  const int ord = dir ? s.ord_u : s.ord_v;
  const int num = dir ? s.num_u : s.num_v;
  const int runOrd = dir ? s.ord_v : s.ord_u;
  const int runNum = dir ? s.num_v : s.num_u;
  QelNurbsCurve c(s.dim, runOrd, runNum);
  *c.knots = running;
  const int d = s.dim;
  // Near the ends the boundary line of the net is copied unblended, which is the iso-curve there
  // when the fixed knots are clamped. Derivatives do not take this shortcut, as they need the
  // neighbouring line too.
  if (kind == 0 && (t < 1e-6 || t > 0.99999)) {
    const int along = t < 1e-6 ? 0 : num - 1;
    for (int j = 0; j < runNum; ++j)
      for (int k = 0; k < d; ++k) c.poles->Row(j)[k] = NetPole(*s.poles, dir, along, j)[k];
    return c;
  }
  const int span = IsoSpan(fixed, ord, num, t);
  const int first = span - ord + 1;
  for (int j = 0; j < runNum; ++j)
    for (int k = 0; k < d; ++k) c.poles->Row(j)[k] = 0.0;
  if (kind == 0) {
    const Vector N = fixed.BasisFunctions(ord, t, span);
    for (int j = 0; j < runNum; ++j)
      for (int l = 0; l < ord; ++l)
        for (int k = 0; k < d; ++k) c.poles->Row(j)[k] += N[l] * NetPole(*s.poles, dir, first + l, j)[k];
    return c;
  }
  // Order 1 is constant within a span, so the zeroed poles are already the derivative.
  if (ord < 2) return c;
  // The derivative blends differences of adjacent net lines with basis functions one order lower,
  // each scaled by (ord - 1) / gap. For order 4, span 4 and knots 0 0 0 0 0.5 1 1 1 1, l = 2 has
  // gap 1 - 0.5, so its factor is 6 N[2]. In a net of width 4 this differentiates the homogeneous
  // coordinates, not the Cartesian point.
  const Vector N = fixed.BasisFunctions(ord - 1, t, span);
  for (int l = 0; l + 1 < ord; ++l) {
    const double gap = fixed[span + 1 + l] - fixed[span - ord + 2 + l];
    // The gap always contains the span itself, so it vanishes only for an empty span; skipping it
    // avoids a division by zero.
    if (gap <= 0.0) continue;
    const double f = N[l] * (ord - 1) / gap;
    for (int j = 0; j < runNum; ++j) {
      const double* a = NetPole(*s.poles, dir, first + l, j);
      const double* b = NetPole(*s.poles, dir, first + l + 1, j);
      for (int k = 0; k < d; ++k) c.poles->Row(j)[k] += f * (b[k] - a[k]);
    }
  }
  return c;
}

QelNurbsCurve& QelNurbsSurface::GetIsoCurve(QelNurbsCurve& out, int dir, int kind, double t) {
  if (!Evaluable()) {
    QelNurbsCurve none;  // an empty surface has no iso-curves
    return out.TakeData(none);
  }
  QelNurbsCurve c = IsoCurveOf(*this, dir, kind == 1 ? 1 : 0, t);
  if (kind == 2) c.normal_curve = new QelNurbsCurve(IsoCurveOf(*this, dir, 1, t));
  // Without a new normal curve, the one out owns from earlier use is removed, so it is not left
  // attached to the new iso-curve.
  if (out.normal_curve && !out.shared && !c.normal_curve) {
    delete out.normal_curve;
    out.normal_curve = nullptr;
  }
  out.TakeData(c);
  return out;
}

QelNurbsSurface& QelNurbsSurface::SwapUV() {
  if (poles) poles->Transpose();
  // Transposed so that its shape still matches the exchanged orders; its contents are not reused,
  // because the limits are not exchanged and the cache is emptied below.
  if (span_patch) span_patch->Transpose();
  std::swap(knots_u, knots_v);
  std::swap(num_u, num_v);
  std::swap(ord_u, ord_v);
  DropPatchGrid();
  if (border) border->SwapUV();
  InvalidateCache();
  // Exchanging the partial derivatives reverses their cross product; the sign change keeps the
  // oriented normal and the offset on the same side.
  orientation = -orientation;
  return *this;
}

QelNurbsSurface& QelNurbsSurface::TakeData(QelNurbsSurface& other, int keepAttributes) {
  // Without this test, self-assignment would delete the very data about to be taken.
  if (this == &other) return *this;
  if (!shared) DeleteData();
  knots_u = other.knots_u;
  knots_v = other.knots_v;
  poles = other.poles;
  span_patch = other.span_patch;
  border = other.border;
  patch_grid = other.patch_grid;
  dim = other.dim;
  ord_u = other.ord_u;
  ord_v = other.ord_v;
  num_u = other.num_u;
  num_v = other.num_v;
  // Borrowed data stays borrowed: this surface then frees nothing either.
  shared = other.shared;
  if (keepAttributes == 0) {
    trim_mode = other.trim_mode;
    offset_kind = other.offset_kind;
    orientation = other.orientation;
    offset_distance = other.offset_distance;
    offset_second = other.offset_second;
    tolerance = other.tolerance;
    lower_u = lower_v = upper_v = 0.0;
  }
  InvalidateCache();
  // other keeps its pointers but no longer frees them, so they stay usable only while the objects'
  // owner lives.
  other.shared = 1;
  return *this;
}

QelNurbsSurface& QelNurbsSurface::MakeRational() {
  if (dim != 3 || !poles) return *this;
  PointMatrix net = poles->ToHomogeneous();
  *poles = net;
  // Only the shape matters here, since the cache is emptied below. dim must change together with
  // the net, or Evaluable would reject the surface.
  if (span_patch) *span_patch = PointMatrix(ord_u, ord_v, 4);
  dim = 4;
  InvalidateCache();
  return *this;
}

Box QelNurbsSurface::GetBoundingBox() const {
  Point minimum(3, 0.0), maximum(3, 0.0);
  // An empty net leaves both corners at the origin, giving a zero-size box before any offset
  // growth.
  if (poles && poles->rows > 0 && poles->cols > 0) poles->Bounds(minimum, maximum);
  if (offset_kind > 0) {
    const double g = std::fabs(offset_distance + offset_second);
    for (int k = 0; k < 3; ++k) {
      minimum[k] -= g;
      maximum[k] += g;
    }
  }
  return Box(minimum, maximum);
}

}  // namespace vjlib
