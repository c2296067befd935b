#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "curves.h"
#include "engine/support/runtime_fixture.h"
#include "gap/gapzt.h"
#include "geomo/geomo.h"
#include "geomo/geomoint.h"
#include "runtime/threadstate.h"
#include "scene/dbutil.h"
#include "scene/scncall1.h"
#include "scene/scnelem.h"
#include "scene/scngeom.h"

namespace {

using UV = std::array<double, 2>;

// A fresh database, scene layer and gap module for every test.
class GeomoConvertTest : public RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    db_init();
    scene_init();
    gapzt_module_init();
  }
  void TearDown() override {
    geomo_free_curve_arrays(&out_);
    geomo_free_curve_arrays(&tangents_);
    for (auto& s : surfaces_) geomo_free_surface_arrays(&s);
    gapzt_module_exit();
    db_exit();
    ThreadState* state = trans_thread_state();
    state->transaction_number = state->session_number = state->world_number = 0;
  }

  template <typename T>
  static Tag Item(int type, const std::vector<T>& values) {
    if (values.empty()) return 0;
    Tag tag = 0;
    void* data = zt_db_create(&tag, type, static_cast<int>(sizeof(T) * values.size()));
    std::memcpy(data, values.data(), sizeof(T) * values.size());
    zt_db_unpin(tag);
    return tag;
  }

  // Adds a linear trim curve through `pts` (one Bezier segment per edge).
  void AddCurve(const std::vector<UV>& pts, int new_loop, int type = 0) {
    SceneCurve c{};
    c.approx = scene_default_approx(ztAPPROX_PARAMETRIC);
    c.new_loop = new_loop;
    c.type = type;
    c.ctl_dim = 2;
    c.degree = 1;
    c.params = static_cast<std::int32_t>(pts.size());
    c.ctl_points = static_cast<std::int32_t>(pts.size());
    c.range_min = 0;
    c.range_max = static_cast<double>(pts.size() - 1);
    c.first_scalar = static_cast<std::int32_t>(curve_scalars_.size());
    for (std::size_t i = 0; i < pts.size(); ++i) curve_scalars_.push_back(static_cast<double>(i));
    for (int k = 0; k < 2; ++k)
      for (const UV& p : pts) curve_scalars_.push_back(p[k]);
    curves_.push_back(c);
  }

  // One face over the bilinear patch x = `size`·u, y = `size`·v,
  // z = `twist`·u·v on [0, 1]², trimmed by the curves added so far.
  Tag FaceObject(double twist = 0.0, double size = 1.0) {
    const std::vector<double> surface_scalars = {0, 1, 0, 1, 0, size, 0, size, 0, 0, size, size, 0, 0, 0, twist};
    SceneSurface s{};
    s.approx = scene_default_approx(ztAPPROX_PARAMETRIC);
    s.u_params = s.v_params = 2;
    s.ctl_points = 4;
    s.u_degree = s.v_degree = 1;
    s.ctl_dim = 3;
    ztFace f{};
    f.approx = scene_default_approx(ztAPPROX_DEFTRIM);
    f.u_min = 0, f.u_max = 1, f.v_min = 0, f.v_max = 1;
    f.curves = static_cast<std::int32_t>(curves_.size());
    f.surfaces = 1;
    std::vector<unsigned char> bases(scene_basislist_size(1, 0));
    auto* list = reinterpret_cast<SceneBasisList*>(bases.data());
    list->bases = 1;
    list->basis[0] = {ztBASIS_BEZIER, 1, 0, 0};
    SceneObject object{};
    object.kind = OBJECT_FACES;
    ObjectFacesPart& part = object.faces;
    part.faces = 1;
    part.surfaces = 1;
    part.curves = static_cast<std::int32_t>(curves_.size());
    part.surface_scalars = static_cast<std::int32_t>(surface_scalars.size());
    part.curve_scalars = static_cast<std::int32_t>(curve_scalars_.size());
    part.face_list = Item(SCENE_FACE, std::vector<ztFace>{f});
    part.surface_list = Item(SCENE_SURFACE, std::vector<SceneSurface>{s});
    part.curve_list = Item(SCENE_CURVE, curves_);
    part.surface_scalar_list = Item(SCENE_GEOSCALAR, surface_scalars);
    part.curve_scalar_list = Item(SCENE_GEOSCALAR, curve_scalars_);
    part.basis_list = Item(SCENE_BASISLIST, bases);
    return Item(SCENE_OBJECT, std::vector<SceneObject>{object});
  }

  // An instance of `object` moved by (dx, dy, dz).
  static Tag Instance(Tag object, double dx, double dy, double dz) {
    Tag tag = 0;
    auto* inst = static_cast<SceneInstance*>(zt_scene_create(&tag, SCENE_INSTANCE, 0));
    inst->item = object;
    for (int i = 0; i < 16; ++i) inst->local_to_world[i] = inst->world_to_local[i] = i % 5 == 0 ? 1.0f : 0.0f;
    inst->local_to_world[12] = static_cast<float>(dx);
    inst->local_to_world[13] = static_cast<float>(dy);
    inst->local_to_world[14] = static_cast<float>(dz);
    zt_scene_edit_end(tag);
    return tag;
  }

  // The square loop (a, a)-(b, a)-(b, b)-(a, b), one curve per side,
  // counter-clockwise or clockwise in (u, v).
  void SquareLoop(double a, double b, bool clockwise) {
    std::vector<UV> c = {{a, a}, {b, a}, {b, b}, {a, b}};
    if (clockwise) c = {{a, a}, {a, b}, {b, b}, {b, a}};
    for (int i = 0; i < 4; ++i) AddCurve({c[i], c[(i + 1) % 4]}, i == 0);
  }

  int Extract(Tag tag, int curve, double scale, double tolerance = 1e-3) {
    zt_geomo_init_tangent(&tangents_);
    return zt_geomo_extract_and_convert_curve(tag, 0, curve, tolerance, scale, &out_, &tangents_);
  }

  oracle::Point At(double t) const {
    return oracle::de_boor(testcurve::Knots(out_), testcurve::Points(out_), out_.degree, t, false);
  }

  std::vector<SceneCurve> curves_;
  std::vector<double> curve_scalars_;
  GeomoCurve out_ = {};
  GeomoCurve tangents_ = {};
  GeomoSurface surfaces_[10] = {};
};

