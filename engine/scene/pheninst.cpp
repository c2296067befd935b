// The shader calls' module (PHEN): its start and stop steps, the caches
// keyed by tag paths, and the shader instances kept in them: declaration
// entries bound to their code, shared instances per state item, each
// thread's entries, function references and material access.
#include <cstdio>
#include <cstring>

#include "runtime/jobqueue.h"
#include "runtime/libtree.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"
#include "scene/apiint.h"
#include "scene/dbutil.h"
#include "scene/phenint.h"
#include "scene/scenepre.h"
#include "scene/scncall1.h"
#include "scene/zt_phen.h"

// The scene layer's result cache and session state hold shader instances,
// so the shader module's start gives them their hooks.
void phen_init() {
  link_entries_init();
  phen_requirements_init();
  phen_instances_init();
  scene_cache_install_hooks();
}

// Undoes the start in reverse order. The hooks go first, so the scene layer no longer reaches
// shader instances through them while the requirement hooks and the linked code entries are taken
// down.
void phen_exit() {
  scene_cache_remove_hooks();
  phen_requirements_exit();
  link_entries_exit();
}

// ---- tag-path cache ----

namespace {

// What precedes an entry's data block.
struct PathEntry {
  // Doubles as the entry's kind: phen_pathcache_walk compares this address, which lets declaration
  // entries and shader instances share one tree.
  PathCacheCallback callback;
  // A private copy of the path including its closing 0. The tree refers to this memory as its key,
  // so it has to live as long as the tree node.
  Tag* key;
};

// Counts the tags before the closing 0. A key without that 0 would be read past its end, and a 0
// tag cannot stand inside a path.
std::size_t key_length(const Tag* key) {
  std::size_t n = 0;
  while (key[n]) ++n;
  return n;
}

// Element by element as unsigned numbers; a key that the other extends sorts after it.
int compare_paths(const void* a, const void* b, std::size_t) {
  // The size argument is ignored because the keys end themselves. For {5,7,0} against {5,0} the
  // first tags match, then y ends and the result is -1, so the longer path sorts first.
  const Tag* x = static_cast<const Tag*>(a);
  const Tag* y = static_cast<const Tag*>(b);
  for (;; ++x, ++y) {
    if (*x == *y) {
      if (!*x) return 0;
      continue;
    }
    if (!*x) return 1;
    if (!*y) return -1;
    return *x < *y ? -1 : 1;
  }
}

// The data block starts right behind the header in the same allocation, so freeing the entry frees
// the data too, and the block must not be freed on its own.
void* data_of(PathEntry* entry) { return entry + 1; }

// Releases memory only. The callback's release step (op 1) is not run here, so a caller that
// destroys a finished entry has to run it first.
void free_entry(PathEntry* entry) {
  api_free(entry->key);
  api_free(entry);
}

// Packs the two values phen_pathcache_walk needs into the single user pointer that lib_tree_walk
// hands on.
struct WalkFilter {
  PathCacheCallback callback;
  void* user;
};

}  // namespace

// The tree holds plain pointers to key copies and entries. Those belong to the cache, so the tree
// must be taken down through phen_pathcache_destroy and not by itself.
PathCache* phen_pathcache_create() {
  auto* cache = static_cast<PathCache*>(api_alloc(sizeof(PathCache)));
  cache->tree = lib_tree_create_ptr(compare_paths, LIBTREE_UNIQUE | LIBTREE_OWNS_POOL);
  return cache;
}

// The callback serves four operations: 2 returns the size of the data block, 0 fills it, 1
// releases it and 3 runs exit code. Nothing is locked here, so a cache that threads share needs
// its owner's lock around the call; shared_instance takes it for the state's table.
void* phen_pathcache_find_or_create(PathCache* cache, const Tag* key, PathCacheCallback callback, void* user) {
  void* found = nullptr;
  if (lib_tree_find(cache->tree, key, &found)) return data_of(static_cast<PathEntry*>(found));
  const auto size = static_cast<std::size_t>(callback(2, nullptr, user));
  // The creating callbacks leave fields such as thread_count and slots untouched and later code
  // reads them, so this block has to start out as zeros.
  auto* entry = static_cast<PathEntry*>(api_alloc(sizeof(PathEntry) + size));
  entry->callback = callback;
  // The closing 0 is copied with the tags: for {5,7,0} the length is 2 and n is 3.
  const std::size_t n = key_length(key) + 1;
  entry->key = static_cast<Tag*>(api_alloc(n * sizeof(Tag)));
  std::memcpy(entry->key, key, n * sizeof(Tag));
  // Op 0 may come back into this same cache for other keys, as an instance does for its parent and
  // its declaration. If it returns 0, op 1 is not run, so op 0 must already have dropped any pin
  // it took. The failure is not remembered, and the next lookup of the key tries again.
  if (!callback(0, data_of(entry), user)) {
    free_entry(entry);
    return nullptr;
  }
  // Inserted only once it is filled, so a lookup made during creation cannot find a half-built
  // entry.
  lib_tree_insert(cache->tree, entry->key, entry);
  return data_of(entry);
}

