// Records the shader-call sources share: the shared state of a session's
// shader calls, declaration entries, shader instances, their per-thread
// entries and the per-thread call context of module PHEN.
#pragma once

#include <cstdint>

#include "runtime/lock.h"
#include "scene/zt_phen.h"

/// The code of a shader: main, init, exit and version functions.
using ShaderMainFn = int (*)(void* result, ShaderState* state, void* params, void* argument);
using ShaderInitFn = void (*)(ShaderState* state, void* params, std::uint8_t* flag);
using ShaderExitFn = void (*)(ShaderState* state, void* params);
using ShaderVersionFn = int (*)();

/// The shared state of a session's shader calls (or a private one).
struct ShaderStateItem {
  LockHandle lock;
  Tag camera_instance;  ///< 0 until the first init call fills it
  SceneOptions options;
  SceneCamera camera;
  PathCache* table;     ///< shared instances and declaration entries
};

/// A declaration bound to its code, once per state item (key: the declaration tag).
struct ShaderDeclEntry {
  Tag decl_tag;
  const SceneFuncDecl* decl;  ///< pinned
  LinkEntry* code;            ///< C shaders
  Tag root;                   ///< phenomena: the root item
  std::int32_t material_phenomenon;
  std::int32_t light_phenomenon;
  std::int32_t global_init_done;
};

/// One place a function item is called from (key: the tag path).
struct ShaderInstance {
  LockHandle lock;
  Tag function_tag;
  const SceneFunction* function;  ///< pinned
  ShaderDeclEntry* decl_entry;    ///< null for kinds that are not called
  LinkEntry* code;
  std::int32_t depth;             ///< 0 at the top
  ShaderInstance* parent;
  Tag shader;                     ///< last tag of the path
  Tag func_ref;                   ///< made on first use
  std::uint8_t scope_ok, trivial, initialised, init_running;
  void** thread_pointers;
  std::int32_t* thread_numbers;
  std::int32_t thread_count, thread_capacity;
};

/// An attached shader's result for one call id.
struct ShaderResultSlot {
  std::uint32_t call_id;
  void* buffer;
};

/// A thread's view of a shared instance (in the thread's instance cache).
struct ShaderThreadEntry {
  ShaderInstance* instance;
  std::int32_t slot_count;
  ShaderResultSlot* slots;
  Tag func_ref;
  std::int32_t thread_slot;  ///< -2 not searched, -1 none
  void* thread_pointer;
};

/// Module PHEN's per-thread context area.
struct ShaderCallContext {
  std::int32_t depth;           ///< of the call-id stack
  std::int32_t capacity;
  std::uint32_t* ids;           ///< ids[0] is 1
  std::uint32_t last_id;
  Tag* path;                    ///< tag-path buffer
  std::int32_t path_capacity;
  Tag state_tag;                ///< 0 for a private state
  ShaderStateItem* state;
  PathCache* instances;         ///< per-thread entries; null while no state is open
  std::int32_t private_state;
  std::int32_t nan_check;
};

/// The calling thread's context (made on first use).
ShaderCallContext* phen_context();
/// A new empty state item record / frees one (exit shaders first when `exit_calls`).
ShaderStateItem* phen_state_item_create();
void phen_state_item_free(ShaderStateItem* item, int exit_calls);
/// The per-thread entry of `shader` under `parent` (null top level); null
/// when no instance can be made.
ShaderThreadEntry* phen_lookup_path(ShaderCallContext* context, ShaderInstance* parent, Tag shader);
/// As phen_lookup_path after scope resolution (function references at the top).
ShaderThreadEntry* phen_lookup_instance(ShaderCallContext* context, ShaderInstance* parent, Tag shader);
/// Calls the exit of every instance, then every declaration's global exit.
void phen_call_exit_shaders(ShaderStateItem* item);
/// Registers the "func_ref" kind and the PHEN context area.
void phen_instances_init();
/// The session's shared shader state: a new item (the tag of PHEN's state
/// job while the job system runs, else a plain item) / the end of a plain
/// item's contents (exit shaders first; a job's state ends with its tag).
Tag phen_session_state_create();
void phen_state_item_release(Tag state_item);
/// Ends the item's instances (exit shaders) and starts it afresh (a job is
/// re-created under its tag), the calling thread's open context closed and
/// re-opened around it.
void phen_reset_state_item(Tag state_item);
/// Remembers `tag` for deletion with the session (or by phen_delete_created).
void phen_register_created(Tag tag);
/// Deletes every item the shader module made in this session.
void phen_delete_created();
