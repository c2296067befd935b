// Function calls: a declared shader with its parameter values, built from
// a sequence of calls into parameter records (nested for structs and
// arrays), then laid out in the declared parameter block of a "func"
// element; naming a call as a shader, function lists and running C-shader
// calls at once.
#include <cstring>

#include "runtime/msg.h"
#include "runtime/registry.h"
#include "runtime/threadstate.h"
#include "scene/apiint.h"
#include "scene/scncall1.h"

namespace {

// Storage types whose value is the tag of an element; zt_api_parameter_value accepts a name or an
// integer tag for them.
bool tag_valued(int base) { return base == 7 || base == 11 || (base >= 14 && base <= 19); }

int base_type(int type) { return zt_api_get_typeinfo(type) ? zt_api_get_typeinfo(type)->storage_type : kApiTypeNone; }

const char* call_name(const ApiCallState& call) { return call.decl_name ? call.decl_name : ""; }

// Frees a chain of records and, unless a function took them over, the
// string elements their values made.
void free_records(ApiParam* record, bool delete_strings) {
  while (record) {
    ApiParam* next = record->next;
    free_records(record->child, delete_strings);
    // A record with a source holds a member offset in its value, not a string tag, so it must not
    // be deleted as one.
    if (delete_strings && record->type == 3 && !record->source) {
      Tag string_tag;
      std::memcpy(&string_tag, record->value, sizeof string_tag);
      if (string_tag) zt_db_delete(string_tag);
    }
    api_free(record->name);
    api_free(record);
    record = next;
  }
}

ApiParam* new_record(const char* name, int type, int is_array, int size, int offset, const char* members) {
  // The links, source and value are not set here yet are read later, so the memory has to come
  // zeroed from api_alloc. The name is copied, while members stays a borrowed pointer that
  // free_records leaves alone.
  auto* record = static_cast<ApiParam*>(api_alloc(sizeof(ApiParam)));
  record->name = name ? api_strdup(name) : nullptr;
  record->type = type;
  record->is_array = is_array;
  record->size = size;
  record->offset = offset;
  record->members = members;
  return record;
}

void link_record(ApiCallState& call, ApiParam* record) {
  *call.link = record;
  // The link is the address of the pointer that the next record will fill, so siblings, first
  // children and the head of the list are all appended in the same way.
  call.link = &record->next;
  call.current[call.level] = record;
  call.value_count = 0;
}

// The nearest named parameter up the levels, for messages.
const char* nearest_name(const ApiCallState& call) {
  for (int level = call.level; level >= 0; --level) {
    // Array elements have no name, so for them the search goes on to the enclosing array and then
    // to the levels above.
    const ApiParam* record = call.current[level] ? call.current[level] : call.parent[level];
    if (record && record->name) return record->name;
    if (call.parent[level] && call.parent[level]->name) return call.parent[level]->name;
  }
  return "<none>";
}

Tag string_element(const char* text) {
  Tag tag = 0;
  const std::size_t length = std::strlen(text) + 1;
  auto* data = static_cast<char*>(zt_scene_create(&tag, SCENE_STRING, static_cast<SceneArg>(length)));
  std::memcpy(data, text, length);
  zt_scene_edit_end(tag);
  return tag;
}

// The tag a name stands for as a value of declared type `type`; 0 after an error.
Tag tag_for_name(int type, const char* name) {
  Tag tag = 0;
  // Works on a duplicate because the caller still owns name and frees it itself.
  char* scoped = zt_api_scope_apply(api_strdup(name));
  switch (base_type(type)) {
    case 7: {
      const ApiTypeInfo* info = zt_api_get_typeinfo(type);
      const int kind = info->letter == 'S' ? API_NS_STEXTURE : info->letter == 'V' ? API_NS_VTEXTURE : API_NS_CTEXTURE;
      // The global namespace wins; the namespace of the texture kind, chosen by the type's letter,
      // is tried only when the frame has per-kind namespaces switched on.
      if (!api_symbol_lookup_quiet(&tag, API_NS_GLOBAL, scoped) &&
          !(api_context()->frame.per_kind_namespaces && api_symbol_lookup_quiet(&tag, kind, scoped)))
        zt_api_nerror(35, "undefined shader \"%s\"", scoped);
      break;
    }
    case 15:
      tag = zt_api_material_lookup(api_strdup(scoped));
      break;
    case 11:
      api_symbol_lookup(&tag, API_NS_LIGHT, scoped);
      break;
    default:
      api_symbol_lookup(&tag, API_NS_GLOBAL, scoped);
      break;
  }
  api_free(scoped);
  return tag;
}

// Bytes that one value takes in a record. Types with 0 carry no direct value of their own; the
// default of 4 covers single words, including tags.
int value_size(int type) {
  switch (type) {
    case 4: return 16;
    case 5: return 12;
    case 6: return 64;
    case 12: case 13: case 8: case 9: case 10: return 0;
    default: return 4;
  }
}

// Places the records of one level: `base` is the absolute offset of the
// enclosing parameter; arrays with several elements go after `*end`.
void layout(ApiParam* record, int base, int* end) {
  for (; record; record = record->next) {
    // Offsets start out relative to the enclosing level and become absolute here, so layout may
    // run only once over a list.
    record->offset += base;
    if (record->source) continue;
    if (record->is_array) {
      // An array parameter is declared as an 8-byte header followed by room for one element, so a
      // single element stays in place with index 0.
      const int element_size = record->size - 8;
      int start = record->offset + 8;
      record->first_index = 0;
      if (record->elements > 1 && element_size > 0) {
        // Longer arrays move to the end of the block. The header stores an index counted in
        // elements from the in-place slot, so the distance must be a multiple of the element size.
        // With offset 0, 12-byte elements and an end of 24, start moves from 24 to 32, because 32
        // - 8 = 24 divides by 12; the index is 2, and three elements push the end to 68.
        start = *end;
        while ((start - record->offset - 8) % element_size) ++start;
        record->first_index = (start - record->offset - 8) / element_size;
        *end = start + record->elements * element_size;
      }
      int k = 0;
      for (ApiParam* element = record->child; element; element = element->next, ++k) {
        // Elements get absolute offsets directly. The end already lies behind the whole run, so
        // arrays nested inside an element are placed after it and cannot overlap its siblings.
        element->offset = start + k * element_size;
        if (element->child) layout(element->child, element->offset, end);
      }
    } else if (record->child) {
      layout(record->child, record->offset, end);
    }
  }
}

void write_records(const ApiParam* record, std::uint8_t* block, Tag* table, int block_size) {
  for (; record; record = record->next) {
    // Records that would reach outside the block are skipped. For an array only the header is
    // tested here, as its elements may lie elsewhere and are tested one by one.
    if (record->offset < 0 || record->offset + (record->is_array ? 8 : record->size) > block_size) continue;
    std::uint8_t* at = block + record->offset;
    if (record->source) {
      int member;
      std::memcpy(&member, record->value, sizeof member);
      // A parameter fed by a shader stores, word by word, the byte offset in that shader's result,
      // and the table holds the shader's tag at the same word index. At offset 8 with size 12 and
      // member offset 16, words 2 to 4 get 16, 20 and 24.
      for (int word = 0; word * 4 < record->size; ++word) {
        const int value = member + 4 * word;
        std::memcpy(at + 4 * word, &value, 4);
        if (table) table[record->offset / 4 + word] = record->source;
      }
    } else if (record->is_array) {
      const std::int32_t slot[2] = {record->first_index, record->elements};
      std::memcpy(at, slot, sizeof slot);
      for (const ApiParam* element = record->child; element; element = element->next) {
        if (element->child) write_records(element->child, block, table, block_size);
        else if (element->offset + element->size <= block_size)
          std::memcpy(block + element->offset, element->value, static_cast<std::size_t>(element->size));
      }
    } else if (record->child || record->type == 12) {
      // Children of a struct already have absolute offsets, so they are written to the same block;
      // a struct without children leaves its bytes zero.
      write_records(record->child, block, table, block_size);
    } else {
      std::memcpy(at, record->value, static_cast<std::size_t>(record->size < 64 ? record->size : 64));
    }
  }
}

// Sums the declared sizes of one level. The result is the smallest block size, behind which layout
// puts the longer arrays.
int top_level_size(const char* params) {
  int size = 0;
  ApiDeclEntry e;
  for (const char* p = params; api_decl_entry(&e, p); p = e.end) size += e.size;
  return size;
}

void reset_call(ApiContext* context, bool delete_strings) {
  ApiCallState& call = context->call;
  free_records(call.list, delete_strings);
  api_free(call.decl_name);
  // Releases the pin that zt_api_function_call took. The declaration text is borrowed by positions
  // and members, so the records have to be gone by then.
  if (call.decl) zt_db_unpin(call.decl);
  call = ApiCallState{};
  // The fresh state has no valid link; without this line the first link_record of the next call
  // would write through it.
  call.link = &call.list;
}

}  // namespace