// Runs op 3 on the entries created with the same callback as `filter` and passes over the others.
// The entries stay in the cache.
void phen_pathcache_walk(PathCache* cache, PathCacheCallback filter, void* user) {
  WalkFilter f{filter, user};
  lib_tree_walk(
      cache->tree,
      [](const void*, void* value, void* data) {
        auto* entry = static_cast<PathEntry*>(value);
        const auto* w = static_cast<const WalkFilter*>(data);
        if (entry->callback == w->callback) entry->callback(3, data_of(entry), w->user);
        return 1;
      },
      &f);
}

// Runs op 1 on the entries and frees them, without any exit shader; phen_call_exit_shaders has to
// come before this if exits are wanted.
void phen_pathcache_destroy(PathCache* cache) {
  if (!cache) return;
  lib_tree_walk(
      cache->tree,
      [](const void*, void* value, void*) {
        auto* entry = static_cast<PathEntry*>(value);
        // Entries visited earlier are already freed, keys included, while their nodes are still in
        // the tree. A release step must therefore neither look anything up in this cache nor
        // follow pointers to other entries, such as an instance's parent.
        entry->callback(1, data_of(entry), nullptr);
        free_entry(entry);
        return 1;
      },
      nullptr);
  lib_tree_destroy(cache->tree, 0);
  api_free(cache);
}

// ---- declaration entries and shared instances ----