// The sign of the cross tangents follows the loop: counter-clockwise keeps
// the scale, clockwise negates it, so that both point into the face.
TEST_F(GeomoConvertTest, CrossTangentsPointIntoTheFaceForBothOrientations) {
  for (bool clockwise : {false, true}) {
    SCOPED_TRACE(clockwise ? "clockwise" : "counter-clockwise");
    curves_.clear();
    curve_scalars_.clear();
    SquareLoop(0.2, 0.8, clockwise);
    const Tag object = FaceObject();
    ASSERT_EQ(Extract(object, 0, 2.0), 1);
    // Side 0 runs along v = 0.2 (ccw) or u = 0.2 (cw); into the face is +v or +u.
    const double inward[3] = {clockwise ? 2.0 : 0.0, clockwise ? 0.0 : 2.0, 0.0};
    ASSERT_GT(geomo_num_ctls(&tangents_), 0);
    ASSERT_EQ(geomo_num_ctls(&tangents_), geomo_num_ctls(&out_));
    EXPECT_EQ(testcurve::Knots(tangents_), testcurve::Knots(out_));
    for (int i = 0; i < geomo_num_ctls(&tangents_); ++i)
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(geomo_coords(&tangents_, k)[i], inward[k], 1e-12);
    for (double t : {0.0, 0.3, 1.0}) {
      const oracle::Point p = At(t);
      EXPECT_NEAR(clockwise ? p[0] : p[1], 0.2, 1e-12);
      EXPECT_NEAR(p[2], 0.0, 1e-12);
    }
    geomo_free_curve_arrays(&out_);
    geomo_free_curve_arrays(&tangents_);
  }
}

