// Host SDK: triangle meshes.
//
// A Mesh holds vertices, faces, face normals, per-vertex render data (the
// normals) and map channels 0-99 of texture vertices and texture faces.
// Growing keeps the old entries when asked and makes every new entry zero.
// Channel 1 is also the texture channel of setNumTVerts/setNumTVFaces. A
// channel outside 0-99 is unsupported: its queries answer 0 or null and its
// setters do nothing.
//
// Render data of a vertex (RVertex): flags (low 8 bits the number of
// normals; RV_EXPLICIT_NORMAL for a normal that was set), its own normal and
// the list of (normal, smoothing word) pairs, one per distinct non-zero
// smoothing word of its faces. buildNormals makes the face normals (unit)
// and the render data: each list normal is the normalised sum of the face
// normals of that word, the own normal the normalised sum of all.
//
// Names the library calls: Mesh, setNumVerts, setNumFaces, setNormal,
// setFaceMtlIndex, mapSupport, setMapSupport, getNumMapVerts,
// setNumMapVerts, setNumMapFaces, mapVerts, mapFaces, getBoundingBox,
// buildNormals, FreeAll, InvalidateGeomCache, setNumTVerts, setNumTVFaces,
// Face, Face::setEdgeVisFlags, TVFace.
// Names of this layer: the direct accessors (num_verts, verts, ...), RVertex,
// RNormal, Face's members, geom_cache_invalidations.
#pragma once

#include <cstdint>
#include <vector>

#include "host/geom.h"
#include "host/heap.h"
#include "host/interface.h"

/// Map channels a mesh can hold: 0 .. MAX_MESHMAPS - 1.
inline constexpr int MAX_MESHMAPS = 100;
/// Render-data flag: the vertex's own normal was set explicitly.
inline constexpr std::uint32_t RV_EXPLICIT_NORMAL = 0x4000;
/// Render-data flags: the normal count.
inline constexpr std::uint32_t RV_NORMAL_COUNT_MASK = 0xFF;

/// A triangle: three vertex indices, a smoothing word, edge visibility and a
/// 16-bit material index.
struct Face {
  std::uint32_t v[3] = {0, 0, 0};
  std::uint32_t smGroup = 0;
  std::uint32_t edge_vis = 0;  ///< bit n: edge n (vertex n to n + 1) visible
  std::uint16_t mat_id = 0;

  /// Sets the three vertex indices.
  void setVerts(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    v[0] = a;
    v[1] = b;
    v[2] = c;
  }
  /// Sets the visibility of the three edges (nonzero: visible).
  void setEdgeVisFlags(int e0, int e1, int e2) { edge_vis = (e0 ? 1u : 0u) | (e1 ? 2u : 0u) | (e2 ? 4u : 0u); }
  /// 1 when edge n (0..2) is visible.
  int getEdgeVis(int n) const { return (edge_vis >> n) & 1u; }
};

/// A texture triangle: three texture-vertex indices.
struct TVFace {
  std::uint32_t t[3] = {0, 0, 0};
  /// Sets the three indices.
  void setTVerts(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    t[0] = a;
    t[1] = b;
    t[2] = c;
  }
};

/// One normal of a vertex for the faces of one smoothing word.
struct RNormal {
  Point3 normal;
  std::uint32_t smGroup = 0;
};

/// Render data of a vertex.
struct RVertex {
  std::uint32_t flags = 0;
  Point3 normal;
  std::vector<RNormal> normals;
};

class Mesh : public BaseInterfaceServer, public VoxHeapOperators {
 public:
  Mesh() = default;
  Mesh(const Mesh&) = default;
  Mesh& operator=(const Mesh&) = default;
  virtual ~Mesh();