namespace {

// Scene item type of a function reference, registered in phen_instances_init. The lookups test for
// it because such an item carries a whole path instead of being one function.
inline constexpr int kFuncRefType = 90;

// What a cache callback needs besides its data block.
struct CreateArgs {
  // Ends in 0 at key[length]; the last tag before that is the item to create.
  const Tag* key;
  std::size_t length;
  // Its table receives the parents and declaration entries that are made along the way.
  ShaderStateItem* state;
  ShaderCallContext* context;
};

const char* decl_name(const SceneFuncDecl* decl) { return decl ? decl->name : "(unknown)"; }

// Kinds 3, 4, 5, 8, and 7 without declaration, are never called.
bool called_kind(const SceneFunction* f) {
  const int kind = f->function_type;
  return kind == 0 || kind == 1 || kind == 2 || (kind == 7 && f->declaration);
}

// Cache callback for declarations. The pin taken in op 0 is held until op 1, so entry->decl can be
// read for as long as the entry exists.
std::intptr_t decl_entry_callback(int op, void* data, void* user) {
  auto* entry = static_cast<ShaderDeclEntry*>(data);
  switch (op) {
    case 0: {
      const auto* args = static_cast<const CreateArgs*>(user);
      entry->decl_tag = args->key[0];
      if (zt_db_type(entry->decl_tag) != SCENE_FUNCDECL) {
        zt_nerror(9, "function decl %d not found", static_cast<int>(entry->decl_tag));
        return 0;
      }
      entry->decl = static_cast<const SceneFuncDecl*>(zt_db_access(entry->decl_tag));
      if (!entry->decl) return 0;
      const SceneFuncDecl* d = entry->decl;
      // These kinds have linked code, found by name. A missing shader or a wrong version is
      // reported but still returns 1: the entry is cached, so the message comes once per state
      // item and not at each lookup.
      if (d->kind == 0 || d->kind == 2) {
        entry->code = link_get_entry(d->name);
        if (link_is_missing(entry->code)) {
          zt_nerror(11, "shader \"%s\" not found", d->name);
        } else if (entry->code->version) {
          // The version comes from running the shader's own version function. If it returns 2 and
          // the declaration says 1, error 10 is issued and the entry stays bound to that code.
          const int version = reinterpret_cast<ShaderVersionFn>(entry->code->version)();
          if (version != d->version)
            zt_nerror(10, "version mismatch: \"%s_version\" reports version %d, declaration specifies version %d",
                      d->name, version, d->version);
        } else {
          zt_nwarning(12, "\"%s_version\" is missing, cannot verify version of \"%s\"", d->name, d->name);
        }
        return 1;
      }
      if (d->kind == 1) {
        // A phenomenon without a root gets type 0, which matches none of the accepted types and
        // ends in error 18.
        const int type = d->root ? zt_db_type(d->root) : 0;
        entry->root = d->root;
        if (type == SCENE_MATERIAL) entry->material_phenomenon = 1;
        if (type == SCENE_INSTANCE) entry->light_phenomenon = 1;
        // A plain function root is accepted too, but sets neither the material nor the light flag.
        if (type == SCENE_FUNC || type == SCENE_MATERIAL || type == SCENE_INSTANCE) return 1;
        zt_nerror(18, "phenomenon \"%s\" root not found", d->name);
      }
      // Reached by a phenomenon with a bad root and, without a message, by any other kind. The pin
      // has to be dropped here because op 1 does not run for a refused entry.
      zt_db_unpin(entry->decl_tag);
      entry->decl = nullptr;
      return 0;
    }
    case 1:
      if (entry->decl) zt_db_unpin(entry->decl_tag);
      return 1;
    case 2: return sizeof(ShaderDeclEntry);
    case 3: {
      // Global exit: the last declaration using the code calls its exit.
      LinkEntry* code = entry->code;
      // A declaration whose global init has not run was not counted in init_count, so it must not
      // lower the count either.
      if (!entry->global_init_done || !code || !code->exit) return 1;
      zt_lock(code->lock);
      // Several declarations can share one linked entry. With a count of 2 the first exit lowers
      // it to 1 and calls nothing, and the second reaches 0 and makes the call. The lock keeps the
      // count and the call together.
      if (--code->init_count == 0) {
        ShaderState state{};
        state.version = 2;
        state.kind = 17;
        // Null parameters mark this as the global exit; the exit of an instance passes that
        // function's parameters.
        reinterpret_cast<ShaderExitFn>(code->exit)(&state, nullptr);
      }
      zt_unlock(code->lock);
      // Cleared so that a second exit walk does not lower the shared count again for this
      // declaration.
      entry->global_init_done = 0;
      return 1;
    }
    default: return 0;
  }
}

// Declared ahead because the two functions call each other: instance_callback makes the parent
// through this one, which hands instance_callback to the cache.
ShaderInstance* shared_instance(ShaderStateItem* state, const Tag* key, std::size_t length,
                                ShaderCallContext* context);

// The name of declaration `decl` into `name`, "root" for none.
void copy_decl_name(Tag decl, char (&name)[80]) {
  std::strcpy(name, "root");
  if (!decl || zt_db_type(decl) != SCENE_FUNCDECL) return;
  if (const auto* d = static_cast<const SceneFuncDecl*>(zt_db_access(decl))) {
    std::memcpy(name, d->name, sizeof name);
    // A name that fills all 80 bytes would have no terminator, so its last character gives way to
    // one.
    name[sizeof name - 1] = 0;
    zt_db_unpin(decl);
  }
}

// Yields 0 for a missing instance. Callers compare the result with a nonzero defining tag, so a
// missing parent cannot match.
Tag decl_of(const ShaderInstance* instance) { return instance ? instance->function->declaration : 0; }

// A function defined in a phenomenon is only reached under an instance of
// that phenomenon; anything else is reported (warning 3) and marked.
bool in_scope(const ShaderInstance* instance) {
  const Tag defining = instance->function->phenomenon;
  // At the top a function passes only if no phenomenon defines it. Deeper down a parent must
  // exist, and a function defined in a phenomenon also needs that parent to be an instance of the
  // same declaration. One defined in no phenomenon passes under any parent.
  const bool ok = instance->depth == 0 ? !defining
                                       : instance->parent && (!defining || decl_of(instance->parent) == defining);
  if (!ok) {
    char name[80], scope[80], from[80];
    copy_decl_name(instance->function->declaration, name);
    copy_decl_name(defining, scope);
    copy_decl_name(decl_of(instance->parent), from);
    zt_nwarning(3, "accessing shader %s defined in scope %s from scope %s", name, scope, from);
  }
  return ok;
}

// Cache callback for shared instances. Op 0 pins the function and links it to its parent and
// declaration entry, op 1 gives back what this instance owns, and op 3 calls its exit shader.
std::intptr_t instance_callback(int op, void* data, void* user) {
  auto* instance = static_cast<ShaderInstance*>(data);
  switch (op) {
    case 0: {
      const auto* args = static_cast<const CreateArgs*>(user);
      // The last tag of the path is the function itself; the tags before it are the instances it
      // is called under, outermost first.
      const Tag shader = args->key[args->length - 1];
      if (zt_db_type(shader) != SCENE_FUNC) {
        zt_nerror(19, "function 0x%x not found", shader);
        return 0;
      }
      instance->function_tag = shader;
      instance->function = static_cast<const SceneFunction*>(zt_db_access(shader));
      if (!instance->function) return 0;
      instance->shader = shader;
      instance->depth = static_cast<std::int32_t>(args->length) - 1;
      instance->thread_pointers = nullptr;
      // The parent's key is this one without its last tag, so {5,7,9} first makes {5,7}, which
      // makes {5}. The state's lock is already held by this thread and is taken again inside, so
      // it must allow nesting.
      if (instance->depth > 0) instance->parent = shared_instance(args->state, args->key, args->length - 1, args->context);
      // A function out of scope still gets its instance, marked through scope_ok. As the instance
      // is then cached, the warning appears once per path and state.
      instance->scope_ok = in_scope(instance);
      if (!called_kind(instance->function)) return 1;
      // Declaration entries sit in the same table under a path of one tag. They cannot clash with
      // top-level instances, since a declaration and a function are different items with different
      // tags.
      const Tag decl_key[2] = {instance->function->declaration, 0};
      CreateArgs decl_args{decl_key, 1, args->state, args->context};
      instance->decl_entry = static_cast<ShaderDeclEntry*>(
          phen_pathcache_find_or_create(args->state->table, decl_key, decl_entry_callback, &decl_args));
      // Without a usable declaration the instance is still kept, with no entry and no code, so
      // users of decl_entry and code must test for null.
      if (instance->decl_entry) instance->code = instance->decl_entry->code;
      zt_init_lock(&instance->lock);
      const LinkEntry* code = instance->code;
      instance->trivial = instance->function->function_type == 0 && !instance->function->next_function &&
                          code && !code->init && !instance->function->indirect_size;
      return 1;
    }
    case 1:
      if (instance->decl_entry) zt_delete_lock(&instance->lock);
      if (instance->function) zt_db_unpin(instance->function_tag);
      // Frees the array, not the pointers in it: those belong to the shader, whose exit has to
      // release them beforehand. The parent is left alone because it has an entry of its own in
      // the table.
      if (instance->thread_pointers) api_free(instance->thread_pointers);
      if (instance->thread_numbers) api_free(instance->thread_numbers);
      return 1;
    case 2: return sizeof(ShaderInstance);
    case 3: {
      const LinkEntry* code = instance->code;
      // The exit is due when a thread stored a pointer or the instance was initialised; an
      // instance that did neither is skipped.
      if (code && code->exit && (instance->thread_count || instance->initialised)) {
        ShaderState state{};
        state.version = 2;
        state.kind = 17;
        // The function's parameters lie directly behind its SceneFunction record, hence the + 1.
        // They can be read because the function is pinned until op 1.
        reinterpret_cast<ShaderExitFn>(code->exit)(&state, const_cast<SceneFunction*>(instance->function) + 1);
        instance->initialised = 0;
      } else if (instance->thread_count && code && !code->exit) {
        zt_nwarning(10, "shader %s stored thread local pointers but no exit shader was found to release them",
                    decl_name(instance->decl_entry ? instance->decl_entry->decl : nullptr));
      }
      return 1;
    }
    default: return 0;
  }
}

// The shared instance of the first `length` tags of `key`, made under the
// state item's lock.
ShaderInstance* shared_instance(ShaderStateItem* state, const Tag* key, std::size_t length,
                                ShaderCallContext* context) {
  Tag local[64];
  // The buffer holds 63 tags and the closing 0, so a path of 64 tags is refused and its caller
  // gets no instance.
  if (length == 0 || length >= 64) return nullptr;
  std::memcpy(local, key, length * sizeof(Tag));
  local[length] = 0;
  CreateArgs args{local, length, state, context};
  zt_lock(state->lock);
  auto* instance = static_cast<ShaderInstance*>(phen_pathcache_find_or_create(state->table, local, instance_callback, &args));
  zt_unlock(state->lock);
  return instance;
}

// Cache callback for a thread's own entries. They only point at the shared instance, which belongs
// to the state's table and is not released here.
std::intptr_t thread_entry_callback(int op, void* data, void* user) {
  auto* entry = static_cast<ShaderThreadEntry*>(data);
  switch (op) {
    case 0: {
      const auto* args = static_cast<const CreateArgs*>(user);
      // Marks the slot as not yet searched, which makes phen_get_thread_pointer look through the
      // instance's thread numbers on first use.
      entry->thread_slot = -2;
      // A reference stands alone in the key because it brings its own path. The words {0, 2, 5, 7,
      // 0} lead to the shared instance of {5,7}.
      if (args->length == 1 && zt_db_type(args->key[0]) == kFuncRefType) {
        entry->func_ref = args->key[0];
        const auto* ref = static_cast<const std::int32_t*>(zt_db_access(entry->func_ref));
        if (ref) {
          entry->instance = shared_instance(args->state, reinterpret_cast<const Tag*>(ref + 2),
                                            static_cast<std::size_t>(ref[1]), args->context);
          // The pin can go at once, as shared_instance copied the tags into a buffer of its own.
          zt_db_unpin(entry->func_ref);
        }
      } else {
        entry->instance = shared_instance(args->state, args->key, args->length, args->context);
      }
      // With no instance the entry is refused, so a cached entry has a non-null instance and
      // callers use it without testing.
      return entry->instance != nullptr;
    }
    case 1:
      for (int i = 0; i < entry->slot_count; ++i) api_free(entry->slots[i].buffer);
      if (entry->slots) api_free(entry->slots);
      return 1;
    case 2: return sizeof(ShaderThreadEntry);
    default: return 1;
  }
}

// "func_ref": a reserved word, the path length n, the n tags and a 0.
void* create_func_ref(Tag* tag, const SceneArgs& args) {
  // The 12 extra bytes are the reserved word, the length and the closing 0: a path of 2 tags takes
  // 20 bytes, or 5 words. The tags and the 0 are left for the caller to write, as
  // phen_instance_ref does.
  const auto n = static_cast<int>(args.a);
  auto* words = static_cast<std::int32_t*>(scene_make_or_resize(tag, kFuncRefType, 4 * n + 12));
  words[0] = 0;
  words[1] = n;
  return words;
}

void* grow_func_ref(Tag tag, const SceneArgs& args) {
  Tag t = tag;
  return create_func_ref(&t, args);
}

int check_func_ref(Tag tag, int size, void* data, void*) {
  // The length is read from the item itself, so the test catches a header and a size that
  // disagree.
  const int n = static_cast<const std::int32_t*>(data)[1];
  if (size == 4 * n + 12) return 1;
  zt_nerror(20, "func_ref %#x: wrong db item size %d, expected %d", tag, size, 4 * n + 12);
  return 0;
}

int import_func_ref(DbEntry* entry, int swap) {
  if (!swap) return 1;
  auto* words = static_cast<std::uint32_t*>(entry->data);
  // The item consists of 32-bit words throughout, so the same swap fits header and tags alike.
  for (int i = 0; i < entry->size / 4; ++i) words[i] = __builtin_bswap32(words[i]);
  return 1;
}

// Sets only what must not start as zero; `instances` staying null is what says that no state is
// open.
void context_create(void* area) {
  auto* context = static_cast<ShaderCallContext*>(area);
  context->capacity = 5;
  context->ids = static_cast<std::uint32_t*>(api_alloc(5 * sizeof(std::uint32_t)));
  context->ids[0] = 1;
  context->path_capacity = 16;
  context->path = static_cast<Tag*>(api_alloc(16 * sizeof(Tag)));
}

void context_delete(void* area) {
  auto* context = static_cast<ShaderCallContext*>(area);
  // A state still open is closed without exit shaders. The thread's entries go first because they
  // point at instances in the state's table. A private state is freed with its owner, while a
  // shared one is merely unpinned.
  if (context->instances) {
    phen_pathcache_destroy(context->instances);
    context->instances = nullptr;
    if (context->private_state) phen_state_item_free(context->state, 0);
    else if (context->state_tag) zt_db_unpin(context->state_tag);
  }
  api_free(context->ids);
  api_free(context->path);
}

// The tag path of `shader` under `parent` in the thread's buffer.
const Tag* build_path(ShaderCallContext* context, const ShaderInstance* parent, Tag shader, std::size_t* length) {
  std::size_t n = 0;
  Tag parent_key[64];
  // Collects the parents from the innermost outwards. The limit protects parent_key; a chain that
  // reaches it gives a path of 64 tags, which shared_instance refuses, so a shortened path is not
  // used.
  for (const ShaderInstance* p = parent; p && n < 63; p = p->parent) parent_key[n++] = p->shader;
  const std::size_t need = n + 2;
  if (static_cast<std::size_t>(context->path_capacity) < need) {
    context->path_capacity = static_cast<std::int32_t>(need + 2);
    context->path = static_cast<Tag*>(zt_mem_int_reallocate(__FILE__, __LINE__, context->path,
                                                            context->path_capacity * sizeof(Tag)));
  }
  // Turns the order round. For a parent with path {5,7} and shader 9, parent_key is {7,5} and the
  // result is {5,7,9,0} with length 3.
  for (std::size_t i = 0; i < n; ++i) context->path[i] = parent_key[n - 1 - i];
  context->path[n] = shader;
  context->path[n + 1] = 0;
  *length = n + 1;
  // The buffer is reused, so the key holds only until the thread builds its next path. The cache
  // keeps its own copy.
  return context->path;
}

}  // namespace

