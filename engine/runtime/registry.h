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

// An external name-server registry library, when the LINK module can find
// its functions by these names, is asked for entries before the registry's
// own table; it is attached at lib_registry_init and ended at lib_registry_exit.

/// "zt_registry_lib_init": starts the library.
using RegistryLibInitFn = void (*)();
/// "zt_registry_lib_version" (optional): the library's version text.
using RegistryLibVersionFn = const char* (*)();
/// "zt_registry_lib_find_first": the first property of entry `name` (without
/// braces). Out: `property`, `text`. Result: 1 when there is one, else 0.
using RegistryLibFindFirstFn = int (*)(const char* name, const char** property, const char** text);
/// "zt_registry_lib_find_next": the next property of the entry of the last
/// find-first. Out: `property`, `text`. Result: 1 when there is one, else 0.
using RegistryLibFindNextFn = int (*)(const char** property, const char** text);
/// "zt_registry_lib_exit" (optional): ends the library.
using RegistryLibExitFn = void (*)();

/// Creates the registry lock and table, attaches the external registry
/// library when one is found (errors 16 and 17 for a missing find function),
/// and marks the registry active.
void lib_registry_init();

/// Marks it inactive, frees every entry, deletes the table and lock and ends
/// the external library.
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
/// One lookup, with the lookups and actions nested in it, visits at most
/// 10240 references; the next one is error 50 (850 in mode 1) and the whole
/// lookup gives null, so that values referring to each other several times
/// cannot make the expansion run for ever.
char* zt_lib_registry_lookup(const char* text, int mode);

/// Writes every entry to `file`, or reports them as info when `file` is null.
void zt_lib_registry_print(std::FILE* file);

/// Switches the "system", "link" and "code" actions on or off (off at start).
/// Result: the previous setting.
int lib_registry_allow_exec(int on);
