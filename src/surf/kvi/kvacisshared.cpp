// The operations every kernel-backed surface answers alike over its kernel
// surface.
#include "kvacisshared.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "kernel/api_topology.h"
#include "kernel/bs3_curve.h"
#include "kernel/bs3_surface.h"
#include "kernel/curve.h"
#include "kernel/entity.h"
#include "kernel/memory.h"
#include "kernel/ray.h"
#include "kernel/spline.h"
#include "kernel/topology.h"
#include "kvblock.h"
#include "kvstorage.h"
#include "kvcvcrv.h"
#include "kvutils.h"

namespace {

constexpr const char* kEdgeIdAttribute = "EdgeIdAttribute";
constexpr int kRayAttempts = 5;
constexpr double kRayRadiusShare = 0.04;  // of the surface's box: the first pick radius
constexpr int kSimpsonSteps = 12;
constexpr double kUniqueKnotFactor = 1000.0;  // knot tolerances of the range: distinct knots
constexpr double kUsableNormalSquared = 0.5;

// Deletes a top-level entity when it leaves scope.
// Runs a query block over s, which must not be null; `value` keeps its
// failure value when the kernel refuses.
template <class Body>
bool Query(Body&& body) {
  return KvKernelBlock(KvBlockForm::kQuery, std::forward<Body>(body)).ok() != FALSE;
}

KvControlVertex VertexAt(bs3_surface s, int i, int j) {
  position p;
  double w = 1.0;
  bs3_surface_ij_ctrlpt(s, i, j, p, w);
  return KvControlVertex(p.x(), p.y(), p.z(), w);
}

// The full index of a user index: one more in a periodic direction.
int FullIndex(int user, int periodic) { return periodic ? user + 1 : user; }

// The distinct knots of k[0..n-1], appended to the table.
void AppendUniqueKnots(double const* k, int n, Tab<double>& knots) {
  if (n < 1) return;
  const double tol = bs3_surface_knottol() * (k[n - 1] - k[0]) * kUniqueKnotFactor;
  knots.append(1, &k[0]);
  for (int i = 1; i < n; ++i)
    if (k[i] - knots[knots.count() - 1] > tol) knots.append(1, &k[i]);
}

// The highest multiplicity of an interior knot of k[0..n-1] (1 when none).
int HighestInteriorMultiplicity(double const* k, int n) {
  const double tol = bs3_surface_knottol();
  int run = 1, best = 1;
  for (int i = 1; i < n; ++i) {
    if (k[i] == k[0] || k[i] == k[n - 1]) continue;
    if (k[i] - k[i - 1] >= tol) {
      run = 1;
    } else {
      best = std::max(best, ++run);
    }
  }
  return best;
}

// The Greville parameter of index i: the mean of the degree knots after it.
double Greville(double const* k, int i, int degree) {
  double sum = 0.0;
  for (int m = 1; m <= degree; ++m) sum += k[i + m];
  return sum / degree;
}

// The knots of one direction, through `read` (the array and its count).
template <class Read>
auto KnotQuery(bs3_surface s, Read&& read) {
  using Result = decltype(read(std::declval<KvBs3SurfaceData const&>()));
  Result value{};
  if (!s) return value;
  KvBs3SurfaceData data(s);
  if (data.ok) value = read(data);
  return value;
}

// A step of resabs times the range [lo, hi] from t into the larger side.
double InwardStep(double t, double lo, double hi) {
  const double step = (hi - lo) * resabs;
  return hi - t > t - lo ? step : -step;
}

PzGeVector3d UnitOrZero(PzGeVector3d v) { return v.normalize(PzGeContext::gTol); }

bool IsFinite(PzGePoint3d const& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Inverts the hits of `hits` (those on `face` when it is given) in order
// until one gives 0. Result: 11 when none was tried, else the last code.
KvI::errCode InvertHits(KvSurface& owner, ::hit* hits, FACE const* face, PzGePoint3d const& origin,
                        PzGeVector3d const& dir, double& u, double& v, PzGePoint3d& foot) {
  KvI::errCode result = KvI::kNoHit;
  for (::hit* h = hits; h; h = h->next()) {
    if (face && h->entity_hit() != face) continue;
    result = owner.InVert(origin + dir * h->ray_param(), u, v, foot);
    if (result == KvI::kSuccess) break;
  }
  delete_hit_list(hits);
  return result;
}

// The cross-derivative unit vectors of the seam at net entries a - b and
// c - a compared within tol (zero vectors compared as they are).
bool SeamTangentsAgree(PzGePoint3d const& a, PzGePoint3d const& b, PzGePoint3d const& c, PzGeTol const& tol) {
  return UnitOrZero(a - b).isEqualTo(UnitOrZero(c - a), tol);
}

// Closure of one direction: `at(r, c)` reads the net with r the closing
// direction's index (n of them) and c the other's (m of them).
template <class At>
void ClassifyDirection(int n, int m, At&& at, PzGeTol const& tol, int& closed, int& periodic) {
  closed = 1;
  periodic = 0;
  for (int c = 0; c < m && closed; ++c)
    if (!at(0, c).isEqualTo(at(n - 1, c), tol)) closed = 0;
  if (!closed || n < 3) return;
  periodic = 1;
  for (int c = 0; c < m && periodic; ++c)
    if (!SeamTangentsAgree(at(0, c), at(1, c), at(n - 2, c), tol)) periodic = 0;
}

}  // namespace

KvBs3SurfaceGuard::~KvBs3SurfaceGuard() { bs3_surface_delete(surface); }

// ---- arrays ----------------------------------------------------------------------------------------

KvBs3SurfaceData::KvBs3SurfaceData(bs3_surf_def* s) {
  if (!s) return;
  ok = Query([&] {
    bs3_surface_to_array(s, dim, rationalU, rationalV, formU, formV, poleU, poleV, numU, numV, points, weights,
                         degreeU, numKnotsU, uKnots, degreeV, numKnotsV, vKnots);
  });
}

KvBs3SurfaceData::~KvBs3SurfaceData() {
  acis_discard(points);
  acis_discard(weights);
  acis_discard(uKnots);
  acis_discard(vKnots);
}

namespace KvAcisShared {

// ---- net and knots ---------------------------------------------------------------------------

void NurbsSurfaceData(bs3_surf_def* s, int& degreeU, int& degreeV, int& rational, int& numU, int& numV,
                      Tab<KvControlVertex>& cvs, int& numKnotsU, int& numKnotsV, Tab<double>& uKnots,
                      Tab<double>& vKnots) {
  cvs.set_count(0);
  uKnots.set_count(0);
  vKnots.set_count(0);
  degreeU = degreeV = rational = numU = numV = numKnotsU = numKnotsV = 0;
  KvBs3SurfaceData data(s);
  if (!data.ok) return;
  rational = (data.rationalU || data.rationalV) ? 1 : 0;
  degreeU = data.degreeU;
  degreeV = data.degreeV;
  numU = data.numU;
  numV = data.numV;
  numKnotsU = data.numKnotsU;
  numKnotsV = data.numKnotsV;
  cvs.reserve(numU * numV);
  for (int k = 0; k < numU * numV; ++k) {
    const KvControlVertex cv(data.points[k].x(), data.points[k].y(), data.points[k].z(), data.Weight(k));
    cvs.append(1, &cv);
  }
  uKnots.append(numKnotsU, data.uKnots);
  vKnots.append(numKnotsV, data.vKnots);
}

int AllNumberOfCVInU(bs3_surf_def* s) {
  int n = 0;
  if (s) Query([&] { n = bs3_surface_ncu(s); });
  return n;
}

int AllNumberOfCVInV(bs3_surf_def* s) {
  int n = 0;
  if (s) Query([&] { n = bs3_surface_ncv(s); });
  return n;
}

int NumberOfCVInU(KvSurface const& owner, bs3_surf_def* s) {
  const int n = AllNumberOfCVInU(s);
  return owner.IsPeriodicInU() ? std::max(n - 2, 0) : n;
}

int NumberOfCVInV(KvSurface const& owner, bs3_surf_def* s) {
  const int n = AllNumberOfCVInV(s);
  return owner.IsPeriodicInV() ? std::max(n - 2, 0) : n;
}

KvControlVertex AllControlVertex(bs3_surf_def* s, int i, int j) {
  KvControlVertex cv;
  if (i < 0 || j < 0 || i >= AllNumberOfCVInU(s) || j >= AllNumberOfCVInV(s)) return cv;
  Query([&] { cv = VertexAt(s, i, j); });
  return cv;
}

KvControlVertex ControlVertex(KvSurface const& owner, bs3_surf_def* s, int i, int j) {
  if (i < 0 || j < 0 || i >= NumberOfCVInU(owner, s) || j >= NumberOfCVInV(owner, s)) return KvControlVertex();
  return AllControlVertex(s, FullIndex(i, owner.IsPeriodicInU()), FullIndex(j, owner.IsPeriodicInV()));
}

void ControlVertices(KvSurface const& owner, bs3_surf_def* s, int& numU, int& numV, Tab<KvControlVertex>& cvs) {
  cvs.set_count(0);
  numU = NumberOfCVInU(owner, s);
  numV = NumberOfCVInV(owner, s);
  if (!numU || !numV) return;
  const int hu = owner.IsPeriodicInU() ? 1 : 0, hv = owner.IsPeriodicInV() ? 1 : 0;
  cvs.reserve(numU * numV);
  if (!Query([&] {
        for (int i = 0; i < numU; ++i)
          for (int j = 0; j < numV; ++j) {
            const KvControlVertex cv = VertexAt(s, i + hu, j + hv);
            cvs.append(1, &cv);
          }
      }))
    cvs.set_count(0);
}

KvI::errCode AllControlVertexParameter(bs3_surf_def* s, int i, int j, double& u, double& v) {
  KvBs3SurfaceData data(s);
  if (!data.ok || i < 0 || j < 0 || i >= data.numU || j >= data.numV) return KvI::kFailure;
  u = Greville(data.uKnots, i, data.degreeU);
  v = Greville(data.vKnots, j, data.degreeV);
  return KvI::kSuccess;
}

KvI::errCode ControlVertexParameter(KvSurface const& owner, bs3_surf_def* s, int i, int j, double& u, double& v) {
  if (i < 0 || j < 0 || i >= NumberOfCVInU(owner, s) || j >= NumberOfCVInV(owner, s)) return KvI::kFailure;
  return AllControlVertexParameter(s, FullIndex(i, owner.IsPeriodicInU()), FullIndex(j, owner.IsPeriodicInV()), u,
                                   v);
}

int DegreeInU(bs3_surf_def* s) {
  int d = 0;
  if (s) Query([&] { d = bs3_surface_degree_u(s); });
  return d;
}

int DegreeInV(bs3_surf_def* s) {
  int d = 0;
  if (s) Query([&] { d = bs3_surface_degree_v(s); });
  return d;
}

int NumOfKnotsInU(bs3_surf_def* s) {
  return KnotQuery(s, [](KvBs3SurfaceData const& d) { return d.numKnotsU; });
}

int NumOfKnotsInV(bs3_surf_def* s) {
  return KnotQuery(s, [](KvBs3SurfaceData const& d) { return d.numKnotsV; });
}

double UKnot(bs3_surf_def* s, int k) {
  return KnotQuery(s, [k](KvBs3SurfaceData const& d) { return k >= 0 && k < d.numKnotsU ? d.uKnots[k] : 0.0; });
}

double VKnot(bs3_surf_def* s, int k) {
  return KnotQuery(s, [k](KvBs3SurfaceData const& d) { return k >= 0 && k < d.numKnotsV ? d.vKnots[k] : 0.0; });
}

KvI::errCode UniqueUKnots(bs3_surf_def* s, Tab<double>& knots) {
  KvBs3SurfaceData data(s);
  if (!data.ok) return KvI::kFailure;
  AppendUniqueKnots(data.uKnots, data.numKnotsU, knots);
  return KvI::kSuccess;
}

KvI::errCode UniqueVKnots(bs3_surf_def* s, Tab<double>& knots) {
  KvBs3SurfaceData data(s);
  if (!data.ok) return KvI::kFailure;
  AppendUniqueKnots(data.vKnots, data.numKnotsV, knots);
  return KvI::kSuccess;
}

int HighestKnotMultiplicityInU(bs3_surf_def* s) {
  return KnotQuery(s, [](KvBs3SurfaceData const& d) { return HighestInteriorMultiplicity(d.uKnots, d.numKnotsU); });
}

int HighestKnotMultiplicityInV(bs3_surf_def* s) {
  return KnotQuery(s, [](KvBs3SurfaceData const& d) { return HighestInteriorMultiplicity(d.vKnots, d.numKnotsV); });
}

int IsGeometricallyClosedInU(bs3_surf_def* s) {
  int r = 0;
  if (s) Query([&] { r = bs3_surface_closed_u(s) ? 1 : 0; });
  return r;
}

int IsGeometricallyClosedInV(bs3_surf_def* s) {
  int r = 0;
  if (s) Query([&] { r = bs3_surface_closed_v(s) ? 1 : 0; });
  return r;
}

int IsGeometricallyPeriodicInU(bs3_surf_def* s) {
  int r = 0;
  if (s) Query([&] { r = bs3_surface_periodic_u(s) ? 1 : 0; });
  return r;
}

int IsGeometricallyPeriodicInV(bs3_surf_def* s) {
  int r = 0;
  if (s) Query([&] { r = bs3_surface_periodic_v(s) ? 1 : 0; });
  return r;
}

// ---- range and edges -------------------------------------------------------------------------

KvI::errCode ParameterRange(bs3_surf_def* s, double& uMin, double& uMax, double& vMin, double& vMax) {
  if (!s) return KvI::kFailure;
  par_box box;
  if (!Query([&] { box = bs3_surface_range(s); })) return KvI::kFailure;
  uMin = box.u_range().start_pt();
  uMax = box.u_range().end_pt();
  vMin = box.v_range().start_pt();
  vMax = box.v_range().end_pt();
  return KvI::kSuccess;
}

int ParametersAreInRange(KvSurface& owner, PzGePoint2d const& uv) {
  double uMin = 0.0, uMax = 0.0, vMin = 0.0, vMax = 0.0;
  if (owner.ParameterRange(uMin, uMax, vMin, vMax) != KvI::kSuccess) return 0;
  double eps = 0.0;
  {
    KvKernelLock lock;
    eps = resabs;
  }
  return (uMin - eps <= uv.x && uv.x <= uMax + eps && vMin - eps <= uv.y && uv.y <= vMax + eps) ? 1 : 0;
}

int WhichEdgeIndex(KvSurface& owner, PzGePoint2d const& uv) {
  KvSurfaceEdgeId id;
  owner.WhichEdge(uv, id);
  const int type = id.SurfaceEdgeType();
  return (type >= KvSurfaceEdgeId::kUMin && type <= KvSurfaceEdgeId::kVMax) ? type - 1 : 4;
}

int NearestEdgeId(BODY* body, PzGePoint3d const& p) {
  int type = 0;
  if (!body) return type;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    ENTITY_LIST coedges;
    api_get_coedges(body, coedges);
    const position target = KvKernelPosition(p);
    COEDGE* nearest = nullptr;
    double best = std::numeric_limits<double>::infinity();
    for (int k = 0; k < coedges.count(); ++k) {
      auto* coedge = static_cast<COEDGE*>(coedges[k]);
      EDGE* edge = coedge->edge();
      if (!edge || !edge->geometry()) continue;
      curve const& c = edge->geometry()->equation();
      position foot;
      c.eval(c.param(target), foot);
      const double d = (foot - target).len();
      if (d < best) {
        best = d;
        nearest = coedge;
      }
    }
    auto* tag = dynamic_cast<ATTRIB_GEN_INTEGER*>(find_named_attrib(nearest, kEdgeIdAttribute));
    if (tag && tag->value() >= KvSurfaceEdgeId::kUMin && tag->value() <= KvSurfaceEdgeId::kOther) type = tag->value();
  });
  return type;
}

