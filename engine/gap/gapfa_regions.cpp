// Face triangulation by trimmed regions: the face's polyline list is cut
// into regions (an outer trimming loop with the holes and special curves
// that follow it), each region is triangulated by the driver of the face's
// style, culled in rapid mode and cleaned, and the surviving regions are
// written as the face's boxes. A region that fails is dropped; the face
// fails only when nothing survives.
#include <cmath>
#include <cstring>

#include "gap/gapcu.h"
#include "gap/gapdi.h"
#include "gap/gapfa.h"
#include "gap/gapzt.h"
#include "gap/geoev.h"
#include "gap/geost.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/par.h"
#include "scene/scngeom.h"

namespace {

// The face's polyline entries and their count.
struct FacePolylines {
  CurveApprox* entries;
  std::uint32_t count;
};

// A context without polylines yields an empty list, so the walk below adds no region and still
// returns 1; callers therefore have to check the region count as well as the result.
FacePolylines face_polylines(const ObjectApproxContext* context, int face_index) {
  if (context->polylines == nullptr) return {nullptr, 0};
  return {context->polylines[face_index], context->polyline_counts[face_index]};
}

// The list must not be empty, because num is unsigned and num - 1 would wrap. The region's storage
// is freed while its slot still counts as part of the list.
void drop_last_region(VarArray* regions) {
  TrimRegion* region = geozt_vararray_at<TrimRegion>(regions, regions->num - 1);
  gapfa_free_region(region);
  --regions->num;
}

void report_triangles(std::uint32_t triangles) {
  zt_debug("triangulated face with %u triangle%s", triangles, triangles == 1 ? "" : "s");
}

}  // namespace

// A region closes at j when j is the last entry or when the next entry has kind 0 and new_loop
// set. With new_loop 1, 0, 1 on three entries of kind 0, regions end at j = 1 and j = 2. The bound
// is tested first so that entries[j + 1] is never read past the end.
int gapfa_region_ends_at(std::uint32_t count, const CurveApprox* entries, std::uint32_t j) {
  if (j + 1 >= count) return 1;
  return entries[j + 1].kind == 0 && entries[j + 1].new_loop != 0 ? 1 : 0;
}

// The region borrows its curves: it points into the face's polyline array, which must stay in
// place for as long as the region uses it. The slot is looked up after the reserve, so the pointer
// refers to the list's current storage.
TrimRegion* gapfa_add_region(std::uint32_t count, CurveApprox* first, VarArray* regions) {
  geozt_vararray_reserve(regions, 1);
  TrimRegion* region = geozt_vararray_at<TrimRegion>(regions, regions->num++);
  // Zeroing matters beyond tidiness: triangle_count starts at 0, and a patch_mesh of 0 marks a
  // region that has no displaced mesh.
  std::memset(static_cast<void*>(region), 0, sizeof(TrimRegion));
  region->curve_count = count;
  region->curves = first;
  return region;
}