ShaderCallContext* phen_context() { return static_cast<ShaderCallContext*>(trans_get_context_area(MOD_PHEN)); }

ShaderStateItem* phen_state_item_create() {
  auto* item = static_cast<ShaderStateItem*>(api_alloc(sizeof(ShaderStateItem)));
  zt_init_lock(&item->lock);
  item->table = phen_pathcache_create();
  return item;
}

void phen_state_item_free(ShaderStateItem* item, int exit_calls) {
  if (!item) return;
  // Must come before the table goes: the exit shaders need the instances, their code and the
  // pinned function parameters.
  if (exit_calls) phen_call_exit_shaders(item);
  phen_pathcache_destroy(item->table);
  zt_delete_lock(&item->lock);
  api_free(item);
}

namespace {

// The session's shared shader state is the result of a job of its own: made
// on the host and at the moment it is first accessed, and released (exit
// shaders first) when its tag is deleted or the job re-created.
int state_job(void* data, int op, JobRecord* job, void*) {
  ModuleScope scope(MOD_PHEN);
  switch (op) {
    case JOB_EXEC: {
      ShaderStateItem* item = phen_state_item_create();
      // If the job does not accept the result, nobody else would own the item, so it is freed
      // here. No exit shaders are needed, since no shader has used it yet.
      if (job_finished(job->job_tag)) job_set_result_data(job->job_tag, item, sizeof *item);
      else phen_state_item_free(item, 0);
      return 0;
    }
    case JOB_INIT:
      job->cost = 1.0f;
      job->cost2 = 10.0f;
      return 0;
    case JOB_INFO: std::snprintf(static_cast<char*>(data), 80, "function data"); return 0;
    case JOB_RELEASE: phen_state_item_free(static_cast<ShaderStateItem*>(data), 1); return 0;
    case JOB_DELETE: return 0;
    default: return 4;
  }
}

}  // namespace