namespace {

// A corner or edge end with its inward unit partials.
struct Corner {
  PzGePoint3d p;
  PzGeVector3d du, dv;
};

Corner EvaluateCorner(KvSurface& s, double u, double v, bool flipU, bool flipV) {
  Corner c;
  s.Evaluate(u, v, c.p, c.du, c.dv);
  if (flipU) c.du = -c.du;
  if (flipV) c.dv = -c.dv;
  c.du = UnitOrZero(c.du);
  c.dv = UnitOrZero(c.dv);
  return c;
}

// The corner of `corners` at end, by point and the best match of the
// partials (as they are or exchanged); -1 for none.
int MatchCorner(Corner const& end, std::vector<Corner> const& corners, PzGeTol const& tol) {
  int winner = -1;
  double best = -3.0;
  for (int k = 0; k < static_cast<int>(corners.size()); ++k) {
    Corner const& c = corners[k];
    if (!c.p.isEqualTo(end.p, tol)) continue;
    const double same = c.du.dotProduct(end.du) + c.dv.dotProduct(end.dv);
    const double swapped = c.du.dotProduct(end.dv) + c.dv.dotProduct(end.du);
    const double score = std::max(same, swapped);
    if (score > best) {
      best = score;
      winner = k;
    }
  }
  return winner;
}

}  // namespace

