// Shader declarations and their layout, function calls and their
// parameter blocks, shaders named and called, and dynamic lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/scene/api_fixture.h"
#include "scene/scncall1.h"

namespace {

// Counts the runs of counting_shader, which stands behind every name that declare registers. A
// test sets it to 0 before the calls it wants to count.
int calls_made = 0;
int counting_shader(void*, void*, void*, void*) { return ++calls_made; }

class ApiCalls : public ApiFixture {
 protected:
  // Links the name to counting_shader and then declares it. The result is either a real item or a
  // small type number cast to a pointer, as in the tests that pass 4. Returns 0 when the
  // declaration is refused.
  Tag declare(const char* name, ApiDeclItem* result, ApiDeclItem* params) {
    zt_link_register_builtin(name, reinterpret_cast<void*>(counting_shader));
    zt_api_funcdecl_begin(result, S(name), params);
    return zt_api_funcdecl_end();
  }

  static ApiDeclItem* item(int type, const char* name) { return zt_api_parameter_decl(type, name ? S(name) : nullptr, 0); }

  // Each append returns the head of the list, which must be passed on. Starting from null creates
  // the list.
  static ApiDeclItem* list(std::initializer_list<ApiDeclItem*> items) {
    ApiDeclItem* l = nullptr;
    for (ApiDeclItem* i : items) l = zt_api_parameter_append(l, i);
    return l;
  }

  // The name sits on the element and the array item around it has none, which is why the
  // declaration text reads ac"colors", with the array mark before the element's type.
  static ApiDeclItem* array(int element, const char* name) {
    ApiDeclItem* a = item(13, nullptr);
    zt_api_parameter_child(a, item(element, name));
    return a;
  }

  // The text is copied into a string while the declaration is still pinned, because the pointer
  // from zt_db_access may not be used after the unpin.
  static std::string text_of(Tag decl) {
    auto* d = static_cast<SceneFuncDecl*>(zt_db_access(decl));
    std::string text = scene_funcdecl_string(d);
    zt_db_unpin(decl);
    return text;
  }



