// Trim regions from approximated curves: a region's polylines become its
// trimming and hole loops (one array, the outer loop first), its special
// curves (a second array) and its special points, all in one request of
// loop vertices so that the caller's release finds everything.
#include <cmath>

#include "gap/geost.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"
#include "scene/scngeom.h"

namespace {
// Turns the polylines of a trim region into linked loops of vertices. gapte_build_region first
// scans the region's own curves and then its extra special curves into a list of loop entries,
// which settles the number of loops and points before anything is allocated. Loops too short to
// use refuse the region. The vertices are then filled front to back, each gapte_build_loop
// starting where the previous one stopped, with the surface's special points behind the last loop.
// The extra curves are released whatever the result.
constexpr double kClosedEnds = 1e-7;

enum CurveKind : std::int32_t { kTrim = 0, kHole = 1, kSpecial = 2 };

// One loop found by the scan: its first polyline, how many follow it, kind
// and point total.
struct LoopEntry {
  // Points into the region's curve array, where the loop's other polylines follow it, so that
  // array must outlive the entry.
  CurveApprox* first;
  std::uint32_t polylines;
  std::uint32_t points;
  std::int32_t kind;
};

struct LoopScan {
  VarArray loops;              ///< LoopEntry
  std::uint32_t region_loops;  ///< loops of the region's own polylines
  // Counts trimming and hole loops together, since both go into one output array.
  std::uint32_t trims;
  std::uint32_t specials;
  std::uint32_t points;
  bool accepted;
};

void warn(int code, const char* text) {
  ModuleScope scope(MOD_GAPTE);
  zt_nwarning(code, "%s", text);
}

LoopEntry* entry_at(const LoopScan& scan, std::uint32_t i) { return geozt_vararray_at<LoopEntry>(&scan.loops, i); }

void open_loop(LoopScan* scan, CurveApprox* curve, std::int32_t kind) {
  geozt_vararray_reserve(&scan->loops, 1);
  *entry_at(*scan, scan->loops.num++) = {curve, 1, curve->points.num, kind};
  if (kind == kSpecial) ++scan->specials;
  else ++scan->trims;
}

// Scans `count` polylines; `region` tells the region's own from the extra
// special curves, which only open special loops.
void scan_polylines(LoopScan* scan, CurveApprox* curves, std::uint32_t count, bool region) {
  std::uint32_t own_loops = scan->loops.num;
  for (std::uint32_t i = 0; i < count; ++i) {
    CurveApprox* c = &curves[i];
    scan->points += c->points.num;
    if (c->new_loop != 0) {
      if (!region) open_loop(scan, c, kSpecial);
      else if (c->kind == kTrim || c->kind == kHole || c->kind == kSpecial) open_loop(scan, c, c->kind);
      else {
        warn(26, "unknown curve type");
        // The scan goes on after an unknown type, so that later bad curves can be reported in the
        // same pass.
        scan->accepted = false;
      }
      continue;
    }
    if (scan->loops.num == 0) {
      warn(region ? 27 : 125, "region must start with new loop");
      scan->accepted = false;
      return;
    }
    // An extra curve cannot continue a loop of the region's own array.
    if (!region && scan->loops.num == own_loops) open_loop(scan, c, kSpecial);
    else {
      LoopEntry* last = entry_at(*scan, scan->loops.num - 1);
      ++last->polylines;
      last->points += c->points.num;
    }
  }
}

// Step 3 of the region check: loops of two points or fewer. A loop without
// any point has no vertex to build on and is refused even when lenient.
void reject_degenerate_loops(LoopScan* scan, int lenient) {
  // Stops at the first refused loop, so a call gives at most one of these warnings, and none if
  // the scan has already refused the region.
  for (std::uint32_t i = 0; i < scan->loops.num && scan->accepted; ++i) {
    const LoopEntry& e = *entry_at(*scan, i);
    if (e.points > 2) continue;
    if (e.points == 0) lenient = 0;
    // Extra special loops of one or two points pass; region_loops marks where they begin in the
    // list.
    if (i >= scan->region_loops && e.points > 0) continue;
    // A trimming loop this short is refused even when lenient, but then without a warning.
    if (e.kind == kTrim) {
      if (!lenient) warn(28, "degenerate trimming loop");
      scan->accepted = false;
    } else if (e.kind == kHole && !lenient) {
      warn(29, "degenerate hole");
      scan->accepted = false;
    } else if (e.kind == kSpecial && e.points < 2 && !lenient) {
      warn(30, "degenerate special curve");
      scan->accepted = false;
    }
  }
}

// The argument kind is the loop's LV_ flag, while p.kind holds the point's own bits. Point bits 1
// and 2 together give both LV_FIXED and LV_FIXED2, bit 1 alone gives LV_FIXED, and bit 2 alone
// gives neither.
std::uint32_t vertex_flags(const ApproxPoint& p, std::uint32_t kind, bool end_point) {
  std::uint32_t flags = kind;
  if (kind != LV_SPECIAL_CURVE && (end_point || (p.kind & 8) != 0)) flags |= LV_CORNER;
  if (p.xyz_valid != 0) flags |= LV_XYZ_VALID;
  if ((p.kind & 4) != 0) flags |= LV_KEPT;
  if ((p.kind & 1) != 0) flags |= LV_FIXED;
  if ((p.kind & 3) == 3) flags |= LV_FIXED2;
  return flags;
}

void set_vertex(LoopVertex* v, const ApproxPoint& p, std::uint32_t flags) {
  v->u = p.u;
  v->v = p.v;
  if (p.xyz_valid != 0) {
    v->x = p.x;
    v->y = p.y;
    v->z = p.z;
  }
  v->flags = flags;
  v->coincident = v;
  LoopVertexLinks* l = v->links;
  for (LoopVertex*& n : l->neighbour) n = nullptr;
  // Relies on a loop's vertices being adjacent in memory. At the loop's two ends these links point
  // outside it until gapte_build_loop corrects them.
  l->next = v + 1;
  l->prev = v - 1;
}

void free_array(void* block) {
  if (block != nullptr) zt_mem_int_release("", 0, block);
}

// Step 8: the extra special curves belong to the region and end here.
void release_extra_curves(TrimRegion* region) {
  for (std::uint32_t i = 0; i < region->extra_count; ++i) geozt_vararray_free(&region->extra_curves[i].points);
  free_array(region->extra_curves);
  region->extra_curves = nullptr;
  region->extra_count = 0;
}

void build_special_points(const SceneSurface* surface, const ApproxPoint* specials, LoopVertex* first) {
  for (std::int32_t i = 0; i < surface->specpoints; ++i) {
    const ApproxPoint& p = specials[surface->first_specpoint + i];
    LoopVertex* v = first + i;
    v->u = p.u;
    v->v = p.v;
    // The point's kind bits are taken over as they are, without the translation that vertex_flags
    // does for loop vertices.
    v->flags = static_cast<std::uint32_t>(p.kind) | LV_SPECIAL_POINT;
    v->coincident = v;
    *v->links = LoopVertexLinks{};
  }
}
}  // namespace

