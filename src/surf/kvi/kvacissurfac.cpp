// KvAcisSurface: life cycle, sheet body and edge tags, edge lookup, the
// control-vertex edit, transformation and storage. The queries shared with
// the other kernel-backed surfaces forward to kvacisshared.
#include "kvacissurfac.h"

#include <cstdint>

#include "kernel/api_topology.h"
#include "kernel/bs2_curve.h"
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
#include "kvutils.h"

namespace {

// Load accepts both chunk ids, while Save writes only kChunk. The id also decides the layout: a
// kChunk record carries the four closure flags, and a kOldChunk record does not, so its flags are
// derived from the forms of the net. Changing either value makes stored surfaces unreadable.
constexpr std::uint16_t kOldChunk = 1000;
constexpr std::uint16_t kChunk = 1001;
// SetEdgeIds writes this name and KvAcisShared::NearestEdgeId looks it up, so the two must stay
// identical or the edge lookup finds no tag.
constexpr const char* kEdgeIdAttribute = "EdgeIdAttribute";

// The release of the pending edit of kernel-backed surfaces: its own
// function, so that these surfaces keep a record apart from the simple ones.
void ReleasePendingSurface(bs3_surf_def*& s) { bs3_surface_delete(s); }

using PendingSurfaceEdit = KvPendingEdit<bs3_surf_def, ReleasePendingSurface>;

// The first and last control point of a coedge's parameter curve, offset
// added.
bool PcurveEnds(COEDGE const* coedge, par_pos& first, par_pos& last) {
  // A coedge without a parameter curve gives false, and SetEdgeIds then leaves it untagged.
  if (!coedge->geometry() || !coedge->geometry()->equation().cur()) return false;
  pcurve const& pc = coedge->geometry()->equation();
  int dim = 0, degree = 0, n = 0, nk = 0;
  logical rational = FALSE;
  position* pts = nullptr;
  double* wts = nullptr;
  double* knots = nullptr;
  bs2_curve_to_array(pc.cur(), dim, degree, rational, n, pts, wts, nk, knots);
  // The control points are stored without the curve's own offset, so it is added to compare them
  // with the surface's parameter range. With a first point at (0, 0) and an offset of (1, 0), the
  // end lies at (1, 0).
  const par_vec shift = pc.offset();
  if (n > 0) {
    first = par_pos(pts[0].x() + shift.du, pts[0].y() + shift.dv);
    last = par_pos(pts[n - 1].x() + shift.du, pts[n - 1].y() + shift.dv);
  }
  // The arrays filled by bs2_curve_to_array belong to the caller and are released on both
  // outcomes. With n at 0 the two out parameters keep their values and the result is false.
  acis_discard(pts);
  acis_discard(wts);
  acis_discard(knots);
  return n > 0;
}

// The edge tag of a parameter curve from f to l in the box, strict tests in
// the order u-min, u-max, v-min, v-max.
int EdgeTag(par_pos const& f, par_pos const& l, double u0, double u1, double v0, double v1) {
  // Both ends must lie on the same side, because one end at a corner touches two sides. In the box
  // 0 to 1 by 0 to 1, a curve from (0, 0) to (1, 0) fails u-min through its last end and u-max
  // through its first, then passes v-min. A curve from (0.5, 0) to (0.5, 1) passes no test and
  // gets kNoEdge. A curve shrunk into the corner (0, 0) passes two tests, and the order makes it
  // u-min.
  const double t = resabs;
  if (f.u < u0 + t && l.u < u0 + t) return KvSurfaceEdgeId::kUMin;
  if (f.u > u1 - t && l.u > u1 - t) return KvSurfaceEdgeId::kUMax;
  if (f.v < v0 + t && l.v < v0 + t) return KvSurfaceEdgeId::kVMin;
  if (f.v > v1 - t && l.v > v1 - t) return KvSurfaceEdgeId::kVMax;
  return KvSurfaceEdgeId::kNoEdge;
}

// A kernel copy of body, or null.
BODY* CopyBody(BODY* body) {
  if (!body) return nullptr;
  BODY* copy = nullptr;
  const bool ok = KvKernelBlock(KvBlockForm::kModify, [&] { api_copy_body(body, copy); }).ok() != FALSE;
  // A refused copy can still leave an entity behind; it is deleted so that the caller gets either
  // a complete body or null.
  if (!ok && copy) {
    KvKernelBlock(KvBlockForm::kModify, [&] { api_del_entity(copy); });
    copy = nullptr;
  }
  return copy;
}

}  // namespace

