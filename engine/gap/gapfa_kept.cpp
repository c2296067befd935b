// Faces of displaced merge groups: their regions are triangulated and
// displaced but kept instead of written, and each face's trimming
// polylines are replaced by the loops its regions finally have (displaced
// positions included), so that adjacency detection and the merge of
// finished meshes work on what will be written. Afterwards the kept
// regions are written as boxes and everything kept is released.
//
// The loop copies of a face are laid out by loops, not by polyline
// entries: a region's loops follow the loops of the regions before it, so
// the copies hold exactly the face's loop count and a region's polylines
// are found by the running sum of the loop counts.
#include <algorithm>

#include "gap/gapad.h"
#include "gap/gapcu.h"
#include "gap/gapdi.h"
#include "gap/gapfa.h"
#include "gap/gapis.h"
#include "gap/gapzt.h"
#include "gap/geost.h"
#include "runtime/mem.h"
#include "runtime/par.h"
#include "runtime/threadstate.h"
#include "scene/zt_phen.h"

namespace {

// What the kept road of one face carries from region to region.
struct KeptFace {
  const ztFace* face;
  CurveApprox* copies;        // the face's loop copies
  std::uint32_t capacity;     // their entries
  std::uint32_t* loop_count;  // loops copied so far
  DisplaceOutput* output;     // shader 0: not displaced
  DisplaceSubdivision record;
  VarArray* patches;
};

// The region's own refined mesh, or null.
const DisplacePatchMesh* own_mesh(const TrimRegion* region, const VarArray* patches) {
  if (patches == nullptr || region->patch_mesh == 0 || region->patch_mesh > patches->num) return nullptr;
  return geozt_vararray_at<DisplacePatchMesh>(patches, region->patch_mesh - 1);
}

// Calls `visit(vertex)` for every vertex of the region and of its own
// refined mesh.
template <typename Visit>
void each_region_vertex(const TrimRegion* region, const VarArray* patches, Visit visit) {
  for (LoopVertexPool* pool = region->vertices; pool != nullptr; pool = pool->next) {
    auto* records = static_cast<LoopVertex*>(pool->records);
    for (std::uint32_t i = 0; i < pool->used; ++i) visit(records[i]);
  }
  const DisplacePatchMesh* mesh = own_mesh(region, patches);
  if (mesh == nullptr) return;
  const std::uint32_t n = geozt_pool_count(&mesh->vertices);
  for (std::uint32_t i = 0; i < n; ++i) {
    LoopVertex* v = static_cast<const DisplaceMeshVertex*>(geozt_pool_element(&mesh->vertices, i))->vertex;
    if (v != nullptr) visit(*v);
  }
}

// The region keeps its positions and nothing of its displacement records:
// those of its own vertices are released, those of its mesh's new vertices
// go with the output's point pool.
void drop_displacement_records(TrimRegion* region, KeptFace* k) {
  each_region_vertex(region, k->patches, [](LoopVertex& v) { v.displaced = nullptr; });
  geozt_pool_free(&k->output->points);
  geozt_pool_init(&k->output->points, kDisplaceBlock, sizeof(DisplacedPoint));
  gapte_free_pool(&region->displaced);
}

// A region the displacement did not refine is cleaned as on the face
// roads: its coincident outer-loop vertices merged (on their undisplaced
// points), so that a collapsed surface edge leaves no triangles without a
// normal.
void clean_region(const KeptFace* k, TrimRegion* region) {
  gapfa_merge_coincident_vertices(k->face, region);
  gapfa_count_region(region);
}

// Displaces a region with triangles. Result 0 when the displacement fails:
// the region is dropped with the meshes it made.
int displace_region(TrimRegion* region, KeptFace* k) {
  int result = 1;
  if (region->triangle_count != 0) {
    const std::uint32_t before = k->patches->num;
    k->record.region = region;
    result = gapdi_displace_patch(&k->record, k->patches, k->output, k->face->material) == 1 ? 1 : 0;
    if (result == 0) {
      for (std::uint32_t m = before; m < k->patches->num; ++m)
        gapdi_free_patch_mesh(geozt_vararray_at<DisplacePatchMesh>(k->patches, m));
      k->patches->num = before;
    } else {
      if (k->patches->num > before)
        region->patch_mesh = k->patches->num;
      else
        clean_region(k, region);
      gapfa_copy_displaced_positions(&k->record, k->patches);
    }
  }
  drop_displacement_records(region, k);
  return result;
}

// The region's loops into the face's copies after the loops copied so far:
// traced along its own refined mesh when it has one, else its own loops.
void copy_region_loops(TrimRegion* region, KeptFace* k) {
  const std::uint32_t at = *k->loop_count;
  const std::uint32_t n = std::min(region->loop_count, k->capacity - at);
  region->loop_count = n;
  if (n == 0) return;
  CurveApprox* out = k->copies + at;
  if (own_mesh(region, k->patches) != nullptr) {
    // The tracer reads the last mesh of the list it is given: the list
    // up to the region's own.
    VarArray upto = *k->patches;
    upto.num = region->patch_mesh;
    k->record.region = region;
    gapfa_boundary_polylines(&k->record, &upto, out);
    for (std::uint32_t i = 0; i < n; ++i) {
      out[i].kind = i == 0 ? 0 : 1;
      out[i].new_loop = 1;
    }
  } else {
    gapfa_loop_polylines(region, out);
  }
  *k->loop_count = at + n;
}

int finish_kept_region(TrimRegion* region, void* data) {
  auto* k = static_cast<KeptFace*>(data);
  gapfa_count_region(region);
  if (k->output->shader == 0)
    clean_region(k, region);
  else if (!displace_region(region, k))
    return 0;
  copy_region_loops(region, k);
  return 1;
}

CurveApprox* new_loop_copies(std::uint32_t entries) {
  if (entries == 0) return nullptr;
  auto* copies = static_cast<CurveApprox*>(zt_mem_int_allocate("", 0, sizeof(CurveApprox) * entries));
  for (std::uint32_t k = 0; k < entries; ++k) {
    copies[k] = {0, 0, {}};
    geozt_vararray_init(&copies[k].points, sizeof(ApproxPoint));
  }
  return copies;
}

// Points every kept region of the face at its loops in the copies.
void point_regions_at_copies(VarArray* regions, CurveApprox* copies) {
  std::uint32_t at = 0;
  for (std::uint32_t r = 0; r < regions->num; ++r) {
    TrimRegion* region = geozt_vararray_at<TrimRegion>(regions, r);
    region->curves = copies != nullptr ? copies + at : nullptr;
    region->curve_count = region->loop_count;
    at += region->loop_count;
  }
}

// Releases the face's displaced-vertex pool and extra storage.
void release_face_storage(const ObjectApproxContext* context, std::uint32_t f) {
  BlockPool** pool = gapfa_kept_pool(context, f);
  if (*pool != nullptr) {
    geozt_pool_free(*pool);
    zt_mem_int_release("", 0, *pool);
    *pool = nullptr;
  }
  void** extra = gapfa_kept_extra(context, f);
  if (*extra != nullptr) zt_mem_int_release("", 0, *extra);
  *extra = nullptr;
}

void release_grid(const ObjectApproxContext* context, std::uint32_t f, CellGrid* grid) {
  const SceneSurface* surface;
  const double* scalars;
  gapzt_surface_source(context, context->faces[f].first_surface, &surface, &scalars);
  gapfa_release_face_grid(grid, static_cast<std::uint32_t>(surface->u_params), nullptr, 1);
}

// The grid the loop preparation left for face f, or null to approximate
// the surface afresh: none kept, or one left empty by a failed
// approximation (released here).
CellGrid* prepared_grid(const ObjectApproxContext* context, VarArray* patches, std::uint32_t f) {
  if (patches == nullptr || f >= patches->num) return nullptr;
  CellGrid* grid = geozt_vararray_at<CellGrid>(patches, f);
  if (grid->u_lines.num != 0 && grid->v_lines.num != 0) return grid;
  release_grid(context, f, grid);
  return nullptr;
}

}  // namespace

