// Loop extremes of a trimmed region beyond the shared interface (geost.h).
#pragma once

#include "gap/gapte.h"

/// Sets the loop's four extreme vertices (lowest and highest u and v) by
/// scanning its vertices in pairs; ties keep the earlier vertex. The loop
/// must have a vertex.
void geote_loop_extremes(TrimLoop* loop);

struct ParamRange;

/// Cleans a closed loop in place: removes near-coincident vertices, zero-
/// width spikes and small local folds, keeping held vertices (fixed, kept,
/// curve joints, vertices on the border of `range`). Open special curves
/// pass unchanged. The extremes must be set. Result: 0 when the loop is
/// degenerate (fewer than 3 vertices, or 3 on one line), else 1.
int geote_clean_loop(TrimLoop* loop, const ParamRange* range);

/// When the loop's first vertex lies within 1e-9 of the border of `range`,
/// the first following vertex off the border becomes the first (its
/// previous the last); unchanged when every vertex is on the border.
void geote_rotate_loop_start(TrimLoop* loop, const ParamRange* range);
