/*
 * Answers shading queries with fixed neutral values: zero numbers and points, a +Z normal facing a
 * view direction along -Z, and coordinate frames that all coincide. The setters discard their
 * argument, so a later query still returns the constant. The one piece of state kept here is an
 * atomic count of destroyed ShadeOutput objects.
 */
#include "host/shade.h"

#include "host_state.h"

namespace host_detail {
std::atomic<long> g_shadeOutputReleases{0};
}

// Temporaries and copies count as well, since the destructor runs once for each object.
ShadeOutput::~ShadeOutput() { ++host_detail::g_shadeOutputReleases; }

int ShadeContext::s01_int_query() { return 0; }
int ShadeContext::s02_int_query() { return 0; }
// The result is null for every index, so callers must test it before use.
void* ShadeContext::s03_pointer_at(int) { return nullptr; }
int ShadeContext::s04_int_query() { return 0; }
int ShadeContext::s05_int_query() { return 0; }
Point3 ShadeContext::s06_normal() { return {0.0f, 0.0f, 1.0f}; }
void ShadeContext::s07_set_normal(const Point3&) {}
Point3 ShadeContext::s08_normal() { return {0.0f, 0.0f, 1.0f}; }
Point3 ShadeContext::s09_view_dir() { return {0.0f, 0.0f, -1.0f}; }
void ShadeContext::s10_set_view_dir(const Point3&) {}
Point3 ShadeContext::s11_point3_query() { return {}; }
Point3 ShadeContext::s12_point3_query(float) { return {}; }
Point3 ShadeContext::s13_point3_query() { return {}; }
Point3 ShadeContext::s14_point() { return {}; }
Point3 ShadeContext::s15_point_derivative() { return {}; }
Point3 ShadeContext::s16_object_point() { return {}; }
Point3 ShadeContext::s17_object_point_derivative() { return {}; }
Box3 ShadeContext::s18_object_box() { return {}; }
Point3 ShadeContext::s19_box_relative_point() { return {}; }
Point3 ShadeContext::s20_point3_query() { return {}; }
// Both outputs are overwritten, so nothing the caller stored in them survives.
void ShadeContext::s21_float_pairs(Point2& a, Point2& b) { a = b = Point2(); }
IPoint2 ShadeContext::s22_int_pair() { return {}; }
Point3 ShadeContext::s23_uvw(int) { return {}; }
Point3 ShadeContext::s24_uvw_derivative(int) { return {}; }
void ShadeContext::s25_three_vectors(Point3& a, Point3& b, Point3& c, int) { a = b = c = Point3(); }
AColor ShadeContext::EvalEnvironMap(const Point3&) { return {0.0f, 0.0f, 0.0f, 1.0f}; }
// The frame is ignored here and in the five conversions below, so a round trip through any frame
// returns the input exactly.
Point3 ShadeContext::s28_point_to(const Point3& p, RefFrame) { return p; }
Point3 ShadeContext::s29_point_from(const Point3& p, RefFrame) { return p; }
Point3 ShadeContext::s30_vector_to(const Point3& v, RefFrame) { return v; }
Point3 ShadeContext::s31_vector_from(const Point3& v, RefFrame) { return v; }
Point3 ShadeContext::VectorToNoScale(const Point3& v, RefFrame) { return v; }
Point3 ShadeContext::VectorFromNoScale(const Point3& v, RefFrame) { return v; }
Point3 ShadeContext::DiffuseIllum() { return {}; }
