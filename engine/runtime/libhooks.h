// What the runtime frame asks of the modules above it (message layer,
// database, shader registry), in one table. Each module fills its entries
// when it starts; an empty entry does nothing, so the frame works alone.
#pragma once

struct MsgLogRecord;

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
};

/// The process-wide hook table; all entries null until their modules start.
LibHooks& lib_hooks();
