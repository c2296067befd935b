// KvSurface: the abstract root of every surface. It holds what every surface
// carries whatever its geometry (material id, texture channels, three
// tessellation settings, the reverse-normal flag and the closure and
// periodicity flags) and declares the whole virtual interface of a surface.
#pragma once

#include "host/storage.h"
#include "host/tab.h"
#include "host/tessapprox.h"
#include "kvcontrolvertex.h"
#include "kvobject.h"
#include "kvsurfaceedgeid.h"
#include "kvtexturechannel.h"
#include "pzge/linear.h"
#include "pzge/matrix3d.h"
#include "pzge/point2d.h"
#include "pzge/point3d.h"
#include "pzge/vector3d.h"

class KvCurve;
class KvCVCurve;

/// A surface. User control-vertex indices leave out the two seam rows of a
/// periodic direction (user index i is full-net index i + 1 there); the
/// full net is the kernel's. The virtual operations are declared in the
/// order the host binds to; do not reorder them.
class KvSurface : public KvObject {
  KV_TYPE_MEMBERS(KvSurface, KvObject, KvI::kTypeSurface)

 public:
  /// Releases the approximations, then the texture channels.
  ~KvSurface() override;
  /// A new copy of the concrete surface, owned by the caller.
  virtual KvObject* Copy() const = 0;

  // ---- NURBS data and control vertices -------------------------------------------------

  /// Out: degrees, rational flag (1 when rational in either direction), the
  /// full-net counts, the vertices row by row (vertex (a, b) at a * numV +
  /// b, weight 1 when not rational) and both knot arrays. The tables are
  /// emptied first.
  virtual void NurbsSurfaceData(int& degreeU, int& degreeV, int& rational, int& numU, int& numV,
                                Tab<KvControlVertex>& cvs, int& numKnotsU, int& numKnotsV, Tab<double>& uKnots,
                                Tab<double>& vKnots) const = 0;
  /// The user control-vertex counts in u and v.
  virtual int NumberOfCVInU() const = 0;
  virtual int NumberOfCVInV() const = 0;
  /// Out: the user counts and the user net row by row (emptied first).
  virtual void ControlVertices(int& numU, int& numV, Tab<KvControlVertex>& cvs) const = 0;
  /// User vertex (i, j); KvControlVertex() outside the user net.
  virtual KvControlVertex ControlVertex(int i, int j) = 0;
  /// Out: the Greville parameters of user vertex (i, j). Result: 0, or 1
  /// outside the user net.
  virtual KvI::errCode ControlVertexParameter(int i, int j, double& u, double& v) = 0;
  /// The full-net counts in u and v.
  virtual int AllNumberOfCVInU() const = 0;
  virtual int AllNumberOfCVInV() const = 0;
  /// Full-net vertex (i, j); KvControlVertex() outside the net.
  virtual KvControlVertex AllControlVertex(int i, int j) = 0;
  /// Out: the Greville parameters of full-net vertex (i, j). Result: 0, or
  /// 1 outside the net.
  virtual KvI::errCode AllControlVertexParameter(int i, int j, double& u, double& v) = 0;
  /// Degrees and orders (degree + 1) in u and v.
  virtual int DegreeInU() const = 0;
  virtual int DegreeInV() const = 0;
  virtual int OrderInU() const = 0;
  virtual int OrderInV() const = 0;
  /// Lengths of the kernel's u and v knot arrays.
  virtual int NumOfKnotsInU() const = 0;
  virtual int NumOfKnotsInV() const = 0;
  /// Entry k of the u (v) knot array; 0.0 for k outside it.
  virtual double UKnot(int k) const = 0;
  virtual double VKnot(int k) const = 0;
  /// Appends the distinct u (v) knots, in order, after what the table
  /// holds. Result: 0.
  virtual KvI::errCode UniqueUKnots(Tab<double>& knots) = 0;
  virtual KvI::errCode UniqueVKnots(Tab<double>& knots) = 0;

  // ---- flow lines ------------------------------------------------------------------------------

