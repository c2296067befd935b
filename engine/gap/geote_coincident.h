// Coincident loop crossings on the sides of a grid cell (module GEOTE):
// where two or more curves cross a side at one point, their crossing
// vertices are put into the order of the curves' slopes inside the cell, so
// that cutting the cell along the curves keeps each piece between its two
// curves. Side link k of a vertex runs along the cell's side chain in
// direction k; its reverse is (k + 2) mod 4. The cell rectangle is (smallest
// u, largest v, largest u, smallest v): side k lies on coordinate k mod 2 =
// rectangle[k], and the sides follow each other clockwise.
#pragma once

#include "gap/gapte.h"

/// The direction k (0-3, first found) whose side link is a crossing vertex
/// at the same point as `vertex` (within 1e-9) carrying a curve mark; -1
/// unless `vertex` is itself a side-linked crossing vertex.
int geote_coincident_crossing_side(const LoopVertex* vertex);

/// Moves a start vertex that is a crossing (not a grid corner, not excluded
/// by LV_GRID_NODE) to its coincident partner; unchanged without one.
void geote_skip_coincident_start(LoopVertex** start);

/// Slope of the curve through crossing `x` on side k as it enters the cell,
/// from the loop neighbour inside the cell (next before previous): 1e36
/// (single precision) when neither is inside; warning 103 "curve
/// intersections at vertices" and 0 when both are (the curve only touches).
double geote_crossing_slope(const LoopVertex* x, int k, const double* rectangle);

/// Exchanges x and its successor y along direction k in every side chain,
/// with the grid-corner marks, keeping the chains consistent; a start vertex
/// (in/out) that is one of them becomes the other.
void geote_swap_side_vertices(LoopVertex* x, LoopVertex* y, int k, LoopVertex** start);

/// Takes the coincident partner at side link j of x out of chain j and into
/// chain k right after x, then orders the two by slope. Result: the vertex
/// now second.
LoopVertex* geote_move_coincident_crossing(LoopVertex* x, int j, int k, const double* rectangle,
                                           LoopVertex** start);

/// Orders the crossing x at the beginning of side k with its coincident
/// partner, moving the partner into side k when it hangs on another chain;
/// warning 106 "failed to triangulate at loop crossing" without one.
/// Result: the last vertex of the pair (x when alone).
LoopVertex* geote_order_crossing_pair(LoopVertex* x, int k, const double* rectangle, LoopVertex** start);

/// Walks the four sides of the cell from the start vertex (in/out) and puts
/// each run of coincident crossings into ascending slope order; runs of
/// three or more give warning 104 "more than two edges intersect at a point".
void geote_order_cell_crossings(const double* rectangle, LoopVertex** start);