KvI::errCode MapEdgeIdFromOldSurface(KvSurface& owner, KvSurfaceEdgeId const& oldId, KvSurface const* oldSurface,
                                     KvSurfaceEdgeId& newId, int& reversed) {
  newId.SetSurfaceEdgeType(KvSurfaceEdgeId::kNoEdge);
  reversed = 0;
  if (!oldSurface) return KvI::kFailure;
  auto& old = const_cast<KvSurface&>(*oldSurface);  // the evaluations are not const
  double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;
  if (old.ParameterRange(u0, u1, v0, v1) != KvI::kSuccess) return KvI::kFailure;
  // Ends A and B of the old edge as (u, v, at u-max, at v-max).
  struct End {
    double u, v;
    bool hiU, hiV;
  };
  End a{}, b{};
  switch (oldId.SurfaceEdgeType()) {
    case KvSurfaceEdgeId::kUMin: a = {u0, v0, false, false}, b = {u0, v1, false, true}; break;
    case KvSurfaceEdgeId::kUMax: a = {u1, v0, true, false}, b = {u1, v1, true, true}; break;
    case KvSurfaceEdgeId::kVMin: a = {u0, v0, false, false}, b = {u1, v0, true, false}; break;
    case KvSurfaceEdgeId::kVMax: a = {u0, v1, false, true}, b = {u1, v1, true, true}; break;
    default: return KvI::kFailure;
  }
  const Corner endA = EvaluateCorner(old, a.u, a.v, a.hiU, a.hiV), endB = EvaluateCorner(old, b.u, b.v, b.hiU, b.hiV);
  double s0 = 0.0, s1 = 0.0, t0 = 0.0, t1 = 0.0;
  if (owner.ParameterRange(s0, s1, t0, t1) != KvI::kSuccess) return KvI::kFailure;
  const std::vector<Corner> corners = {EvaluateCorner(owner, s0, t0, false, false),
                                       EvaluateCorner(owner, s1, t0, true, false),
                                       EvaluateCorner(owner, s0, t1, false, true),
                                       EvaluateCorner(owner, s1, t1, true, true)};
  PzGeTol tol;
  {
    KvKernelLock lock;
    tol = PzGeTol(10.0 * resfit, 10.0 * resfit);
  }
  const int ca = MatchCorner(endA, corners, tol), cb = MatchCorner(endB, corners, tol);
  // (corner of A, corner of B) -> edge joining them, and whether it runs back.
  struct Pair {
    int a, b, edge, back;
  };
  static constexpr Pair kPairs[] = {{0, 1, 3, 0}, {1, 0, 3, 1}, {0, 2, 1, 0}, {2, 0, 1, 1},
                                    {1, 3, 2, 0}, {3, 1, 2, 1}, {2, 3, 4, 0}, {3, 2, 4, 1}};
  for (Pair const& pair : kPairs)
    if (pair.a == ca && pair.b == cb) {
      newId.SetSurfaceEdgeType(static_cast<KvSurfaceEdgeId::EdgeType>(pair.edge));
      reversed = pair.back;
      return KvI::kSuccess;
    }
  return KvI::kFailure;
}

