#include <gtest/gtest.h>

#include "host/host_test_hooks.h"
#include "host/mesh.h"

namespace {

TEST(Mesh, GrowingKeepsOldEntriesAndZeroesNewOnes) {
  Mesh mesh;
  mesh.setNumVerts(3);
  for (int i = 0; i < 3; ++i) mesh.verts()[i] = Point3(i + 1.0f, 1.0f, 1.0f);
  mesh.setNumVerts(5, 1);
  ASSERT_EQ(mesh.num_verts(), 5);
  EXPECT_EQ(mesh.verts()[2], Point3(3.0f, 1.0f, 1.0f));
  EXPECT_EQ(mesh.verts()[3], Point3());
  EXPECT_EQ(mesh.verts()[4], Point3());
  mesh.setNumVerts(4);  // not kept
  EXPECT_EQ(mesh.verts()[0], Point3());

  mesh.setNumFaces(1);
  mesh.faces()[0].setVerts(0, 1, 2);
  mesh.faces()[0].setEdgeVisFlags(0, 1, 1);
  mesh.setFaceMtlIndex(0, 7);
  mesh.setNumFaces(2, 1);
  EXPECT_EQ(mesh.faces()[0].v[2], 2u);
  EXPECT_EQ(mesh.faces()[0].getEdgeVis(0), 0);
  EXPECT_EQ(mesh.faces()[0].getEdgeVis(1), 1);
  EXPECT_EQ(mesh.faces()[0].mat_id, 7);
  EXPECT_EQ(mesh.faces()[1].smGroup, 0u);

  mesh.setNormal(1, Point3(0.0f, 1.0f, 0.0f));
  ASSERT_NE(mesh.render_verts(), nullptr);
  EXPECT_EQ(mesh.render_verts()[1].flags, RV_EXPLICIT_NORMAL | 1u);
  EXPECT_EQ(mesh.render_verts()[0].normal, Point3());
  mesh.setNumVerts(6, 1);
  EXPECT_EQ(mesh.render_verts(), nullptr);

  mesh.InvalidateGeomCache();
  EXPECT_EQ(mesh.geom_cache_invalidations(), 1);
  mesh.FreeAll();
  EXPECT_EQ(mesh.num_verts(), 0);
  EXPECT_EQ(mesh.num_faces(), 0);
}

TEST(Mesh, BuildNormalsPerSmoothingWord) {
  // Vertex 0 lies on a face of smoothing 1 in the xy plane (normal z) and on
  // one of smoothing 2 in the yz plane (normal x).
  Mesh mesh;
  mesh.setNumVerts(5);
  Point3* v = mesh.verts();
  v[0] = Point3(0.0f, 0.0f, 0.0f);
  v[1] = Point3(1.0f, 0.0f, 0.0f);
  v[2] = Point3(0.0f, 1.0f, 0.0f);
  v[3] = Point3(0.0f, 1.0f, 0.0f);
  v[4] = Point3(0.0f, 0.0f, 1.0f);
  mesh.setNumFaces(2);
  mesh.faces()[0].setVerts(0, 1, 2);
  mesh.faces()[0].smGroup = 1;
  mesh.faces()[1].setVerts(0, 3, 4);
  mesh.faces()[1].smGroup = 2;
  mesh.buildNormals();
  EXPECT_EQ(mesh.face_normals()[0], Point3(0.0f, 0.0f, 1.0f));
  EXPECT_EQ(mesh.face_normals()[1], Point3(1.0f, 0.0f, 0.0f));
  const RVertex& r = mesh.render_verts()[0];
  EXPECT_EQ(r.flags & RV_NORMAL_COUNT_MASK, 2u);
  ASSERT_EQ(r.normals.size(), 2u);
  EXPECT_EQ(r.normals[0].smGroup, 1u);
  EXPECT_EQ(r.normals[1].normal, Point3(1.0f, 0.0f, 0.0f));
  EXPECT_NEAR(r.normal.x, 0.70711f, 1e-5f);
  EXPECT_NEAR(r.normal.y, 0.0f, 1e-6f);
  EXPECT_NEAR(r.normal.z, 0.70711f, 1e-5f);
  EXPECT_EQ(mesh.render_verts()[1].flags, 1u);

  const Box3 box = mesh.getBoundingBox();
  EXPECT_EQ(box.pmax, Point3(1.0f, 1.0f, 1.0f));
  Matrix3 shift;
  shift.SetRow(3, Point3(0.0f, 0.0f, 2.0f));
  EXPECT_EQ(mesh.getBoundingBox(&shift).pmin, Point3(0.0f, 0.0f, 2.0f));
}

TEST(Mesh, MapChannels) {
  Mesh mesh;
  mesh.setNumFaces(3);
  mesh.setNumTVerts(5, 0);
  EXPECT_EQ(mesh.getNumMapVerts(1), 5);
  EXPECT_EQ(mesh.mapSupport(1), 1);
  EXPECT_EQ(mesh.tverts(), mesh.mapVerts(1));

  mesh.setMapSupport(3);
  EXPECT_EQ(mesh.getNumMapFaces(3), 3);
  for (int f = 0; f < 3; ++f) mesh.mapFaces(3)[f].setTVerts(f, f, f);
  mesh.setNumMapFaces(3, 4, 1, 2);
  EXPECT_EQ(mesh.mapFaces(3)[1].t[0], 1u);
  EXPECT_EQ(mesh.mapFaces(3)[2].t[0], 0u);
  EXPECT_EQ(mesh.mapFaces(3)[3].t[0], 0u);
  mesh.setMapSupport(3, 0);
  EXPECT_EQ(mesh.mapSupport(3), 0);
  EXPECT_EQ(mesh.mapFaces(3), nullptr);

  for (int ch : {100, -1}) {
    mesh.setMapSupport(ch);
    mesh.setNumMapVerts(ch, 4);
    mesh.setNumMapFaces(ch, 4);
    EXPECT_EQ(mesh.mapSupport(ch), 0);
    EXPECT_EQ(mesh.getNumMapVerts(ch), 0);
    EXPECT_EQ(mesh.getNumMapFaces(ch), 0);
    EXPECT_EQ(mesh.mapVerts(ch), nullptr);
    EXPECT_EQ(mesh.mapFaces(ch), nullptr);
  }
}

class FieldlessMesh : public Mesh {};

TEST(Mesh, DeletedAsAMeshThroughTheHostHeap) {
  const long before = host_test::live_heap_blocks();
  Mesh* mesh = new FieldlessMesh();
  mesh->setNumVerts(10);
  EXPECT_EQ(host_test::live_heap_blocks(), before + 1);
  delete mesh;
  EXPECT_EQ(host_test::live_heap_blocks(), before);
  EXPECT_EQ(Mesh().GetInterface(Interface_ID{1, 2}), nullptr);
  EXPECT_EQ(Mesh().interface_count(), 0);
}

}  // namespace
