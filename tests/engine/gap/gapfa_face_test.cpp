// Faces and their regions: where regions end, the displaced extent, the
// grid lines of a uv patch's borders, the face's material and the entry
// points' refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/gap/surface_box_fixture.h"
#include "engine/gap/trimregion_fixture.h"
#include "gap/gapcu.h"
#include "gap/gapfa.h"
#include "scene/scncall1.h"
#include "scene/scnelem.h"
#include "scene/scnhooks.h"

namespace {

TEST(FaceRegions, ARegionEndsBeforeTheNextTrimThatStartsALoop) {
  // A list that starts with a hole: the hole alone, then trim + hole, then
  // a trim continued by a second trim piece.
  const CurveApprox list[] = {{1, 1, {}}, {0, 1, {}}, {1, 1, {}}, {0, 1, {}}, {0, 0, {}}};
  // Entry 0 ends a region because entry 1 is a trim that starts a loop. Entry 1 does not, as a
  // hole follows, nor does entry 3, whose successor only continues its loop. The last entry ends
  // one in any case.
  const int ends[] = {1, 0, 1, 0, 1};
  for (std::uint32_t j = 0; j < 5; ++j) EXPECT_EQ(gapfa_region_ends_at(5, list, j), ends[j]) << j;
}

TEST(FaceRegions, TheDisplacedExtentGrowsTheLowerCornerOnlyForBoundsAboveOne) {
  SceneObject object{};
  for (int c = 0; c < 3; ++c) object.bbox_max[c] = 2;
  // The result is the squared diagonal of the grown box. With a bound of 0.5 only the upper corner
  // moves, so the side is 2.5 and 3 * 2.5² = 18.75.
  EXPECT_DOUBLE_EQ(gapfa_displaced_extent(&object, 0.5f), 18.75);
  // Above one, both corners move: the side is 2 + 2 * 2 = 6 and 3 * 6² = 108.
  EXPECT_DOUBLE_EQ(gapfa_displaced_extent(&object, 2.0f), 108.0);
  const double side = 2 + 2 * std::sqrt(12.0);  // the bound is capped at the diagonal
  EXPECT_NEAR(gapfa_displaced_extent(&object, 100.0f), 3 * side * side, 1e-9);
}

class PatchBorders : public TrimGridFixture {};

TEST_F(PatchBorders, AUvPatchGetsLinesAtItsBordersAndOneWidthBeyond) {
  set(&grid_.u_lines, {0, 1});
  set(&grid_.v_lines, {0, 1});
  ApproxRecord approx{};
  approx.style = 1;
  ztFace patch{};
  patch.u_min = patch.v_min = 0.25;
  patch.u_max = patch.v_max = 0.5;
  gapfa_insert_patch_borders(&patch, &approx, &grid_);
  // The patch is 0.25 wide, so lines are due at its borders 0.25 and 0.5 and one width further
  // out, at 0 and 0.75. The line at 0 exists already and is not doubled.
  const std::vector<double> expected{0, 0.25, 0.5, 0.75, 1};
  EXPECT_EQ(line_values(grid_.u_lines), expected);
  EXPECT_EQ(line_values(grid_.v_lines), expected);
  // Lines already there (within 1e-7) are not repeated.
  gapfa_split_cells_at_u(0, 1, 0.5 + 1e-8, &approx, &grid_);
  EXPECT_EQ(line_values(grid_.u_lines), expected);
}

class FaceMaterial : public SurfaceBoxTest {};

TEST_F(FaceMaterial, TaggedFacesIndexTheInstancesMaterialArray) {
  const Tag materials = make_item<Tag>(SCENE_TAG, {101, 102, 103});
  SceneInstance instance{};
  instance.material = materials;
  instance.material_array_size = 3;
  context.instance = &instance;
  // The cases in turn: an untagged material is taken as it is; a face with none gets the first
  // array entry; a tagged value 1 is an index and picks the second entry; a tagged 5 is beyond the
  // three entries and falls back to the first.
  struct Case {
    Tag own;
    int tagged;
    Tag expected;
  } cases[] = {{7, 0, 7}, {0, 0, 101}, {1, 1, 102}, {5, 1, 101}};
  for (const Case& c : cases) {
    face.material = c.own;
    EXPECT_EQ(gapzt_face_material(&face, c.tagged, &context), c.expected) << c.own;
  }
  // With an array size of zero, the instance's material is the material itself and not an array of
  // them.
  instance.material_array_size = 0;
  instance.material = 55;
  face.material = 0;
  EXPECT_EQ(gapzt_face_material(&face, 0, &context), 55u);
}

TEST_F(FaceMaterial, AnIndexBeyondTheFacesIsRefused) {
  object.kind = OBJECT_FACES;
  object.faces.faces = 3;
  MessageCapture messages;
  VarArray results;
  geozt_vararray_init(&results, sizeof(Tag));
  // The object has faces 0 to 2, so index 5 must give a message and add nothing to the results.
  gapfa_approximate_face_index(&context, nullptr, 5, nullptr, &results);
  EXPECT_TRUE(messages.contains("invalid face index"));
  EXPECT_EQ(results.num, 0u);
}

// The lookup hook is a plain function pointer and can capture nothing, so the tag it should know
// is kept at file level.
Tag named_object = 0;
const char* object_name(Tag tag) { return tag == named_object ? "body1" : nullptr; }

TEST_F(FaceMaterial, AFailingFaceIsReportedAndTheNextFaceGoesOn) {
  std::vector<SceneSurface> list;
  for (int i = 0; i < 3; ++i) {
    list.push_back(bilinear_surface(3, 1, &scalars));
    list.back().approx.style = 1;
    list.back().approx.constants[0] = 1;
  }
  list[2].type = 2;  // face 2 starts with a texture surface
  set_surfaces(list);
  std::vector<ztFace> faces(3);
  for (int i = 0; i < 3; ++i) {
    faces[i].surfaces = 1;
    // Each face has its own surface, so the wrong type of surface 2 concerns face 2 alone.
    faces[i].first_surface = i;
    faces[i].u_max = faces[i].v_max = 1;
  }
  context.faces = faces.data();
  object.kind = OBJECT_FACES;
  object.faces.faces = 3;
  object.faces.surfaces = 3;
  // The object is copied here, so its counts have to be set before this line. The same tag goes to
  // the lookup, which makes messages say "body1".
  context.object_tag = named_object = make_item<SceneObject>(SCENE_OBJECT, {object});
  auto saved = scene_hooks().tag_lookup;
  scene_hooks().tag_lookup = object_name;
  MessageCapture messages;
  TessStatistics stats{};
  EXPECT_EQ(gapfa_approximate_object(&context, &stats, 7), 0u);
  // Restored before the checks, so the hook is back in place whatever they find.
  scene_hooks().tag_lookup = saved;
  // Surfaces are counted even for faces that fail: all three are reported as failed below, which
  // also shows that no failure stops the loop over the faces.
  EXPECT_EQ(stats.freeform_surfaces, 3u);
  EXPECT_TRUE(
      messages.contains("type of first surface in face # 2 from object body1 is non-geometric, triangulation failed"));
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(messages.contains("triangulation of face # " + std::to_string(i) + " from object body1 failed")) << i;
}

}  // namespace
