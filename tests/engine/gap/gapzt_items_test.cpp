/*
 * Checks the scene item types registered by the module, the function tables it installs and what
 * its start-up leaves behind. Items are created through the generic scene calls with counts that
 * determine their size, closed with an edit end, and only then measured or checked. The hook test
 * compares table entries with the functions directly and needs no scene, whereas the start-up
 * tests rely on the fixture having brought the module up.
 */
#include <gtest/gtest.h>

#include "engine/gap/gap_scene_fixture.h"
#include "gap/gapcu.h"
#include "gap/gapzt.h"
#include "runtime/jobqueue.h"
#include "runtime/libhooks.h"
#include "scene/gaphooks.h"
#include "scene/dbutil.h"
#include "scene/scncall1.h"

namespace {

class ItemTypeTest : public GapSceneFixture {
 protected:
  void SetUp() override {
    GapSceneFixture::SetUp();
    // The tests below create items of these types, so registration has to come first.
    gapzt_register_item_types();
  }
};

TEST_F(ItemTypeTest, TriangleListsAreSizedByOneRuleForCreateGrowAndCheck) {
  struct Case {
    int records, groups, triples, values, bytes;
  };
  // The sizes follow 4 * (12 + 6 * (triples - 1) + groups * values + 4 * records), with zero
  // triples treated as one. The last case gives 4 * (12 + 24 + 6 + 4) = 184, and the first two
  // agree at 4 * (12 + 12 + 8) = 128.
  const Case cases[] = {{2, 3, 1, 4, 128}, {2, 3, 0, 4, 128}, {0, 0, 0, 0, 48}, {1, 2, 5, 3, 4 * (12 + 24 + 6 + 4)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.triples);
    Tag tag = 0;
    auto* list = static_cast<TriangleList*>(zt_scene_create(&tag, SCENE_TRI_LIST, c.records, c.groups, c.triples,
                                                            c.values));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->values_per_group, static_cast<std::uint32_t>(c.values));
    zt_scene_edit_end(tag);
    EXPECT_EQ(zt_db_size(tag), c.bytes);
    MessageCapture capture;
    EXPECT_EQ(zt_scene_check(tag), 1);
    EXPECT_FALSE(capture.contains("wrong db item size"));
  }
}

TEST_F(ItemTypeTest, GrowingClearsTheSecondRecordCount) {
  Tag tag = 0;
  auto* list = static_cast<TriangleList*>(zt_scene_create(&tag, SCENE_TRI_LIST, 2, 0, 1, 0));
  // Set to a nonzero value before growing, so the zero seen afterwards comes from the grow call.
  // Code that grows a list has to store this count again.
  list->records2 = 3;
  zt_scene_edit_end(tag);
  auto* grown = static_cast<TriangleList*>(zt_scene_growedit(tag, 4, 0, 2, 0));
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(grown->records2, 0u);
  EXPECT_EQ(grown->records1, 4u);
  zt_scene_edit_end(tag);
  // Four records and two triples without groups give 4 * (12 + 6 + 16) = 136 bytes.
  EXPECT_EQ(zt_db_size(tag), 4 * (12 + 6 + 16));
}

TEST_F(ItemTypeTest, UvPatchListsAreFixedRecordsThatDoNotGrow) {
  Tag tag = 0;
  ASSERT_NE(zt_scene_create(&tag, SCENE_UV_PATCH_LIST), nullptr);
  zt_scene_edit_end(tag);
  EXPECT_EQ(zt_db_size(tag), 40);
  EXPECT_EQ(zt_scene_growedit(tag), nullptr);
}

}  // namespace

namespace {

TEST(GapHooks, InstallingFillsTheModuleEntriesAndTheSceneTable) {
  gapzt_install_lib_hooks();
  EXPECT_EQ(lib_hooks().module_start[MOD_GAPZT], &gapzt_module_init);
  EXPECT_EQ(lib_hooks().module_stop[MOD_GAPZT], &gapzt_module_exit);
  EXPECT_EQ(scene_gap_hooks().gapzt_merge_boxes, &gapzt_merge_boxes);
  EXPECT_EQ(scene_gap_hooks().geoev_eval_surface, &geoev_eval_surface);
  EXPECT_EQ(scene_gap_hooks().gapcu_approximate_object_curves, &gapcu_approximate_object_curves);
  EXPECT_EQ(scene_gap_hooks().gapzt_spacecurve_linebox, &gapzt_spacecurve_linebox);
  EXPECT_EQ(scene_gap_hooks().gapzt_tag_bounding_box, &gapzt_tag_bounding_box);
  EXPECT_EQ(scene_gap_hooks().gapzt_begin_instance, &gapzt_begin_instance);
  EXPECT_EQ(scene_gap_hooks().geoev_surface_normal, &geoev_surface_normal);
}

TEST_F(ItemTypeTest, StartUpCreatesTheModuleLock) { EXPECT_NE(gapzt_module_lock(), nullptr); }

TEST_F(ItemTypeTest, StartUpRegistersTheContextAreaAndFillsTheTables) {
  EXPECT_NE(gapzt_context(), nullptr);
  // The table is indexed by n and then k: 6 over 3 is 20.
  EXPECT_EQ(geoev_binomials[6][3], 20.0);
  // Stopping the module first lets start-up run again while messages are captured, and leaves it
  // running when the test ends.
  gapzt_module_exit();
  MessageCapture capture;
  gapzt_module_init();
  EXPECT_TRUE(capture.contains(std::string("registering SCENE jobs with JOB version ") + job_version()));
}

}  // namespace
