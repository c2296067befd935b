// Host SDK: patch meshes.
//
// Names the library calls: PatchMesh, PatchMesh::getNumMapVerts,
// GetViewTessNormals, GetProdTessNormals.
// Names of this layer: every field.
#pragma once

#include <cstdint>
#include <vector>

#include "host/geom.h"

/// Patch kinds.
inline constexpr int PATCH_TRI = 3;
inline constexpr int PATCH_QUAD = 4;

/// One patch: corners, edge vectors, interior vectors (indices), the
/// auxiliary points of a triangle, smoothing word and material.
struct Patch {
  int type = PATCH_QUAD;
  int v[4] = {0, 0, 0, 0};
  int vec[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  int interior[4] = {0, 0, 0, 0};
  Point3 aux[9];
  std::uint32_t smGroup = 0;
  std::uint16_t mat_id = 0;
};

/// A texture patch: four texture-vertex indices.
struct TVPatch {
  int tv[4] = {0, 0, 0, 0};
};

/// A mesh of Bezier patches; map channel 1 carries its texture.
class PatchMesh {
 public:
  std::vector<Patch> patches;
  std::vector<Point3> verts;          ///< corner points
  std::vector<Point3> vecs;           ///< edge and interior vectors
  std::vector<Point3> tverts;         ///< channel 1 texture vertices (u, v, 0)
  std::vector<TVPatch> tvpatches;     ///< channel 1 texture patches
  int view_tess_normals = 1;
  int prod_tess_normals = 1;

  /// Texture vertices of channel ch (only channel 1 is held).
  int getNumMapVerts(int ch) const { return ch == 1 ? static_cast<int>(tverts.size()) : 0; }
  /// Whether the viewport tessellation wants normals.
  int GetViewTessNormals() const { return view_tess_normals; }
  /// Whether the production tessellation wants normals.
  int GetProdTessNormals() const { return prod_tess_normals; }
};