// Drops a call that produced no function, so the string elements made for its values are deleted
// as well.
void api_call_reset(ApiContext* context) { reset_call(context, true); }

int zt_api_function_call(char* name) {
  ModuleScope scope(MOD_API);
  ApiContext* context = api_context();
  // A call left unfinished is dropped with its records and string elements.
  api_call_reset(context);
  ApiCallState& call = context->call;
  // A registry entry can replace the name before the declaration is looked up; name itself is
  // consumed on every path.
  char* expanded = name ? zt_lib_registry_lookup(name, 0) : nullptr;
  if (!expanded) expanded = api_strdup(name ? name : "");
  api_free(name);
  Tag decl = 0;
  const char* matched = expanded;
  // Strips leading scopes until a declaration is found: "a::b::c" is tried first, then "b::c",
  // then "c".
  while (!api_symbol_lookup_quiet(&decl, API_NS_FUNCDECL, matched)) {
    const char* colons = std::strstr(matched, "::");
    if (!colons) break;
    matched = colons + 2;
  }
  if (!decl || zt_db_type(decl) != SCENE_FUNCDECL) {
    zt_api_nerror(31, "call to undeclared function \"%s\"", expanded);
    api_free(expanded);
    return 0;
  }
  call.decl = decl;
  // The declaration stays pinned for the whole call, because parameter positions point into its
  // text; reset_call unpins it.
  call.decl_record = static_cast<SceneFuncDecl*>(zt_db_access(decl));
  // matched points into expanded, so it has to be copied before expanded is freed.
  call.decl_name = api_strdup(matched);
  call.position[0] = api_decl_params(scene_funcdecl_string(call.decl_record));
  api_free(expanded);
  return 1;
}

