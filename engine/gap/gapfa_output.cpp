// Output of a face's triangulated regions: the vertex layout is completed
// for what the materials require, the vertices on discontinuity lines are
// given their extra normals, the many-parameter bilinear textures are
// evaluated and the triangles that straddle their seams marked, and each
// region becomes one surface box.
#include <cmath>
#include <cstring>

#include "gap/gapfa.h"
#include "gap/gapzt.h"
#include "gap/gapzt_boxwork.h"
#include "gap/geoev.h"
#include "runtime/mem.h"
#include "scene/scngeom.h"
#include "scene/zt_phen.h"

namespace {

// The test against this is strict, so sharpness 250 still keeps the normal and only 251 to 255
// drop it.
constexpr int kFacetedSharpness = 250;

template <typename T>
T* allocate(std::size_t count) {
  // A count of 0 still yields one zeroed element, so callers get storage for an empty region too.
  // The zero fill matters: seam marks count as unset while they are 0.
  auto* p = static_cast<T*>(zt_mem_int_allocate("", 0, sizeof(T) * (count > 0 ? count : 1)));
  std::memset(p, 0, sizeof(T) * (count > 0 ? count : 1));
  return p;
}

void release(void* p) {
  if (p != nullptr) zt_mem_int_release("", 0, p);
}

// The face's layout with the required derivative slots inserted after the
// motion vectors (or after the normal), and without its normal for a
// faceted approximation.
BoxVertexContent region_layout(const ztFace* face, const ObjectRequirements* requirements, std::uint8_t sharpness) {
  // This works on a copy, so the face's own layout stays as it was. An offset of 0 means the slot
  // is absent, which is why only nonzero offsets are moved below. With the normal at 1, no motion,
  // texture at 2 and both derivatives required, the first derivatives go to 2, the second to 4,
  // and texture moves by 5 to 7.
  BoxVertexContent l = face->layout;
  const int s = l.motion_offset != 0 ? l.motion_offset + l.motion_count : l.normal_offset + 1;
  int shift = 0;
  if (requirements->derivative1 != 0 && l.deriv_offset == 0) {
    l.line_size += 2;
    l.deriv_offset = static_cast<std::uint8_t>(s);
    shift = 2;
  }
  if (requirements->derivative2 != 0 && l.deriv2_offset == 0) {
    l.line_size += 3;
    l.deriv2_offset = static_cast<std::uint8_t>(s + shift);
    shift += 3;
  }
  if (shift != 0)
    for (std::uint8_t* slot : {&l.texture_offset, &l.bump_offset, &l.user_offset})
      if (*slot != 0) *slot = static_cast<std::uint8_t>(*slot + shift);
  // Removing the normal comes after the insertion so that the new derivative slots close up as
  // well. A normal at offset 1 becomes 0 and so reads as absent, which makes the box writer skip
  // the normal numbering.
  if (sharpness > kFacetedSharpness && l.normal_offset != 0) {
    l.line_size -= 1;
    for (std::uint8_t* slot : {&l.normal_offset, &l.deriv_offset, &l.deriv2_offset, &l.motion_offset, &l.texture_offset,
                               &l.bump_offset, &l.user_offset})
      if (*slot != 0) --*slot;
  }
  return l;
}

bool many_parameter_bilinear(const SceneSurface* s) {
  return (s->type == 2 || s->type == 5) && s->u_degree == 1 && s->v_degree == 1 && (s->u_params > 2 || s->v_params > 2);
}

// Evaluates texture surface `i` into a new texture point array of the
// region. Result: the array.
double* texture_points(const ztFace* face, const ObjectApproxContext* context, TrimRegion* region, int i) {
  const SceneSurface* texture;
  const double* scalars;
  gapzt_surface_source(context, face->first_surface + i, &texture, &scalars);
  if (region->texture_points == nullptr) {
    region->texture_points = allocate<VarArray>(1);
    geozt_vararray_init(region->texture_points, sizeof(double*));
  }
  // The extra normal count enters the size, so the normals must be numbered before this runs. Only
  // the entries at vertex indices are filled here; the others stay zero.
  const std::size_t entries = region->used_vertex_count + region->extra_normal_count;
  double* points = allocate<double>(3 * entries);
  geozt_vararray_reserve(region->texture_points, 1);
  // The region owns the array from here on, and callers only read through the returned pointer.
  // Arrays are appended only for surfaces that qualify, so a position in this list is not the
  // surface number.
  static_cast<double**>(region->texture_points->ar)[region->texture_points->num++] = points;
  std::uint32_t segment[2] = {0, 0};
  box_each_output_vertex(region, [&](const LoopVertex& v) {
    const double uv[2] = {v.u, v.v};
    geoev_eval_texture_surface(uv, points + 3 * std::size_t(v.index), texture, scalars, segment);
  });
  return points;
}

}  // namespace

