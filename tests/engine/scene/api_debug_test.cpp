// The debug call and the dump and check walks over the scene graph.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/scene/api_fixture.h"
#include "scene/scncall1.h"

namespace {

class ApiDebug : public ApiFixture {
 protected:
  // Makes an instance of a named item and returns its tag. The item must already exist, so graphs
  // are built from the bottom up.
  Tag instance(const char* name, const char* item) {
    zt_api_instance_begin(S(name));
    return zt_api_instance_end(S(item), 0, 0);
  }
};

TEST_F(ApiDebug, UnknownCommandsListTheTable) {
  EXPECT_EQ(zt_api_debug(S("x"), nullptr), 1);
  const auto warnings = messages('w');
  // One warning rejects the command and 28 more list the commands there are, one to a line. The
  // call still returns 1, unlike a known command given an unknown element.
  ASSERT_EQ(warnings.size(), 29u);
  EXPECT_EQ(warnings[0].number, 47);
  EXPECT_EQ(warnings[1].text, "   sym");
  EXPECT_EQ(warnings[28].text, "   job statistics");
  for (std::size_t i = 1; i < warnings.size(); ++i) EXPECT_EQ(warnings[i].number, 48);
  EXPECT_EQ(zt_api_debug(S("scene check"), S("nowhere")), 0);
  EXPECT_TRUE(has('e', 92));
}

TEST_F(ApiDebug, CommandsPrintTheirViews) {
  make_object("obj");
  MessageCapture capture;
  EXPECT_EQ(zt_api_debug(S("sym"), nullptr), 1);
  // Picks out the heading of each symbol table, since the lines between them depend on what the
  // tables hold.
  std::vector<std::string> headings;
  for (const CapturedMessage& m : capture.messages())
    if (m.text.rfind("symbol table", 0) == 0) headings.push_back(m.text);
  ASSERT_EQ(headings.size(), 12u);
  EXPECT_EQ(headings.front(), "symbol table \"global\":");
  EXPECT_EQ(headings.back(), "symbol table \"vtexture\":");
  EXPECT_TRUE(capture.contains("   obj: 0x"));
  capture.clear();
  EXPECT_EQ(zt_api_debug(S("mem s"), nullptr), 1);
  EXPECT_FALSE(capture.messages().empty());
  capture.clear();
  EXPECT_EQ(zt_api_debug(S("scene dump"), S("obj")), 1);
  EXPECT_TRUE(capture.contains(" object 0x"));
}

TEST_F(ApiDebug, DumpSkipsKindsBelowVerbosityThree) {
  make_object("obj");
  zt_api_material_begin(S("m"));
  zt_api_material_end();
  SceneInstance* record = zt_api_instance_begin(S("i"));
  // The record from the begin call may be filled in until zt_api_instance_end closes it.
  record->material = zt_api_name_lookup(S("m"));
  zt_api_instance_end(S("obj"), 0, 0);
  MessageCapture capture;
  // Level 2 follows the item and leaves out the material. Level 3 below shows both.
  zt_scene_dump(zt_api_name_lookup(S("i")), 2);
  EXPECT_TRUE(capture.contains("instance 0x"));
  EXPECT_TRUE(capture.contains(". item: object 0x"));
  EXPECT_FALSE(capture.contains("material"));
  capture.clear();
  zt_scene_dump(zt_api_name_lookup(S("i")), 3);
  EXPECT_TRUE(capture.contains(". material: material 0x"));
}

TEST_F(ApiDebug, UserDataShowsItsFirstHundredBytes) {
  Tag data = 0;
  // The third argument is the room for data behind the record, and u + 1 points at its first byte.
  auto* u = static_cast<SceneUserData*>(zt_scene_create(&data, SCENE_USERDATA, 250));
  for (int i = 0; i < 250; ++i) reinterpret_cast<std::uint8_t*>(u + 1)[i] = static_cast<std::uint8_t>(i);
  zt_scene_edit_end(data);
  MessageCapture capture;
  zt_scene_dump(data, 3);
  // A data line is either the first, with its bytes behind " data:", or a continuation indented by
  // six blanks. Each byte takes three characters, so the rest of the line divided by three is its
  // byte count. The 250 bytes must come out as 100 on 5 lines.
  int data_lines = 0, bytes = 0;
  for (const CapturedMessage& m : capture.messages()) {
    const std::size_t start = m.text.find(" data:") != std::string::npos ? m.text.find(" data:") + 6
                              : m.text.rfind("      ", 0) == 0                ? 6
                                                                             : std::string::npos;
    if (start == std::string::npos) continue;
    ++data_lines;
    bytes += static_cast<int>((m.text.size() - start) / 3);
  }
  EXPECT_EQ(data_lines, 5);
  EXPECT_EQ(bytes, 100);
}

TEST_F(ApiDebug, AFailingCheckPrintsThePathFromTheElementUp) {
  // The graph runs from top through i2, inner and i1 down to obj. Swapping obj for the faulty
  // camera gives the five path lines expected below: camera 0, i1 1, inner 2, i2 3 and top 4.
  const Tag obj = make_object("obj");
  instance("i1", "obj");
  zt_api_instgroup_begin(S("inner"));
  zt_api_instgroup_additem(S("i1"));
  zt_api_instgroup_end();
  instance("i2", "inner");
  zt_api_instgroup_begin(S("top"));
  zt_api_instgroup_additem(S("i2"));
  const Tag top = zt_api_instgroup_end();
  // A camera with a bad focal length below the object's instance.
  Tag camera = 0;
  auto* c = static_cast<SceneCamera*>(zt_scene_create(&camera, SCENE_CAMERA));
  c->focal = 0;
  zt_scene_edit_end(camera);
  // The item is changed directly in the stored record, between edit and edit end, because the
  // instance was already finished through the API.
  auto* i1 = static_cast<SceneInstance*>(zt_scene_edit(zt_api_name_lookup(S("i1"))));
  i1->item = camera;
  zt_scene_edit_end(zt_api_name_lookup(S("i1")));
  MessageCapture capture;
  zt_scene_checkall(top);
  // The check may print other errors as well, so the lines of the path are picked out by their
  // leading tab.
  std::vector<std::string> path;
  for (const CapturedMessage& m : capture.at(MSG_ERROR))
    if (m.text.rfind("\t", 0) == 0) path.push_back(m.text);
  ASSERT_EQ(path.size(), 5u);
  EXPECT_EQ(path[0].rfind("\t 0: camera tag", 0), 0u);
  EXPECT_NE(path[0].find("(item of parent)"), std::string::npos);
  EXPECT_EQ(path[4].rfind("\t 4: group tag", 0), 0u);
  // The instance gets its object back before the camera is deleted. In the other order it would
  // hold the tag of a deleted element.
  auto* restore = static_cast<SceneInstance*>(zt_scene_edit(zt_api_name_lookup(S("i1"))));
  restore->item = obj;
  zt_scene_edit_end(zt_api_name_lookup(S("i1")));
  zt_scene_delete(camera);
}

TEST_F(ApiDebug, TheLeafReportNamesTheItemAndTheMaterial) {
  make_object("obj");
  zt_api_material_begin(S("m"));
  zt_api_material_end();
  SceneInstance* record = zt_api_instance_begin(S("i"));
  record->material = zt_api_name_lookup(S("m"));
  const Tag i = zt_api_instance_end(S("obj"), 0, 0);
  MessageCapture capture;
  scene_report_leaf_instance(i);
  EXPECT_TRUE(capture.contains("created leaf instance "));
  EXPECT_TRUE(capture.contains(" for \"obj\""));
  // No transformation was set on the instance, so the report shows the identity matrix.
  EXPECT_TRUE(capture.contains("   w2o xform: 1 0 0 0,  0 1 0 0,  0 0 1 0,  0 0 0 1"));
  EXPECT_TRUE(capture.contains("\"m\""));
  // The instance has no parameters, and the report leaves the heading out instead of printing an
  // empty one.
  EXPECT_FALSE(capture.contains("params:"));
}

}  // namespace
