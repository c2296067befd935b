// KvSimpleAcisSurface: construction, kernel form, sheet bodies and edge
// tags, flow lines, control-vertex edits and storage. The queries shared
// with the other kernel-backed surfaces forward to kvacisshared.
#include "kvsimpleacissurface.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "kernel/api_topology.h"
#include "kernel/bs2_curve.h"
#include "kernel/bs3_curve.h"
#include "kernel/bs3_surface.h"
#include "kernel/curve.h"
#include "kernel/entity.h"
#include "kernel/memory.h"
#include "kernel/spline.h"
#include "kernel/topology.h"
#include "kvacisshared.h"
#include "kvblock.h"
#include "kvcvcrv.h"
#include "kvpendingedit.h"
#include "kvstorage.h"
#include "kvutils.h"

namespace {

// Save opens its chunk with this id and Load refuses a chunk with a different one, so changing the
// value makes data that is already stored unreadable.
constexpr std::uint16_t kSurfaceChunk = 1000;
constexpr const char* kEdgeIdAttribute = "EdgeIdAttribute";

// The one pending edit surface of all simple surfaces.
using PendingSurfaceEdit = KvPendingEdit<bs3_surf_def, bs3_surface_delete>;

// The parameter-space curve of `coedge` moved by `shift` and reversed,
// installed as its new PCURVE on the surface of its face.
void MovePcurve(COEDGE* coedge, par_vec const& shift) {
  // The old curve is only read. Its arrays are copied out, shifted and built into a second curve,
  // so a failed rebuild leaves the coedge with the parameter curve it had.
  bs2_curve c = coedge->geometry()->equation().cur();
  int dim = 0, degree = 0, n = 0, nk = 0;
  logical rational = FALSE;
  position* pts = nullptr;
  double* wts = nullptr;
  double* knots = nullptr;
  bs2_curve_to_array(c, dim, degree, rational, n, pts, wts, nk, knots);
  // The control points hold (u, v) in x and y, so adding the same offset to each one translates
  // the whole curve without changing its shape. The third coordinate is carried over as it is.
  for (int k = 0; k < n; ++k) pts[k] = position(pts[k].x() + shift.du, pts[k].y() + shift.dv, pts[k].z());
  // Weights, knots, closure and periodicity come from the old curve. Only the position in
  // parameter space differs, and the shifted curve keeps the old parametrisation until it is
  // reversed below.
  bs2_curve moved = bs2_curve_from_ctrlpts(degree, rational, bs2_curve_closed(c), bs2_curve_periodic(c), n, pts, wts,
                                           resfit, nk, knots, bs2_curve_knottol());
  // The kernel allocated these arrays in bs2_curve_to_array, so they go back through the kernel's
  // own allocator, not through delete. The new curve no longer needs them.
  acis_discard(pts);
  acis_discard(wts);
  acis_discard(knots);
  if (!moved) return;
  bs2_curve_reverse(moved);
  surface const& on = coedge->loop()->face()->geometry()->equation();
  // The PCURVE is tied to the surface of the coedge's own face, because its (u, v) values have a
  // meaning only on that surface.
  coedge->set_geometry(new PCURVE(pcurve(moved, resfit, on)));
}

// The edge tag of a coedge whose parameter curve runs from f to l, moving
// the curve of a reversed coedge at the low side of a closed direction.
int TagCoedge(COEDGE* coedge, par_pos const& f, par_pos const& l, par_box const& range, bool closedU, bool closedV) {
  // An end counts as lying on a side when it is within resabs of it. Both ends must pass the test,
  // so a curve that only starts on a side, such as one crossing from uMin to uMax, gets no tag for
  // that side.
  const double eps = resabs;
  const double u0 = range.u_range().start_pt(), u1 = range.u_range().end_pt();
  const double v0 = range.v_range().start_pt(), v1 = range.v_range().end_pt();
  const bool reversed = coedge->sense() == REVERSED;
  if (f.u < u0 + eps && l.u < u0 + eps) {
    // In a closed direction the low and high sides are the same seam in space, and the reversed
    // coedge found at the low side stands for the high one. With u from 0 to 6, a reversed coedge
    // whose ends lie at u = 0 is shifted by 6 to u = 6 and tagged kUMax. A forward coedge there
    // stays in place and gets kUMin.
    if (!(closedU && reversed)) return KvSurfaceEdgeId::kUMin;
    MovePcurve(coedge, par_vec(u1 - u0, 0.0));
    return KvSurfaceEdgeId::kUMax;
  }
  // No shift is needed here, since the curve already lies at the high side. The u sides are tested
  // before the v sides, so a curve short enough to satisfy both gets the u tag.
  if (f.u > u1 - eps && l.u > u1 - eps) return KvSurfaceEdgeId::kUMax;
  if (f.v < v0 + eps && l.v < v0 + eps) {
    // This is the same seam rule for v: only a reversed coedge on a surface closed in v moves up,
    // by the full v extent, and becomes kVMax.
    if (!(closedV && reversed)) return KvSurfaceEdgeId::kVMin;
    MovePcurve(coedge, par_vec(0.0, v1 - v0));
    return KvSurfaceEdgeId::kVMax;
  }
  if (f.v > v1 - eps && l.v > v1 - eps) return KvSurfaceEdgeId::kVMax;
  return KvSurfaceEdgeId::kNoEdge;
}

// The first and last control point of a coedge's parameter curve.
bool PcurveEnds(COEDGE const* coedge, par_pos& first, par_pos& last) {
  // A coedge may have no PCURVE, or a PCURVE without a spline curve behind it. Both cases return
  // false and leave first and last as the caller passed them.
  if (!coedge->geometry() || !coedge->geometry()->equation().cur()) return false;
  int dim = 0, degree = 0, n = 0, nk = 0;
  logical rational = FALSE;
  position* pts = nullptr;
  double* wts = nullptr;
  double* knots = nullptr;
  bs2_curve_to_array(coedge->geometry()->equation().cur(), dim, degree, rational, n, pts, wts, nk, knots);
  // With no control points there is nothing to index, so the outputs stay unset and the result is
  // false. The arrays are released on this path as well.
  if (n > 0) {
    first = par_pos(pts[0].x(), pts[0].y());
    last = par_pos(pts[n - 1].x(), pts[n - 1].y());
  }
  acis_discard(pts);
  acis_discard(wts);
  acis_discard(knots);
  return n > 0;
}

// The sample parameters of a cross-derivative curve: every distinct knot and
// the thirds of every span between them.
std::vector<double> CrossSamples(Tab<double> const& k) {
  // Each span adds its start and its two thirds, and the last knot is added once at the end, so m
  // knots give 3(m - 1) + 1 values. Knots 0, 3, 6 give 0, 1, 2, 3, 4, 5, 6. The knots must be
  // distinct and rising, because a repeated knot would produce the same parameter several times.
  std::vector<double> t;
  for (int s = 0; s + 1 < k.count(); ++s) {
    const double span = k[s + 1] - k[s];
    t.insert(t.end(), {k[s], k[s] + span * (1.0 / 3.0), k[s] + span * (2.0 / 3.0)});
  }
  if (k.count() > 0) t.push_back(k[k.count() - 1]);
  return t;
}

// The chunk's header fields 1-12.
struct StoredHeader {
  std::int32_t rationalU = 0, rationalV = 0, formU = 0, formV = 0, poleU = 0, poleV = 0;
  std::int32_t numU = 0, numV = 0, degreeU = 0, degreeV = 0, numKnotsU = 0, numKnotsV = 0;
};

// One direction's counts can form a surface.
bool DirectionIsSound(std::int32_t n, std::int32_t degree, std::int32_t knots, std::int32_t form,
                      std::int32_t pole) {
  // The knot count must equal points + degree + 1: a cubic direction with 4 points needs exactly 8
  // knots. The sum is formed in 64 bits because n comes from storage and may be close to the
  // largest 32-bit value.
  return n >= 2 && degree >= 1 && degree < n &&
         static_cast<std::int64_t>(knots) == static_cast<std::int64_t>(n) + degree + 1 && form >= 0 && form <= 2 &&
         pole >= 0 && pole <= 3;
}

// The header describes a net the kernel can hold (its vertex count within an
// int, three coordinates each).
bool HeaderIsSound(StoredHeader const& h) {
  // The product is taken in 64 bits so that two large stored counts cannot wrap around to a small
  // number that passes the limit. Two negative counts would give a positive product, but
  // DirectionIsSound rejects any count below 2.
  const std::int64_t vertices = static_cast<std::int64_t>(h.numU) * h.numV;
  return DirectionIsSound(h.numU, h.degreeU, h.numKnotsU, h.formU, h.poleU) &&
         DirectionIsSound(h.numV, h.degreeV, h.numKnotsV, h.formV, h.poleV) &&
         vertices <= std::numeric_limits<std::int32_t>::max() / 3;
}

}  // namespace

