// Host SDK: debug output.
//
// Names the library calls: DebugPrint.
#pragma once

/// Formats like printf and hands the whole text to the host's debug sink in
/// one call (by default standard error). A null format writes nothing.
void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
