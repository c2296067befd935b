#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/support/runtime_fixture.h"
#include "runtime/libhooks.h"
#include "runtime/mem.h"
#include "runtime/registry.h"
#include "runtime/symtab.h"

namespace {

class SymbolTableTest : public RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    table_ = lib_sym_create_table("test");
  }
  void TearDown() override { lib_sym_delete_table(table_); }
  int table_ = -1;
};

TEST_F(SymbolTableTest, HashGrowsWhenHalfFull) {
  SymbolTable* t = lib_sym_table(table_);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->symbols.bucket_count, 1031u);
  EXPECT_EQ(t->values.bucket_count, 1031u);
  for (int i = 0; i < 516; ++i) lib_sym_add_symbol(table_, ("s" + std::to_string(i)).c_str());
  EXPECT_EQ(t->symbols.bucket_count, 1031u);
  lib_sym_add_symbol(table_, "s516");
  EXPECT_EQ(t->symbols.bucket_count, 2063u);
  for (int i = 0; i < 517; ++i) ASSERT_NE(lib_sym_find(table_, ("s" + std::to_string(i)).c_str()), nullptr);
}

TEST_F(SymbolTableTest, NewerSymbolHidesTheOlderUntilDeleted) {
  EXPECT_EQ(lib_sym_add_symbol(table_, "a"), 0);
  zt_sym_add_attribute(table_, "a", "old", 1);
  EXPECT_EQ(lib_sym_add_symbol(table_, "a"), 1);
  zt_sym_add_attribute(table_, "a", "new", 2);
  EXPECT_EQ(lib_sym_get_attribute(table_, "a", 0), 2u);
  EXPECT_EQ(lib_sym_delete_symbol(table_, "a"), 1);
  EXPECT_EQ(lib_sym_get_attribute(table_, "a", 0), 1u);
  EXPECT_EQ(lib_sym_find_by_value(table_, 0, 2), nullptr) << "the deleted attribute left the value hash";
  EXPECT_EQ(lib_sym_delete_symbol(table_, "a"), 1);
  EXPECT_EQ(lib_sym_delete_symbol(table_, "a"), 0);
}

TEST_F(SymbolTableTest, AttributesAreNumberedAndFoundByValue) {
  lib_sym_add_symbol(table_, "s");
  for (int i = 0; i < 33; ++i) ASSERT_EQ(zt_sym_add_attribute(table_, "s", nullptr, 100 + i), i);
  int count = 0, capacity = 0;
  lib_sym_symbol_attributes(lib_sym_find(table_, "s"), &count, &capacity);
  EXPECT_EQ(count, 33);
  EXPECT_EQ(capacity, 64);
  EXPECT_STREQ(lib_sym_find_by_value(table_, 2, 102), "s");
  EXPECT_EQ(lib_sym_find_by_value(table_, 3, 102), nullptr) << "the number must match too";
  EXPECT_EQ(zt_sym_edit_attribute(table_, "s", 2, 999), 1);
  EXPECT_STREQ(lib_sym_find_by_value(table_, 2, 999), "s");
  EXPECT_EQ(lib_sym_find_by_value(table_, 2, 102), nullptr);
  MessageCapture capture;
  EXPECT_EQ(zt_sym_add_attribute(table_, "missing", "x", 1), -1);
  EXPECT_EQ(zt_sym_edit_attribute(table_, "s", 40, 1), 0);
  ASSERT_EQ(capture.at(MSG_WARNING).size(), 2u);
  EXPECT_EQ(capture.at(MSG_WARNING)[0].text, "zt_sym_add_attribute: symbol not found (\"missing\")");
  EXPECT_EQ(capture.at(MSG_WARNING)[1].number % 1000, 13);
}

int CountAttributes(const char*, const char*, int, std::uint64_t, void* data) {
  return ++*static_cast<int*>(data) < 3;
}

