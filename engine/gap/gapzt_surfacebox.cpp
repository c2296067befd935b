// The scene box of one triangulated region of a free-form face: header,
// triangle records and the vectors the face's vertex layout asks for,
// written in one pass straight into a box sized in advance. The vector
// table keeps the section order of every box (points, normals, derivatives,
// motions, textures, bumps, users), whatever order the writers run in.
#include <cassert>

#include "gap/gapzt.h"
#include "gap/gapzt_boxwork.h"
#include "gap/geoev.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "scene/scncall1.h"
#include "scene/scnelem.h"
#include "scene/scngeom.h"

namespace {

// Evaluation data of the face's first surface.
struct FirstSurface {
  const SceneSurface* record;
  const double* scalars;
  SurfaceEvalRecord eval;
};

// The record and scalars come from the context, so the result is valid just as long as that source
// data stays in place.
FirstSurface first_surface(const ztFace* face, const ObjectApproxContext* context) {
  FirstSurface s{};
  gapzt_surface_source(context, face->first_surface, &s.record, &s.scalars);
  s.eval = geoev_scene_surface_record(s.record, s.scalars);
  return s;
}

void put(float* out, const double* v) {
  for (int c = 0; c < 3; ++c) out[c] = static_cast<float>(v[c]);
}

// Appends `v` as vector `index` of section `kind` and counts it.
void write_vector(SceneBox* box, std::int32_t index, const double* v, std::int32_t* counter) {
  put(box_vector(box, index), v);
  ++*counter;
}

// The seam table's two wrap flags of surface `s` at corner `c` of triangle i.
const std::int32_t* seam_wraps(const TrimRegion* region, const ztFace* face, std::uint32_t i, int s, int c) {
  return region->seam_marks + 2 * ((std::size_t(i) * face->surfaces + s) * 3 + c);
}

bool is_texture_type(std::int32_t type) { return type == 2 || type == 3 || type == 5 || type == 6; }

// A bilinear 2-D texture with more than two parameters one way: its values
// were evaluated into the region's texture point arrays.
bool uses_texture_points(const SceneSurface* s) {
  return (s->type == 2 || s->type == 5) && s->u_degree == 1 && s->v_degree == 1 && (s->u_params > 2 || s->v_params > 2);
}

// Two search hints per surface, for u and v, zeroed and carried from one vertex to the next by the
// evaluators. At least one pair is allocated even for a face without surfaces. The caller releases
// the array.
std::uint32_t* new_hints(int surfaces) {
  const std::size_t n = 2 * std::size_t(surfaces > 0 ? surfaces : 1);
  auto* hints = static_cast<std::uint32_t*>(zt_mem_int_allocate("", 0, n * sizeof(std::uint32_t)));
  for (std::size_t i = 0; i < n; ++i) hints[i] = 0;
  return hints;
}

}  // namespace

// Derives the start of a section from the layout and the region instead of the counters in
// box->sizes, which are still incomplete while the writers run; normals, for instance, are written
// after the derivatives. With 10 vertices, 2 extra normals and both kinds of derivatives,
// derivatives start at 10 + 12 = 22 and motions at 22 + 50 = 72. These formulas must match what
// the writers append.
int gapzt_box_section(const SceneBox* box, const TrimRegion* region, int kind) {
  const BoxVertexContent& l = box->layout;
  const std::int32_t V = static_cast<std::int32_t>(region->used_vertex_count);
  BoxVectorSizes plan{};
  plan.points = V;
  plan.normals = l.normal_offset != 0 ? V + static_cast<std::int32_t>(region->extra_normal_count) : 0;
  plan.derivs = V * ((l.deriv_offset != 0 ? 2 : 0) + (l.deriv2_offset != 0 ? 3 : 0));
  plan.motions = l.motion_offset != 0 ? V * l.motion_count : 0;
  plan.textures =
      l.texture_offset != 0
          ? V * l.texture_count + static_cast<std::int32_t>(region->seam_vertex_count * region->seam_surface_count)
          : 0;
  return box_section_base(plan, static_cast<BoxSection>(kind));
}

