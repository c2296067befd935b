// Shader declarations: the parameter type table, the text form of
// declarations (a result part, "=", a parameter part; items of an optional
// "a", a type letter and a quoted name; structs in braces), the calls that
// build them and the lookups from a parameter path to its type and offset in
// the parameter block and back. Parameters lie in declaration order with no
// padding; an array takes one element plus its 8-byte slot.
#include <cstdio>
#include <cstring>

#include "runtime/msg.h"
#include "runtime/registry.h"
#include "runtime/threadstate.h"
#include "scene/apiint.h"
#include "scene/scncall1.h"

namespace {

// The limit counts the terminator: a function name of 79 characters is accepted, one of 80 gets
// error 12.
constexpr int kNameLimit = 80;
constexpr std::size_t kPathSize = 4096;

// Zeroed until api_types_init copies kTypes here, so rows handed out before that call would read
// as empty. The letter and size lookups use kTypes directly and do not depend on it.
ApiTypeInfo type_table[kApiTypeNone];

// The row position is the type code, so the order must not change. Element size times count gives
// the bytes in a parameter block: color 4 * 4 = 16, vector 4 * 3 = 12, transform 4 * 16 = 64. A
// struct has 0 because its members supply the size.
constexpr ApiTypeInfo kTypes[kApiTypeNone] = {
    {0, 4, 1, 'b', "boolean"},  {1, 4, 1, 'i', "integer"},         {2, 4, 1, 's', "scalar"},
    {3, 4, 1, '$', "string"},   {2, 4, 4, 'c', "color"},           {2, 4, 3, 'v', "vector"},
    {2, 4, 16, 't', "transform"}, {7, 4, 1, 'S', "shader"},        {14, 4, 1, 'S', "scalar texture"},
    {14, 4, 1, 'C', "color texture"}, {14, 4, 1, 'V', "vector texture"}, {11, 4, 1, 'l', "light"},
    {12, 0, 1, '{', "struct"},  {13, 4, 2, 'a', "array"},          {14, 4, 1, 'C', ""},
    {15, 4, 1, 'm', "material"}, {16, 4, 1, 'g', "geometry"},      {17, 4, 1, 'L', "lightprofile"},
    {18, 4, 1, 'd', "data"},    {19, 4, 1, 'f', "spectrum"}};

const char* skip_quoted(const char* p) {
  ++p;
  while (*p && *p != '"') ++p;
  return *p ? p + 1 : p;
}

std::size_t component_length(const char* path) {
  const char* dot = std::strchr(path, '.');
  return dot ? static_cast<std::size_t>(dot - path) : std::strlen(path);
}

// Lengths are compared first, so the component "col" does not match a parameter named "color".
bool name_is(const ApiDeclEntry& e, const char* component, std::size_t length) {
  return e.name && static_cast<std::size_t>(e.name_length) == length && std::strncmp(e.name, component, length) == 0;
}

ApiDeclItem* new_item(const char* text) {
  auto* item = static_cast<ApiDeclItem*>(api_alloc(sizeof(ApiDeclItem)));
  item->text = api_strdup(text);
  return item;
}

void free_item(ApiDeclItem* item) {
  if (!item) return;
  api_free(item->text);
  api_free(item);
}

// tail must not point into item->text, because the reallocation may move that block; entry
// pointers parsed from the old text go stale for the same reason. Copying b + 1 bytes brings the
// terminator along.
void append_text(ApiDeclItem* item, const char* tail) {
  const std::size_t a = std::strlen(item->text), b = std::strlen(tail);
  item->text = static_cast<char*>(zt_mem_int_reallocate(__FILE__, __LINE__, item->text, a + b + 1));
  std::memcpy(item->text + a, tail, b + 1);
}

// Bounded append of `length` bytes to the 4096-byte path: false when it does not fit.
bool path_append(char* path, std::size_t* used, const char* text, std::size_t length) {
  // The extra byte is for the terminator: with 4090 bytes used, 5 more fit exactly and 6 do not.
  if (*used + length + 1 > kPathSize) return false;
  std::memcpy(path + *used, text, length);
  *used += length;
  path[*used] = '\0';
  return true;
}

// running is the block offset of the next entry to examine. Nested walks share it, so the members
// of a struct continue the count of the list around them.
struct OffsetSearch {
  int target;
  int running;
  char* path;
  std::size_t used;
  int type;
  int is_array;
  const char* position;
};

// 1 found, 0 not in this list, -1 the path does not fit.
int offset_walk(OffsetSearch* s, const char* p) {
  ApiDeclEntry e;
  while (api_decl_entry(&e, p)) {
    if (!e.name) {
      p = e.members ? e.members : e.end;
      continue;
    }
    const std::size_t mark = s->used;
    if (!path_append(s->path, &s->used, e.name, static_cast<std::size_t>(e.name_length))) return -1;
    s->position = p;
    if (e.is_array) {
      // The 8-byte slot precedes the element: a target at its start means the array itself, a
      // later one goes on to the element or its members.
      if (s->running >= s->target) return s->type = e.type, s->is_array = 1, 1;
      s->running += 8;
    }
    if (e.members) {
      if (!path_append(s->path, &s->used, ".", 1)) return -1;
      const int found = offset_walk(s, e.members);
      if (found) return found;
    } else {
      const int size = e.is_array ? e.size - 8 : e.size;
      if (s->target < s->running + size) return s->type = e.type, s->is_array = e.is_array, 1;
      s->running += size;
    }
    // Takes the entry's name, and the dot of a struct, off again, so the next entry is appended to
    // its ancestors alone.
    s->used = mark;
    s->path[mark] = '\0';
    p = e.end;
  }
  return 0;
}

const char* decl_text(SceneFuncDecl* decl) { return scene_funcdecl_string(decl); }

}  // namespace

