// Faces, loops and coedges: ownership, copies with partner links, loop
// parameters, orientation and closure.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "entities/nurbscurve.h"
#include "entities/nurbssurface.h"
#include "entities/primitives.h"
#include "faces/vjface.h"
#include "vjlib/support/surfaces.h"

using namespace vjlib;
using vjtest::Near;
using vjtest::P;
using vjtest::Values;

namespace {

// A loop of straight coedges through the (u, v) corners in order.
VjLoop* Chain(std::initializer_list<std::initializer_list<double>> corners, bool closed) {
  auto* loop = new VjLoop(nullptr);
  std::vector<Point> pts;
  for (const auto& c : corners) pts.push_back(P({c.begin()[0], c.begin()[1], 0.0}));
  // Repeating the first corner makes the last coedge return to the start, so a closed chain has as
  // many coedges as corners and an open one has one fewer. A closed chain needs at least one
  // corner, because front() is read.
  if (closed) pts.push_back(pts.front());
  // Writing i + 1 < size() instead of i < size() - 1 keeps an empty list from wrapping round in
  // unsigned arithmetic.
  for (size_t i = 0; i + 1 < pts.size(); ++i) loop->coedges->Set(loop->coedges->count, new VjCoEdge(pts[i], pts[i + 1]));
  return loop;
}

VjLoop* Square() { return Chain({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true); }

// Returns the stored pointer, not a copy, so callers can set partner links through it and compare
// addresses.
VjCoEdge* CoEdge(const VjLoopArray& loops, int l, int c) { return loops.At(l)->coedges->At(c); }

// Loop 0 holds a and b, loop 1 holds c; a and c are partners, b's partner
// lies outside the face.
struct PartneredFace {
  // Declared before face and therefore destroyed after it, so b's partner pointer stays valid as
  // long as face exists.
  VjCoEdge outside{P({0, 0, 0}), P({1, 0, 0})};
  VjFace face;
  PartneredFace() {
    auto* loops = new VjLoopArray(0, 2);
    loops->Set(0, Chain({{0, 0}, {1, 0}, {1, 1}}, false));
    loops->Set(1, Chain({{1, 0}, {0, 0}}, false));
    // The links can be set only once both loops are filled, because they point at the stored
    // coedges. The link between a and c runs both ways, the one from b to outside only one way.
    CoEdge(*loops, 0, 0)->partner = CoEdge(*loops, 1, 0);
    CoEdge(*loops, 1, 0)->partner = CoEdge(*loops, 0, 0);
    CoEdge(*loops, 0, 1)->partner = &outside;
    face.SetLoops(loops);
    face.SetSurface(new QelNurbsSurface(vjtest::Bilinear([](int i, int j) { return std::vector<double>{1.0 * i, 1.0 * j, 0}; })));
  }
};

// Expects links between coedges of the face to lead to the copied coedges, and the link that left
// the face to become null. Pointers copied unchanged would still lead into the source and fail
// here.
void ExpectRelinkedInside(const VjFace& copy, const VjFace& source) {
  const VjLoopArray& l = *copy.loops;
  EXPECT_NE(CoEdge(l, 0, 0), CoEdge(*source.loops, 0, 0));
  EXPECT_EQ(CoEdge(l, 0, 0)->partner, CoEdge(l, 1, 0));
  EXPECT_EQ(CoEdge(l, 1, 0)->partner, CoEdge(l, 0, 0));
  EXPECT_EQ(CoEdge(l, 0, 1)->partner, nullptr);
  EXPECT_NE(copy.surface, source.surface);
}

TEST(VjFace, CopiesAndAssignmentsRelinkPartnersInsideTheCopy) {
  PartneredFace f;
  VjFace copy(f.face);
  ExpectRelinkedInside(copy, f.face);
  VjFace assigned;
  assigned = f.face;
  ExpectRelinkedInside(assigned, f.face);

  // Self-assignment must leave the loop array at its address and its links intact. Releasing the
  // old loops before copying would destroy the source.
  VjFace& self = assigned;
  VjLoopArray* loopsBefore = assigned.loops;
  assigned = self;
  EXPECT_EQ(assigned.loops, loopsBefore);
  EXPECT_EQ(CoEdge(*assigned.loops, 0, 0)->partner, CoEdge(*assigned.loops, 1, 0));
}

TEST(VjFace, LoopAndLoopArrayCopiesDropPartners) {
  PartneredFace f;
  // Here the links vanish even in the array copy, where both partners are copied together. This is
  // the difference from copying a whole face, which relinks them.
  const VjLoop loopCopy(*f.face.loops->At(0));
  const VjLoopArray arrayCopy(*f.face.loops);
  VjLoop assigned(nullptr);
  assigned = *f.face.loops->At(0);
  for (const VjLoop* l : std::vector<const VjLoop*>{&loopCopy, arrayCopy.At(0), arrayCopy.At(1), &assigned})
    for (int i = 0; i < l->coedges->count; ++i) EXPECT_EQ(l->coedges->At(i)->partner, nullptr);
  VjLoop& self = assigned;
  VjCoEdgeArray* before = assigned.coedges;
  assigned = self;
  EXPECT_EQ(assigned.coedges, before);
}

TEST(VjFace, OwnsSurfacePrimitiveAndLoopsOnce) {
  VjFace face(new QelNurbsSurface(vjtest::Bilinear([](int i, int j) { return std::vector<double>{1.0 * i, 1.0 * j, 0}; })),
              new VjLoopArray(0, 1));
  face.loops->Set(0, Square());
  // Lives on the stack, so the face has to keep a copy of its own rather than take over the
  // address.
  const VjCylindricalSurface cylinder(P({0, 0, 0}), Vector(1, 0, 0), Vector(0, 0, 1), 1.0, 2.0, 0.0, 2 * M_PI);
  face.SetPrimitiveSurface(&cylinder);
  // Passes the face its own primitive. The old object must not be released before it has been
  // copied or recognised as the same one.
  face.SetPrimitiveSurface(face.primitive_surface);
  ASSERT_NE(face.primitive_surface, nullptr);
  EXPECT_EQ(face.primitive_surface->GetTypeCode(), 1);
  VjFace copy(face);
  EXPECT_NE(copy.primitive_surface, face.primitive_surface);
  EXPECT_TRUE(Near(Values(vjtest::Eval(*copy.surface, 1, 1)), {1, 1, 0}));
  QelNurbsSurface s = face.GetSurface();
  EXPECT_EQ(s.num_u, 2);
}

TEST(VjLoop, PointAtReadsTheLoopParameter) {
  std::unique_ptr<VjLoop> loop(Chain({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, false));
  // The whole part of t picks the coedge and the fraction the place on it: 2.5 is halfway along
  // the third coedge, from (1, 1) to (0, 1), giving (0.5, 1). At 3.0, the number of coedges, and
  // beyond it the loop's end is returned, and below 0 its start.
  struct Case {
    double t;
    std::vector<double> want;
  } cases[] = {{2.5, {0.5, 1, 0}}, {3.0, {0, 1, 0}}, {7.0, {0, 1, 0}}, {-1.0, {0, 0, 0}}, {1.25, {1, 0.25, 0}}};
  for (const Case& c : cases) {
    Point p(3, 0.0);
    Vector d(3);
    loop->PointAt(c.t, p, &d);
    EXPECT_TRUE(Near(Values(p), c.want, 1e-12)) << c.t;
  }
}

TEST(VjLoop, ReverseTurnsCurvesAndOrder) {
  std::unique_ptr<VjLoop> loop(Chain({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, false));
  // The addresses are noted first to show that the same coedge objects are reordered, not
  // replaced.
  const VjCoEdge* a = loop->coedges->At(0);
  const VjCoEdge* c = loop->coedges->At(2);
  loop->Reverse();
  EXPECT_EQ(loop->coedges->At(0), c);
  EXPECT_EQ(loop->coedges->At(2), a);
  EXPECT_TRUE(Near(Values(loop->StartPoint()), {0, 1, 0}));
  // The first coedge ran from (1, 1) to (0, 1) before. Ending at (1, 1) shows that its curve was
  // turned too, not just moved to the front.
  EXPECT_TRUE(Near(Values(loop->coedges->At(0)->EndPoint()), {1, 1, 0}));
  EXPECT_TRUE(Near(Values(loop->EndPoint()), {0, 0, 0}));
}

TEST(VjLoop, OrientationAreaAndClosure) {
  std::unique_ptr<VjLoop> square(Square());
  const Vector up(0, 0, 1);
  EXPECT_NEAR(square->SignedArea(&up), 1.0, 1e-12);
  // The value 0 asks for a counter-clockwise loop as seen from up, which the square already is, so
  // nothing changes. The value 1 asks for clockwise and reverses it, making the area -1.
  square->SetOrientation(0);
  EXPECT_NEAR(square->SignedArea(&up), 1.0, 1e-12);
  square->SetOrientation(1);
  EXPECT_NEAR(square->SignedArea(&up), -1.0, 1e-12);
  // The old last coedge, from (0, 1) to (0, 0), is now first and turned round, so it ends at (0,
  // 1).
  EXPECT_TRUE(Near(Values(square->coedges->At(0)->EndPoint()), {0, 1, 0}));

  // The loop ends at (gap, 0) and starts at (0, 0), so the distance to judge is the gap itself. A
  // distance equal to the tolerance counts as closed, as the case with both at zero shows.
  struct Case {
    double gap, tol;
    int open;
  } cases[] = {{0.001, 0.0005, 1}, {0.001, 0.002, 0}, {0.0, 0.0, 0}};
  for (const Case& c : cases) {
    std::unique_ptr<VjLoop> loop(Chain({{0, 0}, {1, 0}, {1, 1}, {c.gap, 0}}, false));
    EXPECT_EQ(loop->IsOpen(nullptr, c.tol), c.open) << c.gap << " " << c.tol;
  }
  // With no coedges the ends fall back to zeros: two coordinates in parameter space and three in
  // space.
  VjLoop empty(nullptr);
  EXPECT_TRUE(Near(Values(empty.StartPoint()), {0, 0}));
  EXPECT_TRUE(Near(Values(empty.EndPoint3d()), {0, 0, 0}));
}

TEST(VjLoop, ThreeDimensionalEndsGoThroughTheSurface) {
  QelNurbsSurface s = vjtest::Bilinear([](int i, int j) { return std::vector<double>{10.0 * i, 10.0 * j, 0}; });
  std::unique_ptr<VjLoop> loop(Chain({{0, 0}, {1, 0}, {1, 0.5}}, false));
  // The loop only points at s, which is declared first and so outlives it. EndPoint3d finds the
  // surface through this field, whereas IsOpen is given it as an argument.
  loop->surface = &s;
  EXPECT_TRUE(Near(Values(loop->EndPoint3d()), {10, 5, 0}));
  // On the surface the ends are (0, 0, 0) and (10, 5, 0), sqrt(125) or about 11.18 apart, between
  // the two tolerances. Measured in parameters they are only about 1.12 apart and both calls would
  // report a closed loop.
  EXPECT_EQ(loop->IsOpen(&s, 11.0), 1);
  EXPECT_EQ(loop->IsOpen(&s, 12.0), 0);
}

TEST(VjLoop, EditingAndSearchingCoEdges) {
  VjLoopArray loops(0, 2);
  loops.Set(0, Chain({{0, 0}, {1, 0}}, false));
  loops.AppendCopy(*loops.At(0));
  const VjCoEdge* second = CoEdge(loops, 1, 0);
  EXPECT_EQ(loops.ContainsCoEdge(second), 1);
  // Taking moves the coedge pointers: second keeps its address in joined, while the source loops
  // stay in their array with no coedges left.
  VjLoop joined(nullptr);
  EXPECT_EQ(joined.TakeCoEdgesOf(loops), 0);
  EXPECT_EQ(joined.coedges->count, 2);
  EXPECT_EQ(joined.ContainsCoEdge(second), 1);
  EXPECT_EQ(loops.ContainsCoEdge(second), 0);
  EXPECT_EQ(loops.At(0)->coedges->count, 0);
  const VjCoEdge middle(P({0.5, 0.5, 0}), P({1, 1, 0}));
  // Inserts a copy at index 1 and shifts second from 1 to 2. The original is on the stack, so the
  // array could not own it.
  joined.coedges->InsertCopyAfter(0, middle);
  EXPECT_EQ(joined.coedges->count, 3);
  EXPECT_EQ(joined.coedges->At(2), second);
  EXPECT_TRUE(Near(Values(joined.coedges->At(1)->StartPoint()), {0.5, 0.5, 0}));
}

TEST(VjLoop, ConstructorsFromCurvesCopyOrAdopt) {
  // The second argument is the growth step, which the loop built from this array takes over as
  // grow_by.
  QelNurbsCurveArray curves(2, 3);
  curves.Set(0, new QelNurbsCurve(P({0, 0, 0}), P({1, 0, 0})));
  curves.Set(1, new QelNurbsCurve(P({1, 0, 0}), P({1, 1, 0})));
  const VjLoop fromArray(curves, nullptr);
  EXPECT_EQ(fromArray.coedges->count, 2);
  EXPECT_EQ(fromArray.coedges->grow_by, 3);
  EXPECT_NE(fromArray.coedges->At(0)->curve, curves.At(0));
  const VjLoop copied(*curves.At(1), nullptr);
  EXPECT_NE(copied.coedges->At(0)->curve, curves.At(1));
  // A curve given by pointer is taken over by the loop, so it is not deleted here. Curves given by
  // reference or in an array are copied.
  auto* adopted = new QelNurbsCurve(P({0, 0, 0}), P({0, 1, 0}));
  const VjLoop adopting(adopted, nullptr);
  EXPECT_EQ(adopting.coedges->At(0)->curve, adopted);
  // The polygon lists the poles curve by curve without merging, so the shared corner (1, 0, 0)
  // appears twice.
  EXPECT_TRUE(Near(Values(fromArray.ControlPolygon()), {0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 0}));
}

TEST(VjFace, ParameterRangeSpansTheLoops) {
  // Without loops the range falls back to the unit square.
  VjFace bare;
  double u[2], v[2];
  bare.GetParameterRange(u, v);
  EXPECT_TRUE(Near({u[0], u[1], v[0], v[1]}, {0, 1, 0, 1}));
  // There is no surface, so the range comes from the loops alone. Each loop supplies some limits:
  // u starts at 0.1 in the second and ends at 0.6 in the first, v starts at 0.3 in the first and
  // ends at 0.9 in the second.
  VjFace face(nullptr, new VjLoopArray(0, 2));
  face.loops->Set(0, Chain({{0.2, 0.3}, {0.6, 0.3}, {0.6, 0.4}}, true));
  face.loops->Set(1, Chain({{0.1, 0.5}, {0.3, 0.9}}, false));
  face.GetParameterRange(u, v);
  EXPECT_TRUE(Near({u[0], u[1], v[0], v[1]}, {0.1, 0.6, 0.3, 0.9}));
}

}  // namespace
