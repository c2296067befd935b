// The scene API's context, messages, scopes, name tables, forward
// references and name hash.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "engine/scene/api_fixture.h"
#include "runtime/libinit.h"
#include "runtime/msg.h"
#include "runtime/symtab.h"
#include "runtime/trans.h"
#include "scene/scncall1.h"

namespace {

class ApiNames : public ApiFixture {
 protected:
  std::string apply(const char* name) {
    // The call takes its argument over and hands back a string that the caller has to release. A
    // null result becomes "(null)" so that it can be compared like any other text.
    char* scoped = zt_api_scope_apply(name ? S(name) : nullptr);
    std::string result = scoped ? scoped : "(null)";
    zt_mem_int_release(__FILE__, __LINE__, scoped);
    return result;
  }
};

TEST_F(ApiNames, ErrorsInsideADefinitionCarryThePrefixOnlyWithTheProgressBit) {
  // The instance is left open on purpose: the prefix names the definition that is in progress when
  // the error is raised.
  ASSERT_NE(zt_api_instance_begin(S("i1")), nullptr);
  const std::uint32_t saved = zt_get_subverbosity(MOD_API);
  zt_set_subverbosity(MOD_API, saved | MSG_PROGRESS);
  zt_api_nerror(7, "bad %s", "thing");
  zt_set_subverbosity(MOD_API, saved & ~static_cast<std::uint32_t>(MSG_PROGRESS));
  zt_api_nerror(7, "bad %s", "thing");
  // The verbosity belongs to the module and not to this test, so the saved value is put back.
  zt_set_subverbosity(MOD_API, saved);
  ASSERT_EQ(messages('e').size(), 2u);
  EXPECT_EQ(messages('e')[0].text, "while defining instance \"i1\": bad thing");
  EXPECT_EQ(messages('e')[1].text, "bad thing");
  EXPECT_EQ(messages('e')[0].number, 7);
}

TEST_F(ApiNames, PlainErrorsAndWarningsCarryNumberOne) {
  zt_api_error("e %d", 1);
  zt_api_warning("w %s", "two");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, 'e');
  EXPECT_EQ(events[0].number, 1);
  EXPECT_EQ(events[0].text, "e 1");
  EXPECT_EQ(events[1].text, "w two");
  EXPECT_STREQ(api_module_version(), "api:\tversion 2.2");
}

TEST_F(ApiNames, AMessageLongerThanItsBufferIsCut) {
  const std::string longer(9000, 'x');
  zt_api_nwarning(3, "%s", longer.c_str());
  ASSERT_EQ(messages('w').size(), 1u);
  // The buffer holds 8192 characters including the terminator, which leaves 8191 of the 9000.
  EXPECT_EQ(messages('w')[0].text.size(), 8191u);
}