void api_types_init() { std::memcpy(type_table, kTypes, sizeof type_table); }

const ApiTypeInfo* zt_api_get_typeinfo(int type) {
  return type >= 0 && type < kApiTypeNone ? &type_table[type] : nullptr;
}

// The first row wins where a letter occurs twice: 'S' gives 7, not 8, and 'C' gives 9, not 14. An
// unknown letter gives kApiTypeNone, for which api_type_size returns 0.
int api_type_of_letter(char letter) {
  for (int type = 0; type < kApiTypeNone; ++type)
    if (kTypes[type].letter == letter) return type;
  return kApiTypeNone;
}

int api_type_size(int type) {
  return type >= 0 && type < kApiTypeNone ? kTypes[type].element_size * kTypes[type].count : 0;
}

// An '=' inside a quoted name is not taken for the separator. Text without a separator yields its
// terminator, which reads as an empty list.
const char* api_decl_params(const char* text) {
  for (bool quoted = false; *text; ++text) {
    if (*text == '"') quoted = !quoted;
    else if (*text == '=' && !quoted) return text + 1;
  }
  return text;
}

// Parses one entry at p and sets end behind it, so callers step through a list by moving to end.
// Result 0 means the list is over: terminator, closing brace or '='. For ac"x" the entry is an
// array of type 4 named x with size 16 + 8 = 24.
int api_decl_entry(ApiDeclEntry* e, const char* p) {
  if (!*p || *p == '}' || *p == '=') return 0;
  *e = ApiDeclEntry{};
  if (*p == 'a') e->is_array = 1, ++p;
  const char letter = *p ? *p++ : '\0';
  e->type = api_type_of_letter(letter);
  if (*p == '"') {
    e->name = p + 1;
    p = skip_quoted(p);
    e->name_length = static_cast<int>(p - e->name - 1);
  }
  if (letter == '{') {
    e->members = p;
    ApiDeclEntry member;
    // Members are parsed recursively, both to add up their sizes and to find the matching brace:
    // {"s"i"n"c"k"} has size 4 + 16 = 20.
    while (api_decl_entry(&member, p)) {
      e->size += member.size;
      p = member.end;
    }
    if (*p == '}') ++p;
  } else {
    e->size = api_type_size(e->type);
  }
  if (e->is_array) e->size += 8;
  e->end = p;
  return 1;
}

// Adds the sizes of the named entries it passes until the first path component matches, then
// recurses into the members for the rest of a dotted path with the same running offset. The caller
// must set *offset to 0 first; it changes even when nothing is found, while type and is_array are
// written on a match.
int api_decl_walk(int* type, int* is_array, int* offset, const char* position, const char* path) {
  const std::size_t length = component_length(path);
  int last_size = 0;
  for (const char* p = position;;) {
    if (*p == '=') {
      // An unnamed result such as "c=" skips the sum below, so its 16 bytes are added here;
      // api_decl_create reads them as the result size.
      if (p > position && p[-1] != '}') *offset += last_size;
      return 0;
    }
    ApiDeclEntry e;
    if (!api_decl_entry(&e, p)) return 0;
    last_size = e.size;
    if (!e.name) {
      // An unnamed struct is the result's own braces: its members follow.
      p = e.members && !e.is_array ? e.members : e.end;
      continue;
    }
    if (name_is(e, path, length)) {
      if (e.members && path[length] == '.') return api_decl_walk(type, is_array, offset, e.members, path + length + 1);
      *type = e.type;
      *is_array = e.is_array;
      return 1;
    }
    *offset += e.size;
    p = e.end;
  }
}

