// Inside flags of the leaves of a face's cell trees (module GEOTE). Small
// regions are answered by a crossing count per leaf; larger ones by a slab
// decomposition of the loop segments (a sweep over the segments' u ends),
// where each leaf centre takes one binary search and one parity walk over
// the segments of its slab.
#include <cassert>
#include <cmath>
#include <cstdlib>

#include "gap/geoco.h"
#include "gap/geost.h"
#include "gap/geote_inside.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"

namespace {

constexpr std::uint32_t kDirectLoopVertices = 15;
constexpr double kVerticalDu = 1e-12;
constexpr double kSideTolerance = 1e-9;
constexpr std::uint32_t kActiveBlockNodes = 16;
constexpr std::uint32_t kSegmentChunk = 1024;

// Each node holds its own copy of a segment. The next link also chains removed nodes in the free
// list.
struct ActiveNode {
  SlabSegment segment;
  ActiveNode* next;
  ActiveNode* prev;
};

struct ActiveBlock {
  ActiveBlock* next;
  ActiveNode nodes[kActiveBlockNodes];
};

// Active list with its node blocks and a free list of removed nodes.
struct ActiveList {
  ActiveNode* front = nullptr;
  std::uint32_t count = 0;
  ActiveBlock* blocks = nullptr;
  // Starting as if a block were full makes the first active_take allocate one, since blocks is
  // still null.
  std::uint32_t used = kActiveBlockNodes;
  ActiveNode* free_nodes = nullptr;
};

struct SegmentChunk {
  SegmentChunk* next;
  std::uint32_t used, capacity;
  SlabSegment segments[1];
};

// Segment copies of the slabs: each slab's run is contiguous in one chunk.
struct SegmentStore {
  SegmentChunk* front = nullptr;
};

void* allocate(std::size_t bytes) { return zt_mem_int_allocate(__FILE__, __LINE__, bytes); }
void release(void* block) { zt_mem_int_release(__FILE__, __LINE__, block); }

double min_v(const SlabSegment& s) { return std::fmin(s.va, s.vb); }
double max_v(const SlabSegment& s) { return std::fmax(s.va, s.vb); }

SlabSegment* store_take(SegmentStore* store, std::uint32_t count) {
  SegmentChunk* c = store->front;
  if (c == nullptr || c->capacity - c->used < count) {
    // Only the front chunk is tried, so room left in it is given up once a run does not fit. A run
    // of 3000 gets a chunk of 3000, a run of 10 one of 1024. Chunks never move, so earlier runs
    // stay valid.
    std::uint32_t capacity = count > kSegmentChunk ? count : kSegmentChunk;
    c = static_cast<SegmentChunk*>(allocate(sizeof(SegmentChunk) + (capacity - 1) * sizeof(SlabSegment)));
    c->capacity = capacity;
    c->next = store->front;
    store->front = c;
  }
  SlabSegment* run = c->segments + c->used;
  c->used += count;
  return run;
}

void store_free(SegmentStore* store) {
  while (store->front != nullptr) {
    SegmentChunk* next = store->front->next;
    release(store->front);
    store->front = next;
  }
}

ActiveNode* active_take(ActiveList* list) {
  if (list->free_nodes != nullptr) {
    ActiveNode* n = list->free_nodes;
    list->free_nodes = n->next;
    return n;
  }
  if (list->used == kActiveBlockNodes) {
    auto* b = static_cast<ActiveBlock*>(allocate(sizeof(ActiveBlock)));
    b->next = list->blocks;
    list->blocks = b;
    list->used = 0;
  }
  return &list->blocks->nodes[list->used++];
}

void active_remove(ActiveList* list, ActiveNode* n) {
  if (n->prev != nullptr) n->prev->next = n->next; else list->front = n->next;
  if (n->next != nullptr) n->next->prev = n->prev;
  // This overwrites the forward link, so a caller walking the list must read next before removing
  // a node.
  n->next = list->free_nodes;
  list->free_nodes = n;
  --list->count;
}

void active_free(ActiveList* list) {
  while (list->blocks != nullptr) {
    ActiveBlock* next = list->blocks->next;
    release(list->blocks);
    list->blocks = next;
  }
}

void link_before(ActiveList* list, ActiveNode* n, ActiveNode* at) {
  n->next = at;
  n->prev = at->prev;
  if (at->prev != nullptr) at->prev->next = n; else list->front = n;
  at->prev = n;
}

// +1 when B lies above A, -1 below, 0 when neither can be told.
int segment_relation(const SlabSegment& a, const SlabSegment& b) {
  if (min_v(b) > max_v(a)) return 1;
  if (min_v(a) > max_v(b)) return -1;
  // Overlapping v extents leave the choice to a's line. For a from (0, 0) to (1, 1) and b from (0,
  // 0) to (1, 2), the shared start gives 0, then b's end gives 1, so b is above.
  double s = geote_slab_side(&a, b.ua, b.va);
  if (s == 0) s = geote_slab_side(&a, b.ub, b.vb);
  return s > 0 ? 1 : s < 0 ? -1 : 0;
}

// The slab needs copies because the sweep goes on to change the list and reuse its nodes. An empty
// list gives a null segment pointer.
void slab_copy_active(Slab* slab, const ActiveList* list, SegmentStore* store) {
  slab->count = list->count;
  slab->segments = list->count != 0 ? store_take(store, list->count) : nullptr;
  std::uint32_t i = 0;
  for (const ActiveNode* n = list->front; n != nullptr; n = n->next) slab->segments[i++] = n->segment;
}

// Inserts the node into the bottom-to-top active list at its start point.
void insert_active_segment(ActiveList* list, ActiveNode* node) {
  const SlabSegment& s = node->segment;
  ++list->count;
  ActiveNode* front = list->front;
  if (front != nullptr) {
    double start = geote_slab_side(&front->segment, s.ua, s.va);
    // A start within the tolerance of the front's line, as at a shared vertex, is decided by the
    // end point. The tolerance bounds an area, so the distance it allows shrinks as the front
    // segment grows longer in u.
    bool to_front = start < 0 || (start < kSideTolerance && geote_slab_side(&front->segment, s.ub, s.vb) < 0);
    if (!to_front) {
      for (ActiveNode* at = front;; at = at->next) {
        ActiveNode* next = at->next;
        if (next == nullptr) {
          node->prev = at;
          node->next = nullptr;
          at->next = node;
          return;
        }
        // The front is already settled, so the walk tests the segments after it and stops below
        // the first one that the start lies under. In a near tie, an end exactly on the line also
        // goes below.
        double side = geote_slab_side(&next->segment, s.ua, s.va);
        if (side <= -kSideTolerance ||
            (std::fabs(side) < kSideTolerance && geote_slab_side(&next->segment, s.ub, s.vb) <= 0)) {
          link_before(list, node, next);
          return;
        }
      }
    }
    link_before(list, node, front);
    return;
  }
  node->next = node->prev = nullptr;
  list->front = node;
}

// The slabs of the sorted events: one per distinct abscissa, each with a
// copy of the segments active there from bottom to top. Result: the count.
std::uint32_t sweep_slabs(const SlabEvent* events, std::uint32_t event_count, Slab* slabs, SegmentStore* store) {
  assert(event_count != 0);
  ActiveList active;
  std::uint32_t e = 0, slab_count = 0;
  double x = events[0].u;
  std::uint32_t starts = 0;
  // Every segment has ua < ub, so the smallest abscissa holds starts only and there is at least
  // one.
  for (std::uint32_t k = 0; k < event_count && events[k].u == x; ++k) starts += events[k].start;
  Slab* first = &slabs[slab_count++];
  first->u = x;
  first->count = starts;
  first->segments = store_take(store, starts);
  for (std::uint32_t k = 0, c = 0; k < event_count && events[k].u == x; ++k, ++e)
    if (events[k].start) first->segments[c++] = *events[k].segment;
  std::qsort(first->segments, starts, sizeof(SlabSegment), geote_compare_slab_segments);
  for (std::uint32_t k = 0; k < starts; ++k) {
    ActiveNode* n = active_take(&active);
    n->segment = first->segments[k];
    insert_active_segment(&active, n);
  }
  while (e < event_count) {
    x = events[e].u;
    // Segments ending at x leave before those starting at x enter, so a slab covers its own
    // abscissa but not the next, and new segments are not ordered against finished ones. End
    // events carry no segment; removal goes by ub.
    for (ActiveNode* n = active.front; n != nullptr;) {
      ActiveNode* next = n->next;
      if (n->segment.ub <= x) active_remove(&active, n);
      n = next;
    }
    for (; e < event_count && events[e].u == x; ++e) {
      if (!events[e].start) continue;
      ActiveNode* n = active_take(&active);
      n->segment = *events[e].segment;
      insert_active_segment(&active, n);
    }
    Slab* slab = &slabs[slab_count++];
    slab->u = x;
    // At the last abscissa every segment has ended, so the last slab is empty.
    slab_copy_active(slab, &active, store);
  }
  active_free(&active);
  return slab_count;
}

bool in_box(const ParamRange& box, double u, double v) {
  return u >= box.u_min && u <= box.u_max && v >= box.v_min && v <= box.v_max;
}

// The trimming loop's box from its vertices.
ParamRange loop_box(const TrimLoop* loop) {
  ParamRange box{loop->first->u, loop->first->u, loop->first->v, loop->first->v};
  const LoopVertex* p = loop->first;
  for (std::uint32_t i = 0; i < loop->count; ++i, p = p->links->next) {
    box.u_min = std::fmin(box.u_min, p->u);
    box.u_max = std::fmax(box.u_max, p->u);
    box.v_min = std::fmin(box.v_min, p->v);
    box.v_max = std::fmax(box.v_max, p->v);
  }
  return box;
}

// Sets the inside flag of every leaf under `cell` from its centre: outside
// the trimming loop's box (inclusive) it is outside, else `inside` decides.
template <typename Inside>
void mark_leaves(GridCell* cell, const ParamRange& box, const Inside& inside) {
  if (cell->lower != nullptr) {
    mark_leaves(cell->lower, box, inside);
    mark_leaves(cell->upper, box, inside);
    return;
  }
  // The centre decides for the whole leaf, even where a loop passes through it.
  double u = (cell->u_min + cell->u_max) / 2, v = (cell->v_min + cell->v_max) / 2;
  cell->inside = in_box(box, u, v) ? static_cast<std::int32_t>(inside(u, v)) : 0;
}

template <typename Inside>
void visit_cells(const CellGrid* grid, GridCell*** roots, const ParamRange& box, const Inside& inside) {
  std::uint32_t rows = grid->u_lines.num, columns = grid->v_lines.num;
  for (std::uint32_t i = 0; i + 1 < rows; ++i)
    for (std::uint32_t j = 0; j + 1 < columns; ++j) mark_leaves(roots[i][j], box, inside);
}

// Direct method: the crossing count of the half-line towards the box side
// nearer to the centre.
void mark_cells_in_loop(const TrimLoop* loop, CellGrid* grid, GridCell*** roots) {
  ParamRange box = loop_box(loop);
  visit_cells(grid, roots, box, [&](double u, double v) {
    // With a box from 0 to 10 and u = 7, 3 < 7 sends the half-line towards plus u. A centre at
    // equal distance goes the other way.
    int towards_plus_u = box.u_max - u < u - box.u_min;
    return geoco_loop_crossing_count(loop, u, v, towards_plus_u) & 1;
  });
}

void mark_cells_by_slabs(TrimLoop* trims, std::uint32_t trim_count, std::uint32_t vertices, CellGrid* grid,
                         GridCell*** roots) {
  // Each vertex begins one segment, which gives at most two events and so at most two distinct
  // abscissas; hence the factor 2 for events and slabs.
  auto* events = static_cast<SlabEvent*>(allocate(2 * std::size_t{vertices} * sizeof(SlabEvent)));
  auto* segments = static_cast<SlabSegment*>(allocate(std::size_t{vertices} * sizeof(SlabSegment)));
  auto* slabs = static_cast<Slab*>(allocate(2 * std::size_t{vertices} * sizeof(Slab)));
  SegmentStore store;
  std::uint32_t event_count = geote_build_slab_events(trims, trim_count, events, segments);
  std::uint32_t slab_count = event_count != 0 ? sweep_slabs(events, event_count, slabs, &store) : 0;
  // When every segment is vertical there is no slab, and the leaf flags are left as they were. The
  // box is that of the first loop alone, so a centre outside it is marked outside whatever the
  // later loops hold.
  if (slab_count != 0)
    visit_cells(grid, roots, loop_box(&trims[0]), [&](double u, double v) {
      const Slab* slab = geote_find_slab(slabs, slab_count, u);
      return slab != nullptr ? geote_slab_parity(slab, u, v) & 1 : 0u;
    });
  store_free(&store);
  release(slabs);
  release(segments);
  release(events);
}

}  // namespace

