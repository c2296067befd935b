/*
 * Checks the bounding boxes computed for the different object kinds, both for positions and for
 * motion vectors, and the projection of a box into camera space. The kinds are tested through
 * their own functions or through the common dispatcher, with an optional matrix that moves the
 * result. Small hand-picked coordinates let the expected corners be read off the input. The
 * rational cases matter most, since a weight left in or divided out twice would scale the box.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/gap/gap_scene_fixture.h"
#include "gap/gapzt.h"
#include "scene/dbutil.h"
#include "scene/scncall1.h"

namespace {

class KindBoxTest : public GapSceneFixture {};

// Compares with the float tolerance of a few units in the last place and prints the axis on
// failure.
void ExpectBox(const Box6& box, const Box6& want) {
  for (int c = 0; c < 3; ++c) {
    EXPECT_FLOAT_EQ(box.min[c], want.min[c]) << c;
    EXPECT_FLOAT_EQ(box.max[c], want.max[c]) << c;
  }
}

TEST_F(KindBoxTest, PolygonObjectsBoxTheirPositionsAndMotions) {
  SceneObject object{};
  object.kind = OBJECT_POLYGONS;
  object.polygons.polygons = 1;
  object.polygons.vertices = 3;
  object.polygons.layout.line_size = 2;
  object.polygons.layout.motion_offset = 1;
  object.polygons.layout.motion_count = 1;
  // Vectors: three positions, then two motions; the last vertex has none.
  object.polygons.vector_list = make_item<double>(SCENE_GEOVECTOR, {0, 0, 0, 2, 1, 0, 1, 3, -1, 0.5, 0, 0, -0.5, 0.25, 0});
  // With a line size of 2, a vertex is a position index followed by a motion index. Vertex 0 uses
  // vectors 0 and 3, vertex 1 uses 1 and 4, and vertex 2 uses 2, with -1 for no motion.
  object.polygons.vertex_list = make_item<std::int32_t>(SCENE_GEOINDEX, {0, 3, 1, 4, 2, -1});
  ObjectBox box;
  ASSERT_EQ(gapzt_polygon_object_box(&object, nullptr, &box), 1);
  ExpectBox(box.bounds, {{0, 0, -1}, {2, 3, 0}});
  ExpectBox(box.motion, {{-0.5, 0, 0}, {0.5, 0.25, 0}});
  // The translation sits in elements 12 to 14, so the z range -1 to 0 becomes 29 to 30.
  const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
  ASSERT_EQ(gapzt_polygon_object_box(&object, shift, &box), 1);
  ExpectBox(box.bounds, {{10, 20, 29}, {12, 23, 30}});
  ExpectBox(box.motion, {{-0.5, 0, 0}, {0.5, 0.25, 0}});  // motions take no translation
  // The lists are still attached, but a polygon count of 0 yields an all-zero box that the matrix
  // does not move, and the call still succeeds.
  object.polygons.polygons = 0;
  ASSERT_EQ(gapzt_polygon_object_box(&object, shift, &box), 1);
  ExpectBox(box.bounds, {{0, 0, 0}, {0, 0, 0}});
}

TEST_F(KindBoxTest, BoxObjectsAndNBoxUpdatesUseTheVertexPositions) {
  BoxSpec b{};
  b.sizes = {3, 3, 0, 0, 0, 0, 0, 0};
  b.layout.line_size = 1;
  b.vectors = {1, 1, 1, -2, 0, 4, 3, -1, 0};
  b.lines = {0, 1, 2};
  b.triangles = {0, 1, 2, 0};
  Tag box_tag = make_box(b);
  Tag nbox = gapzt_box_to_nbox(box_tag);
  // Fills the stored bounds from the vertex positions, so it has to run before they are read
  // below.
  gapzt_box_update(nbox);
  auto* n = static_cast<SceneNBox*>(zt_db_access(nbox));
  // Minimum corner first, then maximum: x spans -2 to 3, y -1 to 1 and z 0 to 4 over the three
  // vectors.
  const float want[6] = {-2, -1, 0, 3, 1, 4};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(n->bbox[c], want[c]);
  zt_db_unpin(nbox);
  SceneObject object{};
  object.kind = OBJECT_BOXES;
  object.boxes.box = nbox;
  ObjectBox box;
  ASSERT_EQ(gapzt_box_object_box(&object, nullptr, &box), 1);
  ExpectBox(box.bounds, {{-2, -1, 0}, {3, 1, 4}});
  ExpectBox(box.motion, {{0, 0, 0}, {0, 0, 0}});
}

TEST_F(KindBoxTest, PlaceholdersNeedAMatrix) {
  SceneObject object{};
  object.kind = OBJECT_PLACEHOLDER;
  const float lo[3] = {0, 0, 0}, hi[3] = {1, 2, 3};
  std::memcpy(object.bbox_min, lo, sizeof lo);
  std::memcpy(object.bbox_max, hi, sizeof hi);
  ObjectBox box;
  {
    MessageCapture capture;
    EXPECT_EQ(gapzt_placeholder_object_box(&object, nullptr, &box), 0);
    EXPECT_TRUE(capture.contains("can't calc bbox of placeholder object"));
  }
  // Doubles the coordinates and adds 1 to x, so the stored corner (1, 2, 3) becomes (3, 4, 6) and
  // the origin becomes (1, 0, 0).
  const float twice[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 0, 0, 1};
  ASSERT_EQ(gapzt_placeholder_object_box(&object, twice, &box), 1);
  ExpectBox(box.bounds, {{1, 0, 0}, {3, 4, 6}});
  ExpectBox(box.motion, {{0, 0, 0}, {0, 0, 0}});
}

}  // namespace

namespace {

class ObjectBoxTest : public GapSceneFixture {
 protected:
  void SetUp() override {
    GapSceneFixture::SetUp();
    // The context is shared state, so the override is cleared before each test rather than taken
    // as it was left.
    gapzt_context()->face_list_override = 0;
  }
};

TEST_F(ObjectBoxTest, FaceObjectsBoxTheirControlPointsWithWeightsDividedOut) {
  // Both weights must give the same unit square; a weight of 2 left in the coordinates would
  // double it.
  for (double weight : {1.0, 2.0}) {
    SCOPED_TRACE(weight);
    FaceObjectSpec spec;
    spec.surfaces = {bilinear_surface(weight == 1 ? 3 : 4, weight, &spec.surface_scalars)};
    ztFace face{};
    face.surfaces = 1;
    spec.faces = {face};
    spec.bases = {{ztBASIS_BEZIER, 1, 0, 0}};
    Tag tag = make_face_object(spec);
    const auto* object = static_cast<const SceneObject*>(zt_db_access(tag));
    ObjectBox box;
    ASSERT_EQ(gapzt_object_kind_box(object, tag, nullptr, &box), 1);
    ExpectBox(box.bounds, {{0, 0, 0}, {1, 1, 0}});
    ExpectBox(box.motion, {{0, 0, 0}, {0, 0, 0}});
    zt_db_unpin(tag);
  }
}

TEST_F(ObjectBoxTest, KindsWithoutABoxWarn) {
  // The enumerators are converted to int because the braced list needs a single element type.
  for (int kind : {int{OBJECT_SUBDIV}, int{OBJECT_HAIR}, 5, 12}) {
    SceneObject object{};
    object.kind = kind;
    ObjectBox box;
    MessageCapture capture;
    EXPECT_EQ(gapzt_object_kind_box(&object, 0, nullptr, &box), 0) << kind;
    EXPECT_TRUE(capture.contains("invalid object type"));
  }
  SceneObject curves{};
  curves.kind = OBJECT_SPACECURVES;
  ObjectBox box;
  MessageCapture capture;
  EXPECT_EQ(gapzt_object_kind_box(&curves, 0, nullptr, &box), 0);
  EXPECT_TRUE(capture.contains("error when accessing space curves"));
}

TEST_F(ObjectBoxTest, SpaceCurveObjectsBoxTheirControlPoints) {
  SceneCurve curve{};
  curve.type = 3;
  curve.ctl_dim = 4;  // rational: converted (weights multiplied in), then divided again
  curve.degree = 1;
  curve.params = 2;
  curve.ctl_points = 2;
  // Behind the parameters 0 and 1 come x 2 and 4, y 0 and 2, z 0 and -2, and the weights 2 and 2.
  // Without the final division x would reach 8; dividing without multiplying first would give 2.
  Tag tag = make_spacecurve_object({curve}, {0, 1, 2, 4, 0, 2, 0, -2, 2, 2}, {{ztBASIS_BEZIER, 1, 0, 0}});
  const auto* object = static_cast<const SceneObject*>(zt_db_access(tag));
  ObjectBox box;
  ASSERT_EQ(gapzt_object_kind_box(object, tag, nullptr, &box), 1);
  ExpectBox(box.bounds, {{2, 0, -2}, {4, 2, 0}});  // the scene data are Cartesian
  zt_db_unpin(tag);
}

TEST(CameraBox, PerspectiveDepthsBecomeReciprocals) {
  SceneCamera camera{};
  camera.near_clip = 2;
  ApproxView view{};
  view.camera = &camera;
  // Depth is the negated z, here 1 to 10. The near clip raises the lower end to 2, so the
  // reciprocals run from 1 / 10 = 0.1 to 1 / 2 = 0.5.
  Box6 box{{-1, -1, -10}, {1, 1, -1}}, out;
  gapzt_camera_box(&out, &box, &view);
  EXPECT_FLOAT_EQ(out.min[2], 0.1f);
  EXPECT_FLOAT_EQ(out.max[2], 0.5f);
  EXPECT_FLOAT_EQ(out.max[0], 0.5f);  // x / depth at the clipped near face
  // Its depths of 1 to 1.5 lie wholly before the near clip at 2, and a maximum of 0 marks that
  // nothing remains.
  Box6 front{{-1, -1, -1.5f}, {1, 1, -1}};
  gapzt_camera_box(&out, &front, &view);
  EXPECT_EQ(out.max[2], 0);
}

}  // namespace
