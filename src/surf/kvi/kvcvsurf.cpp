// KvCVSurface: the constructors of the control-vertex surface.
#include "kvcvsurf.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "kernel/bs3_surface.h"
#include "kernel/memory.h"
#include "kernel/spline.h"
#include "kvacisshared.h"
#include "kvblock.h"
#include "kvsurffit.h"
#include "kvutils.h"

namespace {

constexpr int kCubic = 3;

// A net of numU x numV vertices the kernel can index (three coordinates per
// vertex within an int).
bool NetFits(std::int64_t numU, std::int64_t numV) {
  // The callers pass ints, so the product is formed in 64 bits and cannot overflow before the
  // comparison. The limit is 2147483647 / 3 = 715827882 vertices, so a net of 30000 by 30000
  // (900000000 vertices) is refused.
  return numU >= 1 && numV >= 1 && numU * numV <= std::numeric_limits<std::int32_t>::max() / 3;
}

// Knot arrays of MakeKnotVector, released with the object.
struct KnotVector {
  KnotVector(int degree, int numCVs) { MakeKnotVector(degree, numCVs, count, knots); }
  // Copying is deleted because two objects holding the same array would both discard it in their
  // destructors.
  KnotVector(const KnotVector&) = delete;
  KnotVector& operator=(const KnotVector&) = delete;
  ~KnotVector() { acis_discard(knots); }
  int count = 0;
  double* knots = nullptr;
};

// ---- the edit cycle ---------------------------------------------------------------------

// A copy of a kernel surface's net and knots that an edit changes before the
// surface is rebuilt from it. Direction 0 is u (rows), 1 is v (columns).
struct EditNet {
  // The pairs are indexed by direction, so one routine serves both u and v: dir picks the edited
  // direction and 1 - dir the other. An edit has to keep the parts in step: count[0] * count[1]
  // points, as many weights or none, and count + degree + 1 knots in a direction.
  int degree[2] = {0, 0}, form[2] = {0, 0}, pole[2] = {0, 0}, count[2] = {0, 0};
  logical rational[2] = {FALSE, FALSE};
  std::vector<position> points;
  std::vector<double> weights;  // empty without weights
  std::vector<double> knots[2];

  // Entry of line `line` along dir and `cross` across it.
  std::size_t At(int dir, int line, int cross) const {
    const int i = dir == 0 ? line : cross, j = dir == 0 ? cross : line;
    return static_cast<std::size_t>(i) * count[1] + j;
  }
  double Weight(std::size_t k) const { return weights.empty() ? 1.0 : weights[k]; }
};

// Copies the data out of the kernel surface, so the net stays usable after the body it came from
// is replaced. On false, n is left as the caller passed it.
bool ReadNet(bs3_surf_def* s, EditNet& n) {
  KvBs3SurfaceData d(s);
  if (!d.ok) return false;
  n.degree[0] = d.degreeU, n.degree[1] = d.degreeV;
  n.form[0] = d.formU, n.form[1] = d.formV;
  n.pole[0] = d.poleU, n.pole[1] = d.poleV;
  n.count[0] = d.numU, n.count[1] = d.numV;
  n.rational[0] = d.rationalU, n.rational[1] = d.rationalV;
  const std::size_t size = static_cast<std::size_t>(d.numU) * d.numV;
  n.points.assign(d.points, d.points + size);
  n.weights = d.weights ? std::vector<double>(d.weights, d.weights + size) : std::vector<double>();
  n.knots[0].assign(d.uKnots, d.uKnots + d.numKnotsU);
  n.knots[1].assign(d.vKnots, d.vKnots + d.numKnotsV);
  return true;
}

// The kernel surface of the net, or null when the kernel refused.
bs3_surface BuildNet(EditNet const& n, double knotTolerance) {
  // The kernel call runs inside the block and reports through s. A call that does not complete
  // leaves s at null, which is the sign of failure the callers test.
  bs3_surface s = nullptr;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    s = bs3_surface_from_ctrlpts(n.degree[0], n.rational[0], n.form[0], n.pole[0], n.count[0], n.degree[1],
                                 n.rational[1], n.form[1], n.pole[1], n.count[1], n.points.data(),
                                 n.weights.empty() ? nullptr : n.weights.data(), resfit,
                                 static_cast<int>(n.knots[0].size()), n.knots[0].data(),
                                 static_cast<int>(n.knots[1].size()), n.knots[1].data(), knotTolerance);
  });
  return s;
}

// Rebuilds `target` from the net. Result: 0, or 1 with the body kept.
KvI::errCode Install(KvAcisSurface& target, EditNet const& n, double knotTolerance) {
  // The target's body is replaced only after the new surface exists, so a net the kernel refuses
  // costs nothing but the edit.
  bs3_surface s = BuildNet(n, knotTolerance);
  return s ? target.SetSheetBody(s) : KvI::kFailure;
}

// Drops line b along dir (its weights too whenever there are weights).
void RemoveLine(EditNet& n, int dir, int b) {
  std::vector<position> points;
  std::vector<double> weights;
  for (std::size_t k = 0; k < n.points.size(); ++k) {
    // Entry k lies in row k / count[1] and column k % count[1]. This uses the old column count, so
    // count[dir] may be lowered only after the loop; lowering it earlier would misplace entries
    // when columns are removed.
    const int line = static_cast<int>(dir == 0 ? k / n.count[1] : k % n.count[1]);
    if (line == b) continue;
    points.push_back(n.points[k]);
    if (!n.weights.empty()) weights.push_back(n.weights[k]);
  }
  n.points.swap(points);
  n.weights.swap(weights);
  --n.count[dir];
}

// Puts `line` (one point per cross index, weight 1) in front of line b.
void InsertLine(EditNet& n, int dir, int b, std::vector<position> const& line) {
  // The grown net needs indices of its own: adding a column changes the row stride, so the same
  // vertex has different entry numbers in n and grown. Lines from b on move up by one.
  EditNet grown = n;
  ++grown.count[dir];
  grown.points.assign(static_cast<std::size_t>(grown.count[0]) * grown.count[1], position());
  if (!n.weights.empty()) grown.weights.assign(grown.points.size(), 1.0);
  for (int l = 0; l < grown.count[dir]; ++l)
    for (int c = 0; c < n.count[1 - dir]; ++c) {
      const std::size_t to = grown.At(dir, l, c);
      if (l == b) {
        grown.points[to] = line[c];
        continue;
      }
      const std::size_t from = n.At(dir, l < b ? l : l - 1, c);
      grown.points[to] = n.points[from];
      if (!n.weights.empty()) grown.weights[to] = n.weights[from];
    }
  n = std::move(grown);
}

// The multiplicity of knot `index`: it and its neighbours, outwards without
// gaps, within the kernel's knot tolerance of it.
int KnotMultiplicityAt(int index, double const* knots, int count) {
  const double tol = bs3_surface_knottol();
  int m = 1;
  // Neighbours are compared with knots[index] itself and not with each other, so a chain of small
  // steps does not add up to one multiple knot.
  for (int k = index - 1; k >= 0 && std::fabs(knots[k] - knots[index]) < tol; --k) ++m;
  for (int k = index + 1; k < count && std::fabs(knots[k] - knots[index]) < tol; ++k) ++m;
  return m;
}