TEST_F(SymbolTableTest, EnumerationStopsWhenTheCallbackSaysSo) {
  for (const char* name : {"p", "q"}) {
    lib_sym_add_symbol(table_, name);
    for (int i = 0; i < 2; ++i) zt_sym_add_attribute(table_, name, "t", i);
  }
  int seen = 0;
  EXPECT_EQ(lib_sym_enumerate(table_, CountAttributes, &seen), 0);
  EXPECT_EQ(seen, 3);
}

TEST_F(SymbolTableTest, FreedIndicesAreRefused) {
  int gone = lib_sym_create_table("gone");
  EXPECT_EQ(lib_sym_delete_table(gone), 1);
  MessageCapture capture;
  EXPECT_EQ(lib_sym_add_symbol(gone, "x"), -1);
  EXPECT_EQ(lib_sym_delete_table(gone), 0);
  EXPECT_EQ(lib_sym_table(-3), nullptr);
  ASSERT_EQ(capture.at(MSG_ERROR).size(), 3u);
  EXPECT_EQ(capture.at(MSG_ERROR)[0].text, "get_symboltable: invalid symboltable index");
  EXPECT_EQ(capture.at(MSG_ERROR)[0].number % 1000, 45);
  EXPECT_EQ(capture.at(MSG_ERROR)[1].number % 1000, 49);
  EXPECT_EQ(lib_sym_create_table("reused"), gone) << "the freed slot is taken again";
  lib_sym_delete_table(gone);
}

TEST_F(SymbolTableTest, Crc32IsTheStandardOne) {
  EXPECT_EQ(lib_crc32("abc", 3), 0x352441C2u);
  EXPECT_EQ(lib_crc32("", 0), 0u);
  EXPECT_EQ(lib_crc32("123456789", 9), 0xCBF43926u);
}

class RegistryTest : public RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    lib_registry_init();
  }
  // The expansion of `text` in `mode`, "<null>" after an error.
  static std::string Lookup(const char* text, int mode = 0) {
    char* result = zt_lib_registry_lookup(text, mode);
    std::string copy = result ? result : "<null>";
    zt_mem_int_release("", 0, result);
    return copy;
  }
  static void Entry(const char* name, const char* property, const char* text) {
    lib_registry_begin(name);
    lib_registry_add(name, property, text);
  }
};