// The caller sizes the box: vertex_lines has to cover the used vertices, the extra normals and one
// line per corner split at a seam, and vectors the sum of all sections.
void gapzt_write_surface_box(Tag* tag, std::int32_t vectors, std::int32_t vertex_lines, std::int32_t triangles,
                             const ztFace* face, const BoxVertexContent* layout, ObjectApproxContext* context,
                             TrimRegion* region) {
  // Just the total is given; the section counts start at zero and are raised by the writers.
  BoxVectorSizes sizes{};
  sizes.total = vectors;
  *tag = 0;
  auto* box = static_cast<SceneBox*>(zt_scene_create(tag, SCENE_BOX, reinterpret_cast<SceneArg>(&sizes),
                                                     reinterpret_cast<SceneArg>(layout), vertex_lines, triangles,
                                                     BOX_TRIANGLES));
  const SceneObject* object = context->object;
  box->flags[kBoxSharpnessFlag] = gapzt_face_sharpness(face, context);
  box->label = object->label;
  box->reference = 0;
  // Has to be set before the fill, which reads it to find the material and may then clear it. For
  // that reason the object's own value is also passed separately and still reaches the normals.
  box->tagged = object->tagged;
  box->flags[kBoxSelectFlag] = object->select;
  box->userdata = object->userdata;
  gapzt_fill_surface_box(box, object->tagged, face, context, region);
  zt_scene_edit_end(*tag);
}

// The order of the calls matters. Positions reset the other slots of each line to -1, so they come
// before every writer that stores an index there. Seams come last because they copy finished lines
// and redirect corners of triangles already written.
void gapzt_fill_surface_box(SceneBox* box, int tagged, const ztFace* face, ObjectApproxContext* context,
                            TrimRegion* region) {
  const BoxVertexContent& l = box->layout;
  Tag material = face->material;
  // When materials come from the instance, the material is resolved here using the box's tagged
  // value, and the box is then marked untagged.
  if (context->materials_from_instance != 0) {
    material = gapzt_face_material(face, box->tagged, context);
    box->tagged = 0;
  }
  if (region->normals != nullptr && region->remap != nullptr)
    gapzt_box_triangles_remapped(box, material, region);
  else
    gapzt_box_triangles(box, material, region);
  gapzt_box_positions(box, region);
  if (l.motion_offset != 0 && l.motion_count != 0) gapzt_box_motion_vectors(box, face, context, region);
  if (l.deriv_offset != 0 || l.deriv2_offset != 0) gapzt_box_derivatives(box, face, context, region);
  if (l.bump_offset != 0 && l.bump_count != 0) gapzt_box_bump_vectors(box, face, context, region);
  if (l.user_offset != 0 && l.user_count != 0) zt_nwarning(4, "user vectors not yet supported");
  if (l.normal_offset != 0) gapzt_write_box_normals(box, tagged, face, context, region);
  if (l.texture_offset != 0 && l.texture_count != 0) {
    gapzt_box_textures(box, face, context, region);
    // All three conditions are needed: a surface with a seam, the table of wrap flags and at least
    // one corner to split.
    if (region->seam_surface_count != 0 && region->seam_marks != nullptr && region->seam_vertex_count != 0)
      gapzt_box_texture_seams(box, face, context->surfaces, region);
  }
  const BoxVectorSizes& s = box->sizes;
  // The normals must start right behind the points, so the number of points written has to equal
  // the planned one. The second check catches writers that together exceed the allocated table.
  assert(s.points == gapzt_box_section(box, region, BOX_NORMALS));
  assert(s.points + s.normals + s.derivs + s.motions + s.textures + s.bumps + s.users <= s.total);
  (void)s;
}

// Shared walk of both triangle writers: `write(slot)` tells whether the slot
// becomes the next record, `corner(v)` gives a corner's vertex line.
template <typename Written, typename Corner>
static void write_triangles(SceneBox* box, Tag material, const TrimRegion* region, int warning, Written written,
                            Corner corner) {
  const bool strips = gapzt_context()->options.strips != 0;
  const auto* strip_bytes = static_cast<const std::uint8_t*>(region->strips);
  // k counts written records while slot counts the region's slots. The strip byte is taken by
  // slot, so a skipped slot does not shift the bytes: if slot 1 is skipped, slot 2 becomes record
  // 1 and still takes byte 2.
  std::uint32_t k = 0;
  box_each_triangle_slot(region, [&](std::uint32_t slot, const OutputTriangle& t) {
    if (!written(t)) {
      if (strips) zt_nwarning(warning, "strip/fan info might be corrupted");
      return;
    }
    SceneBoxTriangle* out = box_triangle(box, k++);
    for (int c = 0; c < 3; ++c) out->vertex[c] = corner(*t.vertex[c]);
    out->material = static_cast<std::int32_t>(material);
    if (strips && strip_bytes != nullptr) out->flags[1] = strip_bytes[slot];
  });
  assert(k <= static_cast<std::uint32_t>(box->primitives));
}

