// Surface boxes of triangulated regions: header, triangles, vectors in
// section order, normals on both sides of C0 lines and texture seams.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/gap/surface_box_fixture.h"
#include "gap/geoev.h"
#include "scene/scncall1.h"
#include "scene/scnelem.h"

namespace {

// Covers surfaces without folds. A test sets up the surface, vertices and triangles in the
// fixture, adjusts the region, and then reads the written box back through decode_box.
class SurfaceBox : public SurfaceBoxTest {
 protected:
  // Two triangles over the unit square, and an empty slot between them.
  void square() { unit_square(true); }
  // Packs a vertex line as position, normal, textures, user vectors, where normal is 0 or 1 and
  // serves as both count and offset. For example (1, 2, 1) gives a line size of 5 with the normal
  // at 1, textures at 2 and 3, and the user vector at 4. Offsets of absent parts stay 0.
  static BoxVertexContent layout_with(int normal, int textures = 0, int users = 0) {
    BoxVertexContent l{};
    l.line_size = static_cast<std::uint8_t>(1 + normal + textures + users);
    l.normal_offset = static_cast<std::uint8_t>(normal);
    if (textures) l.texture_offset = static_cast<std::uint8_t>(1 + normal), l.texture_count = std::uint8_t(textures);
    if (users) l.user_offset = static_cast<std::uint8_t>(1 + normal + textures), l.user_count = std::uint8_t(users);
    return l;
  }
};

TEST_F(SurfaceBox, APointAndNormalLayoutWritesTrianglesPositionsAndNormalsOnly) {
  plane();
  square();
  const Tag material = make_item<SceneMaterial>(SCENE_MATERIAL, {SceneMaterial{}});
  face.material = material;
  MessageCapture messages;
  DecodedBox box = decode_box(write(layout_with(1)));
  EXPECT_EQ(box.header.label, 7);
  EXPECT_EQ(box.header.userdata, 9u);
  EXPECT_EQ(box.header.flags[kBoxSelectFlag], 1);
  // The region has three triangle slots; the empty one takes no place in the box.
  ASSERT_EQ(box.triangles.size(), 2u);
  EXPECT_EQ(box.triangles[1].vertex[2], 3);
  // For an object that isn't tagged, the face's material tag itself ends up in the triangle.
  EXPECT_EQ(box.triangles[0].material, static_cast<std::int32_t>(material));
  EXPECT_EQ(box.header.sizes.points, 4);
  EXPECT_EQ(box.header.sizes.normals, 4);
  EXPECT_EQ(box.header.sizes.derivs + box.header.sizes.motions + box.header.sizes.textures, 0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(box.at(i, 0)[0], float(vertices[i].x));
    EXPECT_FLOAT_EQ(box.at(i, 1)[2], 1.0f);
    EXPECT_EQ(box.lines[i][1], 4 + i);  // normals follow the positions
  }
  EXPECT_TRUE(messages.messages().empty());
}

TEST_F(SurfaceBox, MaterialsFromTheInstanceClearTheTaggedWord) {
  plane();
  square();
  const Tag materials = make_item<Tag>(SCENE_TAG, {41, 42});
  SceneInstance instance{};
  instance.material = materials;
  instance.material_array_size = 2;
  context.instance = &instance;
  object.tagged = 1;
  // For a tagged object this is a label, not a tag. Taken from the instance it serves as a
  // zero-based index into the material array, so 1 selects 42.
  face.material = 1;
  for (int from_instance : {0, 1}) {
    context.materials_from_instance = from_instance;
    DecodedBox box = decode_box(write(layout_with(0)));
    // Once the label has been replaced by a real material tag, the box must no longer claim to
    // hold labels.
    EXPECT_EQ(box.header.tagged, from_instance ? 0 : 1);
    EXPECT_EQ(box.triangles[0].material, from_instance ? 42 : 1);
  }
}

TEST_F(SurfaceBox, PrecomputedNormalsAreCopiedWithTheirDuplicates) {
  plane();
  unit_square(false);
  set_class(0, 2);  // its duplicate's normal is entry 4 of the precomputed ones
  // Four vertices and one duplicate need five normals. The last one points along x so that a
  // corner using the duplicate can be told from one using the original.
  const float normals[5][3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {1, 0, 0}};
  const std::int32_t remap[4] = {0, 1, 2, 3};
  const std::int32_t ordinals[5] = {0, 0, 0, 0, 0};
  region.normals = &normals[0][0];
  region.remap = remap;
  region.duplicate_ordinals = ordinals;
  DecodedBox box = decode_box(write(layout_with(1)));
  EXPECT_EQ(box.header.sizes.normals, 5);
  ASSERT_EQ(box.lines.size(), 5u);
  for (const SceneBoxTriangle& t : box.triangles) EXPECT_EQ(t.vertex[0], 4);  // both lie at u >= 0
  EXPECT_FLOAT_EQ(box.at(4, 1)[0], 1.0f);
  EXPECT_FLOAT_EQ(box.at(0, 1)[2], 1.0f);
  // The duplicate line has a normal of its own but shares position 0 with its original, so no
  // fifth point is stored.
  EXPECT_EQ(box.lines[4][0], 0);
}

TEST_F(SurfaceBox, StripBytesAreCopiedOnlyWithStripOutput) {
  plane();
  strip_bytes = {3, 4, 5};
  square();
  for (int strips : {0, 1}) {
    gapzt_context()->options.strips = static_cast<std::uint8_t>(strips);
    MessageCapture messages;
    DecodedBox box = decode_box(write(layout_with(0)));
    EXPECT_EQ(box.triangles[0].flags[1], strips ? 3 : 0);
    // The bytes are indexed by triangle slot, not by output triangle: byte 4 belongs to the empty
    // slot, so the second triangle takes 5.
    EXPECT_EQ(box.triangles[1].flags[1], strips ? 5 : 0);
    EXPECT_EQ(messages.count("strip/fan info might be corrupted"), strips);
  }
  // The option was set on the gapzt_context() record and not on a fixture member, so it is put
  // back by hand.
  gapzt_context()->options.strips = 0;
}

TEST_F(SurfaceBox, UserVectorsAreRefused) {
  plane();
  square();
  MessageCapture messages;
  DecodedBox box = decode_box(write(layout_with(0, 0, 1)));
  EXPECT_TRUE(messages.contains("user vectors not yet supported"));
  // The box is still written, but without a user section, and the reserved place in the vertex
  // line holds -1 instead of an index.
  EXPECT_EQ(box.header.sizes.users, 0);
  EXPECT_EQ(box.lines[0][1], -1);
}

TEST_F(SurfaceBox, SeamCornersWrapTheirTextureCoordinates) {
  plane(1, 0.3);
  add_vertex(0.5, 0);
  add_vertex(0.05, 0.5);
  add_vertex(0.95, 1);
  add_triangle(0, 1, 2);
  finish_region();
  // Six marks per surface of a triangle, two for each corner. The second surface, the texture,
  // starts at mark 6, which is why the loop also sets 2 * (3 + c).
  std::vector<std::int32_t> marks(region.triangle_count * face.surfaces * 6, 0);
  for (int c = 0; c < 3; ++c) marks[2 * c] = marks[2 * (3 + c)] = 1;  // u wraps at all three corners
  std::vector<std::int32_t> seam_flags{1};
  region.seam_marks = marks.data();
  region.seam_flags = seam_flags.data();
  region.seam_surface_count = 1;
  region.seam_vertex_count = 3;
  DecodedBox box = decode_box(write(layout_with(0, 1)));
  // Three texture vectors for the original lines and three for the wrapped copies.
  EXPECT_EQ(box.header.sizes.textures, 6);
  // A wrapped corner moves to the other side of the seam: 0.05 becomes 1.05 and 0.95 becomes
  // -0.05, while 0.5, halfway between, keeps its value.
  const float expected[3] = {0.5f, 1.05f, -0.05f};
  for (int c = 0; c < 3; ++c) {
    const std::int32_t line = box.triangles[0].vertex[c];
    EXPECT_EQ(line, 3 + c);
    // A wrapped line refers to the same position as its original; the original line keeps the
    // unwrapped coordinate.
    EXPECT_EQ(box.lines[line][0], c);
    EXPECT_FLOAT_EQ(box.at(line, 1)[0], expected[c]);
    EXPECT_FLOAT_EQ(box.at(line, 1)[2], 0.3f);
    EXPECT_FLOAT_EQ(box.at(c, 1)[0], float(vertices[c].u));
  }
}

TEST_F(SurfaceBox, AManyParameterBilinearTextureReadsTheRegionsTexturePoints) {
  plane(1);
  // A second texture: bilinear with three u parameters.
  SceneSurface wide = bilinear_surface(3, 1, &scalars);
  wide.type = 2;
  wide.u_params = 3;
  wide.ctl_points = 6;
  // Turns the u parameters 0, 1 into 0, 0.5, 1. Inserting here shifts no other surface's scalars,
  // as this surface was appended last.
  scalars.insert(scalars.begin() + wide.first_scalar + 1, 0.5);
  // Five parameters plus six control points of three coordinates make 23 scalars. The padded
  // control points needn't be meaningful, as the expected values come from the region's points.
  scalars.resize(wide.first_scalar + 5 + 18, 0.0);
  std::vector<SceneSurface> list = surfaces;
  list.push_back(wide);
  set_surfaces(list);
  square();
  std::vector<double> points(3 * 4);
  // The values 10 to 13 lie far from the vertices' own u, so the checks show which source a
  // texture was taken from.
  for (int i = 0; i < 4; ++i) points[3 * i] = 10 + i;
  // One array for two textures: the first texture has few parameters and is evaluated, so it has
  // no entry here.
  const double* arrays[1] = {points.data()};
  VarArray texture_points{arrays, 1, 1, sizeof(double*)};
  region.texture_points = &texture_points;
  DecodedBox box = decode_box(write(layout_with(0, 2)));
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(box.at(i, 1)[0], float(vertices[i].u));
    EXPECT_FLOAT_EQ(box.at(i, 2)[0], 10.0f + i);
  }
}

