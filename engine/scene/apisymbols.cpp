// Names of the scene API: the world's symbol tables per namespace kind, the
// process-wide declaration table, the "scopes" table, scopes, forward
// references, variables and the registry calls.
#include <cstring>
#include <vector>

#include "runtime/msg.h"
#include "runtime/registry.h"
#include "runtime/symtab.h"
#include "runtime/threadstate.h"
#include "scene/apiint.h"
#include "scene/scncall1.h"
#include "scene/scnhooks.h"

namespace {

// Indexed by namespace kind, so the order must follow the API_NS constants. The texts also name
// the symbol tables and appear in the undefined-symbol error.
constexpr const char* kKindText[API_NS_COUNT] = {
    "global", "funcdecl", "options", "camera", "light", "object", "instance", "instgroup",
    "material", "ctexture", "stexture", "vtexture", "variable", "imatter", "hardware"};
constexpr std::uint32_t kZeroScopeKey = 0x7777;

// A negative index means that the table does not exist; the per-world tables follow the same rule.
int decl_table = -1;
LockHandle decl_lock;

// A thread without a state counts as world 0.
int world_number() {
  ThreadState* state = trans_thread_state();
  return state ? state->world_number : 0;
}

// The kind whose table a name of `kind` lives in (the rule is the same for
// defining and finding): outside frames all elements share "global".
int table_kind(int kind) {
  // Declarations and variables keep their own tables. For the rest, a camera and a light cannot
  // share a name outside frames, but can while per_kind_namespaces is set.
  if (kind == API_NS_FUNCDECL || kind == API_NS_VARIABLE) return kind;
  return api_context()->frame.per_kind_namespaces ? kind : API_NS_GLOBAL;
}

// Creates the table on first use. The caller must hold the world lock, or two threads could both
// see a negative index and create one each.
int make_table(ApiNamespaces* ns, int kind) {
  if (ns->tables[kind] < 0) ns->tables[kind] = lib_sym_create_table(kKindText[kind]);
  return ns->tables[kind];
}

// Writes *tag only on success, so callers that need 0 for a missing name set it themselves.
bool find_in(int table, const char* name, Tag* tag) {
  if (table < 0 || !lib_sym_find(table, name)) return false;
  *tag = static_cast<Tag>(lib_sym_get_attribute(table, name, 0));
  return true;
}

// The caller holds the world lock. A declaration in the world's own table hides a process-wide one
// of the same name. The declaration lock is taken inside the world lock, the same order as in
// lock_table.
bool find_in_tables(int kind, const char* name, Tag* tag) {
  ApiNamespaces* ns = api_namespaces();
  const int k = table_kind(kind);
  if (ns && find_in(ns->tables[k], name, tag)) return true;
  if (k != API_NS_FUNCDECL) return false;
  api_decl_table_lock();
  const bool found = find_in(decl_table, name, tag);
  api_decl_table_unlock();
  return found;
}

// Lets api_symbol_find skip the fallback search when there is no table for the kind.
bool table_exists(int kind) {
  ApiNamespaces* ns = api_namespaces();
  const int k = table_kind(kind);
  return (ns && ns->tables[k] >= 0) || (k == API_NS_FUNCDECL && decl_table >= 0);
}

// A name "_x::rest" that is not defined falls back to "rest".
const char* underscore_fallback(const char* name) {
  // "_x::rest" gives "rest", while "x::rest" has no underscore and "_x::" has nothing after the
  // colons, so both give null.
  if (name[0] != '_') return nullptr;
  const char* colons = std::strstr(name, "::");
  return colons && colons[2] ? colons + 2 : nullptr;
}

// Attribute 0 holds the tag of the named element; other attributes are ignored.
int collect_tag(const char*, const char*, int number, std::uint64_t value, void* data) {
  if (number == 0) static_cast<std::vector<Tag>*>(data)->push_back(static_cast<Tag>(value));
  return 1;
}

// For variables, attribute 0 is not a tag but the address of the value text, which the table owns.
int collect_value(const char*, const char*, int number, std::uint64_t value, void* data) {
  if (number == 0) static_cast<std::vector<char*>*>(data)->push_back(reinterpret_cast<char*>(value));
  return 1;
}

// Deletes table `index` and, unless it holds variables, the elements it names.
void delete_table(int index, bool variables) {
  if (index < 0) return;
  if (variables) {
    std::vector<char*> texts;
    // The values are gathered first and released afterwards, so the enumeration is over before
    // anything it reported is freed. The same holds for the tags below.
    lib_sym_enumerate(index, collect_value, &texts);
    for (char* text : texts) api_free(text);
  } else {
    std::vector<Tag> tags;
    lib_sym_enumerate(index, collect_tag, &tags);
    for (Tag tag : tags)
      if (tag && zt_db_type(tag)) zt_scene_delete_one(tag);
  }
  lib_sym_delete_table(index);
}

// Finds where a qualifier of this length, colons included, would start at the end of scope. It
// must start at a level boundary: for "a::b::" and length 3 the result points at "b::", but for
// "ab::" and length 3 it is null, because the start would fall inside "ab". The caller still has
// to compare the text.
const char* scope_level_start(const char* scope, std::size_t qualifier_length) {
  const std::size_t scope_length = std::strlen(scope);
  if (qualifier_length > scope_length) return nullptr;
  const char* start = scope + scope_length - qualifier_length;
  if (start != scope && (start - scope < 2 || start[-1] != ':' || start[-2] != ':')) return nullptr;
  return start;
}

// Returns the part after the last "::", so "a::b::x" gives "x". Null means that the name is
// unqualified.
const char* last_qualifier_end(const char* name) {
  const char* end = nullptr;
  for (const char* p = std::strstr(name, "::"); p; p = std::strstr(p + 2, "::")) end = p + 2;
  return end;
}

// The result is a new string that the caller must free; neither input is released.
char* concat(const char* a, const char* b) {
  const std::size_t la = std::strlen(a), lb = std::strlen(b);
  auto* text = static_cast<char*>(api_alloc(la + lb + 1));
  std::memcpy(text, a, la);
  std::memcpy(text + la, b, lb + 1);
  return text;
}

// Allocated on the first reference. The buckets are read without being set, so this relies on
// api_alloc returning zeroed memory.
ApiForwardRef** forward_table(ApiContext* context) {
  if (!context->names.forward)
    context->names.forward = static_cast<ApiForwardRef**>(api_alloc(sizeof(ApiForwardRef*) * kApiForwardBuckets));
  return context->names.forward;
}

// References are hashed by the name they wait for, so resolving one name needs a single bucket.
int forward_bucket(const char* name) { return static_cast<int>(lib_crc32(name, std::strlen(name)) % kApiForwardBuckets); }

// Takes the world lock itself and releases it before returning; 0 means not found.
Tag global_find(const char* name) {
  Tag tag = 0;
  api_world_lock();
  if (!api_symbol_find(&tag, API_NS_GLOBAL, name)) tag = 0;
  api_world_unlock();
  return tag;
}

// A source name that is gone drops the reference silently, while a missing target raises error
// 189. The type of the source only chooses the wording of that message.
void resolve_one(const ApiForwardRef* ref) {
  const Tag from = global_find(ref->from);
  if (!from) return;
  const Tag to = global_find(ref->to);
  if (to) {
    zt_scene_link(from, to, 0);
  } else {
    const int type = zt_db_type(from);
    zt_api_nerror(189, "%s %s: %s \"%s\" unknown, cannot resolve", zt_scene_type_name(type), ref->from,
                  type == SCENE_INSTANCE ? "item" : type == SCENE_GROUP ? "instance" : "reference", ref->to);
  }
  zt_debug("resolved forward reference: %s -> %s", ref->from, ref->to);
}

// Name of `tag` in `table`, null when none.
const char* name_in(int table, Tag tag) { return table >= 0 && tag ? lib_sym_find_by_value(table, 0, tag) : nullptr; }

}  // namespace

