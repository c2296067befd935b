#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "host/host_test_hooks.h"
#include "host/mesh.h"
#include "host/shade.h"

namespace {

// Every slot answers its own number, through the base class's table.
class AllSlots : public ShadeContext {
 public:
  int s01_int_query() override { return 1; }
  int s02_int_query() override { return 2; }
  void* s03_pointer_at(int) override { return hit(3); }
  int s04_int_query() override { return 4; }
  int s05_int_query() override { return 5; }
  Point3 s06_normal() override { return tag(6); }
  void s07_set_normal(const Point3&) override { hit(7); }
  Point3 s08_normal() override { return tag(8); }
  Point3 s09_view_dir() override { return tag(9); }
  void s10_set_view_dir(const Point3&) override { hit(10); }
  Point3 s11_point3_query() override { return tag(11); }
  Point3 s12_point3_query(float) override { return tag(12); }
  Point3 s13_point3_query() override { return tag(13); }
  Point3 s14_point() override { return tag(14); }
  Point3 s15_point_derivative() override { return tag(15); }
  Point3 s16_object_point() override { return tag(16); }
  Point3 s17_object_point_derivative() override { return tag(17); }
  Box3 s18_object_box() override { return Box3(tag(18), tag(18)); }
  Point3 s19_box_relative_point() override { return tag(19); }
  Point3 s20_point3_query() override { return tag(20); }
  void s21_float_pairs(Point2&, Point2&) override { hit(21); }
  IPoint2 s22_int_pair() override { return {22, 22}; }
  Point3 s23_uvw(int) override { return tag(23); }
  Point3 s24_uvw_derivative(int) override { return tag(24); }
  void s25_three_vectors(Point3&, Point3&, Point3&, int) override { hit(25); }
  AColor EvalEnvironMap(const Point3&) override { return {26.0f, 0.0f, 0.0f, 1.0f}; }
  void s27_abstract_query(Point3&, Point3&) override { hit(27); }
  Point3 s28_point_to(const Point3&, RefFrame) override { return tag(28); }
  Point3 s29_point_from(const Point3&, RefFrame) override { return tag(29); }
  Point3 s30_vector_to(const Point3&, RefFrame) override { return tag(30); }
  Point3 s31_vector_from(const Point3&, RefFrame) override { return tag(31); }

  int last = 0;

