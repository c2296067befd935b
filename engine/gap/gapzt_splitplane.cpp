// The cut of a polygon or face object into two halves: an axis-aligned plane
// chosen among eight candidates per axis by the balance of the item counts
// and the overlap and extents of the two parts, over the items sorted by
// their extent along the axis.
#include <algorithm>
#include <cmath>
#include <vector>

#include "gap/gapzt.h"
#include "runtime/msg.h"
#include "scene/dbutil.h"
#include "scene/scncall1.h"
#include "scene/zt_api.h"

namespace {
// Candidate m puts its plane at lo + m * extent / 8, so the last of the eight lies at the upper
// side of the box.
constexpr int kCandidates = 8;
constexpr float kEighth = 0.125f;

template <typename T>
const T* pin_list(Tag tag) {
  return tag != 0 ? static_cast<const T*>(zt_db_access(tag)) : nullptr;
}

// A null pointer means that nothing was pinned, either because the tag was 0 or because the access
// gave nothing, so the unpin is skipped to keep pins and unpins paired.
void unpin_list(const void* data, Tag tag) {
  if (data != nullptr) zt_db_unpin(tag);
}

// A type 1 surface may carry three more coordinate arrays per motion vector, so its dimension
// tells a weight by the remainder: 4, 7 and 10 are rational, 3, 6 and 9 are not.
bool rational(const SceneSurface& s) {
  int type = s.type, dim = s.ctl_dim;
  if (dim == 4 && (type == 0 || type == 2 || type == 3 || type == 5 || type == 6)) return true;
  return type == 1 && dim > 3 && dim % 3 == 1;
}

// A missing basis list or an index out of range counts as not bounded, which sends the face to
// conversion.
bool bounded_basis(const SceneBasisList* bases, std::int32_t index) {
  if (bases == nullptr || index < 0 || index >= bases->bases) return false;
  int type = bases->basis[index].type;
  return type == ztBASIS_BEZIER || type == ztBASIS_BSPLINE;
}

// A face's control points bound it unless its first surface is rational or
// has a basis other than Bezier or B-spline.
bool needs_conversion(const SplitContext& c, const ztFace& face) {
  // A face without a valid first surface asks for no conversion; face_extent skips it by the same
  // test.
  if (face.first_surface < 0 || face.first_surface >= c.object->faces.surfaces) return false;
  const SceneSurface& s = c.surfaces[face.first_surface];
  return rational(s) || !bounded_basis(c.bases, s.u_basis) || !bounded_basis(c.bases, s.v_basis);
}

// The control points of a surface: its converted form's, else its own
// arrays after the u and v parameters.
void surface_points(const SplitContext& c, std::int32_t index, const double** coords, std::int32_t* count) {
  const BezierForm* form = c.converted != 0 && c.forms != nullptr ? c.forms[index] : nullptr;
  if (form != nullptr) {
    *count = form->surface.ctl_points;
    *coords = form->scalars + form->surface.first_scalar + form->surface.u_params + form->surface.v_params;
    return;
  }
  const SceneSurface& s = c.surfaces[index];
  *count = s.ctl_points;
  *coords = c.surface_scalars + s.first_scalar + s.u_params + s.v_params;
}

// Works on an interval that starts inverted, so the first value sets both ends.
void widen(SplitItem* item, float value) {
  item->min = std::min(item->min, value);
  item->max = std::max(item->max, value);
}

// Each loop in the index list is a vertex count followed by that many vertex numbers. A vertex
// number selects a line of line_size integers whose first entry is the point: with line_size 3,
// vertex 5 starts at vertices[15].
void polygon_extent(const SplitContext& c, std::uint32_t p, int axis, SplitItem* item) {
  const ScenePolygon& polygon = c.polygons[p];
  const std::int32_t line = c.object->polygons.layout.line_size;
  std::int32_t at = polygon.first_index;
  for (std::int32_t loop = 0; loop < polygon.loops; ++loop) {
    std::int32_t n = c.indices[at++];
    for (std::int32_t v = 0; v < n; ++v) {
      std::int32_t point = c.vertices[std::size_t(c.indices[at++]) * line];
      widen(item, static_cast<float>(c.vectors[3 * std::size_t(point) + axis]));
    }
  }
}

void face_extent(const SplitContext& c, std::uint32_t f, int axis, SplitItem* item) {
  const std::int32_t surface = c.faces[f].first_surface;
  if (surface < 0 || surface >= c.object->faces.surfaces) return;
  const double* coords = nullptr;
  std::int32_t count = 0;
  surface_points(c, surface, &coords, &count);
  // Coordinates are stored as whole arrays, all x, then all y, then all z, so the axis picks a run
  // of count values and not a stride.
  const double* values = coords + std::size_t(axis) * count;
  for (std::int32_t i = 0; i < count; ++i) widen(item, static_cast<float>(values[i]));
}

struct AxisChoice {
  float cost = 1.0f;
  std::uint32_t count = 0;
};

// The eight candidate planes of one axis over items sorted by maximum.
AxisChoice score_axis(const std::vector<SplitItem>& items, float lo, float extent) {
  // Callers must pass at least one item, as items[j] is read before any test of the size.
  const std::uint32_t n = static_cast<std::uint32_t>(items.size());
  AxisChoice best;
  std::uint32_t j = 0;
  int k = 0;
  bool moved = false;
  for (int m = 1; m <= kCandidates; ++m) {
    // After the loop below, j is the number of items that end before the plane, and items 0 to j -
    // 1 form the first half. The cap at n - 1 keeps one item for the second half even if all of
    // them end before the plane.
    float boundary = lo + m * extent * kEighth;
    while (boundary > items[j].max && j < n - 1) {
      ++j;
      moved = true;
    }
    if (j == 0) continue;
    if (moved) {
      // The second half starts at the smallest minimum among the remaining items, which needs a
      // scan because the order is by maximum. As j grows this start can only rise, so k, the last
      // eighth below it, moves forward and is never reset.
      float upper = items[j].min;
      for (std::uint32_t i = j; i < n; ++i) upper = std::min(upper, items[i].min);
      while (k + 1 < kCandidates && upper > lo + (k + 1) * extent * kEighth) ++k;
      moved = false;
    }
    // Each term is at most a third. With lo 0, extent 8, minima 0, 1, 4, 5 and maxima 2, 3, 7, 8,
    // plane m = 4 gives j = 2 and k = 3: balance 0, overlap 1/24, spread 1/24, cost about 0.083.
    // Plane 5 costs the same and does not replace it, because the comparison is strict.
    float balance = std::fabs(float(j) / float(n) - 0.5f) * 2 / 3;
    float overlap = (m > k ? (m - k) * kEighth : 0) / 3;
    float spread = std::abs(m + k - kCandidates) * kEighth / 3;
    float cost = balance + overlap + spread;
    if (cost < best.cost) best = {cost, j};
  }
  return best;
}
}  // namespace

