// Expansion builds its result in a bounded buffer (10240 bytes); nested
// values are expanded recursively up to 20 levels, and property actions are
// bounded by a per-thread nesting count. The depth bound alone does not bound
// the work: a value that refers to its entry k times is expanded k^20 times,
// as a failed nested expansion falls back to the unexpanded value and the
// scan goes on. So one lookup (with every lookup nested in it on the thread)
// also visits at most kMaxReferences references.
#include "runtime/registry.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "os/process.h"
#include "runtime/libhooks.h"
#include "runtime/lock.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/symtab.h"
#include "runtime/threadstate.h"

namespace {
constexpr std::size_t kResultLimit = 10238;
constexpr int kMaxDepth = 20;
constexpr int kMaxActions = 128;
constexpr int kMaxReferences = 10240;
constexpr int kModeErrorOffset = 800;
const char* const kModeProperties[] = {"value", "value", "link", "code", "zt", "spdl", "echo", "system"};

struct Property {
  Property* next;
  char* name;
  char* text;
};

struct PropertyList {
  Property* first;
  Property* last;
  Property* value;
};

LockHandle registry_lock;
int registry_table = -1;

// The attached external library (none while find_first is null).
struct ExternalRegistry {
  RegistryLibFindFirstFn find_first;
  RegistryLibFindNextFn find_next;
  RegistryLibExitFn terminate;
};
ExternalRegistry external{};
std::atomic<bool> registry_active{false};
std::atomic<int> exec_allowed{0};

std::string entry_key(const char* name) { return name[0] == '{' ? name : std::string("{") + name + "}"; }

PropertyList* entry_list(const char* key) {
  return reinterpret_cast<PropertyList*>(lib_sym_get_attribute(registry_table, key, 0));
}

void free_list(PropertyList* list) {
  for (Property* p = list ? list->first : nullptr; p != nullptr;) {
    Property* next = p->next;
    zt_mem_int_release(__FILE__, __LINE__, p->name);
    zt_mem_int_release(__FILE__, __LINE__, p->text);
    zt_mem_int_release(__FILE__, __LINE__, p);
    p = next;
  }
  zt_mem_int_release(__FILE__, __LINE__, list);
}

int collect_keys(const char* name, const char*, int, std::uint64_t, void* data) {
  static_cast<std::vector<std::string>*>(data)->push_back(name);
  return 1;
}

const char* safe(const char* text) { return text ? text : ""; }

struct Expansion {
  const char* text;  ///< the text being expanded, for messages
  int mode;
  int offset;        ///< 800 in mode 1
};

// What the registry table knows of an entry.
struct Found {
  bool exists = false;
  bool has_value = false;
  std::string value;
  std::vector<std::pair<std::string, std::string>> properties;  ///< mode 1 only
};

// Books one property of an entry into `found`; `is_value` says whether it
// is the property the mode names.
void take_property(Found* found, int mode, const char* name, const char* text, bool is_value) {
  found->exists = true;
  if (mode == 1) found->properties.emplace_back(name, safe(text));
  if (found->has_value || !is_value) return;
  found->has_value = true;
  found->value = safe(text);
}

// The entry as the external library and then the registry table know it
// (the first value found counts); `name` is without braces.
Found find_entry(const std::string& name, int mode) {
  Found found;
  const char* wanted = kModeProperties[mode];
  std::string key = "{" + name + "}";
  zt_lock(registry_lock);
  const char* property = nullptr;
  const char* text = nullptr;
  if (external.find_first != nullptr)
    for (int more = external.find_first(name.c_str(), &property, &text); more && property != nullptr;
         more = external.find_next(&property, &text))
      take_property(&found, mode, property, text, std::strcmp(property, wanted) == 0);
  if (lib_sym_find(registry_table, key.c_str()) != nullptr) {
    PropertyList* list = entry_list(key.c_str());
    found.exists = true;
    for (Property* p = list ? list->first : nullptr; p != nullptr; p = p->next)
      take_property(&found, mode, p->name, p->text, mode <= 1 ? p == list->value : std::strcmp(p->name, wanted) == 0);
  }
  zt_unlock(registry_lock);
  return found;
}

// The reference count of the outermost lookup running on this thread.
struct ReferenceBudget {
  int lookups = 0;  ///< nesting of zt_lib_registry_lookup
  int used = 0;
  bool exhausted = false;
};
thread_local ReferenceBudget budget;

// Error 50: the lookup went too deep or visited too many references.
void report_too_many_recursions(const Expansion& e) {
  zt_nerror(50 + e.offset, "%s: registry name lookup causes to many recursions", e.text);
}

// Books one reference. Result: false once the budget is spent (error 50
// reported the first time), which fails the whole lookup.
bool take_reference(const Expansion& e) {
  if (budget.exhausted) return false;
  if (++budget.used <= kMaxReferences) return true;
  budget.exhausted = true;
  report_too_many_recursions(e);
  return false;
}

// Opens the budget for an outermost lookup and closes it again.
class BudgetScope {
 public:
  BudgetScope() {
    if (budget.lookups++ == 0) budget = ReferenceBudget{1, 0, false};
  }
  ~BudgetScope() { --budget.lookups; }
  BudgetScope(const BudgetScope&) = delete;
  BudgetScope& operator=(const BudgetScope&) = delete;
};

bool expand(const std::string& text, int mode, int depth, std::string* out);
void run_action(const std::string& entry, const std::string& name, const std::string& text);

// Expands `text` in mode 0. Result: false (after the messages) when it failed.
bool expand_plain(const std::string& text, std::string* out) { return expand(text, 0, 0, out); }

bool append_bounded(std::string* result, const std::string& piece) {
  if (result->size() + piece.size() > kResultLimit) return false;
  *result += piece;
  return true;
}

bool expand_reference(const Expansion& e, const std::string& name, int depth, std::string* result) {
  if (!take_reference(e)) return false;
  if (name[0] == '$') {
    const char* value = std::getenv(name.c_str() + 1);
    if (value == nullptr) {
      zt_nerror(23 + e.offset, "%s: %s is undefined", e.text, name.c_str() + 1);
      return false;
    }
    if (!append_bounded(result, value)) {
      zt_nerror(24 + e.offset, "%s: overflow at %s", e.text, name.c_str());
      return false;
    }
    return true;
  }
  std::string key = "{" + name + "}";
  Found found = find_entry(name, e.mode);
  if (!found.exists) {
    if (name[0] == '_') zt_debug("%s: registry entry %s not found", e.text, name.c_str());
    else zt_nerror(25 + e.offset, "%s: registry entry %s not found", e.text, name.c_str());
    return false;
  }
  for (const auto& [property, text] : found.properties) run_action(key, property, text);
  if (budget.exhausted) return false;
  if (!found.has_value) {
    if (e.mode == 1) return true;
    zt_nerror(27 + e.offset, "%s: registry entry %s has no value", e.text, name.c_str());
    return false;
  }
  if (depth >= kMaxDepth) {
    report_too_many_recursions(e);
    return false;
  }
  std::string nested;
  if (!expand(found.value, e.mode, depth + 1, &nested)) {
    if (budget.exhausted) return false;
    nested = found.value;
  }
  if (!append_bounded(result, nested)) {
    zt_nerror(26 + e.offset, "%s: overflow at %s", e.text, name.c_str());
    return false;
  }
  return true;
}

bool expand(const std::string& text, int mode, int depth, std::string* out) {
  Expansion e{text.c_str(), mode, mode == 1 ? kModeErrorOffset : 0};
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '{') {
      if (result.size() >= kResultLimit) {
        zt_nerror(20 + e.offset, "%s: overflow at '%s'", e.text, text.c_str() + i);
        return false;
      }
      result += text[i];
      continue;
    }
    std::size_t close = text.find('}', i + 1);
    std::size_t nested = text.find('{', i + 1);
    if (close == std::string::npos) {
      zt_nerror(22 + e.offset, "%s: closing '}' is missing", e.text);
      return false;
    }
    if (nested < close) {
      zt_nerror(21 + e.offset, "%s: nested '{' not allowed", e.text);
      return false;
    }
    std::string name = text.substr(i + 1, close - i - 1);
    if (name.empty() || !expand_reference(e, name, depth, &result)) {
      if (name.empty()) zt_nerror(25 + e.offset, "%s: registry entry %s not found", e.text, "");
      return false;
    }
    i = close;
  }
  if (depth == 0) zt_debug("registry lookup: \"%s\" -> \"%s\"", e.text, result.c_str());
  *out = std::move(result);
  return true;
}

