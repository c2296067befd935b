#include "kvutils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "kernel/bs2_curve.h"
#include "kernel/memory.h"
#include "kvblock.h"
#include "kvcurve.h"

namespace {

constexpr double kThird = 0.3333333333333333;
constexpr double kPlanarSnap = 0.01;       // |normal component| within this of 1 snaps to an axis
constexpr double kPlanarDistance = 5e-4;   // points farther from the plane keep the set unflattened
constexpr double kShortChordShare = 0.004; // a separation gap is at most this share of the polygon
constexpr double kKnotSpreadFactor = 10000.0;
constexpr double kCoincidentReference = 1e-10;
// The angle sum of the law-of-sines triangle is taken against this value of
// pi; its error (about 9e-11) bounds the sine of a parallel pair, so a sine
// below kParallelSine means the lines do not meet.
constexpr double kTrianglePi = 3.1415926535;
constexpr double kParallelSine = 1e-9;
constexpr double kRelativeShear = 1e-9;

// Frees a kernel array when it leaves scope.
struct KernelArray {
  void* p;
  ~KernelArray() { acis_discard(p); }
};

}  // namespace

// ---- values ------------------------------------------------------------------

int MatrixToTransf(PzGeMatrix3d const& m, transf& out) {
  KvKernelBlock(KvBlockForm::kModify, [&] {
    // Kernel rows are the host's columns: the kernel multiplies row vectors.
    const vector c0(m(0, 0), m(1, 0), m(2, 0));
    const vector c1(m(0, 1), m(1, 1), m(2, 1));
    const vector c2(m(0, 2), m(1, 2), m(2, 2));
    const matrix affine(c0, c1, c2);
    const vector translation(m(0, 3), m(1, 3), m(2, 3));
    const logical reflection = (c0 % (c1 * c2)) < 0.0 ? TRUE : FALSE;  // the determinant
    const double l0 = c0.len(), l1 = c1.len(), l2 = c2.len();
    const double scale = std::max({l0, l1, l2});
    const double tol = kRelativeShear * scale * scale;
    const bool orthogonal = std::fabs(c0 % c1) <= tol && std::fabs(c0 % c2) <= tol && std::fabs(c1 % c2) <= tol;
    const bool equalLengths = std::fabs(l0 - l1) <= kRelativeShear * scale && std::fabs(l0 - l2) <= kRelativeShear * scale;
    const logical shear = (orthogonal && equalLengths) ? FALSE : TRUE;
    out = restore_transf(affine, translation, m(3, 3), TRUE, reflection, shear);
  });
  return 0;
}

void MakeKnotVector(int degree, int numCVs, int& numKnots, double*& knots) {
  numKnots = 0;
  knots = nullptr;
  // Fewer points than the order would index before the array, and a knot
  // count beyond an int cannot be held.
  if (degree < 0 || numCVs <= degree || numCVs > std::numeric_limits<int>::max() - degree - 1) return;
  numKnots = numCVs + degree + 1;
  knots = static_cast<double*>(acis_allocate(sizeof(double) * static_cast<std::size_t>(numKnots), __FILE__, __LINE__));
  for (int i = 0; i <= degree; ++i) {
    knots[i] = 0.0;
    knots[numKnots - 1 - i] = 1.0;
  }
  const int spans = numCVs - degree;
  const double step = 1.0 / spans;
  for (int j = 1; j < spans; ++j) knots[degree + j] = j * step;
}

KvBs3Data::KvBs3Data(bs3_curve curve) : closed(bs3_curve_closed(curve)), periodic(bs3_curve_periodic(curve)) {
  bs3_curve_to_array(curve, dim, degree, rational, numPoints, points, weights, numKnots, knots);
}

KvBs3Data::~KvBs3Data() {
  acis_discard(points);
  acis_discard(weights);
  acis_discard(knots);
}

void KvBs3Data::EnsureWeights() {
  if (weights) return;
  weights = static_cast<double*>(acis_allocate(sizeof(double) * static_cast<std::size_t>(numPoints), __FILE__, __LINE__));
  std::fill(weights, weights + numPoints, 1.0);
}