const char* api_namespace_text(int kind) { return kind >= 0 && kind < API_NS_COUNT ? kKindText[kind] : "?"; }

// Null when the thread has no state or no world areas, so callers must test the result.
ApiNamespaces* api_namespaces() {
  ThreadState* state = trans_thread_state();
  return state && state->world_areas ? static_cast<ApiNamespaces*>(state->world_areas[MOD_API]) : nullptr;
}

void api_namespaces_create(void* area) {
  auto* ns = static_cast<ApiNamespaces*>(area);
  zt_init_lock(&ns->lock);
  // Tables are created on demand. -1 marks them as missing because 0 counts as a valid index.
  for (int& table : ns->tables) table = -1;
  ns->scopes = -1;
}

// Deletes the elements named in the tables along with the tables, and for variables the value
// texts. The lock goes last.
void api_namespaces_delete(void* area) {
  auto* ns = static_cast<ApiNamespaces*>(area);
  for (int kind = 0; kind < API_NS_COUNT; ++kind) {
    delete_table(ns->tables[kind], kind == API_NS_VARIABLE);
    ns->tables[kind] = -1;
  }
  if (ns->scopes >= 0) lib_sym_delete_table(ns->scopes);
  ns->scopes = -1;
  zt_delete_lock(&ns->lock);
}