// Without the job system (a bare scene layer) the state is a plain item.
Tag phen_session_state_create() {
  if (job_started()) return job_create(SCENE_LOCAL, 0, MOD_PHEN, 0, nullptr, nullptr);
  Tag tag = 0;
  auto* item = static_cast<ShaderStateItem*>(zt_db_create(&tag, SCENE_LOCAL, sizeof(ShaderStateItem)));
  zt_init_lock(&item->lock);
  item->table = phen_pathcache_create();
  zt_db_unpin(tag);
  return tag;
}

void phen_state_item_release(Tag state_item) {
  // A job's state ends through JOB_RELEASE in state_job, so it is left alone here. The plain item
  // lives inside the database record, which is why its contents are ended one by one and
  // phen_state_item_free is not used.
  if (!state_item || db_is_job_tag(state_item)) return;
  auto* item = static_cast<ShaderStateItem*>(zt_db_access(state_item));
  if (!item) return;
  // A null table marks contents that have already ended, so a second release does nothing.
  if (item->table) {
    phen_call_exit_shaders(item);
    phen_pathcache_destroy(item->table);
    zt_delete_lock(&item->lock);
    item->table = nullptr;
  }
  zt_db_unpin(state_item);
}

void phen_reset_state_item(Tag state_item) {
  if (!state_item) return;
  ShaderCallContext* context = phen_context();
  const bool open = context->instances && context->state_tag == state_item;
  // The thread's entries point into the table about to be destroyed and have to go first. Only the
  // calling thread is handled, so no other thread may have this state open.
  if (open) phen_state_end();
  if (db_is_job_tag(state_item)) {
    job_recreate(state_item, SCENE_LOCAL, 0, MOD_PHEN, 0, nullptr, nullptr);
  } else {
    phen_state_item_release(state_item);
    // The tag stays the same, so those who hold it find the fresh state. Clearing the record also
    // sets camera_instance to 0, which has the next init call fill in the camera and options
    // again.
    if (auto* item = static_cast<ShaderStateItem*>(zt_db_access(state_item))) {
      *item = ShaderStateItem{};
      zt_init_lock(&item->lock);
      item->table = phen_pathcache_create();
      zt_db_unpin(state_item);
    }
  }
  if (open) phen_state_begin(state_item);
}