// ---- evaluation, inversion and hit test -------------------------------------------------

KvI::errCode EvaluatePoint(bs3_surf_def* s, double u, double v, PzGePoint3d& p) {
  if (!s) return KvI::kFailure;
  position at;
  if (!Query([&] { at = bs3_surface_position(par_pos(u, v), s); })) return KvI::kFailure;
  p = KvHostPoint(at);
  return KvI::kSuccess;
}

KvI::errCode EvaluateDerivatives(KvSurface& owner, bs3_surf_def* s, double u, double v, PzGePoint3d& p,
                                 PzGeVector3d& du, PzGeVector3d& dv, PzGeVector3d* duu, PzGeVector3d* dvv,
                                 PzGeVector3d* duv) {
  if (!s) return KvI::kFailure;
  double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;
  if (owner.ParameterRange(u0, u1, v0, v1) != KvI::kSuccess) return KvI::kFailure;
  const bool second = duu && dvv && duv;
  // d2 in the kernel's order uu, uv, vv.
  auto eval = [&](double a, double b, position& at, vector (&d1)[2], vector (&d2)[3]) {
    bs3_surface_eval(par_pos(a, b), s, at, d1, second ? d2 : nullptr);
  };
  const bool ok = Query([&] {
    position at;
    vector d1[2], d2[3];
    eval(u, v, at, d1, d2);
    p = KvHostPoint(at);
    du = KvHostVector(d1[0]);
    dv = KvHostVector(d1[1]);
    if (second) {
      *duu = KvHostVector(d2[0]);
      *duv = KvHostVector(d2[1]);
      *dvv = KvHostVector(d2[2]);
    }
    const PzGeTol parallel(resfit, resfit);
    const bool degenerate = du.isEqualTo(dv, parallel) || du.isEqualTo(-dv, parallel);
    // At a pole or where the partials coincide, the partial is taken a small
    // step inside the surface instead.
    if (du.lengthSqrd() < resabs || degenerate) {
      position shifted;
      vector e1[2], e2[3];
      eval(u, v + InwardStep(v, v0, v1), shifted, e1, e2);
      du = KvHostVector(e1[0]);
      if (second) {
        *duu = KvHostVector(e2[0]);
        *duv = KvHostVector(e2[1]);
      }
    }
    if (KvHostVector(d1[1]).lengthSqrd() < resabs || degenerate) {
      position shifted;
      vector e1[2], e2[3];
      eval(u + InwardStep(u, u0, u1), v, shifted, e1, e2);
      dv = KvHostVector(e1[1]);
      if (second) {
        *dvv = KvHostVector(e2[2]);
        *duv = KvHostVector(e2[1]);
      }
    }
  });
  return ok ? KvI::kSuccess : KvI::kFailure;
}