void gapfa_release_patch_grids(const ObjectApproxContext* context, VarArray* patches, std::uint32_t from) {
  for (std::uint32_t f = from; f < patches->num; ++f) release_grid(context, f, geozt_vararray_at<CellGrid>(patches, f));
}

void** gapfa_kept_extra(const ObjectApproxContext* context, std::uint32_t face) {
  return static_cast<void**>(context->merge_work[1]) + face;
}

BlockPool** gapfa_kept_pool(const ObjectApproxContext* context, std::uint32_t face) {
  return static_cast<BlockPool**>(context->merge_work[2]) + face;
}

void gapfa_copy_displaced_positions(const DisplaceSubdivision* record, const VarArray* patches) {
  each_region_vertex(record->region, patches, [](LoopVertex& v) {
    if (v.displaced == nullptr) return;
    v.x = v.displaced->x;
    v.y = v.displaced->y;
    v.z = v.displaced->z;
    v.flags |= LV_XYZ_VALID;
  });
}

int gapfa_triangulate_face_kept(const ztFace* face, int face_index, CellGrid* grid, ObjectApproxContext* context,
                                VarArray* regions, const SceneSurface* surface, const double* scalars,
                                const ApproxRecord* approx, const ApproxRecord* displacement,
                                CurveApprox** loop_copies, DisplaceOutput* output, std::uint32_t* loop_counts) {
  const auto f = static_cast<std::uint32_t>(face_index);
  KeptFace k{face, loop_copies[f], context->polyline_counts[f], &loop_counts[f], output, {}, nullptr};
  const bool displaced = output->shader != 0;
  if (displaced) {
    gapdi_new_fine_patch_meshes(&k.patches, output);
    gapfa_init_displace_surface(&k.record, displacement, surface, scalars, face, context);
  }
  const int walked = gapfa_walk_regions(face, face_index, grid, context, regions, surface, scalars, approx,
                                        finish_kept_region, &k);
  const int result = walked == 1 && regions->num != 0 ? 1 : 0;
  if (displaced) {
    if (result == 1) gapfa_write_displaced_regions(k.patches, output, regions, face, 0, 0, 1, context);
    gapdi_free_patch_meshes(&k.patches);
    gapfa_free_displace_surface(&k.record);
    geozt_pool_free(&output->points);
  }
  *gapad_face_regions(context, f) = *regions;
  geozt_vararray_init(regions, sizeof(TrimRegion));
  BlockPool* pool = nullptr;
  if (displaced) {
    pool = static_cast<BlockPool*>(zt_mem_int_allocate("", 0, sizeof(BlockPool)));
    *pool = output->vertices;
    output->vertices = {};
  }
  *gapfa_kept_pool(context, f) = pool;
  *gapfa_kept_extra(context, f) = nullptr;
  return result;
}

