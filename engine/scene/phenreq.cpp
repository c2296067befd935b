// Shader requirements: the table of declared functions, the renderer votes
// and shader lists gathered over their declarations (with the conflicts
// reported), and what an object's materials ask of tessellation.
#include <cstring>
#include <vector>

#include "runtime/libtree.h"
#include "runtime/lock.h"
#include "runtime/msghost.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"
#include "runtime/trans.h"
#include "scene/apiint.h"
#include "scene/phenint.h"
#include "scene/scncall1.h"
#include "scene/scngeom.h"
#include "scene/scnhooks.h"
#include "scene/zt_phen.h"

namespace {

// The function table (PHEN world area, master only): function tag ->
// declaration tag, and how often it changed.
struct FunctionTable {
  // Held through a whole merge, so the table cannot change between the collecting and the note of
  // its change count.
  LockHandle lock;
  // Null on a slave and after table_destroy, which function_table treats as having no table.
  LibTree* functions;
  // Goes up with each definition and each removal that found something; merge_locked compares it
  // with merged_at to see whether its result is stale.
  std::int32_t changes;
};

// A node of a singly linked list in rising order of priority. The list owns its nodes, and
// free_lists releases them.
struct RequirementNode {
  RequirementNode* next;
  Tag ref;  ///< the shader's function reference (its own tag at the top level)
  std::int32_t priority;
};

// The requirements merged for one transaction (PHEN transaction area,
// zero-filled; the function table's lock guards it).
struct ShaderRequirements {
  RequirementNode* lists[kRequirementLists];
  ShaderVotes votes;
  std::int32_t merged;  ///< votes and lists hold the table at `merged_at` changes
  std::int32_t merged_at;
};

FunctionTable* function_table() {
  const ThreadState* state = trans_thread_state();
  auto* table = state && state->world_areas ? static_cast<FunctionTable*>(state->world_areas[MOD_PHEN]) : nullptr;
  // Callers get null without a thread state, without a world area, or where the table was not set
  // up, and then have to do without requirements.
  return table && table->functions ? table : nullptr;
}

ShaderRequirements* transaction_requirements() {
  const ThreadState* state = trans_thread_state();
  return state && state->transaction_areas ? static_cast<ShaderRequirements*>(state->transaction_areas[MOD_PHEN])
                                           : nullptr;
}

void table_create(void* area) {
  if (zt_msg_is_slave()) return;
  auto* table = static_cast<FunctionTable*>(area);
  zt_init_lock(&table->lock);
  table->functions = lib_tree_create(nullptr, LIBTREE_UNIQUE | LIBTREE_OWNS_POOL, sizeof(Tag), sizeof(Tag));
}

// On a slave there is neither tree nor initialised lock, so the test for the tree protects both
// steps.
void table_destroy(void* area) {
  auto* table = static_cast<FunctionTable*>(area);
  if (!table->functions) return;
  lib_tree_destroy(table->functions, 0);
  table->functions = nullptr;
  zt_delete_lock(&table->lock);
}

// The function references stay: they are the session's created items.
void free_lists(ShaderRequirements* r) {
  // The loop variable refers to the list head itself, so the heads end up null and the record can
  // be filled again at once.
  for (RequirementNode*& head : r->lists) {
    while (head) {
      RequirementNode* next = head->next;
      api_free(head);
      head = next;
    }
  }
}

void requirements_destroy(void* area) { free_lists(static_cast<ShaderRequirements*>(area)); }

void vote(ShaderVote& v, Tag decl) {
  ++v.count;
  // The last voter is kept as the example named in messages; decisions use the count.
  v.decl = decl;
}

// Scanline and trace use 1 for off and 2 for on, so a 0 casts no vote. Shadow takes 1 as plain on
// and letters for its modes, and a declaration votes at most once per setting.
void add_votes(ShaderVotes& votes, const SceneFuncDecl* d, Tag decl) {
  if (d->scanline == 1) vote(votes.scanline_off, decl);
  if (d->scanline == 2) vote(votes.scanline_on, decl);
  if (d->trace == 1) vote(votes.trace_off, decl);
  if (d->trace == 2) vote(votes.trace_on, decl);
  if (d->shadow == 1) vote(votes.shadow_on, decl);
  if (d->shadow == 'l') vote(votes.shadow_sort, decl);
  if (d->shadow == 's') vote(votes.shadow_segments, decl);
  if (d->face == 'f') vote(votes.face_front, decl);
  if (d->face == 'b') vote(votes.face_back, decl);
  if (d->face == 'a') vote(votes.face_both, decl);
  if (d->space == 'c') vote(votes.camera_space, decl);
  if (d->space == 'o') vote(votes.object_space, decl);
}

// Inserts `ref` before the first node of higher priority (so equal
// priorities keep their order; priority 0 appended to unsorted lists).
void list_add(RequirementNode** head, Tag ref, std::int32_t priority) {
  while (*head && (*head)->priority <= priority) head = &(*head)->next;
  auto* node = static_cast<RequirementNode*>(api_alloc(sizeof(RequirementNode)));
  // By now `head` is the link to patch, so inserting at the front, in the middle or at the end is
  // the same step. With priorities 1, 3, 3 in the list, a 2 lands after the 1 and another 3 goes
  // last.
  node->next = *head;
  node->ref = ref;
  node->priority = priority;
  *head = node;
}

// The reference of `shader` seen from `function` under `parent`: a shader
// of no phenomenon is its own reference; one defined in a phenomenon names
// its instance (made in the calling thread's shader state).
Tag shader_ref(Tag function, ShaderInstance* parent, Tag shader) {
  const auto* f = static_cast<const SceneFunction*>(zt_db_access(shader));
  if (!f) return 0;
  const Tag defining = f->phenomenon;
  zt_db_unpin(shader);
  if (!defining) return shader;
  // The scope is the instance of `function` under `parent`, and phen_instance_ref resolves the
  // shader from there. This needs an open shader state, which merge_locked provides.
  ShaderInstance* instance = phen_get_instance(parent, function);
  return instance ? phen_instance_ref(instance, shader) : 0;
}

// Every shader of the chain starting at `shader` into `list`.
void add_chain(RequirementNode** list, Tag function, ShaderInstance* parent, Tag shader, std::int32_t priority) {
  // The limit of 64 ends a chain that loops back on itself; a tag that is not a function ends it
  // as well.
  for (int n = 0; shader && n < 64 && zt_db_type(shader) == SCENE_FUNC; ++n) {
    // A shader without a usable reference is left out, and the chain goes on behind it.
    if (const Tag ref = shader_ref(function, parent, shader)) list_add(list, ref, priority);
    const auto* f = static_cast<const SceneFunction*>(zt_db_access(shader));
    const Tag next = f->next_function;
    zt_db_unpin(shader);
    shader = next;
  }
}

// Declared ahead because collect and collect_phenomenon call each other for nested phenomena.
void collect(ShaderRequirements* r, Tag function, ShaderInstance* parent, int depth);

// A phenomenon's own functions, under its instance.
void collect_phenomenon(ShaderRequirements* r, Tag function, ShaderInstance* parent, SceneFuncDecl* d, int depth) {
  const Tag* own = scene_funcdecl_subtags(d);
  ShaderInstance* instance = nullptr;
  // The list ends at the count or at the first 0 tag, whichever comes first.
  for (int k = 0; k < d->subtags && own[k]; ++k) {
    // Made at the first own function and then reused, so a phenomenon without any creates no
    // instance. If it cannot be made, the remaining functions are skipped, as they would have no
    // scope.
    if (!instance) instance = phen_get_instance(parent, function);
    if (!instance) return;
    for (Tag f = own[k], n = 0; f && n < 64 && zt_db_type(f) == SCENE_FUNC; ++n) {
      // The functions chained behind a subtag are collected too, under the same instance and one
      // level deeper.
      collect(r, f, instance, depth + 1);
      const auto* record = static_cast<const SceneFunction*>(zt_db_access(f));
      const Tag next = record->next_function;
      zt_db_unpin(f);
      f = next;
    }
  }
}

// One function's declaration: its shader lists, its votes and, for a
// phenomenon, its own functions (nesting bounded against cycles).
void collect(ShaderRequirements* r, Tag function, ShaderInstance* parent, int depth) {
  const auto* f = static_cast<const SceneFunction*>(zt_db_access(function));
  if (!f) return;
  const Tag decl = f->declaration;
  zt_db_unpin(function);
  // Depths 0 to 16 are followed. A phenomenon that contains itself would otherwise recurse without
  // end.
  if (!decl || zt_db_type(decl) != SCENE_FUNCDECL || depth > 16) return;
  auto* d = static_cast<SceneFuncDecl*>(zt_db_access(decl));
  if (!d) return;
  // Geometry and contour shaders have no priority of their own; with 0 throughout they stay in the
  // order in which they are met.
  const struct {
    RequirementList list;
    Tag shader;
    std::int32_t priority;
  } chains[] = {{LIST_LENS, d->lens, d->lens_priority},
                {LIST_OUTPUT, d->output, d->output_priority},
                {LIST_VOLUME, d->volume, d->volume_priority},
                {LIST_ENVIRONMENT, d->environment, d->environment_priority},
                {LIST_GEOMETRY, d->geometry_root, 0},
                {LIST_CONTOUR_STORE, d->contour_store, 0},
                {LIST_CONTOUR_CONTRAST, d->contour_contrast, 0}};
  // The test against LIST_GEOMETRY relies on the order of the list constants: the lists with
  // priorities have to come before it.
  for (const auto& c : chains)
    if (c.shader) add_chain(&r->lists[c.list], function, parent, c.shader, c.list < LIST_GEOMETRY ? c.priority : 0);
  // Votes count functions, not declarations: three functions that use one declaration cast three
  // votes.
  add_votes(r->votes, d, decl);
  if (d->kind == 1) collect_phenomenon(r, function, parent, d, depth);
  zt_db_unpin(decl);
}

const char* decl_name(Tag decl) {
  const char* name = scene_tag_name(decl);
  return name ? name : "?";
}

// Warning 1 when both sides of a setting have votes; `chosen` wins.
void report_conflict(const ShaderVote& chosen, const char* chosen_text, const ShaderVote& other,
                     const char* other_text) {
  if (!chosen.count || !other.count) return;
  zt_nwarning(1, "shader requirements conflict: %d shaders (%s%s) want %s, %d shaders (%s%s) want %s; using %s",
              chosen.count, chosen.count > 1 ? "such as " : "", decl_name(chosen.decl), chosen_text, other.count,
              other.count > 1 ? "such as " : "", decl_name(other.decl), other_text, chosen_text);
}

// Functions defined inside a phenomenon only count through it.
void function_defined(Tag function) {
  const auto* f = static_cast<const SceneFunction*>(zt_db_access(function));
  if (!f) return;
  const Tag decl = f->declaration, defining = f->phenomenon;
  zt_db_unpin(function);
  // Slaves have no table, so there a definition is merely logged.
  if (zt_msg_is_slave()) {
    zt_debug("slave %d defines function 0x%x", trans_thread_state()->host_number, function);
    return;
  }
  FunctionTable* table = function_table();
  if (!table || defining) return;
  zt_lock(table->lock);
  zt_debug("add shader %#x with decl %#x", function, decl);
  // The tree keeps one node per function. Removing the old one first lets a redefined function
  // take over its new declaration.
  lib_tree_remove(table->functions, &function);
  lib_tree_insert(table->functions, &function, &decl);
  ++table->changes;
  zt_unlock(table->lock);
}

void function_deleted(Tag function) {
  if (zt_msg_is_slave()) {
    zt_debug("slave %d deletes function tag 0x%x", trans_thread_state()->host_number, function);
    return;
  }
  FunctionTable* table = function_table();
  if (!table) return;
  zt_lock(table->lock);
  // Functions defined in a phenomenon were not entered, so deleting one finds nothing and leaves
  // the merged result valid.
  if (lib_tree_remove(table->functions, &function)) {
    zt_debug("delete shader %#x", function);
    ++table->changes;
  }
  zt_unlock(table->lock);
}

// Merges the table into `r` unless it is current; the caller holds the table's lock.
void merge_locked(FunctionTable* table, ShaderRequirements* r) {
  // Both tests are needed: a new record has merged_at 0, which would equal the count of an
  // unchanged table although nothing has been merged yet.
  if (r->merged && r->merged_at == table->changes) return;
  free_lists(r);
  r->votes = ShaderVotes{};
  // Collecting makes shader instances, and those need an open state. The result tells whether this
  // call opened one, so that a state the caller already had open is not closed below.
  const bool opened = phen_state_begin(0);
  lib_tree_walk(
      table->functions,
      [](const void* key, void*, void* user) {
        // Table functions are defined in no phenomenon, so they start at the top level with no
        // parent and depth 0.
        collect(static_cast<ShaderRequirements*>(user), *static_cast<const Tag*>(key), nullptr, 0);
        return 1;
      },
      r);
  if (opened) phen_state_end();
  const ShaderVotes& v = r->votes;
  report_conflict(v.scanline_off, "scanline off", v.scanline_on, "scanline on");
  report_conflict(v.trace_on, "trace on", v.trace_off, "trace off");
  report_conflict(v.shadow_segments, "segmented shadows", v.shadow_sort, "sorted shadows");
  report_conflict(v.object_space, "object space scene", v.camera_space, "camera space scene");
  r->merged = 1;
  // Noted after the walk, so the record counts as current once lists and votes are complete.
  r->merged_at = table->changes;
}

// Folds one material's shaders into the object requirements.
void add_material(Tag material, ObjectRequirements* out) {
  const auto* m = static_cast<const SceneMaterial*>(zt_db_access(material));
  // A tag that is not a material adds nothing, but if the access succeeded its pin still has to be
  // given back.
  if (!m || zt_db_type(material) != SCENE_MATERIAL) {
    if (m) zt_db_unpin(material);
    return;
  }
  // Copied out so that the material can be unpinned before its shaders are accessed.
  const Tag shaders[] = {m->material, m->displacement, m->shadow, m->volume,
                         m->environment, m->contour, m->photon, m->photon_volume};
  if (m->displacement) out->displacement = 1;
  zt_db_unpin(material);
  for (Tag shader : shaders) {
    for (int chain = 0; shader && chain < 64; ++chain) {
      const auto* f = static_cast<const SceneFunction*>(zt_db_access(shader));
      if (!f) break;
      const Tag decl = f->declaration, next = f->next_function;
      zt_db_unpin(shader);
      if (const auto* d = decl ? static_cast<const SceneFuncDecl*>(zt_db_access(decl)) : nullptr) {
        out->derivative1 |= d->derivative1 != 0;
        out->derivative2 |= d->derivative2 != 0;
        // Counts are maxima, not sums: shaders with 2 and 3 textures ask for 3. The flags above
        // gather over all shaders instead.
        if (d->texture_count > out->texture_count) out->texture_count = d->texture_count;
        if (d->bump_count > out->bump_count) out->bump_count = d->bump_count;
        zt_db_unpin(decl);
      }
      shader = next;
    }
  }
}

// The tags of a material field: one material, or the tag list it names.
struct MaterialArray {
  // A copy, so the database item need not stay pinned while the materials are visited.
  std::vector<Tag> tags;
};

MaterialArray materials_of(Tag field, std::int32_t array_size) {
  MaterialArray a;
  if (!field) return a;
  // A tag list counts as a list only with a nonzero array size; otherwise the field is taken as
  // one material.
  if (zt_db_type(field) != SCENE_TAG || !array_size) {
    a.tags.push_back(field);
    return a;
  }
  const auto* tags = static_cast<const Tag*>(zt_db_access(field));
  // The number of tags comes from the item's size, not from array_size, which only says that there
  // is a list. Zero tags are kept, because labels index by position.
  a.tags.assign(tags, tags + zt_db_size(field) / sizeof(Tag));
  zt_db_unpin(field);
  return a;
}

}  // namespace