// ---- life cycle --------------------------------------------------------------------------

KvSimpleAcisSurface::KvSimpleAcisSurface(const KvSimpleAcisSurface& other) : KvSurface(other) {
  // The copy gets its own kernel surface, so the two objects can be edited and destroyed
  // independently. A source without a surface needs no kernel call.
  if (other.surface_) KvKernelBlock(KvBlockForm::kModify, [&] { surface_ = bs3_surface_copy(other.surface_); });
}

KvSimpleAcisSurface::KvSimpleAcisSurface(int numU, int numV, KvControlVertex const** rows, int orderU, int orderV,
                                         int numKnotsU, int numKnotsV, double const* uKnots, double const* vKnots,
                                         int periodicU, int periodicV) {
  if (periodicU) closedU_ = periodicU_ = 1;
  if (periodicV) closedV_ = periodicV_ = 1;
  // An empty net, a missing row table or a vertex count whose three coordinates each would exceed
  // an int ends construction before any kernel surface is built. The multiplication is done in 64
  // bits so that the test itself cannot overflow.
  if (numU < 1 || numV < 1 || !rows || static_cast<std::int64_t>(numU) * numV > std::numeric_limits<int>::max() / 3)
    return;
  std::vector<position> points;
  std::vector<double> weights;
  points.reserve(static_cast<std::size_t>(numU) * numV);
  for (int i = 0; i < numU; ++i) {
    if (!rows[i]) return;
    for (int k = 0; k < numV; ++k) {
      // Vertices are stored row by row with v running fastest, so vertex (i, k) lands at i * numV
      // + k. With numV = 4, vertex (2, 1) is entry 9. The weights follow the same order, and the
      // kernel call below relies on both.
      points.push_back(KvKernelPosition(rows[i][k].Point()));
      weights.push_back(rows[i][k].Weight());
    }
  }
  int poleU = 0, poleV = 0;
  // Collapsed edges are looked for before the build because the kernel takes the pole codes as
  // construction arguments.
  FindCollapsedNetEdges(numU, numV, points.data(), poleU, poleV);
  KvKernelBlock(KvBlockForm::kModify, [&] {
    // The kernel wants degrees where the caller gives orders, so a cubic arrives as order 4 and is
    // passed on as 3. Both directions are declared rational, which makes the kernel use the weight
    // array even when every weight is 1.
    bs3_surface s = bs3_surface_from_ctrlpts(orderU - 1, TRUE, 0, poleU, numU, orderV - 1, TRUE, 0, poleV, numV,
                                             points.data(), weights.data(), resfit, numKnotsU, uKnots, numKnotsV,
                                             vKnots, resabs);
    if (!s) return;
    // The surface is built with form 0 in both directions, so a periodic direction has to be
    // marked closed and periodic afterwards. This must come before SetSheetBody, which normalises
    // the form of the surface it is given.
    if (periodicU) {
      bs3_surface_set_closed_u(s);
      bs3_surface_set_periodic_u(s);
    }
    if (periodicV) {
      bs3_surface_set_closed_v(s);
      bs3_surface_set_periodic_v(s);
    }
    // From here the object owns s through surface_, and nothing in this constructor may delete it.
    SetSheetBody(s);
  });
}

