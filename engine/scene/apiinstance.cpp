// Instances and instance groups: staged in the thread's context between
// the begin and the end call; the end creates or updates the element, links
// its item or members by name and records forward references to names not
// defined yet.
#include <cstring>

#include "runtime/matrix.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"
#include "scene/apiint.h"
#include "scene/scncall1.h"

namespace {

// Each begin call drops whatever an earlier definition left in the thread's state, then returns
// either an existing element opened for editing or a staging record for the caller to fill in. A
// zero tag beside a set record means "staged, not yet created", and the end calls branch on that.
// Names of items and members are looked up only at the end, so they may be defined later than the
// elements that use them. The state owns the scoped names and the member pool, and the forget
// functions release them and close any edit still open.
constexpr double kMergeTolerance = 0.001;
constexpr int kFuncdeclKindPhenomenon = 1;

// An existing element of `name` that a begin call may reuse: 1 reuse, 0
// none, -1 the name belongs to another kind of element.
int find_reusable(Tag* tag, int kind, int type, const char* name) {
  if (!api_symbol_lookup_quiet(tag, kind, name)) return 0;
  return zt_db_type(*tag) == type ? 1 : -1;
}

void forget_instance(ApiInstanceState& s) {
  // A staging record has no tag, so only a real element is closed here.
  if (s.tag && s.record) zt_scene_edit_end(s.tag);
  api_free(s.name);
  s.name = nullptr;
  s.record = nullptr;
  s.tag = 0;
}

void free_pending(ApiInstanceState& s) {
  // The names are separate allocations, so they must be freed while the pool that holds the list
  // nodes still exists.
  for (ApiPendingMember* m = s.head; m; m = m->next) api_free(m->name);
  s.head = s.tail = nullptr;
  s.pending = 0;
  if (s.pool) zt_mem_blkdelete(s.pool);
  s.pool = nullptr;
}

void forget_group(ApiInstanceState& s) {
  if (s.group_tag && s.group_record) zt_scene_edit_end(s.group_tag);
  free_pending(s);
  api_free(s.group_name);
  s.group_name = nullptr;
  s.group_record = nullptr;
  s.group_tag = 0;
}

// Takes the instance's old item out: a function through the function
// list, anything else by unlinking.
void release_item(Tag instance, SceneInstance* record) {
  Tag item = record->item;
  if (!item) return;
  if (zt_db_type(item) == SCENE_FUNC) {
    // The field is cleared first so that the record does not refer to a function being deleted.
    record->item = 0;
    zt_api_function_delete(&item);
  } else {
    zt_scene_unlink(instance, item, 0);
  }
}

Tag global_lookup(const char* name) {
  Tag tag = 0;
  return name && api_symbol_lookup_quiet(&tag, API_NS_GLOBAL, name) ? tag : 0;
}

bool decl_is_material_phenomenon(Tag function) {
  auto* f = static_cast<SceneFunction*>(zt_db_access(function));
  const Tag decl_tag = f->declaration;
  // Only the declaration's tag is needed from here on, so the function is unpinned before the
  // declaration is accessed.
  zt_db_unpin(function);
  if (!decl_tag || zt_db_type(decl_tag) != SCENE_FUNCDECL) return false;
  auto* decl = static_cast<SceneFuncDecl*>(zt_db_access(decl_tag));
  const bool valid = decl->kind == kFuncdeclKindPhenomenon && decl->root && zt_db_type(decl->root) == SCENE_MATERIAL;
  zt_db_unpin(decl_tag);
  return valid;
}

// The first steps of an instance or group begin: the outer definition and
// the scope; inside a frame error `number` ends the definition. Result: 1
// with `*scoped`, or 0 inside a frame.
int begin_outside_frame(ApiContext* context, const char* word, char* name, char** scoped, int number,
                        const char* what) {
  // From this point each way out must end the definition again. On result 0 that is done here and
  // `*scoped` is already freed, so the caller must not use it.
  api_set_defining(context, 0, word, name);
  *scoped = zt_api_scope_apply(name);
  if (!context->frame.in_frame) return 1;
  api_free(*scoped);
  zt_api_nerror(number, "%s cannot be used inside frames", what);
  api_set_defining(context, 1, nullptr, nullptr);
  return 0;
}

}  // namespace