// New knots from old ones of degree p: p + 1 zeros, then each distinct span
// step(t(k - 1), t(k)) long, a repeated knot repeated.
template <class Step>
std::vector<double> RespacedKnots(std::vector<double> const& t, int p, Step&& step) {
  std::vector<double> out(t.size(), 0.0);
  // The step function sees the old parameters, while the sums build the new ones. For p = 2, knots
  // 0 0 0 1 1 4 4 4 and steps of 5 and 2 give 0 0 0 5 5 7 7 7: the double knot stays double and
  // the end stays clamped.
  for (std::size_t k = static_cast<std::size_t>(p) + 1; k < t.size(); ++k)
    out[k] = t[k - 1] == t[k] ? out[k - 1] : out[k - 1] + step(t[k - 1], t[k]);
  return out;
}

// Clamped uniform knots of `count` entries for degree p on [0, 1].
std::vector<double> UniformKnots(std::size_t count, int p) {
  std::vector<double> k(count, 1.0);
  // For 10 knots of degree 3 this gives 10 - 8 = 2 interior knots, at 1/3 and 2/3. The entries
  // after them keep the 1.0 they were filled with, which clamps the end.
  const int interior = static_cast<int>(count) - 2 * (p + 1);
  for (int i = 0; i <= p; ++i) k[i] = 0.0;
  for (int i = 1; i <= interior; ++i) k[p + i] = static_cast<double>(i) / (interior + 1);
  return k;
}

double Distance(PzGePoint3d const& a, PzGePoint3d const& b) { return a.distanceTo(b); }

}  // namespace

void KvCVSurface::InstallNet(int numU, int numV, position const* points, double const* weights, int degreeU,
                             int degreeV, int formU, int formV, int numKnotsU, double const* uKnots, int numKnotsV,
                             double const* vKnots, double knotTolerance, int periodicU, int periodicV) {
  // The kernel is told which net edges collapse to a point, so the pole values are worked out from
  // the points before the surface is built.
  int poleU = 0, poleV = 0;
  FindCollapsedNetEdges(numU, numV, points, poleU, poleV);
  KvKernelBlock(KvBlockForm::kModify, [&] {
    bs3_surface s = bs3_surface_from_ctrlpts(degreeU, TRUE, formU, poleU, numU, degreeV, TRUE, formV, poleV, numV,
                                             points, weights, resfit, numKnotsU, uKnots, numKnotsV, vKnots,
                                             knotTolerance);
    // A refused net leaves the surface without a new body; a constructor that called this then
    // ends without geometry. The periodic marks go on before the surface is handed to
    // SetSheetBody.
    if (!s) return;
    KvAcisShared::MarkPeriodic(s, periodicU, periodicV);
    SetSheetBody(s);
  });
}

KvCVSurface::KvCVSurface(int numU, int numV, KvControlVertex const** rows, int orderU, int orderV, int numKnotsU,
                         int numKnotsV, double const* uKnots, double const* vKnots, int periodicU, int periodicV) {
  // The flags are set before the arguments are checked, so they hold the requested form even when
  // the constructor returns without geometry.
  if (periodicU) closedU_ = periodicU_ = 1;
  if (periodicV) closedV_ = periodicV_ = 1;
  if (!rows || !uKnots || !vKnots || !NetFits(numU, numV)) return;
  std::vector<position> points;
  std::vector<double> weights;
  points.reserve(static_cast<std::size_t>(numU) * numV);
  weights.reserve(points.capacity());
  // Rows run along u and the entries of a row along v, which is the order EditNet::At expects. A
  // null row ends the constructor before anything is built.
  for (int i = 0; i < numU; ++i) {
    if (!rows[i]) return;
    for (int j = 0; j < numV; ++j) {
      points.push_back(KvKernelPosition(rows[i][j].Point()));
      weights.push_back(rows[i][j].Weight());
    }
  }
  // Both forms are passed as 0 even for a periodic surface; InstallNet marks the result periodic
  // afterwards from the two flags. The caller's knots are used as given, with the kernel's knot
  // tolerance.
  InstallNet(numU, numV, points.data(), weights.data(), orderU - 1, orderV - 1, 0, 0, numKnotsU, uKnots, numKnotsV,
             vKnots, bs3_surface_knottol(), periodicU, periodicV);
}

KvCVSurface::KvCVSurface(KvSurface const* source) {
  auto const* acis = KvAcisSurface::Cast(source);
  if (!acis) return;
  // The geometry and state of the source are taken over first. Each later early return therefore
  // leaves a usable copy of the source and not an empty surface.
  KvAcisSurface::operator=(*acis);
  const int mU = acis->HighestKnotMultiplicityInU(), mV = acis->HighestKnotMultiplicityInV();
  // An interior knot as multiple as the degree allows a crease, so such a surface is refitted
  // instead of copied. The test for more than 1 keeps degree-1 surfaces out, whose simple knots
  // already reach the degree: degree 3 with multiplicity 3 is refitted, degree 1 with multiplicity
  // 1 is not.
  const bool corner = (mU > 1 && mU >= acis->DegreeInU()) || (mV > 1 && mV >= acis->DegreeInV());
  KvBs3SurfaceGuard approximation{nullptr};
  if (corner) ApproximateSurfaceByLength(acis, approximation.surface);
  bs3_surf_def* working = corner ? approximation.surface : acis->AcisCache();
  if (!working) return;  // the source's geometry stays as copied
  KvBs3SurfaceData d(working);
  if (!d.ok) return;
  std::vector<double> weights(static_cast<std::size_t>(d.numU) * d.numV);
  // The rebuilt surface is rational in both directions, so it needs a weight for each vertex even
  // when the source had none.
  for (std::size_t k = 0; k < weights.size(); ++k) weights[k] = d.Weight(static_cast<int>(k));
  int poleU = 0, poleV = 0;
  FindCollapsedNetEdges(d.numU, d.numV, d.points, poleU, poleV);
  const int sourceClosedU = acis->IsClosedInU(), sourcePeriodicU = acis->IsPeriodicInU();
  const int sourceClosedV = acis->IsClosedInV(), sourcePeriodicV = acis->IsPeriodicInV();
  const int reverse = acis->ReverseNormal();
  KvKernelBlock(KvBlockForm::kModify, [&] {
    bs3_surface s = bs3_surface_from_ctrlpts(d.degreeU, TRUE, d.formU, poleU, d.numU, d.degreeV, TRUE, d.formV, poleV,
                                             d.numV, d.points, weights.data(), resfit, d.numKnotsU, d.uKnots,
                                             d.numKnotsV, d.vKnots, resabs);
    if (!s) return;
    if (sourceClosedU) bs3_surface_set_closed_u(s);
    if (sourcePeriodicU) bs3_surface_set_periodic_u(s);
    if (sourceClosedV) bs3_surface_set_closed_v(s);
    if (sourcePeriodicV) bs3_surface_set_periodic_v(s);
    // A flag is raised only when the kernel itself reports the rebuilt surface as periodic and
    // there are more than 3 lines in that direction. The flags of the source alone are not enough.
    if (d.numU > 3 && bs3_surface_periodic_u(s)) periodicU_ = closedU_ = 1;
    if (d.numV > 3 && bs3_surface_periodic_v(s)) periodicV_ = closedV_ = 1;
    SetSheetBody(s);
    SetReverseNormalFlag(reverse);
  });
}

