// Face triangulation by trimmed regions: the face's polyline list is cut
// into regions (an outer trimming loop with the holes and special curves
// that follow it), each region is triangulated by the driver of the face's
// style, culled in rapid mode and cleaned, and the surviving regions are
// written as the face's boxes. A region that fails is dropped; the face
// fails only when nothing survives.
#include <cmath>
#include <cstring>

#include "gap/gapcu.h"
#include "gap/gapfa.h"
#include "gap/gapzt.h"
#include "gap/geost.h"
#include "runtime/msg.h"
#include "runtime/par.h"
#include "scene/scngeom.h"

namespace {

// The face's polyline entries and their count.
struct FacePolylines {
  CurveApprox* entries;
  std::uint32_t count;
};

FacePolylines face_polylines(const ObjectApproxContext* context, int face_index) {
  if (context->polylines == nullptr) return {nullptr, 0};
  return {context->polylines[face_index], context->polyline_counts[face_index]};
}

void drop_last_region(VarArray* regions) {
  TrimRegion* region = geozt_vararray_at<TrimRegion>(regions, regions->num - 1);
  gapfa_free_region(region);
  --regions->num;
}

void report_triangles(std::uint32_t triangles) {
  zt_debug("triangulated face with %u triangle%s", triangles, triangles == 1 ? "" : "s");
}

}  // namespace

int gapfa_region_ends_at(std::uint32_t count, const CurveApprox* entries, std::uint32_t j) {
  if (j + 1 >= count) return 1;
  return entries[j + 1].kind == 0 && entries[j + 1].new_loop != 0 ? 1 : 0;
}

TrimRegion* gapfa_add_region(std::uint32_t count, CurveApprox* first, VarArray* regions) {
  geozt_vararray_reserve(regions, 1);
  TrimRegion* region = geozt_vararray_at<TrimRegion>(regions, regions->num++);
  std::memset(static_cast<void*>(region), 0, sizeof(TrimRegion));
  region->curve_count = count;
  region->curves = first;
  return region;
}

int gapfa_triangulate_region(const ztFace* face, const SceneSurface* surface, const double* scalars, CellGrid* grid,
                             ObjectApproxContext* context, TrimRegion* region, const ApproxRecord* approx) {
  int result;
  switch (approx->style) {
    case 1:
      result = gapte_triangulate_grid_region(face, surface, scalars, grid, context, region);
      break;
    case 3:
      result = gapte_triangulate_delaunay_region(face, approx, surface, scalars, grid, context, region);
      break;
    default:
      result = gapte_triangulate_tree_region(face, surface, scalars, grid, context, region);
      break;
  }
  return result != 0 ? 1 : 0;
}

int gapfa_triangulate_face(VarArray* results, const ztFace* face, int face_index, CellGrid* grid,
                           ObjectApproxContext* context, VarArray* regions, const SceneSurface* surface,
                           const double* scalars, const ApproxRecord* approx, const ObjectRequirements* requirements) {
  const bool strips = gapzt_context()->options.strips != 0;
  const FacePolylines list = face_polylines(context, face_index);
  int result = 1;
  std::uint32_t start = 0;
  for (std::uint32_t j = 0; j < list.count; ++j) {
    if (!gapfa_region_ends_at(list.count, list.entries, j)) continue;
    if (zt_par_aborted()) {
      result = 0;
      break;
    }
    TrimRegion* region = gapfa_add_region(j + 1 - start, list.entries + start, regions);
    start = j + 1;
    if (!gapfa_triangulate_region(face, surface, scalars, grid, context, region, approx)) {
      drop_last_region(regions);
      continue;
    }
    gapfa_cull_region_in_rapid_mode(region, context);
    if (!strips) gapfa_merge_coincident_vertices(face, region);
    gapfa_count_region(region);
    gapte_free_pool(&region->links);
  }
  if (regions->num == 0) return 0;
  if (result != 1) return result;
  std::uint32_t triangles = 0;
  gapfa_write_region_boxes(results, face, requirements, context, &triangles, regions);
  if (triangles < 1) return 0;
  report_triangles(triangles);
  return 1;
}

double gapfa_displaced_extent(const SceneObject* object, float bound) {
  const float* lo = object->bbox_min;
  const float* hi = object->bbox_max;
  double diagonal = 0;
  for (int c = 0; c < 3; ++c) diagonal += double(hi[c] - lo[c]) * (hi[c] - lo[c]);
  const double d = std::fmin(double(bound), std::sqrt(diagonal));
  double extent = 0;
  for (int c = 0; c < 3; ++c) {
    const double lower = d > 1.0 ? lo[c] - d : lo[c];
    const double upper = hi[c] + d;
    extent += (upper - lower) * (upper - lower);
  }
  return extent;
}
