/*
 * Checks the link tables, from builtins registered by name to the entries that gather a shader's
 * addresses and the hooks that offer them to the runtime. The registered functions are told apart
 * by address alone and are not called. The fixture sets up the entry table after its base and
 * drops it before, so each test starts with fresh entries.
 */
#include <gtest/gtest.h>

#include "engine/scene/api_fixture.h"
#include "runtime/libhooks.h"
#include "scene/zt_phen.h"

namespace {

int first_shader(void*, void*, void*, void*) { return 1; }
int second_shader(void*, void*, void*, void*) { return 2; }
int shader_init(void*, void*, void*, void*) { return 3; }

class LinkEntries : public ApiFixture {
 protected:
  void SetUp() override {
    ApiFixture::SetUp();
    link_entries_init();
  }
  void TearDown() override {
    link_entries_exit();
    ApiFixture::TearDown();
  }
  static void* address(int (*f)(void*, void*, void*, void*)) { return reinterpret_cast<void*>(f); }
};

TEST_F(LinkEntries, ABuiltinRegisteredTwiceIsFoundAtItsSecondAddress) {
  MessageCapture capture;
  zt_link_register_builtin("Jbq_dispmap", address(first_shader));
  zt_link_register_builtin("Jbq_dispmap", address(second_shader));
  EXPECT_TRUE(capture.contains("function Jbq_dispmap (builtin) replaced"));
  EXPECT_EQ(zt_link_lookup("Jbq_dispmap"), address(second_shader));
}

TEST_F(LinkEntries, EntriesKeepTheirCodeAndUnknownNamesGetTheEmptyShader) {
  zt_link_register_builtin("disp", address(first_shader));
  // An entry finds its companions by suffix: "disp" picks up "disp_init" here, while its exit
  // stays null because no "disp_exit" is registered.
  zt_link_register_builtin("disp_init", address(shader_init));
  LinkEntry* entry = link_get_entry("disp");
  EXPECT_EQ(link_get_entry("disp"), entry);
  EXPECT_EQ(entry->main, address(first_shader));
  EXPECT_EQ(entry->init, address(shader_init));
  EXPECT_EQ(entry->exit, nullptr);
  EXPECT_EQ(entry->module, 0);
  EXPECT_FALSE(link_is_missing(entry));

  LinkEntry* unknown = link_get_entry("nowhere");
  EXPECT_TRUE(link_is_missing(unknown));
  EXPECT_EQ(unknown->module, -2);
  EXPECT_EQ(reinterpret_cast<int (*)(void*, void*, void*, void*)>(unknown->main)(nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(unknown->init, nullptr);
  EXPECT_EQ(unknown->version, nullptr);
  // Dropping the not-found entries makes the name be looked up again.
  zt_link_register_builtin("nowhere", address(second_shader));
  // The name was first looked up before it was registered, and that failed entry would otherwise
  // be kept. Entries that were found survive the call, as the last check shows.
  link_drop_entries(0, 1);
  EXPECT_EQ(link_get_entry("nowhere")->main, address(second_shader));
  EXPECT_EQ(link_get_entry("disp"), entry);
}

TEST_F(LinkEntries, TheModuleFillsAndEmptiesTheRuntimesEntries) {
  // link_init sets up the tables itself, so those of the fixture are closed first. They are made
  // again at the end, because TearDown expects them.
  link_tables_exit();
  link_init();
  EXPECT_EQ(lib_hooks().link_lookup, &zt_link_lookup);
  ASSERT_NE(lib_hooks().shader_cleanup, nullptr);
  lib_hooks().shader_cleanup();
  link_exit();
  EXPECT_EQ(lib_hooks().link_lookup, nullptr);
  EXPECT_EQ(lib_hooks().shader_cleanup, nullptr);
  link_tables_init();
}

}  // namespace