KvCVSurface::KvCVSurface(KvProceeduralSurface const* evaluator, double tolerance) {
  bs3_surf_def* s = nullptr;
  ApproximateProceeduralSurface(evaluator, tolerance, s);
  SetSheetBody(s);
}

KvCVSurface::KvCVSurface(int numU, int numV, PzGePoint2d const& corner0, PzGePoint2d const& corner1) {
  // A clamped cubic needs at least 4 vertices in a direction. This also keeps the divisions by
  // numU - 1 and numV - 1 below away from zero.
  if (numU < 4 || numV < 4 || !NetFits(numU, numV)) return;
  std::vector<position> points;
  points.reserve(static_cast<std::size_t>(numU) * numV);
  // A flat grid in the plane z = 0, with u along x and v along y. With 5 vertices from x = 0 to x
  // = 8 the columns of points lie at 0, 2, 4, 6 and 8.
  for (int i = 0; i < numU; ++i)
    for (int j = 0; j < numV; ++j)
      points.emplace_back(corner0.x + i * (corner1.x - corner0.x) / (numU - 1),
                          corner0.y + j * (corner1.y - corner0.y) / (numV - 1), 0.0);
  const std::vector<double> weights(points.size(), 1.0);
  const KnotVector ku(kCubic, numU), kv(kCubic, numV);
  if (!ku.knots || !kv.knots) return;
  InstallNet(numU, numV, points.data(), weights.data(), kCubic, kCubic, 0, 0, ku.count, ku.knots, kv.count, kv.knots,
             resabs, 0, 0);
}

KvCVSurface::KvCVSurface(double width, double length, double height) {
  const double h = height;
  // The first index follows u along the length (y), the second follows v along the width (x). The
  // four corners have height 0.
  const double z[4][4] = {{0, h, -h, 0}, {h, h / 3, -h / 3, -h}, {h, 0, 0, -h}, {0, -h, h, 0}};
  std::vector<position> points;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) points.emplace_back(j * width / 3, i * length / 3, z[i][j]);
  const std::vector<double> weights(points.size(), 1.0);
  // Eight knots for four vertices of degree 3 leave no interior knot, so the surface is one patch.
  // Since the vertices are evenly spaced, u equals y and v equals x on it: u = length / 2 lies at
  // y = length / 2.
  const double ku[8] = {0, 0, 0, 0, length, length, length, length};
  const double kv[8] = {0, 0, 0, 0, width, width, width, width};
  InstallNet(4, 4, points.data(), weights.data(), kCubic, kCubic, 0, 0, 8, ku, 8, kv, resabs, 0, 0);
}

// ---- knots --------------------------------------------------------------------------------

KvI::errCode KvCVSurface::AddKnot(int dir, double t) {
  // The knot is inserted in a copy, so a kernel error cannot leave the installed body half
  // changed. The guard owns the copy until it succeeds.
  KvBs3SurfaceGuard copy{nullptr};
  if (GetCopyOfAcisBS3Surface(copy.surface) != KvI::kSuccess) return KvI::kFailure;
  const bool ok =
      KvKernelBlock(KvBlockForm::kModify, [&] { bs3_surface_add_knot(t, 1, copy.surface, dir, resabs); }).ok() != FALSE;
  if (!ok) return KvI::kFailure;
  bs3_surf_def* edited = copy.surface;
  // The guard is emptied before the surface is handed on; otherwise its destructor would delete a
  // surface that SetSheetBody has taken.
  copy.surface = nullptr;
  return SetSheetBody(edited);
}
KvI::errCode KvCVSurface::AddUKnot(double u) { return AddKnot(0, u); }
KvI::errCode KvCVSurface::AddVKnot(double v) { return AddKnot(1, v); }

KvI::errCode KvCVSurface::RemoveAKnot(int dir, double t) {
  EditNet n;
  if (!ReadNet(AcisCache(), n)) return KvI::kFailure;
  auto& knots = n.knots[dir];
  // The knot is matched by exact equality, so the caller should pass a value read from the knot
  // vector and not a computed one.
  const auto knot = std::find(knots.begin(), knots.end(), t);
  if (knot == knots.end()) return KvI::kFailure;
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  ParameterRange(u0, u1, v0, v1);
  PzGePoint3d p;
  // The surface point at the knot is taken on the starting edge of the other direction and
  // compared with the first vertex of each line. A match means that the net touches the surface
  // there, as it does at an interior knot of full multiplicity; at a smoother knot there is
  // usually no such line and nothing is removed.
  Evaluate(dir == 0 ? t : u0, dir == 0 ? v0 : t, p);
  const PzGeTol tol = KernelPointTolerance();
  int line = -1;
  for (int l = 0; l < n.count[dir] && line < 0; ++l)
    if (KvHostPoint(n.points[n.At(dir, l, 0)]).isEqualTo(p, tol)) line = l;
  if (line < 0) return KvI::kFailure;
  // One line and one knot go together, which keeps the knot count equal to lines + degree + 1.
  RemoveLine(n, dir, line);
  knots.erase(knot);
  return Install(*this, n, resabs);
}
KvI::errCode KvCVSurface::RemoveAUKnot(double u) { return RemoveAKnot(0, u); }
KvI::errCode KvCVSurface::RemoveAVKnot(double v) { return RemoveAKnot(1, v); }

KvI::errCode KvCVSurface::RemoveMultipleKnots() {
  EditNet n;
  if (!ReadNet(AcisCache(), n)) return KvI::kFailure;
  KvI::errCode result = KvI::kSuccess;
  for (int dir : {0, 1}) {
    const int highest = dir == 0 ? HighestKnotMultiplicityInU() : HighestKnotMultiplicityInV();
    const std::vector<double>& t = n.knots[dir];
    const int p = n.degree[dir], count = static_cast<int>(t.size());
    if (highest < p) continue;
    for (int b = 1; b < count; ++b) {
      // Knots equal to either end are skipped, because the clamped ends need their multiplicity.
      if (t[b] == t[0] || t[b] == t[count - 1]) continue;
      const int m = KnotMultiplicityAt(b, t.data(), count);
      if (m != p) continue;
      result = RemoveAKnot(dir, t[b]);
      // Skips the rest of the group. With degree 2 and knots 0 0 0 1 1 2 2 2, b = 3 finds
      // multiplicity 2, removes one of the two and goes on at index 5. The walk uses the knots
      // read at the start; a removal takes one knot from its own group, so the values still to
      // come remain in the body.
      b += m - 1;
      if (result != KvI::kSuccess) break;
    }
  }
  return result;
}

// ---- rows and redistribution -------------------------------------------------------------