void api_symbols_init() {
  zt_init_lock(&decl_lock);
  decl_table = lib_sym_create_table("funcdecl");
  // The hook is installed after the lock and table it uses exist; api_symbols_exit removes it
  // before they go.
  scene_hooks().tag_lookup = zt_api_tag_lookup;
}

void api_symbols_exit() {
  scene_hooks().tag_lookup = nullptr;
  if (decl_table >= 0) lib_sym_delete_table(decl_table);
  decl_table = -1;
  zt_delete_lock(&decl_lock);
}

// Does nothing without a world. Lock and unlock each look up the world again, so a thread must
// stay in the same world between the two.
void api_world_lock() {
  if (ApiNamespaces* ns = api_namespaces()) zt_lock(ns->lock);
}

void api_world_unlock() {
  if (ApiNamespaces* ns = api_namespaces()) zt_unlock(ns->lock);
}

// Where both locks are needed, the world lock comes first; taking them the other way round could
// deadlock.
void api_decl_table_lock() { zt_lock(decl_lock); }
void api_decl_table_unlock() { zt_unlock(decl_lock); }
int api_decl_table() { return decl_table; }

// Takes the kind as given, without the mapping of table_kind, and returns -1 when there is no
// world or no table.
int api_world_table(int kind) {
  ApiNamespaces* ns = api_namespaces();
  return ns ? ns->tables[kind] : -1;
}

int api_scopes_table() {
  ApiNamespaces* ns = api_namespaces();
  return ns ? ns->scopes : -1;
}

// Makes sure that a scope key is never 0 by putting a fixed value in place of a zero checksum.
std::uint32_t api_scope_key(const char* name, std::size_t length) {
  const std::uint32_t crc = lib_crc32(name, length);
  return crc ? crc : kZeroScopeKey;
}

namespace {

// The table names of `kind` are defined in, with its locks held: the world
// lock, then the declaration lock for the declarations of world 0.
struct LockedTable {
  ApiNamespaces* ns;
  int kind;
  bool process_wide;
};

LockedTable lock_table(ApiNamespaces* ns, int kind) {
  const int k = table_kind(kind);
  // Only declarations made in world 0 go to the process-wide table; those of other worlds stay in
  // the world's own.
  const LockedTable t{ns, k, k == API_NS_FUNCDECL && world_number() == 0};
  zt_lock(ns->lock);
  if (t.process_wide) api_decl_table_lock();
  return t;
}

void unlock_table(const LockedTable& t) {
  // Releases in the reverse order of lock_table.
  if (t.process_wide) api_decl_table_unlock();
  zt_unlock(t.ns->lock);
}

}  // namespace

