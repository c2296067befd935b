/*
 * Tests the scene database's element records: their sizes, the sections behind their headers, the
 * values a new record starts with, the checks that report bad contents, and byte-order conversion
 * on import. A typical test creates an element, fills it through the returned pointer, ends the
 * edit, then runs the check and looks for the message text in a MessageCapture. The import tests
 * work on byte copies taken from finished elements, so the elements in the database stay as they
 * were. Expected sizes are written as plain numbers, so a change to a record's layout has to be
 * made here as well.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/scene/scene_fixture.h"
#include "runtime/msg.h"
#include "runtime/swap.h"
#include "scene/dbbook.h"
#include "scene/scnbox.h"
#include "scene/scncall1.h"
#include "scene/scnelem.h"
#include "scene/scngeom.h"

namespace {

using SceneRecords = SceneFixture;

// The element comes back open for editing, so a caller must follow this with zt_scene_edit_end
// once it has filled the record. Arguments left out are passed as 0. The cast is unchecked: Record
// has to be the struct that belongs to the given type number.
template <typename Record>
Record* create(Tag* tag, int type, SceneArg a = 0, SceneArg b = 0, SceneArg c = 0, SceneArg d = 0, SceneArg e = 0,
               SceneArg f = 0, SceneArg g = 0, SceneArg h = 0) {
  return static_cast<Record*>(zt_scene_create(tag, type, a, b, c, d, e, f, g, h));
}

int check(Tag tag) { return zt_scene_check(tag); }

// The byte swapper walks a record by its layout string, so a string that adds up to fewer or more
// bytes than the record would leave fields unswapped or run into the next record. The sizes are
// literals, which also catches a struct and its string changing together.
TEST_F(SceneRecords, EachLayoutStringCoversItsRecord) {
  struct Case {
    const char* layout;
    std::size_t size;
  } cases[] = {{kApproxLayout, 48},          {kObjectHeaderLayout, 128},    {kFaceLayout, 112},
               {kSurfaceLayout, 144},        {kCurveLayout, 104},           {kSpaceCurveLayout, 72},
               {kCurvePointLayout, 56},      {kPolygonLayout, 20},          {kBoxHeaderLayout, 128},
               {kBoxTriangleLayout, 36},     {kNBoxHeaderLayout, 96},       {kInstanceLayout, 292},
               {kGroupLayout, 56},           {kCameraLayout, 148},          {kOptionsLayout, 808},
               {kMaterialLayout, 44},        {kLightLayout, 196},           {kObjectPolygonsLayout, 120},
               {kObjectFacesLayout, 52},     {kObjectBoxesLayout, 52},      {kObjectSpaceCurvesLayout, 40},
               {kObjectHairLayout, 84},      {kFuncDeclLayout, 200},        {kFunctionLayout, 128},
               {kUserDataLayout, 32},        {kSplitEntryLayout, 56},       {kFaceListLayout, 52},
               {kGroupConnectionLayout, 56}, {kPlaceholderGroupLayout, 128}};
  for (const Case& c : cases) EXPECT_EQ(lib_swap_layout_size(c.layout), c.size) << c.layout;
}

TEST_F(SceneRecords, FaceChecksReportEveryFaceAndGrowKeepsRecords) {
  Tag faces = 0;
  // Two faces are made valid first and then given one fault each, so that the two messages can be
  // told apart. The material 77 plays no part in the ranges; it is a marker to look for after the
  // grow.
  auto* face = create<ztFace>(&faces, SCENE_FACE, 2);
  for (int i = 0; i < 2; ++i) {
    face[i].u_max = face[i].v_max = 1;
    face[i].surfaces = 1;
    face[i].layout.line_size = 1;
  }
  face[0].u_max = 0;
  face[1].v_min = 1;
  face[0].material = 77;
  zt_scene_edit_end(faces);
  MessageCapture capture;
  EXPECT_EQ(check(faces), 0);
  char text[96];
  std::snprintf(text, sizeof text, "face 0 in %#x: null U range 0..0", faces);
  EXPECT_TRUE(capture.contains(text)) << text;
  std::snprintf(text, sizeof text, "face 1 in %#x: null V range 1..1", faces);
  EXPECT_TRUE(capture.contains(text)) << "the check goes on with the next face";

  // Growing can move the element, so the pointer is taken again. The two old records must survive
  // with their values, and the size becomes 4 * 112 = 448 bytes.
  face = static_cast<ztFace*>(zt_scene_growedit(faces, 4));
  zt_scene_edit_end(faces);
  EXPECT_EQ(zt_db_size(faces), 4 * 112);
  EXPECT_EQ(face[0].material, 77u);
  EXPECT_EQ(face[1].v_min, 1.0);
  // Records added by a grow must carry the same kind of usable approximation defaults as created
  // ones, not zeroed memory.
  for (int i = 2; i < 4; ++i) {
    EXPECT_EQ(face[i].approx.method, ztAPPROX_DEFTRIM);
    EXPECT_EQ(face[i].approx.style, APPROX_STYLE_TREE);
    EXPECT_EQ(face[i].approx.min_subdiv, 0);
    EXPECT_EQ(face[i].approx.max_subdiv, 5);
    EXPECT_EQ(face[i].approx.max_triangles, 2147483647);
  }
}

// The scalars start right after the last basis, so going from 1 basis to 3 shifts where they
// begin. The grow has to move 1.5 and 2.5 to the new place, and clear the added bases and scalars;
// without the move, scalar 0 would be read from the wrong offset.
TEST_F(SceneRecords, BasisListGrowKeepsItsScalarsBehindTheBases) {
  Tag bases = 0;
  auto* list = create<SceneBasisList>(&bases, SCENE_BASISLIST, 1, 2);
  list->basis[0] = {ztBASIS_MATRIX, 1, 1, 0};
  scene_basislist_scalars(list)[0] = 1.5;
  scene_basislist_scalars(list)[1] = 2.5;
  zt_scene_edit_end(bases);
  list = static_cast<SceneBasisList*>(zt_scene_growedit(bases, 3, 4));
  zt_scene_edit_end(bases);
  EXPECT_EQ(zt_db_size(bases), scene_basislist_size(3, 4));
  EXPECT_EQ(list->basis[0].type, ztBASIS_MATRIX);
  EXPECT_EQ(list->basis[2].type, 0);
  EXPECT_EQ(scene_basislist_scalars(list)[0], 1.5);
  EXPECT_EQ(scene_basislist_scalars(list)[1], 2.5);
  EXPECT_EQ(scene_basislist_scalars(list)[3], 0.0);
  MessageCapture capture;
  EXPECT_EQ(check(bases), 0) << "a matrix basis of degree 1 needs 4 scalars from index 0";
}

// A layout gives the length of a vertex line and the slots its parts occupy. The seventh number is
// the texture offset and the eighth the texture count: in a line of 3, two textures from slot 2
// would need slots 2 and 3, which is one too many, while a single one fits. Derivatives take two
// slots, so in a line of 4 they may start at 2 but not at 3. In the last case the normal and the
// texture both claim slot 1.
TEST_F(SceneRecords, VertexLayoutChecks) {
  struct Case {
    BoxVertexContent layout;
    const char* message;  // null: valid
  } cases[] = {
      {{3, 1, 0, 0, 0, 0, 2, 2, 0, 0, 0, 0}, "texture offset out of range"},
      {{3, 1, 0, 0, 0, 0, 2, 1, 0, 0, 0, 0}, nullptr},
      {{2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "normal offset out of range"},
      {{4, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr},
      {{4, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "derivs offset out of range"},
      {{4, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}, "vertex offsets overlap"},
  };
  // The first number is the total and the rest are the sections: 4 + 2 + 2 + 0 + 2 = 10. The
  // table's cases thus fail because of the layout alone.
  BoxVectorSizes sizes{10, 4, 2, 2, 0, 2, 0, 0};
  for (const Case& c : cases) {
    MessageCapture capture;
    EXPECT_EQ(scene_check_vertex_layout(0, &c.layout, &sizes), c.message ? 0 : 1) << (c.message ? c.message : "");
    if (c.message) {
      EXPECT_TRUE(capture.contains(c.message)) << c.message;
    }
  }
  MessageCapture capture;
  // The sections add up to 4 + 2 = 6 vectors, one more than the stated total of 5.
  BoxVectorSizes too_many{5, 4, 2, 0, 0, 0, 0, 0};
  BoxVertexContent normals{2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(scene_check_vertex_layout(0, &normals, &too_many), 0);
  EXPECT_TRUE(capture.contains("sum of vector sections sizes > total"));
  // The total is right this time, but the layout still has a normal in slot 1 while the normal
  // section is empty.
  BoxVectorSizes no_normals{4, 4, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(scene_check_vertex_layout(0, &normals, &no_normals), 0);
  EXPECT_TRUE(capture.contains("vertices have normals, vectors don't"));
}

// A box of 2 triangles over 4 vertex lines (point, normal) and 8 vectors.
Tag make_box(int box_type = BOX_TRIANGLES) {
  // Vectors 0..3 are points and 4..7 are normals, one of each per vertex line.
  BoxVectorSizes sizes{8, 4, 4, 0, 0, 0, 0, 0};
  BoxVertexContent layout{2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Tag tag = 0;
  auto* box = create<SceneBox>(&tag, SCENE_BOX, reinterpret_cast<SceneArg>(&sizes), reinterpret_cast<SceneArg>(&layout),
                               4, 2, box_type);
  std::int32_t* lines = box_vertex_lines(box);
  for (int v = 0; v < 4; ++v) {
    lines[2 * v] = v;
    lines[2 * v + 1] = 4 + v;
  }
  // Other primitive types have smaller records, so writing triangles into them would run past the
  // end of the element.
  if (box_type == BOX_TRIANGLES) {
    auto* tris = static_cast<SceneBoxTriangle*>(box_primitives(box));
    tris[0].vertex[0] = 0, tris[0].vertex[1] = 1, tris[0].vertex[2] = 2;
    tris[1].vertex[0] = 0, tris[1].vertex[1] = 2, tris[1].vertex[2] = 3;
  }
  zt_scene_edit_end(tag);
  return tag;
}

TEST_F(SceneRecords, BoxSizeSectionsAndCheck) {
  const Tag tag = make_box();
  // The parts are a header of 128 bytes, 8 vectors of 12, 4 vertex lines of 8 and 2 triangles of
  // 36: 128 + 96 + 32 + 72 = 328.
  EXPECT_EQ(zt_db_size(tag), 328);
  auto* box = static_cast<SceneBox*>(zt_db_access(tag));
  EXPECT_EQ(box->vertex_lines, 4);
  EXPECT_EQ(box->primitives, 2);
  // A section's base is the sum of the sections before it. With 4 points, 3 normals, 2 derivatives
  // and 5 motions, the normals begin at 4, the motions at 4 + 3 + 2 = 9 and the textures at 9 + 5
  // = 14.
  BoxVectorSizes sizes{20, 4, 3, 2, 5, 6, 0, 0};
  EXPECT_EQ(box_section_base(sizes, BOX_NORMALS), 4);
  EXPECT_EQ(box_section_base(sizes, BOX_MOTIONS), 9) << "derivatives come before motions";
  EXPECT_EQ(box_section_base(sizes, BOX_TEXTURES), 14);
  EXPECT_EQ(check(tag), 1);

  MessageCapture capture;
  box_vertex_lines(box)[3] = 2;  // vertex 1's normal indexes a point
  EXPECT_EQ(check(tag), 0);
  char text[128];
  std::snprintf(text, sizeof text,
                "box %#x tri 0.b: vertex 1 has normal vector 0 out of range: vec index 2, expected 4..7", tag);
  EXPECT_TRUE(capture.contains(text)) << text;
  // Index 5 is the value make_box stored, so the next check gets past vertex 1 and the bad
  // triangle corner is what it reports.
  box_vertex_lines(box)[3] = 5;
  static_cast<SceneBoxTriangle*>(box_primitives(box))[1].vertex[2] = 4;
  capture.clear();
  EXPECT_EQ(check(tag), 0);
  std::snprintf(text, sizeof text, "box %#x tri 1.c: vertex line 4 out of range, expected 0..3", tag);
  EXPECT_TRUE(capture.contains(text)) << text;
  // Raising the count without growing the element makes the computed size one triangle larger than
  // the stored one, 328 + 36 = 364.
  box->primitives = 3;
  capture.clear();
  EXPECT_EQ(check(tag), 0);
  EXPECT_TRUE(capture.contains("wrong db item size 328, expected 364"));
}

TEST_F(SceneRecords, ImplicitPatchBoxesAreNotReadAsTriangles) {
  const Tag tag = make_box(BOX_IMP_PATCHES);
  // A patch takes 4 bytes where a triangle takes 36, so two of them add 8. Reading them as
  // triangles would go 64 bytes beyond the end, which is why the check has to look at the box type
  // first.
  EXPECT_EQ(zt_db_size(tag), 128 + 96 + 32 + 8);
  EXPECT_EQ(check(tag), 1);
}

TEST_F(SceneRecords, NBoxSections) {
  NBoxVertexInfo info{};
  info.line_size = 6;
  info.normal_offset = 3;
  Tag tag = 0;
  auto* nbox = create<SceneNBox>(&tag, SCENE_NBOX, reinterpret_cast<SceneArg>(&info), 4, 3 * 2 + 1, 2, 0, 0, 1, 2);
  zt_scene_edit_end(tag);
  // Offsets count from the start of the element. The triangle section has 7 words, 28 bytes, and
  // leads with the value 6, one less than its length. The two sections after it take 8 bytes each,
  // and last_offset marks the end of the element.
  EXPECT_EQ(nbox->triangle_offset, 188);
  std::int32_t first = 0;
  std::memcpy(&first, reinterpret_cast<unsigned char*>(nbox) + 188, 4);
  EXPECT_EQ(first, 6);
  EXPECT_EQ(nbox_vertex_count(nbox), 4);
  EXPECT_EQ(nbox->per_triangle_offset, 188 + 28);
  EXPECT_EQ(nbox->table_offset, 188 + 28 + 8);
  EXPECT_EQ(nbox->last_offset, 188 + 28 + 8 + 8);
  EXPECT_EQ(zt_db_size(tag), nbox->last_offset);
  EXPECT_EQ(nbox->third_value, 1);
  EXPECT_EQ(nbox->triangles, 2);
}

TEST_F(SceneRecords, CameraDefaultsAndClipping) {
  Tag tag = 0;
  auto* camera = create<SceneCamera>(&tag, SCENE_CAMERA);
  zt_scene_edit_end(tag);
  EXPECT_EQ(camera->x_resolution, 768);
  EXPECT_FLOAT_EQ(camera->aspect, 1.33f);
  EXPECT_EQ(check(tag), 1);
  // The far plane does lie beyond the near one, but by just 0.00005, and the check refuses so thin
  // a range.
  camera->near_clip = 0.5f;
  camera->far_clip = 0.50005f;
  MessageCapture capture;
  EXPECT_EQ(check(tag), 0);
  EXPECT_TRUE(capture.contains("bad max clip"));
}

TEST_F(SceneRecords, GroupSizeAndChecks) {
  Tag tag = 0;
  auto* group = create<SceneGroup>(&tag, SCENE_GROUP, 3, 1);
  zt_scene_edit_end(tag);
  // The kid capacity is rounded up from 3 to an even 4. The size is then 56 for the header, 4 * 4
  // for the kids and 56 for the one connection, 128 in all.
  EXPECT_EQ(group->kid_capacity, 4);
  EXPECT_EQ(zt_db_size(tag), 128);
  EXPECT_EQ(check(tag), 1);
  Tag kid = 0, other = 0;
  zt_scene_create(&kid, SCENE_INSTANCE, 0);
  zt_scene_edit_end(kid);
  zt_scene_create(&other, SCENE_INSTANCE, 0);
  zt_scene_edit_end(other);
  zt_scene_link(tag, kid, 0);
  // Linking may resize a group and so move it, which makes the earlier pointer unfit for use.
  group = static_cast<SceneGroup*>(zt_db_access(tag));
  group->connection_count = 1;
  scene_group_connections(group)[0].instance[0] = kid;
  // Only the first of the two instances was linked, so the second end of the connection names a
  // tag outside the kid list. The low merge epsilon must be reported by the same check.
  scene_group_connections(group)[0].instance[1] = other;
  group->merge = 1;
  group->merge_epsilon = 0.0005;
  MessageCapture capture;
  EXPECT_EQ(check(tag), 0);
  EXPECT_TRUE(capture.contains("merge epsilon 0.0005 too low, < 0.001"));
  char text[96];
  std::snprintf(text, sizeof text, "group %#x: connection 0 [1] tag %#x not in kid list", tag, other);
  EXPECT_TRUE(capture.contains(text)) << text;
}

TEST_F(SceneRecords, FunctionResultSizeMustAgreeWithItsDeclaration) {
  Tag decl = 0, function = 0;
  auto* d = create<SceneFuncDecl>(&decl, SCENE_FUNCDECL, 5, 0);
  std::strcpy(d->name, "shade");
  std::strcpy(scene_funcdecl_string(d), "mshd");
  zt_scene_edit_end(decl);
  // The string "mshd" needs 5 bytes with its terminator, and that is rounded up to 8.
  EXPECT_EQ(zt_db_size(decl), 196 + 8);
  EXPECT_EQ(check(decl), 1);
  create<SceneFunction>(&function, SCENE_FUNC, 8);
  zt_scene_edit_end(function);
  zt_scene_link(function, decl, 0);
  EXPECT_EQ(check(function), 1);
  // The function itself is unchanged; it fails now because its check follows the link and compares
  // its own result size with the declaration's.
  static_cast<SceneFuncDecl*>(zt_db_access(decl))->result_size = 12;
  MessageCapture capture;
  EXPECT_EQ(check(function), 0);
  EXPECT_TRUE(capture.contains("result size does not agree with decl"));

  auto* f = static_cast<SceneFunction*>(zt_db_access(function));
  // The declared size is still 12, so a result of 0 is expected in any case. It is the message
  // that shows the chain walk came to an end.
  f->next_function = function;  // a chain that loops on itself ends the check
  capture.clear();
  EXPECT_EQ(check(function), 0);
  EXPECT_TRUE(capture.contains("next function chain too long"));
}

TEST_F(SceneRecords, NewOptionsPassWithTheirFbInfo) {
  Tag tag = 0;
  auto* options = create<SceneOptions>(&tag, SCENE_OPTIONS);
  zt_scene_edit_end(tag);
  EXPECT_EQ(check(tag), 1);
  EXPECT_EQ(options->fb_info_count, 12);
  ASSERT_NE(options->fb_info, 0u);
  EXPECT_EQ(zt_db_type(options->fb_info), SCENE_FB_INFO);
  auto* entries = static_cast<std::int32_t*>(zt_db_access(options->fb_info));
  // Twelve entries of three 4-byte words make 144 bytes. The first entry reads 0, 1, 1.
  EXPECT_EQ(zt_db_size(options->fb_info), 144);
  EXPECT_EQ(entries[0], 0);
  EXPECT_EQ(entries[1], 1);
  EXPECT_EQ(entries[2], 1);
  // The tag is copied out first, because the options record that holds it is gone after the
  // delete.
  const Tag fb_info = options->fb_info;
  zt_scene_delete(tag);
  EXPECT_EQ(db_entry_address(fb_info)->state, DB_FREE) << "the fb_info element goes with the options";
}

TEST_F(SceneRecords, LightAndMaterialChecks) {
  Tag light = 0, material = 0;
  auto* l = create<SceneLight>(&light, SCENE_LIGHT);
  zt_scene_edit_end(light);
  EXPECT_EQ(l->area_u_samples, 3);
  // This type and area type need a shader, a direction, a spread and an object instance, none of
  // which is set. One check has to report all four instead of stopping at the first.
  l->type = 2;
  l->area_type = 5;
  MessageCapture capture;
  EXPECT_EQ(check(light), 0);
  for (const char* part : {"null light shader tag", "null direction vector", "spot spread (cos of cone angle) <= 0",
                           "no object instance tag"})
    EXPECT_TRUE(capture.contains(part)) << part;
  create<SceneMaterial>(&material, SCENE_MATERIAL);
  zt_scene_edit_end(material);
  capture.clear();
  EXPECT_EQ(check(material), 0);
  EXPECT_TRUE(capture.contains("null material shader tag"));
}

Tag finished(Tag tag) {
  zt_scene_edit_end(tag);
  return tag;
}

std::vector<unsigned char> bytes_of(Tag tag) {
  const DbEntry* entry = db_entry_address(tag);
  const auto* data = static_cast<const unsigned char*>(entry->data);
  return std::vector<unsigned char>(data, data + entry->size);
}

// Bytes 01 02 03 04 become 04 03 02 01. The bound is written as i + 3 because size() - 3 would
// wrap around for a vector shorter than 3; bytes at the end that don't fill a word stay as they
// are.
std::vector<unsigned char> reverse_words(std::vector<unsigned char> bytes) {
  for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
    std::swap(bytes[i], bytes[i + 3]);
    std::swap(bytes[i + 1], bytes[i + 2]);
  }
  return bytes;
}

// Imports `received` as an item like `tag`'s. Result: whether it was accepted.
bool import_as(Tag tag, std::vector<unsigned char>& received) {
  // The entry is copied by value and keeps its type, while data and size point at the caller's
  // buffer. The import therefore changes `received` in place and leaves the database element
  // alone.
  DbEntry entry = *db_entry_address(tag);
  entry.data = received.data();
  entry.size = static_cast<int>(received.size());
  return scene_import_item(&entry, 1) == 1;
}

// Elements whose every non-zero field is 4 bytes wide: the copy a host of the
// other byte order sends is the element with every word reversed.
TEST_F(SceneRecords, ImportingAReversedCopyOfACountedElementGivesBackTheOriginal) {
  std::vector<Tag> tags;
  auto add = [&](Tag tag) { tags.push_back(finished(tag)); };
  Tag t = 0;
  auto* object = create<SceneObject>(&t, SCENE_OBJECT);
  // Clearing the header removes the defaults, so that just the 4-byte fields set below are
  // non-zero. The kind must be set too, as it tells which part of the record is in use.
  std::memset(object, 0, kSceneObjectHeaderSize);
  object->kind = OBJECT_FACES;
  object->faces.faces = 2;
  object->faces.basis_list = 0x401;
  add(t);
  auto* bases = create<SceneBasisList>(&t, SCENE_BASISLIST, 2, 3);
  bases->basis[1] = {ztBASIS_BSPLINE, 3, 1, 2};
  add(t);
  BoxVectorSizes sizes{4, 4, 0, 0, 0, 0, 0, 0};
  auto* box = create<SceneBox>(&t, SCENE_BOX, reinterpret_cast<SceneArg>(&sizes), 0, 0, 2, 0);
  box_vectors(box)[5] = 2.5f;
  static_cast<SceneBoxTriangle*>(box_primitives(box))[1].vertex[2] = 3;
  add(t);
  NBoxVertexInfo info{};
  create<SceneNBox>(&t, SCENE_NBOX, reinterpret_cast<SceneArg>(&info), 0, 7, 2, 0, 1, 1, 2);
  add(t);
  auto* instance = create<SceneInstance>(&t, SCENE_INSTANCE, 8);
  reinterpret_cast<std::int32_t*>(instance + 1)[1] = 5;
  add(t);
  auto* group = create<SceneGroup>(&t, SCENE_GROUP, 2, 1);
  scene_group_kids(group)[0] = 0x401;
  scene_group_connections(group)[0].curve[1] = 3;
  add(t);
  create<SceneFuncDecl>(&t, SCENE_FUNCDECL, 4, 2);
  add(t);
  // Zero has the same bytes in either order, so the field keeps to the rule above whatever its
  // width.
  create<SceneFunction>(&t, SCENE_FUNC, 8)->function_id = 0;
  add(t);
  create<SceneUserData>(&t, SCENE_USERDATA, 8)->declaration = 0x402;
  add(t);
  create<SceneSplitObject>(&t, SCENE_SPLITOBJECT, 2)->entries[1].bbox[3] = 1.0f;
  add(t);
  // A zero word looks the same swapped or not, so a non-zero one is placed far into the profile to
  // show how far the swap reaches.
  create<std::int32_t>(&t, SCENE_LIGHTPROFILE, 2, 3)[15] = 4;
  add(t);
  create<std::int32_t>(&t, SCENE_LIGHTPROFSTD, 2, 2)[60] = 9;
  add(t);
  create<std::int32_t>(&t, SCENE_LIGHTPROFSTD, 1, 3)[70] = 9;
  add(t);
  Tag page = 0;
  reinterpret_cast<float*>(create<ScenePage>(&page, SCENE_PAGE, 2, 8) + 1)[1] = 1.0f;
  add(page);
  for (Tag tag : tags) {
    const std::vector<unsigned char> original = bytes_of(tag);
    // The import has to swap a count before using it to find the sections behind the header.
    // Native bytes would not do here: a count of 2 would turn into 0x02000000.
    std::vector<unsigned char> received = reverse_words(original);
    ASSERT_TRUE(import_as(tag, received)) << zt_scene_type_name(zt_db_type(tag));
    if (zt_db_type(tag) == SCENE_USERDATA) {
      auto* user = reinterpret_cast<SceneUserData*>(received.data());
      EXPECT_EQ(user->swapped, 1) << "data swapped by its declaration is marked";
      // The mark is the one intended difference from the original, so it is cleared before the
      // bytes are compared.
      user->swapped = 0;
    }
    EXPECT_EQ(received, original) << zt_scene_type_name(zt_db_type(tag));
  }
}

// Elements without counts: importing swaps every field, and twice gives the element back.
TEST_F(SceneRecords, ImportingAFixedElementSwapsEveryFieldOnce) {
  std::vector<Tag> tags;
  auto add = [&](Tag tag) { tags.push_back(finished(tag)); };
  Tag t = 0;
  create<ztFace>(&t, SCENE_FACE, 2)[1].u_max = 2.0;
  add(t);
  create<SceneSurface>(&t, SCENE_SURFACE, 1)->u_degree = 3;
  add(t);
  create<SceneCurve>(&t, SCENE_CURVE, 1)->range_max = 2.0;
  add(t);
  create<SceneSpaceCurve>(&t, SCENE_SPACECURVE, 3);
  add(t);
  create<SceneCamera>(&t, SCENE_CAMERA);
  add(t);
  create<SceneOptions>(&t, SCENE_OPTIONS);
  add(t);
  create<SceneMaterial>(&t, SCENE_MATERIAL)->opaque = 1;
  add(t);
  create<SceneLight>(&t, SCENE_LIGHT);
  add(t);
  create<SceneFaceList>(&t, SCENE_FACE_LIST)->faces = 3;
  add(t);
  create<std::int16_t>(&t, SCENE_INDEX, 3)[1] = 7;
  add(t);
  create<double>(&t, SCENE_GEOVECTOR, 1)[2] = 1.0;
  add(t);
  create<SceneCurvePoint>(&t, SCENE_CURVEPOINT, 1)->words[0] = 1;
  add(t);
  // These records mix 2, 4 and 8-byte fields, so reversing words would not give a foreign copy.
  // Native bytes are imported instead: the first pass must change them, and the second must
  // restore them, since a swap undoes itself.
  for (Tag tag : tags) {
    const std::vector<unsigned char> original = bytes_of(tag);
    std::vector<unsigned char> received = original;
    ASSERT_TRUE(import_as(tag, received)) << zt_scene_type_name(zt_db_type(tag));
    EXPECT_NE(received, original) << zt_scene_type_name(zt_db_type(tag));
    ASSERT_TRUE(import_as(tag, received));
    EXPECT_EQ(received, original) << zt_scene_type_name(zt_db_type(tag));
  }
  Tag book = 0;
  auto* b = create<SceneBook>(&book, SCENE_BOOK, 8, 4);
  zt_scene_edit_end(book);
  // A non-null pointer is needed to see it cleared, and the book's own address is at hand.
  b->page_data[0] = b;
  std::vector<unsigned char> same = bytes_of(book);
  ASSERT_TRUE(import_as(book, same));
  EXPECT_EQ(reinterpret_cast<SceneBook*>(same.data())->page_data[0], nullptr) << "page pointers are this process's";
}

TEST_F(SceneRecords, ImportRefusesCountsThatExceedTheItem) {
  Tag group = 0, box = 0, bases = 0;
  // The element has room for 2 kids, or 8 bytes, while 1000 would need 4000. The box and the basis
  // list are given counts too large for their items in the same way.
  create<SceneGroup>(&group, SCENE_GROUP, 2, 0)->kid_capacity = 1000;
  zt_scene_edit_end(group);
  box = make_box();
  static_cast<SceneBox*>(zt_db_access(box))->primitives = 50;
  create<SceneBasisList>(&bases, SCENE_BASISLIST, 1, 0)->scalars = 40;
  zt_scene_edit_end(bases);
  MessageCapture capture;
  for (Tag tag : {group, box, bases}) {
    DbEntry* entry = db_entry_address(tag);
    // The words are reversed so that the import sees the oversized counts correctly after
    // swapping, and refuses them for their size.
    std::vector<unsigned char> received = reverse_words(bytes_of(tag));
    EXPECT_FALSE(import_as(tag, received)) << zt_scene_type_name(entry->type);
  }
  // One error for each refused item, with no follow-up messages.
  EXPECT_EQ(capture.at(MSG_ERROR).size(), 3u);
}

}  // namespace
