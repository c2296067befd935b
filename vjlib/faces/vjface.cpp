#include "faces/vjface.h"

#include "entities/entity.h"

namespace vjlib {

VjCoEdge::VjCoEdge(const VjCoEdge& other)
    : curve(other.curve ? other.curve->Clone() : nullptr), partner(nullptr), partner_flag(other.partner_flag) {}

VjCoEdge::~VjCoEdge() { delete curve; }

// The end points of a curve entity; a coedge of another kind has none.
static Point CurveEnd(QelEntity* curve, bool start) {
  auto* c = dynamic_cast<VjCurve*>(curve);
  if (!c) return Point(3, 0.0);
  return start ? c->StartPoint() : c->EndPoint();
}

Point VjCoEdge::StartPoint() const { return CurveEnd(curve, true); }

Point VjCoEdge::EndPoint() const { return CurveEnd(curve, false); }

VjLoop::VjLoop() : coedges(new VjCoEdgeArray(0, 10)) {}

VjLoop::VjLoop(const VjLoop& other)
    : coedges(other.coedges ? new VjCoEdgeArray(*other.coedges) : new VjCoEdgeArray(0, 10)), surface(other.surface) {}

VjLoop::~VjLoop() { delete coedges; }

}  // namespace vjlib