void run_loader(const std::string& entry, const std::string& text, void (*loader)(const char*)) {
  zt_debug("registry %s links %s", entry.c_str(), text.c_str());
  if (!exec_allowed.load()) {
    zt_nwarning(30, "registry %s: loading code is switched off, \"%s\" not loaded", entry.c_str(), text.c_str());
    return;
  }
  if (loader) loader(text.c_str());
}

void run_command(const std::string& entry, const std::string& text) {
  std::string command;
  if (!expand_plain(text, &command)) return;
  zt_debug("registry %s execs %s", entry.c_str(), command.c_str());
  if (!exec_allowed.load()) {
    zt_nwarning(29, "registry %s: running commands is switched off, \"%s\" not run", entry.c_str(), command.c_str());
    return;
  }
  if (os_run_command(command.c_str()) != 0) zt_nwarning(7, "system \"%s\" failed", command.c_str());
}

void dispatch_action(const std::string& entry, const std::string& name, const std::string& text) {
  const LibHooks& hooks = lib_hooks();
  std::string expanded;
  if (name == "link") {
    run_loader(entry, text, hooks.link_load);
  } else if (name == "code") {
    run_loader(entry, text, hooks.code_load);
  } else if (name == "zt") {
    if (expand_plain(text, &expanded)) zt_debug("registry %s reads %s", entry.c_str(), expanded.c_str());
  } else if (name == "echo") {
    if (expand_plain(text, &expanded)) zt_info("%s", expanded.c_str());
  } else if (name == "system") {
    run_command(entry, text);
  }
}