KvSimpleAcisSurface& KvSimpleAcisSurface::operator=(const KvSimpleAcisSurface& other) {
  // Self-assignment has to stop here: below, the object's own surface is deleted and replaced.
  if (this == &other) return *this;
  KvSurface::operator=(other);
  bs3_surface copy = nullptr;
  // The copy is made while the old surface still exists, and the old one is deleted only
  // afterwards. A source without a surface leaves this object without one too.
  if (other.surface_) KvKernelBlock(KvBlockForm::kModify, [&] { copy = bs3_surface_copy(other.surface_); });
  DeleteSurface();
  surface_ = copy;
  return *this;
}

KvSimpleAcisSurface::~KvSimpleAcisSurface() {
  // The pending edit is shared by all simple surfaces and looked up by object address, so it must
  // not outlive this object. Otherwise a later surface at the same address could be taken for its
  // owner.
  PendingSurfaceEdit::Drop(this);
  DeleteSurface();
}

void KvSimpleAcisSurface::DeleteSurface() {
  if (surface_) KvKernelBlock(KvBlockForm::kModify, [&] { bs3_surface_delete(surface_); });
  // Clearing the pointer makes a second call harmless and keeps the destructor from deleting the
  // same surface twice.
  surface_ = nullptr;
}

KvI::errCode KvSimpleAcisSurface::SetSheetBody(bs3_surf_def* s) {
  // A null surface means there is nothing to install. It counts as success and leaves the current
  // surface in place.
  if (!s) return KvI::kSuccess;
  // The guard owns the incoming surface until surface_ has taken it over. If the kernel block
  // breaks off before that, the surface still has an owner.
  KvBs3SurfaceGuard incoming{s};
  const bool ok = KvKernelBlock(KvBlockForm::kModify, [&] {
                    // Normalising comes before the old surface is deleted, so an error at this
                    // step leaves the object with the surface it had.
                    KvAcisShared::NormaliseSurfaceForm(incoming.surface);
                    bs3_surface_delete(surface_);
                    surface_ = incoming.surface;
                    // The guard must let go once surface_ holds the pointer, or it would delete
                    // the surface just installed.
                    incoming.surface = nullptr;
                  }).ok() != FALSE;
  return ok ? KvI::kSuccess : KvI::kFailure;
}