KvI::errCode KvCVSurface::InsertCVs(int dir, double t, int& index) {
  double range[2][2] = {{0, 0}, {0, 0}};
  if (ParameterRange(range[0][0], range[0][1], range[1][0], range[1][1]) != KvI::kSuccess) return KvI::kFailure;
  // Written as a negated range test so that a NaN parameter is refused too.
  if (!(t >= range[dir][0] && t <= range[dir][1])) return KvI::kParameterOutOfRange;
  EditNet n;
  if (!ReadNet(AcisCache(), n) || n.count[dir] < 2) return KvI::kFailure;
  // The parameter the surface assigns to line l of the whole net, hidden lines included. It is
  // used to find the two lines between which the new one belongs.
  auto greville = [&](int l) {
    double u = 0, v = 0;
    AllControlVertexParameter(dir == 0 ? l : 0, dir == 0 ? 0 : l, u, v);
    return dir == 0 ? u : v;
  };
  // The span before the first vertex beyond t: the first span when even the
  // first vertex lies beyond t, the last when none does.
  int s = n.count[dir] - 2;
  for (int l = 0; l < n.count[dir]; ++l)
    if (greville(l) > t) {
      s = std::max(l - 1, 0);
      break;
    }
  const double gA = greville(s), gB = greville(s + 1);
  // The new line is placed on the control net in proportion to the parameters: lines at 1 and 3
  // with t = 1.5 give f = 0.25. When both parameters coincide, f is 0 and the new line repeats
  // line s. This is no knot refinement, so the shape can change.
  const double f = gB > gA ? (t - gA) / (gB - gA) : 0.0;
  std::vector<position> line;
  for (int c = 0; c < n.count[1 - dir]; ++c) {
    const position& a = n.points[n.At(dir, s, c)];
    const position& b = n.points[n.At(dir, s + 1, c)];
    line.emplace_back(a.x() + f * (b.x() - a.x()), a.y() + f * (b.y() - a.y()), a.z() + f * (b.z() - a.z()));
  }
  InsertLine(n, dir, s + 1, line);
  auto& knots = n.knots[dir];
  // The search starts at the second knot, so a t equal to the start goes behind the first knot and
  // the knots stay sorted.
  knots.insert(std::find_if(knots.begin() + 1, knots.end(), [&](double k) { return t <= k; }), t);
  const int form = n.form[dir];
  if (Install(*this, n, resabs) != KvI::kSuccess) return KvI::kFailure;
  // Callers count visible lines. On a surface of form 2 a hidden line comes first, so line s + 1
  // of the net is visible line s.
  index = form == 2 ? s : s + 1;
  return KvI::kSuccess;
}
KvI::errCode KvCVSurface::InsertUCVs(double u, int& index) { return InsertCVs(0, u, index); }
KvI::errCode KvCVSurface::InsertVCVs(double v, int& index) { return InsertCVs(1, v, index); }

KvI::errCode KvCVSurface::RemoveControlPoints(int dir, int index) {
  const int periodic = dir == 0 ? periodicU_ : periodicV_;
  const int visible = dir == 0 ? NumberOfCVInU() : NumberOfCVInV();
  if (index < 0 || index >= visible) return KvI::kFailure;
  const int b = periodic ? index + 1 : index;
  EditNet n;
  if (!ReadNet(AcisCache(), n)) return KvI::kFailure;
  const int p = n.degree[dir], rows = n.count[dir];
  // A clamped surface of degree p needs p + 1 lines. Passing this test also means there is at
  // least one interior knot, which the choice of knot below relies on.
  if (rows <= p + 1) return KvI::kCannotRemoveControlPoint;
  auto& knots = n.knots[dir];
  double c = knots[b + p];  // the knot the kernel associates with line b
  if (c == knots.front()) c = knots[p + 1];
  else if (c == knots.back()) c = knots[knots.size() - p - 2];
  const auto knot = std::find(knots.begin(), knots.end(), c);
  knots.erase(knot != knots.end() ? knot : knots.begin() + p + 1);
  RemoveLine(n, dir, b);
  bs3_surface s = BuildNet(n, resabs);
  if (!s) return KvI::kCannotRemoveControlPoint;
  KvAcisShared::MarkPeriodic(s, periodicU_, periodicV_);
  if (SetSheetBody(s) != KvI::kSuccess) return KvI::kCannotRemoveControlPoint;
  // Only the first and last visible lines lie next to the seam. Their replacements are written
  // back with their own values through SetControlVertex; the seam index is taken from the counts
  // after the removal.
  if (periodic && (b == 1 || b == rows - 2)) {
    const int seam = b == rows - 2 ? (dir == 0 ? NumberOfCVInU() : NumberOfCVInV()) - 1 : 0;
    const int across = dir == 0 ? NumberOfCVInV() : NumberOfCVInU();
    for (int k = 0; k < across; ++k) {
      const int i = dir == 0 ? seam : k, j = dir == 0 ? k : seam;
      SetControlVertex(i, j, ControlVertex(i, j));
    }
  }
  return KvI::kSuccess;
}
KvI::errCode KvCVSurface::RemoveControlPointsInU(int index) { return RemoveControlPoints(0, index); }
KvI::errCode KvCVSurface::RemoveControlPointsInV(int index) { return RemoveControlPoints(1, index); }

KvI::errCode KvCVSurface::RedistributeControlPoints(int numU, int numV) {
  if (numU < 4) return KvI::kTooFewControlPointsU;
  if (numV < 4) return KvI::kTooFewControlPointsV;
  if (!isValid()) return KvI::kFailure;
  // The cubic interpolation with end derivatives yields two vertices more than points, so numU - 2
  // samples give numU vertices. In a periodic direction those two extra lines are the hidden ones,
  // so the visible count is sampled directly. With at least 4 requested, the divisors mu - 1 and
  // mv - 1 are at least 1.
  const int mu = periodicU_ ? numU : numU - 2, mv = periodicV_ ? numV : numV - 2;
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  ParameterRange(u0, u1, v0, v1);
  std::vector<double> us(mu), vs(mv);
  for (int i = 0; i < mu; ++i) us[i] = u0 + (u1 - u0) * i / (mu - 1);
  for (int j = 0; j < mv; ++j) vs[j] = v0 + (v1 - v0) * j / (mv - 1);
  std::vector<position> samples(static_cast<std::size_t>(mu) * mv);
  PzGePoint3d p;
  PzGeVector3d du, dv, duu, dvv, duv;
  for (int j = 0; j < mv; ++j)
    for (int i = 0; i < mu; ++i) {
      Evaluate(us[i], vs[j], p);
      // Here u runs fastest, the opposite of the order in EditNet, because this array goes to the
      // interpolation and not to a net.
      samples[static_cast<std::size_t>(j) * mu + i] = KvKernelPosition(p);
    }
  auto asVector = [](PzGeVector3d const& d) { return vector(d.x, d.y, d.z); };
  // Derivatives across the four edges: the first half of each array belongs to the low edge and
  // the second half to the high one. They make the new surface leave its edges as the old one did.
  std::vector<vector> uParts(2 * static_cast<std::size_t>(mv)), vParts(2 * static_cast<std::size_t>(mu));
  for (int j = 0; j < mv; ++j) {
    Evaluate(u0, vs[j], p, du, dv);
    uParts[j] = asVector(du);
    Evaluate(u1, vs[j], p, du, dv);
    uParts[mv + j] = asVector(du);
  }
  for (int i = 0; i < mu; ++i) {
    Evaluate(us[i], v0, p, du, dv);
    vParts[i] = asVector(dv);
    Evaluate(us[i], v1, p, du, dv);
    vParts[mu + i] = asVector(dv);
  }
  vector twists[4];
  int k = 0;
  // The mixed derivatives at the corners, with u changing first: (u0, v0), (u1, v0), (u0, v1),
  // (u1, v1).
  for (double v : {v0, v1})
    for (double u : {u0, u1}) {
      Evaluate(u, v, p, du, dv, duu, dvv, duv);
      twists[k++] = asVector(duv);
    }
  bs3_surface s = nullptr;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    s = bs3_surface_interp_knots(mu, mv, samples.data(), us.data(), vs.data(), uParts.data(), vParts.data(), twists);
  });
  if (!s || SetSheetBody(s) != KvI::kSuccess) return KvI::kFailure;
  return MakeRational();
}

