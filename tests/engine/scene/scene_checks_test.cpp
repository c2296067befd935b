/*
 * Builds small valid scene elements straight in the database, damages one field at a time and
 * checks that the scene check turns from 1 to 0 with a message naming the fault. The tests keep
 * the record pointers after the edit has ended and write through them, so a fault lands in the
 * stored element without a new edit. Where several faults are tried on one element, the earlier
 * one is undone first or the narrower check is called directly. The last test covers a session
 * area's release of the tags it holds.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/scene/scene_fixture.h"
#include "runtime/msg.h"
#include "scene/scnbox.h"
#include "scene/scncall1.h"
#include "scene/scnelem.h"
#include "scene/scngeom.h"

namespace {

using SceneChecks = SceneFixture;

// Returns the new record still open for editing; the caller must end the edit on the tag. The cast
// is unchecked, so the record type has to fit the element type, and the meaning of the two extra
// arguments depends on that type.
template <typename Record>
Record* create(Tag* tag, int type, SceneArg a = 0, SceneArg b = 0) {
  return static_cast<Record*>(zt_scene_create(tag, type, a, b));
}

// A face object of one bicubic Bezier face trimmed by one rational cubic
// B-spline curve of 4 control points (8 knots + 3 × 4 coordinates = 20
// scalars: the knots once, not once per coordinate).
struct FaceObject {
  // The object refers to its lists by tag, so the lists are created first and their tags kept here
  // for the cases that damage them.
  Tag object = 0, faces = 0, surfaces = 0, curves = 0, surface_scalars = 0, curve_scalars = 0, bases = 0;
  SceneObject* data = nullptr;

  FaceObject() {
    auto* list = create<SceneBasisList>(&bases, SCENE_BASISLIST, 2, 0);
    // Basis 0 is Bezier and basis 1 B-spline, both of degree 3. The surface never sets its basis
    // indices and so uses 0 in both directions, while the curve selects 1.
    list->basis[0] = {ztBASIS_BEZIER, 3, 0, 0};
    list->basis[1] = {ztBASIS_BSPLINE, 3, 0, 0};
    zt_scene_edit_end(bases);
    auto* face = create<ztFace>(&faces, SCENE_FACE, 1);
    face->u_max = face->v_max = 1;
    face->surfaces = face->curves = 1;
    face->layout.line_size = 1;
    zt_scene_edit_end(faces);
    auto* surface = create<SceneSurface>(&surfaces, SCENE_SURFACE, 1);
    // A bicubic patch has 4 × 4 = 16 control points. With 2 parameters in u, 2 in v and 3
    // coordinates for a point that makes 2 + 2 + 16 × 3 = 52 scalars, the size of the surface
    // scalar list below.
    surface->u_params = surface->v_params = 2;
    surface->ctl_points = 16;
    surface->ctl_dim = 3;
    zt_scene_edit_end(surfaces);
    auto* curve = create<SceneCurve>(&curves, SCENE_CURVE, 1);
    curve->ctl_dim = 3;
    curve->degree = 3;
    curve->range_max = 1;
    // A cubic B-spline with 4 control points needs 4 + 3 + 1 = 8 knots.
    curve->params = 8;
    curve->ctl_points = 4;
    curve->basis = 1;
    zt_scene_edit_end(curves);
    create<double>(&surface_scalars, SCENE_GEOSCALAR, 52);
    zt_scene_edit_end(surface_scalars);
    create<double>(&curve_scalars, SCENE_GEOSCALAR, 20);
    zt_scene_edit_end(curve_scalars);
    data = create<SceneObject>(&object, SCENE_OBJECT);
    data->kind = OBJECT_FACES;
    ObjectFacesPart& f = data->faces;
    // These counts repeat the sizes of the lists, 52 and 20 scalars among them. The check compares
    // the two, so changing a list means changing its count here as well.
    f = {1, 1, 1, 0, 52, 20, faces, surfaces, curves, 0, surface_scalars, curve_scalars, bases};
    zt_scene_edit_end(object);
  }
  // Goes through plain database access and opens no scene edit, so a case changes the stored
  // record directly.
  template <typename Record>
  Record* edit(Tag tag) {
    return static_cast<Record*>(zt_db_access(tag));
  }
};

// Formats a tag the way the check's messages print it, with a leading 0x, so that the expected
// text can name the exact element.
std::string hex(Tag tag) {
  char text[16];
  std::snprintf(text, sizeof text, "%#x", tag);
  return text;
}

// First shows that the untouched object passes without an error message, which makes every later
// failure the result of the one spoiled field. The table then pairs each fault with part of its
// message.
TEST_F(SceneChecks, AFaceObjectPassesAndEachFaultIsReported) {
  {
    FaceObject o;
    MessageCapture capture;
    EXPECT_EQ(zt_scene_check(o.object), 1);
    for (const auto& m : capture.at(MSG_ERROR)) ADD_FAILURE() << m.text;
  }
  struct Case {
    const char* name;
    void (*spoil)(FaceObject&);
    const char* message;
  } cases[] = {
      {"face index", [](FaceObject& o) { o.edit<ztFace>(o.faces)->first_surface = 1; },
       "index 1 + nsurf 1 > object nsurf 1"},
      {"curve scalars", [](FaceObject& o) { o.edit<SceneCurve>(o.curves)->first_scalar = 1; },
       "scalar index 1 + u_num * v_num 20 > scalar array size 20"},
      {"curve basis", [](FaceObject& o) { o.edit<SceneCurve>(o.curves)->basis = 2; },
       "bad basis index 2, have only 2 bases"},
      {"curve dim", [](FaceObject& o) { o.edit<SceneCurve>(o.curves)->ctl_dim = 4; },
       "bad ctl point dim 4 (expected 2 or 3)"},
      {"basis mismatch", [](FaceObject& o) { o.edit<SceneSurface>(o.surfaces)->v_basis = 1; },
       "basis type mismatch: u=1 v=2"},
      {"basis type", [](FaceObject& o) { o.edit<SceneBasisList>(o.bases)->basis[1].type = 6; },
       "bad type 6 (expected 1..5)"},
      {"surface dim", [](FaceObject& o) { o.edit<SceneSurface>(o.surfaces)->ctl_dim = 5; },
       "ctl point dim is 5, expected 3 or 4"},
      {"surface list size", [](FaceObject& o) { o.data->faces.surfaces = 2; }, "has wrong size 144, expected 288"},
      {"list type", [](FaceObject& o) { o.data->faces.face_list = o.curves; },
       "face list tag is a curve, expected face"},
      {"approx", [](FaceObject& o) { o.edit<ztFace>(o.faces)->approx.method = 5; }, "face 0 in"},
      {"no geometry", [](FaceObject& o) { std::memset(&o.data->faces, 0, sizeof o.data->faces); }, "no geometry"},
  };
  for (const Case& c : cases) {
    // A fresh object for each case keeps faults from adding up. The capture starts after the
    // damage is done, so it holds what the check itself reports.
    FaceObject o;
    c.spoil(o);
    MessageCapture capture;
    EXPECT_EQ(zt_scene_check(o.object), 0) << c.name;
    EXPECT_TRUE(capture.contains(c.message)) << c.name << ": " << c.message;
  }
}

TEST_F(SceneChecks, PolygonObjectLayoutAndLists) {
  Tag object = 0, polys = 0, indices = 0, vertices = 0, vectors = 0;
  auto* poly = create<ScenePolygon>(&polys, SCENE_POLYGON, 1);
  poly->loops = 1;
  poly->vertices = 3;
  zt_scene_edit_end(polys);
  zt_scene_create(&indices, SCENE_GEOINDEX, 3);
  zt_scene_edit_end(indices);
  // Three vertices of three entries each take 9 slots. The 6 vectors are split in the sizes below
  // as 3 + 1 + 2.
  zt_scene_create(&vertices, SCENE_GEOVERTEX, 9);
  zt_scene_edit_end(vertices);
  zt_scene_create(&vectors, SCENE_GEOVECTOR, 6);
  zt_scene_edit_end(vectors);
  auto* data = create<SceneObject>(&object, SCENE_OBJECT);
  ObjectPolygonsPart& p = data->polygons;
  p.polygons = 1, p.indices = 3, p.vertices = 3;
  p.sizes = {6, 3, 1, 0, 0, 2, 0, 0};
  p.layout = {3, 1, 0, 0, 0, 0, 2, 1, 0, 0, 0, 0};
  p.poly_list = polys, p.index_list = indices, p.vertex_list = vertices, p.vector_list = vectors;
  p.approx = scene_default_approx(ztAPPROX_PARAMETRIC);
  zt_scene_edit_end(object);
  MessageCapture capture;
  EXPECT_EQ(zt_scene_check(object), 1);
  for (const auto& m : capture.at(MSG_ERROR)) ADD_FAILURE() << m.text;
  // A second texture no longer fits into a vertex line of three entries, so the layout is rejected
  // before any list content is at fault.
  p.layout.texture_count = 2;
  EXPECT_EQ(zt_scene_check(object), 0);
  EXPECT_TRUE(capture.contains("object " + hex(object) + ": texture offset out of range"));
  poly->vertices = 2;
  // The layout is still broken at this point and would fail the whole object anyway, so the
  // polygon check is called directly to show that two vertices are refused on their own account.
  EXPECT_EQ(scene_check_polygon(polys, 20, poly, &p), 0);
  EXPECT_TRUE(capture.contains("poly 0 in " + hex(polys) + ": fewer than 3 vertices"));
}

TEST_F(SceneChecks, InstanceUserDataSplitObjectAndApproxList) {
  Tag instance = 0, object = 0;
  zt_scene_create(&object, SCENE_OBJECT);
  zt_scene_edit_end(object);
  auto* inst = create<SceneInstance>(&instance, SCENE_INSTANCE);
  zt_scene_edit_end(instance);
  MessageCapture capture;
  EXPECT_EQ(zt_scene_check(instance), 0);
  EXPECT_TRUE(capture.contains("instancing null tag"));
  // Linking supplies the missing item, and the same instance then passes.
  zt_scene_link(instance, object, 0);
  capture.clear();
  EXPECT_EQ(zt_scene_check(instance), 1);
  // Element 5 is on the diagonal of the 4 × 4 matrix; with a zero there the transform can no
  // longer be inverted.
  inst->local_to_world[5] = 0;
  EXPECT_EQ(zt_scene_check(instance), 0);
  EXPECT_TRUE(capture.contains("transform " + hex(instance) + ": singular matrix"));

  Tag decl = 0, user = 0;
  create<SceneFuncDecl>(&decl, SCENE_FUNCDECL, 0, 0);
  zt_scene_edit_end(decl);
  auto* u = create<SceneUserData>(&user, SCENE_USERDATA, 16);
  u->declaration = decl;
  zt_scene_edit_end(user);
  EXPECT_EQ(zt_scene_check(user), 1);
  // A block that follows itself forms an endless chain. The check has to give up after a bounded
  // number of steps and report the length instead of hanging.
  u->next = user;
  EXPECT_EQ(zt_scene_check(user), 0);
  EXPECT_TRUE(capture.contains("next user data chain too long"));
  // Ends the chain again, so that the next failure can come only from the size: 16 bytes of data
  // against a declared result of 8.
  u->next = 0;
  static_cast<SceneFuncDecl*>(zt_db_access(decl))->result_size = 8;
  EXPECT_EQ(zt_scene_check(user), 0);
  EXPECT_TRUE(capture.contains("user data " + hex(user) + ": result size does not agree with decl"));

  Tag split = 0, box = 0;
  BoxVectorSizes one_point{1, 1, 0, 0, 0, 0, 0, 0};
  BoxVertexContent point{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The box constructor takes its size and content tables as pointers passed through integer
  // arguments, so both locals must be alive during the call.
  zt_scene_create(&box, SCENE_BOX, reinterpret_cast<SceneArg>(&one_point), reinterpret_cast<SceneArg>(&point), 0, 0, 0);
  zt_scene_edit_end(box);
  auto* s = create<SceneSplitObject>(&split, SCENE_SPLITOBJECT, 1);
  s->entries[0].box = box;
  zt_scene_edit_end(split);
  EXPECT_EQ(zt_scene_check(split), 0);
  EXPECT_TRUE(capture.contains("split object " + hex(split) + " [0]: null bbox"));
  // An entry with all bounds zero counts as having no box. Setting the last three to 1 gives it an
  // extent and the element passes.
  s->entries[0].bbox[3] = s->entries[0].bbox[4] = s->entries[0].bbox[5] = 1;
  EXPECT_EQ(zt_scene_check(split), 1);

  Tag approx = 0;
  auto* list = create<ApproxRecord>(&approx, SCENE_APPROXLIST, 2);
  zt_scene_edit_end(approx);
  EXPECT_EQ(zt_scene_check(approx), 1);
  // Spoils the second item only, so the message must carry index 1.
  list[1].method = 11;
  EXPECT_EQ(zt_scene_check(approx), 0);
  EXPECT_TRUE(capture.contains("item 1 has invalid approximation method"));
}

TEST_F(SceneChecks, SpaceCurveObject) {
  Tag object = 0, spacecurves = 0, curves = 0, scalars = 0;
  auto* sc = create<SceneSpaceCurve>(&spacecurves, SCENE_SPACECURVE, 1);
  zt_scene_edit_end(spacecurves);
  auto* curve = create<SceneCurve>(&curves, SCENE_CURVE, 1);
  // Two control points of 3 coordinates after 4 parameters give 4 + 2 × 3 = 10 scalars. The object
  // is accepted without a basis list, unlike the face object above.
  curve->type = 3, curve->ctl_dim = 3, curve->range_max = 1, curve->params = 4, curve->ctl_points = 2;
  zt_scene_edit_end(curves);
  zt_scene_create(&scalars, SCENE_GEOSCALAR, 10);
  zt_scene_edit_end(scalars);
  auto* data = create<SceneObject>(&object, SCENE_OBJECT);
  data->kind = OBJECT_SPACECURVES;
  data->spacecurves = {1, 1, 0, 10, spacecurves, curves, 0, scalars, 0, 0};
  zt_scene_edit_end(object);
  MessageCapture capture;
  EXPECT_EQ(zt_scene_check(object), 0);
  EXPECT_TRUE(capture.contains("spacecurve 0 in " + hex(spacecurves) + ": no curves"));
  // The space curve was created owning no curves, which is the first fault. With one curve it
  // passes, and moving its start to 1 then overruns the object's single curve: 1 + 1 > 1.
  sc->curves = 1;
  capture.clear();
  EXPECT_EQ(zt_scene_check(object), 1);
  for (const auto& m : capture.at(MSG_ERROR)) ADD_FAILURE() << m.text;
  sc->first_curve = 1;
  EXPECT_EQ(zt_scene_check(object), 0);
  EXPECT_TRUE(capture.contains("index 1 + ncurve 1 > object ncurve 1"));
}

TEST_F(SceneChecks, SessionAreaReleasesWhatItHolds) {
  Tag held = 0;
  zt_scene_create(&held, SCENE_TAG, 1);
  zt_scene_edit_end(held);
  SceneSessionArea area{};
  scene_session_area_create(&area);
  EXPECT_NE(area.tree, nullptr);
  EXPECT_EQ(area.state_item, 0u) << "no shader layer to make it";
  // Puts an item into one slot and leaves the others as they were, then expects the delete to free
  // that item along with the tree.
  area.tags[1] = held;
  scene_session_area_delete(&area);
  EXPECT_EQ(area.tree, nullptr);
  EXPECT_EQ(db_entry_address(held)->state, DB_FREE);
}

}  // namespace
