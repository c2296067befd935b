// KvSimpleAcisSurface: a single-face NURBS surface that holds its kernel
// B-spline surface itself; a sheet body is made only on request. It is the
// base of the texture surfaces.
#pragma once

#include "kernel/kernel_fwd.h"
#include "kvsurface.h"

/// A surface over one kernel bs3_surface, null in a new object (invalid: no
/// kernel work is done then, errCode operations return 1, counts 0).
class KvSimpleAcisSurface : public KvSurface {
  KV_TYPE_MEMBERS(KvSimpleAcisSurface, KvSurface, KvI::kTypeSimpleAcisSurface)

 public:
  /// No kernel surface, KvSurface defaults.
  KvSimpleAcisSurface() = default;
  /// The KvSurface part and an independent copy of the other's kernel surface.
  KvSimpleAcisSurface(const KvSimpleAcisSurface& other);
  /// The rational surface over numU rows of numV vertices (rows[i] points to
  /// row i), orders and full knot arrays as given; a non-zero periodicU
  /// (periodicV) sets the closed and periodic flags of that direction. Bad
  /// data leaves the surface invalid.
  KvSimpleAcisSurface(int numU, int numV, KvControlVertex const** rows, int orderU, int orderV, int numKnotsU,
                      int numKnotsV, double const* uKnots, double const* vKnots, int periodicU, int periodicV);
  /// Replaces the KvSurface part and the kernel surface by copies of the
  /// other's; self-assignment does nothing. Result: this surface.
  KvSimpleAcisSurface& operator=(const KvSimpleAcisSurface& other);
  /// Drops an edit this surface holds open, then deletes the kernel surface.
  ~KvSimpleAcisSurface() override;
  KV_COPY_MEMBER(KvSimpleAcisSurface)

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
  /// Here `crossDerivative` is the cubic through the v derivatives (u
  /// derivatives for the v flow line) at the distinct knots along the line
  /// and at thirds of each knot span. Result: 0, or 1 with the curves as
  /// they were when a curve could not be made.
  KvI::errCode CreateUFlowLine(double v, KvCVCurve& line, KvCVCurve& crossDerivative) override;
  KvI::errCode CreateUFlowLine(double v, KvCVCurve& line) override;
  KvI::errCode CreateVFlowLine(double u, KvCVCurve& line, KvCVCurve& crossDerivative) override;
  KvI::errCode CreateVFlowLine(double u, KvCVCurve& line) override;
  KvI::errCode ApproxUFlowLineArcLength(double v, double& length) override;
  KvI::errCode ApproxVFlowLineArcLength(double u, double& length) override;
  int isValid() const override { return surface_ ? 1 : 0; }
  int HighestKnotMultiplicityInU() const override;
  int HighestKnotMultiplicityInV() const override;
  KvI::errCode ParameterRange(double& uMin, double& uMax, double& vMin, double& vMax) override;
  int ParametersAreInRange(PzGePoint2d const& uv) const override;
  /// Out: the tag of the boundary coedge nearest to uv on a temporary sheet
  /// body (type 0 outside the range). Result: 0, or 1 without a surface.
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
  /// Opens the process-wide edit of simple surfaces on a copy of the kernel
  /// surface and keeps the kernel lock; nothing is opened (and no lock level
  /// kept) while an edit is open on this thread or without a surface.
  void BeginCVMods() override;
  /// Installs this surface's open edit (SetSheetBody) and leaves the lock;
  /// nothing without this surface's own open edit.
  void EndCVMods() override;
  KvI::errCode SetControlVertex(int i, int j, KvControlVertex const& cv) override;
  /// Writes user vertex (i, j) into this surface's open edit, keeping the
  /// seams of periodic directions. Result: 0; 1 without this surface's open
  /// edit on this thread, outside the user net or when the kernel refused.
  KvI::errCode SetControlVertexInner(int i, int j, KvControlVertex const& cv) override;
  /// Result: 0; 1 without a surface or when the kernel refused (unchanged).
  KvI::errCode TransformBy(PzGeMatrix3d const& m) override;
  /// Writes chunk 1000 (net, knots and the four closure flags). Result: 0
  /// or the first failed write; 2, writing nothing, without a surface.
  IOResult Save(ISave* save) override;
  /// Reads chunk 1000. Result: 0; the stream's result when no chunk opens;
  /// 2 with the surface and flags unchanged for another id, bad counts, a
  /// short read or data the kernel refuses.
  IOResult Load(ILoad* load) override;

  // ---- the kernel slots ------------------------------------------------------------------------------

  /// Out: a new one-face sheet body of the surface (caller owns it), its
  /// boundary coedges tagged with "EdgeIdAttribute". Result: 0, or 1 with
  /// body null without a surface or when the kernel refused.
  virtual KvI::errCode CreateAcisSheetBody(BODY*& body);
  /// The held kernel surface (not a copy), or null.
  virtual bs3_surf_def* AcisCache() const { return surface_; }
  /// Out: a copy of the kernel surface, owned by the caller. Result: 0, or 1
  /// with null.
  virtual KvI::errCode GetCopyOfAcisBS3Surface(bs3_surf_def*& out);

  // ---- geometry ----------------------------------------------------------------------------------------------

  /// Installs s (taken over) as the geometry after giving it its net's kernel
  /// form; a null s changes nothing. Result: 0, or 1 when the kernel refused
  /// (s is deleted, the geometry kept).
  KvI::errCode SetSheetBody(bs3_surf_def* s);
  /// Tags the boundary coedges of body by their parameter curves: 1 u-min,
  /// 2 u-max, 3 v-min, 4 v-max; on a closed direction a reversed coedge at
  /// the low side is moved to the high side and tagged for it.
  void SetEdgeIds(BODY* body) const;

 private:
  void DeleteSurface();

  bs3_surf_def* surface_ = nullptr;
};
