// The meshes of a displaced face's patches: their pools, the list they are
// kept in, and the finishing pass that drops triangles whose border edge
// displacement shrank to a point.
#include "gap/gapdi.h"
#include "runtime/mem.h"
#include "scene/scngeom.h"

namespace {

// Just below 1e-14: the squared distance at which displaced ends meet.
constexpr double kMetSquared = 9.999999999999998e-15;
// Vertices on an outer or hole border; both ends of an edge need one of these flags before they
// can meet.
constexpr std::uint32_t kBorder = LV_TRIM | LV_HOLE;
// A vertex with one of these flags may not be merged into another.
constexpr std::uint32_t kStaysApart = LV_FIXED | LV_KEPT | LV_U_SEAM | LV_V_SEAM;
constexpr std::uint32_t kUsed = LV_USED | LV_REFERENCED;

void start_pool(BlockPool* pool, std::uint32_t elsize, std::uint32_t reserve) {
  geozt_pool_init(pool, kDisplaceBlock, elsize);
  geozt_pool_reserve(pool, reserve);
}

// The element sizes serve as the sign that the pools were started: a zeroed output has size 0 in
// both and fails the test.
bool has_pools(const DisplaceOutput* output) {
  return output->points.elsize == sizeof(DisplacedPoint) && output->vertices.elsize == sizeof(LoopVertex);
}

void start_output(DisplaceOutput* output) {
  geozt_pool_init(&output->points, kDisplaceBlock, sizeof(DisplacedPoint));
  geozt_pool_init(&output->vertices, kDisplaceBlock, sizeof(LoopVertex));
}

template <typename T>
T* element(const BlockPool* pool, std::uint32_t k) {
  return static_cast<T*>(geozt_pool_element(pool, k));
}

// The displaced position wins where there is one, so a displaced vertex can be compared with one
// that was not moved.
void point_of(const LoopVertex* v, double p[3]) {
  if (v->displaced != nullptr) {
    p[0] = v->displaced->x, p[1] = v->displaced->y, p[2] = v->displaced->z;
  } else {
    p[0] = v->x, p[1] = v->y, p[2] = v->z;
  }
}

bool ends_met(const LoopVertex* a, const LoopVertex* b) {
  // The test is not symmetric: `b` is the one to be merged away, so `b` alone must be free to move
  // to `a`.
  if ((a->flags & kBorder) == 0 || (b->flags & kBorder) == 0 || (b->flags & kStaysApart) != 0) return false;
  double p[3], q[3];
  point_of(a, p);
  point_of(b, q);
  double d2 = 0;
  for (int i = 0; i < 3; ++i) d2 += (p[i] - q[i]) * (p[i] - q[i]);
  // Squares are compared to save the root; ends meet below a distance of about 1e-7. Ends 5e-8
  // apart give 2.5e-15 and meet, ends 2e-7 apart give 4e-14 and do not.
  return d2 < kMetSquared;
}

// The corner an edge starts at as the triangle runs it.
DisplaceMeshVertex* corner(const DisplaceMeshTriangle* t, int k) {
  // On an edge from A to B the second-side triangle starts at A and the other one at B, so k from
  // 0 to 2 yields the triangle's three corners.
  const DisplaceMeshEdge* e = t->edge[k];
  return e->second_side == t ? e->start : e->end;
}

void free_entries(VarArray** list) {
  if (*list == nullptr) return;
  // The pools go first, as their records are reachable only through the entries; then the entries,
  // then the list itself.
  for (std::uint32_t i = 0; i < (*list)->num; ++i) gapdi_free_patch_mesh(geozt_vararray_at<DisplacePatchMesh>(*list, i));
  geozt_vararray_free(*list);
  zt_mem_int_release("", 0, *list);
  *list = nullptr;
}

}  // namespace

void gapdi_new_patch_meshes(VarArray** list) {
  *list = static_cast<VarArray*>(zt_mem_int_allocate("", 0, sizeof(VarArray)));
  geozt_vararray_init(*list, sizeof(DisplacePatchMesh));
}

void gapdi_new_fine_patch_meshes(VarArray** list, DisplaceOutput* output) {
  gapdi_new_patch_meshes(list);
  start_output(output);
}