void gapzt_box_triangles(SceneBox* box, Tag material, const TrimRegion* region) {
  write_triangles(
      box, material, region, 76, [](const OutputTriangle& t) { return t.vertex[0] != nullptr; },
      [](const LoopVertex& v) { return v.index; });
}

// Takes just triangles whose first vertex is flagged as referenced, and sends each corner through
// the remap table, since the line numbers differ here from the vertices' own indices.
void gapzt_box_triangles_remapped(SceneBox* box, Tag material, const TrimRegion* region) {
  write_triangles(
      box, material, region, 77,
      [](const OutputTriangle& t) { return t.vertex[0] != nullptr && (t.vertex[0]->flags & LV_REFERENCED) != 0; },
      [region](const LoopVertex& v) { return region->remap[v.index]; });
}

// Relies on the walk delivering vertices with indices 0, 1, 2 and so on. Points are the first
// section, so line number and point vector number are the same.
void gapzt_box_positions(SceneBox* box, const TrimRegion* region) {
  std::int32_t next = 0;
  box_each_output_vertex(region, [&](const LoopVertex& v) {
    assert(v.index == next);
    std::int32_t* line = box_line(box, next);
    // -1 marks a slot without a vector until a later writer fills it.
    for (int s = 1; s < box->layout.line_size; ++s) line[s] = -1;
    line[0] = next;
    write_vector(box, next++, box_point(region, v), &box->sizes.points);
  });
}

// Walks all vertices once per motion vector, yet stores the vectors of one vertex side by side.
// With 3 motions, motion 1 of the vertex at ordinal 2 goes to base + 2 * 3 + 1 = base + 7.
void gapzt_box_motion_vectors(SceneBox* box, const ztFace* face, const ObjectApproxContext* context,
                              const TrimRegion* region) {
  const FirstSurface s = first_surface(face, context);
  const int nm = box->layout.motion_count, base = gapzt_box_section(box, region, BOX_MOTIONS);
  const int rational = s.eval.rational, first_array = rational ? 4 : 3;
  // The coordinate arrays follow the v parameters, each one eval.points long. Motion arrays come
  // after x, y, z and, on a rational surface, the weight.
  const double* arrays = s.eval.params[1] + s.eval.counts[1];
  for (int i = 0; i < nm; ++i) {
    // Motion vector i of a type-1 surface: three further coordinate arrays,
    // divided by the surface's weight.
    const double* coords[4];
    for (int c = 0; c < 3; ++c) coords[c] = arrays + std::size_t(first_array + 3 * i + c) * s.eval.points;
    coords[3] = rational ? s.eval.coords[3] : nullptr;
    // A surface may hold fewer motion vectors than the layout asks for. With a weight and
    // dimension 7, motion 0 uses arrays 4 to 6 and exists, while motion 1 would need arrays up to
    // 9 and stays zero apart from the displacement part.
    const bool has_motion = s.record->type == 1 && first_array + 3 * i + 3 <= s.record->ctl_dim;
    // The segment hints start anew for each motion vector because the walk returns to the first
    // vertex.
    std::uint32_t segment[2] = {0, 0};
    std::int32_t ordinal = 0;
    box_each_output_vertex(region, [&](const LoopVertex& v) {
      double motion[3] = {0, 0, 0};
      const double uv[2] = {v.u, v.v};
      if (has_motion)
        geoev_eval_surface_vector(uv, motion, 1, coords, rational, s.eval.degree, s.eval.params, s.eval.counts,
                                  segment);
      // Displacement adds its own motion in equal steps: with two motion vectors the first gets
      // half of it and the second all of it.
      if (box_point_records(region) && v.displaced != nullptr)
        for (int c = 0; c < 3; ++c) motion[c] += (i + 1.0) / nm * v.displaced->motion[c];
      const std::int32_t index = base + ordinal * nm + i;
      write_vector(box, index, motion, &box->sizes.motions);
      box_line(box, v.index)[box->layout.motion_offset + i] = index;
      ++ordinal;
    });
  }
}