void phen_call_exit_shaders(ShaderStateItem* item) {
  zt_lock(item->lock);
  // Instances and declarations share the table, so two filtered walks are what puts the instance
  // exits before the global ones. The lock is held while the exit shaders run.
  phen_pathcache_walk(item->table, instance_callback, nullptr);
  phen_pathcache_walk(item->table, decl_entry_callback, nullptr);
  zt_unlock(item->lock);
}

ShaderThreadEntry* phen_lookup_path(ShaderCallContext* context, ShaderInstance* parent, Tag shader) {
  // No state open, or no shader, gives null. A path this thread has met before is answered from
  // its own cache without locking; only a new one goes to the shared table under the state's lock.
  if (!context->instances || !shader) return nullptr;
  std::size_t length = 0;
  const Tag* key = build_path(context, parent, shader, &length);
  CreateArgs args{key, length, context->state, context};
  return static_cast<ShaderThreadEntry*>(
      phen_pathcache_find_or_create(context->instances, key, thread_entry_callback, &args));
}

// A function defined in a phenomenon belongs under the nearest ancestor that
// is an instance of that phenomenon; every other function and a function
// reference (which names its own path) at the top level.
ShaderThreadEntry* phen_lookup_instance(ShaderCallContext* context, ShaderInstance* parent, Tag shader) {
  const int type = shader ? zt_db_type(shader) : 0;
  if (type == kFuncRefType) return phen_lookup_path(context, nullptr, shader);
  if (type != SCENE_FUNC) return nullptr;
  Tag defining = 0;
  if (const auto* f = static_cast<const SceneFunction*>(zt_db_access(shader))) {
    defining = f->phenomenon;
    zt_db_unpin(shader);
  }
  // Climbs from the parent to the nearest instance of the defining phenomenon. Under {5,7,9},
  // where 5 is that phenomenon, the shader gets the path {5, shader}. If none is found the scope
  // ends as null, and in_scope then reports the top-level instance.
  ShaderInstance* scope = nullptr;
  if (defining)
    for (scope = parent; scope && decl_of(scope) != defining;) scope = scope->parent;
  return phen_lookup_path(context, scope, shader);
}