// Fills just the pointers of the object's own kind; the others keep the null of the zeroed
// context. The curve and special point lists are not read while choosing a plane, but the context
// goes on to the builders of the halves.
void gapzt_split_pin_lists(SplitContext* c) {
  const SceneObject& o = *c->object;
  if (o.kind == OBJECT_POLYGONS) {
    c->polygons = pin_list<ScenePolygon>(o.polygons.poly_list);
    c->indices = pin_list<std::int32_t>(o.polygons.index_list);
    c->vertices = pin_list<std::int32_t>(o.polygons.vertex_list);
    c->vectors = pin_list<double>(o.polygons.vector_list);
    return;
  }
  c->faces = pin_list<ztFace>(o.faces.face_list);
  c->surfaces = pin_list<SceneSurface>(o.faces.surface_list);
  c->curves = pin_list<SceneCurve>(o.faces.curve_list);
  c->specials = pin_list<ApproxPoint>(o.faces.specpoint_list);
  c->surface_scalars = pin_list<double>(o.faces.surface_scalar_list);
  c->curve_scalars = pin_list<double>(o.faces.curve_scalar_list);
  c->bases = pin_list<SceneBasisList>(o.faces.basis_list);
}

// Must branch on the same kind as the pinning did. The pointers stay in the context and must not
// be used afterwards.
void gapzt_split_unpin_lists(SplitContext* c) {
  const SceneObject& o = *c->object;
  if (o.kind == OBJECT_POLYGONS) {
    unpin_list(c->polygons, o.polygons.poly_list);
    unpin_list(c->indices, o.polygons.index_list);
    unpin_list(c->vertices, o.polygons.vertex_list);
    unpin_list(c->vectors, o.polygons.vector_list);
    return;
  }
  unpin_list(c->faces, o.faces.face_list);
  unpin_list(c->surfaces, o.faces.surface_list);
  unpin_list(c->curves, o.faces.curve_list);
  unpin_list(c->specials, o.faces.specpoint_list);
  unpin_list(c->surface_scalars, o.faces.surface_scalar_list);
  unpin_list(c->curve_scalars, o.faces.curve_scalar_list);
  unpin_list(c->bases, o.faces.basis_list);
}