KvI::errCode KvCVSurface::RedistributeControlPoints(double tolerance) {
  // New knots over an unchanged net alter the surface, and with it the distances the knots were
  // measured from. The second call measures again on the result of the first.
  SetChordLengthKnots();
  SetChordLengthKnots();
  bs3_surf_def* s = nullptr;
  const KvI::errCode r = ApproximateSurface(this, tolerance, s);
  KvBs3SurfaceGuard fitted{s};
  if (r != KvI::kSuccess || !s) return r;
  // The fit is taken only when it has fewer lines in both directions; otherwise the guard drops it
  // and the result is still r. The respaced knots stay in either case.
  if (bs3_surface_ncu(s) < AllNumberOfCVInU() && bs3_surface_ncv(s) < AllNumberOfCVInV()) {
    fitted.surface = nullptr;
    SetSheetBody(s);
  }
  return r;
}

// ---- direction and parameterisation ---------------------------------------------------

KvI::errCode KvCVSurface::ReverseDirection(int dir) {
  EditNet n;
  if (!ReadNet(AcisCache(), n)) return KvI::kFailure;
  EditNet reversed = n;
  const int last = n.count[dir] - 1;
  for (int l = 0; l <= last; ++l)
    for (int c = 0; c < n.count[1 - dir]; ++c) {
      reversed.points[n.At(dir, last - l, c)] = n.points[n.At(dir, l, c)];
      if (!n.weights.empty()) reversed.weights[n.At(dir, last - l, c)] = n.weights[n.At(dir, l, c)];
    }
  const std::vector<double>& t = n.knots[dir];
  // Mirrors the knots and starts them at 0: 0 0 1 3 3 becomes 0 0 2 3 3, and a range from 2 to 5
  // becomes 0 to 3.
  for (std::size_t k = 0; k < t.size(); ++k) reversed.knots[dir][k] = t.back() - t[t.size() - 1 - k];
  // A pole at one end moves to the other end, so 1 and 2 change places. The values for none and
  // for both ends are symmetric and stay.
  if (reversed.pole[dir] == 1 || reversed.pole[dir] == 2) reversed.pole[dir] = 3 - reversed.pole[dir];
  if (Install(*this, reversed, resabs) != KvI::kSuccess) return KvI::kFailure;
  // Reversing one direction turns the cross product of the u and v derivatives around; flipping
  // the normal makes up for it. By now the new geometry is already in place.
  return FlipNormal();
}
KvI::errCode KvCVSurface::ReverseUDirection() { return ReverseDirection(0); }
KvI::errCode KvCVSurface::ReverseVDirection() { return ReverseDirection(1); }

KvI::errCode KvCVSurface::SwapUVDirection() {
  EditNet n;
  if (!ReadNet(AcisCache(), n)) return KvI::kFailure;
  EditNet swapped = n;
  for (int d : {0, 1}) {
    swapped.degree[d] = n.degree[1 - d];
    swapped.form[d] = n.form[1 - d];
    swapped.pole[d] = n.pole[1 - d];
    swapped.count[d] = n.count[1 - d];
    swapped.rational[d] = n.rational[1 - d];
    swapped.knots[d] = n.knots[1 - d];
  }
  for (int i = 0; i < n.count[0]; ++i)
    for (int j = 0; j < n.count[1]; ++j) {
      // The transposed net has its own row stride, so the target index comes from swapped and the
      // source index from n.
      const std::size_t from = n.At(0, i, j), to = swapped.At(0, j, i);
      swapped.points[to] = n.points[from];
      if (!n.weights.empty()) swapped.weights[to] = n.weights[from];
    }
  // The flags are exchanged only after the new body is installed, so a failed swap leaves flags
  // and geometry in agreement.
  if (Install(*this, swapped, resabs) != KvI::kSuccess) return KvI::kFailure;
  const KvI::errCode result = FlipNormal();
  if (closedU_ != closedV_) std::swap(closedU_, closedV_);
  if (periodicU_ != periodicV_) std::swap(periodicU_, periodicV_);
  return result;
}

KvI::errCode KvCVSurface::Reparameterize(int dir, double start, double end) {
  KvBs3SurfaceGuard copy{nullptr};
  if (GetCopyOfAcisBS3Surface(copy.surface) != KvI::kSuccess) return KvI::kFailure;
  const bool ok = KvKernelBlock(KvBlockForm::kModify, [&] {
                    if (dir == 0) bs3_surface_reparam_u(start, end, copy.surface);
                    else bs3_surface_reparam_v(start, end, copy.surface);
                  }).ok() != FALSE;
  if (!ok) return KvI::kFailure;
  bs3_surf_def* edited = copy.surface;
  copy.surface = nullptr;
  return SetSheetBody(edited);
}
KvI::errCode KvCVSurface::ReparameterizeU(double start, double end) { return Reparameterize(0, start, end); }
KvI::errCode KvCVSurface::ReparameterizeV(double start, double end) { return Reparameterize(1, start, end); }

KvI::errCode KvCVSurface::SetUniformKnots() {
  EditNet n;
  if (!ReadNet(AcisCache(), n)) return KvI::kFailure;
  for (int d : {0, 1}) n.knots[d] = UniformKnots(n.knots[d].size(), n.degree[d]);
  return Install(*this, n, resabs);
}

namespace {

// The mean distance across the surface between the iso-lines of direction
// dir at a and b, sampled at `at` of the other direction, divided by
// `divisor` (the count of the samples unless given).
double MeanGap(KvSurface& s, int dir, double a, double b, std::vector<double> const& at, double divisor,
               KvI::errCode& result) {
  double sum = 0.0;
  for (double c : at) {
    PzGePoint3d pa, pb;
    result = dir == 0 ? s.Evaluate(a, c, pa) : s.Evaluate(c, a, pa);
    if (result == KvI::kSuccess) result = dir == 0 ? s.Evaluate(b, c, pb) : s.Evaluate(c, b, pb);
    sum += Distance(pa, pb);
  }
  return divisor > 0.0 ? sum / divisor : 0.0;
}

std::vector<double> Unique(KvSurface& s, int dir) {
  Tab<double> k;
  if (dir == 0)
    s.UniqueUKnots(k);
  else
    s.UniqueVKnots(k);
  return std::vector<double>(k.data(), k.data() + k.count());
}

std::vector<double> Midpoints(std::vector<double> const& k) {
  std::vector<double> m;
  for (std::size_t i = 0; i + 1 < k.size(); ++i) m.push_back((k[i] + k[i + 1]) / 2);
  return m;
}

}  // namespace

