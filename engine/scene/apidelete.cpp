// Deleting named elements: one element, an element with what only it
// uses below it, and every element of one scope. An element that is still
// referenced elsewhere keeps its name and loses one reference.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "runtime/msg.h"
#include "runtime/symtab.h"
#include "runtime/threadstate.h"
#include "scene/apiint.h"
#include "scene/scncall1.h"

namespace {

// Keeps the table together with the tag, so that a symbol is removed from the namespace it was
// found in.
struct Found {
  Tag tag = 0;
  int kind = -1;  ///< namespace kind of the table it was found in
};

// A global element hides a function declaration of the same name. Tag 0 means that neither table
// has the name.
Found find_global_or_decl(const char* name) {
  Found found;
  api_world_lock();
  if (api_symbol_find(&found.tag, API_NS_GLOBAL, name)) {
    found.kind = API_NS_GLOBAL;
  } else if (api_symbol_find(&found.tag, API_NS_FUNCDECL, name)) {
    found.kind = API_NS_FUNCDECL;
  }
  api_world_unlock();
  return found;
}

// Materials and cameras refer to shader calls through tag slots. The slots' addresses are passed
// on, so the element stays open for editing until the last one is done. Other types are left
// alone.
void release_shader_slots(Tag tag, int type) {
  if (type == SCENE_MATERIAL) {
    auto* m = static_cast<SceneMaterial*>(zt_scene_edit(tag));
    for (Tag* slot : {&m->material, &m->displacement, &m->shadow, &m->volume, &m->environment, &m->contour,
                      &m->photon, &m->photon_volume, &m->ninth})
      zt_api_function_delete(slot);
    zt_scene_edit_end(tag);
  } else if (type == SCENE_CAMERA) {
    auto* c = static_cast<SceneCamera*>(zt_scene_edit(tag));
    for (Tag* slot : {&c->volume, &c->environment, &c->lens, reinterpret_cast<Tag*>(&c->further60[0])})
      zt_api_function_delete(slot);
    zt_scene_edit_end(tag);
  }
}

// An element that stays referenced elsewhere only loses one reference: its
// shader calls and item stay with it.
void delete_by_kind(Tag tag) {
  const int type = zt_db_type(tag);
  if (scene_refcount(tag) > 1) return zt_scene_delete_one(tag);
  release_shader_slots(tag, type);
  if (type == SCENE_INSTANCE) {
    auto* instance = static_cast<SceneInstance*>(zt_db_access(tag));
    // The item tag is read under the pin, which is given back before the unlinking works on the
    // same instance.
    const Tag item = instance->item;
    zt_db_unpin(tag);
    if (item && zt_db_type(item) != SCENE_FUNC) zt_scene_unlink(tag, item, 0);
  } else if (type == SCENE_GROUP) {
    auto* group = static_cast<SceneGroup*>(zt_db_access(tag));
    // The kids are copied because the group is unpinned before the loop, and the loop unlinks them
    // from that same group.
    std::vector<Tag> kids(scene_group_kids(group), scene_group_kids(group) + group->kid_count);
    zt_db_unpin(tag);
    for (Tag kid : kids)
      if (kid && zt_db_type(kid)) zt_scene_unlink(tag, kid, 0);
  }
  if (type == SCENE_OBJECT || type == SCENE_BOX) zt_scene_delete(tag);
  else zt_scene_delete_one(tag);
}

// data is the pair of wanted scope key and output list. Names are gathered and not deleted on the
// spot, because the enumeration runs under the world lock and api_delete_by_name takes that lock
// itself.
int collect_scope_name(const char* name, const char*, int number, std::uint64_t value, void* data) {
  auto* out = static_cast<std::pair<std::uint32_t, std::vector<std::string>*>*>(data);
  if (number == 0 && value == out->first) out->second->push_back(name);
  return 1;
}

}  // namespace