// A diagonal on the twisted patch: the interpolant follows (t, t, t²) within
// the sampling distance, ends exact; an instance moves it, a plain object
// leaves no instance and no pin behind.
TEST_F(GeomoConvertTest, CurveOnTwistedPatchThroughInstanceAndObject) {
  AddCurve({{0, 0}, {1, 1}}, 1, 2);
  const Tag object = FaceObject(1.0);
  const Tag instance = Instance(object, 0, 0, 5);
  for (Tag tag : {object, instance}) {
    SCOPED_TRACE(tag == object ? "object" : "instance");
    const double dz = tag == object ? 0.0 : 5.0;
    ASSERT_EQ(Extract(tag, 0, 0.0, 1e-3), 1);
    EXPECT_EQ(out_.degree, 3);
    EXPECT_EQ(geomo_num_ctls(&tangents_), 0);  // scale 0: the record stays unfilled
    const oracle::Point start = At(0.0), end = At(1.0);
    EXPECT_NEAR(oracle::distance(start, {0, 0, dz, 1}), 0.0, 1e-6);
    EXPECT_NEAR(oracle::distance(end, {1, 1, 1 + dz, 1}), 0.0, 1e-6);
    for (int s = 0; s <= 50; ++s) {
      const oracle::Point p = At(s / 50.0);
      EXPECT_NEAR(p[2] - dz, p[0] * p[1], 2e-3);
      EXPECT_NEAR(p[0], p[1], 1e-6);
    }
    geomo_free_curve_arrays(&out_);
    geomo_free_curve_arrays(&tangents_);
  }
  EXPECT_EQ(zt_db_type(object), SCENE_OBJECT);
}

// One straight segment with a huge distance is still halved once: three
// samples, a quadratic through them.
TEST_F(GeomoConvertTest, OneSegmentGivesThreeSamples) {
  SquareLoop(0.0, 1.0, false);
  ASSERT_EQ(Extract(FaceObject(), 1, 1.0, 1e3), 1);
  EXPECT_EQ(geomo_num_ctls(&out_), 3);
  EXPECT_EQ(out_.degree, 2);
}

