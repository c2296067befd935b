/*
 * Checks how a parameter point is classed against a face's loops and how a loop's signed area is
 * measured. The tests build a fixture sheet, take its face, pass points with their expected
 * classes through one helper and delete the body at the end. Points placed just off an edge put
 * the boundary tolerance between 1e-7 and 2e-6, while the sign of an area tells which way the loop
 * runs about the face normal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/topology_ops.h"
#include "platform/kernel/sheet_fixtures.h"

namespace {
using namespace surface_fixtures;
using namespace sheet_fixtures;
using namespace topology_fixtures;

class FaceClassifyTest : public KernelEntityTest {};

struct PointCase {
  par_pos uv;
  face_point_class expected;
};

void expect_classes(FACE* f, std::vector<PointCase> const& cases) {
  for (PointCase const& c : cases)
    EXPECT_EQ(classify_face_point(f, c.uv), c.expected) << "(" << c.uv.u << ", " << c.uv.v << ")";
}

TEST_F(FaceClassifyTest, PointsOnASquareWithAHoleAreInsideOutsideOrOnABoundary) {
  BODY* f4h = f4h_sheet();
  FACE* f = face_of(f4h);
  // The hole spans 0.4 to 0.6 both ways. Offsets of 1e-9 and 1e-7 from an edge still count as
  // boundary, 1e-5 does not.
  expect_classes(f, {{{0.2, 0.3}, face_point_class::inside},
                     {{0.5, 0.5}, face_point_class::outside},
                     {{0.5, 0.4}, face_point_class::boundary},
                     {{0.6, 0.45}, face_point_class::boundary},
                     {{0.6 + 1e-5, 0.45}, face_point_class::inside},
                     {{1.0, 0.5}, face_point_class::boundary},
                     {{1.0 + 1e-7, 0.5}, face_point_class::boundary},
                     {{1.0 + 1e-5, 0.5}, face_point_class::outside},
                     {{0.0, 0.0}, face_point_class::boundary},
                     {{-0.5, 0.5}, face_point_class::outside},
                     {{0.5, 0.4 - 1e-9}, face_point_class::boundary}});
  LOOP* outer = f->loop();
  EXPECT_NEAR(loop_signed_area(outer), 1.0, 1e-12);
  // The hole runs clockwise, so its 0.2 by 0.2 square measures -0.04.
  EXPECT_NEAR(loop_signed_area(outer->next()), -0.04, 1e-12);
  api_del_entity(f4h);
}

TEST_F(FaceClassifyTest, ACurvedLoopIsMeasuredAndTouchedOnTheCurveNotItsPolygon) {
  BODY* f4 = f4_sheet();
  FACE* f = face_of(f4);
  bs2_curve circle = circle2(par_pos(0.5, 0.5), 0.2);
  LOOP* disc = add_loop(f, {circle}, {vertex_on(f, par_pos(0.7, 0.5))});
  const double a = 0.2 * std::cos(0.3), b = 0.2 * std::sin(0.3);  // between the polygon's samples
  // The factors 1.00001 and 0.99999 move the point 0.2 * 1e-5 = 2e-6 off the circle, enough to
  // leave the boundary.
  expect_classes(f, {{{0.5 + a, 0.5 + b}, face_point_class::boundary},
                     {{0.5 + 1.00001 * a, 0.5 + 1.00001 * b}, face_point_class::inside},
                     {{0.5 + 0.99999 * a, 0.5 + 0.99999 * b}, face_point_class::outside},
                     {{0.5, 0.5}, face_point_class::outside}});
  EXPECT_NEAR(loop_signed_area(disc), kPi * 0.04, 1e-9);
  api_del_entity(f4);
}

TEST_F(FaceClassifyTest, PeriodicAndCollapsedSidesAreClosedAlongTheSurface) {
  for (bs3_surface s : {cylinder_Y(), sphere_Sp(), cone_C()}) {
    const interval ru = bs3_surface_range_u(s), rv = bs3_surface_range_v(s);
    const double area = ru.length() * rv.length();
    BODY* b = sheet_from(s);
    FACE* f = face_of(b);
    EXPECT_NEAR(loop_signed_area(f->loop()), area, 1e-9 * area);
    const par_pos mid(ru.mid_pt(), rv.mid_pt());
    // Shifting v by whole ranges names the same surface point, so it stays inside; u does not
    // wrap, so 0.1 past its end is outside.
    expect_classes(f, {{mid, face_point_class::inside},
                       {par_pos(mid.u, mid.v + rv.length()), face_point_class::inside},
                       {par_pos(mid.u, mid.v - 3 * rv.length()), face_point_class::inside},
                       {par_pos(ru.end_pt() + 0.1, mid.v), face_point_class::outside}});
    api_del_entity(b);
  }
}

TEST_F(FaceClassifyTest, AReversedFaceMeasuresItsLoopsAboutItsOwnNormal) {
  BODY* f4 = f4_sheet();
  FACE* f = face_of(f4);
  // Flips the sense alone and leaves the coedges as they run, hence the area of -1; the point's
  // class must not change with it.
  f->set_sense(REVERSED);
  EXPECT_NEAR(loop_signed_area(f->loop()), -1.0, 1e-12);
  EXPECT_EQ(classify_face_point(f, par_pos(0.5, 0.5)), face_point_class::inside);
  api_del_entity(f4);
}

}  // namespace
