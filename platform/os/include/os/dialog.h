// Message boxes and the runtime's invalid-parameter handler, as the library
// calls them on Windows. A message box goes to a replaceable sink: by
// default its caption and text are written to standard error and the box
// answers IDOK at once, so that no thread ever blocks on a box.
//
// Names the library calls (spelled as on Windows): HWND, MB_OK, IDOK,
// MessageBoxA, GetActiveWindow, _invalid_parameter_handler,
// _set_invalid_parameter_handler.
// Names of this layer: OsMessageBoxSink, os_set_message_box_sink.
#pragma once

#include <cstdint>

#include "os/win.h"

using HWND = void*;
inline constexpr UINT MB_OK = 0;
inline constexpr int IDOK = 1;

/// Receives a box's text and caption instead of a window; result: the
/// button the box answers.
using OsMessageBoxSink = int (*)(const char* text, const char* caption);

/// Installs a sink; null restores the default. Result: the previous sink
/// (null for the default).
OsMessageBoxSink os_set_message_box_sink(OsMessageBoxSink sink);

/// Shows a box with `text` under `caption` (null reads as empty) through the
/// sink; owner and type are not used. Result: the sink's answer.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

/// The window that would own a box: none here.
HWND GetActiveWindow();

/// The runtime's handler of a bad argument given to a library function.
using _invalid_parameter_handler = void (*)(const wchar_t* expression, const wchar_t* function, const wchar_t* file,
                                            unsigned int line, std::uintptr_t reserved);

/// Stores the handler and returns the previous one; the POSIX runtime never
/// calls it (its functions report bad arguments through errno already).
_invalid_parameter_handler _set_invalid_parameter_handler(_invalid_parameter_handler handler);