// ---- life cycle --------------------------------------------------------------------------

KvAcisSurface::KvAcisSurface(const KvAcisSurface& other) : KvSurface(other), body_(CopyBody(other.body_)) {}

KvAcisSurface& KvAcisSurface::operator=(const KvAcisSurface& other) {
  if (this == &other) return *this;
  KvSurface::operator=(other);
  // The copy is taken before the old body goes. If the kernel refuses it, this surface ends up
  // with no body, although the base class part has already been assigned.
  BODY* copy = CopyBody(other.body_);
  DeleteBody();
  body_ = copy;
  return *this;
}

KvAcisSurface::~KvAcisSurface() {
  // The pending-edit record lives outside the object and is found by its address, so an edit still
  // open must be dropped before that address can be reused.
  PendingSurfaceEdit::Drop(this);
  DeleteBody();
}

// Clears body_ whatever the kernel answers, so a second call does nothing. SetSheetBody does not
// use it, as there the old body must outlive the making of the new one.
void KvAcisSurface::DeleteBody() {
  if (body_) KvKernelBlock(KvBlockForm::kModify, [&] { api_del_entity(body_); });
  body_ = nullptr;
}

// ---- body management ---------------------------------------------------------------------------------

KvI::errCode KvAcisSurface::SetSheetBody(bs3_surf_def* s) {
  // A null surface leaves the current body in place and counts as success.
  if (!s) return KvI::kSuccess;
  // Takes ownership from the first moment, so the caller must not delete s whatever the result.
  // The guard's own field is passed to NormaliseSurfaceForm because that call may replace the
  // surface, and the guard must then hold the replacement.
  KvBs3SurfaceGuard incoming{s};
  BODY* made = nullptr;
  bool installed = false;
  KvKernelBlock(KvBlockForm::kModify, [&] {
                    KvAcisShared::NormaliseSurfaceForm(incoming.surface);
                    const spline geometry(incoming.surface);  // owns the surface from here
                    // The spline now deletes the surface, so the guard lets go of it to avoid a
                    // second deletion.
                    incoming.surface = nullptr;
                    // On a refusal body_ has not been touched yet, so the surface keeps its
                    // previous shape.
                    if (!api_make_spline(geometry, made).ok()) return;
                    if (!made) return;
                    BODY* old = body_;
                    // body_ must change before SetEdgeIds, which reads the parameter range and the
                    // coedges through body_. The old body is deleted last, once nothing here
                    // refers to it.
                    body_ = made;
                    SetEdgeIds();
                    made = nullptr;
                    installed = true;
                    if (old) api_del_entity(old);
                  });
  // Deletes a body that api_make_spline left behind while reporting failure.
  if (made) KvKernelBlock(KvBlockForm::kModify, [&] { api_del_entity(made); });
  return installed ? KvI::kSuccess : KvI::kFailure;
}

void KvAcisSurface::AdoptSheetBody(BODY* body) {
  // Without this test, adopting the body already held would delete it and then keep a pointer to
  // it. The body is taken as it stands: it is neither normalised nor tagged, unlike one made by
  // SetSheetBody.
  if (body == body_) return;
  DeleteBody();
  body_ = body;
}

// Tags each coedge whose parameter curve runs along a side of the range, by passing the ends from
// PcurveEnds to EdgeTag. It adds attributes without looking for earlier ones, so it is meant for a
// body that has no tags yet.
void KvAcisSurface::SetEdgeIds() {
  if (!body_) return;
  double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;
  if (ParameterRange(u0, u1, v0, v1) != KvI::kSuccess) return;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    ENTITY_LIST coedges;
    api_get_coedges(body_, coedges);
    for (int k = 0; k < coedges.count(); ++k) {
      auto* coedge = static_cast<COEDGE*>(coedges[k]);
      par_pos first, last;
      if (!PcurveEnds(coedge, first, last)) continue;
      const int id = EdgeTag(first, last, u0, u1, v0, v1);
      if (id != KvSurfaceEdgeId::kNoEdge) new ATTRIB_GEN_INTEGER(coedge, kEdgeIdAttribute, id, 0, 1, 1, 2);
    }
  });
}