int api_material_valid(Tag tag) {
  // No material at all is valid, and through the recursion so is an empty entry in a material
  // list.
  if (!tag) return 1;
  switch (zt_db_type(tag)) {
    case SCENE_MATERIAL:
      return 1;
    case SCENE_TAG: {
      // The length of the list follows from the element's size in the database.
      const int count = zt_db_size(tag) / static_cast<int>(sizeof(Tag));
      auto* tags = static_cast<Tag*>(zt_db_access(tag));
      int valid = 1;
      // An entry equal to the list's own tag makes the list invalid instead of recursing into it
      // again. The first bad entry ends the loop, and the list stays pinned until then.
      for (int i = 0; i < count && valid; ++i) valid = tags[i] != tag && api_material_valid(tags[i]);
      zt_db_unpin(tag);
      return valid;
    }
    case SCENE_FUNC:
      return decl_is_material_phenomenon(tag);
    default:
      return 0;
  }
}

SceneInstance* zt_api_instance_begin(char* name) {
  ModuleScope scope(MOD_API);
  ApiContext* context = api_context();
  ApiInstanceState& s = context->instance;
  forget_instance(s);
  char* scoped;
  if (!begin_outside_frame(context, "instance", name, &scoped, 56, "instances")) return nullptr;
  Tag tag = 0;
  // An incremental change needs an instance that already exists. Otherwise a known name is reused
  // without a message, an unknown one is staged, and a name held by another element type is
  // refused.
  const int reuse = context->frame.incremental ? (api_symbol_lookup(&tag, API_NS_INSTANCE, scoped) ? 1 : 0)
                                               : find_reusable(&tag, API_NS_INSTANCE, SCENE_INSTANCE, scoped);
  if ((context->frame.incremental && !reuse) || reuse < 0) {
    if (reuse < 0) zt_api_nwarning(26, "redefinition of instance \"%s\"", scoped);
    else zt_api_nerror(57, "undefined instance \"%s\"", scoped ? scoped : "");
    api_free(scoped);
    api_set_defining(context, 1, nullptr, nullptr);
    return nullptr;
  }
  if (reuse) {
    s.tag = tag;
    s.record = static_cast<SceneInstance*>(zt_scene_edit(tag));
  } else {
    // The element cannot be created yet, because its size depends on the parameters that only the
    // end call receives. Both matrices start as identity, so a caller that sets neither gets an
    // untransformed instance.
    s.staging = SceneInstance{};
    zt_matrix_ident(s.staging.world_to_local);
    zt_matrix_ident(s.staging.local_to_world);
    s.record = &s.staging;
  }
  // The state takes ownership of the scoped name here; the failing paths above had to free it
  // themselves.
  s.name = scoped;
  context->frame.incremental = 0;
  return s.record;
}