KvI::errCode EvaluateNormal(KvSurface& owner, bs3_surf_def* s, double u, double v, PzGeVector3d& normal) {
  if (!s) return KvI::kFailure;
  const bool reversed = owner.ReverseNormal() == 1;
  vector n;
  if (!Query([&] { n = bs3_surface_normal(par_pos(u, v), s); })) return KvI::kFailure;
  PzGeVector3d result = KvHostVector(n);
  if (result.lengthSqrd() >= kUsableNormalSquared) {
    normal = reversed ? -result : result;
    return KvI::kSuccess;
  }
  PzGePoint3d p;
  PzGeVector3d du, dv;
  const KvI::errCode code = EvaluateDerivatives(owner, s, u, v, p, du, dv);
  if (code != KvI::kSuccess) return code;
  result = UnitOrZero(du.crossProduct(dv));
  normal = reversed ? -result : result;
  return KvI::kSuccess;
}

KvI::errCode InvertPoint(bs3_surf_def* s, PzGePoint3d const& p, par_pos const* guess, double& u, double& v) {
  if (!s) return KvI::kFailure;
  par_pos uv;
  if (!Query([&] { uv = bs3_surface_invert(KvKernelPosition(p), s, guess); })) return KvI::kFailure;
  u = uv.u;
  v = uv.v;
  return KvI::kSuccess;
}

KvI::errCode InvertWithFoot(KvSurface& owner, bs3_surf_def* s, PzGePoint3d const& p, par_pos const* guess,
                            double& u, double& v, PzGePoint3d& foot) {
  if (const KvI::errCode code = InvertPoint(s, p, guess, u, v); code != KvI::kSuccess) return code;
  PzGeVector3d du, dv;
  const KvI::errCode result = owner.Evaluate(u, v, foot, du, dv);
  if (result != KvI::kSuccess) return result;
  du = UnitOrZero(du);
  dv = UnitOrZero(dv);
  const PzGeVector3d d = p - foot;
  double eps = 0.0;
  {
    KvKernelLock lock;
    eps = resabs;
  }
  return (std::fabs(du.dotProduct(d)) > eps || std::fabs(dv.dotProduct(d)) > eps) ? KvI::kInversionFailed
                                                                                    : KvI::kSuccess;
}

KvI::errCode RayHitTest(KvSurface& owner, bs3_surf_def* s, PzGeRay3d const& line, double& u, double& v,
                        PzGePoint3d& foot) {
  const PzGePoint3d origin = line.pointOnLine();
  PzGeVector3d dir = line.direction();
  if (!s || !IsFinite(origin) || !IsFinite(PzGePoint3d(dir.x, dir.y, dir.z)) || dir.isZeroLength()) {
    return KvI::kFailure;
  }
  dir = UnitOrZero(dir);
  KvI::errCode result = KvI::kNoHit;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    const box b = bs3_surface_box(s);
    const double size = std::max({b.high().x() - b.low().x(), b.high().y() - b.low().y(), b.high().z() - b.low().z()});
    ray probe(KvKernelPosition(origin), unit_vector(dir.x, dir.y, dir.z), kRayRadiusShare * size, 0);
    // The temporary body is deleted here, not left to the block.
    KvEntityGuard body;
    BODY* made = nullptr;
    api_make_spline(spline(bs3_surface_copy(s)), made);
    body.entity = made;
    if (!made) return;
    FACE const* face = made->lump() && made->lump()->shell() ? made->lump()->shell()->face_list() : nullptr;
    for (int attempt = 0; attempt < kRayAttempts && result != KvI::kSuccess; ++attempt) {
      ::hit* hits = raytest_body(probe, made);
      if (hits) {
        result = InvertHits(owner, hits, face, origin, dir, u, v, foot);
        if (result != KvI::kSuccess) probe.radius = size / (25.0 * (attempt + 2));
      } else if (attempt < kRayAttempts - 1) {
        probe.radius = size / (20.0 - 5.0 * attempt);
      }
    }
    if (result == KvI::kNoHit) {
      probe.radius = kRayRadiusShare * size;
      result = InvertHits(owner, raytest_body(probe, made), nullptr, origin, dir, u, v, foot);
    }
  });
  return result;
}