KvI::errCode KvAcisSurface::CreateAcisSheetBody(BODY*& out) const {
  out = CopyBody(body_);
  return out ? KvI::kSuccess : KvI::kFailure;
}

// Walks to the first face of the first shell of the first lump and returns its spline surface, or
// null when a link is missing or the geometry is not a spline. The surface still belongs to the
// body: don't delete it or keep it across a call that replaces the body. GetCopyOfAcisBS3Surface
// gives one the caller owns.
bs3_surf_def* KvAcisSurface::AcisCache() const {
  if (!body_) return nullptr;
  bs3_surf_def* s = nullptr;
  KvKernelBlock(KvBlockForm::kModify, [&] {
    LUMP* lump = body_->lump();
    SHELL* shell = lump ? lump->shell() : nullptr;
    FACE* face = shell ? shell->first_face() : nullptr;
    SURFACE* geometry = face ? face->geometry() : nullptr;
    if (geometry && is_spline(&geometry->equation()))
      s = static_cast<spline const&>(geometry->equation()).sur(-1.0);
  });
  return s;
}

KvI::errCode KvAcisSurface::GetCopyOfAcisBS3Surface(bs3_surf_def*& out) const {
  return KvAcisShared::GetCopyOfAcisBS3Surface(AcisCache(), out);
}

// ---- edges -----------------------------------------------------------------------------------------

KvI::errCode KvAcisSurface::WhichEdge(PzGePoint2d const& uv, KvSurfaceEdgeId& id) {
  id.SetSurfaceEdgeType(KvSurfaceEdgeId::kNoEdge);
  if (!body_) return KvI::kFailure;
  // Parameters outside the range are not an error: the result is success with kNoEdge.
  if (!ParametersAreInRange(uv)) return KvI::kSuccess;
  PzGePoint3d p;
  const KvI::errCode result = Evaluate(uv.x, uv.y, p);
  id.SetSurfaceEdgeType(static_cast<KvSurfaceEdgeId::EdgeType>(KvAcisShared::NearestEdgeId(body_, p)));
  return result;
}

int KvAcisSurface::WhichEdge(PzGePoint2d const& uv) const {
  return KvAcisShared::WhichEdgeIndex(const_cast<KvAcisSurface&>(*this), uv);
}

KvI::errCode KvAcisSurface::MapEdgeIdFromOldSurface(KvSurfaceEdgeId const& oldId, KvSurface const* oldSurface,
                                                    KvSurfaceEdgeId& newId, int& reversed) {
  return KvAcisShared::MapEdgeIdFromOldSurface(*this, oldId, oldSurface, newId, reversed);
}

// ---- net and knot queries --------------------------------------------------------------------