TEST_F(ApiNames, FeaturesAndVersionCheck) {
  EXPECT_EQ(zt_api_setfeature(2, 1), 0);
  // The same call gives 1 and then 0, so the result depends on the state before the call and must
  // not be read as a success flag.
  EXPECT_EQ(zt_api_setfeature(0, 0), 1);
  EXPECT_EQ(zt_api_setfeature(0, 0), 0);
  EXPECT_EQ(zt_api_setfeature(1, 1), 1);
  EXPECT_EQ(api_feature(0), 0);
  // The requests are built from the engine's own major version, so the cases hold for any release.
  // With major 3 they would be "3.*", "2.0", the engine's own string, and "4.0" twice. A newer
  // major passes only when the second argument is 1, and just the final case logs error 30.
  const int major = std::atoi(lib_version_string());
  const std::string engine = lib_version_string();
  struct Case {
    std::string requested;
    int older;
    int result;
  } cases[] = {{std::to_string(major) + ".*", 0, 1},
               {std::to_string(major - 1) + ".0", 0, 1},
               {engine, 0, 1},
               {std::to_string(major + 1) + ".0", 1, 1},
               {std::to_string(major + 1) + ".0", 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(zt_api_version_check(S(c.requested.c_str()), c.older), c.result) << c.requested;
  ASSERT_EQ(messages('e').size(), 1u);
  EXPECT_EQ(messages('e')[0].number, 30);
  EXPECT_EQ(messages('e')[0].text,
            "zt file requires orv version " + std::to_string(major + 1) + ".0 or newer, this is " + engine);
}

TEST_F(ApiNames, APendingForwardReferenceIsReportedWhenTheThreadEnds) {
  std::vector<ApiEvent> seen;
  std::thread worker([] {
    // The worker needs its own attachment and areas before it may use the API. Its unresolved
    // reference is reported when it detaches, not when the instance ends.
    RuntimeFixture::AttachThread();
    trans_set_thread_areas();
    zt_api_instance_begin(S("lonely"));
    zt_api_instance_end(S("never_defined"), 0, 0);
    RuntimeFixture::DetachThread();
  });
  // The log has no lock, so it may be read only after the worker has finished.
  worker.join();
  ASSERT_TRUE(has('e', 189));
  EXPECT_EQ(messages('e').back().text, "instance lonely: item \"never_defined\" unknown, cannot resolve");
}

TEST_F(ApiNames, ScopesQualifyNames) {
  zt_api_scope_begin(S("a"));
  zt_api_scope_begin(S("b"));
  // A name that already starts with the innermost scope or with the full path is completed and not
  // doubled, a foreign scope such as "c::x" is kept, and a leading "::" leads out of all scopes.
  // Null asks for a generated name from a counter, so the two null rows must stay in this order.
  const std::pair<const char*, const char*> cases[] = {
      {"x", "a::b::x"}, {"b::x", "a::b::x"}, {"a::b::x", "a::b::x"}, {"c::x", "c::x"},
      {"::x", "x"},     {nullptr, "a::b::0"}, {nullptr, "a::b::1"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(apply(in), out) << (in ? in : "null");
  EXPECT_EQ(zt_api_scope_end(), 1);
  EXPECT_EQ(apply("x"), "a::x");
  EXPECT_EQ(zt_api_scope_end(), 1);
  // Outside a scope no name is generated and null stays null.
  EXPECT_EQ(apply(nullptr), "(null)");
  EXPECT_EQ(apply("x"), "x");
  EXPECT_EQ(zt_api_scope_end(), 0);
  EXPECT_TRUE(has('e', 81));
}

TEST_F(ApiNames, DefinitionsLookupsAndTheUnderscoreFallback) {
  Tag t[6];
  for (Tag& tag : t) {
    tag = 0;
    zt_scene_create(&tag, SCENE_OBJECT);
    zt_scene_edit_end(tag);
  }
  EXPECT_EQ(api_symbol_define(API_NS_GLOBAL, "n", t[0]), 1);
  // The second definition is refused and the name keeps its first element.
  EXPECT_EQ(api_symbol_define(API_NS_GLOBAL, "n", t[1]), 0);
  EXPECT_EQ(zt_api_name_lookup(S("n")), t[0]);
  EXPECT_EQ(zt_api_name_lookup(S("::n")), t[0]);
  EXPECT_STREQ(zt_api_tag_lookup(t[0]), "n");
  api_symbol_define(API_NS_INSTANCE, "opt", t[2]);
  Tag tag = 0;
  // The element was defined as an instance, yet a lookup for options finds it: the namespace given
  // to the lookup does not hide names defined under another.
  EXPECT_EQ(api_symbol_lookup(&tag, API_NS_OPTIONS, "opt"), 1);
  EXPECT_EQ(tag, t[2]);
  api_symbol_define(API_NS_GLOBAL, "x", t[3]);
  // A scope that begins with an underscore may be dropped when the full name is unknown, so
  // "_s::x" finds "x". Without the underscore the lookup fails.
  EXPECT_EQ(zt_api_name_lookup(S("_s::x")), t[3]);
  EXPECT_EQ(zt_api_name_lookup(S("s::x")), 0u);
  EXPECT_EQ(api_symbol_lookup(&tag, API_NS_OPTIONS, "missing"), 0);
  // A failed lookup overwrites the caller's tag with 0, so an old value cannot be mistaken for a
  // match.
  EXPECT_EQ(tag, 0u);
  EXPECT_EQ(messages('e').back().text, "undefined options symbol \"missing\"");
  EXPECT_EQ(messages('e').back().number, 90);
  // An element takes one name only; a second name and a null name are both refused.
  EXPECT_EQ(api_name_tag(t[4], S("later")), 1);
  EXPECT_EQ(api_name_tag(t[4], S("again")), 0);
  EXPECT_EQ(api_name_tag(t[5], nullptr), 0);
  EXPECT_STREQ(zt_api_tag_lookup(t[4]), "later");
  EXPECT_EQ(zt_api_tag_lookup(t[5]), nullptr);
  // These two elements never received a name, so they are deleted by tag.
  zt_scene_delete(t[1]);
  zt_scene_delete(t[5]);
}

TEST_F(ApiNames, ScopedNamesEnterTheScopesTableAndAnEmptyScopeMapsToZeroCrc) {
  zt_api_scope_begin(S(""));
  ASSERT_NE(zt_api_options_begin(S("x")), nullptr);
  const Tag options = zt_api_options_end();
  EXPECT_STREQ(zt_api_tag_lookup(options), "::x");
  EXPECT_EQ(lib_sym_get_attribute(api_scopes_table(), "::x", 0), 0x7777u);
  EXPECT_EQ(api_scope_key("ab", 2), lib_crc32("ab", 2));
}

TEST_F(ApiNames, VariablesKeepTheirTexts) {
  EXPECT_EQ(zt_api_variable_set(S("v"), S("one")), 1);
  EXPECT_EQ(zt_api_variable_set(S("v"), S("two")), 1);
  EXPECT_STREQ(zt_api_variable_lookup(S("v")), "two");
  // A null text removes the variable. Removing it again returns 0 because nothing is left to
  // remove.
  EXPECT_EQ(zt_api_variable_set(S("v"), nullptr), 1);
  EXPECT_EQ(zt_api_variable_lookup(S("v")), nullptr);
  EXPECT_EQ(zt_api_variable_set(S("v"), nullptr), 0);
}

TEST_F(ApiNames, TheHashFillsItsOverflowCellsAndThenGrows) {
  ApiHash* hash = api_hash_create();
  // Six names of one bucket: the first takes the bucket, four the overflow cells.
  std::vector<std::string> names;
  // 17 is the initial bucket count. Taking the bucket of "n0" as the target makes "n0" the first
  // collected name.
  const std::uint32_t bucket = api_hash_code("n0") % 17;
  for (int i = 0; names.size() < 6; ++i) {
    const std::string name = "n" + std::to_string(i);
    if (api_hash_code(name.c_str()) % 17 == bucket) names.push_back(name);
  }
  // The table stores pointers to the strings, so the vector must not grow from here on.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(api_hash_insert(hash, names[i].c_str(), &names[i]), 1);
  EXPECT_EQ(hash->buckets, 17);
  // The 21 cells are 17 buckets and 4 overflow cells. The five names fill one bucket and the whole
  // overflow area, so the sixth makes the table grow although 16 buckets are still empty. The new
  // size is 37 + 9 = 46.
  EXPECT_EQ(hash->cells, 21);
  EXPECT_EQ(api_hash_insert(hash, names[5].c_str(), &names[5]), 1);
  EXPECT_EQ(hash->buckets, 37);
  EXPECT_EQ(hash->cells, 46);
  EXPECT_EQ(hash->entries, 6);
  for (std::string& name : names) EXPECT_EQ(api_hash_find(hash, name.c_str()), &name);
  // A name already in the table is refused, so its stored pointer is not replaced.
  EXPECT_EQ(api_hash_insert(hash, names[0].c_str(), nullptr), 0);
  EXPECT_EQ(api_hash_find(hash, "absent"), nullptr);
  api_hash_destroy(hash, 0);
}

TEST_F(ApiNames, TheHashFunctionFoldsItsTopBits) {
  EXPECT_EQ(api_hash_code(""), 0u);
  EXPECT_EQ(api_hash_code("a"), 2u * 0 + 'a');
  // Each step shifts the code left by 2 and adds the next character: 97 * 4 + 98 = 486 for "ab".
  EXPECT_EQ(api_hash_code("ab"), (static_cast<std::uint32_t>('a') << 2) + 'b');
  // Long names stay below 2^28 after each step.
  EXPECT_LT(api_hash_code("a fairly long name with many characters"), 1u << 28);
}

}  // namespace