// ---- flow lines -----------------------------------------------------------------------------------

KvI::errCode FlowLine(KvSurface& owner, bs3_surf_def* s, bool alongU, double at, KvCVCurve& line) {
  double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;
  if (!s || owner.ParameterRange(u0, u1, v0, v1) != KvI::kSuccess) return KvI::kFailure;
  const double lo = alongU ? v0 : u0, hi = alongU ? v1 : u1;
  if (!(at >= lo)) at = lo;  // a NaN too
  if (at > hi) at = hi;
  bool installed = false;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    Bs3Guard iso{alongU ? bs3_curve_u_param_line(s, at) : bs3_curve_v_param_line(s, at)};
    if (!iso.curve) return;
    MakeBs3CurveRational(iso.curve);
    installed = line.SetFromBs3Curve(iso.curve);
  });
  return installed ? KvI::kSuccess : KvI::kFailure;
}

namespace {

// The sample parameters of a flow line's second curve: every distinct knot
// and the thirds of every span between them.
std::vector<double> FlowSamples(Tab<double> const& k) {
  std::vector<double> t;
  for (int s = 0; s + 1 < k.count(); ++s) {
    const double span = k[s + 1] - k[s];
    t.insert(t.end(), {k[s], k[s] + span * (1.0 / 3.0), k[s] + span * (2.0 / 3.0)});
  }
  if (k.count() > 0) t.push_back(k[k.count() - 1]);
  return t;
}

}  // namespace

KvI::errCode FlowLinePair(KvSurface& owner, bs3_surf_def* s, bool alongU, double at, KvCVCurve& line,
                          KvCVCurve& second, bool crossPartials) {
  double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;
  if (!s || owner.ParameterRange(u0, u1, v0, v1) != KvI::kSuccess) return KvI::kFailure;
  const double lo = alongU ? v0 : u0, hi = alongU ? v1 : u1;
  if (!(at >= lo)) at = lo;
  if (at > hi) at = hi;
  KvCVCurve newLine;
  if (FlowLine(owner, s, alongU, at, newLine) != KvI::kSuccess) return KvI::kFailure;
  Tab<double> knots;
  if ((alongU ? owner.UniqueUKnots(knots) : owner.UniqueVKnots(knots)) != KvI::kSuccess || knots.count() < 2)
    return KvI::kFailure;
  const std::vector<double> t = FlowSamples(knots);
  std::vector<position> samples;
  KvI::errCode result = KvI::kSuccess;
  for (double p : t) {
    PzGePoint3d point;
    PzGeVector3d du, dv;
    result = alongU ? owner.Evaluate(p, at, point, du, dv) : owner.Evaluate(at, p, point, du, dv);
    const PzGeVector3d d = alongU ? dv : du;
    samples.push_back(crossPartials ? position(d.x, d.y, d.z) : KvKernelPosition(point));
  }
  bool made = false;
  KvCVCurve newSecond;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    Bs3Guard c{bs3_curve_interp_knots(static_cast<int>(t.size()), samples.data(), t.data(), vector(0, 0, 0),
                                    vector(0, 0, 0))};
    made = c.curve && newSecond.SetFromBs3Curve(c.curve);
  });
  if (!made) return KvI::kFailure;
  static_cast<KvCurve&>(line) = newLine;
  static_cast<KvCurve&>(second) = newSecond;
  return result;
}

KvI::errCode ApproxFlowLineArcLength(KvSurface& owner, bool alongU, double at, double& length) {
  double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;
  if (owner.ParameterRange(u0, u1, v0, v1) != KvI::kSuccess) return KvI::kFailure;
  const double lo = alongU ? u0 : v0, hi = alongU ? u1 : v1;
  const double h = (hi - lo) / kSimpsonSteps;
  KvI::errCode result = KvI::kFailure;
  double sum = 0.0;
  for (int i = 0; i <= kSimpsonSteps; ++i) {
    const double t = lo + i * h;
    PzGePoint3d p;
    PzGeVector3d du, dv;
    result = alongU ? owner.Evaluate(t, at, p, du, dv) : owner.Evaluate(at, t, p, du, dv);
    const double f = (alongU ? du : dv).length();
    sum += (i == 0 || i == kSimpsonSteps) ? f : (i % 2 ? 4.0 * f : 2.0 * f);
  }
  length = sum * h / 3.0;
  return result;
}

// ---- kernel form of a net ---------------------------------------------------------------------

void ClassifyNetClosure(int numU, int numV, position const* net, int& closedU, int& periodicU, int& closedV,
                        int& periodicV) {
  closedU = closedV = periodicU = periodicV = 0;
  if (numU < 2 || numV < 2 || !net) return;
  const PzGeTol tol = KernelPointTolerance();
  ClassifyDirection(
      numU, numV, [&](int r, int c) { return KvHostPoint(net[r * numV + c]); }, tol, closedU, periodicU);
  ClassifyDirection(
      numV, numU, [&](int c, int r) { return KvHostPoint(net[r * numV + c]); }, tol, closedV, periodicV);
}