// Gives each output vertex a pair in the normal map: its discontinuity kind and the index of its
// first extra normal, or -1 for none. Extra normals are numbered after the V ordinary ones. With V
// = 10, a first vertex needing one extra gets 10, a next one needing three gets 11, and the one
// after that starts at 14.
void gapfa_number_normal_vectors(TrimRegion* region) {
  const std::uint32_t V = region->used_vertex_count;
  release(region->normal_map);
  region->normal_map = allocate<std::int32_t>(2 * std::size_t(V));
  for (std::uint32_t i = 0; i < V; ++i) region->normal_map[2 * i + 1] = -1;
  std::uint32_t count = 0;
  box_each_output_vertex(region, [&](const LoopVertex& v) {
    const bool on_u = (v.flags & LV_U_SEAM) != 0, on_v = (v.flags & LV_V_SEAM) != 0;
    const std::int32_t kind = on_u && on_v ? VC_CROSSING : on_u ? VC_U_LINE : on_v ? VC_V_LINE : VC_CONTINUOUS;
    std::int32_t* entry = region->normal_map + 2 * v.index;
    entry[0] = kind;
    const int extra = box_duplicates(kind);
    if (extra > 0) entry[1] = static_cast<std::int32_t>(V + count);
    count += static_cast<std::uint32_t>(extra);
  });
  region->extra_normal_count = count;
}

// Marks the corner whose two edges both jump by more than 0.5 in the given coordinate. For corner
// values 0.95, 0.05 and 0.1, edges 0 and 2 jump and edge 1 does not, so only corner 0 is marked.
void gapfa_mark_texture_seams(const OutputTriangle* triangle, const double* points, TrimRegion* region,
                              std::uint32_t base, int i, int coordinate) {
  double c[3];
  for (int k = 0; k < 3; ++k) c[k] = points[3 * std::size_t(triangle->vertex[k]->index) + coordinate];
  // Edge k runs from corner k to corner k + 1; corner k lies between edges
  // k - 1 and k.
  bool jumps[3];
  for (int k = 0; k < 3; ++k) jumps[k] = std::fabs(c[k] - c[(k + 1) % 3]) > 0.5;
  for (int corner = 0; corner < 3; ++corner) {
    if (!jumps[corner] || !jumps[(corner + 2) % 3]) continue;
    // Each triangle has one block of three corner pairs per surface of the face. Block i holds the
    // marks of texture i, and block 0 gathers those of all textures. With n = 3, triangle 2 has
    // base 6, so corner 0 of texture 1 is at entry 42 and its gathered pair at 36.
    std::int32_t* own = region->seam_marks + 2 * ((std::size_t(base) + i) * 3 + corner);
    std::int32_t* face = region->seam_marks + 2 * (std::size_t(base) * 3 + corner);
    // This must be tested before the marks are set: a corner counts once, however many textures or
    // coordinates mark it.
    if (face[0] == 0 && face[1] == 0) ++region->seam_vertex_count;
    own[coordinate] = 1;
    face[coordinate] = 1;
  }
}

