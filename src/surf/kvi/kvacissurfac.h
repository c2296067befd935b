// KvAcisSurface: the NURBS surface whose geometry is a one-face kernel
// sheet body over a B-spline surface, its boundary coedges tagged with
// their edge of the parameter box. It is the base of the control-vertex
// surface and of the derived surfaces, which install their geometry with
// SetSheetBody.
#pragma once

#include "kernel/kernel_fwd.h"
#include "kvsurface.h"

/// A surface over an owned kernel sheet body, null in a new object
/// (invalid: no kernel work is done then, errCode operations return 1,
/// counts 0).
class KvAcisSurface : public KvSurface {
  KV_TYPE_MEMBERS(KvAcisSurface, KvSurface, KvI::kTypeAcisSurface)

 public:
  /// No body, KvSurface defaults.
  KvAcisSurface() = default;
  /// The KvSurface part and a kernel copy of the other's body (none when
  /// the other has none or the copy failed).
  KvAcisSurface(const KvAcisSurface& other);
  /// Replaces the KvSurface part and the body by copies of the other's;
  /// self-assignment does nothing. Result: this surface.
  KvAcisSurface& operator=(const KvAcisSurface& other);
  /// Drops an edit this surface holds open, then deletes the body.
  ~KvAcisSurface() override;
  KV_COPY_MEMBER(KvAcisSurface)

  // ---- KvSurface's slots ------------------------------------------------------------------------

  void NurbsSurfaceData(int& degreeU, int& degreeV, int& rational, int& numU, int& numV, Tab<KvControlVertex>& cvs,
                        int& numKnotsU, int& numKnotsV, Tab<double>& uKnots, Tab<double>& vKnots) const override;
  int NumberOfCVInU() const override;
  int NumberOfCVInV() const override;
  void ControlVertices(int& numU, int& numV, Tab<KvControlVertex>& cvs) const override;
  KvControlVertex ControlVertex(int i, int j) override;
  KvI::errCode ControlVertexParameter(int i, int j, double& u, double& v) override;
  int AllNumberOfCVInU() const override;
  int AllNumberOfCVInV() const override;
  KvControlVertex AllControlVertex(int i, int j) override;
  KvI::errCode AllControlVertexParameter(int i, int j, double& u, double& v) override;
  int DegreeInU() const override;
  int DegreeInV() const override;
  int OrderInU() const override;
  int OrderInV() const override;
  int NumOfKnotsInU() const override;
  int NumOfKnotsInV() const override;
  double UKnot(int k) const override;
  double VKnot(int k) const override;
  KvI::errCode UniqueUKnots(Tab<double>& knots) override;
  KvI::errCode UniqueVKnots(Tab<double>& knots) override;
  /// Here `fitted` is the cubic interpolating the surface points along the
  /// line at its distinct knots and at thirds of each knot span. Result: 0,
  /// or 1 with both curves as they were when a curve could not be made.
  KvI::errCode CreateUFlowLine(double v, KvCVCurve& line, KvCVCurve& fitted) override;
  KvI::errCode CreateUFlowLine(double v, KvCVCurve& line) override;
  KvI::errCode CreateVFlowLine(double u, KvCVCurve& line, KvCVCurve& fitted) override;
  KvI::errCode CreateVFlowLine(double u, KvCVCurve& line) override;
  KvI::errCode ApproxUFlowLineArcLength(double v, double& length) override;
  KvI::errCode ApproxVFlowLineArcLength(double u, double& length) override;
  int isValid() const override { return body_ ? 1 : 0; }
  int HighestKnotMultiplicityInU() const override;
  int HighestKnotMultiplicityInV() const override;
  KvI::errCode ParameterRange(double& uMin, double& uMax, double& vMin, double& vMax) override;
  int ParametersAreInRange(PzGePoint2d const& uv) const override;
  /// Out: the tag of the boundary coedge of the sheet body nearest to uv
  /// (type 0 outside the range). Result: the point evaluation's, 0 outside
  /// the range; 1 without a body.
  KvI::errCode WhichEdge(PzGePoint2d const& uv, KvSurfaceEdgeId& id) override;
  int WhichEdge(PzGePoint2d const& uv) const override;
  KvI::errCode MapEdgeIdFromOldSurface(KvSurfaceEdgeId const& oldId, KvSurface const* oldSurface,
                                       KvSurfaceEdgeId& newId, int& reversed) override;
  int IsGeometricallyClosedInU() const override;
  int IsGeometricallyClosedInV() const override;
  int IsGeometricallyPeriodicInU() const override;
  int IsGeometricallyPeriodicInV() const override;
  KvI::errCode Evaluate(double u, double v, double& x, double& y, double& z) override;
  KvI::errCode Evaluate(double u, double v, PzGePoint3d& p, PzGeVector3d& du, PzGeVector3d& dv, PzGeVector3d& duu,
                        PzGeVector3d& dvv, PzGeVector3d& duv) override;
  KvI::errCode Evaluate(double u, double v, PzGePoint3d& p, PzGeVector3d& du, PzGeVector3d& dv) override;
  KvI::errCode Evaluate(double u, double v, PzGeVector3d& normal) override;
  KvI::errCode Evaluate(double u, double v, PzGePoint3d& p, PzGeVector3d& normal) override;
  KvI::errCode Evaluate(double u, double v, PzGePoint3d& p) override;
  KvI::errCode InVert(PzGePoint3d const& p, double uStart, double vStart, double& u, double& v) override;
  KvI::errCode InVert(PzGePoint3d const& p, double& u, double& v) override;
  KvI::errCode InVert(PzGePoint3d const& p, double uStart, double vStart, double& u, double& v,
                      PzGePoint3d& foot) override;
  KvI::errCode InVert(PzGePoint3d const& p, double& u, double& v, PzGePoint3d& foot) override;
  KvI::errCode RayHitTest(PzGeRay3d const& line, double& u, double& v, PzGePoint3d& hit) override;
  /// Opens the process-wide edit of kernel-backed surfaces on a copy of
  /// the B-spline surface and keeps the kernel lock; nothing is opened (and
  /// no lock level kept) while an edit is open on this thread or without a
  /// body.
  void BeginCVMods() override;
  /// Installs this surface's open edit (SetSheetBody) and leaves the lock;
  /// nothing without this surface's own open edit.
  void EndCVMods() override;
  KvI::errCode SetControlVertex(int i, int j, KvControlVertex const& cv) override;
  /// Writes user vertex (i, j) into this surface's open edit, keeping the
  /// seams of periodic directions. Result: 0; 1 without this surface's open
  /// edit on this thread, outside the user net, when the kernel refused or
  /// when a doubly periodic corner's lines are parallel (corners kept).
  KvI::errCode SetControlVertexInner(int i, int j, KvControlVertex const& cv) override;
  /// Transforms the body by m. Result: 0; 1 without a body, for a matrix
  /// that is no kernel transform, or when the kernel refused.
  KvI::errCode TransformBy(PzGeMatrix3d const& m) override;
  /// Writes chunk 1001 (net, knots and the four closure flags). Result: 0
  /// or the first failed write; 2, writing nothing, without a body.
  IOResult Save(ISave* save) override;
  /// Reads chunk 1001, or 1000 (flags from the kernel forms) and installs
  /// it with SetSheetBody. Result: 0; the stream's result when no chunk
  /// opens; 2, or a failed read's result, with body and flags unchanged for
  /// another id, bad counts, a short read or a net that was not installed.
  IOResult Load(ILoad* load) override;