// One face that needs it is enough to convert all surfaces of the object. If the conversion fails,
// an error is reported, the forms are released and converted stays 0, so surface_points falls back
// to the surfaces' own control points.
void gapzt_split_check_conversion(SplitContext* c) {
  bool needed = false;
  for (std::uint32_t f = 0; f < c->count && !needed; ++f) needed = needs_conversion(*c, c->faces[f]);
  if (!needed) return;
  const SceneObject& o = *c->object;
  TessStatistics stats{};
  if (gapcu_convert_surfaces(static_cast<std::uint32_t>(o.faces.surfaces), c->surfaces, c->surface_scalars, c->bases,
                             &c->forms, &stats)) {
    c->converted = 1;
    return;
  }
  const char* name = zt_api_tag_lookup(c->object_tag);
  zt_nerror(83, "surface conversion of object %s failed", name ? name : "");
  gapcu_free_bezier_forms(static_cast<std::uint32_t>(o.faces.surfaces), &c->forms);
}

void gapzt_split_item_extents(SplitItem* items, const SplitContext* c, int axis) {
  float lo = c->object->bbox_min[axis], hi = c->object->bbox_max[axis];
  for (std::uint32_t i = 0; i < c->count; ++i) {
    // The interval starts inverted, minimum at the box's upper side and maximum at its lower side.
    // An item without points keeps it, so it sorts to the front and does not pull down the start
    // of the second half.
    items[i] = {i, hi, lo};
    if (c->object->kind == OBJECT_POLYGONS) {
      polygon_extent(*c, i, axis, &items[i]);
    } else {
      face_extent(*c, i, axis, &items[i]);
    }
  }
}

bool gapzt_compare_item_max(const SplitItem& a, const SplitItem& b) { return a.max < b.max; }

// Returns 1 when the halves were built. It returns 0, leaving both tags untouched, for fewer than
// two items or when no axis separates any, as with a box of zero extent.
int ChooseSplitPlane(const SceneObject* parent, Tag parent_tag, std::uint32_t count, Tag* half1, Tag* half2) {
  if (count <= 1) return 0;
  std::vector<SplitItem> items(count), best(count);
  SplitContext c{};
  c.object = parent;
  c.object_tag = parent_tag;
  c.count = count;
  gapzt_split_pin_lists(&c);
  if (parent->kind == OBJECT_FACES) gapzt_split_check_conversion(&c);
  float best_cost = 1.0f;
  std::uint32_t s = 0;
  for (int axis = 0; axis < 3; ++axis) {
    float lo = parent->bbox_min[axis], extent = parent->bbox_max[axis] - lo;
    gapzt_split_item_extents(items.data(), &c, axis);
    std::sort(items.begin(), items.end(), gapzt_compare_item_max);
    AxisChoice choice = score_axis(items, lo, extent);
    if (choice.cost < best_cost) {
      // The next axis sorts the same array again, so the winning order has to be copied. On equal
      // cost the earlier axis stays.
      best = items;
      s = choice.count;
      best_cost = choice.cost;
    }
  }
  // The forms serve the extents alone. Clearing converted with them keeps later users of the
  // context from looking into released forms.
  if (c.converted) gapcu_free_bezier_forms(static_cast<std::uint32_t>(parent->faces.surfaces), &c.forms);
  c.converted = 0;
  int built = 0;
  if (s != 0 && s != count) {
    std::vector<std::uint32_t> first(s), second(count - s);
    // Turns positions in the sorted order back into the object's own item numbers, the first s for
    // one half and the rest for the other.
    for (std::uint32_t i = 0; i < count; ++i) (i < s ? first[i] : second[i - s]) = best[i].index;
    if (parent->kind == OBJECT_POLYGONS) {
      BuildSplitHalves(&c, half1, half2, s, first.data(), second.data());
    } else {
      BuildSplitFaceHalves(&c, half1, half2, s, first.data(), second.data());
    }
    built = 1;
  }
  gapzt_split_unpin_lists(&c);
  return built;
}