int zt_api_parameter_name(char* name) {
  ModuleScope scope(MOD_API);
  ApiCallState& call = api_context()->call;
  if (!call.decl || !name) {
    api_free(name);
    return 0;
  }
  call.named = 1;
  int offset = 0;
  ApiDeclEntry e;
  const std::size_t length = std::strlen(name);
  // The offset is the sum of the sizes passed over, relative to this level: after parameters of 16
  // and 4 bytes the third one starts at 20. layout adds the base of the enclosing parameter later.
  for (const char* p = call.position[call.level]; api_decl_entry(&e, p); p = e.end) {
    if (e.name && static_cast<std::size_t>(e.name_length) == length && std::strncmp(e.name, name, length) == 0) {
      link_record(call, new_record(name, e.type, e.is_array, e.size, offset, e.members));
      api_free(name);
      return 1;
    }
    offset += e.size;
  }
  // With no current record, the values that follow an unknown name are refused quietly by
  // zt_api_parameter_value. The statement still counts as handled, hence the warning and the
  // result 1.
  call.current[call.level] = nullptr;
  zt_api_nwarning(17, "illegal argument \"%s\" for function call to \"%s\"", name, call_name(call));
  api_free(name);
  return 1;
}

int zt_api_parameter_value(int type, void* value, void* ignored, int* size) {
  ModuleScope scope(MOD_API);
  ApiCallState& call = api_context()->call;
  ApiParam* record = call.decl ? call.current[call.level] : nullptr;
  // Only a value of type 3 is owned by this call, which frees it on every return; values of other
  // types are just read.
  char* text = type == 3 ? static_cast<char*>(value) : nullptr;
  if (size) *size = 0;
  if (!record || !value) {
    api_free(text);
    return 0;
  }
  const int declared = record->type, base = base_type(declared);
  int stored_type = type;
  std::uint8_t scratch[64] = {};
  int stored = value_size(type);
  // Conversions by declared storage type: a name becomes a tag further down, an integer becomes a
  // float or is taken as a tag. Any other mismatch is error 33.
  if (type == 3 && tag_valued(base)) {
    stored_type = base;
  } else if (type == 1 && base == 2) {
    const float f = static_cast<float>(*static_cast<const std::int32_t*>(value));
    std::memcpy(scratch, &f, 4);
    stored_type = 2;
  } else if (type == 1 && tag_valued(base)) {
    // Callers that hold a tag already pass it as an integer.
    std::memcpy(scratch, value, 4);
    stored_type = base;
  } else if (type != base && type != declared) {
    zt_api_nerror(33, "incorrect arg type \"%s\" in function call \"%s\" or missing comma",
                  record->name ? record->name : "<none>", call_name(call));
    api_free(text);
    return 0;
  } else if (type != 3) {
    std::memcpy(scratch, value, static_cast<std::size_t>(stored));
  }
  const ApiTypeInfo* info = zt_api_get_typeinfo(declared);
  const int capacity = info ? info->count : 1;
  // Values of one parameter are packed one after another. In a 12-byte parameter with a count of
  // 3, the third 4-byte value goes to byte 8 and a fourth is refused with error 34. The 64-byte
  // limit keeps the copy inside scratch and the record's value.
  const int slot = call.value_count * stored;
  if (call.value_count >= capacity || slot + stored > (record->size > 64 ? 64 : (record->size ? record->size : 64))) {
    zt_api_nerror(34, "too many values for arg \"%s\" (more than %d) in function call \"%s\"",
                  record->name ? record->name : "<none>", capacity, call_name(call));
    api_free(text);
    return 0;
  }
  if (record->source) {
    zt_api_nwarning(57, "value assignment to \"%s.%s\" overrides earlier shader assignment", call_name(call),
                    record->name ? record->name : "");
    record->source = 0;
  }
  if (type == 3 && stored_type == 3) {
    Tag old;
    std::memcpy(&old, record->value + slot, sizeof old);
    if (old) zt_db_delete(old);
    // The text becomes a database element and the record keeps its tag. free_records deletes it if
    // the call is dropped; otherwise it passes to the function.
    const Tag tag = string_element(text);
    std::memcpy(scratch, &tag, sizeof tag);
  } else if (type == 3) {
    // Needs the declared type rather than its storage type, since the texture letter is looked up
    // from it. On failure nothing is stored and value_count stays as it was.
    const Tag tag = tag_for_name(declared, text);
    if (!tag) {
      api_free(text);
      return 0;
    }
    std::memcpy(scratch, &tag, sizeof tag);
  }
  std::memcpy(record->value + slot, scratch, static_cast<std::size_t>(stored));
  ++call.value_count;
  if (ignored) zt_api_nwarning(37, "zt_api_parameter_value: arg3 not 0");
  if (size) *size = stored;
  api_free(text);
  return 1;
}