void phen_requirements_init() {
  trans_register_world_area(MOD_PHEN, table_create, table_destroy, sizeof(FunctionTable));
  // No create function is needed: a zero-filled record already means empty lists, no votes and
  // nothing merged.
  trans_register_transaction_area(MOD_PHEN, nullptr, requirements_destroy, sizeof(ShaderRequirements));
  SceneHooks& hooks = scene_hooks();
  hooks.function_defined = function_defined;
  hooks.function_deleted = function_deleted;
}

// Clears the hooks so that later definitions and deletions in the scene layer no longer call into
// this module.
void phen_requirements_exit() {
  SceneHooks& hooks = scene_hooks();
  hooks.function_defined = nullptr;
  hooks.function_deleted = nullptr;
}

const ShaderVotes* phen_merge_requirements() {
  ModuleScope scope(MOD_PHEN);
  FunctionTable* table = function_table();
  ShaderRequirements* r = transaction_requirements();
  if (!table || !r) return nullptr;
  zt_lock(table->lock);
  merge_locked(table, r);
  zt_unlock(table->lock);
  // Points into the transaction's own record, whose contents the next merge after a table change
  // replaces, so callers should not hold on to it for long.
  return &r->votes;
}

namespace {

void report_setting(const ShaderVote& vote, const char* text) {
  zt_info("shader \"%s\" sets %s", decl_name(vote.decl), text);
}

// The branches look at the current option first, so a setting is reported when it is changed and
// stays silent when it already fits.
void apply_votes(const ShaderVotes* v, SceneOptions* options) {
  if (options->scanline && v->scanline_off.count) {
    report_setting(v->scanline_off, "scanline off");
    options->scanline = 0;
  } else if (!options->scanline && v->scanline_on.count) {
    report_setting(v->scanline_on, "scanline on");
    options->scanline = 1;
  }
  // Trace is turned off only if nobody asks for it: with three votes for off and one for on, it
  // stays on.
  if (options->trace && v->trace_off.count && !v->trace_on.count) {
    report_setting(v->trace_off, "trace off");
    options->trace = 0;
  } else if (!options->trace && v->trace_on.count) {
    report_setting(v->trace_on, "trace on");
    options->trace = 1;
  }
  if (options->shadow != 's' && v->shadow_segments.count) {
    report_setting(v->shadow_segments, "segmented shadows");
    options->shadow = 's';
  } else if (options->shadow != 'l' && v->shadow_sort.count) {
    report_setting(v->shadow_sort, "sorted shadows");
    options->shadow = 'l';
  } else if (!options->shadow && v->shadow_on.count) {
    report_setting(v->shadow_on, "shadows on");
    options->shadow = 1;
  }
  // Faces are widened and not narrowed: 'b' with a vote for front becomes 'a', as does 'f' with a
  // vote for back, and 'a' stays as it is.
  if (options->face != 'a' && v->face_both.count) {
    report_setting(v->face_both, "face all");
    options->face = 'a';
  } else if (options->face == 'b' && v->face_front.count) {
    report_setting(v->face_front, "face front too");
    options->face = 'a';
  } else if (options->face == 'f' && v->face_back.count) {
    report_setting(v->face_back, "face back too");
    options->face = 'a';
  }
  const int object = v->object_space.count, camera = v->camera_space.count;
  // The majority decides and a tie goes to object space: 2 against 2 gives 'o', while 1 object
  // vote against 3 camera votes turns 'o' into 'c'. Without votes the option is left alone.
  if (options->space != 'o' && object && object >= camera) {
    report_setting(v->object_space, "object space");
    options->space = 'o';
  } else if (options->space == 'o' && object < camera) {
    report_setting(v->camera_space, "camera space");
    options->space = 'c';
  }
}

}  // namespace