// Stores the tag under name in the table chosen by lock_table. The result is 1 only if the add
// returned 0, and the tag is attached in that case alone. Name stays with the caller.
int api_symbol_define(int kind, const char* name, Tag tag) {
  ApiNamespaces* ns = api_namespaces();
  if (!ns || !name) return 0;
  const LockedTable locked = lock_table(ns, kind);
  const int k = locked.kind;
  const int table = locked.process_wide ? decl_table : make_table(ns, k);
  int result = 1;
  if (lib_sym_add_symbol(table, name) != 0) {
    lib_sym_delete_symbol(table, name);
    result = 0;
  } else {
    zt_sym_add_attribute(table, name, nullptr, tag);
    const char* colons = std::strstr(name, "::");
    // Scoped global names are also listed in the scopes table with the key of their outermost
    // level: "a::b::x" is stored whole, with the key of "a". api_symbol_remove has to drop both
    // entries.
    if (k == API_NS_GLOBAL && colons) {
      if (ns->scopes < 0) ns->scopes = lib_sym_create_table("scopes");
      lib_sym_add_symbol(ns->scopes, name);
      zt_sym_add_attribute(ns->scopes, name, nullptr, api_scope_key(name, static_cast<std::size_t>(colons - name)));
    }
  }
  unlock_table(locked);
  return result;
}

// The caller holds the world lock. One leading "::" is ignored, then the fallback recurses on a
// shorter name: "_a::_b::x" is tried in full, then as "_b::x", then as "x". On failure *tag is
// left unchanged.
int api_symbol_find(Tag* tag, int kind, const char* name) {
  if (!name) return 0;
  if (name[0] == ':' && name[1] == ':') name += 2;
  if (find_in_tables(kind, name, tag)) return 1;
  const char* rest = underscore_fallback(name);
  return rest && table_exists(kind) ? api_symbol_find(tag, kind, rest) : 0;
}

int api_symbol_lookup_quiet(Tag* tag, int kind, const char* name) {
  api_world_lock();
  int found = api_symbol_find(tag, kind, name);
  // Inside frames an element may still carry a name from the shared table, so that is searched
  // second. For the two excluded kinds there is no second search.
  if (!found && kind != API_NS_GLOBAL && kind != API_NS_FUNCDECL) found = api_symbol_find(tag, API_NS_GLOBAL, name);
  api_world_unlock();
  if (!found) *tag = 0;
  return found;
}

// Missing global names and declarations are left to the caller to report; other kinds raise error
// 90. In both cases *tag is 0.
int api_symbol_lookup(Tag* tag, int kind, const char* name) {
  const int found = api_symbol_lookup_quiet(tag, kind, name);
  if (!found && kind != API_NS_GLOBAL && kind != API_NS_FUNCDECL)
    zt_api_nerror(90, "undefined %s symbol \"%s\"", kKindText[kind], name ? name : "");
  return found;
}

// Searches the table of exactly this kind, so an element named outside frames is found with
// API_NS_GLOBAL. No lock is taken here.
const char* api_symbol_name_of(Tag tag, int kind) { return name_in(api_world_table(kind), tag); }

int api_symbol_remove(int kind, const char* name) {
  ApiNamespaces* ns = api_namespaces();
  if (!ns || !name) return 0;
  const LockedTable locked = lock_table(ns, kind);
  // Uses the existing table as it is; removing a name does not create one.
  const int table = locked.process_wide ? decl_table : ns->tables[locked.kind];
  const int removed = table >= 0 ? lib_sym_delete_symbol(table, name) : 0;
  if (removed && locked.kind == API_NS_GLOBAL && ns->scopes >= 0 && std::strstr(name, "::"))
    lib_sym_delete_symbol(ns->scopes, name);
  unlock_table(locked);
  return removed;
}

const char* zt_api_tag_lookup(Tag tag) {
  if (!tag) return nullptr;
  ApiNamespaces* ns = api_namespaces();
  const char* name = nullptr;
  if (ns) {
    zt_lock(ns->lock);
    // Returns the first match in kind order. Variables are skipped because their attribute is an
    // address, which could equal a tag by chance.
    for (int kind = 0; kind < API_NS_COUNT && !name; ++kind)
      if (kind != API_NS_VARIABLE) name = name_in(ns->tables[kind], tag);
    zt_unlock(ns->lock);
  }
  if (!name) {
    api_decl_table_lock();
    name = name_in(decl_table, tag);
    api_decl_table_unlock();
  }
  return name;
}