  static int value(int type, const void* v) { return zt_api_parameter_value(type, const_cast<void*>(v), nullptr, nullptr); }
};

TEST_F(ApiCalls, DeclarationTextsSizesAndOffsets) {
  ApiDeclItem* result = item(12, nullptr);
  zt_api_parameter_child(result, list({item(4, "c"), item(2, "s")}));
  const Tag decl = declare("st", result, list({array(4, "colors"), item(1, "after"), item(8, "tex")}));
  // The braces hold the struct result, the equals sign ends it, and the parameters follow in
  // order.
  EXPECT_EQ(text_of(decl), "{c\"c\"s\"s\"}=ac\"colors\"i\"after\"S\"tex\"");
  auto* d = static_cast<SceneFuncDecl*>(zt_db_access(decl));
  EXPECT_EQ(d->result_type, 12);
  // The colour takes 16 bytes and the scalar behind it 4.
  EXPECT_EQ(d->result_size, 20);
  zt_db_unpin(decl);
  // An array of colours takes 24 bytes in the block: two 4-byte words and room for one 16-byte
  // element. That puts "after" at 24 and "tex" at 28. The item declared as type 8 is reported as
  // type 7.
  struct Case {
    int result;
    const char* path;
    int type, is_array, offset;
  } cases[] = {{1, "s", 2, 0, 16}, {1, "c", 4, 0, 0}, {0, "colors", 4, 1, 0}, {0, "after", 1, 0, 24},
               {0, "tex", 7, 0, 28}};
  for (const Case& c : cases) {
    int type = -1, is_array = -1, offset = -1;
    EXPECT_EQ(zt_api_parameter_lookup(&type, &is_array, &offset, decl, c.result, S(c.path)), 1) << c.path;
    EXPECT_EQ(type, c.type) << c.path;
    EXPECT_EQ(is_array, c.is_array) << c.path;
    EXPECT_EQ(offset, c.offset) << c.path;
  }
  int type, is_array;
  char* path = nullptr;
  // Byte 26 lies inside "after", which covers 24 to 27, so the lookup finds the parameter that
  // contains the offset and not just one that starts there.
  EXPECT_EQ(zt_api_parameter_offset_lookup(&type, &is_array, &path, nullptr, decl, 0, 26), 1);
  EXPECT_STREQ(path, "after");
  // The path was allocated for the caller, who must release it. A failed lookup sets the pointer
  // to null, so there is nothing to release then.
  zt_mem_int_release(__FILE__, __LINE__, path);
  EXPECT_EQ(zt_api_parameter_offset_lookup(&type, &is_array, &path, nullptr, decl, 0, 400), 0);
  EXPECT_EQ(path, nullptr);
}

TEST_F(ApiCalls, AnOffsetWhosePathDoesNotFitIsNotFound) {
  const std::string long_name(5000, 'p');
  const Tag decl = declare("long", reinterpret_cast<ApiDeclItem*>(4), list({item(2, "short"), item(2, long_name.c_str())}));
  int type, is_array;
  char* path = nullptr;
  EXPECT_EQ(zt_api_parameter_offset_lookup(&type, &is_array, &path, nullptr, decl, 0, 0), 1);
  EXPECT_STREQ(path, "short");
  zt_mem_int_release(__FILE__, __LINE__, path);
  // Offset 4 belongs to the parameter with the 5000-character name. It is reported as not found,
  // with a null path, rather than under a shortened name, while its neighbour at offset 0 still
  // works.
  EXPECT_EQ(zt_api_parameter_offset_lookup(&type, &is_array, &path, nullptr, decl, 0, 4), 0);
  EXPECT_EQ(path, nullptr);
}

TEST_F(ApiCalls, RefusedDeclarationsAndParameterLists) {
  ApiDeclItem* l = list({item(2, "Offset"), item(2, "DispScale")});
  // The second "Offset" has another type, but the name alone makes it a duplicate. The append
  // reports it and returns the list as it was.
  l = zt_api_parameter_append(l, item(1, "Offset"));
  EXPECT_TRUE(has('e', 58));
  EXPECT_STREQ(l->text, "s\"Offset\"s\"DispScale\"");
  // These two lengths mark the limit: 79 characters are accepted and 80 are refused.
  const std::string name79(79, 'n'), name80(80, 'n');
  EXPECT_NE(declare(name79.c_str(), reinterpret_cast<ApiDeclItem*>(4), l), 0u);
  EXPECT_EQ(declare(name80.c_str(), reinterpret_cast<ApiDeclItem*>(4), nullptr), 0u);
  EXPECT_TRUE(has('e', 12));
  // The same name was declared a few lines above, so this one is refused with a warning.
  EXPECT_EQ(declare(name79.c_str(), reinterpret_cast<ApiDeclItem*>(4), nullptr), 0u);
  EXPECT_TRUE(has('w', 5));
  Tag function;
  int offset, size, type;
  // No function call is open here, so there are no parameters to look the path up in.
  EXPECT_EQ(zt_api_parameter_path_lookup(&function, &offset, &size, &type, S("abc")), 0);
  EXPECT_EQ(messages('w').back().number, 6);
  EXPECT_EQ(messages('w').back().text, "abc: no parameters");
}

TEST_F(ApiCalls, ValuesAreConvertedCheckedAndStored) {
  // This gives a 28-byte block: s at 0, c at 4, m at 20 and t at 24.
  declare("f", reinterpret_cast<ApiDeclItem*>(4), list({item(2, "s"), item(4, "c"), item(15, "m"), item(3, "t")}));
  zt_api_material_begin(S("stone"));
  const Tag stone = zt_api_material_end();
  // The scope prefix is dropped, so "ns::f" finds the declaration of "f".
  ASSERT_EQ(zt_api_function_call(S("ns::f")), 1);
  const int one = 1;
  const float component = 0.25f;
  zt_api_parameter_name(S("s"));
  // A value of type 5 does not convert to a scalar. The refusal does not use up the parameter's
  // only place, so the integer that follows is still accepted and stored as 1.0f.
  EXPECT_EQ(value(5, &component), 0);
  EXPECT_TRUE(has('e', 33));
  EXPECT_EQ(value(1, &one), 1);
  zt_api_parameter_name(S("c"));
  // A colour is filled one component at a time, so it takes four scalars and the fifth is one too
  // many.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(value(2, &component), 1);
  EXPECT_EQ(value(2, &component), 0);
  EXPECT_EQ(messages('e').back().text, "too many values for arg \"c\" (more than 4) in function call \"f\"");
  zt_api_parameter_name(S("m"));
  // The same kind of value, a string, is stored in two ways. For the type 15 parameter it is
  // looked up as a name and becomes the material's tag. For the type 3 parameter below it becomes
  // a new SCENE_STRING element.
  EXPECT_EQ(zt_api_parameter_value(3, S("stone"), nullptr, nullptr), 1);
  zt_api_parameter_name(S("t"));
  EXPECT_EQ(zt_api_parameter_value(3, S("text"), nullptr, nullptr), 1);
  // An undeclared name gives only a warning and returns 1, so the call goes on. The value that
  // follows it is refused and leaves the block alone.
  EXPECT_EQ(zt_api_parameter_name(S("undeclared")), 1);
  EXPECT_TRUE(has('w', 17));
  EXPECT_EQ(value(2, &component), 0);
  const Tag call = zt_api_function_call_end(0);
  const auto block = block_of(call);
  ASSERT_EQ(block.size(), 28u);
  EXPECT_EQ(at<float>(block, 0), 1.0f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(at<float>(block, 4 + 4 * i), 0.25f);
  EXPECT_EQ(at<Tag>(block, 20), stone);
  const Tag text = at<Tag>(block, 24);
  ASSERT_EQ(zt_db_type(text), SCENE_STRING);
  EXPECT_STREQ(static_cast<const char*>(zt_db_access(text)), "text");
  zt_db_unpin(text);
  EXPECT_EQ(zt_api_function_call(S("undeclared_function")), 0);
  EXPECT_TRUE(has('e', 31));
}

TEST_F(ApiCalls, ArraysReserveTheirElementsBehindTheBlock) {
  // An integer array at offset 20 in a 32-byte block.
  declare("arr", reinterpret_cast<ApiDeclItem*>(4),
          list({item(4, "c"), item(1, "i"), array(1, "a")}));
  // The array takes three words at 20, 24 and 28: the index of the first element, the count, and
  // room for one element. Indices count from offset 28. Three elements do not fit there, so they
  // go behind the block at 32, which is index 1, and the size grows from 32 to 44. A single
  // element stays at 28 with index 0.
  for (const int count : {3, 1}) {
    ASSERT_EQ(zt_api_function_call(S("arr")), 1);
    zt_api_parameter_name(S("a"));
    ASSERT_EQ(zt_api_parameter_push(1), 1);
    for (int k = 0; k < count; ++k) {
      ASSERT_EQ(zt_api_new_array_element(), 1);
      const int v = 10 + k;
      ASSERT_EQ(value(1, &v), 1);
    }
    ASSERT_EQ(zt_api_parameter_pop(), 1);
    const auto block = block_of(zt_api_function_call_end(0));
    if (count == 3) {
      ASSERT_EQ(block.size(), 44u);
      EXPECT_EQ(at<int>(block, 20), 1);
      EXPECT_EQ(at<int>(block, 24), 3);
      for (int k = 0; k < 3; ++k) EXPECT_EQ(at<int>(block, 32 + 4 * k), 10 + k);
    } else {
      ASSERT_EQ(block.size(), 32u);
      EXPECT_EQ(at<int>(block, 20), 0);
      EXPECT_EQ(at<int>(block, 24), 1);
      EXPECT_EQ(at<int>(block, 28), 10);
    }
  }
  ASSERT_EQ(zt_api_function_call(S("arr")), 1);
  zt_api_parameter_name(S("c"));
  // "c" is a colour, so neither an array nor a struct level can be entered on it, and each kind of
  // push has its own error.
  EXPECT_EQ(zt_api_parameter_push(1), 0);
  EXPECT_TRUE(has('e', 45));
  EXPECT_EQ(zt_api_parameter_push(0), 0);
  EXPECT_TRUE(has('e', 44));
}

TEST_F(ApiCalls, ShaderSourcesFillTheIndirectionTable) {
  declare("src", reinterpret_cast<ApiDeclItem*>(4), nullptr);
  declare("dst", reinterpret_cast<ApiDeclItem*>(4), list({item(4, "c"), item(2, "s")}));
  zt_api_function_call(S("src"));
  const Tag source = zt_api_function_call_end(0);
  zt_api_shader_add(S("source"), source);
  zt_api_function_call(S("dst"));
  zt_api_parameter_name(S("c"));
  EXPECT_EQ(zt_api_parameter_shader(S("source")), 1);
  zt_api_parameter_name(S("s"));
  EXPECT_EQ(zt_api_parameter_shader(S("source")), 1);
  // A colour and a scalar can both take their value from a shader whose result is a colour.
  EXPECT_TRUE(messages('w').empty());
  // An unknown source is refused without touching the connection that "s" already has, as the last
  // of the five tags checked below shows.
  EXPECT_EQ(zt_api_parameter_shader(S("nothing")), 0);
  EXPECT_TRUE(has('e', 36));
  const Tag call = zt_api_function_call_end(0);
  auto* f = static_cast<SceneFunction*>(zt_db_access(call));
  EXPECT_EQ(f->indirect_size, 20);
  // Behind the record lie two runs of five words, four for the colour and one for the scalar, so
  // 20 bytes each. The first run holds 0, 4, 8 and 12 for the colour's components. The second
  // holds the source's tag once for every word.
  EXPECT_EQ(zt_db_size(call), 120 + 40);
  const auto* words = reinterpret_cast<const std::int32_t*>(f + 1);
  for (int w = 0; w < 4; ++w) EXPECT_EQ(words[w], 4 * w);
  for (int w = 0; w < 5; ++w) EXPECT_EQ(static_cast<Tag>(words[5 + w]), source);
  zt_db_unpin(call);
}

TEST_F(ApiCalls, NamedShadersListsAndImmediateCalls) {
  declare("sh", reinterpret_cast<ApiDeclItem*>(4), list({item(2, "s")}));
  zt_api_function_call(S("sh"));
  const Tag first = zt_api_function_call_end(0);
  EXPECT_EQ(zt_api_shader_add(S("named"), first), 1);
  zt_api_function_call(S("sh"));
  zt_api_parameter_name(S("s"));
  const float two = 2.0f;
  value(2, &two);
  const Tag second = zt_api_function_call_end(0);
  EXPECT_EQ(zt_api_shader_add(S("named"), second), 1);
  // Naming a second shader "named" keeps the first tag and replaces its contents, so whoever holds
  // the old tag sees the new parameters. That is why the block of first now reads 2.0.
  EXPECT_EQ(zt_api_function_assign(S("named")), first);
  EXPECT_EQ(at<float>(block_of(first), 0), 2.0f);
  EXPECT_EQ(zt_api_function_assign(S("unknown")), 0u);
  EXPECT_TRUE(has('e', 32));
  zt_api_function_call(S("sh"));
  const Tag unnamed = zt_api_function_call_end(0);
  // Appending to 0 starts a chain. Each append returns the head, so the chain is known by the tag
  // of its first function.
  Tag chain = zt_api_function_append(0, first);
  chain = zt_api_function_append(chain, unnamed);
  EXPECT_EQ(chain, first);
  calls_made = 0;
  EXPECT_EQ(zt_api_shader_call(chain, nullptr, nullptr), 1);
  // One call on the head runs both functions of the chain.
  EXPECT_EQ(calls_made, 2);
  EXPECT_EQ(zt_api_shader_call(chain, S("no_camera"), nullptr), 0);
  EXPECT_TRUE(has('e', 46));
  EXPECT_EQ(zt_api_function_delete(&chain), 1);
  EXPECT_EQ(chain, 0u);
  // Deleting the chain clears the caller's tag and removes the function without a name, but a
  // named shader stays because it can still be assigned by name.
  EXPECT_EQ(zt_db_type(first), SCENE_FUNC);
  EXPECT_EQ(zt_db_type(unnamed), 0);
  EXPECT_EQ(zt_api_function_delete(nullptr), 0);
}

// A full list grows by half its size plus one. The 1025th item takes it from 1024 to 1024 + 512 +
// 1 = 1537, and the 1538th to 1537 + 768 + 1 = 2306.
TEST_F(ApiCalls, DynamicListsGrowByHalfAndStoreByType) {
  ztDlist* list = zt_api_dlist_create(4);
  ASSERT_NE(list, nullptr);
  for (int i = 0; i < 1538; ++i) {
    zt_api_dlist_add(list, &i);
    if (i == 1023) {
      EXPECT_EQ(list->capacity, 1024);
    } else if (i == 1024) {
      EXPECT_EQ(list->capacity, 1537);
    }
  }
  EXPECT_EQ(list->capacity, 2306);
  EXPECT_EQ(static_cast<int*>(list->data)[1537], 1537);
  zt_api_dlist_delete(list);
  // The explicit pad keeps the weight at byte 8, so the struct matches the 16-byte record the list
  // copies.
  struct Pair {
    std::int32_t vertex, pad;
    double weight;
  } pair{7, 0, 0.5};
  ztDlist* weighted = zt_api_dlist_create(6);
  zt_api_dlist_add(weighted, &pair);
  Pair back;
  std::memcpy(&back, weighted->data, sizeof back);
  EXPECT_EQ(back.vertex, 7);
  EXPECT_EQ(back.weight, 0.5);
  ztDlist* pointers = zt_api_dlist_create(5);
  ztDlist* integers = zt_api_dlist_create(7);
  zt_api_dlist_add(pointers, &pair);
  // Type 7 takes the integer itself in the pointer argument, whereas type 5 stores the pointer as
  // given and type 6 copies what it points to.
  zt_api_dlist_add(integers, reinterpret_cast<void*>(static_cast<std::uintptr_t>(42)));
  EXPECT_EQ(static_cast<void**>(pointers->data)[0], &pair);
  EXPECT_EQ(static_cast<std::int32_t*>(integers->data)[0], 42);
  for (ztDlist* l : {weighted, pointers}) zt_api_dlist_delete(l);
  // The integer list is left out of the loop above because it is still needed here.
  EXPECT_EQ(zt_api_taglist(integers) != 0, true);
  EXPECT_EQ(zt_api_dlist_delete(nullptr), 1);
  EXPECT_EQ(zt_api_dlist_create(8), nullptr);
  EXPECT_TRUE(has('e', 17));
}

}  // namespace