  /// Out: the u flow line at v (clamped into the range) in `line`, and in
  /// `crossDerivative` a curve carrying the cross-boundary tangent along it
  /// (its meaning is given by each class). Result: 0, or 1 with both curves
  /// unchanged when none could be made.
  virtual KvI::errCode CreateUFlowLine(double v, KvCVCurve& line, KvCVCurve& crossDerivative) = 0;
  /// Out: the u flow line at v (clamped into the range). Result: 0 or 1.
  virtual KvI::errCode CreateUFlowLine(double v, KvCVCurve& line) = 0;
  /// The v flow line at u, with and without its cross-derivative curve.
  virtual KvI::errCode CreateVFlowLine(double u, KvCVCurve& line, KvCVCurve& crossDerivative) = 0;
  virtual KvI::errCode CreateVFlowLine(double u, KvCVCurve& line) = 0;
  /// Out: the approximate length of the u flow line at v (v flow line at
  /// u). Result: 0 or 1.
  virtual KvI::errCode ApproxUFlowLineArcLength(double v, double& length) = 0;
  virtual KvI::errCode ApproxVFlowLineArcLength(double u, double& length) = 0;

  // ---- validity, knots, range and edges ----------------------------------------------

  /// 1 when the surface holds its geometry, else 0.
  virtual int isValid() const = 0;
  /// The highest multiplicity of an interior u (v) knot; 1 when none repeats.
  virtual int HighestKnotMultiplicityInU() const = 0;
  virtual int HighestKnotMultiplicityInV() const = 0;
  /// Out: the parameter range. Result: 0, or 1 without geometry.
  virtual KvI::errCode ParameterRange(double& uMin, double& uMax, double& vMin, double& vMax) = 0;
  /// 1 when uv lies in the range widened by resabs, else 0.
  virtual int ParametersAreInRange(PzGePoint2d const& uv) const = 0;
  /// Out: the boundary nearest to uv (type 0 outside the range). Result: 0,
  /// or 1 when it could not be found.
  virtual KvI::errCode WhichEdge(PzGePoint2d const& uv, KvSurfaceEdgeId& id) = 0;
  /// The boundary nearest to uv as 0 u-min, 1 u-max, 2 v-min, 3 v-max, 4 none.
  virtual int WhichEdge(PzGePoint2d const& uv) const = 0;
  /// Out: the edge of this surface that `oldId` names on `oldSurface`, and
  /// in `reversed` 1 when it runs the other way. Result: 0 or an error.
  virtual KvI::errCode MapEdgeIdFromOldSurface(KvSurfaceEdgeId const& oldId, KvSurface const* oldSurface,
                                               KvSurfaceEdgeId& newId, int& reversed) = 0;
  /// 1 when the kernel marks the surface closed in u (v), else 0.
  virtual int IsGeometricallyClosedInU() const = 0;
  virtual int IsGeometricallyClosedInV() const = 0;
  /// 1 when the kernel marks the surface periodic in u (v), else 0.
  virtual int IsGeometricallyPeriodicInU() const = 0;
  virtual int IsGeometricallyPeriodicInV() const = 0;

  // ---- evaluation, inversion and hit test ------------------------------------------

  /// Out: the point at (u, v) as three doubles. Result: 0 or 1.
  virtual KvI::errCode Evaluate(double u, double v, double& x, double& y, double& z) = 0;
  /// Out: point, first and second partials at (u, v). Result: 0 or 1.
  virtual KvI::errCode Evaluate(double u, double v, PzGePoint3d& p, PzGeVector3d& du, PzGeVector3d& dv,
                                PzGeVector3d& duu, PzGeVector3d& dvv, PzGeVector3d& duv) = 0;
  /// Out: point and first partials at (u, v). Result: 0 or 1.
  virtual KvI::errCode Evaluate(double u, double v, PzGePoint3d& p, PzGeVector3d& du, PzGeVector3d& dv) = 0;
  /// Out: the unit normal at (u, v), reversed when the reverse-normal flag
  /// is 1. Result: 0 or 1.
  virtual KvI::errCode Evaluate(double u, double v, PzGeVector3d& normal) = 0;
  /// Out: point and unit normal at (u, v). Result: 0 or 1.
  virtual KvI::errCode Evaluate(double u, double v, PzGePoint3d& p, PzGeVector3d& normal) = 0;
  /// Out: the point at (u, v). Result: 0 or 1.
  virtual KvI::errCode Evaluate(double u, double v, PzGePoint3d& p) = 0;
  /// Out: the parameters of the surface point nearest p, searched from
  /// (uStart, vStart). Result: 0 or 1.
  virtual KvI::errCode InVert(PzGePoint3d const& p, double uStart, double vStart, double& u, double& v) = 0;
  /// As above without a start guess.
  virtual KvI::errCode InVert(PzGePoint3d const& p, double& u, double& v) = 0;
  /// Out: parameters and foot of p, from (uStart, vStart). Result: 0; 36
  /// when p does not lie over the foot perpendicularly; 1 without geometry.
  virtual KvI::errCode InVert(PzGePoint3d const& p, double uStart, double vStart, double& u, double& v,
                              PzGePoint3d& foot) = 0;
  /// As above without a start guess.
  virtual KvI::errCode InVert(PzGePoint3d const& p, double& u, double& v, PzGePoint3d& foot) = 0;
  /// Out: the parameters reached by going the fractions uFraction and
  /// vFraction (clamped into [0, 1]) of the flow lines' arc length from the
  /// range start. Result: the last arc-length step's result.
  virtual KvI::errCode ArcLengthPercentInvert(double uFraction, double vFraction, double& u, double& v);
  /// Out: parameters and foot of the surface point the line hits. Result: 0;
  /// 11 when the line misses; an inversion's code otherwise.
  virtual KvI::errCode RayHitTest(PzGeRay3d const& line, double& u, double& v, PzGePoint3d& hit) = 0;