void KvAcisSurface::NurbsSurfaceData(int& degreeU, int& degreeV, int& rational, int& numU, int& numV,
                                           Tab<KvControlVertex>& cvs, int& numKnotsU, int& numKnotsV,
                                           Tab<double>& uKnots, Tab<double>& vKnots) const {
  KvAcisShared::NurbsSurfaceData(AcisCache(), degreeU, degreeV, rational, numU, numV, cvs, numKnotsU, numKnotsV, uKnots,
                                 vKnots);
}
// These user-net queries pass the surface itself because its periodic flags shape the count and
// indices. The variants starting with All take only the kernel surface, so the flags don't affect
// them.
int KvAcisSurface::NumberOfCVInU() const { return KvAcisShared::NumberOfCVInU(*this, AcisCache()); }
int KvAcisSurface::NumberOfCVInV() const { return KvAcisShared::NumberOfCVInV(*this, AcisCache()); }
void KvAcisSurface::ControlVertices(int& numU, int& numV, Tab<KvControlVertex>& cvs) const {
  KvAcisShared::ControlVertices(*this, AcisCache(), numU, numV, cvs);
}
KvControlVertex KvAcisSurface::ControlVertex(int i, int j) {
  return KvAcisShared::ControlVertex(*this, AcisCache(), i, j);
}
KvI::errCode KvAcisSurface::ControlVertexParameter(int i, int j, double& u, double& v) {
  return KvAcisShared::ControlVertexParameter(*this, AcisCache(), i, j, u, v);
}
int KvAcisSurface::AllNumberOfCVInU() const { return KvAcisShared::AllNumberOfCVInU(AcisCache()); }
int KvAcisSurface::AllNumberOfCVInV() const { return KvAcisShared::AllNumberOfCVInV(AcisCache()); }
KvControlVertex KvAcisSurface::AllControlVertex(int i, int j) {
  return KvAcisShared::AllControlVertex(AcisCache(), i, j);
}
KvI::errCode KvAcisSurface::AllControlVertexParameter(int i, int j, double& u, double& v) {
  return KvAcisShared::AllControlVertexParameter(AcisCache(), i, j, u, v);
}
int KvAcisSurface::DegreeInU() const { return KvAcisShared::DegreeInU(AcisCache()); }
int KvAcisSurface::DegreeInV() const { return KvAcisShared::DegreeInV(AcisCache()); }
// Without a body the degree reads 0, and adding 1 would report order 1, so the test returns 0
// instead. A cubic direction gives 3 + 1 = 4.
int KvAcisSurface::OrderInU() const { return body_ ? DegreeInU() + 1 : 0; }
int KvAcisSurface::OrderInV() const { return body_ ? DegreeInV() + 1 : 0; }
int KvAcisSurface::NumOfKnotsInU() const { return KvAcisShared::NumOfKnotsInU(AcisCache()); }
int KvAcisSurface::NumOfKnotsInV() const { return KvAcisShared::NumOfKnotsInV(AcisCache()); }
double KvAcisSurface::UKnot(int k) const { return KvAcisShared::UKnot(AcisCache(), k); }
double KvAcisSurface::VKnot(int k) const { return KvAcisShared::VKnot(AcisCache(), k); }
KvI::errCode KvAcisSurface::UniqueUKnots(Tab<double>& knots) {
  return KvAcisShared::UniqueUKnots(AcisCache(), knots);
}
KvI::errCode KvAcisSurface::UniqueVKnots(Tab<double>& knots) {
  return KvAcisShared::UniqueVKnots(AcisCache(), knots);
}
int KvAcisSurface::HighestKnotMultiplicityInU() const {
  return KvAcisShared::HighestKnotMultiplicityInU(AcisCache());
}
int KvAcisSurface::HighestKnotMultiplicityInV() const {
  return KvAcisShared::HighestKnotMultiplicityInV(AcisCache());
}
int KvAcisSurface::IsGeometricallyClosedInU() const { return KvAcisShared::IsGeometricallyClosedInU(AcisCache()); }
int KvAcisSurface::IsGeometricallyClosedInV() const { return KvAcisShared::IsGeometricallyClosedInV(AcisCache()); }
int KvAcisSurface::IsGeometricallyPeriodicInU() const {
  return KvAcisShared::IsGeometricallyPeriodicInU(AcisCache());
}
int KvAcisSurface::IsGeometricallyPeriodicInV() const {
  return KvAcisShared::IsGeometricallyPeriodicInV(AcisCache());
}
KvI::errCode KvAcisSurface::ParameterRange(double& uMin, double& uMax, double& vMin, double& vMax) {
  return KvAcisShared::ParameterRange(AcisCache(), uMin, uMax, vMin, vMax);
}
int KvAcisSurface::ParametersAreInRange(PzGePoint2d const& uv) const {
  return KvAcisShared::ParametersAreInRange(const_cast<KvAcisSurface&>(*this), uv);
}

// ---- evaluation, inversion and hit test -------------------------------------------------