// Returns the vertex after the last one written, which is where the next loop starts. The
// polylines must hold at least one point in total. Their ends are not merged: polylines of 4 and 3
// points give 7 vertices, and in a trimming loop vertices 0, 3, 4 and 6 become corners.
LoopVertex* gapte_build_loop(const CurveApprox* curve, TrimLoop* loop, LoopVertex* first, std::uint32_t kind,
                             std::uint32_t polylines) {
  LoopVertex* v = first;
  for (std::uint32_t k = 0; k < polylines; ++k) {
    const VarArray& points = curve[k].points;
    for (std::uint32_t j = 0; j < points.num; ++j, ++v) {
      const ApproxPoint& p = *geozt_vararray_at<ApproxPoint>(&points, j);
      set_vertex(v, p, vertex_flags(p, kind, j == 0 || j + 1 == points.num));
    }
  }
  LoopVertex* last = v - 1;
  loop->first = first;
  loop->last = last;
  loop->count = static_cast<std::uint32_t>(v - first);
  first->links->prev = last;
  last->links->next = first;
  // Only special curves may stay open. Ends 2e-7 apart in u or v open the curve, while ends 5e-8
  // apart leave it a ring.
  bool open = kind == LV_SPECIAL_CURVE &&
              (std::fabs(first->u - last->u) > kClosedEnds || std::fabs(first->v - last->v) > kClosedEnds);
  if (open) {
    first->flags |= LV_OPEN_CURVE;
    first->links->prev = nullptr;
    last->links->next = nullptr;
  }
  return v;
}