int MakeBs3CurveRational(bs3_curve_def*& curve) {
  const double pointTol = resfit;
  const double knotTol = bs3_curve_knottol();
  KvKernelBlock(KvBlockForm::kModify, [&] {
    if (bs3_curve_rational(curve)) return;
    const logical closed = bs3_curve_closed(curve);
    const logical periodic = bs3_curve_periodic(curve);
    KvBs3Data data(curve);
    data.EnsureWeights();
    bs3_curve rebuilt = bs3_curve_from_ctrlpts(data.degree, TRUE, closed, periodic, data.numPoints, data.points,
                                               data.weights, pointTol, data.numKnots, data.knots, knotTol, data.dim);
    if (!rebuilt) return;  // the caller keeps its curve
    bs3_curve_delete(curve);
    curve = rebuilt;
  });
  return 0;
}

int MakeCubicLineCurve(PzGePoint3d const& start, PzGePoint3d const& end, bs3_curve_def*& out) {
  KvKernelBlock(KvBlockForm::kModify, [&] {
    position points[4];
    points[0] = KvKernelPosition(start);
    points[1] = position((2.0 * start.x + end.x) * kThird, (2.0 * start.y + end.y) * kThird,
                         (2.0 * start.z + end.z) * kThird);
    points[2] = position((2.0 * end.x + start.x) * kThird, (2.0 * end.y + start.y) * kThird,
                         (2.0 * end.z + start.z) * kThird);
    points[3] = KvKernelPosition(end);
    const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    out = bs3_curve_from_ctrlpts(3, FALSE, FALSE, FALSE, 4, points, nullptr, resfit, 8, knots, resabs, 3);
  });
  return 0;
}

// ---- clean-up -------------------------------------------------------------------

double RoundToFourDecimals(double x) {
  // Beyond 2^52 / 10^4 a double has no digit left below the fourth decimal
  // (and scaling could overflow): such a value is its own rounding.
  constexpr double kNothingToRound = 4503599627370496.0 / 10000.0;
  if (!(std::fabs(x) < kNothingToRound)) return x;
  const double scaled = x * 10000.0;
  double t = std::trunc(scaled);
  if (scaled - t >= 0.5) t += 1.0;
  return t * 0.0001;
}

namespace {

// The plane the points are snapped onto: a coordinate plane (axis 0..2, root
// coordinate `level`) or the plane through `root` with unit `normal`.
struct SnapPlane {
  int axis = -1;
  double level = 0.0;
  position root;
  unit_vector normal;

  position Foot(position const& p) const {
    if (axis >= 0) {
      position q = p;
      q.set_coordinate(axis, level);
      return q;
    }
    return p - ((p - root) % normal) * normal;
  }
  double Distance(position const& p) const { return (p - Foot(p)).len(); }
};

SnapPlane FitPlane(int n, position const* pts) {
  vector sum;
  for (int i = 0; i < n; ++i) sum = sum + (pts[i] - position());
  const position centroid = position() + sum * (1.0 / n);
  vector previous = pts[1] - pts[0];
  vector normalSum;
  for (int j = 2; j < n; ++j) {
    const vector chord = pts[j] - pts[j - 1];
    normalSum = normalSum + previous * chord;
    if (!is_zero(chord)) previous = chord;
  }
  const unit_vector normal = normalise(normalSum);
  SnapPlane plane;
  for (int axis = 0; axis < 3; ++axis) {
    if (std::fabs(std::fabs(normal.component(axis)) - 1.0) < kPlanarSnap) {
      plane.axis = axis;
      plane.level = RoundToFourDecimals(centroid.coordinate(axis));
      return plane;
    }
  }
  plane.root = centroid;
  plane.normal = normal;
  return plane;
}

}  // namespace