void phen_apply_requirements(SceneOptions* options) {
  ModuleScope scope(MOD_PHEN);
  FunctionTable* table = function_table();
  ShaderRequirements* r = transaction_requirements();
  if (!table || !r) return;
  zt_lock(table->lock);
  merge_locked(table, r);
  apply_votes(&r->votes, options);
  // The option holds one shader, so the head of the list, the first one met, is taken. An empty
  // list keeps the caller's setting. The lists are read under the lock because another merge would
  // free their nodes.
  if (r->lists[LIST_CONTOUR_STORE]) options->contour_store = r->lists[LIST_CONTOUR_STORE]->ref;
  if (r->lists[LIST_CONTOUR_CONTRAST]) options->contour_contrast = r->lists[LIST_CONTOUR_CONTRAST]->ref;
  zt_unlock(table->lock);
}

int phen_has_geometry_requirements() {
  ModuleScope scope(MOD_PHEN);
  FunctionTable* table = function_table();
  ShaderRequirements* r = transaction_requirements();
  if (!table || !r) return 0;
  zt_lock(table->lock);
  merge_locked(table, r);
  const int any = r->lists[LIST_GEOMETRY] != nullptr;
  zt_unlock(table->lock);
  return any;
}

int phen_requirement_list(int list, Tag* out, int capacity) {
  ModuleScope scope(MOD_PHEN);
  FunctionTable* table = function_table();
  ShaderRequirements* r = transaction_requirements();
  // The range test comes before `list` is used as an index.
  if (!table || !r || list < 0 || list >= kRequirementLists) return 0;
  zt_lock(table->lock);
  merge_locked(table, r);
  int n = 0;
  // Counts the whole list even when `out` is full: 5 shaders with a capacity of 3 write 3 tags and
  // return 5. With capacity 0 `out` is not touched, so a first call can ask for the size.
  for (const RequirementNode* node = r->lists[list]; node; node = node->next, ++n)
    if (n < capacity) out[n] = node->ref;
  zt_unlock(table->lock);
  return n;
}