// Takes over name and frees it. Global names win over declarations of the same name, and 0 means
// that neither exists.
Tag zt_api_name_lookup(char* name) {
  ModuleScope scope(MOD_API);
  Tag tag = 0;
  api_world_lock();
  if (!api_symbol_find(&tag, API_NS_GLOBAL, name) && !api_symbol_find(&tag, API_NS_FUNCDECL, name)) tag = 0;
  api_world_unlock();
  api_free(name);
  return tag;
}

Tag zt_api_decl_lookup(char* name) {
  ModuleScope scope(MOD_API);
  Tag tag = 0;
  api_world_lock();
  if (!api_symbol_find(&tag, API_NS_FUNCDECL, name)) tag = 0;
  api_world_unlock();
  api_free(name);
  return tag;
}

// An element keeps its first global name: if the tag already has one, the new name is freed and 0
// is returned. Otherwise the name passes through zt_api_scope_apply, which may replace the string,
// so only its result is used and freed afterwards.
int api_name_tag(Tag tag, char* name) {
  if (name_in(api_world_table(API_NS_GLOBAL), tag)) {
    api_free(name);
    return 0;
  }
  char* scoped = zt_api_scope_apply(name);
  if (!scoped) return 0;
  const int result = api_symbol_define(API_NS_GLOBAL, scoped, tag);
  api_free(scoped);
  return result;
}

void api_frame_namespaces_release(ApiContext* context) {
  // Cleared first, so names defined from now on go to the shared table again.
  context->frame.per_kind_namespaces = 0;
  ApiNamespaces* ns = api_namespaces();
  if (!ns) return;
  // Global names and declarations come before API_NS_OPTIONS and survive the frame, as do
  // variables.
  for (int kind = API_NS_OPTIONS; kind < API_NS_COUNT; ++kind) {
    if (kind == API_NS_VARIABLE) continue;
    zt_lock(ns->lock);
    const int table = ns->tables[kind];
    // The table is detached under the lock and deleted after it is released, so other threads no
    // longer find these names and the lock is not held while elements are deleted.
    ns->tables[kind] = -1;
    zt_unlock(ns->lock);
    delete_table(table, false);
  }
}

// ---- scopes -------------------------------------------------------------------------

char* zt_api_scope_apply(char* name) {
  // Takes over name and returns a string the caller must free, which may be name itself. In scope
  // "a::b::", "x" and "b::x" both become "a::b::x", "::x" becomes "x", and "c::x" is returned
  // unchanged with a debug message.
  ApiContext* context = api_context();
  const char* scope = context->names.scope;
  if (!name) {
    // A missing name gets a number in the current scope, such as "a::0" and then "a::1". Outside
    // scopes there is nothing to build on and the result is null.
    if (!scope) return nullptr;
    char number[16];
    std::snprintf(number, sizeof number, "%d", context->names.anonymous_counter++);
    return concat(scope, number);
  }
  if (name[0] == ':' && name[1] == ':' && name[2]) {
    // A copy is needed because a pointer into the middle of name could not be freed.
    char* copy = api_strdup(name + 2);
    api_free(name);
    return copy;
  }
  const char* unqualified = name;
  if (const char* end = last_qualifier_end(name)) {
    const std::size_t qualifier = static_cast<std::size_t>(end - name);
    const char* start = scope ? scope_level_start(scope, qualifier) : nullptr;
    if (!start || std::strncmp(start, name, qualifier) != 0) {
      zt_vdebug("\"%s\" has wrong scope, current scope is \"%s\"", name, scope ? scope : "");
      return name;
    }
    unqualified = end;
  }
  if (!scope) return name;
  char* result = concat(scope, unqualified);
  api_free(name);
  return result;
}

