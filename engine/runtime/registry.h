// The registry (module LIB): named entries with properties ("value",
// "link", "code", "zt", "spdl", "echo", "system" ...) that texts refer to as
// "{name}"; expanding a text replaces each reference by the entry's value
// ("{$VAR}" by an environment variable) and, in mode 1, runs the entries'
// property actions.
//
// Running commands ("system") and loading code ("link", "code") are off
// unless the embedding program calls lib_registry_allow_exec(1); nothing in
// the library does. While off those actions report a warning and do nothing.
#pragma once

#include <cstdio>

/// Creates the registry lock and table and marks the registry active.
void lib_registry_init();

/// Marks it inactive, frees every entry and deletes the table and lock.
void lib_registry_exit();

/// Opens entry `name`: drops every entry of that name, then makes it with
/// no properties. Result: 1, or 0 (error 18, or while inactive).
int lib_registry_begin(const char* name);

/// Appends property `property` with `text` to entry `name`; the first
/// "value" property becomes the entry's value. Result: 1, or 0 with error 19
/// when the entry does not exist.
int lib_registry_add(const char* name, const char* property, const char* text);

/// `text` with its references expanded in `mode` (0 values, 1 values and
/// actions, 2-7 the "link", "code", "zt", "spdl", "echo", "system"
/// property; 8 or more count as 0). Result: a new block (release with
/// zt_mem_int_release), or null after an error. Inactive: a plain copy.
char* zt_lib_registry_lookup(const char* text, int mode);

/// Writes every entry to `file`, or reports them as info when `file` is null.
void zt_lib_registry_print(std::FILE* file);

/// Switches the "system", "link" and "code" actions on or off (off at start).
/// Result: the previous setting.
int lib_registry_allow_exec(int on);
