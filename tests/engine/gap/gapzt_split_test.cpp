/*
 * Checks that an object is cut into two independent halves for separate jobs, for polygon and for
 * face objects. Split pins the source, runs SplitObjectForJobs and returns two tags, both 0 when
 * nothing was split. The tests then read copies of the halves and check that counts, indices and
 * boxes have been rebuilt for each half instead of pointing into the source lists.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/gap/gap_scene_fixture.h"
#include "gap/gapzt.h"
#include "scene/dbutil.h"
#include "scene/scncall1.h"

namespace {

class ObjectSplitTest : public GapSceneFixture {
 protected:
  void SetUp() override {
    GapSceneFixture::SetUp();
    // Bezier bases are built on binomial coefficients, so these are set up before a test has the
    // box of a face object computed.
    geoev_init_binomials();
  }
  // Unit squares side by side along x, sharing their edges; one unused
  // vector far away.
  static Tag Squares(int count) {
    std::vector<double> vectors;
    // There is one more column than squares, with two vectors per column: vector 2i is (i,0,0) and
    // 2i+1 is (i,1,0). Two squares give six vectors, and the unused one makes seven.
    for (int i = 0; i <= count; ++i)
      for (double y : {0.0, 1.0}) vectors.insert(vectors.end(), {double(i), y, 0});
    vectors.insert(vectors.end(), {50, 50, 50});
    std::vector<ScenePolygon> polygons;
    std::vector<std::int32_t> indices;
    for (int i = 0; i < count; ++i) {
      // The start of the index run is taken before the run is appended, giving 0, 5, 10 and so on.
      // A run is five long: the corner count 4, then the corners.
      polygons.push_back({1, 5, static_cast<std::int32_t>(indices.size()), 0, {}});
      indices.insert(indices.end(), {4, 2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1});
    }
    std::vector<std::int32_t> lines;
    // With a line size of 1, a vertex line holds just its position, and line v refers to vector v.
    for (std::size_t v = 0; v < vectors.size() / 3; ++v) lines.push_back(static_cast<std::int32_t>(v));
    SceneObject object{};
    object.kind = OBJECT_POLYGONS;
    ObjectPolygonsPart& p = object.polygons;
    p.polygons = count;
    p.indices = static_cast<std::int32_t>(indices.size());
    p.vertices = static_cast<std::int32_t>(lines.size());
    p.sizes.total = p.sizes.points = p.vertices;
    p.layout.line_size = 1;
    p.poly_list = make_item<ScenePolygon>(SCENE_POLYGON, polygons);
    p.index_list = make_item<std::int32_t>(SCENE_GEOINDEX, indices);
    p.vertex_list = make_item<std::int32_t>(SCENE_GEOVERTEX, lines);
    p.vector_list = make_item<double>(SCENE_GEOVECTOR, vectors);
    // The box is given by hand and leaves out the far vector, which belongs to no polygon.
    const float box[6] = {0, 0, 0, float(count), 1, 0};
    std::copy(box, box + 3, object.bbox_min);
    std::copy(box + 3, box + 6, object.bbox_max);
    return make_item<SceneObject>(SCENE_OBJECT, {object});
  }
  // Both tags are cleared first, so a 0 afterwards shows that the splitter made no half. The
  // source stays pinned for as long as its pointer is in use.
  static void Split(Tag tag, Tag* a, Tag* b) {
    *a = *b = 0;
    const auto* object = static_cast<const SceneObject*>(zt_db_access(tag));
    SplitObjectForJobs(object, tag, a, b);
    zt_db_unpin(tag);
  }
  // Returns a copy, so the caller holds no pin; the tags in the copy still refer to the stored
  // lists.
  static SceneObject Read(Tag tag) {
    SceneObject copy = *static_cast<const SceneObject*>(zt_db_access(tag));
    zt_db_unpin(tag);
    return copy;
  }
  template <typename T>
  static std::vector<T> Items(Tag tag) {
    // The element count comes from the item's byte size, so T must be the type the item was stored
    // with.
    const auto* data = static_cast<const T*>(zt_db_access(tag));
    std::vector<T> values(data, data + zt_db_size(tag) / sizeof(T));
    zt_db_unpin(tag);
    return values;
  }
};

TEST_F(ObjectSplitTest, TwoSquaresSplitAlongXIntoOnePolygonEach) {
  Tag a, b;
  Split(Squares(2), &a, &b);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  SceneObject first = Read(a), second = Read(b);
  EXPECT_EQ(first.polygons.polygons, 1);
  EXPECT_EQ(second.polygons.polygons, 1);
  EXPECT_EQ(second.polygons.vertices, 4);
  EXPECT_EQ(second.polygons.sizes.points, 4);  // the far vector is dropped
  // Vectors are renumbered in order of first use: the second square's corners 2, 4, 5, 3 become 0,
  // 1, 2, 3.
  EXPECT_EQ(Items<std::int32_t>(second.polygons.index_list), (std::vector<std::int32_t>{4, 0, 1, 2, 3}));
  EXPECT_EQ(first.bbox_max[0], 1);
  EXPECT_EQ(second.bbox_min[0], 1);
  EXPECT_EQ(second.bbox_max[0], 2);
  EXPECT_EQ(Items<double>(second.polygons.vector_list)[3], 2);  // (1, 0, 0), then (2, 0, 0)
}

TEST_F(ObjectSplitTest, SharedVerticesAreListedOnceInAHalf) {
  Tag a, b;
  Split(Squares(3), &a, &b);
  ASSERT_NE(b, 0u);
  SceneObject second = Read(b);
  ASSERT_EQ(second.polygons.polygons, 2);
  // Two squares have eight corners, but the two on the shared edge are listed once, which leaves
  // six. The index runs are not shared: 2 * 5 = 10.
  EXPECT_EQ(second.polygons.vertices, 6);
  EXPECT_EQ(second.polygons.indices, 10);
  // This polygon began at index 10 in the source; its start is rebased to the half's own list.
  EXPECT_EQ(Items<ScenePolygon>(second.polygons.poly_list)[1].first_index, 5);
  EXPECT_EQ(second.bbox_min[0], 1);
  EXPECT_EQ(second.bbox_max[0], 3);
}

TEST_F(ObjectSplitTest, ASinglePolygonIsNotSplit) {
  Tag a, b;
  Split(Squares(1), &a, &b);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 0u);
}

TEST_F(ObjectSplitTest, FaceHalvesKeepTheirScalarsFromIndexZero) {
  FaceObjectSpec spec;
  // Both calls append to the same scalar array, and a braced list is evaluated left to right, so
  // the first surface owns scalars 0 to 15 and the second 16 to 31.
  spec.surfaces = {bilinear_surface(3, 1, &spec.surface_scalars), bilinear_surface(3, 1, &spec.surface_scalars)};
  // Skips the first surface's 16 scalars and the second's 4 parameters to reach its four x values,
  // which go from 0, 1, 0, 1 to 2, 3, 2, 3.
  for (int i = 0; i < 4; ++i) spec.surface_scalars[16 + 4 + i] += 2;  // the second surface's x
  ztFace face{};
  face.u_max = face.v_max = 1;
  face.surfaces = 1;
  spec.faces = {face, face};
  spec.faces[1].first_surface = 1;
  spec.bases = {{ztBASIS_BEZIER, 1, 0, 0}};
  Tag object = make_face_object(spec);
  Tag a, b;
  Split(object, &a, &b);  // the missing box is computed first
  ASSERT_NE(b, 0u);
  // The computed box is stored in the source object itself and spans both faces, from x = 0 to 3.
  EXPECT_EQ(Read(object).bbox_max[0], 3);
  SceneObject second = Read(b);
  EXPECT_EQ(second.faces.faces, 1);
  EXPECT_EQ(second.faces.surface_scalars, 16);
  // In the source this face started at surface 1 and that surface at scalar 16; both restart at 0
  // in the half.
  EXPECT_EQ(Items<ztFace>(second.faces.face_list)[0].first_surface, 0);
  EXPECT_EQ(Items<SceneSurface>(second.faces.surface_list)[0].first_scalar, 0);
  std::vector<double> scalars = Items<double>(second.faces.surface_scalar_list);
  EXPECT_EQ(std::vector<double>(scalars.begin() + 4, scalars.begin() + 8), (std::vector<double>{2, 3, 2, 3}));
  EXPECT_EQ(second.bbox_min[0], 2);
  EXPECT_NE(second.faces.basis_list, Read(object).faces.basis_list);  // a copy of its own
}

}  // namespace
