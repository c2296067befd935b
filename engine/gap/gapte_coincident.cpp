// Coincident vertices of a region's outer trimming loop: consecutive loop
// vertices that meet in space (a pole, a collapsed edge, a fold back onto
// itself) are merged into the first of their run, and the triangles the
// merge touches are listed for the region cleaning.
#include "gap/gapte.h"
#include "gap/geote.h"

namespace {
constexpr double kCoincident2 = 9.999999999999998e-15;  // one unit of the last place below 1e-14
constexpr std::uint32_t kFixed = LV_FIXED | LV_KEPT | LV_U_SEAM | LV_V_SEAM;

bool coincide(const LoopVertex* a, const LoopVertex* b) {
  double dx = a->x - b->x, dy = a->y - b->y, dz = a->z - b->z;
  return dx * dx + dy * dy + dz * dz < kCoincident2;
}

bool has_point(const LoopVertex* v) { return (v->flags & LV_XYZ_VALID) != 0; }
LoopVertex* next_of(const LoopVertex* v) { return v->links->next; }
LoopVertex* prev_of(const LoopVertex* v) { return v->links->prev; }

// A vertex between two fixed vertices that meet: the loop went out and came
// back to where it left.
bool spike_tip(const LoopVertex* s) {
  const LoopVertex* p = prev_of(s);
  const LoopVertex* n = next_of(s);
  return p != nullptr && n != nullptr && (p->flags & LV_FIXED) != 0 && (n->flags & LV_FIXED) != 0 && coincide(p, n);
}

// Whether candidate s continues the run anchored at q; merges it if so.
// A vertex without a point in space cannot be compared and ends the run.
bool continue_run(const LoopVertex* q, LoopVertex* s, std::uint32_t j, std::uint32_t count) {
  if (!has_point(q) || !has_point(s) || (s->flags & kFixed) != 0) return false;
  if (coincide(s, q)) {
    s->coincident = const_cast<LoopVertex*>(q);
    return true;
  }
  if (j < count && spike_tip(s)) {
    s->coincident = prev_of(s)->coincident;
    return true;
  }
  return false;
}

void add_entry(VarArray* list, const LoopVertex* representative, OutputTriangle* triangle) {
  geozt_vararray_reserve(list, 1);
  *geozt_vararray_at<CoincidenceEntry>(list, list->num++) = {representative->index, triangle};
}

// Calls f on every live triangle of the list.
template <typename F>
void for_each_triangle(ChunkList* triangles, F f) {
  for (ChunkList* c = triangles; c != nullptr; c = c->next) {
    auto* t = static_cast<OutputTriangle*>(c->elements);
    for (std::uint32_t i = 0; i < c->used; ++i)
      if (t[i].vertex[0] != nullptr) f(&t[i]);
  }
}

// Step 1: drops collapsed triangles, lists those with a merged vertex.
void remove_collapsed(ChunkList* triangles, VarArray* list) {
  for_each_triangle(triangles, [&](OutputTriangle* t) {
    LoopVertex* r[3];
    for (int k = 0; k < 3; ++k) r[k] = t->vertex[k]->coincident;
    if (r[0] == r[1] || r[1] == r[2] || r[0] == r[2]) {
      t->vertex[0] = nullptr;
      return;
    }
    for (int k = 0; k < 3; ++k)
      if (r[k] != t->vertex[k]) return add_entry(list, r[k], t);
  });
}

// Step 2 marks every representative that has merged vertices with a null
// coincident vertex; step 4 sets it back.
void mark_representatives(const TrimLoop* loop) {
  LoopVertex* v = loop->first;
  for (std::uint32_t i = 0; i < loop->count; ++i, v = next_of(v)) {
    LoopVertex* r = v->coincident;
    if (r != nullptr && r != v && (r->coincident == r || r->coincident == nullptr)) r->coincident = nullptr;
  }
}

void unmark_representatives(const TrimLoop* loop) {
  LoopVertex* v = loop->first;
  for (std::uint32_t i = 0; i < loop->count; ++i, v = next_of(v))
    if (v->coincident == nullptr) v->coincident = v;
}
}  // namespace

int gapte_find_coincident_loop_vertices(TrimLoop* loop) {
  int result = 0;
  LoopVertex* v = loop->first;
  for (std::uint32_t i = 0; i < loop->count; ++i, v = next_of(v))
    if (v->coincident != v) result = 1;

  LoopVertex* q = loop->first;
  LoopVertex* s = next_of(q);
  for (std::uint32_t j = 1; j <= loop->count && s != nullptr; ++j, s = next_of(s)) {
    if (continue_run(q, s, j, loop->count)) result = 1;
    else q = s;
  }
  return result;
}

void gapte_remap_coincident_triangles(const TrimLoop* loop, ChunkList* triangles, VarArray* list) {
  geozt_vararray_init(list, sizeof(CoincidenceEntry));
  remove_collapsed(triangles, list);
  mark_representatives(loop);
  for_each_triangle(triangles, [&](OutputTriangle* t) {
    for (LoopVertex* v : t->vertex)
      if (v->coincident == nullptr) return add_entry(list, v, t);
  });
  unmark_representatives(loop);
}