  // ---- control-vertex editing, transformation and storage ------------------------------

  /// Opens / closes a control-vertex edit (the kernel lock is held between).
  virtual void BeginCVMods() = 0;
  virtual void EndCVMods() = 0;
  /// Sets user vertex (i, j) in one edit of its own. Result: 0 or 1.
  virtual KvI::errCode SetControlVertex(int i, int j, KvControlVertex const& cv) = 0;
  /// Sets user vertex (i, j) inside an open edit. Result: 0 or 1.
  virtual KvI::errCode SetControlVertexInner(int i, int j, KvControlVertex const& cv) = 0;
  /// Out: three new curves, owned by the caller, along which user vertex
  /// (i, j) can be dragged: through its column, its row and along the normal,
  /// each passing the vertex at parameter 0 (the normal path at its middle);
  /// null where a curve could not be made. Result: that of the normal's
  /// evaluation; 1 with all three null for (i, j) outside the user net.
  virtual KvI::errCode ConstrainedControlVertexEditPaths(int i, int j, KvCurve*& uPath, KvCurve*& vPath,
                                                         KvCurve*& normalPath);
  /// Transforms the geometry in place by the host matrix. Result: 0 or 1.
  virtual KvI::errCode TransformBy(PzGeMatrix3d const& m) = 0;
  /// Writes the surface's chunk. Result: 0 or the stream's error.
  virtual IOResult Save(ISave* save) = 0;
  /// Reads the surface's chunk. Result: 0, or the stream's result or 2 with
  /// the surface unchanged.
  virtual IOResult Load(ILoad* load) = 0;

  // ---- material, normal and flags --------------------------------------------------------

  /// The material id the tessellator uses (1 in a new surface).
  int MaterialID() const { return materialId_; }
  /// Stores the material id.
  void SetMaterialID(int id) { materialId_ = id; }
  /// The reverse-normal flag: only 1 reverses the normal.
  int ReverseNormal() const { return reverseNormal_; }
  /// Stores f as it is. Result: 0.
  KvI::errCode SetReverseNormalFlag(int f);
  /// Makes the flag 0 when it was 1, else 1. Result: 0.
  KvI::errCode FlipNormal();
  /// The closed-in-u (v) and periodic-in-u (v) flags of the object.
  int IsClosedInU() const { return closedU_; }
  int IsClosedInV() const { return closedV_; }
  int IsPeriodicInU() const { return periodicU_; }
  int IsPeriodicInV() const { return periodicV_; }

  // ---- tessellation settings --------------------------------------------------------------

  /// The held surface (displacement, curve) approximation, owned by the
  /// surface, or null.
  TessApprox* GetSurfApprox() const { return surfApprox_; }
  TessApprox* GetDispApprox() const { return dispApprox_; }
  TessApprox* GetCurveApprox() const { return curveApprox_; }
  /// Stores a copy of the setting (allocated on first use).
  void SetSurfApprox(TessApprox& a);
  void SetDispApprox(TessApprox& a);
  void SetCurveApprox(TessApprox& a);
  /// Releases the held setting, if any.
  void ClearSurfApprox();
  void ClearDispApprox();
  void ClearCurveApprox();

