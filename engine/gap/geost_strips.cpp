// Strips of the triangles of a face's grid cells (module GEOST): numbers the
// cells' triangles, finds shared edges within a cell and across the grid
// lines above it, joins the triangles into strips with the strip builder and
// writes them in strip order with one flag byte per triangle.
#include <cassert>
#include <cmath>
#include <cstring>

#include "gap/geost.h"
#include "gap/geost_strip.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"

namespace {

constexpr std::uint32_t kOutputChunk = 512;
// The bits are combined per triangle. An alternating strip of four with turns 0, 0, 2, 1 gets the
// bytes 14, 2, 10, 2; the later triangles of a fan get 8.
constexpr std::uint8_t kAlone = 1, kContinues = 2, kStripStart = 4, kSwap = 8;

struct CellRange {
  std::uint32_t first, count;
};

// Working tables, each indexed by triangle number 1 to n.
struct StripTables {
  std::uint32_t n;
  LoopVertex* (*vertex)[3];
  std::uint32_t* neighbour[3];
  std::uint32_t* used;
  std::uint16_t* free_count;
  StripBuckets buckets;
  StripEntry* strip;
  StripEntry* spare;
  std::uint32_t* candidates;  ///< two lists of n + 1: the cells above across u and across v
  CellRange* cells;
  std::uint32_t rows, columns;
  // Points at the same arrays as the fields above, so a mark made through either is seen by both.
  // strip and spare stay out of it because assembly may exchange them.
  StripMesh mesh;
};

void* allocate(std::size_t bytes) { return zt_mem_int_allocate(__FILE__, __LINE__, bytes); }
void release(void* block) { zt_mem_int_release(__FILE__, __LINE__, block); }

bool counted(const OutputTriangle& t) { return t.vertex[0] != nullptr && (t.vertex[0]->flags & LV_REFERENCED); }

template <typename Visit>
void for_each_counted(const ChunkList* list, Visit visit) {
  for (const ChunkList* c = list; c != nullptr; c = c->next) {
    const auto* triangles = static_cast<const OutputTriangle*>(c->elements);
    for (std::uint32_t i = 0; i < c->used; ++i)
      if (counted(triangles[i])) visit(triangles[i]);
  }
}

// Cells run columns outer, rows inner; cell (row i, column j) is list
// i * columns + j.
std::uint32_t cell_index(const StripTables& t, std::uint32_t row, std::uint32_t column) {
  return row * t.columns + column;
}

std::uint32_t count_triangles(ChunkList* const* lists, std::uint32_t cells) {
  std::uint32_t n = 0;
  for (std::uint32_t c = 0; c < cells; ++c) for_each_counted(lists[c], [&](const OutputTriangle&) { ++n; });
  return n;
}

void open_tables(StripTables* t, std::uint32_t n, std::uint32_t rows, std::uint32_t columns) {
  // Numbers start at 1 and 0 stands for none, hence the extra slot. Widening n first keeps the sum
  // from wrapping.
  std::size_t slots = std::size_t{n} + 1;
  t->n = n;
  t->rows = rows;
  t->columns = columns;
  t->vertex = static_cast<LoopVertex* (*)[3]>(allocate(slots * sizeof(*t->vertex)));
  // find_neighbours tests these links and raises free_count without an earlier write here, so both
  // depend on blocks that arrive zeroed.
  for (auto& side : t->neighbour) side = static_cast<std::uint32_t*>(allocate(slots * sizeof(std::uint32_t)));
  t->used = static_cast<std::uint32_t*>(allocate(slots * sizeof(std::uint32_t)));
  t->used[0] = 1;
  t->free_count = static_cast<std::uint16_t*>(allocate(slots * sizeof(std::uint16_t)));
  t->buckets = {};
  for (auto& b : t->buckets.bucket) b = static_cast<std::uint32_t*>(allocate(slots * sizeof(std::uint32_t)));
  t->strip = static_cast<StripEntry*>(allocate(slots * sizeof(StripEntry)));
  t->spare = static_cast<StripEntry*>(allocate(slots * sizeof(StripEntry)));
  t->candidates = static_cast<std::uint32_t*>(allocate(2 * slots * sizeof(std::uint32_t)));
  t->cells = static_cast<CellRange*>(allocate(std::size_t{rows} * columns * sizeof(CellRange)));
  t->mesh = {{t->neighbour[0], t->neighbour[1], t->neighbour[2]}, t->used, t->free_count};
}

void close_tables(StripTables* t) {
  release(t->vertex);
  for (auto* side : t->neighbour) release(side);
  release(t->used);
  release(t->free_count);
  for (auto* b : t->buckets.bucket) release(b);
  release(t->strip);
  release(t->spare);
  release(t->candidates);
  release(t->cells);
}

// With two rows, two columns and two triangles per cell, row 0 of column 0 gets 1 and 2, row 1
// gets 3 and 4, and column 1 goes on with 5. The next row and the next column therefore hold
// higher numbers than the cell itself.
void number_triangles(StripTables* t, ChunkList* const* lists) {
  std::uint32_t next = 1;
  for (std::uint32_t j = 0; j < t->columns; ++j)
    for (std::uint32_t i = 0; i < t->rows; ++i) {
      CellRange& range = t->cells[cell_index(*t, i, j)];
      range.first = next;
      for_each_counted(lists[cell_index(*t, i, j)], [&](const OutputTriangle& tri) {
        std::memcpy(t->vertex[next++], tri.vertex, sizeof(tri.vertex));
      });
      range.count = next - range.first;
    }
  assert(next == t->n + 1);
}

// Links edge j of a to edge k of b when they run between the same two
// vertex records in opposite directions.
void match_pair(StripTables* t, std::uint32_t a, std::uint32_t b) {
  if (t->free_count[b] == 3) return;
  LoopVertex* const* va = t->vertex[a];
  LoopVertex* const* vb = t->vertex[b];
  for (int j = 0; j < 3; ++j) {
    if (t->neighbour[j][a] != 0) continue;
    for (int k = 0; k < 3; ++k) {
      // Vertices are compared by address, not by position. For a = (P, Q, R) and b = (Q, P, S),
      // edge 0 of a runs P to Q and edge 0 of b runs Q to P, so each records the other on side 0.
      if (va[j] != vb[(k + 1) % 3] || va[(j + 1) % 3] != vb[k]) continue;
      t->neighbour[j][a] = b;
      t->neighbour[k][b] = a;
      ++t->free_count[a];
      ++t->free_count[b];
      break;
    }
  }
}

// The triangles of `range` with a free side and an edge on the line where
// coordinate `axis` (0 u, 1 v) equals `value`. Result: their count.
std::uint32_t gather_candidates(StripTables* t, const CellRange& range, int axis, double value,
                                std::uint32_t* out) {
  std::uint32_t n = 0;
  for (std::uint32_t s = range.first; s < range.first + range.count; ++s) {
    if (t->free_count[s] == 3) continue;
    int on_line = 0;
    // The comparison is exact, so a vertex counts only when it holds the very value of the grid
    // line. Two such vertices make an edge on the line.
    for (const LoopVertex* v : t->vertex[s]) on_line += (axis == 0 ? v->u : v->v) == value;
    if (on_line >= 2) out[n++] = s;
  }
  return n;
}

struct Across {
  const std::uint32_t* list;  ///< candidates, or null for the whole range
  std::uint32_t count;
  CellRange range;
};

Across across_line(StripTables* t, const CellRange& range, int axis, double value, std::uint32_t* scratch,
                   int candidates) {
  if (!candidates || range.count < 3) return {nullptr, range.count, range};
  return {scratch, gather_candidates(t, range, axis, value, scratch), range};
}

void match_across(StripTables* t, std::uint32_t a, const Across& other) {
  for (std::uint32_t k = 0; k < other.count && t->free_count[a] < 3; ++k)
    match_pair(t, a, other.list != nullptr ? other.list[k] : other.range.first + k);
}

void find_neighbours(StripTables* t, const CellGrid* grid, int candidates) {
  const auto* u_lines = static_cast<const GridLine*>(grid->u_lines.ar);
  const auto* v_lines = static_cast<const GridLine*>(grid->v_lines.ar);
  std::uint32_t* row_scratch = t->candidates;
  for (std::uint32_t j = 0; j < t->columns; ++j)
    for (std::uint32_t i = 0; i < t->rows; ++i) {
      const CellRange& cell = t->cells[cell_index(*t, i, j)];
      bool last_row = i + 1 == t->rows, last_column = j + 1 == t->columns;
      Across above_row{}, above_column{};
      if (!last_row) {
        // Line i + 1 of u bounds row i from above, so an edge shared with row i + 1 has to lie on
        // it.
        above_row = across_line(t, t->cells[cell_index(*t, i + 1, j)], 0, u_lines[i + 1].value, row_scratch,
                                candidates);
        if (!last_column)
          above_column = across_line(t, t->cells[cell_index(*t, i, j + 1)], 1, v_lines[j + 1].value,
                                     row_scratch + t->n + 1, candidates);
      }
      for (std::uint32_t a = cell.first; a < cell.first + cell.count; ++a) {
        if (t->free_count[a] == 3) continue;
        for (std::uint32_t b = a + 1; b < cell.first + cell.count && t->free_count[a] < 3; ++b) match_pair(t, a, b);
        match_across(t, a, above_row);
        match_across(t, a, above_column);
      }
    }
}

void extent(const StripTables& t, std::uint32_t tri, int axis, double* lo, double* hi) {
  *lo = HUGE_VAL;
  *hi = -HUGE_VAL;
  for (const LoopVertex* v : t.vertex[tri]) {
    double x = axis == 0 ? v->u : v->v;
    *lo = std::fmin(*lo, x);
    *hi = std::fmax(*hi, x);
  }
}

// Between two free candidates of equal free count: the one reaching further
// out on the side where the second triangle sticks out more, along the axis
// with more grid lines.
std::uint32_t tie_break(const StripTables& t, const CellGrid* grid, std::uint32_t s, std::uint32_t x,
                        std::uint32_t y) {
  int axis = grid->u_lines.num >= grid->v_lines.num ? 0 : 1;
  double s0, s1, x0, x1, y0, y1;
  extent(t, s, axis, &s0, &s1);
  extent(t, x, axis, &x0, &x1);
  extent(t, y, axis, &y0, &y1);
  // The two differences tell how far the candidates reach past s below and above. With s from 2 to
  // 6, x from 1 to 4 and y from 3 to 9 they are 1 and 3, so the upper ends decide and y wins.
  // Equal reach goes to the upper side, equal ends to x.
  if (s0 - std::fmin(x0, y0) > std::fmax(x1, y1) - s1) return x0 <= y0 ? x : y;
  return x1 >= y1 ? x : y;
}

std::uint32_t third_triangle(const StripTables& t, const CellGrid* grid, std::uint32_t first, std::uint32_t s) {
  int h = geost_shared_side(&t.mesh, s, first);
  std::uint32_t x = t.neighbour[(h + 1) % 3][s], y = t.neighbour[(h + 2) % 3][s];
  bool x_free = !t.used[x], y_free = !t.used[y];
  // With neither side free the result is 0. geost_start_strip then searches by itself and finds
  // nothing either, as first is marked used too, so the forward half stays at two triangles.
  if (!x_free || !y_free) return x_free ? x : y_free ? y : 0;
  if (t.free_count[x] != t.free_count[y]) return t.free_count[x] < t.free_count[y] ? x : y;
  return tie_break(t, grid, s, x, y);
}

struct Output {
  ChunkList** at;
  std::uint8_t* flags;
  std::uint32_t written;
};

bool emit(Output* out, const StripTables& t, std::uint32_t tri, int rotation, std::uint8_t flags) {
  // A chunk pushed in front of a full one would break the order. Moving on to the next slot of the
  // full chunk makes the 513th triangle open a chunk behind the first, so reading from the head
  // gives strip order and flag byte i belongs to triangle i.
  if (*out->at != nullptr && (*out->at)->used == kOutputChunk) out->at = &(*out->at)->next;
  LoopVertex* const* v = t.vertex[tri];
  if (!geote_append_triangle(out->at, kOutputChunk, v[rotation % 3], v[(rotation + 1) % 3], v[(rotation + 2) % 3])) {
    zt_nerror(40, "Memory allocation failed.");
    return false;
  }
  out->flags[out->written++] |= flags;
  return true;
}

std::uint8_t later_flags(const StripEntry* strip, std::uint32_t i, std::uint32_t a, int kind) {
  std::uint8_t f = kind != STRIP_FAN ? kContinues : kSwap;
  // Entry 1 has no turn of its own, so the one after it decides: strip[2].turn 1 gives kSwap to
  // the second triangle, while 2 gives it to the first in emit_strip.
  if (strip[i].turn == 2 || (i == 1 && a > 2 && strip[2].turn == 1)) f |= kSwap;
  return f;
}

bool emit_strip(Output* out, const StripTables& t, const StripEntry* strip, std::uint32_t a, int kind) {
  std::uint8_t first = kStripStart;
  if (kind != STRIP_FAN) first |= kContinues;
  if (a < 3 || strip[2].turn == 2) first |= kSwap;
  int h = geost_shared_side(&t.mesh, strip[0].triangle, strip[1].triangle);
  // Edge h runs from vertex h to h + 1, so starting at h + 1 puts the shared edge between the last
  // and the first vertex written. Later triangles start at d, which makes the edge shared with
  // their predecessor the first one.
  if (!emit(out, t, strip[0].triangle, h + 1, first)) return false;
  for (std::uint32_t i = 1; i < a; ++i) {
    int d = geost_shared_side(&t.mesh, strip[i].triangle, strip[i - 1].triangle);
    if (!emit(out, t, strip[i].triangle, d, later_flags(strip, i, a, kind))) return false;
  }
  return true;
}

// Must run after the whole strip is marked used, since the walks read the old counts and members
// are skipped here. A neighbour that touches two strip triangles drops twice, say from 3 to 2 to
// 1, and is pushed each time.
void release_neighbours(StripTables* t, const StripEntry* strip, std::uint32_t a) {
  for (std::uint32_t i = 0; i < a; ++i)
    for (const std::uint32_t* side : t->neighbour) {
      std::uint32_t u = side[strip[i].triangle];
      if (t->used[u]) continue;
      --t->free_count[u];
      geost_bucket_push(&t->buckets, t->free_count, u);
    }
}

bool build_strips(StripTables* t, const CellGrid* grid, Output* out) {
  geost_bucket_fill(&t->buckets, t->free_count, t->n);
  t->buckets.total = t->n;
  while (t->buckets.total != 0) {
    std::uint32_t first = geost_bucket_pop(&t->buckets);
    if (first == 0) break;
    // A push at a lower count leaves the older entries of a triangle in their buckets, so one that
    // is already in a strip can still come up and is passed over.
    if (t->used[first]) continue;
    std::uint32_t second = t->free_count[first] != 0 ? geost_next_strip_triangle(&t->mesh, first) : 0;
    if (second == 0) {
      // This triangle has no unused neighbour whose count would have to drop, so
      // release_neighbours is not called for it.
      t->used[first] = 1;
      if (!emit(out, *t, first, 0, kAlone)) return false;
      continue;
    }
    // Both marks must be in place before the third triangle is chosen, or the search could step
    // back to first.
    t->used[first] = t->used[second] = 1;
    std::uint32_t forward, total;
    int kind;
    geost_start_strip(first, second, third_triangle(*t, grid, first, second), &t->mesh, t->strip, &forward, &kind,
                      &total);
    // Assembly may exchange the two buffers, so the steps after it must read t->strip anew.
    geost_assemble_strip(total, forward, &t->strip, &t->spare, kind);
    release_neighbours(t, t->strip, total);
    if (!emit_strip(out, *t, t->strip, total, kind)) return false;
  }
  return true;
}

}  // namespace