// A surface folded by 90 degrees along the C0 line u = 0.5: flat in z = 0
// for u below, rising along z above.
class FoldedBox : public SurfaceBox {
 protected:
  void fold() {
    SceneSurface s{};
    s.u_params = 3;
    s.v_params = 2;
    s.ctl_points = 6;
    s.u_degree = s.v_degree = 1;
    s.ctl_dim = 3;
    // Must be taken before the inserts, while the array's size is still the index of this
    // surface's first scalar.
    s.first_scalar = static_cast<std::int32_t>(scalars.size());
    scalars.insert(scalars.end(), {0, 0.5, 1, 0, 1});
    // Coordinates are stored one dimension after the other with u running fastest. From u = 0.5 to
    // 1, x stays at 0.5 while z rises from 0 to 0.5, which makes the right angle.
    scalars.insert(scalars.end(), {0, 0.5, 0.5, 0, 0.5, 0.5});  // x
    scalars.insert(scalars.end(), {0, 0, 0, 1, 1, 1});          // y
    scalars.insert(scalars.end(), {0, 0, 0.5, 0, 0, 0.5});      // z
    set_surfaces({s});
  }
  // Gives the reference normal straight from the evaluator, without going through a box. The point
  // must lie off the fold, where the normal is unambiguous, and the normal must not vanish,
  // because its length is the divisor.
  std::array<double, 3> unit_normal(double u, double v) {
    SurfaceEvalRecord r = geoev_scene_surface_record(&surfaces[0], scalars.data());
    std::uint32_t segment[2] = {0, 0};
    const double uv[2] = {u, v};
    double n[3];
    geoev_surface_normal(uv, n, r.coords, r.rational, r.degree, r.params, r.counts, segment);
    const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    return {n[0] / l, n[1] / l, n[2] / l};
  }
};