int FlattenNearPlanarPoints(int n, position* pts) {
  if (n <= 2) return 0;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    const SnapPlane plane = FitPlane(n, pts);
    double distance = 0.0;
    // Written as tests for being near, so that a distance that is not a
    // number (a point that is not finite) keeps every point where it is.
    for (int i = 0; i < n; ++i) {
      distance = plane.Distance(pts[i]);
      if (!(distance <= kPlanarDistance)) break;
    }
    if (!(distance < kPlanarDistance)) return;
    for (int i = 0; i < n; ++i) pts[i] = plane.Foot(pts[i]);
  });
  return 0;
}

namespace {

// Writes points back into curve as its control points, each with the weight
// the curve holds (1.0 when not rational).
void WriteControlPoints(bs3_curve curve, KvBs3Data const& data, position const* points) {
  for (int i = 0; i < data.numPoints; ++i)
    bs3_curve_set_ctrlpt(curve, i, points[i], data.weights ? data.weights[i] : 1.0);
}

}  // namespace

int FlattenNearPlanarCurve(bs3_curve_def*& curve) {
  KvKernelBlock(KvBlockForm::kModify, [&] {
    KvBs3Data data(curve);
    FlattenNearPlanarPoints(data.numPoints, data.points);
    WriteControlPoints(curve, data, data.points);
  });
  return 0;
}

int FlattenNearPlanarCurvePair(bs3_curve_def*& a, bs3_curve_def*& b) {
  KvKernelBlock(KvBlockForm::kModify, [&] {
    KvBs3Data first(a), second(b);
    std::vector<position> joined(first.points, first.points + first.numPoints);
    joined.insert(joined.end(), second.points, second.points + second.numPoints);
    FlattenNearPlanarPoints(static_cast<int>(joined.size()), joined.data());
    WriteControlPoints(a, first, joined.data());
    WriteControlPoints(b, second, joined.data() + first.numPoints);
  });
  return 0;
}

int MakeCurvesCoplanar(KvCurve* c1, KvCurve* c2) {
  if (!c1 || !c2) return 0;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    bs3_curve a = nullptr, b = nullptr;
    c1->GetCopyOfBs3Curve(a);
    c2->GetCopyOfBs3Curve(b);
    struct Copies {
      bs3_curve& a;
      bs3_curve& b;
      ~Copies() {
        bs3_curve_delete(a);
        bs3_curve_delete(b);
      }
    } copies{a, b};
    if (!a || !b) return;
    FlattenNearPlanarCurvePair(a, b);
    c1->SetFromBs3Curve(a, true);
    c2->SetFromBs3Curve(b, true);
  });
  return 0;
}

namespace {

// Moves the run pts[first .. last] of equal points apart along dir in steps
// of 2 gap: anchored at the start for a run at the start, at the end for a
// run at the end, else centred on the run's point.
void SpreadRun(int n, position* pts, int first, int last, double gap) {
  const int v = last - first;
  const position origin = pts[first];
  vector dir;
  if (first > 0) dir = dir + (pts[first] - pts[first - 1]);
  if (last < n - 1) dir = dir + (pts[last + 1] - pts[last]);
  PzGeVector3d direction = KvHostVector(dir * 0.5);
  direction.normalize();
  double s = -v * gap, e = v * gap;
  if (first == 0) {
    s = 0.0;
    e = 2.0 * v * gap;
  } else if (last == n - 1) {
    s = -2.0 * v * gap;
    e = 0.0;
  }
  for (int l = 0; l <= v; ++l) {
    const double offset = s + (e - s) * l / v;
    pts[first + l] = origin + vector(direction.x, direction.y, direction.z) * offset;
  }
}

}  // namespace