int zt_api_parameter_shader(char* name) {
  ModuleScope scope(MOD_API);
  ApiCallState& call = api_context()->call;
  ApiParam* record = call.decl ? call.current[call.level] : nullptr;
  char* scoped = zt_api_scope_apply(name);
  if (!record || !scoped) {
    api_free(scoped);
    return 0;
  }
  char* last_colon = std::strrchr(scoped, ':');
  // The member is split off at the first dot after the last colon, so dots in a scope do no harm:
  // "a.b::sh.color" gives shader "a.b::sh" and member "color".
  char* dot = std::strchr(last_colon ? last_colon : scoped, '.');
  if (dot) *dot = '\0';
  const char* member = dot ? dot + 1 : nullptr;
  Tag shader = 0;
  if (!api_symbol_lookup_quiet(&shader, API_NS_GLOBAL, scoped)) {
    zt_api_nerror(36, "undefined shader \"%s\"", scoped);
    api_free(scoped);
    return 0;
  }
  if (zt_db_type(shader) != SCENE_FUNC) {
    zt_api_nerror(37, "\"%s\" is not a shader", scoped);
    api_free(scoped);
    return 0;
  }
  auto* function = static_cast<SceneFunction*>(zt_db_access(shader));
  const Tag decl_tag = function->declaration;
  zt_db_unpin(shader);
  // Stays pinned until the member has been looked up, because api_decl_walk reads the
  // declaration's text.
  auto* decl = decl_tag ? static_cast<SceneFuncDecl*>(zt_db_access(decl_tag)) : nullptr;
  const int result_type = decl ? decl->result_type : kApiTypeNone;
  int member_offset = 0, member_type = result_type;
  // A shader returning a struct (type 12) has to name a member, and other shaders must not. These
  // errors are only reported; the assignment goes ahead, with offset 0 where no member was found.
  if (result_type == 12 && !member) {
    zt_api_nerror(38, "\"%s\" returns a struct, use \"%s.member\"", scoped, scoped);
  } else if (result_type == 12 && !decl) {
    zt_api_nerror(39, "undeclared function \"%s\"", scoped);
  } else if (result_type == 12) {
    int is_array = 0;
    if (!api_decl_walk(&member_type, &is_array, &member_offset, scene_funcdecl_string(decl), member))
      zt_api_nerror(40, "\"%s\" has no member \"%s\"", scoped, member), member_offset = 0;
  } else if (member) {
    zt_api_nerror(41, "incorrect member \"%s\", \"%s\" does not return a struct", member, scoped);
  }
  if (decl) zt_db_unpin(decl_tag);
  const int declared = record->type;
  // Besides equal types, a type 2 parameter takes a type 4 result, and parameters of types 8 to 10
  // and 14 take any result. Other pairs get a warning but are still assigned.
  const bool accepted = member_type == declared || (declared == 2 && member_type == 4) ||
                        (declared >= 8 && declared <= 10) || declared == 14;
  if (!accepted) {
    const ApiTypeInfo* a = zt_api_get_typeinfo(declared);
    const ApiTypeInfo* b = zt_api_get_typeinfo(member_type);
    zt_api_nwarning(18, "type conflict: \"%s\" is type %s, \"%s\" returns type %s", record->name ? record->name : "",
                    a ? a->name : "?", scoped, b ? b->name : "?");
  }
  record->source = shader;
  // Once source is set, value holds the offset of the member in the shader's result, which
  // write_records spreads over the parameter's words.
  std::memcpy(record->value, &member_offset, sizeof member_offset);
  // A single shader source is enough to make zt_api_function_call_end double the block for the tag
  // table.
  call.shader_source = 1;
  api_free(scoped);
  return 1;
}