KvI::errCode KvCVSurface::SetChordLengthKnots() {
  EditNet n;
  if (!ReadNet(AcisCache(), n)) return KvI::kFailure;
  const double kt = bs3_surface_knottol();
  const std::vector<double> distinct[2] = {Unique(*this, 0), Unique(*this, 1)};
  KvI::errCode result = KvI::kSuccess;
  for (int d : {0, 1}) {
    const std::vector<double>& across = distinct[1 - d];
    // Only the copied net n changes in this loop; the distances are still measured on the
    // installed surface, whose parameters a and b are. Installing after one direction would make
    // the other direction's distinct knots refer to a different surface.
    n.knots[d] = RespacedKnots(n.knots[d], n.degree[d], [&](double a, double b) {
      const double gap = MeanGap(*this, d, a, b, across, static_cast<double>(across.size()), result);
      // A span whose gap is too small gets 100 knot tolerances, so that two distinct knots do not
      // merge where the surface hardly moves, for example along a collapsed edge.
      return gap >= kt ? gap : 100.0 * kt;
    });
  }
  return Install(*this, n, kt) == KvI::kSuccess ? result : KvI::kFailure;
}

// dirs: 2 both directions (midpoint samples, a lower bound), else the one
// direction (samples at the distinct knots).
KvI::errCode KvCVSurface::CentripetalPasses(int dirs) {
  KvI::errCode result = KvI::kSuccess;
  // Each pass reads and measures the surface that the previous pass installed, because respacing
  // the knots changes its shape. When a later pass fails, the result of the earlier ones stays.
  for (int pass = 0; pass < 3; ++pass) {
    EditNet n;
    if (!ReadNet(AcisCache(), n)) return KvI::kFailure;
    const double kt = bs3_surface_knottol();
    const std::vector<double> distinct[2] = {Unique(*this, 0), Unique(*this, 1)};
    for (int d : {0, 1}) {
      if (dirs != 2 && d != dirs) continue;
      const std::vector<double>& knotsAcross = distinct[1 - d];
      const std::vector<double> at = dirs == 2 ? Midpoints(knotsAcross) : knotsAcross;
      n.knots[d] = RespacedKnots(n.knots[d], n.degree[d], [&](double a, double b) {
        // The divisor is the number of knots across, also when midpoints are sampled. Three knots
        // have two midpoints, so two gaps of 6 give 12 / 3 = 4; the factor is the same for all
        // spans of a direction, so their ratios do not depend on it.
        const double gap = MeanGap(*this, d, a, b, at, static_cast<double>(knotsAcross.size()), result);
        // The square root evens out long and short spans: mean gaps of 4 and 9 become knot spans
        // of 2 and 3.
        if (dirs != 2) return std::sqrt(gap);
        return gap >= kt ? std::sqrt(gap) : 100.0 * kt;
      });
    }
    if (Install(*this, n, dirs == 2 ? kt : resabs) != KvI::kSuccess) return KvI::kFailure;
  }
  return result;
}
KvI::errCode KvCVSurface::SetCentripetalKnots() { return CentripetalPasses(2); }
KvI::errCode KvCVSurface::SetCentripetalKnotsInU() { return CentripetalPasses(0); }
KvI::errCode KvCVSurface::SetCentripetalKnotsInV() { return CentripetalPasses(1); }

KvI::errCode KvCVSurface::ScaleKnotsToArcLength() {
  EditNet n;
  if (!ReadNet(AcisCache(), n)) return KvI::kFailure;
  const std::vector<double> distinct[2] = {Unique(*this, 0), Unique(*this, 1)};
  KvI::errCode result = KvI::kSuccess;
  double length[2] = {0.0, 0.0};
  for (int d : {0, 1}) {
    // Lines of direction d are measured at each distinct knot of the other direction, and the mean
    // becomes the new length of the parameter range.
    for (double at : distinct[1 - d]) {
      double l = 0.0;
      result = d == 0 ? ApproxUFlowLineArcLength(at, l) : ApproxVFlowLineArcLength(at, l);
      length[d] += l;
    }
    if (!distinct[1 - d].empty()) length[d] /= static_cast<double>(distinct[1 - d].size());
  }
  double range[2][2] = {{0, 0}, {0, 0}};
  ParameterRange(range[0][0], range[0][1], range[1][0], range[1][1]);
  for (int d : {0, 1}) {
    const double lo = range[d][0], span = range[d][1] - range[d][0];
    std::vector<double>& t = n.knots[d];
    for (std::size_t k = 0; k < t.size(); ++k)
      t[k] = static_cast<int>(k) <= n.degree[d] ? 0.0 : (t[k] - lo) / span * length[d];
  }
  return Install(*this, n, resabs) == KvI::kSuccess ? result : KvI::kFailure;
}

// ---- degree, weights and form ----------------------------------------------------------

KvI::errCode KvCVSurface::ChangeDegree(int dir, int degree) {
  if (degree < 2) return KvI::kDegreeBelowTwo;
  EditNet n;
  if (!ReadNet(AcisCache(), n)) return KvI::kFailure;
  // A surface with n lines in a direction can carry degree n - 1 at most, since degree p needs p +
  // 1 lines.
  if (degree > n.count[dir] - 1) return KvI::kDegreeNotBelowCount;
  if (degree == n.degree[dir]) return KvI::kSuccess;
  n.degree[dir] = degree;
  // The net stays and only the knot count follows the degree, so this changes the shape and is no
  // degree elevation. Six lines going from degree 3 to 2 get 9 knots: 0 0 0 0.25 0.5 0.75 1 1 1.
  n.knots[dir] = UniformKnots(static_cast<std::size_t>(n.count[dir]) + degree + 1, degree);
  if (Install(*this, n, resabs) != KvI::kSuccess) return KvI::kFailure;
  // Each call makes three passes, so the uniform knots are respaced six times in this direction.
  // Their results are not passed on: the degree has already changed, and the method reports
  // success for that.
  CentripetalPasses(dir);
  CentripetalPasses(dir);
  return KvI::kSuccess;
}
KvI::errCode KvCVSurface::ChangeUDegree(int degree) { return ChangeDegree(0, degree); }
KvI::errCode KvCVSurface::ChangeVDegree(int degree) { return ChangeDegree(1, degree); }
KvI::errCode KvCVSurface::IncreaseUDegree() { return ChangeDegree(0, DegreeInU() + 1); }
KvI::errCode KvCVSurface::ReduceUDegree() { return ChangeDegree(0, DegreeInU() - 1); }
KvI::errCode KvCVSurface::IncreaseVDegree() { return ChangeDegree(1, DegreeInV() + 1); }
KvI::errCode KvCVSurface::ReduceVDegree() { return ChangeDegree(1, DegreeInV() - 1); }

KvI::errCode KvCVSurface::MakeRational() {
  EditNet n;
  if (!ReadNet(AcisCache(), n)) return KvI::kFailure;
  if (!n.weights.empty()) return KvI::kSuccess;
  // Equal weights of 1.0 cancel out in the rational form, so the surface keeps its shape.
  n.weights.assign(n.points.size(), 1.0);
  n.rational[0] = n.rational[1] = TRUE;
  return Install(*this, n, resabs);
}

KvI::errCode KvCVSurface::ChangeToOpenInU() {
  closedU_ = periodicU_ = 0;
  return KvI::kSuccess;
}
KvI::errCode KvCVSurface::ChangeToOpenInV() {
  closedV_ = periodicV_ = 0;
  return KvI::kSuccess;
}