void gapzt_box_derivatives(SceneBox* box, const ztFace* face, const ObjectApproxContext* context,
                           const TrimRegion* region) {
  const FirstSurface s = first_surface(face, context);
  const BoxVertexContent& l = box->layout;
  const int per_vertex = (l.deriv_offset != 0 ? 2 : 0) + (l.deriv2_offset != 0 ? 3 : 0);
  std::int32_t index = gapzt_box_section(box, region, BOX_DERIVS);
  std::uint32_t segment[2] = {0, 0};
  box_each_output_vertex(region, [&](const LoopVertex& v) {
    const double uv[2] = {v.u, v.v};
    double d[5][3];  // du, dv, duu, duv, dvv
    const bool second = l.deriv2_offset != 0;
    // The evaluator takes its outputs in the order du, duu, dv, dvv, duv, hence the mixed indices
    // into d. Null is passed for second derivatives that the layout does not ask for, and those
    // rows of d are then not read.
    geoev_eval_surface_derivs(uv, nullptr, d[0], second ? d[2] : nullptr, d[1], second ? d[4] : nullptr,
                              second ? d[3] : nullptr, s.eval.coords, s.eval.rational, s.eval.degree, s.eval.params,
                              s.eval.counts, segment);
    std::int32_t* line = box_line(box, v.index);
    // The range selects rows of d: 0 to 1 for first derivatives alone, 2 to 4 for second ones
    // alone, 0 to 4 for both. Row 3, duv, lands in slot deriv2_offset + 1.
    const int from = l.deriv_offset != 0 ? 0 : 2, to = from + per_vertex;
    for (int k = from; k < to; ++k) {
      line[k < 2 ? l.deriv_offset + k : l.deriv2_offset + k - 2] = index;
      write_vector(box, index++, d[k], &box->sizes.derivs);
    }
  });
}

// Stores pairs of vectors per vertex: first the surface's own u and v derivatives, then one pair
// for each further surface of type 5 or 6, in the order of the face's surfaces.
void gapzt_box_bump_vectors(SceneBox* box, const ztFace* face, const ObjectApproxContext* context,
                            const TrimRegion* region) {
  const FirstSurface s = first_surface(face, context);
  const BoxVertexContent& l = box->layout;
  std::int32_t index = gapzt_box_section(box, region, BOX_BUMPS);
  std::uint32_t segment[2] = {0, 0};
  std::uint32_t* hints = new_hints(face->surfaces);
  box_each_output_vertex(region, [&](const LoopVertex& v) {
    const double uv[2] = {v.u, v.v};
    double basis[2][3];
    geoev_eval_surface_first_derivs(uv, basis[0], basis[1], s.eval.coords, s.eval.rational, s.eval.degree,
                                    s.eval.params, s.eval.counts, segment);
    const double Su[3] = {basis[0][0], basis[0][1], basis[0][2]}, Sv[3] = {basis[1][0], basis[1][1], basis[1][2]};
    std::int32_t* line = box_line(box, v.index);
    int slot = 0;
    auto append = [&](const double(*pair)[3]) {
      // Stops when the layout's bump slots are used up, so with an odd bump_count the last pair
      // gives just its first vector.
      for (int k = 0; k < 2 && slot < l.bump_count; ++k) {
        line[l.bump_offset + slot++] = index;
        write_vector(box, index++, pair[k], &box->sizes.bumps);
      }
    };
    append(basis);
    for (int j = 1; j < face->surfaces; ++j) {
      const SceneSurface* texture;
      const double* scalars;
      gapzt_surface_source(context, face->first_surface + j, &texture, &scalars);
      if (texture->type != 5 && texture->type != 6) continue;
      double bump[2][3];
      geoev_texture_space_derivs(uv, Su, Sv, bump[0], bump[1], texture, scalars, hints + 2 * j);
      append(bump);
    }
  });
  zt_mem_int_release("", 0, hints);
}