int geote_compare_doubles(const void* a, const void* b) {
  double x = *static_cast<const double*>(a), y = *static_cast<const double*>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

// Equals (ub - ua) times the height of the point over the line, so the sign is right only while ua
// < ub. For (0, 0) to (2, 2) and the point (1, 3) it is 4, that is 2 times 2.
double geote_slab_side(const SlabSegment* s, double u, double v) {
  return (s->vb - v) * s->ua + (v - s->va) * s->ub + (s->va - s->vb) * u;
}

int geote_compare_slab_segments(const void* a, const void* b) {
  int r = segment_relation(*static_cast<const SlabSegment*>(a), *static_cast<const SlabSegment*>(b));
  return -r;
}

std::uint32_t geote_build_slab_events(const TrimLoop* loops, std::uint32_t loop_count, SlabEvent* events,
                                      SlabSegment* segments) {
  std::uint32_t n = 0, s = 0;
  for (std::uint32_t l = 0; l < loop_count; ++l) {
    const LoopVertex* p = loops[l].first;
    for (std::uint32_t i = 0; i < loops[l].count; ++i, p = p->links->next) {
      const LoopVertex* q = p->links->next;
      // For a vertical segment the side value no longer depends on v, so it could not tell above
      // from below.
      if (std::fabs(p->u - q->u) <= kVerticalDu) continue;
      SlabSegment* seg = &segments[s++];
      bool forward = p->u < q->u;
      const LoopVertex* lo = forward ? p : q;
      const LoopVertex* hi = forward ? q : p;
      *seg = {lo->u, lo->v, hi->u, hi->v};
      // Start events point into the segments array, which must stay in place until the sweep has
      // copied from it.
      events[n++] = {lo->u, 1, seg};
      events[n++] = {hi->u, 0, nullptr};
    }
  }
  // Starts and ends at one abscissa come in no fixed order; sweep_slabs therefore handles them as
  // a group.
  std::qsort(events, n, sizeof(SlabEvent), geote_compare_doubles);
  return n;
}

const Slab* geote_find_slab(const Slab* slabs, std::uint32_t count, double u) {
  if (count == 0 || u < slabs[0].u || u > slabs[count - 1].u) return nullptr;
  // The last slab is empty, so its abscissa is answered by the strip to its left: with slabs at 0,
  // 2 and 5, u = 5 gives the one at 2.
  if (u == slabs[count - 1].u) return count >= 2 ? &slabs[count - 2] : nullptr;
  std::uint32_t lo = 0, hi = count - 1;  // slabs[lo].u <= u < slabs[hi].u
  // With slabs at 0, 2 and 5 and u = 3, mid = 1 moves lo to 1, and the search stops there with hi
  // = 2.
  while (hi - lo > 1) {
    std::uint32_t mid = lo + (hi - lo) / 2;
    if (slabs[mid].u <= u) lo = mid; else hi = mid;
  }
  if (slabs[lo].count == 0 && lo > 0) --lo;
  return &slabs[lo];
}

std::uint32_t geote_slab_parity(const Slab* slab, double u, double v) {
  std::uint32_t n = slab->count;
  if (n == 0) return 0;
  const SlabSegment& bottom = slab->segments[0];
  const SlabSegment& top = slab->segments[n - 1];
  double top_side = geote_slab_side(&top, u, v);
  // Points on the bottom or top line pass this test; only those strictly beyond either are
  // outside.
  if (v < min_v(bottom) || v > max_v(top) || geote_slab_side(&bottom, u, v) < 0 || top_side > 0) return 0;
  if (top_side == 0 || n == 2) return 1;
  std::uint32_t c = 0;
  for (std::uint32_t i = 1; i < n; ++i) {
    const SlabSegment& s = slab->segments[i];
    // No segment ends within the slab's own strip, so this skips nothing there. It matters when
    // geote_find_slab has stepped back and u lies past the end of some segments.
    if (!(s.ua <= u && u < s.ub)) continue;
    // The bottom-to-top order lets the walk stop at the first segment not below the point. With
    // segments at v = 0, 1, 2 and 3, v = 1.5 passes one and gives 2, even and so outside; v = 2.5
    // passes two and gives 3, inside.
    if (!(v > max_v(s) || geote_slab_side(&s, u, v) > 0)) break;
    ++c;
  }
  return c + 1;
}

void geote_mark_inside_cells(TrimLoop* trims, std::uint32_t trim_count, CellGrid* grid, GridCell*** roots) {
  ModuleScope scope(MOD_GEOTE);
  std::uint64_t vertices = 0;
  for (std::uint32_t l = 0; l < trim_count; ++l) vertices += trims[l].count;
  // Returns with the leaf flags untouched, so they keep the values they had before the call.
  if (trim_count == 0 || vertices == 0) {
    zt_nwarning(1, "empty trimming curves");
    return;
  }
  // The crossing count takes a single loop, so a region with two or more loops goes through the
  // slabs however few vertices it has.
  if (trim_count == 1 && vertices <= kDirectLoopVertices) {
    mark_cells_in_loop(&trims[0], grid, roots);
    return;
  }
  mark_cells_by_slabs(trims, trim_count, static_cast<std::uint32_t>(vertices), grid, roots);
}