// This system has no phenomenon definitions, so every interface
// assignment lies outside one.
int zt_api_parameter_interface(char* name) {
  ModuleScope scope(MOD_API);
  zt_api_nerror(42, "phenomenon interface assignment outside phenomenon");
  api_free(name);
  return 0;
}

int zt_api_parameter_push(int is_array) {
  ModuleScope scope(MOD_API);
  ApiCallState& call = api_context()->call;
  ApiParam* record = call.decl ? call.current[call.level] : nullptr;
  if (!record) return 0;
  // The level may reach kApiMaxNesting itself, so the per-level arrays of the call need one entry
  // more than that.
  if (call.level >= kApiMaxNesting) {
    zt_api_nerror(43, "struct or array in function \"%s\" nested too deeply", call_name(call));
    return 0;
  }
  if (is_array && !record->is_array) {
    zt_api_nerror(45, "'[': subscripted parameter \"%s\" of \"%s\" is not an array", nearest_name(call),
                  call_name(call));
    return 0;
  }
  // An array has to be opened as an array first. Its elements are records with is_array 0, so an
  // element of type 12 can then be opened as a struct.
  if (!is_array && (record->is_array || record->type != 12)) {
    zt_api_nerror(44, "'{': subscripted parameter \"%s\" of \"%s\" is not a struct", nearest_name(call),
                  call_name(call));
    return 0;
  }
  // Names inside a struct are searched in its member list. An array has no names of its own, so
  // its level just carries on the current position.
  const char* position = is_array ? call.position[call.level] : record->members;
  ++call.level;
  call.parent[call.level] = record;
  call.current[call.level] = nullptr;
  call.position[call.level] = position;
  // New records now become children of this parameter; zt_api_parameter_pop moves the link back
  // behind it.
  call.link = &record->child;
  return 1;
}

