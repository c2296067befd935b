/*
 * Brings up the layers under the scene API on top of the base fixture before each test and takes
 * them down afterwards. The callbacks append errors, warnings and element changes to one static
 * log, since plain functions have no fixture object to write to, and the tests query that log by
 * kind and number. The transaction areas start after the link tables, the registry and the API
 * module, and they go before those on the way down.
 */
#include "engine/scene/api_fixture.h"

#include "runtime/registry.h"
#include "runtime/trans.h"
#include "scene/scncall1.h"

std::vector<ApiEvent> ApiFixture::events;

void ApiFixture::SetUp() {
  SceneFixture::SetUp();
  link_tables_init();
  lib_registry_init();
  api_module_init();
  trans_init();
  // The log is static and outlives the test object, so entries of the previous test must be
  // dropped here.
  events.clear();
  zt_api_error_callback(on_error, on_warning);
  zt_api_notify_callback(on_notify);
}

void ApiFixture::remake_areas() {
  trans_free_areas();
  trans_exit();
  trans_init();
}

void ApiFixture::TearDown() {
  trans_free_context_areas(nullptr);
  trans_free_areas();
  trans_exit();
  api_module_exit();
  link_tables_exit();
  lib_registry_exit();
  zt_api_error_callback(nullptr, nullptr);
  trans_free_context_areas(nullptr);
  SceneFixture::TearDown();
}

std::vector<ApiEvent> ApiFixture::messages(char kind) const {
  std::vector<ApiEvent> out;
  for (const ApiEvent& e : events)
    if (e.kind == kind) out.push_back(e);
  return out;
}

bool ApiFixture::has(char kind, int number) const {
  for (const ApiEvent& e : events)
    if (e.kind == kind && e.number == number) return true;
  return false;
}

char* ApiFixture::S(const char* text) { return zt_mem_int_strdup(__FILE__, __LINE__, text); }

// Defines the name directly, past the API's begin and end calls, so references waiting for it stay
// pending.
Tag ApiFixture::make_object(const char* name) {
  Tag tag = 0;
  zt_scene_create(&tag, SCENE_OBJECT);
  zt_scene_edit_end(tag);
  api_symbol_define(API_NS_GLOBAL, name, tag);
  return tag;
}

std::vector<std::uint8_t> ApiFixture::block_of(Tag function) {
  auto* f = static_cast<SceneFunction*>(zt_db_access(function));
  auto* block = reinterpret_cast<std::uint8_t*>(f + 1);
  std::vector<std::uint8_t> copy(block, block + f->param_size);
  zt_db_unpin(function);
  return copy;
}

int ApiFixture::on_error(const char* text, int number) {
  events.push_back({'e', number, text ? text : "", 0});
  return 0;
}

int ApiFixture::on_warning(const char* text, int number) {
  events.push_back({'w', number, text ? text : "", 0});
  return 0;
}

void ApiFixture::on_notify(const char* name, Tag tag, Tag, int change) {
  // Element changes carry the name as text and 0 as number; the argument tag is not logged.
  events.push_back({static_cast<char>(change), 0, name ? name : "", tag});
}