KvI::errCode KvAcisSurface::Evaluate(double u, double v, double& x, double& y, double& z) {
  PzGePoint3d p;
  const KvI::errCode result = Evaluate(u, v, p);
  // The three outputs change only on success, so a caller's previous values survive a failed
  // evaluation.
  if (result == KvI::kSuccess) {
    x = p.x;
    y = p.y;
    z = p.z;
  }
  return result;
}
KvI::errCode KvAcisSurface::Evaluate(double u, double v, PzGePoint3d& p, PzGeVector3d& du, PzGeVector3d& dv,
                                           PzGeVector3d& duu, PzGeVector3d& dvv, PzGeVector3d& duv) {
  return KvAcisShared::EvaluateDerivatives(*this, AcisCache(), u, v, p, du, dv, &duu, &dvv, &duv);
}
KvI::errCode KvAcisSurface::Evaluate(double u, double v, PzGePoint3d& p, PzGeVector3d& du, PzGeVector3d& dv) {
  return KvAcisShared::EvaluateDerivatives(*this, AcisCache(), u, v, p, du, dv);
}
KvI::errCode KvAcisSurface::Evaluate(double u, double v, PzGeVector3d& normal) {
  return KvAcisShared::EvaluateNormal(*this, AcisCache(), u, v, normal);
}
KvI::errCode KvAcisSurface::Evaluate(double u, double v, PzGePoint3d& p, PzGeVector3d& normal) {
  const KvI::errCode result = Evaluate(u, v, p);
  // The normal is computed only once the point succeeded; otherwise it stays unchanged and the
  // point's code is returned.
  return result == KvI::kSuccess ? Evaluate(u, v, normal) : result;
}
KvI::errCode KvAcisSurface::Evaluate(double u, double v, PzGePoint3d& p) {
  return KvAcisShared::EvaluatePoint(AcisCache(), u, v, p);
}
KvI::errCode KvAcisSurface::InVert(PzGePoint3d const& p, double uStart, double vStart, double& u, double& v) {
  const par_pos guess(uStart, vStart);
  return KvAcisShared::InvertPoint(AcisCache(), p, &guess, u, v);
}
KvI::errCode KvAcisSurface::InVert(PzGePoint3d const& p, double& u, double& v) {
  return KvAcisShared::InvertPoint(AcisCache(), p, nullptr, u, v);
}
KvI::errCode KvAcisSurface::InVert(PzGePoint3d const& p, double uStart, double vStart, double& u, double& v,
                                         PzGePoint3d& foot) {
  const par_pos guess(uStart, vStart);
  return KvAcisShared::InvertWithFoot(*this, AcisCache(), p, &guess, u, v, foot);
}
KvI::errCode KvAcisSurface::InVert(PzGePoint3d const& p, double& u, double& v, PzGePoint3d& foot) {
  return KvAcisShared::InvertWithFoot(*this, AcisCache(), p, nullptr, u, v, foot);
}
KvI::errCode KvAcisSurface::RayHitTest(PzGeRay3d const& line, double& u, double& v, PzGePoint3d& hit) {
  return KvAcisShared::RayHitTest(*this, AcisCache(), line, u, v, hit);
}

// ---- flow lines -----------------------------------------------------------------------------------

KvI::errCode KvAcisSurface::CreateUFlowLine(double v, KvCVCurve& line) {
  // A u flow line runs along u at a fixed v, so true goes with v here and false with u in
  // CreateVFlowLine. Swapping either pair would still compile, as both parameters are doubles.
  return KvAcisShared::FlowLine(*this, AcisCache(), true, v, line);
}
KvI::errCode KvAcisSurface::CreateVFlowLine(double u, KvCVCurve& line) {
  return KvAcisShared::FlowLine(*this, AcisCache(), false, u, line);
}
KvI::errCode KvAcisSurface::ApproxUFlowLineArcLength(double v, double& length) {
  return KvAcisShared::ApproxFlowLineArcLength(*this, true, v, length);
}
KvI::errCode KvAcisSurface::ApproxVFlowLineArcLength(double u, double& length) {
  return KvAcisShared::ApproxFlowLineArcLength(*this, false, u, length);
}