  // ---- the kernel slots ------------------------------------------------------------------------------

  /// Out: a kernel copy of the sheet body (caller owns it), null first.
  /// Result: 0, or 1 with null without a body or when the kernel refused.
  virtual KvI::errCode CreateAcisSheetBody(BODY*& out) const;
  /// The B-spline surface of the body's face (borrowed; valid until the
  /// body changes), or null without a body.
  virtual bs3_surf_def* AcisCache() const;
  /// Out: a copy of AcisCache(), owned by the caller. Result: 0, or 1 with
  /// null without a body.
  virtual KvI::errCode GetCopyOfAcisBS3Surface(bs3_surf_def*& out) const;

  // ---- body management ---------------------------------------------------------------------------------

  /// Takes s over, gives it its net's pole flags and closed and periodic
  /// forms, builds a new sheet body of it, tags the body's edges and only
  /// then deletes the old body. Result: 0 (also for a null s, which changes
  /// nothing); 1, the old body and tags kept, when the kernel refused.
  KvI::errCode SetSheetBody(bs3_surf_def* s);
  /// Takes `body` over as the sheet body, deleting the old one; no tags are
  /// made (callers run SetEdgeIds after). A null body leaves the surface
  /// invalid.
  void AdoptSheetBody(BODY* body);
  /// Tags the boundary coedges of the body with "EdgeIdAttribute" by the
  /// end control points of their parameter curves (offset added, sense not
  /// looked at): 1 u-min, 2 u-max, 3 v-min, 4 v-max, first match wins.
  void SetEdgeIds();

 private:
  void DeleteBody();

  BODY* body_ = nullptr;
};
