// Loop extremes of a trimmed region beyond the shared interface (geost.h).
#pragma once

#include "gap/gapte.h"

/// Sets the loop's four extreme vertices (lowest and highest u and v) by
/// scanning its vertices in pairs; ties keep the earlier vertex. The loop
/// must have a vertex.
void geote_loop_extremes(TrimLoop* loop);