TEST_F(FoldedBox, CornersOnAFoldTakeTheNormalOfTheirSide) {
  fold();
  // Numbers the vertices in columns: 0 and 1 at u = 0, 2 and 3 on the fold, 4 and 5 at u = 1. No
  // triangle crosses the fold.
  for (double u : {0.0, 0.5, 1.0}) {
    add_vertex(u, 0);
    add_vertex(u, 1);
  }
  add_triangle(0, 2, 3);
  add_triangle(0, 3, 1);
  add_triangle(2, 4, 5);
  add_triangle(2, 5, 3);
  finish_region();
  set_class(0, 2);  // on the first u value: its minus side is clamped there
  set_class(2, 2);
  set_class(3, 2);
  MessageCapture messages;
  DecodedBox box = decode_box(write(layout_with(1)));
  // Six vertices plus one duplicate for each of the three that were given class 2.
  EXPECT_EQ(box.header.sizes.normals, 9);
  EXPECT_EQ(box.lines.size(), 9u);
  for (std::size_t k = 0; k < box.triangles.size(); ++k) {
    const auto& t = triangle_vertices[k];
    // The centroid lies strictly on one side of the fold: u is 1/3 for the first triangle and 5/6
    // for the third. Its normal is the one that all three corners must carry, including those on
    // the fold.
    const double cu = (vertices[t[0]].u + vertices[t[1]].u + vertices[t[2]].u) / 3;
    const auto expected = unit_normal(cu, 0.5);
    for (int c = 0; c < 3; ++c) {
      const auto n = box.at(box.triangles[k].vertex[c], 1);
      for (int d = 0; d < 3; ++d) EXPECT_NEAR(n[d], expected[d], 1e-6) << k << " " << c;
    }
  }
  EXPECT_TRUE(messages.messages().empty());  // no evaluation outside the range
}