KvI::errCode KvSimpleAcisSurface::GetCopyOfAcisBS3Surface(bs3_surf_def*& out) {
  return KvAcisShared::GetCopyOfAcisBS3Surface(surface_, out);
}

// ---- sheet bodies and edges ------------------------------------------------------------------

KvI::errCode KvSimpleAcisSurface::CreateAcisSheetBody(BODY*& body) {
  // The output is cleared first, so the caller sees null on each failure path.
  body = nullptr;
  if (!surface_) return KvI::kFailure;
  BODY* made = nullptr;
  const bool ok = KvKernelBlock(KvBlockForm::kModify, [&] {
                    // The spline takes ownership of the kernel surface it is given, so the body is
                    // built on a copy. Passing surface_ itself would leave two owners for one
                    // surface.
                    bs3_surface copy = bs3_surface_copy(surface_);
                    KvAcisShared::NormaliseSurfaceForm(copy);
                    if (!api_make_spline(spline(copy), made).ok()) return;
                    if (made) SetEdgeIds(made);
                  }).ok() != FALSE;
  if (!ok || !made) {
    // A body can exist although the block failed, for example when tagging its edges went wrong.
    // It is deleted here because the caller only receives finished bodies.
    if (made) KvKernelBlock(KvBlockForm::kModify, [&] { api_del_entity(made); });
    return KvI::kFailure;
  }
  // The caller owns the body and has to delete it with api_del_entity, as WhichEdge does.
  body = made;
  return KvI::kSuccess;
}

void KvSimpleAcisSurface::SetEdgeIds(BODY* body) const {
  if (!body || !surface_) return;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    // Closure and range are read from surface_, not from the body's face, so the body must have
    // been made from this surface for the side tests to fit its parameter curves.
    const bool closedU = bs3_surface_closed_u(surface_), closedV = bs3_surface_closed_v(surface_);
    const par_box range = bs3_surface_range(surface_);
    ENTITY_LIST coedges;
    api_get_coedges(body, coedges);
    for (int k = 0; k < coedges.count(); ++k) {
      auto* coedge = static_cast<COEDGE*>(coedges[k]);
      par_pos first, last;
      // A coedge without a usable parameter curve cannot be placed in the (u, v) box and stays
      // untagged.
      if (!PcurveEnds(coedge, first, last)) continue;
      // Tagging can also change the body, since TagCoedge replaces the parameter curve of a
      // reversed seam coedge.
      const int id = TagCoedge(coedge, first, last, range, closedU, closedV);
      // The new attribute attaches itself to the coedge, which owns it from then on, so the
      // pointer is not kept. Coedges away from the four sides get no attribute.
      if (id != KvSurfaceEdgeId::kNoEdge) new ATTRIB_GEN_INTEGER(coedge, kEdgeIdAttribute, id, 0, 1, 1, 2);
    }
  });
}

KvI::errCode KvSimpleAcisSurface::WhichEdge(PzGePoint2d const& uv, KvSurfaceEdgeId& id) {
  // The id starts as kNoEdge, which is what the caller finds after a failure or for parameters
  // outside the range. The latter is reported as success.
  id.SetSurfaceEdgeType(KvSurfaceEdgeId::kNoEdge);
  if (!surface_) return KvI::kFailure;
  if (!ParametersAreInRange(uv)) return KvI::kSuccess;
  PzGePoint3d p;
  KvI::errCode result = Evaluate(uv.x, uv.y, p);
  BODY* body = nullptr;
  // The edge is found geometrically: a temporary sheet body with tagged edges is made, and the tag
  // of the edge nearest to the surface point is looked up. Each call therefore builds and deletes
  // a body, which is costly in a loop.
  if (result == KvI::kSuccess) result = CreateAcisSheetBody(body);
  if (result != KvI::kSuccess) return result;
  const int type = KvAcisShared::NearestEdgeId(body, p);
  KvKernelBlock(KvBlockForm::kModify, [&] { api_del_entity(body); });
  id.SetSurfaceEdgeType(static_cast<KvSurfaceEdgeId::EdgeType>(type));
  return result;
}

int KvSimpleAcisSurface::WhichEdge(PzGePoint2d const& uv) const {
  return KvAcisShared::WhichEdgeIndex(const_cast<KvSimpleAcisSurface&>(*this), uv);
}

KvI::errCode KvSimpleAcisSurface::MapEdgeIdFromOldSurface(KvSurfaceEdgeId const& oldId, KvSurface const* oldSurface,
                                                          KvSurfaceEdgeId& newId, int& reversed) {
  return KvAcisShared::MapEdgeIdFromOldSurface(*this, oldId, oldSurface, newId, reversed);
}

// ---- net and knot queries --------------------------------------------------------------------

