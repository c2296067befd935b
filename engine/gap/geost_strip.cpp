// Triangle strips after the usual greedy stripifier: start at the triangle
// with the fewest free neighbours, continue through the neighbour that keeps
// the turn pattern (alternating for a strip, constant for a fan), then grow
// the strip backwards from its start and join both halves.
#include <cassert>
#include <utility>

#include "gap/geost_strip.h"
#include "runtime/msg.h"

namespace {

std::uint32_t across(const StripMesh* mesh, int side, std::uint32_t t) { return mesh->neighbour[side % 3][t]; }
bool is_used(const StripMesh* mesh, std::uint32_t t) { return mesh->used[t] != 0; }

std::uint32_t first_unused(const StripMesh* mesh, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  for (std::uint32_t t : {a, b, c})
    if (!is_used(mesh, t)) return t;
  return 0;
}

void reverse_triangles(StripEntry* buffer, std::uint32_t a) {
  for (std::uint32_t i = 0, j = a - 1; i < j; ++i, --j) std::swap(buffer[i].triangle, buffer[j].triangle);
}

// Turns of entries 2 to a-1: c first, then for alternating strips the other
// value and c in turn, else always c.
void set_turns(StripEntry* buffer, std::uint32_t a, std::uint32_t c, bool alternate) {
  buffer[0].turn = buffer[1].turn = 0;
  // Since 3 - c exchanges 1 and 2, a = 5 and c = 2 with alternate set give the turns 0, 0, 2, 1,
  // 2.
  for (std::uint32_t i = 2; i < a; ++i) buffer[i].turn = alternate && (i - 2) % 2 ? 3 - c : c;
}

}  // namespace

int geost_shared_side(const StripMesh* mesh, std::uint32_t t, std::uint32_t u) {
  for (int k = 0; k < 3; ++k)
    if (mesh->neighbour[k][t] == u) return k;
  return -1;
}

void geost_bucket_fill(StripBuckets* buckets, const std::uint16_t* free_count, std::uint32_t n) {
  // Filling downwards leaves the lowest number at the end of each bucket, where geost_bucket_pop
  // takes it, so among equal counts triangle 1 comes out before triangle 2.
  for (std::uint32_t t = n; t >= 1; --t) {
    std::uint16_t f = free_count[t];
    assert(f < 4);
    buckets->bucket[f][buckets->count[f]++] = t;
  }
}

void geost_bucket_push(StripBuckets* buckets, const std::uint16_t* free_count, std::uint32_t t) {
  std::uint16_t f = free_count[t];
  assert(f < 4);
  buckets->bucket[f][buckets->count[f]++] = t;
  ++buckets->total;
}

std::uint32_t geost_bucket_pop(StripBuckets* buckets) {
  if (buckets->total == 0) {
    zt_nerror(37, "list underflow");
    return 0;
  }
  for (int f = 0; f < 4; ++f) {
    if (buckets->count[f] == 0) continue;
    --buckets->total;
    return buckets->bucket[f][--buckets->count[f]];
  }
  zt_nerror(38, "list underflow");
  return 0;
}

std::uint32_t geost_pick_by_side(int k, const StripMesh* mesh, std::uint32_t t) {
  std::uint32_t u = across(mesh, k, t);
  if (!is_used(mesh, u)) return u;
  std::uint32_t p = across(mesh, k + 2, t), q = across(mesh, k + 1, t);
  if (mesh->free_count[p] < mesh->free_count[q]) return first_unused(mesh, p, q, 0);
  return first_unused(mesh, q, p, 0);
}

std::uint32_t geost_next_strip_triangle(const StripMesh* mesh, std::uint32_t t) {
  std::uint32_t a = across(mesh, 0, t), b = across(mesh, 1, t), c = across(mesh, 2, t);
  std::uint16_t fa = mesh->free_count[a], fb = mesh->free_count[b], fc = mesh->free_count[c];
  // When free_count[0] is 0, a missing neighbour can win here; geost_pick_by_side then falls back
  // to the other two. With a = 0 and counts 0, 2, 1 it tries c before b.
  if (fa < fb && fa < fc) return geost_pick_by_side(0, mesh, t);
  if (fb < fa && fb < fc) return geost_pick_by_side(1, mesh, t);
  if (fc < fa && fc < fb) return geost_pick_by_side(2, mesh, t);
  if (fa == fb && fa != fc) return first_unused(mesh, a, b, c);
  return first_unused(mesh, b, c, a);
}

std::uint32_t geost_pick_turn(const StripMesh* mesh, std::uint32_t t, std::uint32_t w, int d, int kind) {
  std::uint32_t p = across(mesh, d + 1, t), q = across(mesh, d + 2, t);
  if (is_used(mesh, p)) return is_used(mesh, q) ? 0 : q;
  if (is_used(mesh, q)) return p;
  // w serves as the turn before this one: an alternating strip follows 2 with 1, which is the side
  // of p, while a fan follows 1 with 1.
  bool take_p = (w == 2 && kind != STRIP_FAN) || (w == 1 && kind == STRIP_FAN);
  return take_p ? p : q;
}