// Takes over name, even where it is dropped. A type out of range becomes the last row of the
// table.
ApiDeclItem* zt_api_parameter_decl(int type, char* name, int) {
  ModuleScope scope(MOD_API);
  if (type < 0 || type >= kApiTypeNone) type = kApiTypeNone - 1;
  char letter[2] = {kTypes[type].letter, '\0'};
  ApiDeclItem* item = new_item(letter);
  // An array item is just the prefix "a". The name comes with the element that
  // zt_api_parameter_child appends: "a" and c"x" make ac"x".
  if (name && type == 13) {
    zt_debug("ignoring name of array \"%s\"", name);
  } else if (name) {
    append_text(item, "\"");
    append_text(item, name);
    append_text(item, "\"");
  }
  api_free(name);
  return item;
}

// child is freed on both paths; if either item is null, parent stays as it was and the result is
// 0.
int zt_api_parameter_child(ApiDeclItem* parent, ApiDeclItem* child) {
  ModuleScope scope(MOD_API);
  if (!parent || !child) return free_item(child), 0;
  append_text(parent, child->text);
  // The struct is closed at once, so child must already hold the complete member list: {"s" with
  // i"n"c"k" becomes {"s"i"n"c"k"}.
  if (parent->text[0] == '{') append_text(parent, "}");
  free_item(child);
  return 1;
}

// Takes over item and returns the list to go on with, which is item itself when list is null. A
// name already in the list is refused, since a lookup by path would stop at the first of the two.
ApiDeclItem* zt_api_parameter_append(ApiDeclItem* list, ApiDeclItem* item) {
  ModuleScope scope(MOD_API);
  if (!list) return item;
  if (!item) return list;
  ApiDeclEntry e;
  if (api_decl_entry(&e, item->text) && e.name) {
    char name[kPathSize];
    // The entry's name is an unterminated slice of the item's text, while the walk needs a
    // terminated path.
    std::snprintf(name, sizeof name, "%.*s", e.name_length, e.name);
    int type = 0, is_array = 0, offset = 0;
    if (api_decl_walk(&type, &is_array, &offset, list->text, name)) {
      zt_api_nerror(58, "ignoring duplicate parameter \"%s\"in declaration", name);
      free_item(item);
      return list;
    }
  }
  append_text(list, item->text);
  free_item(item);
  return list;
}

// Takes over result, name and params and frees them on success and failure alike. A name that is
// too long or already declared gives null and tag 0, and the earlier declaration stays in force.
SceneFuncDecl* api_decl_create(Tag* tag, int kind, ApiDeclItem* result, char* name, ApiDeclItem* params) {
  ApiContext* context = api_context();
  *tag = 0;
  SceneFuncDecl* decl = nullptr;
  api_set_defining(context, 0, "declaration", name);
  char* expanded = name ? zt_lib_registry_lookup(name, 0) : nullptr;
  if (!expanded) expanded = api_strdup(name ? name : "");
  if (result && !zt_link_lookup(expanded))
    zt_api_nwarning(4, "declaring nonexisting function %s %s", expanded,
                    name && std::strcmp(name, expanded) != 0 ? name : "");
  api_free(name);
  context->decl.tag = 0;
  // result may carry a small type code in place of a pointer: 5 is turned into the item "v". Null
  // reads as code 0 and therefore declares a boolean.
  const auto code = reinterpret_cast<std::uintptr_t>(result);
  if (code < kApiTypeNone) result = zt_api_parameter_decl(static_cast<int>(code), nullptr, 0);
  Tag existing = 0;
  if (std::strlen(expanded) >= kNameLimit) {
    zt_api_nerror(12, "name %s too long, ignored", expanded);
  } else if (api_symbol_lookup_quiet(&existing, API_NS_FUNCDECL, expanded)) {
    zt_api_nwarning(5, "ignoring redeclaration of function %s", expanded);
  } else {
    const char* result_text = result ? result->text : "";
    const char* param_text = params ? params->text : "";
    // The two extra bytes are the '=' and the terminator.
    const std::size_t length = std::strlen(result_text) + std::strlen(param_text) + 2;
    decl = static_cast<SceneFuncDecl*>(zt_scene_create(tag, SCENE_FUNCDECL, static_cast<SceneArg>(length), 0));
    char* text = scene_funcdecl_string(decl);
    std::snprintf(text, length, "%s=%s", result_text, param_text);
    decl->kind = kind;
    const int type = api_type_of_letter(text[0]);
    // A result letter that is not in the table is stored as color.
    decl->result_type = type == kApiTypeNone ? 4 : type;
    int ignored_type = 0, ignored_array = 0, size = 0;
    api_decl_walk(&ignored_type, &ignored_array, &size, text, "");
    decl->result_size = size;
    std::snprintf(decl->name, sizeof decl->name, "%s", expanded);
    api_symbol_define(API_NS_FUNCDECL, expanded, *tag);
    api_notify(context, expanded, *tag, 'c');
  }
  free_item(result);
  free_item(params);
  api_free(expanded);
  return decl;
}