void gapzt_box_textures(SceneBox* box, const ztFace* face, const ObjectApproxContext* context,
                        const TrimRegion* region) {
  const BoxVertexContent& l = box->layout;
  // The face may have fewer or more further surfaces than the layout has texture slots; the
  // smaller number is written.
  const int nt = face->surfaces - 1 < l.texture_count ? face->surfaces - 1 : l.texture_count;
  const std::int32_t base = gapzt_box_section(box, region, BOX_TEXTURES);
  std::uint32_t* hints = new_hints(face->surfaces);
  std::int32_t ordinal = 0;
  box_each_output_vertex(region, [&](const LoopVertex& v) {
    const std::int32_t kind = box_class(region, v);
    // Duplicate lines exist for vertices with extra normals, so they are considered just when the
    // layout has normals. A negative number marks a vertex class without a defined count: it
    // brings a warning, and the loop over duplicates does not run.
    const int duplicates = l.normal_offset != 0 ? box_duplicates(kind) : 0;
    const double uv[2] = {v.u, v.v};
    std::uint32_t point_array = 0;
    for (int j = 0; j < nt; ++j) {
      const SceneSurface* texture;
      const double* scalars;
      gapzt_surface_source(context, face->first_surface + 1 + j, &texture, &scalars);
      double t[3];
      if (uses_texture_points(texture)) {
        const auto* arrays = static_cast<const double* const*>(region->texture_points->ar);
        // point_array advances just for surfaces that use point arrays, so those arrays must be in
        // the order of these surfaces. Within an array each vertex has three values at its own
        // index.
        const double* entry = arrays[point_array++] + 3 * std::size_t(v.index);
        for (int c = 0; c < 3; ++c) t[c] = entry[c];
      } else {
        geoev_eval_texture_surface(uv, t, texture, scalars, hints + 2 * j);
      }
      // The stride is the layout's texture_count, not nt. The seam writer starts at V *
      // texture_count and relies on this fixed size.
      const std::int32_t index = base + ordinal * l.texture_count + j;
      write_vector(box, index, t, &box->sizes.textures);
      box_line(box, v.index)[l.texture_offset + j] = index;
      if (duplicates < 0) zt_nwarning(2, "vertex of UNDEFined(dis)continuity");
      // The duplicates of a vertex differ in their normal but share its texture vector, so they
      // get the same index and no new vector.
      for (int d = 0; d < duplicates; ++d)
        box_line(box, box_first_duplicate(region, v) + d)[l.texture_offset + j] = index;
    }
    if (duplicates < 0) zt_nwarning(3, "vertex of UNDEFined (dis)continuity");
    ++ordinal;
  });
  zt_mem_int_release("", 0, hints);
}

// Gives one triangle corner its own vertex line. The old line and its vectors stay unchanged
// because other triangles may still use them; the corner is pointed to the copy, and both running
// positions move on for the next split.
void gapzt_split_seam_corner(SceneBox* box, const ztFace* face, const SceneSurface* surfaces, const TrimRegion* region,
                             std::uint32_t triangle, int c, std::int32_t* corner, std::int32_t* next_line,
                             std::int32_t* next_vector) {
  const BoxVertexContent& l = box->layout;
  std::int32_t* line = box_line(box, *next_line);
  const std::int32_t* from = box_line(box, *corner);
  for (int s = 0; s < l.line_size; ++s) line[s] = from[s];
  int slot = l.texture_offset;
  for (int k = 1; k < face->surfaces; ++k) {
    const SceneSurface& surface = surfaces[face->first_surface + k];
    if (region->seam_flags[k - 1] != 0) {
      // A marked coordinate below 0.5 goes up by one and one above 0.5 goes down by one, so 0.02
      // becomes 1.02 and 0.97 becomes -0.03. Exactly 0.5 stays. The new vector is stored even if
      // neither flag is set for this surface.
      const std::int32_t* wraps = seam_wraps(region, face, triangle, k, c);
      float* t = box_vector(box, *next_vector);
      const float* old = box_vector(box, line[slot]);
      for (int d = 0; d < 3; ++d) t[d] = old[d];
      // A wrapped coordinate moves by one period towards the other side.
      for (int d = 0; d < 2; ++d)
        if (wraps[d] != 0) t[d] += t[d] < 0.5f ? 1.0f : t[d] > 0.5f ? -1.0f : 0.0f;
      line[slot] = (*next_vector)++;
      ++box->sizes.textures;
    }
    if (is_texture_type(surface.type)) ++slot;
  }
  *corner = (*next_line)++;
}

// Must run after the triangles, normals and textures are written, since it copies their results.
// Corners are not merged: two triangles meeting at a wrapped vertex each take a new line, so the
// region's seam vertex count has to count corners.
void gapzt_box_texture_seams(SceneBox* box, const ztFace* face, const SceneSurface* surfaces,
                             const TrimRegion* region) {
  const std::int32_t V = static_cast<std::int32_t>(region->used_vertex_count);
  // New lines go behind the used vertices and the lines for extra normals, new vectors behind the
  // regular block of texture vectors.
  std::int32_t next_line = V + static_cast<std::int32_t>(region->extra_normal_count);
  std::int32_t next_vector = gapzt_box_section(box, region, BOX_TEXTURES) + V * box->layout.texture_count;
  for (std::uint32_t i = 0; i < region->triangle_count && i < static_cast<std::uint32_t>(box->primitives); ++i)
    for (int c = 0; c < 3; ++c) {
      // The pair stored for surface 0 decides whether the corner is split at all; the flags of the
      // other surfaces are looked at just within the split.
      const std::int32_t* wraps = seam_wraps(region, face, i, 0, c);
      if (wraps[0] == 0 && wraps[1] == 0) continue;
      gapzt_split_seam_corner(box, face, surfaces, region, i, c, &box_triangle(box, i)->vertex[c], &next_line,
                              &next_vector);
    }
}