// The nesting count lives in the LIB context area; a thread without one
// (LIB not started on it) still gets a bound.
int& action_depth() {
  thread_local int without_context = 0;
  auto* context = static_cast<LibContext*>(trans_get_context_area(MOD_LIB));
  return context != nullptr ? context->registry_action_depth : without_context;
}

void run_action(const std::string& entry, const std::string& name, const std::string& text) {
  int& depth = action_depth();
  if (depth >= kMaxActions) {
    zt_nerror(28, "infinite registry lookup loop near %s in %s, stop", entry.c_str(), name.c_str());
    return;
  }
  ++depth;
  dispatch_action(entry, name, text);
  --depth;
}
template <class Fn>
Fn library_function(const char* name) {
  const LibHooks& hooks = lib_hooks();
  return hooks.link_lookup != nullptr ? reinterpret_cast<Fn>(hooks.link_lookup(name)) : nullptr;
}

// Looks for the external registry library through the LINK module.
void attach_external_library() {
  auto init = library_function<RegistryLibInitFn>("zt_registry_lib_init");
  if (init == nullptr) return;
  zt_debug("found registry library, initializing");
  init();
  if (auto version = library_function<RegistryLibVersionFn>("zt_registry_lib_version"))
    zt_info("attached to registry library %s", safe(version()));
  auto first = library_function<RegistryLibFindFirstFn>("zt_registry_lib_find_first");
  auto next = library_function<RegistryLibFindNextFn>("zt_registry_lib_find_next");
  if (first == nullptr) zt_nerror(16, "registry library: function \"%s\" undefined", "zt_registry_lib_find_first");
  if (next == nullptr) zt_nerror(17, "registry library: function \"%s\" undefined", "zt_registry_lib_find_next");
  external.terminate = library_function<RegistryLibExitFn>("zt_registry_lib_exit");
  if (first != nullptr && next != nullptr) {
    external.find_first = first;
    external.find_next = next;
  }
}
}  // namespace

void lib_registry_init() {
  ModuleScope scope(MOD_LIB);
  if (registry_active.load()) return;
  zt_init_lock(&registry_lock);
  registry_table = lib_sym_create_table("registry");
  attach_external_library();
  registry_active = true;
}