Tag zt_api_instance_end(char* item, Tag function, Tag params) {
  ModuleScope scope(MOD_API);
  ApiContext* context = api_context();
  ApiInstanceState& s = context->instance;
  char* item_name = zt_api_scope_apply(item);
  if (!s.record) {
    api_free(item_name);
    return 0;
  }
  // `params` has three forms: a function element supplies new parameters, 0 removes the stored
  // ones, and -1 leaves them as they are.
  const bool has_params = params && params != static_cast<Tag>(-1) && zt_db_type(params) == SCENE_FUNC;
  auto* param_function = has_params ? static_cast<SceneFunction*>(zt_scene_edit(params)) : nullptr;
  const int param_size = has_params ? param_function->param_size : params ? s.record->param_size : 0;
  bool fresh = s.tag == 0;
  Tag tag = s.tag;
  SceneInstance* record = s.record;
  if (fresh) {
    // Only a staged instance has its material checked. This happens before creation, so a refused
    // instance leaves no element behind.
    if (!api_material_valid(s.staging.material)) {
      const char* material = zt_api_tag_lookup(s.staging.material);
      zt_api_nerror(231, "instance \"%s\" has invalid material \"%s\"", s.name ? s.name : "", material ? material : "");
      if (has_params) zt_scene_edit_end(params);
      api_free(item_name);
      return 0;
    }
    record = static_cast<SceneInstance*>(zt_scene_create(&tag, SCENE_INSTANCE, param_size));
    // The name may have been defined since the begin call looked it up. The new element is then
    // deleted, and the rest of the call updates the one that holds the name.
    if (s.name && !api_symbol_define(API_NS_INSTANCE, s.name, tag)) {
      zt_api_nwarning(26, "redefinition of instance \"%s\"", s.name);
      zt_scene_edit_end(tag);
      zt_scene_delete(tag);
      api_symbol_lookup_quiet(&tag, API_NS_INSTANCE, s.name);
      record = static_cast<SceneInstance*>(zt_scene_edit(tag));
      fresh = false;
    } else {
      if (!item_name && !function) zt_debug("instance %s doesn't instance anything", s.name ? s.name : "");
      // The copy stops before `param_size`, so the staging record does not overwrite the size
      // fields of the element just created.
      std::memcpy(record, &s.staging, offsetof(SceneInstance, param_size));
    }
  }
  s.tag = tag;
  // With -1 the sizes are equal and nothing is resized. After a resize the old record pointer must
  // not be used, so `record` is fetched again.
  if (record->param_size != param_size) {
    zt_db_unpin(tag);
    record = static_cast<SceneInstance*>(zt_scene_growedit(tag, param_size));
  }
  s.record = record;
  if (has_params && param_size) {
    // Parameter bytes lie directly behind the record in both elements, hence the `+ 1` on each
    // pointer.
    std::memcpy(record + 1, param_function + 1, static_cast<std::size_t>(param_size));
    record->param_size = param_size;
    record->param_decl = param_function->declaration;
  } else if (params != static_cast<Tag>(-1)) {
    record->param_size = 0;
    record->param_decl = 0;
  }
  Tag result = tag;
  if (item_name) {
    if (function) {
      // The item takes precedence and is still linked below; only the returned tag becomes 0.
      zt_api_nerror(59, "%s: both item and function instanced", s.name ? s.name : "");
      result = 0;
    }
    release_item(tag, record);
    if (const Tag target = global_lookup(item_name)) zt_scene_link(tag, target, 0);
    else if (s.name) api_forward_ref_add(context, s.name, item_name);
  } else if (function) {
    release_item(tag, record);
    record->item = function;
  }
  if (has_params) {
    zt_scene_edit_end(params);
    // The parameters now live in the instance, so the temporary function element is used up and
    // the caller's `params` tag is dead.
    zt_scene_delete(params);
  }
  api_notify(context, s.name, tag, fresh ? 'c' : 'i');
  zt_scene_edit_end(tag);
  // The edit is already closed, so record and tag are cleared to keep forget_instance from closing
  // it again. The name has to survive until the references waiting for it are resolved.
  s.record = nullptr;
  if (s.name) api_forward_ref_resolve(context, s.name);
  s.tag = 0;
  forget_instance(s);
  api_free(item_name);
  api_set_defining(context, 1, nullptr, nullptr);
  return result;
}

SceneGroup* zt_api_instgroup_begin(char* name) {
  ModuleScope scope(MOD_API);
  ApiContext* context = api_context();
  ApiInstanceState& s = context->instance;
  forget_group(s);
  char* scoped;
  if (!begin_outside_frame(context, "instgroup", name, &scoped, 52, "groups")) return nullptr;
  Tag tag = 0;
  const int reuse = find_reusable(&tag, API_NS_INSTGROUP, SCENE_GROUP, scoped);
  if (reuse < 0) {
    zt_api_nwarning(25, "redefinition of group \"%s\"", scoped);
    api_free(scoped);
    api_set_defining(context, 1, nullptr, nullptr);
    return nullptr;
  }
  if (reuse) {
    // Redefining a group is only a warning: the existing group is opened and keeps its members. An
    // incremental change to an unknown group likewise warns and stages a new one, where an
    // instance would be refused.
    if (!context->frame.incremental) zt_api_nwarning(25, "redefinition of group \"%s\"", scoped);
    s.group_tag = tag;
    s.group_record = static_cast<SceneGroup*>(zt_scene_edit(tag));
  } else {
    if (context->frame.incremental) zt_api_nwarning(24, "undefined group \"%s\"", scoped ? scoped : "");
    s.group_staging = SceneGroup{};
    s.group_record = &s.group_staging;
  }
  s.group_name = scoped;
  // The pool exists only while a group is open, and zt_api_instgroup_additem uses it as the test
  // for that.
  s.pool = zt_mem_int_blkcreate(__FILE__, __LINE__, sizeof(ApiPendingMember));
  context->frame.incremental = 0;
  return s.group_record;
}

int zt_api_instgroup_additem(char* name) {
  ModuleScope scope(MOD_API);
  ApiInstanceState& s = api_context()->instance;
  char* scoped = zt_api_scope_apply(name);
  if (!s.pool || !scoped) {
    api_free(scoped);
    return 0;
  }
  auto* member = static_cast<ApiPendingMember*>(zt_mem_blkallocate(s.pool));
  member->next = nullptr;
  // The member owns the scoped name from here on. Members are appended in call order, and
  // duplicates are not filtered.
  member->name = scoped;
  (s.tail ? s.tail->next : s.head) = member;
  s.tail = member;
  ++s.pending;
  return 1;
}

