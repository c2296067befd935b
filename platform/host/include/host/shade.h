// Host SDK: shading contexts.
//
// ShadeContext's virtuals follow the host's slot order: after the interface
// lookup of InterfaceServer come slots 1 to 31 (the names sNN_... are this
// layer's, by slot), then VectorToNoScale, VectorFromNoScale and
// DiffuseIllum, then the destructor. Slot 27 is abstract. The base answers
// are this layer's: ints 0, points and vectors zero, the normal (0, 0, 1),
// the box empty, transforms unchanged.
//
// Names the library calls: ShadeContext, ShadeOutput, EvalEnvironMap,
// VectorToNoScale, VectorFromNoScale, DiffuseIllum.
// Names of this layer: the slot names, out, sub_material.
#pragma once

#include "host/geom.h"
#include "host/interface.h"

/// The result record of a shading call; its destruction releases the
/// interfaces it holds (counted: host_test::shade_output_releases).
class ShadeOutput {
 public:
  ShadeOutput() = default;
  ShadeOutput(const ShadeOutput&) = default;
  ShadeOutput& operator=(const ShadeOutput&) = default;
  ~ShadeOutput();

  AColor c;           ///< colour
  AColor t;           ///< transparency
  float ior = 1.0f;   ///< index of refraction
};

class ShadeContext : public InterfaceServer {
 public:
  ShadeContext() = default;

  virtual int s01_int_query();                  ///< slot 1
  virtual int s02_int_query();                  ///< slot 2: 0
  virtual void* s03_pointer_at(int i);          ///< slot 3
  virtual int s04_int_query();                  ///< slot 4
  virtual int s05_int_query();                  ///< slot 5
  virtual Point3 s06_normal();                  ///< slot 6: the normal
  virtual void s07_set_normal(const Point3& n); ///< slot 7
  virtual Point3 s08_normal();                  ///< slot 8: second normal query
  virtual Point3 s09_view_dir();                ///< slot 9
  virtual void s10_set_view_dir(const Point3& v);  ///< slot 10
  virtual Point3 s11_point3_query();            ///< slot 11
  virtual Point3 s12_point3_query(float f);     ///< slot 12
  virtual Point3 s13_point3_query();            ///< slot 13
  virtual Point3 s14_point();                   ///< slot 14: the point
  virtual Point3 s15_point_derivative();        ///< slot 15
  virtual Point3 s16_object_point();            ///< slot 16: point in object space
  virtual Point3 s17_object_point_derivative(); ///< slot 17
  virtual Box3 s18_object_box();                ///< slot 18
  virtual Point3 s19_box_relative_point();      ///< slot 19
  virtual Point3 s20_point3_query();            ///< slot 20
  virtual void s21_float_pairs(Point2& a, Point2& b);  ///< slot 21: two pairs out
  virtual IPoint2 s22_int_pair();               ///< slot 22
  virtual Point3 s23_uvw(int channel);          ///< slot 23
  virtual Point3 s24_uvw_derivative(int channel);  ///< slot 24
  virtual void s25_three_vectors(Point3& a, Point3& b, Point3& c, int channel);  ///< slot 25
  /// Slot 26: the environment colour in direction view.
  virtual AColor EvalEnvironMap(const Point3& view);
  /// Slot 27: a query with out arguments, abstract.
  virtual void s27_abstract_query(Point3& a, Point3& b) = 0;
  virtual Point3 s28_point_to(const Point3& p, RefFrame frame);    ///< slot 28
  virtual Point3 s29_point_from(const Point3& p, RefFrame frame);  ///< slot 29
  virtual Point3 s30_vector_to(const Point3& v, RefFrame frame);   ///< slot 30
  virtual Point3 s31_vector_from(const Point3& v, RefFrame frame); ///< slot 31
  /// The vector into frame, unscaled (unchanged here).
  virtual Point3 VectorToNoScale(const Point3& v, RefFrame frame);
  /// The vector out of frame, unscaled (unchanged here).
  virtual Point3 VectorFromNoScale(const Point3& v, RefFrame frame);
  /// The diffuse illumination at the point (zero here).
  virtual Point3 DiffuseIllum();
  virtual ~ShadeContext() = default;

  ShadeOutput out;       ///< the shading result
  int sub_material = 0;  ///< the sub-material being shaded
};