SceneFuncDecl* zt_api_funcdecl_begin(ApiDeclItem* result, char* name, ApiDeclItem* params) {
  ModuleScope scope(MOD_API);
  Tag tag = 0;
  SceneFuncDecl* decl = api_decl_create(&tag, 0, result, name, params);
  // A failed declaration stores 0 here, so zt_api_funcdecl_end closes nothing and returns 0.
  api_context()->decl.tag = tag;
  return decl;
}

Tag zt_api_funcdecl_end() {
  ModuleScope scope(MOD_API);
  return api_named_end(&api_context()->decl.tag);
}

// Takes over path and frees it whatever the outcome. With result set the walk starts at the front
// of the text and cannot pass the '='; otherwise it starts behind it. is_array may be null, type
// and offset may not.
int zt_api_parameter_lookup(int* type, int* is_array, int* offset, Tag decl_tag, int result, char* path) {
  ModuleScope scope(MOD_API);
  int found = 0;
  auto* decl = decl_tag && path && zt_db_type(decl_tag) == SCENE_FUNCDECL ? static_cast<SceneFuncDecl*>(zt_db_access(decl_tag))
                                                                        : nullptr;
  if (decl) {
    const char* text = decl_text(decl);
    int array = 0;
    *offset = 0;
    found = api_decl_walk(type, &array, offset, result ? text : api_decl_params(text), path);
    if (is_array) *is_array = array;
    zt_db_unpin(decl_tag);
  }
  api_free(path);
  return found;
}

// Takes over text. function and size are set on success alone; for an array, size is that of one
// element without the 8-byte slot.
int zt_api_parameter_path_lookup(Tag* function, int* offset, int* size, int* type, char* text) {
  ModuleScope scope(MOD_API);
  int found = 0;
  char* dot = text ? std::strchr(text, '.') : nullptr;
  // The first dot splits the text: "phong.spec.color" gives the shader "phong" and the path
  // "spec.color". A dot with nothing behind it counts as having no parameters.
  if (!dot || !dot[1]) {
    zt_api_nwarning(6, "%s: no parameters", text ? text : "");
    api_free(text);
    return 0;
  }
  *dot = '\0';
  const char* path = dot + 1;
  Tag tag = 0;
  if (!api_symbol_lookup_quiet(&tag, API_NS_GLOBAL, text)) {
    zt_api_nwarning(7, "%s is undefined", text);
  } else if (zt_db_type(tag) != SCENE_FUNC) {
    zt_api_nwarning(8, "%s is not a function", text);
  } else {
    auto* call = static_cast<SceneFunction*>(zt_db_access(tag));
    const Tag decl_tag = call->declaration;
    zt_db_unpin(tag);
    int is_array = 0;
    *offset = 0;
    auto* decl = decl_tag ? static_cast<SceneFuncDecl*>(zt_db_access(decl_tag)) : nullptr;
    found = decl && api_decl_walk(type, &is_array, offset, api_decl_params(decl_text(decl)), path);
    if (decl) zt_db_unpin(decl_tag);
    if (!found) {
      zt_api_nwarning(9, "shader %s has no parameter %s", text, path);
    } else {
      *function = tag;
      *size = api_type_size(*type);
    }
  }
  // path points into text, so text has to live until the last warning has used it.
  api_free(text);
  return found;
}

// On success *path passes to the caller, who has to free it. On failure it is null and the buffer
// is freed here. position may be null.
int zt_api_parameter_offset_lookup(int* type, int* is_array, char** path, const char** position, Tag decl_tag,
                                   int result, int offset) {
  ModuleScope scope(MOD_API);
  *path = nullptr;
  if (!decl_tag || zt_db_type(decl_tag) != SCENE_FUNCDECL) return 0;
  auto* decl = static_cast<SceneFuncDecl*>(zt_db_access(decl_tag));
  const char* text = decl_text(decl);
  OffsetSearch search{offset, 0, static_cast<char*>(api_alloc(kPathSize)), 0, 0, 0, nullptr};
  const int found = offset_walk(&search, result ? text : api_decl_params(text)) == 1 && search.used > 0;
  zt_db_unpin(decl_tag);
  if (!found) {
    api_free(search.path);
    return 0;
  }
  *type = search.type;
  *is_array = search.is_array;
  *path = search.path;
  if (position) *position = search.position;
  return 1;
}
