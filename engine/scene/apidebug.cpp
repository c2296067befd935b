// The debug call: a short command text selects one of the engine's
// diagnostic views (name tables, memory, database, registry, jobs, the dump
// and check of the graph below an element, the scene text of an element).
#include <cstdio>
#include <cstring>

#include "kit/image.h"
#include "kit/scene_writer.h"
#include "runtime/jobqueue.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/registry.h"
#include "runtime/symtab.h"
#include "runtime/threadstate.h"
#include "scene/apiint.h"
#include "scene/dbutil.h"

namespace {

// Turns a command text into a code by searching a table, and the code into a call of one
// diagnostic function. zt_api_debug first settles the element, which is the current frame's group
// or a named global symbol; the scene checks, dumps and echo work on it, while the other commands
// ignore it. Symbol tables are printed under their locks. A text that matches nothing lists the
// known commands as warnings.
struct Command {
  const char* text;
  int code;
};

// Searched in this order: the first entry that begins with the given text wins.
constexpr Command kCommands[] = {
    {"sym", 0},           {"sym global", 1},     {"sym declare", 2},   {"sym options", 3},
    {"sym camera", 4},    {"sym light", 5},      {"sym object", 6},    {"sym instance", 7},
    {"sym group", 8},     {"sym material", 9},   {"sym ctexture", 10}, {"sym stexture", 11},
    {"sym vtexture", 12}, {"sym variable", 23},  {"sym hardware", 27}, {"mem summary", 13},
    {"mem dump", 14},     {"mem check", 15},     {"db statistics", 16}, {"db summary", 26},
    {"db dump", 17},      {"img verbose", 18},   {"scene check", 19},  {"scene dump", 20},
    {"scene alldump", 21}, {"registry", 22},     {"echo", 24},         {"job statistics", 25}};

int print_symbol(const char* name, const char*, int number, std::uint64_t value, void* variables) {
  // Only entries numbered 0 are printed. A non-null variables pointer merely says that the value
  // is the address of a text.
  if (number != 0) return 1;
  if (variables) {
    const char* text = reinterpret_cast<const char*>(value);
    zt_info("   %s: \"%s\"", name, text ? text : "(null)");
  } else {
    zt_info("   %s: %p", name, reinterpret_cast<void*>(value));
  }
  return 1;
}

void print_table(int kind) {
  zt_info("symbol table \"%s\":", api_namespace_text(kind));
  api_world_lock();
  int table = api_world_table(kind);
  // The address of table serves only as a non-null flag. A negative table number leaves just the
  // heading.
  if (table >= 0) lib_sym_enumerate(table, print_symbol, kind == API_NS_VARIABLE ? &table : nullptr);
  api_world_unlock();
}

void print_declarations() {
  print_table(API_NS_FUNCDECL);
  api_decl_table_lock();
  lib_sym_enumerate(api_decl_table(), print_symbol, nullptr);
  api_decl_table_unlock();
}

void echo(Tag tag) {
  const char* name = zt_api_tag_lookup(tag);
  KitElement root{tag, name ? name : ""};
  kit_write_scene(stdout, root, nullptr, nullptr, KitWriterOptions{});
}

void run(int code, Tag element) {
  if (code == 0) {
    for (int kind = API_NS_GLOBAL; kind <= API_NS_VTEXTURE; ++kind) print_table(kind);
    return;
  }
  if (code == 2) return print_declarations();
  // Codes 3 to 12 map to the namespace kind one lower, so code 3 prints kind 2. The command codes
  // and the order of the API_NS_ values must therefore change together.
  if (code == 1 || (code >= 3 && code <= 12)) return print_table(code == 1 ? API_NS_GLOBAL : code - 1);
  switch (code) {
    case 23: print_table(API_NS_VARIABLE); break;
    case 27: print_table(API_NS_HARDWARE); break;
    case 13: zt_mem_summary(); break;
    case 14: zt_mem_dump(); break;
    case 15: zt_mem_check(); break;
    case 16: db_statistics_by_kind(); break;
    case 26: db_statistics(); break;
    case 17: zt_db_dump(0); break;
    case 18: kit_img_set_debug(3); break;
    case 19: zt_scene_checkall(element); break;
    case 20: zt_scene_dump(element, 1); break;
    case 21: zt_scene_dump(element, 3); break;
    case 22: zt_lib_registry_print(nullptr); break;
    case 24: echo(element); break;
    case 25: job_print_statistics(); break;
    default: break;
  }
}

}  // namespace

// Takes over both texts and frees them on each return. An unknown command still returns 1; only a
// name that is not found gives 0.
int zt_api_debug(char* command, char* name) {
  ModuleScope scope(MOD_API);
  // Outside a frame there is no group, and the element is 0 unless a name is given.
  Tag element = api_context()->frame.in_frame ? api_context()->frame.group : 0;
  if (name) {
    api_world_lock();
    const int found = api_symbol_find(&element, API_NS_GLOBAL, name);
    api_world_unlock();
    if (!found) {
      zt_api_nerror(92, "\"%s\" not found in global symbol table", name);
      api_free(command);
      api_free(name);
      return 0;
    }
  }
  const Command* chosen = nullptr;
  // The comparison covers the length of the command, so abbreviations work but longer texts do not
  // match: "sym o" picks "sym options", which stands before "sym object". An empty command is kept
  // out because a comparison of length 0 would match the first entry.
  if (command && *command)
    for (const Command& c : kCommands)
      if (std::strncmp(c.text, command, std::strlen(command)) == 0) {
        chosen = &c;
        break;
      }
  if (chosen) {
    run(chosen->code, element);
  } else {
    zt_api_nwarning(47, "debug command arguments:");
    for (const Command& c : kCommands) zt_api_nwarning(48, "   %s", c.text);
  }
  api_free(command);
  api_free(name);
  return 1;
}
