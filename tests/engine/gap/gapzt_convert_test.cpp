/*
 * Converts the geometry of a face object with a cardinal surface into a new face list and checks
 * that its counts, item sizes and basis entries agree with each other. The predicate that decides
 * whether conversion is needed is tested on that object and on one that is already Bezier. The
 * resulting list is a database item naming further items, so the test pins and unpins them in
 * pairs and finally deletes the whole set.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/gap/gap_scene_fixture.h"
#include "gap/gapzt.h"
#include "scene/dbutil.h"
#include "scene/scnelem.h"

namespace {

class GeometryConversionTest : public GapSceneFixture {
 protected:
  void SetUp() override {
    GapSceneFixture::SetUp();
    geoev_init_binomials();
  }
  // Pins the list only to read its tags, deletes the items it names, and then unpins and deletes
  // the list itself. Deleting the list first would lose the tags.
  static void Delete(Tag list_tag) {
    const auto* list = static_cast<const SceneFaceList*>(zt_db_access(list_tag));
    for (Tag t : {list->face_list, list->surface_list, list->curve_list, list->specpoint_list,
                  list->surface_scalar_list, list->curve_scalar_list, list->basis_list})
      if (t != 0) zt_db_delete(t);
    zt_db_unpin(list_tag);
    zt_db_delete(list_tag);
  }
};

// A bicubic cardinal surface over 4 × 4 control points (basis 1).
SceneSurface CardinalSurface(std::vector<double>* scalars) {
  SceneSurface s{};
  s.u_params = s.v_params = 2;
  s.ctl_points = 16;
  s.u_degree = s.v_degree = 3;
  s.ctl_dim = 3;
  s.u_basis = s.v_basis = 1;
  // Recorded before anything is appended, so it is the index of this surface's first scalar even
  // when the array already holds others.
  s.first_scalar = static_cast<std::int32_t>(scalars->size());
  for (double p : {0.0, 1.0, 0.0, 1.0}) scalars->push_back(p);
  // Coordinates are stored by axis, 16 x values, then 16 y, then 16 z. Point 6 gets x 2, y 1 and z
  // 0.6; with the four parameters this makes 52 scalars.
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 16; ++i) scalars->push_back(c == 0 ? i % 4 : (c == 1 ? i / 4 : 0.1 * i));
  return s;
}

TEST_F(GeometryConversionTest, ACardinalSurfaceBecomesBezierWithConsistentScalars) {
  FaceObjectSpec spec;
  spec.surfaces = {CardinalSurface(&spec.surface_scalars)};
  ztFace face{};
  face.u_max = face.v_max = 1;
  face.surfaces = 1;
  spec.faces = {face};
  // Basis indices count from 0, so the surface's index 1 selects the cardinal entry of degree 3.
  spec.bases = {{ztBASIS_BEZIER, 1, 0, 0}, {ztBASIS_CARDINAL, 3, 0, 0}};
  const Tag object_tag = make_face_object(spec);
  const auto* object = static_cast<const SceneObject*>(zt_db_access(object_tag));
  EXPECT_TRUE(gapzt_face_object_needs_conversion(object));
  zt_db_unpin(object_tag);

  const Tag list_tag = gapzt_convert_face_geometry(object_tag);
  ASSERT_NE(list_tag, 0u);
  const auto* list = static_cast<const SceneFaceList*>(zt_db_access(list_tag));
  EXPECT_EQ(list->faces, 1);
  EXPECT_EQ(list->curve_list, 0u);
  EXPECT_EQ(list->specpoint_list, 0u);
  EXPECT_EQ(list->curve_scalar_list, 0u);
  EXPECT_EQ(list->curve_scalars, 0);
  EXPECT_EQ(zt_db_size(list->surface_scalar_list), 8 * list->surface_scalars);
  const auto* surface = static_cast<const SceneSurface*>(zt_db_access(list->surface_list));
  EXPECT_EQ(surface->u_basis, 1);
  EXPECT_EQ(surface->v_basis, 1);
  // Leaves no room for stale scalars: 16 points in 3 dimensions with two parameters each way would
  // give 48 + 4 = 52, or 416 bytes.
  EXPECT_EQ(list->surface_scalars, surface->ctl_dim * surface->ctl_points + surface->u_params + surface->v_params);
  zt_db_unpin(list->surface_list);
  const auto* bases = static_cast<const SceneBasisList*>(zt_db_access(list->basis_list));
  // Entry 1 turns from cardinal into Bezier in place, so the surface's basis index of 1 stays
  // valid.
  ASSERT_EQ(bases->bases, 2);
  EXPECT_EQ(bases->basis[1].type, ztBASIS_BEZIER);
  EXPECT_EQ(bases->basis[1].degree, 3);
  zt_db_unpin(list->basis_list);
  EXPECT_EQ(gapzt_face_list_booked_size(list),
            52u + 112 + 144 + 8u * list->surface_scalars + static_cast<std::size_t>(zt_db_size(list->basis_list)));
  // The helper takes its own pin, so this one is returned first.
  zt_db_unpin(list_tag);
  Delete(list_tag);
}

TEST_F(GeometryConversionTest, APlainBezierObjectNeedsNoConversion) {
  FaceObjectSpec spec;
  spec.surfaces = {bilinear_surface(3, 1, &spec.surface_scalars)};
  ztFace face{};
  face.surfaces = 1;
  spec.faces = {face};
  spec.bases = {{ztBASIS_BEZIER, 1, 0, 0}};
  const Tag object_tag = make_face_object(spec);
  const auto* object = static_cast<const SceneObject*>(zt_db_access(object_tag));
  EXPECT_FALSE(gapzt_face_object_needs_conversion(object));
  zt_db_unpin(object_tag);
}

}  // namespace