int zt_phen_obj_requirements(Tag object, Tag instance, ObjectRequirements* out) {
  ModuleScope scope(MOD_PHEN);
  // Cleared before anything can fail, so a missing object yields empty requirements along with the
  // usual return value of 1.
  std::memset(out, 0, sizeof *out);
  const auto* o = static_cast<const SceneObject*>(zt_db_access(object));
  if (!o) return 1;
  const bool tagged = o->tagged;
  // The 1 merely tells materials_of that a tag list may be read as one; its length comes from the
  // item.
  const MaterialArray list = materials_of(o->tag_array, o->tag_array ? 1 : 0);
  zt_db_unpin(object);
  MaterialArray own;
  if (const auto* i = instance ? static_cast<const SceneInstance*>(zt_db_access(instance)) : nullptr) {
    own = materials_of(i->material, i->material_array_size);
    zt_db_unpin(instance);
  }
  // The instance's first material stands in for empty entries of an untagged object.
  const Tag instance_material = own.tags.empty() ? 0 : own.tags[0];
  // An object without materials of its own takes the whole array of the instance.
  if (list.tags.empty()) {
    for (Tag m : own.tags) add_material(m, out);
    return 1;
  }
  for (Tag entry : list.tags) {
    Tag material = entry;
    // With instance materials A, B, C, label 1 gives B and label 7, being out of range, gives A.
    // Without instance materials the label gives 0 and is skipped below.
    if (tagged) {
      // Labels index the instance's material array; others take its first.
      material = own.tags.empty() ? 0 : entry < own.tags.size() ? own.tags[entry] : own.tags[0];
    } else if (!entry) {
      material = instance_material;
    }
    // A material that occurs more than once changes nothing, since flags and maxima come out the
    // same.
    if (material) add_material(material, out);
  }
  return 1;
}