TEST_F(RegistryTest, ExpansionOfValuesAndVariables) {
  Entry("a", "value", "x{b}y");
  Entry("b", "value", "z");
  setenv("ZT_REGISTRY_TEST", "env", 1);
  unsetenv("ZT_REGISTRY_UNSET");
  struct Case {
    const char* text;
    int mode;
    const char* result;
    int error;  // code of the error reported, 0 none
  };
  const Case cases[] = {
      {"plain text", 0, "plain text", 0},
      {"{a}", 0, "xzy", 0},
      {"<{$ZT_REGISTRY_TEST}>", 0, "<env>", 0},
      {"{$ZT_REGISTRY_UNSET}", 0, "<null>", 23},
      {"{$ZT_REGISTRY_UNSET}", 1, "<null>", 823},
      {"{unknown}", 0, "<null>", 25},
      {"{_quiet}", 0, "<null>", 0},
      {"{a", 0, "<null>", 22},
      {"{a{b}}", 0, "<null>", 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MessageCapture capture;
    EXPECT_EQ(Lookup(c.text, c.mode), c.result);
    auto errors = capture.at(MSG_ERROR);
    ASSERT_EQ(errors.size(), c.error ? 1u : 0u);
    if (c.error) {
      EXPECT_EQ(errors[0].number, msg_number(MSG_ERROR, MOD_LIB, c.error));
    }
  }
}

TEST_F(RegistryTest, SelfReferenceStopsAfterTwentyLevels) {
  Entry("self", "value", "{self}");
  MessageCapture capture;
  Lookup("{self}");
  ASSERT_FALSE(capture.at(MSG_ERROR).empty());
  EXPECT_EQ(capture.at(MSG_ERROR)[0].number, msg_number(MSG_ERROR, MOD_LIB, 50));
  EXPECT_EQ(capture.at(MSG_ERROR)[0].text, "{self}: registry name lookup causes to many recursions");
}

// Values that refer to their own entry several times: each failed nested
// expansion falls back to the raw value, so only a bound on the references
// of one lookup keeps these from running for ever (3^20 expansions).
TEST_F(RegistryTest, RepeatedSelfReferencesEndTheLookup) {
  Entry("twice", "value", "{twice}{twice}");
  Entry("thrice", "value", "<{thrice}{thrice}{thrice}>");
  lib_registry_begin("echoing");
  lib_registry_add("echoing", "echo", "{thrice}");
  lib_registry_add("echoing", "value", "{echoing}{echoing}{echoing}");
  struct Case {
    const char* text;
    int mode;
  };
  const Case cases[] = {{"{twice}", 0}, {"{thrice}", 0}, {"{thrice}", 1}, {"{echoing}", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MessageCapture capture;
    EXPECT_EQ(Lookup(c.text, c.mode), "<null>");
    // An echo's own expansion is a mode-0 one: its error is 50 in any mode.
    EXPECT_TRUE(capture.has(MSG_ERROR, msg_number(MSG_ERROR, MOD_LIB, 50)) ||
                capture.has(MSG_ERROR, msg_number(MSG_ERROR, MOD_LIB, 850)));
    EXPECT_LT(capture.messages().size(), 20000u);
  }
  Entry("leaf", "value", "x");
  EXPECT_EQ(Lookup("{leaf}{leaf}{leaf}"), "xxx") << "the next lookup has its own budget";
}

TEST_F(RegistryTest, ReopeningDropsTheProperties) {
  Entry("r", "value", "first");
  lib_registry_begin("r");
  MessageCapture capture;
  EXPECT_EQ(Lookup("{r}"), "<null>");
  EXPECT_TRUE(capture.contains("{r}: registry entry r has no value"));
  EXPECT_EQ(lib_registry_add("never", "value", "x"), 0);
  EXPECT_TRUE(capture.contains("registry entry \"{never}\" not found, cannot add"));
}

TEST_F(RegistryTest, ModeOneRunsEchoAndOtherModesPickTheirProperty) {
  lib_registry_begin("e");
  lib_registry_add("e", "echo", "hello {b}");
  lib_registry_add("e", "zt", "scene.zt");
  Entry("b", "value", "there");
  MessageCapture capture;
  EXPECT_EQ(Lookup("[{e}]", 1), "[]") << "no value adds nothing in mode 1";
  ASSERT_EQ(capture.at(MSG_INFO).size(), 1u);
  EXPECT_EQ(capture.at(MSG_INFO)[0].text, "hello there");
  // Mode 6 takes the echo property; the nested {b} is looked up in mode 6
  // too, has no echo property and so stays as written.
  EXPECT_EQ(Lookup("{e}", 6), "hello {b}");
  EXPECT_EQ(Lookup("{e}", 4), "scene.zt");
}

TEST_F(RegistryTest, CommandsRunOnlyWhenAllowed) {
  lib_registry_begin("cmd");
  lib_registry_add("cmd", "system", "false");
  MessageCapture capture;
  EXPECT_EQ(Lookup("{cmd}", 1), "");
  EXPECT_FALSE(capture.contains("system \"false\" failed"));
  ASSERT_EQ(capture.at(MSG_WARNING).size(), 1u);
  EXPECT_EQ(capture.at(MSG_WARNING)[0].text, "registry {cmd}: running commands is switched off, \"false\" not run");
  capture.clear();
  lib_registry_allow_exec(1);
  Lookup("{cmd}", 1);
  lib_registry_allow_exec(0);
  ASSERT_EQ(capture.at(MSG_WARNING).size(), 1u);
  EXPECT_EQ(capture.at(MSG_WARNING)[0].text, "system \"false\" failed");
  EXPECT_EQ(capture.at(MSG_WARNING)[0].number, msg_number(MSG_WARNING, MOD_LIB, 7));
}

int loads = 0;
void LoadAgain(const char*) {
  ++loads;
  zt_mem_int_release("", 0, zt_lib_registry_lookup("{loop}", 1));
}

TEST_F(RegistryTest, NestedActionsStopAt128) {
  lib_registry_begin("loop");
  lib_registry_add("loop", "link", "lib.so");
  lib_hooks().link_load = LoadAgain;
  MessageCapture capture;
  Lookup("{loop}", 1);
  EXPECT_EQ(loads, 0) << "loading is off";
  EXPECT_TRUE(capture.contains("registry {loop}: loading code is switched off, \"lib.so\" not loaded"));
  lib_registry_allow_exec(1);
  Lookup("{loop}", 1);
  lib_registry_allow_exec(0);
  lib_hooks().link_load = nullptr;
  EXPECT_EQ(loads, 128);
  EXPECT_TRUE(capture.has(MSG_ERROR, msg_number(MSG_ERROR, MOD_LIB, 28)));
  EXPECT_TRUE(capture.contains("infinite registry lookup loop near {loop} in link, stop"));
}

// A stand-in name-server library with one entry "ext": value "far" and an
// echo; `find_next_present` switches its find-next function off.
namespace fake_library {
int inits = 0, exits = 0;
bool find_next_present = true;
const char* const kProperties[][2] = {{"echo", "from afar"}, {"value", "far"}, {"value", "later"}};
int cursor = 0;
int FindNext(const char** property, const char** text) {
  if (cursor >= 3) return 0;
  *property = kProperties[cursor][0];
  *text = kProperties[cursor][1];
  ++cursor;
  return 1;
}
int FindFirst(const char* name, const char** property, const char** text) {
  cursor = std::strcmp(name, "ext") == 0 ? 0 : 3;
  return FindNext(property, text);
}
void* Lookup(const char* name) {
  if (std::strcmp(name, "zt_registry_lib_init") == 0) return reinterpret_cast<void*>(+[] { ++inits; });
  if (std::strcmp(name, "zt_registry_lib_version") == 0) return reinterpret_cast<void*>(+[] { return "1.2"; });
  if (std::strcmp(name, "zt_registry_lib_find_first") == 0) return reinterpret_cast<void*>(FindFirst);
  if (std::strcmp(name, "zt_registry_lib_find_next") == 0)
    return find_next_present ? reinterpret_cast<void*>(FindNext) : nullptr;
  if (std::strcmp(name, "zt_registry_lib_exit") == 0) return reinterpret_cast<void*>(+[] { ++exits; });
  return nullptr;
}
}  // namespace fake_library

TEST_F(RegistryTest, ExternalLibraryIsAskedBeforeTheTable) {
  lib_registry_exit();
  lib_hooks().link_lookup = fake_library::Lookup;
  MessageCapture capture;
  lib_registry_init();
  EXPECT_EQ(fake_library::inits, 1);
  EXPECT_TRUE(capture.contains("attached to registry library 1.2"));
  Entry("ext", "value", "near");
  EXPECT_EQ(Lookup("<{ext}>"), "<far>") << "the library's first value";
  capture.clear();
  EXPECT_EQ(Lookup("<{ext}>", 1), "<far>");
  EXPECT_TRUE(capture.contains("from afar")) << "mode 1 runs the library's actions";
  EXPECT_EQ(Lookup("{b}"), "<null>") << "neither source knows it";
  lib_registry_exit();
  EXPECT_EQ(fake_library::exits, 1);

  fake_library::find_next_present = false;
  capture.clear();
  lib_registry_init();
  EXPECT_TRUE(capture.has(MSG_ERROR, msg_number(MSG_ERROR, MOD_LIB, 17)));
  EXPECT_TRUE(capture.contains("registry library: function \"zt_registry_lib_find_next\" undefined"));
  Entry("ext", "value", "near");
  EXPECT_EQ(Lookup("{ext}"), "near") << "a library without its find functions is not asked";
  lib_registry_exit();
  lib_hooks().link_lookup = nullptr;
  fake_library::find_next_present = true;
  lib_registry_init();
}

}  // namespace
