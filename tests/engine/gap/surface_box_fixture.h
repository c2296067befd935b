// Hand-built triangulated regions and a decoder of the boxes written from
// them, for the tests of the surface box writer and its normals.
#pragma once

#include <array>
#include <vector>

#include "engine/gap/gap_scene_fixture.h"
#include "gap/gapzt.h"
#include "gap/geost.h"
#include "scene/scnbox.h"

/// A written box, decoded: header, vectors, vertex lines and triangles.
struct DecodedBox {
  SceneBox header{};
  std::vector<std::array<float, 3>> vectors;
  std::vector<std::vector<std::int32_t>> lines;
  std::vector<SceneBoxTriangle> triangles;
  /// The vector in slot `slot` of line `line` (zero for -1).
  std::array<float, 3> at(std::int32_t line, int slot) const;
};

/// Reads the box `tag`.
DecodedBox decode_box(Tag tag);

/// A region over a face of `surfaces` (the first geometric): vertices at
/// given (u, v) with their points on the first surface, triangles by vertex
/// number, and the object, face and context to write it with.
class SurfaceBoxTest : public GapSceneFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Sets the face's surfaces (their scalars in `scalars`).
  void set_surfaces(std::vector<SceneSurface> list);
  /// The plane z = 0 over [0, 1]² (x = u, y = v) with `textures` bilinear
  /// textures (u, v, w).
  void plane(int textures = 0, double w = 0);
  /// The unit square's corners and its two triangles (an empty slot
  /// between them with `empty_slot`); the region finished.
  void unit_square(bool empty_slot);
  /// Adds a vertex at (u, v), evaluated on the first surface.
  LoopVertex* add_vertex(double u, double v);
  /// Adds a triangle of vertices a, b, c; -1 adds an empty slot.
  void add_triangle(int a, int b, int c);
  /// Numbers the vertices, counts the triangles and makes the chunks.
  void finish_region();
  /// Sets vertex i's continuity class; duplicates are numbered in order.
  void set_class(int i, std::int32_t kind);
  /// Writes the box with `layout` and the counts the face driver passes.
  Tag write(const BoxVertexContent& layout);

  std::vector<double> scalars;
  std::vector<SceneSurface> surfaces;
  std::vector<LoopVertex> vertices;
  std::vector<OutputTriangle> triangles;
  std::vector<std::array<int, 3>> triangle_vertices;
  std::vector<std::int32_t> normal_map;
  std::vector<std::uint8_t> strip_bytes;
  SceneObject object{};
  ztFace face{};
  ObjectApproxContext context{};
  TrimRegion region{};
  LoopVertexPool vertex_chunk{};
  ChunkList triangle_chunk{};
};