int SeparateCoincidentPoints(int n, position* pts, double gap) {
  int moved = 0;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    // A point that is not finite gives no direction to spread along: the
    // points beside it would all become NaN.
    for (int i = 0; i < n; ++i)
      if (!std::isfinite(pts[i].x()) || !std::isfinite(pts[i].y()) || !std::isfinite(pts[i].z())) return;
    double length = 0.0;
    for (int i = 1; i < n; ++i) length += (pts[i] - pts[i - 1]).len();
    const double g = std::min(gap, kShortChordShare * length);
    const PzGeTol tol(g, g);
    auto equal = [&](int a, int b) { return KvHostPoint(pts[a]).isEqualTo(KvHostPoint(pts[b]), tol); };
    for (int j = 1; j < n; ++j) {
      if (!equal(j - 1, j)) continue;
      int k = j;
      while (k < n - 1 && equal(k + 1, j - 1)) ++k;
      SpreadRun(n, pts, j - 1, k, g);
      moved = 1;
      j = k;
    }
  });
  return moved;
}

void RegularizeBs3Curve(bs3_curve_def*& curve, double gap) {
  const double pointTol = resfit;
  const double knotTol = bs3_curve_knottol();
  KvKernelBlock(KvBlockForm::kModify, [&] {
    KvBs3Data data(curve);
    double* k = data.knots;
    const int p = data.degree, nk = data.numKnots;
    const double spacing = knotTol * (k[nk - 1] - k[0]) * kKnotSpreadFactor;
    bool changed = false;
    for (int i = p + 1; i <= nk - p - 1; ++i) {
      if (k[i] - k[i - 1] < spacing) {
        k[i] = k[i - 1] + spacing;
        changed = true;
      }
    }
    for (int i = nk - p - 1; i < nk; ++i) k[i] = k[nk - p - 1];
    if (SeparateCoincidentPoints(data.numPoints, data.points, gap)) changed = true;
    if (!changed) return;
    bs3_curve rebuilt =
        bs3_curve_from_ctrlpts(data.degree, data.rational, bs3_curve_closed(curve), bs3_curve_periodic(curve),
                               data.numPoints, data.points, data.weights, pointTol, nk, k, knotTol, data.dim);
    if (!rebuilt) return;  // the caller keeps its curve
    bs3_curve_delete(curve);
    curve = rebuilt;
  });
}

void RegularizeBs2Curve(bs2_curve_def*& curve, double gap) {
  KvKernelBlock(KvBlockForm::kModify, [&] {
    bs3_curve image = bs2_curve_to_bs3_curve(curve);
    bs3_curve const before = image;
    RegularizeBs3Curve(image, gap);
    if (image == before) {  // nothing changed, or the rebuild failed
      bs3_curve_delete(image);
      return;
    }
    bs2_curve back = bs3_curve_to_bs2_curve(image);
    bs3_curve_delete(image);
    if (!back) return;  // the caller keeps its curve
    bs2_curve_delete(curve);
    curve = back;
  });
}

int NearlyEqual(double a, double b, double tol) {
  if (a > b) return a - b < tol ? 1 : 0;
  if (a < b) return b - a < tol ? 1 : 0;
  return 1;  // equal, or unordered (a NaN)
}

// ---- hidden control vertices ---------------------------------------------------------

int MoveInnerControlVertex(PzGePoint3d const& A, double /*wA*/, PzGePoint3d const& B, double wB,
                           PzGePoint3d const& N, double wN, PzGePoint3d const& C, double wC, PzGePoint3d& outPoint,
                           double& outWeight) {
  const double lc = (C - A).length();
  const double lb = (B - A).length();
  const double reach = lb <= lc ? lb : lc * 0.5;
  if (lc > kCoincidentReference) {
    const double share = reach / lc;
    outPoint = B + (N - C) * share;
    outWeight = wB + share * (wN - wC);
  } else {
    outPoint = B;
    outWeight = wB;
  }
  return 0;
}

namespace {

using Homogeneous = std::array<double, 4>;

Homogeneous Lift(PzGePoint3d const& p, double w) { return {w * p.x, w * p.y, w * p.z, w}; }

Homogeneous Minus(Homogeneous const& a, Homogeneous const& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]};
}