KvI::errCode KvCVSurface::ChangeToPeriodic(int dir) {
  if (dir == 0 ? periodicU_ : periodicV_) return KvI::kSuccess;
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  if (ParameterRange(u0, u1, v0, v1) != KvI::kSuccess) return KvI::kFailure;
  PzGePoint3d s00, s01, s10, s11;
  Evaluate(u0, v0, s00);
  Evaluate(u0, v1, s01);
  Evaluate(u1, v0, s10);
  Evaluate(u1, v1, s11);
  const PzGeTol tol = KernelPointTolerance();
  // Only the corners are compared: both ends of the first edge must meet the matching ends of the
  // last one within the kernel's point tolerance.
  const bool meet = dir == 0 ? s00.isEqualTo(s10, tol) && s01.isEqualTo(s11, tol)
                             : s00.isEqualTo(s01, tol) && s10.isEqualTo(s11, tol);
  // Edges apart are bridged by a blend joined on; that needs the blend and
  // joined surfaces, so such a surface stays as it is.
  if (!meet) return KvI::kFailure;
  EditNet old;
  if (!ReadNet(AcisCache(), old)) return KvI::kFailure;
  const std::vector<double> distinct = Unique(*this, dir);
  if (distinct.size() < 2) return KvI::kFailure;
  KvBs3SurfaceGuard copy{nullptr};
  if (GetCopyOfAcisBS3Surface(copy.surface) != KvI::kSuccess) return KvI::kFailure;
  const int n = old.count[dir], a = static_cast<int>(distinct.size());
  const int otherPeriodic = dir == 0 ? periodicV_ : periodicU_;
  const bool ok =
      KvKernelBlock(KvBlockForm::kModify, [&] {
        bs3_surf_def* c = copy.surface;
        bs3_surface_add_knot((distinct[0] + distinct[1]) / 2, 1, c, dir, resabs);
        bs3_surface_add_knot((distinct[a - 2] + distinct[a - 1]) / 2, 1, c, dir, resabs);
        auto ij = [&](int line, int cross) { return dir == 0 ? std::pair(line, cross) : std::pair(cross, line); };
        for (int k = 0; k < old.count[1 - dir]; ++k) {
          const PzGePoint3d A = KvHostPoint(old.points[old.At(dir, 0, k)]);
          const PzGePoint3d B = KvHostPoint(old.points[old.At(dir, 1, k)]);
          const PzGePoint3d C = KvHostPoint(old.points[old.At(dir, n - 2, k)]);
          // The lines beside the seam are placed halfway from the first edge to its old inner
          // neighbours. Both start from A, since the two edges meet there.
          const PzGePoint3d b = A + (B - A) * 0.5, cc = A + (C - A) * 0.5;
          auto write = [&](int line, PzGePoint3d const& q, double w) {
            const auto [i, j] = ij(line, k);
            bs3_surface_set_ctrlpt(c, i, j, KvKernelPosition(q), w);
          };
          auto weightAt = [&](int line) {
            const auto [i, j] = ij(line, k);
            position q;
            double w = 1.0;
            bs3_surface_ij_ctrlpt(c, i, j, q, w);
            return w;
          };
          write(1, b, weightAt(1));
          write(n, cc, weightAt(n));
          const double da = b.distanceTo(A), dc = cc.distanceTo(A);
          // Putting the seam vertex on the straight line between its two neighbours makes both
          // sides share a tangent direction. With da = 1 and dc = 3 it lies a quarter of the way
          // from b to cc. When both neighbours coincide with A there is no line to divide, and A
          // itself is used.
          const PzGePoint3d seam = da + dc > 0.0 ? b + (cc - b) * (da / (dc + da)) : A;
          const double w0 = old.Weight(old.At(dir, 0, k));
          // The first and last lines get the same point and the same weight, so the surface closes
          // exactly.
          write(0, seam, w0);
          write(n + 1, seam, w0);
        }
        // The direction being closed is marked, and the other one as well when its flag says it is
        // periodic.
        if (dir == 0 || otherPeriodic) {
          bs3_surface_set_closed_u(c);
          bs3_surface_set_periodic_u(c);
        }
        if (dir == 1 || otherPeriodic) {
          bs3_surface_set_closed_v(c);
          bs3_surface_set_periodic_v(c);
        }
      }).ok() != FALSE;
  if (!ok) return KvI::kFailure;
  bs3_surf_def* repaired = copy.surface;
  copy.surface = nullptr;
  // The flags follow the geometry: they are set only after the closed surface is installed, so
  // each failure above leaves both as they were.
  if (SetSheetBody(repaired) != KvI::kSuccess) return KvI::kFailure;
  (dir == 0 ? closedU_ : closedV_) = 1;
  (dir == 0 ? periodicU_ : periodicV_) = 1;
  return KvI::kSuccess;
}
KvI::errCode KvCVSurface::ChangeToPeriodicInU() { return ChangeToPeriodic(0); }
KvI::errCode KvCVSurface::ChangeToPeriodicInV() { return ChangeToPeriodic(1); }

KvI::errCode KvCVSurface::ReduceAndOptimize() {
  bs3_surf_def* s = nullptr;
  const KvI::errCode r = ApproximateSurfaceByLength(this, s);
  if (r != KvI::kSuccess) {
    // A failed approximation may still have produced a surface; the guard deletes it.
    KvBs3SurfaceGuard drop{s};
    return r;
  }
  return s ? SetSheetBody(s) : KvI::kFailure;
}

// ---- extension -----------------------------------------------------------------------------

KvI::errCode KvCVSurface::Extend(KvSurfaceEdgeId const& edge, double fraction) {
  const int type = edge.SurfaceEdgeType();
  if (type < KvSurfaceEdgeId::kUMin || type > KvSurfaceEdgeId::kVMax) return KvI::kBadEdgeId;
  const bool alongU = type == KvSurfaceEdgeId::kUMin || type == KvSurfaceEdgeId::kUMax;
  if (alongU ? periodicU_ : periodicV_) return KvI::kPeriodicInExtension;
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  if (const KvI::errCode r = ParameterRange(u0, u1, v0, v1); r != KvI::kSuccess) return r;
  // The new range grows by a fraction of the old one on the chosen side only: 0 to 10 with 0.2 at
  // the u-min edge becomes -2 to 10.
  const double du = (u1 - u0) * fraction, dv = (v1 - v0) * fraction;
  switch (type) {
    case KvSurfaceEdgeId::kUMin: u0 -= du; break;
    case KvSurfaceEdgeId::kUMax: u1 += du; break;
    case KvSurfaceEdgeId::kVMin: v0 -= dv; break;
    default: v1 += dv; break;
  }
  bs3_surf_def* copy = nullptr;
  if (GetCopyOfAcisBS3Surface(copy) != KvI::kSuccess) return KvI::kFailure;
  bs3_surf_def* extended = nullptr;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    spline geometry(copy);  // owns the copy
    extend_surface(geometry, par_box(interval(u0, u1), interval(v0, v1)), 1, nullptr, nullptr);
    // The spline deletes its own surface when the block ends, so the result has to be copied out
    // before that.
    extended = bs3_surface_copy(geometry.sur(-1.0));
  });
  if (!extended || SetSheetBody(extended) != KvI::kSuccess) return KvI::kFailure;
  return RemoveMultipleKnots();
}