void gapfa_approximate_object_kept(ObjectApproxContext* context, VarArray* patches, TessStatistics* stats) {
  ModuleScope scope(MOD_GAPFA);
  const std::uint32_t faces = gapzt_object_items(context);
  if (stats != nullptr) stats->freeform_surfaces += static_cast<std::uint32_t>(context->object->faces.surfaces);
  ObjectRequirements requirements;
  gapfa_object_requirements(context, &requirements);
  auto* loop_counts = static_cast<std::uint32_t*>(zt_mem_int_allocate("", 0, sizeof(std::uint32_t) * (faces + 1)));
  auto* copies = static_cast<CurveApprox**>(zt_mem_int_allocate("", 0, sizeof(CurveApprox*) * (faces + 1)));
  for (std::uint32_t f = 0; f < faces; ++f) {
    copies[f] = new_loop_copies(context->polyline_counts[f]);
    *gapfa_kept_pool(context, f) = nullptr;
    *gapfa_kept_extra(context, f) = nullptr;
  }
  std::uint32_t f = 0;
  for (; f < faces && !zt_par_aborted(); ++f)
    ApproximateFace(static_cast<int>(f), prepared_grid(context, patches, f), context, &requirements, copies, 1,
                    loop_counts, nullptr);
  if (patches != nullptr) gapfa_release_patch_grids(context, patches, f);
  for (std::uint32_t g = 0; g < faces; ++g) point_regions_at_copies(gapad_face_regions(context, g), copies[g]);
  gapcu_free_face_polylines(faces, context->polyline_counts, context->polylines);
  for (std::uint32_t g = 0; g < faces; ++g) {
    context->polyline_counts[g] = loop_counts[g];
    context->polylines[g] = copies[g];
  }
  zt_mem_int_release("", 0, copies);
  zt_mem_int_release("", 0, loop_counts);
}

void gapfa_write_kept_faces(ObjectApproxContext* context, VarArray* results) {
  ModuleScope scope(MOD_GAPFA);
  ObjectRequirements requirements;
  gapfa_object_requirements(context, &requirements);
  const std::uint32_t faces = gapzt_object_items(context);
  bool aborted = false;
  for (std::uint32_t f = 0; f < faces; ++f) {
    VarArray* regions = gapad_face_regions(context, f);
    aborted = aborted || results == nullptr || zt_par_aborted();
    if (!aborted) {
      std::uint32_t triangles = 0;
      gapfa_write_region_boxes(results, &context->faces[f], &requirements, context, &triangles, regions);
    }
    // Released whatever the face's displacement flag says: a pool is only
    // kept for a displaced face, and one kept is never lost.
    release_face_storage(context, f);
    gapfa_free_regions(regions);
  }
}