void NormaliseSurfaceForm(bs3_surf_def*& s) {
  if (!s) return;
  KvBs3SurfaceData d(s);
  if (!d.ok) return;
  int poleU = 0, poleV = 0, closedU = 0, periodicU = 0, closedV = 0, periodicV = 0;
  FindCollapsedNetEdges(d.numU, d.numV, d.points, poleU, poleV);
  ClassifyNetClosure(d.numU, d.numV, d.points, closedU, periodicU, closedV, periodicV);
  KvKernelBlock(KvBlockForm::kModify, [&] {
    if (poleU != d.poleU || poleV != d.poleV) {
      bs3_surface rebuilt = bs3_surface_from_ctrlpts(
          d.degreeU, d.rationalU, d.formU, poleU, d.numU, d.degreeV, d.rationalV, d.formV, poleV, d.numV, d.points,
          d.weights, resfit, d.numKnotsU, d.uKnots, d.numKnotsV, d.vKnots, bs3_surface_knottol());
      if (!rebuilt) return;
      bs3_surface_delete(s);
      s = rebuilt;
    }
    if (!closedU) bs3_surface_set_open_u(s);
    else if (periodicU) bs3_surface_set_periodic_u(s);
    else {
      bs3_surface_set_open_u(s);
      bs3_surface_set_closed_u(s);
    }
    if (!closedV) bs3_surface_set_open_v(s);
    else if (periodicV) bs3_surface_set_periodic_v(s);
    else {
      bs3_surface_set_open_v(s);
      bs3_surface_set_closed_v(s);
    }
  });
}

// ---- storage chunk -----------------------------------------------------------------------------

namespace {

// The chunk's header fields 1-12.
struct StoredHeader {
  std::int32_t rationalU = 0, rationalV = 0, formU = 0, formV = 0, poleU = 0, poleV = 0;
  std::int32_t numU = 0, numV = 0, degreeU = 0, degreeV = 0, numKnotsU = 0, numKnotsV = 0;
};

// One direction's counts can form a surface.
bool DirectionIsSound(std::int32_t n, std::int32_t degree, std::int32_t knots, std::int32_t form,
                      std::int32_t pole) {
  return n >= 2 && degree >= 1 && degree < n &&
         static_cast<std::int64_t>(knots) == static_cast<std::int64_t>(n) + degree + 1 && form >= 0 && form <= 2 &&
         pole >= 0 && pole <= 3;
}

// The header describes a net the kernel can hold (its vertex count within an
// int, three coordinates each).
bool HeaderIsSound(StoredHeader const& h) {
  const std::int64_t vertices = static_cast<std::int64_t>(h.numU) * h.numV;
  return DirectionIsSound(h.numU, h.degreeU, h.numKnotsU, h.formU, h.poleU) &&
         DirectionIsSound(h.numV, h.degreeV, h.numKnotsV, h.formV, h.poleV) &&
         vertices <= std::numeric_limits<std::int32_t>::max() / 3;
}

}  // namespace

IOResult SaveNetChunk(ISave* save, bs3_surf_def* s, std::uint16_t id, KvClosureFlags const& flags) {
  if (!save || !s) return IO_ERROR;
  KvBs3SurfaceData d(s);
  if (!d.ok) return IO_ERROR;
  save->BeginChunk(id);
  KvFieldWriter w(save);
  const bool rational = d.rationalU || d.rationalV;
  for (std::int32_t v : {static_cast<std::int32_t>(d.rationalU ? 1 : 0), static_cast<std::int32_t>(d.rationalV ? 1 : 0),
                         d.formU, d.formV, d.poleU, d.poleV, d.numU, d.numV, d.degreeU, d.degreeV, d.numKnotsU,
                         d.numKnotsV})
    w.Int(v);
  w.Write(d.uKnots, sizeof(double) * d.numKnotsU);
  w.Write(d.vKnots, sizeof(double) * d.numKnotsV);
  const int vertices = d.numU * d.numV;
  for (int k = 0; k < vertices; ++k)
    for (double c : {d.points[k].x(), d.points[k].y(), d.points[k].z()}) w.Write(&c, sizeof c);
  if (rational)
    for (int k = 0; k < vertices; ++k) {
      const double weight = d.Weight(k);
      w.Write(&weight, sizeof weight);
    }
  for (std::int32_t flag : flags) w.Int(flag);
  save->EndChunk();
  return w.Result();
}

IOResult ReadNetChunk(ILoad* load, bool withFlags, bs3_surf_def*& built, KvClosureFlags& flags) {
  built = nullptr;
  StoredHeader h;
  KvFieldReader r(load);
  for (std::int32_t* v : {&h.rationalU, &h.rationalV, &h.formU, &h.formV, &h.poleU, &h.poleV, &h.numU, &h.numV,
                          &h.degreeU, &h.degreeV, &h.numKnotsU, &h.numKnotsV})
    r.Int(*v);
  if (r.Ok() && !HeaderIsSound(h)) r.Fail();
  std::vector<double> uKnots, vKnots, weights;
  std::vector<position> points;
  const std::int64_t vertices = r.Ok() ? static_cast<std::int64_t>(h.numU) * h.numV : 0;
  r.Doubles(r.Ok() ? h.numKnotsU : 0, uKnots);
  r.Doubles(r.Ok() ? h.numKnotsV : 0, vKnots);
  r.Points(vertices, points);
  const bool rational = h.rationalU || h.rationalV;
  if (rational) r.Doubles(vertices, weights);
  std::int32_t read[4] = {h.formU > 0, h.formV > 0, h.formU > 1, h.formV > 1};
  if (withFlags)
    for (std::int32_t& flag : read) r.Int(flag);
  if (!r.Ok()) return r.Result();
  KvKernelBlock(KvBlockForm::kModify, [&] {
    built = bs3_surface_from_ctrlpts(h.degreeU, h.rationalU ? TRUE : FALSE, h.formU, h.poleU, h.numU, h.degreeV,
                                     h.rationalV ? TRUE : FALSE, h.formV, h.poleV, h.numV, points.data(),
                                     rational ? weights.data() : nullptr, resfit, h.numKnotsU, uKnots.data(),
                                     h.numKnotsV, vKnots.data(), resabs);
  });
  if (!built) return IO_ERROR;
  std::copy(std::begin(read), std::end(read), std::begin(flags));
  return IO_OK;
}