// ---- joining -------------------------------------------------------------------------------

namespace {

// A control-vertex copy of s turned so that `edge` becomes its u-max edge
// (toMax) or its u-min edge, one more v reversal when s shows its back.
// Null for a surface that cannot be copied or an edge type outside 1-4.
std::unique_ptr<KvCVSurface> TurnedCopy(KvSurface const* s, int edge, bool toMax) {
  if (edge < KvSurfaceEdgeId::kUMin || edge > KvSurfaceEdgeId::kVMax) return nullptr;
  KvSurface* made = nullptr;
  if (KvI::CreateCVSurfaceFromSurface(s, made) != KvI::kSuccess) return nullptr;
  std::unique_ptr<KvCVSurface> c(KvCVSurface::Cast(made));
  // Puts the parameters of both surfaces on a length scale before they are joined, whatever ranges
  // the sources had.
  c->ScaleKnotsToArcLength();
  // Each case makes either two reversals or one reversal and one swap. Both amount to a rotation
  // of the parameter plane and not a mirror image, so the side the surface shows is kept. The
  // order matters: for the v-min edge, reversing v first sends it to u-max, while swapping first
  // sends it to u-min.
  switch (edge) {
    case KvSurfaceEdgeId::kUMin:
      if (toMax) {
        c->ReverseUDirection();
        c->ReverseVDirection();
      }
      break;
    case KvSurfaceEdgeId::kUMax:
      if (!toMax) {
        c->ReverseUDirection();
        c->ReverseVDirection();
      }
      break;
    case KvSurfaceEdgeId::kVMin:
      if (toMax) {
        c->ReverseVDirection();
        c->SwapUVDirection();
      } else {
        c->SwapUVDirection();
        c->ReverseVDirection();
      }
      break;
    default:
      if (toMax) {
        c->SwapUVDirection();
        c->ReverseVDirection();
      } else {
        c->ReverseVDirection();
        c->SwapUVDirection();
      }
      break;
  }
  if (s->ReverseNormal() == 1) c->ReverseVDirection();
  return c;
}

// A's u-max edge meets B's u-min edge at both ends within tol.
bool EdgesTouch(KvCVSurface& a, KvCVSurface& b, double tol) {
  double a0, a1, av0, av1, b0, b1, bv0, bv1;
  a.ParameterRange(a0, a1, av0, av1);
  b.ParameterRange(b0, b1, bv0, bv1);
  PzGePoint3d p, q, r, t;
  a.Evaluate(a1, av0, p);
  b.Evaluate(b0, bv0, q);
  a.Evaluate(a1, av1, r);
  b.Evaluate(b0, bv1, t);
  const PzGeTol corner(tol, PzGeTol().equalVector());
  // Only the ends of the two edges are compared, start with start and end with end. Edges that run
  // in opposite v directions therefore do not count as touching, nor is the middle of the edges
  // examined.
  return p.isEqualTo(q, corner) && r.isEqualTo(t, corner);
}

}  // namespace

KvCVSurface::KvCVSurface(KvSurface const* first, KvSurface const* second, KvSurfaceEdgeId const& firstEdge,
                         KvSurfaceEdgeId const& secondEdge, int matchVertices, double tolerance, double /*blend1*/,
                         double /*blend2*/) {
  if (!first || !second) return;
  // The caller's tolerance can widen the corner test but cannot make it finer than the kernel's
  // point tolerance.
  const double corner = std::max(tolerance, KernelPointTolerance().equalVector());
  std::unique_ptr<KvCVSurface> a = TurnedCopy(first, firstEdge.SurfaceEdgeType(), true);
  std::unique_ptr<KvCVSurface> b = TurnedCopy(second, secondEdge.SurfaceEdgeType(), false);
  if (!a || !b) return;
  const bool touch = EdgesTouch(*a, *b, corner);
  if (matchVertices) {
    // Both surfaces are refitted with the same number m of vertices along v, so that the rows of
    // one can be appended to those of the other. Four is the least the refit accepts. Whether the
    // edges touch was decided before, on the surfaces as they were.
    const int m = std::max({4, a->AllNumberOfCVInV(), b->AllNumberOfCVInV()});
    if (a->RedistributeControlPoints(std::max(4, a->AllNumberOfCVInU()), m) != KvI::kSuccess ||
        b->RedistributeControlPoints(std::max(4, b->AllNumberOfCVInU()), m) != KvI::kSuccess)
      return;
    EditNet na, nb;
    if (!ReadNet(a->AcisCache(), na) || !ReadNet(b->AcisCache(), nb)) return;
    EditNet joined = na;
    const int skip = touch ? 1 : 0;
    // Touching surfaces share an edge, so the first row of the second one is left out: 5 and 6
    // rows give 10 when they touch and 11 when they do not. The same skip * m entries are passed
    // over when the points are copied.
    joined.count[0] = na.count[0] + nb.count[0] - skip;
    joined.count[1] = m;
    joined.degree[0] = std::max(na.degree[0], nb.degree[0]);
    joined.degree[1] = std::max(na.degree[1], nb.degree[1]);
    joined.form[0] = joined.form[1] = joined.pole[0] = joined.pole[1] = 0;
    joined.rational[0] = joined.rational[1] = TRUE;
    joined.points.clear();
    joined.weights.clear();
    for (int k = 0; k < static_cast<int>(na.points.size()); ++k) {
      joined.points.push_back(na.points[k]);
      joined.weights.push_back(na.Weight(k));
    }
    for (int k = skip * m; k < static_cast<int>(nb.points.size()); ++k) {
      joined.points.push_back(nb.points[k]);
      joined.weights.push_back(nb.Weight(k));
    }
    for (int d : {0, 1})
      joined.knots[d] = UniformKnots(static_cast<std::size_t>(joined.count[d]) + joined.degree[d] + 1,
                                     joined.degree[d]);
    Install(*this, joined, resabs);
    return;
  }
  // Edges apart are bridged by a blend surface between them; without one
  // the join is not made.
  if (!touch) return;
  bs3_surf_def* sa = nullptr;
  bs3_surf_def* sb = nullptr;
  ApproximateSurfaceByLength(a.get(), sa);
  ApproximateSurfaceByLength(b.get(), sb);
  if (!sa || !sb) {
    // One of the two approximations may exist without the other; the guards delete whichever was
    // made.
    KvBs3SurfaceGuard da{sa}, db{sb};
    return;
  }
  Tab<bs3_surf_def*> pair;
  pair.append(1, &sa);
  pair.append(1, &sb);
  // A join along u needs the same v knots on both sides, so they are unified before the kernel
  // joins the surfaces.
  UnifyVKnots(pair);
  bs3_surf_def* joined = nullptr;
  KvKernelBlock(KvBlockForm::kModify, [&] { joined = bs3_surface_join_u(sa, sb); });
  if (!joined || SetSheetBody(joined) != KvI::kSuccess) return;
  // The order matters: the reduction replaces the body, so weights and knot scale are set after
  // it. The results are not checked, because the joined surface is already installed and stays if
  // one of these steps fails.
  ReduceAndOptimize();
  MakeRational();
  ScaleKnotsToArcLength();
}