void KvSimpleAcisSurface::NurbsSurfaceData(int& degreeU, int& degreeV, int& rational, int& numU, int& numV,
                                           Tab<KvControlVertex>& cvs, int& numKnotsU, int& numKnotsV,
                                           Tab<double>& uKnots, Tab<double>& vKnots) const {
  KvAcisShared::NurbsSurfaceData(surface_, degreeU, degreeV, rational, numU, numV, cvs, numKnotsU, numKnotsV, uKnots,
                                 vKnots);
}
int KvSimpleAcisSurface::NumberOfCVInU() const { return KvAcisShared::NumberOfCVInU(*this, surface_); }
int KvSimpleAcisSurface::NumberOfCVInV() const { return KvAcisShared::NumberOfCVInV(*this, surface_); }
void KvSimpleAcisSurface::ControlVertices(int& numU, int& numV, Tab<KvControlVertex>& cvs) const {
  KvAcisShared::ControlVertices(*this, surface_, numU, numV, cvs);
}
KvControlVertex KvSimpleAcisSurface::ControlVertex(int i, int j) {
  return KvAcisShared::ControlVertex(*this, surface_, i, j);
}
KvI::errCode KvSimpleAcisSurface::ControlVertexParameter(int i, int j, double& u, double& v) {
  return KvAcisShared::ControlVertexParameter(*this, surface_, i, j, u, v);
}
int KvSimpleAcisSurface::AllNumberOfCVInU() const { return KvAcisShared::AllNumberOfCVInU(surface_); }
int KvSimpleAcisSurface::AllNumberOfCVInV() const { return KvAcisShared::AllNumberOfCVInV(surface_); }
KvControlVertex KvSimpleAcisSurface::AllControlVertex(int i, int j) {
  return KvAcisShared::AllControlVertex(surface_, i, j);
}
KvI::errCode KvSimpleAcisSurface::AllControlVertexParameter(int i, int j, double& u, double& v) {
  return KvAcisShared::AllControlVertexParameter(surface_, i, j, u, v);
}
int KvSimpleAcisSurface::DegreeInU() const { return KvAcisShared::DegreeInU(surface_); }
int KvSimpleAcisSurface::DegreeInV() const { return KvAcisShared::DegreeInV(surface_); }
// Order is degree plus one, so a cubic gives 4. The test keeps an object without a surface at 0
// instead of adding one to a degree that does not exist.
int KvSimpleAcisSurface::OrderInU() const { return surface_ ? DegreeInU() + 1 : 0; }
int KvSimpleAcisSurface::OrderInV() const { return surface_ ? DegreeInV() + 1 : 0; }
int KvSimpleAcisSurface::NumOfKnotsInU() const { return KvAcisShared::NumOfKnotsInU(surface_); }
int KvSimpleAcisSurface::NumOfKnotsInV() const { return KvAcisShared::NumOfKnotsInV(surface_); }
double KvSimpleAcisSurface::UKnot(int k) const { return KvAcisShared::UKnot(surface_, k); }
double KvSimpleAcisSurface::VKnot(int k) const { return KvAcisShared::VKnot(surface_, k); }
KvI::errCode KvSimpleAcisSurface::UniqueUKnots(Tab<double>& knots) {
  return KvAcisShared::UniqueUKnots(surface_, knots);
}
KvI::errCode KvSimpleAcisSurface::UniqueVKnots(Tab<double>& knots) {
  return KvAcisShared::UniqueVKnots(surface_, knots);
}
int KvSimpleAcisSurface::HighestKnotMultiplicityInU() const {
  return KvAcisShared::HighestKnotMultiplicityInU(surface_);
}
int KvSimpleAcisSurface::HighestKnotMultiplicityInV() const {
  return KvAcisShared::HighestKnotMultiplicityInV(surface_);
}
int KvSimpleAcisSurface::IsGeometricallyClosedInU() const { return KvAcisShared::IsGeometricallyClosedInU(surface_); }
int KvSimpleAcisSurface::IsGeometricallyClosedInV() const { return KvAcisShared::IsGeometricallyClosedInV(surface_); }
int KvSimpleAcisSurface::IsGeometricallyPeriodicInU() const {
  return KvAcisShared::IsGeometricallyPeriodicInU(surface_);
}
int KvSimpleAcisSurface::IsGeometricallyPeriodicInV() const {
  return KvAcisShared::IsGeometricallyPeriodicInV(surface_);
}
KvI::errCode KvSimpleAcisSurface::ParameterRange(double& uMin, double& uMax, double& vMin, double& vMax) {
  return KvAcisShared::ParameterRange(surface_, uMin, uMax, vMin, vMax);
}
int KvSimpleAcisSurface::ParametersAreInRange(PzGePoint2d const& uv) const {
  return KvAcisShared::ParametersAreInRange(const_cast<KvSimpleAcisSurface&>(*this), uv);
}

// ---- evaluation, inversion and hit test -------------------------------------------------