int zt_api_delete(char* name) {
  ModuleScope scope(MOD_API);
  ApiContext* context = api_context();
  // Copied before the name goes to zt_api_scope_apply, since the fallback below needs it as the
  // caller wrote it.
  char* given = api_strdup(name);
  char* scoped = zt_api_scope_apply(name);
  int result = 0;
  if (scoped) {
    api_forward_ref_delete(context, scoped, nullptr);
    const Found found = find_global_or_decl(scoped);
    if (!found.tag) {
      zt_api_nerror(88, "cannot delete \"%s\", no such entity", scoped);
    } else {
      // The symbol goes with the last reference, so the count has to be read before delete_by_kind
      // lowers it. If the scoped name is not in the table, the name as given is tried, and a hit
      // there is reported with warning 60.
      if (scene_refcount(found.tag) <= 1 && !api_symbol_remove(found.kind, scoped) && given &&
          api_symbol_remove(found.kind, given))
        zt_api_nwarning(60, "deleting symbol \"%s\" in wrong scope", given);
      delete_by_kind(found.tag);
      api_notify(context, scoped, found.tag, 'd');
      result = 1;
    }
  }
  api_free(scoped);
  api_free(given);
  return result;
}

// Takes over name and uses it as it stands, with no scope applied; api_delete_scope passes names
// that are already complete.
int api_delete_by_name(char* name) {
  ApiContext* context = api_context();
  const Found found = find_global_or_decl(name);
  int result = 0;
  if (!found.tag) {
    zt_api_nerror(188, "cannot delete \"%s\", no such entity", name);
  } else {
    if (scene_refcount(found.tag) <= 1) api_symbol_remove(found.kind, name);
    release_shader_slots(found.tag, zt_db_type(found.tag));
    zt_scene_delete_one(found.tag);
    api_notify(context, name, found.tag, 'd');
    result = 1;
  }
  api_free(name);
  return result;
}

int zt_api_delete_tree(char* name) {
  ModuleScope scope(MOD_API);
  char* scoped = zt_api_scope_apply(name);
  Tag tag = 0;
  api_world_lock();
  const int found = scoped && api_symbol_find(&tag, API_NS_GLOBAL, scoped);
  api_world_unlock();
  if (found) api_delete_tree_element(tag);
  else zt_api_nerror(89, "cannot delete tree \"%s\", no such entity", scoped ? scoped : "");
  api_free(scoped);
  return found;
}

// Works from the bottom up: the item or kids go first, then the symbol, then the element. An
// element with more than one reference loses one and is not descended into, so an object shared by
// two instances survives the deletion of one of them with its name and contents.
void api_delete_tree_element(Tag tag) {
  if (!tag || !zt_db_type(tag)) return;
  const char* known = zt_api_tag_lookup(tag);
  // Copied up front, because the name is used after the elements below have been deleted.
  char* name = known ? api_strdup(known) : nullptr;
  if (scene_refcount(tag) <= 1) {
    const int type = zt_db_type(tag);
    if (type == SCENE_INSTANCE) {
      auto* instance = static_cast<SceneInstance*>(zt_db_access(tag));
      const Tag item = instance->item;
      zt_db_unpin(tag);
      if (item && zt_db_type(item) != SCENE_FUNC) api_delete_tree_element(item);
    } else if (type == SCENE_GROUP) {
      auto* group = static_cast<SceneGroup*>(zt_db_access(tag));
      std::vector<Tag> kids(scene_group_kids(group), scene_group_kids(group) + group->kid_count);
      zt_db_unpin(tag);
      for (Tag kid : kids) api_delete_tree_element(kid);
    }
    if (name) api_symbol_remove(API_NS_GLOBAL, name);
  }
  api_free(name);
  zt_scene_delete_one(tag);
}

void api_delete_scope(char* scope) {
  const int table = api_scopes_table();
  if (!scope || table < 0) {
    api_free(scope);
    return;
  }
  const std::size_t length = std::strlen(scope);
  const char* colons = std::strstr(scope, "::");
  // The key covers the part before the first "::", so for "a::b" it is computed from "a" and the
  // enumeration returns a superset of the wanted names.
  const std::uint32_t key = api_scope_key(scope, colons ? static_cast<std::size_t>(colons - scope) : length);
  std::vector<std::string> names;
  std::pair<std::uint32_t, std::vector<std::string>*> query{key, &names};
  api_world_lock();
  lib_sym_enumerate(table, collect_scope_name, &query);
  api_world_unlock();
  for (const std::string& name : names) {
    // Narrows the names to the full scope: for "a::b", "a::b::x" goes while "a::bc::x" and "a::c"
    // stay. The prefix test must come first, as it rejects names shorter than length, for which
    // the second compare would throw.
    if (name.compare(0, length, scope) == 0 && name.compare(length, 2, "::") == 0)
      api_delete_by_name(api_strdup(name.c_str()));
  }
  api_free(scope);
}