ShaderInstance* phen_get_instance(ShaderInstance* parent, Tag shader) {
  ModuleScope scope(MOD_PHEN);
  // The parent is taken as given, without scope resolution, so the caller must already know the
  // right one.
  ShaderThreadEntry* entry = phen_lookup_path(phen_context(), parent, shader);
  return entry ? entry->instance : nullptr;
}

Tag phen_instance_ref(ShaderInstance* parent, Tag shader) {
  ModuleScope scope(MOD_PHEN);
  ShaderThreadEntry* entry = phen_lookup_instance(phen_context(), parent, shader);
  if (!entry) return 0;
  ShaderInstance* instance = entry->instance;
  // At the top level the path is the function's tag alone, so that tag serves as the reference and
  // no item is made.
  if (instance->depth == 0) return instance->shader;
  // Keeps two threads from making a reference for the same instance; the later one finds func_ref
  // set.
  zt_lock(instance->lock);
  if (!instance->func_ref) {
    Tag path[64];
    int n = 0;
    for (const ShaderInstance* p = instance; p && n < 64; p = p->parent) path[n++] = p->shader;
    Tag ref = 0;
    auto* words = static_cast<std::int32_t*>(zt_scene_create(&ref, kFuncRefType, n));
    // The path was gathered from the inside out and is written outermost first: {7,5} becomes the
    // words {0, 2, 5, 7, 0}.
    for (int i = 0; i < n; ++i) words[2 + i] = static_cast<std::int32_t>(path[n - 1 - i]);
    words[2 + n] = 0;
    zt_scene_edit_end(ref);
    phen_register_created(ref);
    instance->func_ref = ref;
  }
  zt_unlock(instance->lock);
  return instance->func_ref;
}

// A material item comes back pinned, with its tag in *unpin for the caller to release after use. A
// material phenomenon gives its instance instead and leaves *unpin at 0.
const SceneMaterial* phen_access_material(Tag tag, ShaderInstance** instance, Tag* unpin) {
  ModuleScope scope(MOD_PHEN);
  *instance = nullptr;
  *unpin = 0;
  if (!tag) return nullptr;
  if (zt_db_type(tag) != SCENE_FUNC) {
    if (zt_db_type(tag) != SCENE_MATERIAL) return nullptr;
    *unpin = tag;
    return static_cast<const SceneMaterial*>(zt_db_access(tag));
  }
  ShaderThreadEntry* entry = phen_lookup_path(phen_context(), nullptr, tag);
  if (!entry || !entry->instance->decl_entry || !entry->instance->decl_entry->material_phenomenon) return nullptr;
  *instance = entry->instance;
  const Tag root = entry->instance->decl_entry->root;
  const auto* material = static_cast<const SceneMaterial*>(zt_db_access(root));
  zt_db_unpin(root);  // the declaration entry keeps the root alive for the state
  return material;
}