void gapfa_texture_vectors(const ztFace* face, const ObjectApproxContext* context, TrimRegion* region) {
  const int n = face->surfaces;
  release(region->seam_flags);
  region->seam_flags = allocate<std::int32_t>(n > 1 ? n - 1 : 0);
  if (n < 2) return;
  const SceneSurface* geometric;
  const double* geometric_scalars;
  gapzt_surface_source(context, face->first_surface, &geometric, &geometric_scalars);
  region->seam_surface_count = 0;
  for (int i = 1; i < n; ++i) {
    const SceneSurface* texture;
    const double* scalars;
    gapzt_surface_source(context, face->first_surface + i, &texture, &scalars);
    const std::uint32_t seams_before = region->seam_vertex_count;
    if (many_parameter_bilinear(texture)) {
      const double* points = texture_points(face, context, region, i);
      // Allocated on the first qualifying texture and shared by the later ones, so the marks stay
      // null for a face without any.
      if (region->seam_marks == nullptr)
        region->seam_marks = allocate<std::int32_t>(std::size_t(region->triangle_count) * n * 6);
      for (int coordinate = 0; coordinate < 2; ++coordinate) {
        // The geometric surface's parameter counts decide here, not the texture's: with 2 in u and
        // 5 in v, only v jumps are looked for.
        const std::int32_t params = coordinate == 0 ? geometric->u_params : geometric->v_params;
        if (params <= 2) continue;
        box_each_live_triangle(region, [&](std::uint32_t k, const OutputTriangle& t) {
          gapfa_mark_texture_seams(&t, points, region, k * n, i, coordinate);
        });
      }
    }
    region->seam_flags[i - 1] = region->seam_vertex_count > seams_before ? 1 : 0;
    region->seam_surface_count += static_cast<std::uint32_t>(region->seam_flags[i - 1]);
  }
}

void gapfa_write_region_boxes(VarArray* boxes, const ztFace* face, const ObjectRequirements* requirements,
                              ObjectApproxContext* context, std::uint32_t* triangles, VarArray* regions) {
  const BoxVertexContent layout = region_layout(face, requirements, gapzt_face_sharpness(face, context));
  for (std::uint32_t r = 0; r < regions->num; ++r) {
    TrimRegion* region = geozt_vararray_at<TrimRegion>(regions, r);
    // Normals come before textures because the texture point arrays are sized with the extra
    // normal count.
    if (layout.normal_offset != 0) gapfa_number_normal_vectors(region);
    if (layout.texture_offset != 0 && layout.texture_count != 0) gapfa_texture_vectors(face, context, region);
    const std::uint32_t V = region->used_vertex_count, N = region->extra_normal_count;
    const std::uint32_t S = region->seam_vertex_count, T = region->triangle_count, K = region->seam_surface_count;
    // Each vertex takes a full line of vectors, each extra normal one more, and each seam corner
    // one per flagged texture surface. With line size 3, V = 100, N = 4, S = 2 and K = 1 that
    // gives 306 vectors and 106 lines.
    const std::uint32_t vectors = layout.line_size * V + K * S + N, lines = N + V + S;
    if (vectors == 0 || lines == 0 || T == 0) continue;
    Tag tag = 0;
    gapzt_write_surface_box(&tag, static_cast<std::int32_t>(vectors), static_cast<std::int32_t>(lines),
                            static_cast<std::int32_t>(T), face, &layout, context, region);
    // A region without a box adds neither a tag nor its triangles to the caller's running total.
    if (tag == 0) continue;
    geozt_vararray_reserve(boxes, 1);
    static_cast<Tag*>(boxes->ar)[boxes->num++] = tag;
    *triangles += T;
  }
}

// Pointers are cleared after release, so a second call finds nothing to free. The counts are left
// as they are.
void gapfa_free_region_output(TrimRegion* region) {
  release(region->normal_map);
  release(region->seam_flags);
  release(region->seam_marks);
  region->normal_map = nullptr;
  region->seam_flags = nullptr;
  region->seam_marks = nullptr;
  if (region->texture_points != nullptr) {
    // The point arrays go first, since their addresses are held in the list's own storage, which
    // is freed next, before the list record itself.
    for (std::uint32_t i = 0; i < region->texture_points->num; ++i)
      release(static_cast<double**>(region->texture_points->ar)[i]);
    geozt_vararray_free(region->texture_points);
    release(region->texture_points);
    region->texture_points = nullptr;
  }
}