 private:
  Point3 tag(int slot) { return Point3(static_cast<float>(slot), 0.0f, 0.0f); }
  void* hit(int slot) {
    last = slot;
    return nullptr;
  }
};

class OnlySlot27 : public ShadeContext {
 public:
  void s27_abstract_query(Point3&, Point3&) override {}
};

int call_slot(ShadeContext& sc, int slot) {
  auto& all = static_cast<AllSlots&>(sc);
  Point3 a, b, c;
  Point2 f, g;
  switch (slot) {
    case 1: return sc.s01_int_query();
    case 2: return sc.s02_int_query();
    case 3: sc.s03_pointer_at(0); return all.last;
    case 4: return sc.s04_int_query();
    case 5: return sc.s05_int_query();
    case 6: return static_cast<int>(sc.s06_normal().x);
    case 7: sc.s07_set_normal(a); return all.last;
    case 8: return static_cast<int>(sc.s08_normal().x);
    case 9: return static_cast<int>(sc.s09_view_dir().x);
    case 10: sc.s10_set_view_dir(a); return all.last;
    case 11: return static_cast<int>(sc.s11_point3_query().x);
    case 12: return static_cast<int>(sc.s12_point3_query(0.5f).x);
    case 13: return static_cast<int>(sc.s13_point3_query().x);
    case 14: return static_cast<int>(sc.s14_point().x);
    case 15: return static_cast<int>(sc.s15_point_derivative().x);
    case 16: return static_cast<int>(sc.s16_object_point().x);
    case 17: return static_cast<int>(sc.s17_object_point_derivative().x);
    case 18: return static_cast<int>(sc.s18_object_box().pmin.x);
    case 19: return static_cast<int>(sc.s19_box_relative_point().x);
    case 20: return static_cast<int>(sc.s20_point3_query().x);
    case 21: sc.s21_float_pairs(f, g); return all.last;
    case 22: return sc.s22_int_pair().x;
    case 23: return static_cast<int>(sc.s23_uvw(1).x);
    case 24: return static_cast<int>(sc.s24_uvw_derivative(1).x);
    case 25: sc.s25_three_vectors(a, b, c, 1); return all.last;
    case 26: return static_cast<int>(sc.EvalEnvironMap(a).r);
    case 27: sc.s27_abstract_query(a, b); return all.last;
    case 28: return static_cast<int>(sc.s28_point_to(a, REF_WORLD).x);
    case 29: return static_cast<int>(sc.s29_point_from(a, REF_WORLD).x);
    case 30: return static_cast<int>(sc.s30_vector_to(a, REF_WORLD).x);
    case 31: return static_cast<int>(sc.s31_vector_from(a, REF_WORLD).x);
  }
  return -1;
}

TEST(ShadeContext, EverySlotIsReachedThroughTheBase) {
  AllSlots all;
  ShadeContext& sc = all;
  for (int slot = 1; slot <= 31; ++slot) EXPECT_EQ(call_slot(sc, slot), slot);
}

TEST(ShadeContext, BaseAnswers) {
  OnlySlot27 sc;
  ShadeContext& base = sc;
  EXPECT_EQ(base.s02_int_query(), 0);
  EXPECT_EQ(base.s03_pointer_at(0), nullptr);
  EXPECT_EQ(base.s06_normal(), Point3(0.0f, 0.0f, 1.0f));
  EXPECT_TRUE(base.s18_object_box().IsEmpty());
  const Point3 p(1.0f, 2.0f, 3.0f);
  EXPECT_EQ(base.s28_point_to(p, REF_WORLD), p);
  EXPECT_EQ(base.VectorFromNoScale(p, REF_OBJECT), p);
  EXPECT_EQ(base.EvalEnvironMap(p).a, 1.0f);
  EXPECT_EQ(base.GetInterface(Interface_ID{}), nullptr);
}

TEST(ShadeContext, EachDestroyedContextReleasesItsOutput) {
  const long before = host_test::shade_output_releases();
  {
    OnlySlot27 a;
    AllSlots b;
  }
  EXPECT_EQ(host_test::shade_output_releases(), before + 2);
}

// On the Itanium C++ ABI a pointer to a virtual member holds 1 + the byte
// offset of its slot in the table.
template <class M>
std::ptrdiff_t slot_offset(M member) {
  struct Raw {
    std::uintptr_t ptr;
    std::ptrdiff_t adj;
  } raw;
  static_assert(sizeof(M) == sizeof(Raw));
  std::memcpy(&raw, &member, sizeof raw);
  EXPECT_EQ(raw.ptr & 1u, 1u);
  return static_cast<std::ptrdiff_t>(raw.ptr - 1);
}

TEST(VirtualTables, SlotsRiseInTheHostOrder) {
  using SC = ShadeContext;
  const std::vector<std::ptrdiff_t> offsets = {
      slot_offset(&SC::GetInterface),
      slot_offset(&SC::s01_int_query), slot_offset(&SC::s02_int_query), slot_offset(&SC::s03_pointer_at),
      slot_offset(&SC::s04_int_query), slot_offset(&SC::s05_int_query), slot_offset(&SC::s06_normal),
      slot_offset(&SC::s07_set_normal), slot_offset(&SC::s08_normal), slot_offset(&SC::s09_view_dir),
      slot_offset(&SC::s10_set_view_dir), slot_offset(&SC::s11_point3_query),
      slot_offset(&SC::s12_point3_query), slot_offset(&SC::s13_point3_query), slot_offset(&SC::s14_point),
      slot_offset(&SC::s15_point_derivative), slot_offset(&SC::s16_object_point),
      slot_offset(&SC::s17_object_point_derivative), slot_offset(&SC::s18_object_box),
      slot_offset(&SC::s19_box_relative_point), slot_offset(&SC::s20_point3_query),
      slot_offset(&SC::s21_float_pairs), slot_offset(&SC::s22_int_pair), slot_offset(&SC::s23_uvw),
      slot_offset(&SC::s24_uvw_derivative), slot_offset(&SC::s25_three_vectors),
      slot_offset(&SC::EvalEnvironMap), slot_offset(&SC::s27_abstract_query), slot_offset(&SC::s28_point_to),
      slot_offset(&SC::s29_point_from), slot_offset(&SC::s30_vector_to), slot_offset(&SC::s31_vector_from),
      slot_offset(&SC::VectorToNoScale), slot_offset(&SC::VectorFromNoScale), slot_offset(&SC::DiffuseIllum)};
  for (std::size_t i = 0; i < offsets.size(); ++i)
    EXPECT_EQ(offsets[i], static_cast<std::ptrdiff_t>(i * sizeof(void*))) << "slot " << i;

  EXPECT_EQ(slot_offset(&Mesh::GetInterface), 0);
  EXPECT_EQ(slot_offset(&Mesh::interface_count), static_cast<std::ptrdiff_t>(sizeof(void*)));
  EXPECT_EQ(slot_offset(&Mesh::interface_at), static_cast<std::ptrdiff_t>(2 * sizeof(void*)));
  EXPECT_TRUE(std::has_virtual_destructor_v<Mesh>);
}

}  // namespace