KvI::errCode KvAcisSurface::CreateUFlowLine(double v, KvCVCurve& line, KvCVCurve& fitted) {
  // The final false makes the second curve interpolate surface points rather than the partials
  // across the line.
  return KvAcisShared::FlowLinePair(*this, AcisCache(), true, v, line, fitted, false);
}
KvI::errCode KvAcisSurface::CreateVFlowLine(double u, KvCVCurve& line, KvCVCurve& fitted) {
  return KvAcisShared::FlowLinePair(*this, AcisCache(), false, u, line, fitted, false);
}

// ---- control-vertex edits and transformation ------------------------------------------------

void KvAcisSurface::BeginCVMods() {
  // Opens an edit on a copy of the kernel surface. Until EndCVMods installs that copy, queries
  // still answer from body_ and so show the net as it was before the edit.
  if (!body_) return;
  KvAcisShared::BeginSurfaceEdit<PendingSurfaceEdit>(*this);
}

void KvAcisSurface::EndCVMods() {
  // Installing goes through SetSheetBody, so the body is rebuilt, normalised and tagged afresh,
  // and pointers from an earlier AcisCache call become stale.
  KvAcisShared::EndSurfaceEdit<PendingSurfaceEdit>(*this);
}

KvI::errCode KvAcisSurface::SetControlVertex(int i, int j, KvControlVertex const& cv) {
  // Runs a whole begin, edit and end cycle, with one body rebuild per vertex. To change many
  // vertices, call BeginCVMods once, SetControlVertexInner for each, then EndCVMods.
  return KvAcisShared::SetControlVertex(*this, i, j, cv);
}

KvI::errCode KvAcisSurface::SetControlVertexInner(int i, int j, KvControlVertex const& cv) {
  // Works on the open edit copy, not on body_, so it belongs between BeginCVMods and EndCVMods.
  return KvAcisShared::EditNetVertex(PendingSurfaceEdit::Open(this), periodicU_, periodicV_, i, j, cv);
}

KvI::errCode KvAcisSurface::TransformBy(PzGeMatrix3d const& m) {
  if (!body_) return KvI::kFailure;
  transf t;
  // AcisCache reads the face geometry without consulting a transform on the body, so the
  // transformation has to reach that geometry to show in the queries. An open edit copy is not
  // moved, so end the edit first.
  if (MatrixToTransf(m, t) != KvI::kSuccess) return KvI::kFailure;
  LUMP* lump = body_->lump();
  if (!lump) return KvI::kFailure;
  const bool ok = KvKernelSingleCall([&] { return api_apply_transf(lump, t); }).ok() != FALSE;
  return ok ? KvI::kSuccess : KvI::kFailure;
}

// ---- storage -------------------------------------------------------------------------------------------

IOResult KvAcisSurface::Save(ISave* save) {
  // The order closedU, closedV, periodicU, periodicV is part of the stored format and must match
  // the order in which Load assigns them.
  return KvAcisShared::SaveNetChunk(save, AcisCache(), kChunk, {closedU_, closedV_, periodicU_, periodicV_});
}

IOResult KvAcisSurface::Load(ILoad* load) {
  if (!load) return IO_ERROR;
  // When opening fails there is no chunk to close, so this return skips CloseChunk; the later
  // exits all call it.
  if (const IOResult opened = load->OpenChunk(); opened != IO_OK) return opened;
  const std::uint16_t id = load->CurChunkID();
  if (id != kChunk && id != kOldChunk) {
    load->CloseChunk();
    return IO_ERROR;
  }
  bs3_surface built = nullptr;
  std::int32_t flags[4] = {0, 0, 0, 0};
  IOResult result = KvAcisShared::ReadNetChunk(load, id == kChunk, built, flags);
  if (built) {
    // SetSheetBody takes built over even when it fails, so nothing is deleted here. The flags are
    // assigned only after the body is installed, which keeps them in step with the net. When no
    // surface was built, the previous body and flags stay and the read's result is returned.
    if (SetSheetBody(built) == KvI::kSuccess) {
      closedU_ = flags[0];
      closedV_ = flags[1];
      periodicU_ = flags[2];
      periodicV_ = flags[3];
    } else {
      result = IO_ERROR;
    }
  }
  load->CloseChunk();
  return result;
}