int zt_api_parameter_pop() {
  ModuleScope scope(MOD_API);
  ApiCallState& call = api_context()->call;
  if (!call.decl || call.level == 0 || !call.parent[call.level]) return 0;
  ApiParam* parent = call.parent[call.level];
  call.current[call.level] = call.parent[call.level] = nullptr;
  --call.level;
  // The closed parameter becomes current again and its siblings follow it. Closing more levels
  // than were opened is refused above with 0.
  call.current[call.level] = parent;
  call.link = &parent->next;
  call.value_count = 0;
  return 1;
}

int zt_api_new_array_element() {
  ModuleScope scope(MOD_API);
  ApiCallState& call = api_context()->call;
  ApiParam* array = call.decl && call.level > 0 ? call.parent[call.level] : nullptr;
  if (!array || !array->is_array) return 0;
  // The element takes the array's size without the 8-byte header, and offset 0 until layout places
  // it. Opening an array clears the current record, so each element needs this call before its
  // value: for two numbers the order is push, new element, value, new element, value, pop.
  link_record(call, new_record(nullptr, array->type, 0, array->size - 8, 0, array->members));
  ++array->elements;
  return 1;
}

Tag zt_api_function_call_end(Tag tag) {
  ModuleScope scope(MOD_API);
  ApiContext* context = api_context();
  ApiCallState& call = context->call;
  // A call with a level still open yields no function. Its records stay until the next
  // zt_api_function_call drops them, but the private level is cleared so that it cannot pass to a
  // later function.
  if (!call.decl || call.level != 0) {
    context->names.private_level = 0;
    return 0;
  }
  int block = top_level_size(call.position[0]);
  // Must come before the element is created, since it raises block by the arrays moved to the end.
  layout(call.list, 0, &block);
  // With a shader source, a tag table of equal size follows the block. For a block of 32 bytes the
  // table starts at byte 32, and the source of the parameter at byte 8 stands at byte 40.
  const int copies = call.shader_source ? 2 : 1;
  SceneFunction* function;
  const bool fresh = tag == 0 || zt_db_type(tag) != SCENE_FUNC;
  if (fresh) {
    tag = 0;
    function = static_cast<SceneFunction*>(zt_scene_create(&tag, SCENE_FUNC, static_cast<SceneArg>(block * copies)));
    if (context->names.private_level) db_set_privatelevel(tag, context->names.private_level);
  } else {
    function = static_cast<SceneFunction*>(zt_scene_edit(tag));
    // Stored before growing, because zt_scene_growedit is given the size of one block while the
    // memset below clears both halves.
    function->doubled = call.shader_source;
    zt_db_unpin(tag);
    function = static_cast<SceneFunction*>(zt_scene_growedit(tag, static_cast<SceneArg>(block)));
  }
  if (function->declaration != call.decl) zt_scene_link(tag, call.decl, 0);
  function->function_type = call.decl_record->kind;
  function->result_size = call.decl_record->result_size;
  function->label = context->callbacks.argument;
  function->no_param_named = !call.named;
  function->param_size = block;
  function->doubled = call.shader_source;
  function->indirect_size = call.shader_source ? block : 0;
  auto* data = reinterpret_cast<std::uint8_t*>(function + 1);
  // Parameters that were not given read as zero, and a zero in the tag table marks a word without
  // a source.
  std::memset(data, 0, static_cast<std::size_t>(block * copies));
  write_records(call.list, data, call.shader_source ? reinterpret_cast<Tag*>(data + block) : nullptr, block);
  zt_scene_edit_end(tag);
  // The string elements now belong to the function's block.
  reset_call(context, false);
  context->names.private_level = 0;
  return tag;
}