  // ---- texture channels (KvTextureChannelSet's operations on channel ch) ----------
  /// Sets channel ch's texture-coordinates flag (making the channel).
  void SetTextureCoordinates(int ch) { channels_.SetTextureCoordinates(ch); }
  /// Clears channel ch's flag; an absent channel is not made.
  void UnsetTextureCoordinates(int ch) { channels_.UnsetTextureCoordinates(ch); }
  /// Channel ch's flag, 0 when absent.
  int TextureCoordinates(int ch) { return channels_.TextureCoordinates(ch); }
  /// Stores channel ch's five mapping values (nothing when absent).
  void SetTextureMapping(float m1, float m2, float m3, float m4, float m5, int ch) {
    channels_.SetTextureMapping(m1, m2, m3, m4, m5, ch);
  }
  /// Out: channel ch's mapping values; (1, 1, 0, 0, 0) when absent.
  void TextureMapping(float& m1, float& m2, float& m3, float& m4, float& m5, int ch) {
    channels_.TextureMapping(m1, m2, m3, m4, m5, ch);
  }
  /// Out: texture vertex k (0 to 3) of channel ch; another k leaves u, v.
  void GetTextureVertex(int k, float& u, float& v, int ch) { channels_.GetTextureVertex(k, u, v, ch); }
  /// Stores texture vertex k (0 to 3) of channel ch.
  void SetTextureVertex(int k, float u, float v, int ch) { channels_.SetTextureVertex(k, u, v, ch); }
  /// Channel ch's texture surface (owned by the channel), or null.
  KvSurface* TextureSurface(int ch) { return channels_.TextureSurface(ch); }
  /// Stores a copy of s in channel ch. Result: 0, or 1 when absent.
  KvI::errCode SetTextureSurface(KvSurface& s, int ch) { return channels_.SetTextureSurface(s, ch); }
  /// Deletes channel ch's texture surface. Result: 0.
  KvI::errCode ClearTextureSurface(int ch) { return channels_.ClearTextureSurface(ch); }
  /// Channel ch's mapper description (owned by the channel), or null.
  UVWMapperDesc* GetMapper(int ch) { return channels_.GetMapper(ch); }
  /// Stores a copy of d in channel ch - 1 (ch runs from 1 to 100).
  void SetMapper(UVWMapperDesc* d, int ch) { channels_.SetMapper(d, ch - 1); }
  /// The channel numbered ch, or null.
  KvTextureChannel* GetTextureChannel(int ch) { return channels_.GetTextureChannel(ch); }
  /// The number of channels.
  int NumTextureChannels() { return channels_.NumTextureChannels(); }
  /// The channel at table position k (creation order); null outside the table.
  KvTextureChannel* TextureChannel(int k) { return channels_.TextureChannel(k); }
  /// The k-th channel (0-based, in table order) whose texture-coordinates
  /// flag is set; null when there are fewer.
  KvTextureChannel* GetUsedTextureChannel(int k);

  // ---- control net ----------------------------------------------------------------------------------

  /// The area of the full control net's two triangles per cell (weights
  /// ignored); 0 for a net with fewer than two vertices in a direction.
  double ControlPolyArea() const;

 protected:
  /// Material 1, no channels or approximations, all flags 0.
  KvSurface() = default;
  /// Copies channels (without mapper descriptions), material, flags and
  /// each approximation the other holds.
  KvSurface(const KvSurface& other);
  /// As the copy constructor, reusing or releasing this surface's
  /// approximations; self-assignment does nothing. Result: this surface.
  KvSurface& operator=(const KvSurface& other);

 private:
  int materialId_ = 1;
  KvTextureChannelSet channels_;
  TessApprox* surfApprox_ = nullptr;
  TessApprox* dispApprox_ = nullptr;
  TessApprox* curveApprox_ = nullptr;

 protected:
  // The concrete classes set these when they build their geometry.
  int reverseNormal_ = 0;
  int closedU_ = 0;
  int closedV_ = 0;
  int periodicU_ = 0;
  int periodicV_ = 0;
};
