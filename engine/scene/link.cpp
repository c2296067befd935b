// The shader registry (module LINK): built-in functions registered by name,
// and the lookup of a name among the functions already found in loaded
// modules, then the built-ins, and the code entries shader calls keep per
// shader name. This system loads no shader libraries, so the table of module
// functions stays empty.
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/libhooks.h"
#include "runtime/libtree.h"
#include "runtime/lock.h"
#include "runtime/msg.h"
#include "runtime/symtab.h"
#include "runtime/threadstate.h"
#include "scene/apiint.h"
#include "scene/zt_phen.h"

namespace {

/// A function found in a loaded module.
struct LinkRecord {
  void* function;
  // link_module_of hands this number out, and link_drop_entries later matches it to choose the
  // entries to discard.
  int module;
};

// Guards both symbol tables. The attribute of a found symbol is also read while it is held.
LockHandle registry_lock;
// A negative id means that the tables and registry_lock do not exist, so the functions here test
// an id before they touch the lock.
int builtin_table = -1;
int extern_table = -1;
MemBlockPool* record_pool = nullptr;

}  // namespace

void link_tables_init() {
  if (builtin_table >= 0) return;
  zt_init_lock(&registry_lock);
  builtin_table = lib_sym_create_table("link_builtin");
  extern_table = lib_sym_create_table("link_extern");
  record_pool = zt_mem_int_blkcreate(__FILE__, __LINE__, sizeof(LinkRecord));
}

// Both ids return to -1, so later lookups stop early and link_tables_init can build everything
// again. No other thread may be inside a lookup at this point, because the lock is deleted too.
void link_tables_exit() {
  if (builtin_table < 0) return;
  lib_sym_delete_table(builtin_table);
  lib_sym_delete_table(extern_table);
  builtin_table = extern_table = -1;
  zt_mem_blkdelete(record_pool);
  record_pool = nullptr;
  zt_delete_lock(&registry_lock);
}

void zt_link_register_builtin(const char* name, void* function) {
  ModuleScope scope(MOD_LINK);
  if (builtin_table < 0 || !name) return;
  zt_lock(registry_lock);
  if (lib_sym_add_symbol(builtin_table, name) == 1) zt_nwarning(6, "function %s (builtin) replaced", name);
  // The function address is stored as a 64-bit integer attribute, which zt_link_lookup casts back
  // to a pointer.
  if (zt_sym_add_attribute(builtin_table, name, "builtin", reinterpret_cast<std::uint64_t>(function)) < 0)
    zt_nwarning(7, "function %s (builtin) cannot be attributed", name);
  zt_unlock(registry_lock);
}

// The module table is searched first, so a module function hides a built-in of the same name. The
// result is null for a null name, an unknown name, or a call before link_tables_init.
void* zt_link_lookup(const char* name) {
  ModuleScope scope(MOD_LINK);
  if (builtin_table < 0 || !name) return nullptr;
  zt_debug("searching for symbol %s", name);
  zt_lock(registry_lock);
  void* function = nullptr;
  if (lib_sym_find(extern_table, name)) {
    // Here the attribute is the address of a LinkRecord, while a built-in's attribute is the
    // function address itself, so the two branches cast differently.
    function = reinterpret_cast<LinkRecord*>(lib_sym_get_attribute(extern_table, name, 0))->function;
  } else if (lib_sym_find(builtin_table, name)) {
    function = reinterpret_cast<void*>(lib_sym_get_attribute(builtin_table, name, 0));
  }
  zt_unlock(registry_lock);
  if (!function) zt_debug("function %s not defined", name);
  return function;
}

// ---- code entries and the module's start and stop ----

namespace {

void* module_handle = nullptr;
LockHandle entry_lock;
LibTree* entries = nullptr;

// The main function of a shader that was not found: it produces nothing.
int missing_shader(void*, void*, void*, void*) { return 0; }

int compare_names(const void* a, const void* b, std::size_t) {
  return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
}

void* lookup_suffixed(const char* name, const char* suffix) {
  char full[512];
  std::snprintf(full, sizeof full, "%s%s", name, suffix);
  return zt_link_lookup(full);
}

// No shader library is ever loaded, so a fatal exit has no kept file handle
// to close and no temporary file to delete.
void cleanup_before_fatal_exit() {}

}  // namespace