KvI::errCode KvSimpleAcisSurface::Evaluate(double u, double v, double& x, double& y, double& z) {
  PzGePoint3d p;
  const KvI::errCode result = Evaluate(u, v, p);
  // The coordinates are written only on success, so the caller's x, y and z keep their values when
  // the evaluation fails.
  if (result == KvI::kSuccess) {
    x = p.x;
    y = p.y;
    z = p.z;
  }
  return result;
}
KvI::errCode KvSimpleAcisSurface::Evaluate(double u, double v, PzGePoint3d& p, PzGeVector3d& du, PzGeVector3d& dv,
                                           PzGeVector3d& duu, PzGeVector3d& dvv, PzGeVector3d& duv) {
  return KvAcisShared::EvaluateDerivatives(*this, surface_, u, v, p, du, dv, &duu, &dvv, &duv);
}
KvI::errCode KvSimpleAcisSurface::Evaluate(double u, double v, PzGePoint3d& p, PzGeVector3d& du, PzGeVector3d& dv) {
  return KvAcisShared::EvaluateDerivatives(*this, surface_, u, v, p, du, dv);
}
KvI::errCode KvSimpleAcisSurface::Evaluate(double u, double v, PzGeVector3d& normal) {
  return KvAcisShared::EvaluateNormal(*this, surface_, u, v, normal);
}
KvI::errCode KvSimpleAcisSurface::Evaluate(double u, double v, PzGePoint3d& p, PzGeVector3d& normal) {
  const KvI::errCode result = Evaluate(u, v, p);
  // The normal is evaluated only once the point has succeeded. If the normal then fails, its code
  // is returned although p has already been evaluated.
  return result == KvI::kSuccess ? Evaluate(u, v, normal) : result;
}
KvI::errCode KvSimpleAcisSurface::Evaluate(double u, double v, PzGePoint3d& p) {
  return KvAcisShared::EvaluatePoint(surface_, u, v, p);
}
KvI::errCode KvSimpleAcisSurface::InVert(PzGePoint3d const& p, double uStart, double vStart, double& u, double& v) {
  // The start values travel as a pointer to a guess. The overloads without start values pass null
  // instead.
  const par_pos guess(uStart, vStart);
  return KvAcisShared::InvertPoint(surface_, p, &guess, u, v);
}
KvI::errCode KvSimpleAcisSurface::InVert(PzGePoint3d const& p, double& u, double& v) {
  return KvAcisShared::InvertPoint(surface_, p, nullptr, u, v);
}
KvI::errCode KvSimpleAcisSurface::InVert(PzGePoint3d const& p, double uStart, double vStart, double& u, double& v,
                                         PzGePoint3d& foot) {
  const par_pos guess(uStart, vStart);
  return KvAcisShared::InvertWithFoot(*this, surface_, p, &guess, u, v, foot);
}
KvI::errCode KvSimpleAcisSurface::InVert(PzGePoint3d const& p, double& u, double& v, PzGePoint3d& foot) {
  return KvAcisShared::InvertWithFoot(*this, surface_, p, nullptr, u, v, foot);
}
KvI::errCode KvSimpleAcisSurface::RayHitTest(PzGeRay3d const& line, double& u, double& v, PzGePoint3d& hit) {
  return KvAcisShared::RayHitTest(*this, surface_, line, u, v, hit);
}

// ---- flow lines -----------------------------------------------------------------------------------

KvI::errCode KvSimpleAcisSurface::CreateUFlowLine(double v, KvCVCurve& line) {
  // The flag gives the direction the line runs in, and the number is the fixed parameter of the
  // other direction: a u line lies at constant v.
  return KvAcisShared::FlowLine(*this, surface_, true, v, line);
}
KvI::errCode KvSimpleAcisSurface::CreateVFlowLine(double u, KvCVCurve& line) {
  return KvAcisShared::FlowLine(*this, surface_, false, u, line);
}
KvI::errCode KvSimpleAcisSurface::ApproxUFlowLineArcLength(double v, double& length) {
  return KvAcisShared::ApproxFlowLineArcLength(*this, true, v, length);
}
KvI::errCode KvSimpleAcisSurface::ApproxVFlowLineArcLength(double u, double& length) {
  return KvAcisShared::ApproxFlowLineArcLength(*this, false, u, length);
}