  /// Sets the vertex count; keep: the old vertices stay (else all are zero);
  /// new ones are zero. Drops the render data. Result: TRUE (1); FALSE (0),
  /// and the mesh unchanged, for a negative n.
  int setNumVerts(int n, int keep = 0, int synchSel = 1);
  /// Sets the face count, as setNumVerts; the face normals are dropped.
  int setNumFaces(int n, int keep = 0, int synchSel = 1);
  /// Sets vertex i's own normal (explicit, count 1); makes zeroed render data
  /// for every vertex when there is none.
  void setNormal(int i, const Point3& normal);
  /// Vertex i's own normal; zero without render data.
  Point3 getNormal(int i) const;
  /// Sets face i's material index (16 bits); a face outside the mesh: nothing.
  void setFaceMtlIndex(int i, std::uint16_t id) {
    if (i >= 0 && i < num_faces()) faces_[static_cast<std::size_t>(i)].mat_id = id;
  }
  /// The box of the vertices, each transformed by tm when given.
  Box3 getBoundingBox(const Matrix3* tm = nullptr) const;
  /// Makes the face normals and the render data (see the file comment).
  void buildNormals();
  /// Empties the mesh: vertices, faces, normals, render data, channels.
  void FreeAll();
  /// Discards cached geometry (counted, geom_cache_invalidations).
  void InvalidateGeomCache() { ++invalidations_; }

  /// 1 when channel ch (0-99) is supported.
  int mapSupport(int ch) const;
  /// Supports (a new channel gets as many zero faces as the mesh has) or
  /// drops channel ch.
  void setMapSupport(int ch, int support = 1);
  /// Channel ch's texture-vertex count; 0 when unsupported.
  int getNumMapVerts(int ch) const;
  /// Sets channel ch's texture-vertex count as setNumVerts; supports it. A
  /// negative n changes nothing.
  void setNumMapVerts(int ch, int n, int keep = 0);
  /// Channel ch's texture-face count; 0 when unsupported.
  int getNumMapFaces(int ch) const;
  /// Sets channel ch's face count; with keep, the first min(oldFaceCount,
  /// old count) faces stay (all old ones when oldFaceCount < 0) and the rest
  /// are zero. Supports the channel. A negative n changes nothing.
  void setNumMapFaces(int ch, int n, int keep = 0, int oldFaceCount = -1);
  /// Channel ch's texture vertices / faces; null when unsupported or empty.
  Point3* mapVerts(int ch);
  TVFace* mapFaces(int ch);

  /// Channel 1's texture vertices and faces. Result: TRUE (1); FALSE (0),
  /// and nothing changed, for a negative n.
  int setNumTVerts(int n, int keep = 0) {
    setNumMapVerts(1, n, keep);
    return n >= 0 ? 1 : 0;
  }
  int setNumTVFaces(int n, int keep = 0, int oldFaceCount = -1) {
    setNumMapFaces(1, n, keep, oldFaceCount);
    return n >= 0 ? 1 : 0;
  }
  int getNumTVerts() const { return getNumMapVerts(1); }
  Point3* tverts() { return mapVerts(1); }
  TVFace* tvfaces() { return mapFaces(1); }

  /// Direct access to the arrays (null when empty).
  int num_verts() const { return static_cast<int>(verts_.size()); }
  int num_faces() const { return static_cast<int>(faces_.size()); }
  Point3* verts() { return verts_.empty() ? nullptr : verts_.data(); }
  const Point3* verts() const { return verts_.empty() ? nullptr : verts_.data(); }
  Face* faces() { return faces_.empty() ? nullptr : faces_.data(); }
  const Face* faces() const { return faces_.empty() ? nullptr : faces_.data(); }
  /// Unit face normals after buildNormals; null before.
  const Point3* face_normals() const { return faceNormals_.empty() ? nullptr : faceNormals_.data(); }
  /// Render data of every vertex; null when there is none.
  RVertex* render_verts() { return render_.empty() ? nullptr : render_.data(); }
  const RVertex* render_verts() const { return render_.empty() ? nullptr : render_.data(); }
  /// Number of InvalidateGeomCache calls.
  int geom_cache_invalidations() const { return invalidations_; }

 private:
  struct MapChannel {
    bool supported = false;
    std::vector<Point3> verts;
    std::vector<TVFace> faces;
  };
  MapChannel* channel(int ch);

  std::vector<Point3> verts_;
  std::vector<Face> faces_;
  std::vector<Point3> faceNormals_;
  std::vector<RVertex> render_;
  std::vector<MapChannel> maps_ = std::vector<MapChannel>(MAX_MESHMAPS);
  int invalidations_ = 0;
};