double Dot(Homogeneous const& a, Homogeneous const& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

// Divides a by its length when that exceeds tol. Result: the length.
double NormaliseAbove(Homogeneous& a, double tol) {
  const double len = std::sqrt(Dot(a, a));
  if (len > tol)
    for (double& c : a) c /= len;
  return len;
}

Homogeneous Along(Homogeneous const& from, Homogeneous const& dir, double t) {
  return {from[0] + t * dir[0], from[1] + t * dir[1], from[2] + t * dir[2], from[3] + t * dir[3]};
}

double ClampedAngle(double cosine) { return std::acos(std::clamp(cosine, -1.0, 1.0)); }

}  // namespace

int TangentLinesIntersection(PzGePoint3d const& P0, double w0, PzGePoint3d const& P1, double w1,
                             PzGePoint3d const& P2, double w2, PzGePoint3d const& P3, double w3,
                             PzGePoint3d& outPoint, double& outWeight) {
  const Homogeneous h0 = Lift(P0, w0), h1 = Lift(P1, w1), h2 = Lift(P2, w2), h3 = Lift(P3, w3);
  Homogeneous v1 = Minus(h2, h0), v2 = Minus(h1, h0), v3 = Minus(h3, h2);
  const double tol = [] {
    KvKernelLock lock;  // resabs changes only under the lock
    return resabs;
  }();
  const double base = NormaliseAbove(v1, tol);
  NormaliseAbove(v2, tol);
  NormaliseAbove(v3, tol);
  const double a0 = ClampedAngle(Dot(v2, v1));
  const double a2 = ClampedAngle(-Dot(v3, v1));
  const double sx = std::sin(kTrianglePi - a0 - a2);
  if (std::fabs(sx) < kParallelSine) return 1;
  const Homogeneous x0 = Along(h0, v2, base * std::sin(a2) / sx);
  const Homogeneous x2 = Along(h2, v3, base * std::sin(a0) / sx);
  const double weight = (x0[3] + x2[3]) * 0.5;
  const PzGePoint3d point((x0[0] / x0[3] + x2[0] / x2[3]) * 0.5, (x0[1] / x0[3] + x2[1] / x2[3]) * 0.5,
                          (x0[2] / x0[3] + x2[2] / x2[3]) * 0.5);
  if (!std::isfinite(weight) || !std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z))
    return 1;
  outPoint = point;
  outWeight = weight;
  return 0;
}

int MarkMeetingEnds(bs3_curve bs, PzGeTol const& tol) {
  const interval range = bs3_curve_range(bs);
  position p0, p1;
  vector d0, d1;
  bs3_curve_eval(range.start_pt(), bs, p0, &d0);
  bs3_curve_eval(range.end_pt(), bs, p1, &d1);
  if (!KvHostPoint(p0).isEqualTo(KvHostPoint(p1), tol)) return 0;
  bs3_curve_set_closed(bs);
  if (!KvUnitOrZero(KvHostVector(d0)).isEqualTo(KvUnitOrZero(KvHostVector(d1)), tol)) return 1;
  bs3_curve_set_periodic(bs);
  return 2;
}

// ---- control nets ----------------------------------------------------------------------

PzGeTol KernelPointTolerance() {
  KvKernelLock lock;
  return PzGeTol(resfit, resabs);
}

namespace {

// 1 when the count points from net[first] in steps of `step` all equal the
// first of them.
int Collapsed(position const* net, int first, int step, int count, PzGeTol const& tol) {
  const PzGePoint3d p0 = KvHostPoint(net[first]);
  for (int k = 1; k < count; ++k)
    if (!KvHostPoint(net[first + k * step]).isEqualTo(p0, tol)) return 0;
  return 1;
}

}  // namespace

int FindCollapsedNetEdges(int numU, int numV, position const* net, int& poleU, int& poleV) {
  poleU = poleV = 0;
  if (numU < 1 || numV < 1 || !net) return 0;
  const PzGeTol tol = KernelPointTolerance();
  poleU = Collapsed(net, 0, 1, numV, tol) + 2 * Collapsed(net, (numU - 1) * numV, 1, numV, tol);
  poleV = Collapsed(net, 0, numV, numU, tol) + 2 * Collapsed(net, numV - 1, numV, numU, tol);
  return 0;
}
