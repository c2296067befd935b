/*
 * Builds a space-curves object in a scene database and checks that its segments come back joined
 * as one curve over [0, 1]. The fixture starts the database for each test, SpaceCurveObject writes
 * the elements and returns the object's tag, and the tests pass that tag, or an instance of it, to
 * zt_geomo_concatenate_curves. The result lands in out_, which TearDown frees before the database
 * closes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "curves.h"
#include "engine/support/runtime_fixture.h"
#include "geomo/geomo.h"
#include "geomo/geomoint.h"
#include "runtime/threadstate.h"
#include "scene/dbutil.h"
#include "scene/scncall1.h"
#include "scene/scnelem.h"
#include "scene/scngeom.h"

namespace {

// A fresh database for every test.
class GeomoSpaceCurveTest : public RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    db_init();
    scene_init();
  }
  void TearDown() override {
    geomo_free_curve_arrays(&out_);
    db_exit();
    // The thread state outlives the database, so its transaction, session and world numbers are
    // zeroed for the next test.
    ThreadState* state = trans_thread_state();
    state->transaction_number = state->session_number = state->world_number = 0;
  }

  // A space-curves object of one space curve: two cubic line segments
  // (0,0,0)-(1,0,0) over [0, 2] and, reversed, (3,0,0)-(1,0,0) over [0, 6].
  Tag SpaceCurveObject() {
    // The object comes last because it stores the tags of the basis list, space curves, curves and
    // scalars, which must exist by then.
    Tag bases = 0, spacecurves = 0, curves = 0, scalars = 0, object = 0;
    auto* list = static_cast<SceneBasisList*>(zt_scene_create(&bases, SCENE_BASISLIST, 1, 0));
    list->basis[0] = {ztBASIS_BSPLINE, 3, 0, 0};
    zt_scene_edit_end(bases);
    auto* sc = static_cast<SceneSpaceCurve*>(zt_scene_create(&spacecurves, SCENE_SPACECURVE, 1));
    sc->curves = 2;
    zt_scene_edit_end(spacecurves);
    auto* c = static_cast<SceneCurve*>(zt_scene_create(&curves, SCENE_CURVE, 2));
    for (int i = 0; i < 2; ++i) {
      c[i].type = 3, c[i].ctl_dim = 3, c[i].degree = 3, c[i].params = 8, c[i].ctl_points = 4;
      // A segment takes 8 knots and 4 points of 3 coordinates, 20 scalars, so the second starts at
      // 20 and both fill the 40.
      c[i].first_scalar = 20 * i, c[i].range_min = 0, c[i].range_max = i == 0 ? 2 : 6;
    }
    zt_scene_edit_end(curves);
    auto* s = static_cast<double*>(zt_scene_create(&scalars, SCENE_GEOSCALAR, 40));
    const double ends[2][2] = {{0, 1}, {3, 1}};
    for (int i = 0; i < 2; ++i) {
      double* seg = s + 20 * i;
      const double range = i == 0 ? 2 : 6;
      for (int k = 0; k < 8; ++k) seg[k] = k < 4 ? 0 : range;
      for (int k = 0; k < 4; ++k) seg[8 + k] = ends[i][0] + (ends[i][1] - ends[i][0]) * k / 3;  // x; y, z stay 0
    }
    zt_scene_edit_end(scalars);
    auto* data = static_cast<SceneObject*>(zt_scene_create(&object, SCENE_OBJECT));
    data->kind = OBJECT_SPACECURVES;
    data->spacecurves = {1, 2, 0, 40, spacecurves, curves, 0, scalars, bases, 0};
    zt_scene_edit_end(object);
    return object;
  }

  GeomoCurve out_ = {};
};

TEST_F(GeomoSpaceCurveTest, ObjectCurveIsConcatenated) {
  const Tag object = SpaceCurveObject();
  ASSERT_EQ(zt_geomo_concatenate_curves(object, &out_, 0), 1);
  EXPECT_NEAR(testcurve::At(out_, 0.0)[0], 0.0, 1e-12);
  // The joint sits at the first segment's share of the summed ranges, 2 / (2 + 6) = 0.25. Reaching
  // x = 3 at the end shows that the second segment was turned round.
  EXPECT_NEAR(testcurve::At(out_, 0.25)[0], 1.0, 1e-9);
  EXPECT_NEAR(testcurve::At(out_, 1.0)[0], 3.0, 1e-12);
  EXPECT_EQ(trans_thread_state()->pin_counters[db_entry_address(object)->pin_index], 0u);  // every pin released
  MessageCapture capture;
  // The first result is released before out_ is passed again. The object has one space curve, so
  // index 1 is out of range.
  geomo_free_curve_arrays(&out_);
  EXPECT_EQ(zt_geomo_concatenate_curves(object, &out_, 1), 0);
  EXPECT_TRUE(capture.contains("Attempt to extract curves from  nonexistent spacecurve "));
}

TEST_F(GeomoSpaceCurveTest, InstanceMatrixMovesTheCurve) {
  const Tag object = SpaceCurveObject();
  Tag instance = 0;
  auto* inst = static_cast<SceneInstance*>(zt_scene_create(&instance, SCENE_INSTANCE));
  inst->item = object;
  inst->local_to_world[13] = 5.0f;  // y + 5
  zt_scene_edit_end(instance);
  ASSERT_EQ(zt_geomo_concatenate_curves(instance, &out_, 0), 1);
  // The curve lies on y = 0, so the y found here comes from the instance's translation alone.
  EXPECT_NEAR(testcurve::At(out_, 0.5)[1], 5.0, 1e-6);
}

TEST_F(GeomoSpaceCurveTest, WrongObjectKind) {
  Tag object = 0;
  auto* data = static_cast<SceneObject*>(zt_scene_create(&object, SCENE_OBJECT));
  data->kind = OBJECT_FACES;
  zt_scene_edit_end(object);
  MessageCapture capture;
  EXPECT_EQ(zt_geomo_concatenate_curves(object, &out_, 0), 0);
  EXPECT_TRUE(capture.contains("Expected object to be a spacecurve"));
}

}  // namespace