void zt_link_set_module_handle(void* handle) { module_handle = handle; }

// Gives 0 for built-ins and unknown names alike; only a name in the module table can give another
// number.
int link_module_of(const char* name) {
  if (extern_table < 0 || !name) return 0;
  zt_lock(registry_lock);
  int module = 0;
  if (lib_sym_find(extern_table, name))
    module = reinterpret_cast<LinkRecord*>(lib_sym_get_attribute(extern_table, name, 0))->module;
  zt_unlock(registry_lock);
  return module;
}

void link_entries_init() {
  if (entries) return;
  zt_init_lock(&entry_lock);
  entries = lib_tree_create_ptr(compare_names, LIBTREE_UNIQUE | LIBTREE_OWNS_POOL);
}

// With no module functions, an entry carries module 0 when found or -2 when missing, so these two
// passes empty the tree before it is destroyed.
void link_entries_exit() {
  if (!entries) return;
  link_drop_entries(0, 0);
  link_drop_entries(0, 1);
  lib_tree_destroy(entries, 0);
  entries = nullptr;
  zt_delete_lock(&entry_lock);
}

// Returns the one shared entry for a name, creating it on first use. A missing shader gets an
// entry too, so a function registered later under that name stays unseen until the -2 entries are
// dropped.
LinkEntry* link_get_entry(const char* name) {
  ModuleScope scope(MOD_LINK);
  link_entries_init();
  zt_lock(entry_lock);
  void* found = nullptr;
  if (lib_tree_find(entries, name, &found)) {
    zt_unlock(entry_lock);
    return static_cast<LinkEntry*>(found);
  }
  auto* entry = static_cast<LinkEntry*>(api_alloc(sizeof(LinkEntry)));
  zt_init_lock(&entry->lock);
  // The lookup takes registry_lock while entry_lock is held. Code that needs both locks must take
  // them in this order to avoid a deadlock.
  entry->main = zt_link_lookup(name);
  if (entry->main) {
    entry->module = link_module_of(name);
    entry->init = lookup_suffixed(name, "_init");
    entry->exit = lookup_suffixed(name, "_exit");
    entry->version = lookup_suffixed(name, "_version");
  } else {
    entry->main = reinterpret_cast<void*>(&missing_shader);
    // -2 marks the not-found entries, keeping them apart from built-ins, which have module 0.
    entry->module = -2;
  }
  entry->name = api_strdup(name);
  // The tree key is the entry's own copy of the name, so it does not depend on the caller's
  // string.
  lib_tree_insert(entries, entry->name, entry);
  zt_unlock(entry_lock);
  return entry;
}

// A nonzero not_found overrides module and selects the -2 entries. Matching entries are freed, so
// pointers that link_get_entry returned for them must no longer be in use.
void link_drop_entries(int module, int not_found) {
  if (!entries) return;
  zt_lock(entry_lock);
  // Matches are gathered first and removed afterwards, so the tree does not change during its own
  // walk.
  struct Drop {
    int module;
    std::vector<LinkEntry*> matches;
  } drop{not_found ? -2 : module, {}};
  lib_tree_walk(
      entries,
      [](const void*, void* value, void* data) {
        auto* d = static_cast<Drop*>(data);
        auto* entry = static_cast<LinkEntry*>(value);
        if (entry->module == d->module) d->matches.push_back(entry);
        return 1;
      },
      &drop);
  for (LinkEntry* entry : drop.matches) {
    // Removal compares names through the key, so it must come before the name is freed.
    lib_tree_remove(entries, entry->name);
    zt_delete_lock(&entry->lock);
    api_free(entry->name);
    api_free(entry);
  }
  zt_unlock(entry_lock);
}

int link_is_missing(const LinkEntry* entry) { return entry->main == reinterpret_cast<void*>(&missing_shader); }

void link_init() {
  link_tables_init();
  LibHooks& hooks = lib_hooks();
  hooks.link_lookup = zt_link_lookup;
  hooks.shader_cleanup = cleanup_before_fatal_exit;
}

// The hooks are cleared before the tables go, so nothing reaches zt_link_lookup through them
// during teardown.
void link_exit() {
  LibHooks& hooks = lib_hooks();
  hooks.link_lookup = nullptr;
  hooks.shader_cleanup = nullptr;
  link_tables_exit();
}