int gapfa_triangulate_region(const ztFace* face, const SceneSurface* surface, const double* scalars, CellGrid* grid,
                             ObjectApproxContext* context, TrimRegion* region, const ApproxRecord* approx) {
  int result;
  // Style 1 takes the grid driver and style 3 the Delaunay driver, the only one that is also
  // handed the approximation; any other value falls through to the cell tree driver.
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

// Cuts the polyline list into consecutive regions, triangulates each and lets `finish` decide
// whether it stays. The result is 0 only on an abort; failed or rejected regions merely leave the
// list, so a result of 1 does not promise that any region survived.
int gapfa_walk_regions(const ztFace* face, int face_index, CellGrid* grid, ObjectApproxContext* context,
                       VarArray* regions, const SceneSurface* surface, const double* scalars,
                       const ApproxRecord* approx, RegionFinish finish, void* data) {
  const FacePolylines list = face_polylines(context, face_index);
  std::uint32_t start = 0;
  for (std::uint32_t j = 0; j < list.count; ++j) {
    if (!gapfa_region_ends_at(list.count, list.entries, j)) continue;
    // On an abort the regions finished so far stay in the list, and their release is left to the
    // caller.
    if (zt_par_aborted()) return 0;
    // The region covers entries start to j inclusive: with start = 2 and j = 4 it takes 3 curves
    // from entry 2, and the next region starts at 5.
    TrimRegion* region = gapfa_add_region(j + 1 - start, list.entries + start, regions);
    // Advanced before the driver runs, so that a failed region's curves are not carried into the
    // next one.
    start = j + 1;
    // A driver that fails has released the region's storage itself.
    if (!gapfa_triangulate_region(face, surface, scalars, grid, context, region, approx)) {
      // Only the count goes down here; drop_last_region would free the same storage a second time.
      --regions->num;
      continue;
    }
    // The links pool is released for kept and rejected regions alike, but only after `finish`,
    // which may still work on the complete region.
    const int kept = finish(region, data);
    gapte_free_pool(&region->links);
    if (!kept) drop_last_region(regions);
  }
  return 1;
}

// gapfa_walk_regions with a callable `finish(region)`.
template <typename Finish>
static int walk_regions(const ztFace* face, int face_index, CellGrid* grid, ObjectApproxContext* context,
                        VarArray* regions, const SceneSurface* surface, const double* scalars,
                        const ApproxRecord* approx, Finish finish) {
  // The lambda captures nothing and so converts to a plain function pointer; the callable travels
  // through `data`. Passing the address of the local `finish` works because the walk calls it
  // before returning and does not keep it.
  return gapfa_walk_regions(
      face, face_index, grid, context, regions, surface, scalars, approx,
      [](TrimRegion* region, void* data) { return (*static_cast<Finish*>(data))(region); }, &finish);
}

int gapfa_triangulate_face(VarArray* results, const ztFace* face, int face_index, CellGrid* grid,
                           ObjectApproxContext* context, VarArray* regions, const SceneSurface* surface,
                           const double* scalars, const ApproxRecord* approx, const ObjectRequirements* requirements) {
  const bool strips = gapzt_context()->options.strips != 0;
  const int result =
      walk_regions(face, face_index, grid, context, regions, surface, scalars, approx, [&](TrimRegion* region) {
        gapfa_cull_region_in_rapid_mode(region, context);
        if (!strips) gapfa_merge_coincident_vertices(face, region);
        // Counted last, so that the numbers describe the mesh after culling and merging.
        gapfa_count_region(region);
        return 1;
      });
  // Catches both an abort and a face whose regions all failed, before anything is written to the
  // results.
  if (regions->num == 0 || result != 1) return 0;
  std::uint32_t triangles = 0;
  gapfa_write_region_boxes(results, face, requirements, context, &triangles, regions);
  if (triangles < 1) return 0;
  report_triangles(triangles);
  return 1;
}

// Shared road of both displaced variants; `displace(region)` refines one
// region into the patch list. Each region records its own mesh, so a region
// without triangles or whose refinement appended nothing keeps its own
// triangles, and a failed region is dropped with its mesh alone. The face
// road finishes each new mesh; the uv patch road (`level` > 0) does not.
template <typename Displace>
static int displaced_road(VarArray* results, const ztFace* face, int face_index, CellGrid* grid,
                          ObjectApproxContext* context, VarArray* regions, const SceneSurface* surface,
                          const double* scalars, const ApproxRecord* approx, const ObjectRequirements* requirements,
                          VarArray* patches, DisplaceOutput* output, int level, Displace displace) {
  // The whole-face caller passes level 0, while the patch caller passes at least 1, so the level
  // alone tells the two roads apart.
  const bool patch_road = level > 0;
  const int walked =
      walk_regions(face, face_index, grid, context, regions, surface, scalars, approx, [&](TrimRegion* region) {
        // The count has to come first: the region was zeroed when added, and the next test reads
        // triangle_count.
        gapfa_count_region(region);
        if (region->triangle_count == 0) return 1;
        const std::uint32_t before = patches->num;
        if (displace(region) != 1) {
          // Undoes a partial refinement. If the list held 2 meshes and the failed call left 4,
          // meshes 2 and 3 are freed and the count returns to 2, leaving earlier regions' meshes
          // untouched. Returning 0 then makes the walk drop the region.
          for (std::uint32_t m = before; m < patches->num; ++m)
            gapdi_free_patch_mesh(geozt_vararray_at<DisplacePatchMesh>(patches, m));
          patches->num = before;
          return 0;
        }
        if (patches->num > before) {
          // Stored as index plus one, so that 0 can mean no mesh: with 3 meshes in the list, the
          // region refers to the one at index 2.
          region->patch_mesh = patches->num;
          if (!patch_road) gapdi_finish_patch(patches, face);
        } else {
          gapfa_merge_coincident_vertices(face, region);
          // Merging may change the mesh, so the count taken before the refinement is renewed.
          gapfa_count_region(region);
        }
        return 1;
      });
  if (regions->num == 0 || walked != 1) return 0;
  // Runs before the boxes are written, so that those are built from the displaced regions.
  gapfa_write_displaced_regions(patches, output, regions, face, patch_road ? 1 : 0, patch_road ? level : 0, 0,
                                context);
  std::uint32_t triangles = 0;
  gapfa_write_region_boxes(results, face, requirements, context, &triangles, regions);
  if (triangles < 1) {
    // An empty result is only a debug message for a uv patch, but a warning for a whole face.
    if (patch_road)
      zt_debug("no triangles created when approximating face");
    else
      zt_nwarning(72, "no triangles created when approximating face");
    return 0;
  }
  report_triangles(triangles);
  return 1;
}

// Releases what a displaced road made: the patch list, the texture slots
// and the output's pools. The regions' adopted chunk records point into
// those pools and are released with the regions, without their data.
static void end_displaced_road(VarArray** patches, DisplaceSubdivision* record, DisplaceOutput* output) {
  // Must follow the writing of the boxes, since the regions may still point into the output's
  // pools until then. Both callers run it whether the road succeeded or failed.
  gapdi_free_patch_meshes(patches);
  gapfa_free_displace_surface(record);
  geozt_pool_free(&output->points);
  geozt_pool_free(&output->vertices);
}

int gapfa_triangulate_displaced_face(VarArray* results, const ztFace* face, int face_index, CellGrid* grid,
                                     ObjectApproxContext* context, VarArray* regions, const SceneSurface* surface,
                                     const double* scalars, const ApproxRecord* approx,
                                     const ApproxRecord* displacement, const ObjectRequirements* requirements,
                                     DisplaceOutput* output) {
  VarArray* patches = nullptr;
  gapdi_new_patch_meshes(&patches);
  DisplaceSubdivision record;
  gapfa_init_displace_surface(&record, displacement, surface, scalars, face, context);
  const int result = displaced_road(
      results, face, face_index, grid, context, regions, surface, scalars, approx, requirements, patches, output, 0,
      [&](TrimRegion* region) {
        // One record serves all regions of the face; only its region pointer changes between
        // calls.
        record.region = region;
        return gapdi_displace_patch(&record, patches, output, face->material);
      });
  end_displaced_road(&patches, &record, output);
  return result;
}

int gapfa_triangulate_displaced_patch(VarArray* results, const ztFace* face, int face_index, CellGrid* grid,
                                      ObjectApproxContext* context, VarArray* regions, const SceneSurface* surface,
                                      const double* scalars, const ApproxRecord* approx,
                                      const ApproxRecord* displacement, const ObjectRequirements* requirements,
                                      DisplaceOutput* output, int level, float bound) {
  VarArray* patches = nullptr;
  gapdi_new_fine_patch_meshes(&patches, output);
  DisplaceSubdivision record;
  gapfa_init_displace_surface(&record, displacement, surface, scalars, face, context);
  const double extent = gapfa_displaced_extent(context->object, bound);
  // Clamped to at least 1, which keeps the division below defined and displaced_road on its patch
  // road. An extent of 24 at level 4 is passed on as 6; the refinement still receives the
  // unclamped level.
  const int per_level = level > 0 ? level : 1;
  const int result = displaced_road(
      results, face, face_index, grid, context, regions, surface, scalars, approx, requirements, patches, output,
      per_level,
      [&](TrimRegion* region) {
        record.region = region;
        return gapdi_displace_fine_surface(&record, patches, output, extent / per_level, level);
      });
  end_displaced_road(&patches, &record, output);
  return result;
}

void gapfa_init_displace_surface(DisplaceSubdivision* record, const ApproxRecord* displacement,
                                 const SceneSurface* surface, const double* scalars, const ztFace* face,
                                 ObjectApproxContext* context) {
  // Also leaves textures null, which gapfa_free_displace_surface relies on for a face with a
  // single surface.
  std::memset(static_cast<void*>(record), 0, sizeof(DisplaceSubdivision));
  record->mode = 2;
  // The approximation is copied, whereas the view, surface, face and context are kept as pointers
  // and must outlive the record.
  record->approx = *displacement;
  record->view = &context->view;
  record->surface = surface;
  const SurfaceEvalRecord eval = geoev_scene_surface_record(surface, scalars);
  for (int k = 0; k < eval.dimension; ++k) record->coords[k] = eval.coords[k];
  record->params[0] = eval.params[0];
  record->params[1] = eval.params[1];
  record->face = face;
  // The face's first surface is its geometry and the rest are textures: with 3 surfaces, 2 slots
  // are allocated, and slot 0 holds first_surface + 1.
  if (face->surfaces > 1) {
    record->textures = static_cast<const SceneSurface**>(
        zt_mem_int_allocate("", 0, sizeof(SceneSurface*) * std::size_t(face->surfaces - 1)));
    for (int i = 1; i < face->surfaces; ++i) {
      const double* texture_scalars;
      gapzt_surface_source(context, face->first_surface + i, &record->textures[i - 1], &texture_scalars);
    }
  }
  record->context = context;
}

void gapfa_free_displace_surface(DisplaceSubdivision* record) {
  // Releases the slot array only, not the surfaces it points to. Resetting the pointer makes a
  // repeated call harmless.
  if (record->textures != nullptr) zt_mem_int_release("", 0, record->textures);
  record->textures = nullptr;
}

// Sums the squared sides of the object's box after widening it by the bound. For a box from (0, 0,
// 0) to (3, 4, 0) and a bound of 2, the sides become 7, 8 and 4, giving 49 + 64 + 16 = 129.
double gapfa_displaced_extent(const SceneObject* object, float bound) {
  const float* lo = object->bbox_min;
  const float* hi = object->bbox_max;
  double diagonal = 0;
  for (int c = 0; c < 3; ++c) diagonal += double(hi[c] - lo[c]) * (hi[c] - lo[c]);
  // The widening never exceeds the box's own diagonal: for that box of diagonal 5, a bound of 100
  // counts as 5.
  const double d = std::fmin(double(bound), std::sqrt(diagonal));
  double extent = 0;
  for (int c = 0; c < 3; ++c) {
    const double lower = d > 1.0 ? lo[c] - d : lo[c];
    const double upper = hi[c] + d;
    extent += (upper - lower) * (upper - lower);
  }
  return extent;
}
