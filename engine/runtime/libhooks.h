// What the runtime frame asks of the modules above it (message layer,
// database, shader registry), in one table. Each module fills its entries
// when it starts; an empty entry does nothing, so the frame works alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/threadstate.h"

struct MsgLogRecord;

/// What the job system asks of the database (DB fills it in its start step).
/// Tags are the database's 32-bit handles; an entry is the database's record
/// of a tag, passed through as it came.
struct JobDbHooks {
  /// Makes a job tag for an item of `type` created by `module`, without data.
  /// Out: `*tag`. Result: 1, or 0 when no tag could be made.
  int (*make_job_item)(std::uint32_t* tag, int type, int module);
  /// The item of `source` becomes the item of `destination`; `source` is freed.
  void (*move_item)(std::uint32_t destination, std::uint32_t source);
  /// Takes the data block out of `entry` under the entry's lock (the entry is
  /// left without data). Result: the block (an engine block), or null.
  void* (*take_entry_data)(void* entry);
  /// Drops the data of `tag`'s item without keeping it.
  void (*drop_data)(std::uint32_t tag);
  /// Marks `tag` shared between hosts.
  void (*mark_shared)(std::uint32_t tag);
  /// Removes the swap file of `tag`'s item.
  void (*remove_swap_file)(std::uint32_t tag);
  /// Deletes `tag`'s item.
  void (*delete_item)(std::uint32_t tag);
  /// Pins `tag` without running its job. Result: its entry, or null.
  void* (*pin_entry)(std::uint32_t tag);
  /// Releases a pin of `tag`.
  void (*unpin)(std::uint32_t tag);
  /// `tag`'s item becomes `data` of `size` bytes, owned by its producer.
  void (*set_external_data)(std::uint32_t tag, void* data, std::size_t size);
  /// Size in bytes of `tag`'s item (0 when it has none).
  std::size_t (*item_size)(std::uint32_t tag);
  /// Sends the data of `tag`'s item to `host`, which stores it as that item.
  void (*announce_item)(std::uint32_t tag, int host);
};

struct LibHooks {
  /// MSG: sends a line record of `length` bytes to the LIB module of host 0.
  /// Result: 1 when sent (empty: 0, the line goes to the log file).
  int (*relay_send)(const MsgLogRecord* record, int length);
  /// MSG: sends the verbosity record to `host` (-1 every connected host).
  void (*verbosity_send)(int host, const void* record, int length);
  /// PAR: broadcasts abort status `status` (the fatal path sends 5).
  void (*abort_broadcast)(int status);
  /// DB: the database summary and dump of the memory post-mortem.
  void (*db_summary)();
  void (*db_dump)();
  /// Shader registry: closes loaded shader libraries and removes their
  /// temporary files before a fatal exit.
  void (*shader_cleanup)();
  /// LINK: the address of function `name` of a loaded library, or null; the
  /// registry asks it for the external registry library's functions.
  void* (*link_lookup)(const char* name);
  /// LINK: loads shader library `file` / compiles and loads code file `file`
  /// for the registry's "link" and "code" properties.
  void (*link_load)(const char* file);
  void (*code_load)(const char* file);
  /// LINK: the compiler, its flags, the linker and the libraries for
  /// compiling shader code (null leaves a setting as it is).
  void (*link_config)(const char* compiler, const char* flags, const char* linker, const char* libraries);
  /// Start and stop steps of the modules above the runtime frame (LINK, DB,
  /// SCENE, GAPZT, PHEN, API), indexed by ModuleId; `lib_init` and `lib_exit`
  /// run them at their steps. Filled by each library's install function.
  void (*module_start[MOD_COUNT])();
  void (*module_stop[MOD_COUNT])();
  /// The database services of the job system.
  JobDbHooks job_db;
};

/// The process-wide hook table; all entries null until their modules start.
LibHooks& lib_hooks();
