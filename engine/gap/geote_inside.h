// Slab decomposition of a region's loops (module GEOTE), the point location
// behind the inside flags of the cell-tree leaves (geote_mark_inside_cells).
#pragma once

#include <cstdint>

#include "gap/gapte.h"

/// A non-vertical loop segment with its ends ordered by u (ua < ub).
struct SlabSegment {
  double ua, va, ub, vb;
};

/// One end of a segment: its u, 1 at the lower-u end (with the segment), 0 at
/// the other end (segment null). The abscissa comes first for sorting.
struct SlabEvent {
  double u;
  std::int32_t start;
  const SlabSegment* segment;
};

/// A vertical strip from `u` to the next slab's abscissa, with the segments
/// that cross it from bottom to top.
struct Slab {
  double u;
  std::uint32_t count;
  SlabSegment* segments;
};

/// qsort order of records that begin with a double: ascending.
int geote_compare_doubles(const void* a, const void* b);

/// Side of (u, v) against the line of `s`: positive above, negative below,
/// 0 on it (twice the signed area, not normalised).
double geote_slab_side(const SlabSegment* s, double u, double v);

/// qsort order of SlabSegment from bottom to top: by v extent, else by the
/// side of b's start, then its end, against a's line.
int geote_compare_slab_segments(const void* a, const void* b);

/// Fills `segments` (room for every vertex) with the non-vertical segments
/// (|du| > 1e-12) of the loops and `events` (room for two per vertex) with
/// their ends, sorted by u. Result: the event count.
std::uint32_t geote_build_slab_events(const TrimLoop* loops, std::uint32_t loop_count, SlabEvent* events,
                                      SlabSegment* segments);

/// The slab holding abscissa u: null outside the first and last abscissas,
/// the second-last at the last one, the one before an empty slab.
const Slab* geote_find_slab(const Slab* slabs, std::uint32_t count, double u);

/// Parity count of (u, v) in the slab: 0 outside its bottom and top
/// segments, 1 on the top line or in a slab of two, else the segments below
/// the point plus one. Odd means inside.
std::uint32_t geote_slab_parity(const Slab* slab, double u, double v);