void geost_walk_strip(int d, std::uint32_t u, std::uint32_t e, const StripMesh* mesh, StripEntry* buffer,
                      std::uint32_t* length, int* kind) {
  while (e != 0) {
    std::uint32_t turn = across(mesh, d + 1, u) == e ? 1 : 2;
    StripEntry& entry = buffer[*length];
    entry.turn = turn;
    std::uint32_t previous = buffer[*length - 1].turn;
    int pattern = previous == 0 ? STRIP_OPEN : previous == turn ? STRIP_FAN : STRIP_ALTERNATING;
    // A turn that breaks the settled kind ends the strip before e is marked used or counted, so e
    // stays free for another strip.
    if (*kind != STRIP_OPEN && pattern != *kind) return;
    *kind = pattern;
    mesh->used[e] = 1;
    entry.triangle = e;
    d = geost_shared_side(mesh, e, u);
    ++*length;
    // Nothing in the walk lowers the counts, so they still include u, and a count of 1 means that
    // e leads nowhere else.
    if (mesh->free_count[e] < 2) return;
    std::uint32_t p = across(mesh, d + 1, e), q = across(mesh, d + 2, e);
    bool p_free = !is_used(mesh, p), q_free = !is_used(mesh, q);
    if (!p_free && !q_free) return;
    bool to_q = !p_free || (q_free && ((turn == 1 && *kind != STRIP_FAN) || (turn == 2 && *kind == STRIP_FAN)));
    u = e;
    e = to_q ? q : p;
  }
}

void geost_extend_strip_backward(std::uint32_t t, const StripMesh* mesh, StripEntry* buffer, std::uint32_t* length,
                                 int* kind) {
  int d = geost_shared_side(mesh, t, buffer[1].triangle);
  if (*length < 3) {
    geost_walk_strip(d, t, geost_next_strip_triangle(mesh, t), mesh, buffer, length, kind);
    return;
  }
  // Seen backwards the turns are mirrored, so a forward turn of 1 at entry 2 means that t would
  // have been reached with turn 2.
  std::uint32_t w = buffer[2].turn == 1 ? 2 : 1;
  std::uint32_t first = geost_pick_turn(mesh, t, w, d, *kind);
  std::uint32_t last = *length - 1, kept = buffer[last].turn;
  // geost_walk_strip compares its first turn with the last entry, so that entry holds w during the
  // walk. The forward turn is put back because assembly reads it when the walk added nothing.
  buffer[last].turn = w;
  geost_walk_strip(d, t, first, mesh, buffer, length, kind);
  buffer[last].turn = kept;
}

void geost_start_strip(std::uint32_t t, std::uint32_t s, std::uint32_t next, const StripMesh* mesh,
                       StripEntry* buffer, std::uint32_t* forward, int* kind, std::uint32_t* total) {
  std::uint32_t length = 2;
  buffer[0] = {t, 0};
  buffer[1] = {s, 0};
  *kind = STRIP_OPEN;
  int d = geost_shared_side(mesh, s, t);
  if (d < 0) {
    zt_nerror(39, "error in strip creation");
    d = 0;
  }
  if (next == 0) next = geost_next_strip_triangle(mesh, s);
  geost_walk_strip(d, s, next, mesh, buffer, &length, kind);
  *forward = length;
  // The forward walk may have come round to t and taken its other neighbours, which free_count
  // does not show yet.
  bool all_used = is_used(mesh, across(mesh, 0, t)) && is_used(mesh, across(mesh, 1, t)) &&
                  is_used(mesh, across(mesh, 2, t));
  if (mesh->free_count[t] >= 2 && !all_used) geost_extend_strip_backward(t, mesh, buffer, &length, kind);
  *total = length;
}

void geost_assemble_strip(std::uint32_t a, std::uint32_t f, StripEntry** buffer, StripEntry** spare, int kind) {
  if (a > f) {
    StripEntry* from = *buffer;
    StripEntry* to = *spare;
    std::uint32_t k = 0;
    // The backward entries run away from t, so they go first and in reverse: a = 5 and f = 3 give
    // the order 4, 3, 0, 1, 2.
    for (std::uint32_t i = a; i-- > f;) to[k++].triangle = from[i].triangle;
    for (std::uint32_t i = 0; i < f; ++i) to[k++].triangle = from[i].triangle;
    // The last backward turn becomes the first turn of the joined strip, passed in the other
    // direction, hence 1 turns into 2 and 2 into 1.
    set_turns(to, a, from[a - 1].turn == 1 ? 2 : 1, kind == STRIP_ALTERNATING);
    std::swap(*buffer, *spare);
  }
  StripEntry* strip = *buffer;
  if (a < 3 || strip[2].turn != 1) return;
  if (kind == STRIP_FAN) {
    reverse_triangles(strip, a);
  } else if (strip[a - 1].turn == 1) {
    // Reversal mirrors the turns and their order, so 1, 2, 1 becomes 2, 1, 2. Turns 1, 2 would
    // start with 1 again, so a strip ending in 2 is left as it is.
    reverse_triangles(strip, a);
    set_turns(strip, a, 2, true);
  }
}