TEST_F(FoldedBox, AClassFourVertexRelinksEachCornerToItsQuadrant) {
  plane();
  add_vertex(0.5, 0.5);
  const double around[7][2] = {{1, 0.5}, {0.5, 1}, {0, 0.5}, {0.5, 0}, {1, 0}, {0, 0.25}, {1, 0.25}};
  for (const auto& p : around) add_vertex(p[0], p[1]);
  add_triangle(0, 1, 2);  // u+, v+
  add_triangle(0, 2, 3);  // u-, v+
  add_triangle(0, 3, 4);  // u-, v-
  add_triangle(0, 4, 5);  // u+, v-
  add_triangle(0, 6, 7);  // straddles u: one corner below, one above
  finish_region();
  set_class(0, 4);
  DecodedBox box = decode_box(write(layout_with(1)));
  const std::int32_t first = 8;
  const std::int32_t expected[5] = {first + 1, first + 2, 0, first, 0};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(box.triangles[k].vertex[0], expected[k]) << k;
  EXPECT_EQ(box.header.sizes.normals, 11);
}

TEST_F(FoldedBox, APoleTakesItsTrianglesNormalOrStaysZero) {
  // v = 1 collapses to one point: the surface normal vanishes there.
  std::vector<SceneSurface> list{bilinear_surface(3, 1, &scalars)};
  // Skips the four parameters and then three x values. Both control points at v = 1 now have x =
  // 0, so the u derivative, and with it the normal, is zero along that edge.
  scalars[list[0].first_scalar + 4 + 3] = 0;  // x of (1, 1)
  set_surfaces(list);
  unit_square(false);
  vertices[3].coincident = &vertices[3];
  // Vertex 3 is only in the degenerate triangle.
  triangles[0] = OutputTriangle{{&vertices[0], &vertices[1], &vertices[2]}};
  // Naming vertex 2 twice leaves the triangle without area, so it can't supply a normal for vertex
  // 3. Vertex 2 also belongs to the first triangle and takes its normal from there.
  triangles[1] = OutputTriangle{{&vertices[2], &vertices[3], &vertices[2]}};
  MessageCapture messages;
  DecodedBox box = decode_box(write(layout_with(1)));
  const auto pole = box.at(2, 1);
  EXPECT_NEAR(pole[2], 1.0f, 1e-6);
  const auto zero = box.at(3, 1);
  EXPECT_EQ(zero[0] * zero[0] + zero[1] * zero[1] + zero[2] * zero[2], 0.0f);
  // Vertex 3 alone is left without a substitute, hence a single message.
  EXPECT_EQ(messages.count("zero substitute normal"), 1);
}

TEST_F(SurfaceBox, ADisplacedPlaneKeepsThePlaneNormal) {
  plane();
  square();
  // Sized once up front: the vertices keep pointers to these elements, which a growing vector
  // would invalidate.
  std::vector<DisplacedPoint> moved(vertices.size());
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    // All points rise by the same 0.25, so the displaced surface stays parallel to the plane and
    // must keep its normal.
    moved[i] = {vertices[i].x, vertices[i].y, vertices[i].z + 0.25, {0, 0, 0}};
    vertices[i].displaced = &moved[i];
  }
  LoopVertexPool displaced_chunk{moved.data(), 4, 4, nullptr};
  region.displaced = &displaced_chunk;
  // The displaced path on its own: the displacement set-up decides it
  // with a material's shader.
  const BoxVertexContent layout = layout_with(1);
  BoxVectorSizes sizes{};
  // Four positions and four normals.
  sizes.total = 8;
  Tag tag = 0;
  auto* out = static_cast<SceneBox*>(zt_scene_create(&tag, SCENE_BOX, reinterpret_cast<SceneArg>(&sizes),
                                                     reinterpret_cast<SceneArg>(&layout), 4, 2, BOX_TRIANGLES));
  // The box is filled step by step while it is open for editing. Normalising comes after the
  // normals have been written, as it rescales them in place, and the edit is ended before the box
  // is decoded.
  gapzt_box_triangles(out, 0, &region);
  gapzt_box_positions(out, &region);
  gapzt_displaced_vertex_normals(out, &surfaces[0], scalars.data(), &context, &region);
  gapzt_normalize_box_normals(out, &region);
  zt_scene_edit_end(tag);
  DecodedBox box = decode_box(tag);
  for (int i = 0; i < 4; ++i) {
    // A height of 0.25 shows that the positions come from the displaced points and not from the
    // vertices.
    EXPECT_FLOAT_EQ(box.at(i, 0)[2], 0.25f);
    EXPECT_NEAR(box.at(i, 1)[2], 1.0f, 1e-6);
  }
}

}  // namespace
