/*
 * Builds small triangulated regions by hand, has them written as surface boxes and decodes the
 * boxes into plain vectors. Surfaces come first, because vertices are evaluated on surface 0; then
 * vertices and triangles are added, finish_region links them into the region, set_class optionally
 * assigns normal classes, and write derives the counts. The region and context hold raw pointers
 * into the fixture's vectors, so growing those vectors afterwards can leave the pointers stale.
 */
#include "engine/gap/surface_box_fixture.h"

#include "gap/geoev.h"
#include "scene/dbutil.h"

std::array<float, 3> DecodedBox::at(std::int32_t line, int slot) const {
  const std::int32_t index = lines[line][slot];
  return index < 0 ? std::array<float, 3>{0, 0, 0} : vectors[index];
}

DecodedBox decode_box(Tag tag) {
  DecodedBox out;
  auto* box = static_cast<SceneBox*>(zt_db_access(tag));
  out.header = *box;
  const float* v = box_vectors(box);
  for (int i = 0; i < box->sizes.total; ++i) out.vectors.push_back({v[3 * i], v[3 * i + 1], v[3 * i + 2]});
  const std::int32_t* l = box_vertex_lines(box);
  for (int i = 0; i < box->vertex_lines; ++i)
    out.lines.emplace_back(l + i * box->layout.line_size, l + (i + 1) * box->layout.line_size);
  const auto* t = static_cast<const SceneBoxTriangle*>(box_primitives(box));
  out.triangles.assign(t, t + box->primitives);
  // v, l and t point into the pinned box, so all copying has to be done by now.
  zt_db_unpin(tag);
  return out;
}

void SurfaceBoxTest::SetUp() {
  GapSceneFixture::SetUp();
  geoev_init_binomials();
  // add_vertex returns pointers into this vector and stores them in coincident; growth past the
  // reserved 64 would move the vertices and invalidate both.
  vertices.reserve(64);
  object.label = 7;
  object.userdata = 9;
  object.select = 1;
  context.object = &object;
  context.faces = &face;
  // The faces here carry material values that are no scene items: no
  // displacement shader is looked up for them.
  gapzt_context()->options.displace_off = 1;
}

void SurfaceBoxTest::TearDown() {
  gapzt_context()->options.displace_off = 0;
  GapSceneFixture::TearDown();
}

void SurfaceBoxTest::set_surfaces(std::vector<SceneSurface> list) {
  surfaces = std::move(list);
  context.surfaces = surfaces.data();
  context.surface_scalars = scalars.data();
  face.surfaces = static_cast<std::int32_t>(surfaces.size());
}

void SurfaceBoxTest::plane(int textures, double w) {
  std::vector<SceneSurface> list{bilinear_surface(3, 1, &scalars)};
  for (int i = 0; i < textures; ++i) {
    list.push_back(bilinear_surface(3, 1, &scalars));
    list.back().type = 2;
    // All surfaces share one scalar array, so the offsets count from this texture's own first
    // scalar.
    for (int k = 12; k < 16; ++k) scalars[list.back().first_scalar + k] = w;
  }
  set_surfaces(list);
}

void SurfaceBoxTest::unit_square(bool empty_slot) {
  add_vertex(0, 0);
  add_vertex(1, 0);
  add_vertex(1, 1);
  add_vertex(0, 1);
  add_triangle(0, 1, 2);
  if (empty_slot) add_triangle(-1, 0, 0);
  add_triangle(0, 2, 3);
  finish_region();
}

LoopVertex* SurfaceBoxTest::add_vertex(double u, double v) {
  LoopVertex vertex{};
  vertex.u = u;
  vertex.v = v;
  SurfaceEvalRecord r = geoev_scene_surface_record(&surfaces[0], scalars.data());
  std::uint32_t segment[2] = {0, 0};
  const double uv[2] = {u, v};
  double p[3];
  geoev_eval_surface(uv, p, r.coords, r.rational, r.degree, r.params, r.counts, segment);
  vertex.x = p[0];
  vertex.y = p[1];
  vertex.z = p[2];
  vertex.flags = LV_USED | LV_REFERENCED | LV_XYZ_VALID;
  vertices.push_back(vertex);
  // The vertex is its own coincident partner, so the address must be that of the stored copy, not
  // of the local one.
  vertices.back().coincident = &vertices.back();
  return &vertices.back();
}

void SurfaceBoxTest::add_triangle(int a, int b, int c) { triangle_vertices.push_back({a, b, c}); }

void SurfaceBoxTest::finish_region() {
  triangles.clear();
  // Triangles stay vertex numbers until here, when the vertices are complete and can be pointed
  // to. A negative first number alone makes the slot empty.
  for (const auto& t : triangle_vertices)
    triangles.push_back(t[0] < 0 ? OutputTriangle{}
                                 : OutputTriangle{{&vertices[t[0]], &vertices[t[1]], &vertices[t[2]]}});
  vertex_chunk = {vertices.data(), static_cast<std::uint32_t>(vertices.size()),
                  static_cast<std::uint32_t>(vertices.size()), nullptr};
  triangle_chunk = {triangles.data(), static_cast<std::uint32_t>(triangles.size()),
                    static_cast<std::uint32_t>(triangles.size()), nullptr};
  region.vertices = &vertex_chunk;
  region.triangles = &triangle_chunk;
  region.used_vertex_count = gapte_number_used_vertices(region.vertices);
  region.triangle_count = gapte_count_triangles(region.triangles);
  if (!strip_bytes.empty()) region.strips = strip_bytes.data();
}

// Needs finish_region first, since the map is addressed by the vertex's index. Class 4 reserves
// three extra normals, classes 2 and 3 one, others none. With four vertices, a first call with
// class 4 stores 4 and reserves 4 to 6; a following class 2 stores 7.
void SurfaceBoxTest::set_class(int i, std::int32_t kind) {
  if (normal_map.empty()) {
    normal_map.assign(2 * vertices.size(), -1);
    for (std::size_t k = 0; k < vertices.size(); ++k) normal_map[2 * k] = 1;
  }
  const int extra = kind == 4 ? 3 : kind == 2 || kind == 3 ? 1 : 0;
  normal_map[2 * vertices[i].index] = kind;
  normal_map[2 * vertices[i].index + 1] =
      extra ? static_cast<std::int32_t>(vertices.size() + region.extra_normal_count) : -1;
  region.extra_normal_count += extra;
  region.normal_map = normal_map.data();
}

Tag SurfaceBoxTest::write(const BoxVertexContent& layout) {
  const std::int32_t V = static_cast<std::int32_t>(region.used_vertex_count);
  const std::int32_t D = static_cast<std::int32_t>(region.extra_normal_count);
  const std::int32_t T = static_cast<std::int32_t>(region.seam_vertex_count);
  const std::int32_t S = static_cast<std::int32_t>(region.seam_surface_count);
  Tag tag = 0;
  // For four vertices, line size 3, three extra normals and no seam vertices, the counts are 3 * 4
  // + 3 = 15 and 4 + 3 = 7.
  gapzt_write_surface_box(&tag, layout.line_size * V + D + T * S, V + D + T,
                          static_cast<std::int32_t>(region.triangle_count), &face, &layout, &context, &region);
  return tag;
}