int zt_api_instgroup_delitem(char* name) {
  ModuleScope scope(MOD_API);
  ApiContext* context = api_context();
  ApiInstanceState& s = context->instance;
  char* scoped = zt_api_scope_apply(name);
  if (!scoped) return 0;
  // A group that already exists may hold the member as a link or as a forward reference, so both
  // are removed before the pending list is searched.
  if (s.group_tag) {
    if (const Tag member = global_lookup(scoped)) zt_scene_unlink(s.group_tag, member, 0);
    if (s.group_name) api_forward_ref_delete(context, s.group_name, scoped);
  }
  ApiPendingMember** link = &s.head;
  // The tail is rebuilt during the walk as the last member kept. Deleting "a" from a, b, a leaves
  // b as both head and tail with one pending; an emptied list leaves a null tail, so the next add
  // sets the head.
  s.tail = nullptr;
  while (ApiPendingMember* m = *link) {
    if (std::strcmp(m->name, scoped) == 0) {
      *link = m->next;
      api_free(m->name);
      zt_mem_blkrelease(s.pool, m);
      --s.pending;
    } else {
      s.tail = m;
      link = &m->next;
    }
  }
  api_free(scoped);
  return 1;
}

int zt_api_instgroup_clear() {
  ModuleScope scope(MOD_API);
  ApiContext* context = api_context();
  ApiInstanceState& s = context->instance;
  if (s.group_tag && s.group_record) {
    // The count is read once because unlinking changes it. Taking kid 0 each time relies on the
    // remaining kids moving down.
    for (int n = s.group_record->kid_count; n > 0; --n)
      zt_scene_unlink(s.group_tag, scene_group_kids(s.group_record)[0], 0);
  }
  for (ApiPendingMember* m = s.head; m; m = m->next) api_free(m->name);
  s.head = s.tail = nullptr;
  s.pending = 0;
  // The pool is emptied but not deleted, so members can still be added to the open group.
  if (s.pool) zt_mem_blkclear(s.pool);
  if (s.group_name) api_forward_ref_delete(context, s.group_name, nullptr);
  return 1;
}

Tag zt_api_instgroup_end() {
  ModuleScope scope(MOD_API);
  ApiContext* context = api_context();
  ApiInstanceState& s = context->instance;
  if (!s.group_record) return 0;
  Tag tag = s.group_tag;
  int change;
  if (tag) {
    if (s.pending) {
      // Room is made for all pending members before any is linked: 3 kids and 2 pending ask for 5.
      // Both counts are read before the edit is closed, and the record pointer is replaced by the
      // one from the new edit.
      const int kids = s.group_record->kid_count, connections = s.group_record->connection_capacity;
      zt_scene_edit_end(tag);
      s.group_record = static_cast<SceneGroup*>(zt_scene_growedit(tag, kids + s.pending, connections));
    }
    change = 'c';
  } else {
    auto* group = static_cast<SceneGroup*>(zt_scene_create(&tag, SCENE_GROUP, s.pending, 0));
    group->merge_epsilon = s.group_staging.merge_epsilon;
    // Merging is switched on only from the tolerance upwards: 0.002 sets the flag, 0.0005 leaves
    // it off. The epsilon is the only value carried over from the staging record.
    group->merge = s.group_staging.merge_epsilon >= kMergeTolerance;
    if (s.group_name) api_symbol_define(API_NS_INSTGROUP, s.group_name, tag);
    s.group_tag = tag;
    s.group_record = group;
    change = 'i';
  }
  Tag result = tag;
  for (ApiPendingMember* m = s.head; m; m = m->next) {
    if (const Tag member = global_lookup(m->name)) {
      if (zt_db_type(member) == SCENE_INSTANCE) {
        zt_scene_link(tag, member, 0);
      } else {
        // A wrong member makes the result 0, but the loop goes on, so the valid members are still
        // linked and the group remains.
        zt_api_nerror(54, "\"%s\" is not an instance", m->name);
        result = 0;
      }
    } else if (s.group_name) {
      api_forward_ref_add(context, s.group_name, m->name);
    }
  }
  api_notify(context, s.group_name, tag, change);
  // Tag and record are still set here, so this call also closes the group's edit.
  forget_group(s);
  api_set_defining(context, 1, nullptr, nullptr);
  return result;
}

void api_instance_free(ApiContext* context) {
  // Definitions begun but never ended are closed here too; staged ones vanish without becoming
  // elements.
  forget_instance(context->instance);
  forget_group(context->instance);
}