Tag phen_material_geo_root(ShaderInstance** instance, Tag material) {
  ModuleScope scope(MOD_PHEN);
  Tag unpin = 0;
  ShaderInstance* phenomenon = nullptr;
  const SceneMaterial* m = phen_access_material(material, &phenomenon, &unpin);
  *instance = nullptr;
  if (!m) return 0;
  // Copied before the unpin, as the material record must not be read after it.
  const Tag shader = m->material;
  if (unpin) zt_db_unpin(unpin);
  // In a material phenomenon the shader belongs under that phenomenon's instance; for a plain
  // material `phenomenon` is null and the lookup is at the top level.
  ShaderThreadEntry* entry = phen_lookup_path(phen_context(), phenomenon, shader);
  if (!entry || !entry->instance->decl_entry) return 0;
  const SceneFuncDecl* decl = entry->instance->decl_entry->decl;
  if (!decl || decl->kind != 1 || !decl->geometry_root) return 0;
  *instance = entry->instance;
  return shader;
}

Tag zt_phen_clone(ShaderState* state, Tag tag) {
  ModuleScope scope(MOD_PHEN);
  const int type = tag ? zt_db_type(tag) : 0;
  if (!tag || type == kFuncRefType) return tag;
  const ShaderInstance* running = state && state->call ? state->call->instance : nullptr;
  // The scope is that of the running shader's parent, because the tag was named from inside the
  // surrounding phenomenon and not from inside the shader itself.
  if (type != SCENE_MATERIAL) return phen_instance_ref(running ? running->parent : nullptr, tag);
  const Tag copy = zt_db_copy(tag);
  auto* m = static_cast<SceneMaterial*>(zt_scene_edit(copy));
  // Each shader slot in use is replaced by a reference that carries its full path, so the copy can
  // be used outside the phenomenon. A shader that cannot be resolved leaves 0 in its slot.
  for (Tag* shader : {&m->material, &m->displacement, &m->shadow, &m->volume, &m->environment, &m->contour,
                      &m->photon, &m->photon_volume})
    if (*shader) *shader = zt_phen_clone(state, *shader);
  zt_scene_edit_end(copy);
  phen_register_created(copy);
  return copy;
}

void* phen_get_thread_pointer(ShaderThreadEntry* entry) {
  if (entry->thread_pointer) return entry->thread_pointer;
  if (entry->thread_slot == -2) {
    ShaderInstance* instance = entry->instance;
    // A caller without a thread state counts as thread 0.
    const int self = trans_thread_state() ? trans_thread_state()->thread_number : 0;
    zt_lock(instance->lock);
    // From here on -1 means searched and not found, so later calls skip the search and the lock.
    // An entry made anew for a reopened state can still find the pointer its thread stored
    // earlier.
    entry->thread_slot = -1;
    for (int i = 0; i < instance->thread_count; ++i)
      if (instance->thread_numbers[i] == self) entry->thread_slot = i;
    if (entry->thread_slot >= 0) entry->thread_pointer = instance->thread_pointers[entry->thread_slot];
    zt_unlock(instance->lock);
  }
  return entry->thread_pointer;
}

void phen_set_thread_pointer(ShaderThreadEntry* entry, void* pointer) {
  // Null is ignored, so a stored pointer can be replaced but not cleared.
  if (!pointer) return;
  // Called for its effect on thread_slot: it finds a slot this thread may already own, so the
  // thread does not get a second one.
  phen_get_thread_pointer(entry);
  entry->thread_pointer = pointer;
  ShaderInstance* instance = entry->instance;
  zt_lock(instance->lock);
  if (entry->thread_slot < 0) {
    if (instance->thread_count == instance->thread_capacity) {
      // Grows 0, 2, 6, 14; both arrays share one capacity and must be resized together.
      instance->thread_capacity = 2 * instance->thread_count + 2;
      instance->thread_pointers = static_cast<void**>(zt_mem_int_reallocate(
          __FILE__, __LINE__, instance->thread_pointers, instance->thread_capacity * sizeof(void*)));
      instance->thread_numbers = static_cast<std::int32_t*>(zt_mem_int_reallocate(
          __FILE__, __LINE__, instance->thread_numbers, instance->thread_capacity * sizeof(std::int32_t)));
    }
    entry->thread_slot = instance->thread_count++;
    instance->thread_numbers[entry->thread_slot] = trans_thread_state() ? trans_thread_state()->thread_number : 0;
  }
  // Written under the lock because another thread's first store may move the array.
  instance->thread_pointers[entry->thread_slot] = pointer;
  zt_unlock(instance->lock);
}

void** phen_thread_pointers(ShaderInstance* instance, int* count) {
  *count = instance->thread_count;
  // This is the live array, in the order of first stores and not by thread number. It can move
  // when a thread stores its first pointer, so use it while no thread does.
  return instance->thread_pointers;
}

void phen_instances_init() {
  job_register_exec(MOD_PHEN, state_job);
  zt_scene_register_type(kFuncRefType, create_func_ref, grow_func_ref, check_func_ref, import_func_ref, nullptr);
  trans_register_context_area(MOD_PHEN, context_create, context_delete, sizeof(ShaderCallContext));
}