// Returns 1 if the region was built and 0 if it was refused. On refusal the arrays may still have
// been allocated, with their loops unfilled, and points and point_count are not written.
int gapte_build_region(const SceneSurface* surface, const ApproxPoint* specials, TrimRegion* region,
                       LoopVertexPool** vertices, LoopVertexPool** links, TrimLoop** trims,
                       std::uint32_t* trim_count, TrimLoop** special_loops, std::uint32_t* special_count,
                       LoopVertex** points, std::uint32_t* point_count, int lenient) {
  LoopScan scan{};
  geozt_vararray_init(&scan.loops, sizeof(LoopEntry));
  scan.accepted = true;
  scan.points = static_cast<std::uint32_t>(surface->specpoints);
  scan_polylines(&scan, region->curves, region->curve_count, true);
  scan.region_loops = scan.loops.num;
  if (scan.accepted) scan_polylines(&scan, region->extra_curves, region->extra_count, false);
  region->loop_count = scan.loops.num;
  reject_degenerate_loops(&scan, lenient);
  if (scan.accepted && scan.trims == 0) {
    warn(31, "no outer trimming loop");
    scan.accepted = false;
  }

  // One request covers the loops and the special points. With 4 region points, 3 extra curve
  // points and 2 special points it asks for 9 vertices: the loops fill 0 to 6 and the special
  // points 7 and 8.
  LoopVertex* next = scan.points != 0 ? gapte_alloc_loop_vertices(vertices, links, scan.points) : nullptr;
  *trims = scan.trims != 0 ? static_cast<TrimLoop*>(zt_mem_int_allocate("", 0, scan.trims * sizeof(TrimLoop)))
                           : nullptr;
  *special_loops = scan.specials != 0
                       ? static_cast<TrimLoop*>(zt_mem_int_allocate("", 0, scan.specials * sizeof(TrimLoop)))
                       : nullptr;
  *trim_count = scan.trims;
  *special_count = scan.specials;
  if (scan.accepted) {
    std::uint32_t t = 0, s = 0;
    for (std::uint32_t i = 0; i < scan.loops.num; ++i) {
      const LoopEntry& e = *entry_at(scan, i);
      if (e.kind == kSpecial) next = gapte_build_loop(e.first, &(*special_loops)[s++], next, LV_SPECIAL_CURVE, e.polylines);
      else next = gapte_build_loop(e.first, &(*trims)[t++], next, e.kind == kTrim ? LV_TRIM : LV_HOLE, e.polylines);
    }
    *points = next;
    *point_count = static_cast<std::uint32_t>(surface->specpoints);
    build_special_points(surface, specials, next);
  }
  geozt_vararray_free(&scan.loops);
  // Has to follow the building, because loop entries point into the extra curves.
  release_extra_curves(region);
  return scan.accepted ? 1 : 0;
}

void gapte_free_region_work(LoopVertexPool** vertices, LoopVertexPool** links, TrimLoop* trims,
                            TrimLoop* specials, LoopVertex*** grid_vertices, std::int32_t** parity,
                            ChunkList** triangles) {
  gapte_free_pool(links);
  gapte_free_pool(vertices);
  geote_chunk_list_free(triangles);
  gapte_free_matrix(grid_vertices);
  gapte_free_matrix(parity);
  free_array(trims);
  free_array(specials);
}