// Appends one level to the scope string, which ends in "::" after each level: entering "b" within
// "a::" gives "a::b::".
int zt_api_scope_begin(char* name) {
  ModuleScope module(MOD_API);
  ApiContext* context = api_context();
  zt_debug("entering scope \"%s::\"", name ? name : "");
  char* level = concat(name ? name : "", "::");
  char* scope = concat(context->names.scope ? context->names.scope : "", level);
  api_free(level);
  api_free(name);
  // The old scope is freed only now, because the new string was built from it.
  api_free(context->names.scope);
  context->names.scope = scope;
  return 1;
}

int zt_api_scope_end() {
  ModuleScope module(MOD_API);
  ApiContext* context = api_context();
  char* scope = context->names.scope;
  if (!scope) {
    zt_api_nerror(81, "unbalanced scope end");
    return 0;
  }
  // The last level ends with the scope's final "::"; the level before it
  // ends with the "::" found before that.
  const std::size_t length = std::strlen(scope);
  // For "a::b::" the loop stops short of the final "::", finds the one at index 1 and cuts at 3,
  // leaving "a::". For "a::" it finds none, so cut stays 0 and the scope is removed altogether.
  std::size_t cut = 0;
  for (std::size_t i = 0; i + 2 < length; ++i)
    if (scope[i] == ':' && scope[i + 1] == ':') cut = i + 2, ++i;
  zt_debug("leaving scope \"%s\"", scope + cut);
  if (cut == 0) {
    api_free(scope);
    context->names.scope = nullptr;
  } else {
    scope[cut] = '\0';
  }
  return 1;
}

// ---- forward references -------------------------------------------------------------

void api_forward_ref_add(ApiContext* context, const char* from, const char* to) {
  // The record and both strings share one block, with from directly behind the record and to
  // behind from, so a single api_free releases them all. Both lengths include the terminator.
  const std::size_t lf = std::strlen(from) + 1, lt = std::strlen(to) + 1;
  auto* ref = static_cast<ApiForwardRef*>(api_alloc(sizeof(ApiForwardRef) + lf + lt));
  ref->from = reinterpret_cast<char*>(ref + 1);
  ref->to = ref->from + lf;
  std::memcpy(ref->from, from, lf);
  std::memcpy(ref->to, to, lt);
  ApiForwardRef** bucket = forward_table(context) + forward_bucket(to);
  ref->next = *bucket;
  *bucket = ref;
  zt_debug("created forward reference: %s -> %s", from, to);
}

// Resolves the references waiting for one name, or all of them when to is null. Names are compared
// as plain text, so to must be spelled as it was when the reference was added.
void api_forward_ref_resolve(ApiContext* context, const char* to) {
  if (!context->names.forward) return;
  const int first = to ? forward_bucket(to) : 0, last = to ? first + 1 : kApiForwardBuckets;
  for (int b = first; b < last; ++b) {
    ApiForwardRef** link = &context->names.forward[b];
    while (ApiForwardRef* ref = *link) {
      if (to && std::strcmp(ref->to, to) != 0) {
        link = &ref->next;
        continue;
      }
      *link = ref->next;
      // The reference is already unlinked here and is freed whether or not it could be linked, so
      // it is tried once.
      resolve_one(ref);
      api_free(ref);
    }
  }
}

void api_forward_ref_delete(ApiContext* context, const char* from, const char* to) {
  if (!context->names.forward || !from) return;
  // Buckets are chosen by target name, so finding a source means scanning them all. With a null
  // target, all references from that source are removed.
  for (int b = 0; b < kApiForwardBuckets; ++b) {
    ApiForwardRef** link = &context->names.forward[b];
    while (ApiForwardRef* ref = *link) {
      if (std::strcmp(ref->from, from) != 0 || (to && std::strcmp(ref->to, to) != 0)) {
        link = &ref->next;
        continue;
      }
      *link = ref->next;
      zt_debug("deleted forward reference: %s -> %s", ref->from, ref->to);
      api_free(ref);
    }
  }
}