void lib_registry_exit() {
  ModuleScope scope(MOD_LIB);
  if (!registry_active.exchange(false)) return;
  zt_lock(registry_lock);
  std::vector<std::string> keys;
  lib_sym_enumerate(registry_table, collect_keys, &keys);
  for (const std::string& key : keys) free_list(entry_list(key.c_str()));
  lib_sym_delete_table(registry_table);
  registry_table = -1;
  zt_unlock(registry_lock);
  zt_delete_lock(&registry_lock);
  if (external.terminate != nullptr) external.terminate();
  external = {};
}

int lib_registry_begin(const char* name) {
  ModuleScope scope(MOD_LIB);
  if (!registry_active.load() || name == nullptr) return 0;
  std::string key = entry_key(name);
  zt_lock(registry_lock);
  while (lib_sym_find(registry_table, key.c_str()) != nullptr) {
    zt_debug("deleting registry entry \"%s\"", key.c_str());
    free_list(entry_list(key.c_str()));
    lib_sym_delete_symbol(registry_table, key.c_str());
  }
  lib_sym_add_symbol(registry_table, key.c_str());
  auto* list = static_cast<PropertyList*>(zt_mem_int_allocate(__FILE__, __LINE__, sizeof(PropertyList)));
  int number = zt_sym_add_attribute(registry_table, key.c_str(), nullptr, reinterpret_cast<std::uint64_t>(list));
  zt_unlock(registry_lock);
  if (number != 0) {
    free_list(list);
    zt_nerror(18, "failed to create registry entry \"%s\"", key.c_str());
    return 0;
  }
  return 1;
}

int lib_registry_add(const char* name, const char* property, const char* text) {
  ModuleScope scope(MOD_LIB);
  if (!registry_active.load() || name == nullptr || property == nullptr) return 0;
  std::string key = entry_key(name);
  zt_lock(registry_lock);
  PropertyList* list = lib_sym_find(registry_table, key.c_str()) ? entry_list(key.c_str()) : nullptr;
  if (list == nullptr) {
    zt_unlock(registry_lock);
    zt_nerror(19, "registry entry \"%s\" not found, cannot add", key.c_str());
    return 0;
  }
  auto* p = static_cast<Property*>(zt_mem_int_allocate(__FILE__, __LINE__, sizeof(Property)));
  p->name = zt_mem_int_strdup(__FILE__, __LINE__, property);
  p->text = zt_mem_int_strdup(__FILE__, __LINE__, text);
  if (list->last) list->last->next = p;
  else list->first = p;
  list->last = p;
  if (list->value == nullptr && std::strcmp(property, "value") == 0) list->value = p;
  zt_unlock(registry_lock);
  return 1;
}

char* zt_lib_registry_lookup(const char* text, int mode) {
  ModuleScope scope(MOD_LIB);
  if (text == nullptr) return nullptr;
  if (!registry_active.load()) return zt_mem_int_strdup(__FILE__, __LINE__, text);
  if (mode < 0 || mode >= 8) mode = 0;
  BudgetScope budget_scope;
  std::string result;
  if (!expand(text, mode, 0, &result)) return nullptr;
  return zt_mem_int_strdup(__FILE__, __LINE__, result.c_str());
}

void zt_lib_registry_print(std::FILE* file) {
  ModuleScope scope(MOD_LIB);
  if (!registry_active.load()) return;
  zt_lock(registry_lock);
  std::vector<std::string> keys;
  lib_sym_enumerate(registry_table, collect_keys, &keys);
  for (const std::string& key : keys) {
    PropertyList* list = entry_list(key.c_str());
    if (file) std::fprintf(file, "registry \"%s\"\n", key.c_str());
    for (Property* p = list ? list->first : nullptr; p != nullptr; p = p->next) {
      if (file) std::fprintf(file, "\t%s\t\"%s\"\n", p->name, safe(p->text));
      else zt_info("registry \"%s\": \"%s\"=\"%s\"%s", key.c_str(), p->name, safe(p->text), p == list->value ? " *" : "");
    }
    if (file) std::fprintf(file, "end registry\n\n");
  }
  zt_unlock(registry_lock);
}

int lib_registry_allow_exec(int on) { return exec_allowed.exchange(on ? 1 : 0); }
