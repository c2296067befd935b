// Region cleaning before output: the outer loop's coincident vertices are
// merged so that the mesh closes there, unless the triangles around a merged
// point disagree in normal (a crease, which must stay open); then the used
// vertices are numbered and the live triangles counted.
#include <algorithm>
#include <cmath>

#include "gap/gapfa.h"
#include "gap/geost.h"
#include "runtime/msg.h"
#include "scene/scngeom.h"

namespace {
// Closes the outer loop by letting vertices at one point share a representative, and takes the
// counts for output. The steps share each vertex's coincident pointer: a vertex pointing to itself
// stands alone, any other gives way to the vertex it points to. The merge collects the affected
// triangles by representative, undoes the pointers where their normals disagree, and only then
// redirects triangles. Counting is a separate call.
constexpr double kNormalsApart2 = 0.268324;  // squared distance of unit normals about 30° apart
constexpr std::uint32_t kOutputMarks = LV_USED | LV_REFERENCED;

CoincidenceEntry* entries(const VarArray* list) { return static_cast<CoincidenceEntry*>(list->ar); }

bool by_key(const CoincidenceEntry& a, const CoincidenceEntry& b) { return a.key < b.key; }

void triangle_normal(const OutputTriangle* t, double* n) {
  const LoopVertex *a = t->vertex[0], *b = t->vertex[1], *c = t->vertex[2];
  double e1[3] = {b->x - a->x, b->y - a->y, b->z - a->z};
  double e2[3] = {c->x - a->x, c->y - a->y, c->z - a->z};
  n[0] = e1[1] * e2[2] - e1[2] * e2[1];
  n[1] = e1[2] * e2[0] - e1[0] * e2[2];
  n[2] = e1[0] * e2[1] - e1[1] * e2[0];
  double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // A triangle without area keeps the zero vector, since dividing by its length is impossible.
  if (length == 0.0) return;
  for (int k = 0; k < 3; ++k) n[k] /= length;
}

double distance2(const double* a, const double* b) {
  double d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
  return d0 * d0 + d1 * d1 + d2 * d2;
}

// Clears the output marks everywhere, then redirects every live triangle to
// the representatives and marks those.
void redirect_triangles(TrimRegion* region) {
  // All marks must be gone before the first triangle sets any, so a vertex that no live triangle
  // reaches any more ends up unmarked.
  for (LoopVertexPool* c = region->vertices; c != nullptr; c = c->next) {
    auto* v = static_cast<LoopVertex*>(c->records);
    for (std::uint32_t i = 0; i < c->used; ++i) v[i].flags &= ~kOutputMarks;
  }
  for (ChunkList* c = region->triangles; c != nullptr; c = c->next) {
    auto* t = static_cast<OutputTriangle*>(c->elements);
    for (std::uint32_t i = 0; i < c->used; ++i) {
      if (t[i].vertex[0] == nullptr) continue;
      for (LoopVertex*& v : t[i].vertex) {
        // Only one hop is taken, so a corner's coincident must be non-null and already name the
        // final representative.
        v = v->coincident;
        v->flags |= kOutputMarks;
      }
    }
  }
}
}  // namespace

void gapfa_count_region(TrimRegion* region) {
  region->used_vertex_count = gapte_number_used_vertices(region->vertices);
  if (region->used_vertex_count == 0 && region->displace_base_count != 0) {
    zt_info("all triangles of surface degenerate; deleted");
    region->triangle_count = 0;
    return;
  }
  region->triangle_count = gapte_count_triangles(region->triangles);
}

int gapfa_normals_differ(double* normals, const VarArray* creases, const LoopVertex* representative) {
  CoincidenceEntry* begin = entries(creases);
  CoincidenceEntry* end = begin + creases->num;
  CoincidenceEntry key{representative->index, nullptr};
  CoincidenceEntry* first = std::lower_bound(begin, end, key, by_key);
  CoincidenceEntry* last = std::upper_bound(first, end, key, by_key);
  std::ptrdiff_t span = last - first - 1;  // index of the last entry from the first
  if (span < 1) return 0;
  // The rounded-up step spreads the samples over the whole run and keeps them within the normals
  // buffer. A span below kCreaseSamples gives step 1, so every triangle is tested.
  std::ptrdiff_t step = span / kCreaseSamples + 1;
  int sampled = 0;
  for (std::ptrdiff_t i = 0; i <= span && sampled < kCreaseSamples; i += step) {
    double* n = normals + 3 * sampled;
    triangle_normal(first[i].triangle, n);
    // Comparing with all earlier samples finds a gradual bend: normals at 0°, 20° and 40° pass as
    // neighbours, but the outer two are about 0.468 apart and split the point.
    for (int k = 0; k < sampled; ++k)
      if (distance2(normals + 3 * k, n) >= kNormalsApart2) return 1;
    ++sampled;
  }
  return 0;
}

void gapfa_split_creased_runs(const TrimLoop* loop, VarArray* creases) {
  // gapfa_normals_differ searches by bisection, which needs the entries in key order.
  if (creases->num > 1) std::sort(entries(creases), entries(creases) + creases->num, by_key);
  double normals[3 * kCreaseSamples];
  LoopVertex* v = loop->first;
  std::uint32_t i = 0;
  while (i < loop->count) {
    LoopVertex* r = v->coincident;
    if (r == v) {
      v = v->links->next;
      ++i;
      continue;
    }
    bool split = gapfa_normals_differ(normals, creases, r) != 0;
    do {
      if (split) v->coincident = v;
      v = v->links->next;
      ++i;
    } while (i < loop->count && v->coincident == r);
  }
  geozt_vararray_free(creases);
}

void gapfa_merge_coincident_vertices(const ztFace* face, TrimRegion* region) {
  TrimLoop* outer = &region->trim_loops[0];
  if (!gapte_find_coincident_loop_vertices(outer)) return;
  // Creases are looked up by the representative's index, so the numbering has to come before the
  // list is built.
  region->used_vertex_count = gapte_number_used_vertices(region->vertices);
  VarArray creases;
  gapte_remap_coincident_triangles(outer, region->triangles, &creases);
  gapfa_split_creased_runs(outer, &creases);
  if (face->layout.texture_count == 0) redirect_triangles(region);
}
