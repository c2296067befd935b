// Output of a face's triangulated regions: the completed vertex layout,
// the extra normals of discontinuity vertices, texture seams and boxes.
#include <gtest/gtest.h>

#include "engine/gap/surface_box_fixture.h"
#include "gap/gapfa.h"
#include "scene/zt_phen.h"

namespace {

// The base fixture supplies the face, surfaces and region; this class adds the array that collects
// box tags. Setup and teardown nest, so the region's output is released while the base fixture
// still stands.
class RegionOutput : public SurfaceBoxTest {
 protected:
  void SetUp() override {
    SurfaceBoxTest::SetUp();
    geozt_vararray_init(&boxes, sizeof(Tag));
  }
  void TearDown() override {
    gapfa_free_region_output(&region);
    geozt_vararray_free(&boxes);
    SurfaceBoxTest::TearDown();
  }
  void square(int textures) {
    plane(textures);
    unit_square(false);
  }
  // Wraps the one region in a stack array header that borrows it, so nothing is freed here. The
  // total starts at zero, so the result belongs to this call alone.
  std::uint32_t write_regions(const ObjectRequirements& requirements = {}) {
    VarArray regions{&region, 1, 1, sizeof(TrimRegion)};
    std::uint32_t total = 0;
    gapfa_write_region_boxes(&boxes, &face, &requirements, &context, &total, &regions);
    return total;
  }
  VarArray boxes{};
};

// Sharpness 255 drops the normal: the line shrinks from 4 slots to 3 and the textures move from
// offset 2 to 1. Four vertices with two textures each give 8, and slot 2 is then the second
// texture.
TEST_F(RegionOutput, AFacetedFaceLosesItsNormalSlot) {
  square(2);
  surfaces[0].approx.sharp = 255;
  face.layout = {4, 1, 0, 0, 0, 0, 2, 2, 0, 0, 0, 0};
  EXPECT_EQ(write_regions(), 2u);
  ASSERT_EQ(boxes.num, 1u);
  DecodedBox box = decode_box(*geozt_vararray_at<Tag>(&boxes, 0));
  EXPECT_EQ(box.header.layout.line_size, 3);
  EXPECT_EQ(box.header.layout.texture_offset, 1);
  EXPECT_EQ(box.header.layout.normal_offset, 0);
  EXPECT_EQ(box.header.sizes.normals, 0);
  EXPECT_EQ(box.header.sizes.textures, 8);
  EXPECT_EQ(box.header.flags[kBoxSharpnessFlag], 255);
  EXPECT_FLOAT_EQ(box.at(2, 2)[1], 1.0f);
}

// Two first derivatives take slots 2 and 3, three second ones 4 to 6, which pushes the texture
// from 2 to 7. Four vertices times five derivatives make the 20.
TEST_F(RegionOutput, RequiredDerivativesGetSlotsAfterTheNormal) {
  square(1);
  face.layout = {3, 1, 0, 0, 0, 0, 2, 1, 0, 0, 0, 0};
  ObjectRequirements requirements{};
  requirements.derivative1 = requirements.derivative2 = 1;
  write_regions(requirements);
  DecodedBox box = decode_box(*geozt_vararray_at<Tag>(&boxes, 0));
  const BoxVertexContent& l = box.header.layout;
  EXPECT_EQ(l.line_size, 8);
  EXPECT_EQ(l.deriv_offset, 2);
  EXPECT_EQ(l.deriv2_offset, 4);
  EXPECT_EQ(l.texture_offset, 7);
  EXPECT_EQ(box.header.sizes.derivs, 20);
  EXPECT_FLOAT_EQ(box.at(0, 2)[0], 1.0f);  // du of x = u
  EXPECT_FLOAT_EQ(box.at(0, 3)[1], 1.0f);  // dv of y = v
}

// The map holds a pair per vertex. Its second entry is -1 without a seam, otherwise the first
// extra normal, counted on from the four regular ones. One seam adds one normal and both add
// three: 1 + 1 + 3 = 5.
TEST_F(RegionOutput, DiscontinuityVerticesGetOneExtraNormalPerSide) {
  square(0);
  const std::uint32_t marks[4] = {0, LV_U_SEAM, LV_V_SEAM, LV_U_SEAM | LV_V_SEAM};
  for (int i = 0; i < 4; ++i) vertices[i].flags |= marks[i];
  gapfa_number_normal_vectors(&region);
  const std::int32_t expected[8] = {1, -1, 2, 4, 3, 5, 4, 6};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(region.normal_map[i], expected[i]) << i;
  EXPECT_EQ(region.extra_normal_count, 5u);
}

TEST_F(RegionOutput, OnlyTheCornerBetweenTwoJumpingEdgesIsASeamCorner) {
  square(1);
  std::vector<std::int32_t> marks(region.triangle_count * 2 * 6, 0);
  std::vector<double> points(12, 0.0);
  // Edges 0-1 and 1-2 jump by 0.90 and 0.93, edge 2-0 by only 0.03, so corner 1 alone lies between
  // two jumps.
  const double u[3] = {0.95, 0.05, 0.98};
  for (int k = 0; k < 3; ++k) points[3 * triangles[0].vertex[k]->index] = u[k];
  region.seam_marks = marks.data();
  gapfa_mark_texture_seams(&triangles[0], points.data(), &region, 0, 1, 0);
  for (int corner = 0; corner < 3; ++corner) {
    EXPECT_EQ(marks[2 * (3 + corner)], corner == 1) << corner;
    EXPECT_EQ(marks[2 * corner], corner == 1) << corner;
  }
  EXPECT_EQ(region.seam_vertex_count, 1u);
  // TearDown passes the region to gapfa_free_region_output, which must not find a pointer into the
  // local vector.
  region.seam_marks = nullptr;  // the test's own storage
}

TEST_F(RegionOutput, AFaceWithOnlyItsGeometricSurfaceHasNoTextureWork) {
  square(0);
  // The layout still has one texture slot, but no texture surface stands behind it.
  face.layout = {2, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0};
  gapfa_texture_vectors(&face, &context, &region);
  EXPECT_EQ(region.texture_points, nullptr);
  EXPECT_EQ(region.seam_marks, nullptr);
  EXPECT_EQ(region.seam_surface_count, 0u);
}

TEST_F(RegionOutput, ARegionWithoutTrianglesWritesNoBox) {
  square(0);
  face.layout = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  region.triangle_count = 0;
  EXPECT_EQ(write_regions(), 0u);
  EXPECT_EQ(boxes.num, 0u);
}

}  // namespace
