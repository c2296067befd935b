/*
 * Models a trimmed face as a surface plus loops of coedges, each coedge holding one boundary
 * curve. A face owns its surface, loops and primitive surface, a loop owns its coedges and a
 * coedge owns its curve, while a loop's surface and a coedge's partner are plain references. Loop
 * queries for area, box and orientation go through the poles or boxes of the NURBS curves and pass
 * over other kinds. Copying a face clones the contents first and then rebuilds the partner links
 * by position, because a copied coedge starts without a partner.
 */
#include "faces/vjface.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "core/vector.h"
#include "entities/entity.h"
#include "entities/nurbscurve.h"
#include "entities/nurbssurface.h"
#include "entities/primitives.h"

namespace vjlib {

// The partner stays null because the source's partner belongs to the source's loops;
// RelinkPartners sets it once all loops of a face are copied.
VjCoEdge::VjCoEdge(const VjCoEdge& other)
    : curve(other.curve ? other.curve->Clone() : nullptr), partner(nullptr), partner_flag(other.partner_flag) {}

VjCoEdge::VjCoEdge(const Point& a, const Point& b) : curve(new QelNurbsCurve(a, b)) {}

VjCoEdge::~VjCoEdge() { delete curve; }

// The end points of a curve entity; a coedge of another kind has none.
static Point CurveEnd(QelEntity* curve, bool start) {
  // A null curve also fails the cast, so it yields the same 3-wide origin as an entity that is no
  // curve.
  auto* c = dynamic_cast<VjCurve*>(curve);
  if (!c) return Point(3, 0.0);
  return start ? c->StartPoint() : c->EndPoint();
}

Point VjCoEdge::StartPoint() const { return CurveEnd(curve, true); }

Point VjCoEdge::EndPoint() const { return CurveEnd(curve, false); }

void VjCoEdgeArray::InsertCopyAfter(int index, const VjCoEdge& c) { InsertAfter(index, new VjCoEdge(c)); }

VjLoop::VjLoop(QelNurbsSurface* surface) : coedges(new VjCoEdgeArray(0, 4)), surface(surface) {}

VjLoop::VjLoop(const VjLoop& other)
    : coedges(other.coedges ? new VjCoEdgeArray(*other.coedges) : new VjCoEdgeArray(0, 4)), surface(other.surface) {}

// Each curve is copied, so the array stays with the caller. A null entry still gets a coedge, with
// a null curve, which keeps positions equal to those in curves.
VjLoop::VjLoop(const QelNurbsCurveArray& curves, QelNurbsSurface* surface)
    : coedges(new VjCoEdgeArray(curves.count, curves.grow_by)), surface(surface) {
  for (int i = 0; i < curves.count; ++i)
    coedges->Set(i, new VjCoEdge(curves.At(i) ? new QelNurbsCurve(*curves.At(i)) : nullptr));
}

VjLoop::VjLoop(const QelNurbsCurve& curve, QelNurbsSurface* surface)
    : VjLoop(new QelNurbsCurve(curve), surface) {}

// Takes ownership of curve, since the coedge deletes it; the overload taking a reference passes a
// fresh copy for that reason.
VjLoop::VjLoop(QelNurbsCurve* curve, QelNurbsSurface* surface) : coedges(new VjCoEdgeArray(1, 1)), surface(surface) {
  coedges->Set(0, new VjCoEdge(curve));
}

VjLoop& VjLoop::operator=(const VjLoop& other) {
  if (this == &other) return *this;
  // The copy is complete before the old coedges are deleted, so a failed allocation leaves this
  // loop unchanged.
  auto* copy = new VjCoEdgeArray(*other.coedges);
  delete coedges;
  coedges = copy;
  surface = other.surface;
  return *this;
}

VjLoop::~VjLoop() { delete coedges; }

Point VjLoop::StartPoint() const { return coedges->count ? coedges->At(0)->StartPoint() : Point(2, 0.0); }

Point VjLoop::EndPoint() const {
  return coedges->count ? coedges->At(coedges->count - 1)->EndPoint() : Point(2, 0.0);
}

// The surface point at the first two coordinates of uv; the origin without a surface.
static Point SurfacePointAt(QelNurbsSurface* surface, const Point& uv) {
  Point p(3, 0.0);
  if (surface) surface->EvalPoint(uv[0], uv[1], p);
  return p;
}

Point VjLoop::StartPoint3d() const { return SurfacePointAt(surface, StartPoint()); }

Point VjLoop::EndPoint3d() const { return SurfacePointAt(surface, EndPoint()); }

void VjLoop::PointAt(double t, Point& p, Vector* d1) const {
  const int n = coedges->count;
  assert(n > 0);
  t = std::clamp(t, 0.0, static_cast<double>(n));
  // The whole part of t picks the coedge and the rest is the parameter on its curve. With 3
  // coedges, t = 1.25 gives coedge 1 at 0.25; t = 3 is held at coedge 2, at 1.0, instead of
  // running past the end.
  const int index = std::min(static_cast<int>(std::floor(t)), n - 1);
  auto* c = dynamic_cast<VjCurve*>(coedges->At(index)->curve);
  assert(c);
  c->PointAndDerivativeAt(t - index, p, d1);
}

VjLoop& VjLoop::Reverse() {
  // Both steps are needed to keep the chain connected: a-b, b-c turns into b-a, c-b curve by
  // curve, and reversing the order then gives c-b, b-a.
  for (int i = 0; i < coedges->count; ++i)
    if (auto* c = dynamic_cast<VjCurve*>(coedges->At(i)->curve)) c->Reverse();
  coedges->Reverse();
  return *this;
}

int VjLoop::TakeCoEdgesOf(VjLoopArray& loops) {
  for (int i = 0; i < loops.count; ++i)
    if (loops.At(i)) coedges->TakeAll(*loops.At(i)->coedges);
  return 0;
}

// The position of c in loop, or -1.
static int IndexOfCoEdge(const VjLoop* loop, const VjCoEdge* c) {
  // Coedges are compared by address, not by geometry. A null loop ends the search at once with -1.
  for (int i = 0; loop && i < loop->coedges->count; ++i)
    if (loop->coedges->At(i) == c) return i;
  return -1;
}

int VjLoop::ContainsCoEdge(const VjCoEdge* c) const { return IndexOfCoEdge(this, c) >= 0 ? 1 : 0; }

static const QelNurbsCurve* NurbsCurveOf(const VjCoEdge* c) {
  return c ? dynamic_cast<const QelNurbsCurve*>(c->curve) : nullptr;
}

Box VjLoop::ParameterBox() const {
  Box box(3);
  bool first = true;
  for (int i = 0; i < coedges->count; ++i) {
    const QelNurbsCurve* c = NurbsCurveOf(coedges->At(i));
    if (!c) continue;
    const Box b = c->BoundingBox();
    // The first curve's box replaces the initial one, so the starting values of Box(3) never widen
    // the result. They are what comes back when the loop has no NURBS curve.
    if (first) box = b;
    else box.Unite(b);
    first = false;
  }
  return box;
}

Line VjLoop::ControlPolygon() const {
  Line polygon(0, 3);
  for (int i = 0; i < coedges->count; ++i) {
    const QelNurbsCurve* c = NurbsCurveOf(coedges->At(i));
    if (!c) continue;
    // Weighted poles are 4 wide and must become Cartesian before they can join a polygon of width
    // 3.
    polygon.JoinInPlace(c->poles->dim == 4 ? c->poles->ToCartesian() : *c->poles, 0, 0.0);
  }
  return polygon;
}

int VjLoop::IsOpen(const void* measure, double tol) const {
  // Only whether measure is null matters; it is never read. Null compares the ends in (u, v),
  // anything else compares the surface points. A loop running from u = 0 to u = 1 around a closed
  // surface has a gap of 1 in (u, v) but can be closed in space.
  const double gap = measure ? StartPoint3d().DistanceTo(EndPoint3d())
                             : std::hypot(StartPoint()[0] - EndPoint()[0], StartPoint()[1] - EndPoint()[1]);
  return gap > tol ? 1 : 0;
}

// The area is that of the polygon through the poles, so for curved edges it differs from the area
// the curves enclose.
double VjLoop::SignedArea(const Vector* normal) const { return ControlPolygon().PolygonArea(normal); }

int VjLoop::SetOrientation(int clockwise) {
  const Vector up(0.0, 0.0, 1.0);
  const double area = SignedArea(&up);
  // A positive area about +z counts as counter-clockwise. A zero area has no direction and leaves
  // the loop as it is.
  if ((clockwise && area > 0.0) || (!clockwise && area < 0.0)) Reverse();
  return 0;
}

void VjLoopArray::AppendCopy(const VjLoop& loop) { Set(count, new VjLoop(loop)); }

int VjLoopArray::ContainsCoEdge(const VjCoEdge* c) const {
  for (int i = 0; i < count; ++i)
    if (At(i) && At(i)->ContainsCoEdge(c)) return 1;
  return 0;
}

// The coedge at (loop, position) of loops, or null.
static VjCoEdge* CoEdgeAt(const VjLoopArray& loops, int loop, int position) {
  const VjLoop* l = loops.At(loop);
  return l && position < l->coedges->count ? l->coedges->At(position) : nullptr;
}

// Links the copies of every source pair both ways; copy mirrors source
// position by position. A partner outside the source face is not found and
// the copy stays without one.
static void RelinkPartners(const VjLoopArray& source, VjLoopArray& copy) {
  for (int i = 0; i < source.count; ++i) {
    const VjLoop* loop = source.At(i);
    for (int j = 0; loop && j < loop->coedges->count; ++j) {
      const VjCoEdge* partner = loop->coedges->At(j) ? loop->coedges->At(j)->partner : nullptr;
      if (!partner) continue;
      for (int k = 0; k < source.count; ++k) {
        // The partner is looked up among the source loops, and its position is then used in the
        // copy: if source coedge (0, 2) has partner (1, 0), copies (0, 2) and (1, 0) are linked.
        // Meeting the pair again from its other end writes the same links.
        const int l = IndexOfCoEdge(source.At(k), partner);
        if (l < 0) continue;
        VjCoEdge* a = CoEdgeAt(copy, i, j);
        VjCoEdge* b = CoEdgeAt(copy, k, l);
        a->partner = b;
        b->partner = a;
        break;
      }
    }
  }
}

VjFace::VjFace(const VjFace& other) { CopyContentsOf(other); }

VjFace::VjFace(QelNurbsSurface* surface, VjLoopArray* loops) : surface(surface), loops(loops) {}

VjFace& VjFace::operator=(const VjFace& other) {
  // Without this test a self-assignment would delete the contents it is about to copy.
  if (this == &other) return *this;
  DeleteContents();
  CopyContentsOf(other);
  return *this;
}

VjFace::~VjFace() { DeleteContents(); }

// Overwrites the three pointers without deleting them, so the face must be new or emptied by
// DeleteContents first.
void VjFace::CopyContentsOf(const VjFace& other) {
  surface = other.surface ? new QelNurbsSurface(*other.surface) : nullptr;
  loops = other.loops ? new VjLoopArray(*other.loops) : nullptr;
  primitive_surface = other.primitive_surface ? other.primitive_surface->Clone() : nullptr;
  if (loops) RelinkPartners(*other.loops, *loops);
}

void VjFace::DeleteContents() {
  delete loops;
  delete surface;
  delete primitive_surface;
  loops = nullptr;
  surface = nullptr;
  primitive_surface = nullptr;
}

// Takes ownership of s. Passing the current surface again changes nothing, as deleting it would
// leave the face with a dead pointer.
void VjFace::SetSurface(QelNurbsSurface* s) {
  if (s == surface) return;
  delete surface;
  surface = s;
}

QelNurbsSurface VjFace::GetSurface() const {
  assert(surface);
  return QelNurbsSurface(*surface);
}

void VjFace::SetPrimitiveSurface(const VjPrimitiveSurface* p) {
  if (p == primitive_surface) return;
  delete primitive_surface;
  // Stores a clone, so p stays with the caller, unlike SetSurface and SetLoops, which keep the
  // pointer they are given.
  primitive_surface = p ? p->Clone() : nullptr;
}

void VjFace::SetLoops(VjLoopArray* l) {
  if (l == loops) return;
  delete loops;
  loops = l;
}

void VjFace::GetParameterRange(double u[2], double v[2]) const {
  // The unit square is the answer when there are no loops. The first loop's box replaces it and
  // later ones widen that: u ranges 0.2..0.6 and 0.5..0.9 give 0.2..0.9.
  u[0] = v[0] = 0.0;
  u[1] = v[1] = 1.0;
  bool first = true;
  for (int i = 0; loops && i < loops->count; ++i) {
    if (!loops->At(i)) continue;
    const Box b = loops->At(i)->ParameterBox();
    const Point& lo = *b.minimum;
    const Point& hi = *b.maximum;
    u[0] = first ? lo[0] : std::min(u[0], lo[0]);
    u[1] = first ? hi[0] : std::max(u[1], hi[0]);
    v[0] = first ? lo[1] : std::min(v[0], lo[1]);
    v[1] = first ? hi[1] : std::max(v[1], hi[1]);
    first = false;
  }
}

}  // namespace vjlib