namespace {

// The flow line and the cubic through the cross partials along it at the
// distinct knots of its direction and the thirds of their spans. Both
// curves change only when both could be made.
KvI::errCode FlowLineWithCross(KvSimpleAcisSurface& s, bool alongU, double at, KvCVCurve& line, KvCVCurve& cross) {
  double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;
  if (s.ParameterRange(u0, u1, v0, v1) != KvI::kSuccess) return KvI::kFailure;
  const double lo = alongU ? v0 : u0, hi = alongU ? v1 : u1;
  // Written as a negated comparison so that a NaN, which fails every comparison, ends up at the
  // low end. Ordinary values are clamped: with a range of 0 to 1, -0.5 becomes 0 and 1.5 becomes
  // 1.
  if (!(at >= lo)) at = lo;
  if (at > hi) at = hi;
  // The results are built in local curves and assigned at the very end, so an early return leaves
  // the caller's line and cross untouched.
  KvCVCurve newLine;
  if (KvAcisShared::FlowLine(s, s.AcisCache(), alongU, at, newLine) != KvI::kSuccess) return KvI::kFailure;
  // The samples need at least one span. Two distinct knots already give four sample parameters,
  // enough points for a cubic.
  Tab<double> knots;
  if ((alongU ? s.UniqueUKnots(knots) : s.UniqueVKnots(knots)) != KvI::kSuccess || knots.count() < 2)
    return KvI::kFailure;
  const std::vector<double> t = CrossSamples(knots);
  std::vector<position> samples;
  KvI::errCode result = KvI::kSuccess;
  for (double p : t) {
    PzGePoint3d point;
    PzGeVector3d du, dv;
    result = alongU ? s.Evaluate(p, at, point, du, dv) : s.Evaluate(at, p, point, du, dv);
    // The cross partial is the one for the direction the line does not run in: dv along a u line,
    // du along a v line. Its components are stored as a position because the kernel interpolates
    // points.
    const PzGeVector3d d = alongU ? dv : du;
    samples.emplace_back(d.x, d.y, d.z);
  }
  bool made = false;
  KvCVCurve newCross;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    // The sample parameters are passed as the interpolation parameters, so a parameter of the
    // cross curve refers to the same place on the flow line.
    KvBs3CurveGuard c{bs3_curve_interp_knots(static_cast<int>(t.size()), samples.data(), t.data(), vector(0, 0, 0),
                                           vector(0, 0, 0))};
    made = c.curve && newCross.SetFromBs3Curve(c.curve);
  });
  if (!made) return KvI::kFailure;
  static_cast<KvCurve&>(line) = newLine;
  static_cast<KvCurve&>(cross) = newCross;
  return result;
}

}  // namespace

KvI::errCode KvSimpleAcisSurface::CreateUFlowLine(double v, KvCVCurve& line, KvCVCurve& crossDerivative) {
  return FlowLineWithCross(*this, true, v, line, crossDerivative);
}
KvI::errCode KvSimpleAcisSurface::CreateVFlowLine(double u, KvCVCurve& line, KvCVCurve& crossDerivative) {
  return FlowLineWithCross(*this, false, u, line, crossDerivative);
}

// ---- control-vertex edits and transformation ------------------------------------------------

void KvSimpleAcisSurface::BeginCVMods() {
  if (!surface_) return;
  // Edits go to a copy, so queries and evaluation keep using the unchanged surface_ until
  // EndCVMods installs the result.
  PendingSurfaceEdit::Begin(this, [this] {
    bs3_surface copy = nullptr;
    GetCopyOfAcisBS3Surface(copy);
    return copy;
  });
}

void KvSimpleAcisSurface::EndCVMods() {
  PendingSurfaceEdit::End(this, [this](bs3_surf_def*& pending) {
    SetSheetBody(pending);  // takes the copy over in every case
    // SetSheetBody has consumed the surface, so the pending slot must forget it. A pointer left
    // there could be used or deleted a second time.
    pending = nullptr;
  });
}

KvI::errCode KvSimpleAcisSurface::SetControlVertex(int i, int j, KvControlVertex const& cv) {
  return KvAcisShared::SetControlVertex(*this, i, j, cv);
}

KvI::errCode KvSimpleAcisSurface::SetControlVertexInner(int i, int j, KvControlVertex const& cv) {
  // This changes only the net of the pending copy opened for this object. The periodic flags are
  // passed along with the indices for the edit.
  return KvAcisShared::EditNetVertex(PendingSurfaceEdit::Open(this), periodicU_, periodicV_, i, j, cv);
}

KvI::errCode KvSimpleAcisSurface::TransformBy(PzGeMatrix3d const& m) {
  if (!surface_) return KvI::kFailure;
  transf t;
  // The matrix is converted before the kernel surface is touched, so one that cannot be expressed
  // as a kernel transformation leaves the surface as it was.
  if (MatrixToTransf(m, t) != KvI::kSuccess) return KvI::kFailure;
  const bool ok = KvKernelBlock(KvBlockForm::kModify, [&] { bs3_surface_trans(surface_, t); }).ok() != FALSE;
  return ok ? KvI::kSuccess : KvI::kFailure;
}

// ---- storage -------------------------------------------------------------------------------------------