int geost_strip_grid_cells(void* strip_slots, ChunkList** triangles, void** strip_buffer, std::uint32_t* buffer_size,
                           const CellGrid* grid, int candidates) {
  ModuleScope scope(MOD_GEOST);
  assert(*triangles == nullptr);
  auto* const* lists = static_cast<ChunkList* const*>(strip_slots);
  // Two lines bound one interval. Zero lines are handled apart because the unsigned subtraction
  // would wrap.
  std::uint32_t rows = grid->u_lines.num > 1 ? grid->u_lines.num - 1 : 0;
  std::uint32_t columns = grid->v_lines.num > 1 ? grid->v_lines.num - 1 : 0;
  std::uint32_t n = count_triangles(lists, rows * columns);
  if (n == 0) return 1;
  if (*buffer_size < n) {
    *strip_buffer = zt_mem_int_reallocate(__FILE__, __LINE__, *strip_buffer, n);
    *buffer_size = n;
  }
  // emit only ors its bits in, so bytes left from an earlier call must be cleared first.
  std::memset(*strip_buffer, 0, n);
  StripTables tables;
  open_tables(&tables, n, rows, columns);
  number_triangles(&tables, lists);
  find_neighbours(&tables, grid, candidates);
  Output out{triangles, static_cast<std::uint8_t*>(*strip_buffer), 0};
  bool ok = build_strips(&tables, grid, &out);
  // The tables are released on both outcomes; after a failure the triangles already appended stay
  // in the output list.
  close_tables(&tables);
  return ok ? 1 : 0;
}