void api_forward_ref_free(ApiContext* context) {
  // The remaining references get a last attempt, so targets that are still missing are reported
  // before the table goes.
  api_forward_ref_resolve(context, nullptr);
  api_free(context->names.forward);
  context->names.forward = nullptr;
}

// ---- variables ----------------------------------------------------------------------

namespace {
// The caller holds the world lock. The text is freed through the attribute while the symbol still
// exists, since that is where its address is kept.
int remove_variable(ApiNamespaces* ns, const char* name) {
  const int table = ns->tables[API_NS_VARIABLE];
  if (table < 0 || !lib_sym_find(table, name)) return 0;
  api_free(reinterpret_cast<char*>(lib_sym_get_attribute(table, name, 0)));
  lib_sym_delete_symbol(table, name);
  return 1;
}
}  // namespace

// Takes over both strings. A null value unsets the variable, and the result then tells whether it
// had been set.
int zt_api_variable_set(char* name, char* value) {
  ModuleScope scope(MOD_API);
  ApiNamespaces* ns = api_namespaces();
  int result = 0;
  if (ns && name) {
    zt_lock(ns->lock);
    result = remove_variable(ns, name);
    if (value) {
      const int table = make_table(ns, API_NS_VARIABLE);
      result = lib_sym_add_symbol(table, name) >= 0 &&
               zt_sym_add_attribute(table, name, nullptr, reinterpret_cast<std::uint64_t>(value)) >= 0;
      // The table now owns the text, so the pointer is cleared to keep the api_free below from
      // releasing it. On failure the text is still freed there.
      if (result) value = nullptr;
    }
    zt_unlock(ns->lock);
  }
  api_free(value);
  api_free(name);
  return result;
}

// The result still belongs to the table: setting or unsetting the same variable, or deleting the
// world, frees it. A caller that needs it longer must copy it.
const char* zt_api_variable_lookup(char* name) {
  ModuleScope scope(MOD_API);
  ApiNamespaces* ns = api_namespaces();
  const char* value = nullptr;
  if (ns && name) {
    zt_lock(ns->lock);
    const int table = ns->tables[API_NS_VARIABLE];
    if (table >= 0 && lib_sym_find(table, name))
      value = reinterpret_cast<const char*>(lib_sym_get_attribute(table, name, 0));
    zt_unlock(ns->lock);
  }
  api_free(name);
  return value;
}

// ---- registry -----------------------------------------------------------------------

int zt_api_registry_begin(char* name) {
  ModuleScope scope(MOD_API);
  ApiContext* context = api_context();
  // The entry name is kept for the zt_api_registry_add calls that follow, until
  // zt_api_registry_end or the next begin frees it. A null name closes the previous entry and
  // returns 0.
  api_free(context->names.registry_entry);
  context->names.registry_entry = name;
  return name ? lib_registry_begin(name) : 0;
}

// Takes effect only between a begin with a name and its end. Both strings are freed in either
// case.
int zt_api_registry_add(char* property, char* text) {
  ModuleScope scope(MOD_API);
  const char* entry = api_context()->names.registry_entry;
  const int result = entry && property ? lib_registry_add(entry, property, text) : 0;
  api_free(property);
  api_free(text);
  return result;
}

int zt_api_registry_end() {
  ModuleScope scope(MOD_API);
  api_registry_free(api_context());
  return 1;
}

void api_registry_free(ApiContext* context) {
  api_free(context->names.registry_entry);
  context->names.registry_entry = nullptr;
}

// Same as zt_api_registry_lookup except for the 1 passed to the library. Text is taken over and
// freed, and null gives null.
char* zt_api_registry_eval(char* text) {
  ModuleScope scope(MOD_API);
  char* result = text ? zt_lib_registry_lookup(text, 1) : nullptr;
  api_free(text);
  return result;
}

char* zt_api_registry_lookup(char* text) {
  ModuleScope scope(MOD_API);
  char* result = text ? zt_lib_registry_lookup(text, 0) : nullptr;
  api_free(text);
  return result;
}