// Turns a shader name into its tag; an unknown name and an element that is not a function give the
// same error and 0.
Tag zt_api_function_assign(char* name) {
  ModuleScope scope(MOD_API);
  char* scoped = zt_api_scope_apply(name);
  Tag tag = 0;
  if (!api_symbol_lookup_quiet(&tag, API_NS_GLOBAL, scoped) || zt_db_type(tag) != SCENE_FUNC) {
    zt_api_nerror(32, "undefined shader \"%s\"", scoped ? scoped : "");
    tag = 0;
  }
  api_free(scoped);
  return tag;
}

Tag zt_api_function_append(Tag list, Tag function) {
  ModuleScope scope(MOD_API);
  if (!list) return function;
  if (!function) return list;
  Tag last = list;
  // The step limit of 1048576 ends the walk even if the list runs in a circle.
  for (int steps = 0; steps < 1 << 20; ++steps) {
    auto* f = static_cast<SceneFunction*>(zt_db_access(last));
    const Tag next = f->next_function;
    zt_db_unpin(last);
    if (!next) break;
    last = next;
  }
  auto* tail = static_cast<SceneFunction*>(zt_scene_edit(last));
  tail->next_function = function;
  zt_scene_edit_end(last);
  auto* added = static_cast<SceneFunction*>(zt_scene_edit(function));
  // Cut after the tail has been linked: only this one function is added, not what followed it. If
  // it was already the tail, this also undoes the link to itself.
  added->next_function = 0;
  zt_scene_edit_end(function);
  return list;
}

int zt_api_function_delete(Tag* list) {
  ModuleScope scope(MOD_API);
  if (!list) return 0;
  for (Tag tag = *list; tag && zt_db_type(tag) == SCENE_FUNC;) {
    auto* f = static_cast<SceneFunction*>(zt_db_access(tag));
    // Has to be read before the link is cleared, or the walk would stop after the first function.
    const Tag next = f->next_function;
    f->next_function = 0;
    zt_db_unpin(tag);
    // Functions that zt_api_tag_lookup finds are only taken out of the list; the others are
    // deleted.
    if (!zt_api_tag_lookup(tag)) zt_scene_delete_one(tag);
    tag = next;
  }
  *list = 0;
  return 1;
}

