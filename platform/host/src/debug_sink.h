// Private: the replaceable receiver of DebugPrint's text.
#pragma once

namespace host_detail {
using DebugSink = void (*)(const char* text);
/// Installs `sink` (null restores standard error). Result: the previous sink.
DebugSink exchange_debug_sink(DebugSink sink);
}  // namespace host_detail
