// What a module built into a shared library gives the loader emulation: its
// entry function and its string table. The loader (module/module_entry.cpp,
// linked into the shared library only) makes the module handle, calls the
// entry with DLL_PROCESS_ATTACH when the library is loaded and with
// DLL_PROCESS_DETACH when it is unloaded.
#pragma once

#include "os/win.h"

/// The module's entry function, defined by the module.
extern "C" BOOL DllMain(HINSTANCE module, DWORD reason, void* reserved);

/// The module's string table, defined by the module. Out: the entry count.
/// Result: the first entry.
const OsStringResource* os_module_string_table(std::size_t& count);