IOResult KvSimpleAcisSurface::Save(ISave* save) {
  if (!save || !surface_) return IO_ERROR;
  KvBs3SurfaceData d(surface_);
  // Both checks come before BeginChunk, so a surface that cannot be read out leaves no empty or
  // partial chunk behind.
  if (!d.ok) return IO_ERROR;
  save->BeginChunk(kSurfaceChunk);
  KvFieldWriter w(save);
  const bool rational = d.rationalU || d.rationalV;
  // The order of these twelve fields is the storage format. Load reads them back in the same
  // sequence, so a field added or moved here must be added or moved there too.
  for (std::int32_t v : {static_cast<std::int32_t>(d.rationalU ? 1 : 0), static_cast<std::int32_t>(d.rationalV ? 1 : 0),
                         d.formU, d.formV, d.poleU, d.poleV, d.numU, d.numV, d.degreeU, d.degreeV, d.numKnotsU,
                         d.numKnotsV})
    w.Int(v);
  w.Write(d.uKnots, sizeof(double) * d.numKnotsU);
  w.Write(d.vKnots, sizeof(double) * d.numKnotsV);
  const int vertices = d.numU * d.numV;
  for (int k = 0; k < vertices; ++k)
    for (double c : {d.points[k].x(), d.points[k].y(), d.points[k].z()}) w.Write(&c, sizeof c);
  // Weights are written for the whole net as soon as one direction is rational, and left out
  // otherwise. A rational 4 x 4 cubic net stores 16 knots, 48 coordinates and 16 weights, which is
  // 640 bytes of doubles.
  if (rational)
    for (int k = 0; k < vertices; ++k) {
      const double weight = d.Weight(k);
      w.Write(&weight, sizeof weight);
    }
  // The object's own four flags are stored besides the kernel's form codes, because Load restores
  // these members from the chunk and does not derive them from the surface.
  for (std::int32_t flag : {closedU_, closedV_, periodicU_, periodicV_}) w.Int(flag);
  save->EndChunk();
  return w.Result();
}

IOResult KvSimpleAcisSurface::Load(ILoad* load) {
  if (!load) return IO_ERROR;
  if (const IOResult opened = load->OpenChunk(); opened != IO_OK) return opened;
  if (load->CurChunkID() != kSurfaceChunk) {
    // The chunk is already open at this point, so it has to be closed before leaving, or the
    // loader would stay inside it.
    load->CloseChunk();
    return IO_ERROR;
  }
  StoredHeader h;
  KvFieldReader r(load);
  for (std::int32_t* v : {&h.rationalU, &h.rationalV, &h.formU, &h.formV, &h.poleU, &h.poleV, &h.numU, &h.numV,
                          &h.degreeU, &h.degreeV, &h.numKnotsU, &h.numKnotsV})
    r.Int(*v);
  // The header is checked before its counts are used as array sizes, so damaged counts cannot
  // trigger huge reads or allocations.
  if (r.Ok() && !HeaderIsSound(h)) r.Fail();
  std::vector<double> uKnots, vKnots, weights;
  std::vector<position> points;
  // After a failure the counts become 0, so the reads below ask for no knots or points and the
  // code can run straight on to the single exit.
  const std::int64_t vertices = r.Ok() ? static_cast<std::int64_t>(h.numU) * h.numV : 0;
  r.Doubles(r.Ok() ? h.numKnotsU : 0, uKnots);
  r.Doubles(r.Ok() ? h.numKnotsV : 0, vKnots);
  r.Points(vertices, points);
  const bool rational = h.rationalU || h.rationalV;
  // This must be the same condition as in Save. Reading weights that were not written would
  // consume the four flags that follow them.
  if (rational) r.Doubles(vertices, weights);
  std::int32_t flags[4] = {0, 0, 0, 0};
  for (std::int32_t& flag : flags) r.Int(flag);
  bs3_surface built = nullptr;
  // The kernel sees the arrays only if each field up to the flags was read. A chunk that ends
  // early never reaches the construction.
  if (r.Ok()) {
    KvKernelBlock(KvBlockForm::kModify, [&] {
      built = bs3_surface_from_ctrlpts(h.degreeU, h.rationalU ? TRUE : FALSE, h.formU, h.poleU, h.numU, h.degreeV,
                                       h.rationalV ? TRUE : FALSE, h.formV, h.poleV, h.numV, points.data(),
                                       rational ? weights.data() : nullptr, resfit, h.numKnotsU, uKnots.data(),
                                       h.numKnotsV, vKnots.data(), resabs);
    });
    if (!built) r.Fail();
  }
  // The old surface and flags are replaced only once the new surface exists, so a failed load
  // leaves the object as it was.
  if (built) {
    DeleteSurface();
    surface_ = built;
    closedU_ = flags[0];
    closedV_ = flags[1];
    periodicU_ = flags[2];
    periodicV_ = flags[3];
  }
  load->CloseChunk();
  return r.Result();
}