void gapdi_free_patch_meshes(VarArray** list) { free_entries(list); }
void gapdi_free_fine_patch_meshes(VarArray** list) { free_entries(list); }

void gapdi_init_patch_mesh(std::uint32_t n, DisplacePatchMesh* entry) {
  std::uint64_t three_n = 3ull * n;
  start_pool(&entry->vertices, sizeof(DisplaceMeshVertex), static_cast<std::uint32_t>(three_n));
  start_pool(&entry->edges, sizeof(DisplaceMeshEdge), static_cast<std::uint32_t>(three_n));
  start_pool(&entry->triangles, sizeof(DisplaceMeshTriangle), n);
}

void gapdi_free_patch_mesh(DisplacePatchMesh* entry) {
  geozt_pool_free(&entry->vertices);
  geozt_pool_free(&entry->edges);
  geozt_pool_free(&entry->triangles);
}

void gapdi_reserve_displace_output(const DisplacePatchMesh* entry, DisplaceOutput* output) {
  // Pools already started are kept along with their records, so several patches can add to the
  // same output.
  if (!has_pools(output)) start_output(output);
  std::uint32_t n = geozt_pool_count(&entry->vertices);
  geozt_pool_reserve(&output->points, n);
  geozt_pool_reserve(&output->vertices, n);
}

DisplaceMeshEdge* gapdi_unlink_edge(DisplaceMeshEdge** head, const DisplaceMeshVertex* a,
                                    const DisplaceMeshVertex* b) {
  for (DisplaceMeshEdge* e = *head; e != nullptr; e = e->next) {
    // Direction does not matter, so callers need not know which way the edge was stored.
    if (!((e->start == a && e->end == b) || (e->start == b && e->end == a))) continue;
    // When the first edge goes, the head moves on and the new first edge takes over its null
    // `prev`.
    if (e->prev != nullptr) e->prev->next = e->next;
    else *head = e->next;
    if (e->next != nullptr) e->next->prev = e->prev;
    return e;
  }
  return nullptr;
}

void gapdi_finish_patch(VarArray* list, const ztFace* face) {
  if (list->num == 0) return;
  DisplacePatchMesh* entry = geozt_vararray_at<DisplacePatchMesh>(list, list->num - 1);
  std::uint32_t n = geozt_pool_count(&entry->triangles);
  for (std::uint32_t i = 0; i < n; ++i) {
    auto* t = element<DisplaceMeshTriangle>(&entry->triangles, i);
    // One met edge is enough to flatten the triangle, so the loop stops there. Positions are not
    // changed, so the triangle on the edge's other side finds the same ends met and collapses too.
    for (const DisplaceMeshEdge* e : t->edge) {
      LoopVertex* a = e->start->vertex;
      LoopVertex* b = e->end->vertex;
      if (!ends_met(a, b)) continue;
      // Copies the representative of `a` rather than `a` itself, so that `b` joins the group `a`
      // already belongs to.
      b->coincident = a->coincident;
      t->split_count = kCollapsedTriangle;
      break;
    }
  }
  // Must follow the loop, since marking reads both the collapsed counts and the new
  // representatives.
  if (face->layout.texture_count == 0) gapdi_mark_used_vertices(entry);
}

void gapdi_mark_used_vertices(DisplacePatchMesh* entry) {
  std::uint32_t nv = geozt_pool_count(&entry->vertices);
  // The flags are cleared in a pass of their own, before corners are replaced; clearing while
  // marking could wipe a vertex that an earlier triangle had just marked.
  for (std::uint32_t i = 0; i < nv; ++i) element<DisplaceMeshVertex>(&entry->vertices, i)->vertex->flags &= ~kUsed;
  std::uint32_t nt = geozt_pool_count(&entry->triangles);
  for (std::uint32_t i = 0; i < nt; ++i) {
    auto* t = element<DisplaceMeshTriangle>(&entry->triangles, i);
    if (t->split_count == kCollapsedTriangle) continue;
    for (int k = 0; k < 3; ++k) {
      DisplaceMeshVertex* c = corner(t, k);
      // A corner shared by several triangles comes here more than once, so a representative has to
      // name itself for the later visits to change nothing.
      c->vertex = c->vertex->coincident;
      c->vertex->flags |= kUsed;
    }
  }
}
