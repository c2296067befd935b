/*
 * Builds polygon objects through the scene API calls and reads the stored records back from the
 * scene database to check them. A test opens an object, fills a group with vectors, vertices and
 * polygons, ends both, and inspects the tag that the object end returns. The helpers leave the
 * group open, so a test can slip in a faulty call or change the shared state behind api_geometry()
 * before the end call acts on it. The last tests call the approximation functions directly,
 * without polygons.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/scene/api_geometry_fixture.h"
#include "scene/apigeom.h"
#include "scene/scncall1.h"
#include "scene/scngeom.h"

namespace {

// Counts the entries in the scene database, passing the counter through the callback's void
// pointer because the lambda captures nothing. Comparing two counts shows whether a failed call
// left entries behind.
int live_items() {
  int count = 0;
  db_for_each_entry([](Tag, DbEntry*, void* n) { ++*static_cast<int*>(n); }, &count);
  return count;
}

class ApiObject : public ApiGeometryFixture {
 protected:
  // An open group with `n` vertices on vectors 0..n-1.
  static void group_with_vertices(int n, double epsilon = 0) {
    zt_api_object_group_begin(epsilon);
    for (int i = 0; i < n; ++i) {
      const double xyz[3] = {double(i), double(i % 2), 0};
      zt_api_geovector_xyz_add(xyz);
    }
    for (int i = 0; i < n; ++i) zt_api_vertex_add(i);
  }

  static void polygon(std::initializer_list<int> outer, std::initializer_list<int> hole = {}) {
    zt_api_poly_begin_tag(0, 0);
    for (int v : outer) zt_api_poly_index_add(v);
    // Opening a hole starts another loop, so an empty list must skip the call to keep the loop
    // count at 1.
    if (hole.size()) {
      zt_api_poly_hole_add();
      for (int v : hole) zt_api_poly_index_add(v);
    }
    zt_api_poly_end();
  }

  // Ends a one-group polygon object named `name` and returns its record.
};

// Each loop is stored as its length followed by its vertex numbers. A square 0 to 3 with the
// triangular hole 4, 5, 6 becomes 4 0 1 2 3, then 3 4 5 6: nine entries and two loops.
TEST_F(ApiObject, PolygonsLayTheirLoopsIntoTheIndexList) {
  struct Case {
    std::initializer_list<int> outer, hole;
    std::vector<std::int32_t> indices;
    int loops;
  } cases[] = {
      {{0, 1, 2}, {}, {3, 0, 1, 2}, 1},
      {{0, 1, 2, 3}, {4, 5, 6}, {4, 0, 1, 2, 3, 3, 4, 5, 6}, 2},
  };
  for (const Case& c : cases) {
    zt_api_object_begin(nullptr);
    group_with_vertices(7);
    polygon(c.outer, c.hole);
    zt_api_object_group_end();
    const Tag tag = zt_api_object_end();
    const SceneObject object = object_of(tag);
    ASSERT_EQ(object.kind, OBJECT_POLYGONS);
    EXPECT_EQ(items<std::int32_t>(object.polygons.index_list), c.indices);
    const auto polygons = items<ScenePolygon>(object.polygons.poly_list);
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_EQ(polygons[0].loops, c.loops);
    // This field counts index entries with the lengths included, so the plain triangle gives 4,
    // not 3.
    EXPECT_EQ(polygons[0].vertices, int(c.indices.size()));
    EXPECT_EQ(polygons[0].first_index, 0);
    EXPECT_EQ(object.polygons.vertices, 7);
    EXPECT_EQ(zt_scene_check(tag), 1);
    zt_scene_delete(tag);
  }
  EXPECT_TRUE(messages('e').empty());
}

TEST_F(ApiObject, PolygonFaultsAreReportedAndLeaveThePolygonAsItWas) {
  zt_api_object_begin(nullptr);
  group_with_vertices(4);
  EXPECT_EQ(zt_api_poly_begin_tag(2, 0), 0);
  EXPECT_TRUE(has('e', 75));
  EXPECT_EQ(api_geometry()->poly.polygon_count, 0u);
  zt_api_poly_begin_tag(0, 0);
  zt_api_poly_index_add(0);
  zt_api_poly_index_add(1);
  EXPECT_EQ(zt_api_poly_hole_add(), 0);
  EXPECT_TRUE(has('e', 78));
  EXPECT_EQ(zt_api_poly_index_add(4), 0);
  EXPECT_TRUE(has('e', 72));
  EXPECT_EQ(zt_api_poly_index_add(-1), 0);
  EXPECT_TRUE(has('e', 73));
  EXPECT_EQ(zt_api_poly_end(), 0);
  EXPECT_TRUE(has('e', 79));
  EXPECT_EQ(api_geometry()->poly.current->loops, 1);
  // One length entry plus the accepted indices 0 and 1 make 3; the refused 4 and -1 left nothing
  // in the list.
  EXPECT_EQ(api_geometry()->poly.index_count, 3u);
  zt_api_poly_begin_tag(1, 0);
  for (int v : {0, 1, 2}) zt_api_poly_index_add(v);
  EXPECT_EQ(zt_api_poly_hole_add(), 0);
  EXPECT_TRUE(has('e', 77));
  zt_api_object_end();
}

TEST_F(ApiObject, ATaggedObjectTakesTheFirstValueAsTheLabel) {
  SceneObject* staging = zt_api_object_begin(nullptr);
  staging->tagged = 1;
  group_with_vertices(3);
  zt_api_poly_begin_tag(0, 0);
  // With only three vertices, 99 would be out of range as an index; it is accepted because it
  // becomes the polygon's material.
  EXPECT_EQ(zt_api_poly_index_add(99), 1);
  for (int v : {0, 1, 2}) zt_api_poly_index_add(v);
  EXPECT_EQ(zt_api_poly_begin(0, S("mat")), 0);
  EXPECT_TRUE(has('e', 76));
  const SceneObject object = end_object();
  const auto polygons = items<ScenePolygon>(object.polygons.poly_list);
  ASSERT_EQ(polygons.size(), 2u);
  EXPECT_EQ(polygons[0].material, 99u);
  EXPECT_EQ(object.tagged, 1);
  EXPECT_EQ(object.tag_array, 0u) << "a tagged object keeps no material set";
}

TEST_F(ApiObject, ARefusedVertexFailsTheGroupAndLeavesNoObject) {
  zt_api_object_begin(S("broken"));
  group_with_vertices(3);
  EXPECT_EQ(zt_api_vertex_add(9), 0);  // vertex 3 counts, its point is refused
  // Index 3 is in range because the refused vertex was counted, so the failure is left for the
  // group end to report.
  polygon({0, 1, 3});
  const int before = live_items();
  EXPECT_EQ(zt_api_object_group_end(), 0);
  EXPECT_TRUE(has('e', 107));
  EXPECT_EQ(live_items(), before);
  const Tag empty = zt_api_object_end();
  EXPECT_EQ(object_of(empty).polygons.polygons, 0);
}

// One ended group yields the object itself under its name. Two yield a group whose kids are
// instances, each pointing to an object, so callers must check the type of the returned tag.
TEST_F(ApiObject, GroupsEndAsOneObjectOrAGroupOfInstances) {
  zt_api_object_begin(S("one"));
  group_with_vertices(3);
  polygon({0, 1, 2});
  zt_api_object_group_end();
  const Tag one = zt_api_object_end();
  EXPECT_EQ(zt_db_type(one), SCENE_OBJECT);
  EXPECT_EQ(zt_api_name_lookup(S("one")), one);
  EXPECT_EQ(object_of(one).polygons.polygons, 1);

  zt_api_object_begin(S("two"));
  for (int g = 0; g < 2; ++g) {
    group_with_vertices(3);
    polygon({0, 1, 2});
    zt_api_object_group_end();
  }
  const Tag two = zt_api_object_end();
  ASSERT_EQ(zt_db_type(two), SCENE_GROUP);
  auto* group = static_cast<SceneGroup*>(zt_db_access(two));
  ASSERT_EQ(group->kid_count, 2);
  for (int i = 0; i < 2; ++i) {
    const Tag kid = scene_group_kids(group)[i];
    EXPECT_EQ(zt_db_type(kid), SCENE_INSTANCE);
    auto* instance = static_cast<SceneInstance*>(zt_db_access(kid));
    EXPECT_EQ(zt_db_type(instance->item), SCENE_OBJECT);
    zt_db_unpin(kid);
  }
  zt_db_unpin(two);
  EXPECT_EQ(zt_scene_check(two), 1);
}

// Both epsilons wrap the single object in a group, but the merge flag differs: 0.0005 gives 0 and
// 0.001 gives 1. The epsilon is stored either way.
TEST_F(ApiObject, MergeGroupsAreMergedFromTheirEpsilon) {
  for (const auto& [epsilon, merge] : {std::pair{0.0005, 0}, std::pair{0.001, 1}}) {
    zt_api_object_begin(nullptr);
    group_with_vertices(3, epsilon);
    polygon({0, 1, 2});
    zt_api_object_group_end();
    const Tag tag = zt_api_object_end();
    ASSERT_EQ(zt_db_type(tag), SCENE_GROUP);
    auto* group = static_cast<SceneGroup*>(zt_db_access(tag));
    EXPECT_EQ(group->merge, merge) << epsilon;
    EXPECT_EQ(group->merge_epsilon, epsilon);
    EXPECT_EQ(group->kid_count, 1);
    zt_db_unpin(tag);
  }
}

TEST_F(ApiObject, TheEndClosesAnOpenGroupAndKeepsARedefinedTag) {
  zt_api_object_begin(S("obj"));
  group_with_vertices(3);
  polygon({0, 1, 2});
  const Tag first = zt_api_object_end();
  EXPECT_TRUE(has('w', 66));
  zt_api_object_begin(S("obj"));
  // A second object of the same name takes over the first one's tag, so that tag now leads to the
  // new, empty contents.
  const Tag second = zt_api_object_end();
  EXPECT_TRUE(has('w', 39));
  EXPECT_EQ(second, first);
  EXPECT_EQ(object_of(second).polygons.polygons, 0) << "the redefinition is the empty object";
}

// At the object end a reversed axis is swapped, as 4 to 1 becomes 1 to 4, and a flat axis is
// widened by 0.00005 on both sides, as 1 to 1 becomes 0.99995 to 1.00005. A box of all zeros is
// left alone.
TEST_F(ApiObject, BoxesAreOrderedAndThinAxesWidened) {
  struct Case {
    float min[3], max[3];
    float want_min[3], want_max[3];
  } cases[] = {
      {{1, 0, 0}, {1, 2, 3}, {0.99995f, 0, 0}, {1.00005f, 2, 3}},
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {{4, 0, 0}, {1, 2, 3}, {1, 0, 0}, {4, 2, 3}},
  };
  for (const Case& c : cases) {
    SceneObject* staging = zt_api_object_begin(nullptr);
    std::memcpy(staging->bbox_min, c.min, sizeof c.min);
    std::memcpy(staging->bbox_max, c.max, sizeof c.max);
    const SceneObject object = object_of(zt_api_object_end());
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_FLOAT_EQ(object.bbox_min[axis], c.want_min[axis]);
      EXPECT_FLOAT_EQ(object.bbox_max[axis], c.want_max[axis]);
    }
  }
}

TEST_F(ApiObject, AMatrixWithoutAutoInstancingIsIgnored) {
  zt_api_object_begin(S("m"));
  const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(zt_api_object_matrix(matrix), 0);
  EXPECT_TRUE(has('w', 36));
  zt_api_object_end();
}

TEST_F(ApiObject, AFailingIncrementalEndDeletesItsGroups) {
  const int before = live_items();
  zt_api_incremental(1);
  zt_api_object_begin(nullptr);
  group_with_vertices(3);
  polygon({0, 1, 2});
  zt_api_object_group_end();
  EXPECT_EQ(zt_api_object_end(), 0u);
  EXPECT_TRUE(has('e', 68));
  EXPECT_EQ(live_items(), before);
}

TEST_F(ApiObject, MixedGroupsAreRefused) {
  zt_api_object_begin(nullptr);
  group_with_vertices(3);
  polygon({0, 1, 2});
  // Sets a second kind flag by hand next to the one the polygon left, which gives a mixed group
  // without building a space curve.
  api_geometry()->object.kind_flags |= API_GROUP_SPACECURVES;
  EXPECT_EQ(zt_api_object_group_end(), 0);
  EXPECT_TRUE(has('e', 69));
  zt_api_object_end();
}

TEST_F(ApiObject, AnAutoInstanceCarriesTheMatrixAndJoinsItsGroup) {
  Tag group = 0;
  zt_scene_create(&group, SCENE_GROUP, 0, 0);
  zt_scene_edit_end(group);
  ApiObjectState& o = api_geometry()->object;
  o.auto_instance = 1;
  o.auto_group = group;
  zt_api_object_begin(S("thing"));
  const float matrix[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
  EXPECT_EQ(zt_api_object_matrix(matrix), 1);
  const Tag tag = zt_api_object_end();
  ASSERT_EQ(zt_db_type(tag), SCENE_INSTANCE);
  EXPECT_EQ(zt_api_name_lookup(S("*thing_inst")), tag);
  auto* instance = static_cast<SceneInstance*>(zt_db_access(tag));
  EXPECT_EQ(instance->item, zt_api_name_lookup(S("thing")));
  // The matrix given is stored as world to local, so its translation 1 is read back unchanged,
  // while the inverse turns the scale 2 into 0.5.
  EXPECT_EQ(instance->world_to_local[12], 1);
  EXPECT_FLOAT_EQ(instance->local_to_world[0], 0.5f);
  zt_db_unpin(tag);
  auto* kids = static_cast<SceneGroup*>(zt_db_access(group));
  EXPECT_EQ(kids->kid_count, 1);
  EXPECT_EQ(scene_group_kids(kids)[0], tag);
  zt_db_unpin(group);
  o.auto_instance = 0;
  o.auto_group = 0;
}

// ---- approximations ----

ApproxRecord approx(int kinds, int method = 2, int style = 2) {
  ApproxRecord a{};
  a.render_kinds = static_cast<std::uint8_t>(kinds);
  a.method = method;
  a.style = style;
  a.constants[0] = 0.5f;
  return a;
}

TEST_F(ApiObject, StatementsOfOtherKindsGoIntoTheApproximationList) {
  zt_api_object_begin(nullptr);
  ApproxRecord target{};
  const ApproxRecord visible = approx(1), shadow = approx(4);
  api_approx_assign(&target, &visible);
  api_approx_assign(&target, &shadow);
  SceneObject object{};
  // The assign calls name no object, so the statements gather in shared state until this build
  // stores them and puts the list's tag in the record.
  api_approx_list_build(&object);
  EXPECT_EQ(target.method, ztAPPROX_LIST);
  const float want[6] = {2, 0, 3, 0, 0, 0};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(target.constants[k], want[k]) << k;
  const auto list = items<ApproxRecord>(object.approx_list);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].style, 0);
  EXPECT_EQ(list[2].render_kinds, 1);
  EXPECT_EQ(list[3].render_kinds, 4);
  zt_scene_delete(object.approx_list);

  ApproxRecord same = approx(1);
  const ApproxRecord replacement = approx(1, 3);
  api_approx_assign(&same, &replacement);
  // The record still holds the deleted list's tag, so the 0 expected below also shows that a build
  // without a list overwrites it.
  api_approx_list_build(&object);
  EXPECT_EQ(same.method, 3);
  EXPECT_EQ(object.approx_list, 0u);
  zt_api_object_end();
}

// Style 4 is kept with method 2 but falls back to 2 with message 168 under method 3. View flag 2
// alone is cleared with message 208, while 3, which has bit 1 as well, is kept.
TEST_F(ApiObject, TheCheckRepairsFineStylesAndLoneOffscreen) {
  struct Case {
    int method, style, view;
    int want_style, want_view, error;
  } cases[] = {
      {3, 4, 0, 2, 0, 168}, {2, 4, 0, 4, 0, 0}, {2, 2, 2, 2, 0, 208}, {0, 2, 1, 2, 0, 0}, {2, 2, 3, 2, 3, 0},
  };
  for (const Case& c : cases) {
    // Messages pile up across cases, and a case without an error expects none at all.
    events.clear();
    ApproxRecord a = approx(0, c.method, c.style);
    a.view_flags = static_cast<std::uint8_t>(c.view);
    api_approx_check(&a);
    EXPECT_EQ(a.style, c.want_style) << c.method;
    EXPECT_EQ(a.view_flags, c.want_view) << c.method;
    EXPECT_EQ(messages('e').empty(), c.error == 0) << c.method;
    if (c.error) {
      EXPECT_TRUE(has('e', c.error));
    }
  }
}

}  // namespace