int zt_api_shader_add(char* name, Tag function) {
  ModuleScope scope(MOD_API);
  ApiContext* context = api_context();
  if (!name || !function) {
    api_free(name);
    return 0;
  }
  char* scoped = zt_api_scope_apply(name);
  zt_debug("shader %s", scoped);
  const int incremental = context->frame.incremental;
  Tag tag = function, existing = 0;
  if (api_symbol_lookup_quiet(&existing, API_NS_GLOBAL, scoped) && existing != function &&
      zt_db_type(existing) == SCENE_FUNC) {
    // Existing references see the new values: the old element takes the new content.
    const int size = zt_db_size(function);
    auto* source = static_cast<SceneFunction*>(zt_db_access(function));
    zt_db_realloc(existing, size);
    auto* target = static_cast<SceneFunction*>(zt_scene_edit(existing));
    // Saved because the copy overwrites it. The old value is put back so that zt_scene_link can
    // switch the element to the new declaration.
    const Tag old_decl = target->declaration;
    std::memcpy(target, source, static_cast<std::size_t>(size));
    target->declaration = old_decl;
    zt_db_unpin(function);
    zt_scene_edit_end(existing);
    const Tag new_decl = source->declaration;
    if (new_decl != old_decl) zt_scene_link(existing, new_decl, 0);
    if (new_decl) zt_scene_unlink(function, new_decl, 0);
    // The passed function ends here when its content moves to an existing shader, so callers must
    // go on by name and not by the tag they passed in.
    zt_scene_delete_one(function);
    tag = existing;
  } else if (!existing) {
    // An incremental change of an unknown name is only warned about; the shader is then defined as
    // a new one.
    if (incremental) zt_api_nwarning(22, "undefined shader \"%s\"", scoped);
    api_symbol_define(API_NS_GLOBAL, scoped, function);
  }
  api_notify(context, scoped, tag, incremental ? 'i' : 'c');
  // The flag covers a single statement and is cleared once api_notify has been told 'i' or 'c'.
  context->frame.incremental = 0;
  api_free(scoped);
  return 1;
}

int zt_api_shader_call(Tag list, char* camera_instance, char* options) {
  ModuleScope scope(MOD_API);
  char* instance_name = zt_api_scope_apply(camera_instance);
  char* options_name = zt_api_scope_apply(options);
  int result = 1;
  Tag instance = 0, camera = 0, options_tag = 0;
  if (instance_name) {
    if (!api_symbol_lookup(&instance, API_NS_INSTANCE, instance_name)) {
      zt_api_nerror(46, "undefined camera instance \"%s\"", instance_name);
      result = 0;
    } else if (zt_db_type(instance) != SCENE_INSTANCE) {
      zt_api_nerror(47, "\"%s\" is not an instance", instance_name);
      result = 0;
    } else {
      auto* record = static_cast<SceneInstance*>(zt_db_access(instance));
      camera = record->item;
      zt_db_unpin(instance);
      if (zt_db_type(camera) != SCENE_CAMERA) zt_api_nerror(48, "\"%s\" is not a camera instance", instance_name), result = 0;
    }
  }
  if (result && options_name) {
    if (!api_symbol_lookup(&options_tag, API_NS_OPTIONS, options_name)) {
      zt_api_nerror(49, "undefined options \"%s\"", options_name);
      result = 0;
    } else if (zt_db_type(options_tag) != SCENE_OPTIONS) {
      zt_api_nerror(50, "\"%s\" is not an options element", options_name);
      result = 0;
    }
  }
  api_free(instance_name);
  api_free(options_name);
  // No shader runs unless every given name resolved to an element of the right type; a null name
  // is simply left out.
  if (!result) return 0;
  struct CallState {
    Tag camera_instance;
    Tag camera;
    Tag function;
    std::uint8_t rest[256];
  };
  for (Tag tag = list; tag && zt_db_type(tag) == SCENE_FUNC;) {
    auto* function = static_cast<SceneFunction*>(zt_db_access(tag));
    const Tag next = function->next_function;
    // Only function types 0 and 2 are run. A refused or failing function makes the result 0, but
    // the rest of the list is still run.
    if (function->function_type != 0 && function->function_type != 2) {
      zt_api_nerror(51, "ignoring non-C function call");
      result = 0;
    } else {
      auto* decl = static_cast<SceneFuncDecl*>(zt_db_access(function->declaration));
      auto code = reinterpret_cast<ApiShaderFn>(zt_link_lookup(decl->name));
      zt_db_unpin(function->declaration);
      CallState state{instance, camera, tag, {}};
      // Zeroed room for the shader's result, as large as the largest value (64 bytes); the result
      // itself is not used.
      std::uint8_t slot[64] = {};
      // The parameters are the block that follows the function's header, as written by
      // zt_api_function_call_end, so the function stays pinned until the shader returns.
      if (!code || !code(slot, &state, function + 1, nullptr)) result = 0;
    }
    zt_db_unpin(tag);
    tag = next;
  }
  return result;
}
