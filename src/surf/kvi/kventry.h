// The module's entry function and its string resources.
#pragma once

#include "os/win.h"

/// The module handle stored at attach; null before it and after detach.
HINSTANCE KvModuleHandle();

/// Loads string resource `id` into the calling thread's message buffer.
/// Result: the buffer, valid until this thread's next call, or null when
/// the module is not attached or has no such string.
const char* LoadResourceString(int id);