// Loops that do not close: a curve on the patch border is closed along it
// (no warning, tangents into the patch); one inside gives warning 4 and
// still its samples; a face whose curves start no loop gives warning 5.
TEST_F(GeomoConvertTest, OpenLoops) {
  struct Case {
    const char* name;
    std::vector<UV> pts;
    int new_loop;
    int warning;
    double inward_v;
  };
  const Case cases[] = {
      {"on the border", {{0, 0}, {0.5, 0}, {1, 0}}, 1, 0, 1.0},
      {"inside", {{0.2, 0.3}, {0.8, 0.3}}, 1, 4, 1.0},
      {"no loop start", {{0.2, 0.3}, {0.8, 0.3}}, 0, 5, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    curves_.clear();
    curve_scalars_.clear();
    AddCurve(c.pts, c.new_loop);
    const Tag object = FaceObject();
    MessageCapture capture;
    ASSERT_EQ(Extract(object, 0, 1.0), 1);
    EXPECT_EQ(capture.has(MSG_WARNING, msg_number(MSG_WARNING, MOD_GEOMO, 4)), c.warning == 4);
    EXPECT_EQ(capture.has(MSG_WARNING, msg_number(MSG_WARNING, MOD_GEOMO, 5)), c.warning == 5);
    ASSERT_GT(geomo_num_ctls(&tangents_), 1);
    EXPECT_NEAR(geomo_coords(&tangents_, 1)[0], c.inward_v, 1e-12);
    geomo_free_curve_arrays(&out_);
    geomo_free_curve_arrays(&tangents_);
  }
}

// Bad input: every failure is an error and result 0 with nothing kept.
TEST_F(GeomoConvertTest, FailuresReportAndKeepNothing) {
  SquareLoop(0.2, 0.8, false);
  const Tag faces = FaceObject();
  const Tag point_surface = FaceObject(0.0, 0.0);
  curves_.clear();
  curve_scalars_.clear();
  const Tag no_curves = FaceObject();
  SceneObject sc{};
  sc.kind = OBJECT_SPACECURVES;
  const Tag spacecurves = Item(SCENE_OBJECT, std::vector<SceneObject>{sc});
  struct Case {
    const char* name;
    Tag tag;
    int face, curve;
    int error;  // 0: none expected
  };
  const Case cases[] = {
      {"not a face object", spacecurves, 0, 0, 5},
      {"no curves", no_curves, 0, 0, 3},
      {"curve out of range", faces, 0, 9, 4},
      {"face out of range", faces, 3, 0, 4},
      {"no cross tangent on a point surface", point_surface, 0, 0, 30},
      {"null tag", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageCapture capture;
    zt_geomo_init_tangent(&tangents_);
    EXPECT_EQ(zt_geomo_extract_and_convert_curve(c.tag, c.face, c.curve, 1e-3, 1.0, &out_, &tangents_), 0);
    if (c.error != 0) {
      EXPECT_TRUE(capture.has(MSG_ERROR, msg_number(MSG_ERROR, MOD_GEOMO, c.error)));
    }
    EXPECT_EQ(geomo_num_ctls(&out_), 0);
    geomo_free_curve_arrays(&tangents_);
  }
}

// The blend over the four border lines of a flat patch stays in its plane
// and meets at the patch's centre; the count must lie in 3 to 10.
TEST_F(GeomoConvertTest, BlendOverIsoParameterLines) {
  SquareLoop(0.0, 1.0, false);
  const Tag object = FaceObject();
  const int objects[4] = {static_cast<int>(object), static_cast<int>(object), static_cast<int>(object),
                          static_cast<int>(object)};
  const int zeros[4] = {0, 0, 0, 0};
  const int iso[4] = {1, 1, 1, 1};
  const std::uint16_t directions[4] = {1, 0, 1, 0};
  const double values[4] = {0, 1, 1, 0};
  const double tensions[4] = {0, 0, 0, 0};
  double weights[10] = {0.5, 0.5, 0.5, 0.5};
  GeomoSurface* out[10];
  for (int i = 0; i < 10; ++i) out[i] = &surfaces_[i];
  unsigned count = 0;
  ASSERT_EQ(zt_geomo_blend_surfaces(objects, 4, zeros, zeros, iso, directions, values, tensions, weights, 1e-3, 3,
                                    &count, out),
            1);
  ASSERT_EQ(count, 4u);
  for (unsigned s = 0; s < count; ++s)
    for (int j = 0; j < static_cast<int>(surfaces_[s].v_curves.num); ++j) {
      const GeomoCurve* c = geomo_v_curve(&surfaces_[s], j);
      for (int i = 0; i < geomo_num_ctls(c); ++i) EXPECT_NEAR(geomo_coords(c, 2)[i], 0.0, 1e-9);
    }
  const GeomoCurve* corner = geomo_v_curve(&surfaces_[0], 0);
  const int last = geomo_num_ctls(corner) - 1;
  EXPECT_NEAR(geomo_coords(corner, 0)[last], 0.5, 1e-9);
  EXPECT_NEAR(geomo_coords(corner, 1)[last], 0.5, 1e-9);
  for (int n : {2, 11}) {
    MessageCapture capture;
    EXPECT_EQ(zt_geomo_blend_surfaces(objects, n, zeros, zeros, iso, directions, values, tensions, weights, 1e-3, 3,
                                      &count, out),
              0);
    EXPECT_TRUE(capture.has(MSG_ERROR, msg_number(MSG_ERROR, MOD_GEOMO, 15)));
  }
}

}  // namespace