// ---- control-vertex edits ------------------------------------------------------------------------

namespace {

struct NetPoint {
  PzGePoint3d p;
  double w;
};

NetPoint ReadNet(bs3_surface e, int i, int j) {
  position p;
  double w = 1.0;
  bs3_surface_ij_ctrlpt(e, i, j, p, w);
  return {KvHostPoint(p), w};
}

// The seam point that follows an edit from `old` to `target`, seen across
// the seam from `across`.
NetPoint MoveSeam(NetPoint const& across, NetPoint const& seam, NetPoint const& target, NetPoint const& old) {
  NetPoint moved = seam;
  MoveInnerControlVertex(across.p, across.w, seam.p, seam.w, target.p, target.w, old.p, old.w, moved.p, moved.w);
  return moved;
}

void WriteNet(bs3_surface e, int i, int j, NetPoint const& at) {
  bs3_surface_set_ctrlpt(e, i, j, KvKernelPosition(at.p), at.w);
}

}  // namespace

KvI::errCode EditNetVertex(bs3_surf_def* e, int periodicU, int periodicV, int i, int j, KvControlVertex const& cv) {
  if (!e) return KvI::kFailure;
  const NetPoint target{cv.Point(), cv.Weight()};
  if (!IsFinite(target.p) || !(target.w > 0.0) || !std::isfinite(target.w)) return KvI::kFailure;
  const int nu = AllNumberOfCVInU(e), nv = AllNumberOfCVInV(e);
  const int userU = periodicU ? nu - 2 : nu, userV = periodicV ? nv - 2 : nv;
  if (i < 0 || j < 0 || i >= userU || j >= userV) return KvI::kFailure;
  const int r = FullIndex(i, periodicU), c = FullIndex(j, periodicV);
  const bool firstU = i == 0, lastU = i == userU - 1, firstV = j == 0, lastV = j == userV - 1;
  KvI::errCode result = KvI::kSuccess;
  // The edits go to a copy that replaces e's net only when all succeeded.
  KvBs3SurfaceGuard work{nullptr};
  const bool ok = KvKernelBlock(KvBlockForm::kModify, [&] {
                    work.surface = bs3_surface_copy(e);
                    bs3_surface w = work.surface;
                    if (periodicU && (firstU || lastU)) {
                      const NetPoint across = ReadNet(w, firstU ? nu - 2 : 1, c);
                      const NetPoint seam = MoveSeam(across, ReadNet(w, 0, c), target, ReadNet(w, r, c));
                      WriteNet(w, 0, c, seam);
                      WriteNet(w, nu - 1, c, seam);
                    }
                    if (periodicV && (firstV || lastV)) {
                      const NetPoint across = ReadNet(w, r, firstV ? nv - 2 : 1);
                      const NetPoint seam = MoveSeam(across, ReadNet(w, r, 0), target, ReadNet(w, r, c));
                      WriteNet(w, r, 0, seam);
                      WriteNet(w, r, nv - 1, seam);
                    }
                    if (periodicU && periodicV && (firstU || lastU) && (firstV || lastV)) {
                      // The corner's neighbours as the seam moves above left them.
                      const NetPoint a = ReadNet(w, 1, 0), b = ReadNet(w, nu - 2, 0);
                      const NetPoint cc = ReadNet(w, 0, 1), d = ReadNet(w, 0, nv - 2);
                      NetPoint k{};
                      if (TangentLinesIntersection(a.p, a.w, b.p, b.w, cc.p, cc.w, d.p, d.w, k.p, k.w) == 0) {
                        for (int cu : {0, nu - 1})
                          for (int cv2 : {0, nv - 1}) WriteNet(w, cu, cv2, k);
                      } else {
                        result = KvI::kFailure;
                      }
                    }
                    WriteNet(w, r, c, target);
                    // Copy the edited net back into e, vertex by vertex.
                    for (int a = 0; a < nu; ++a)
                      for (int b = 0; b < nv; ++b) WriteNet(e, a, b, ReadNet(w, a, b));
                  }).ok() != FALSE;
  return ok ? result : KvI::kFailure;
}

void MarkPeriodic(bs3_surf_def* s, int periodicU, int periodicV) {
  if (!s) return;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    if (periodicU) {
      bs3_surface_set_closed_u(s);
      bs3_surface_set_periodic_u(s);
    }
    if (periodicV) {
      bs3_surface_set_closed_v(s);
      bs3_surface_set_periodic_v(s);
    }
  });
}

KvI::errCode SetControlVertex(KvSurface& owner, int i, int j, KvControlVertex const& cv) {
  owner.BeginCVMods();
  const KvI::errCode result = owner.SetControlVertexInner(i, j, cv);
  owner.EndCVMods();
  return result;
}

KvI::errCode GetCopyOfAcisBS3Surface(bs3_surf_def* s, bs3_surf_def*& out) {
  out = nullptr;
  if (!s) return KvI::kFailure;
  KvKernelBlock(KvBlockForm::kModify, [&] { out = bs3_surface_copy(s); });
  return out ? KvI::kSuccess : KvI::kFailure;
}

}  // namespace KvAcisShared
