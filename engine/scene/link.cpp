// The shader registry (module LINK): built-in functions registered by name,
// and the lookup of a name among the functions already found in loaded
// modules, then the built-ins. This system loads no shader libraries, so the
// table of module functions stays empty.
#include "runtime/lock.h"
#include "runtime/msg.h"
#include "runtime/symtab.h"
#include "runtime/threadstate.h"
#include "scene/apiint.h"

namespace {

/// A function found in a loaded module.
struct LinkRecord {
  void* function;
  int module;
};

LockHandle registry_lock;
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
  if (zt_sym_add_attribute(builtin_table, name, "builtin", reinterpret_cast<std::uint64_t>(function)) < 0)
    zt_nwarning(7, "function %s (builtin) cannot be attributed", name);
  zt_unlock(registry_lock);
}

void* zt_link_lookup(const char* name) {
  ModuleScope scope(MOD_LINK);
  if (builtin_table < 0 || !name) return nullptr;
  zt_debug("searching for symbol %s", name);
  zt_lock(registry_lock);
  void* function = nullptr;
  if (lib_sym_find(extern_table, name)) {
    function = reinterpret_cast<LinkRecord*>(lib_sym_get_attribute(extern_table, name, 0))->function;
  } else if (lib_sym_find(builtin_table, name)) {
    function = reinterpret_cast<void*>(lib_sym_get_attribute(builtin_table, name, 0));
  }
  zt_unlock(registry_lock);
  if (!function) zt_debug("function %s not defined", name);
  return function;
}
