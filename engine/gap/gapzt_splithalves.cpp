// The two halves of a split object: each a copy of the parent's record whose
// kind part holds new, self-contained lists of its share of the items.
#include <cstring>
#include <vector>

#include "gap/gapzt.h"
#include "scene/dbutil.h"
#include "scene/scncall1.h"

namespace {
// Marks an unused slot in a vertex line, and in Renumbering an old number not yet met.
constexpr std::int32_t kNoVector = -1;

// A new raw list item of `count` elements of `T`; pinned until finished.
template <typename T>
T* new_list(Tag* tag, int type, std::size_t count) {
  *tag = 0;
  // An empty list is stored as tag 0 with a null pointer. The fill loops then have nothing to
  // write, and finish_list skips the tag.
  if (count == 0) return nullptr;
  return static_cast<T*>(zt_db_create(tag, type, static_cast<int>(sizeof(T) * count)));
}

void finish_list(Tag tag) {
  if (tag != 0) zt_db_unpin(tag);
}

// New numbers given in order of first use.
class Renumbering {
 public:
  explicit Renumbering(std::size_t n) : number_(n, kNoVector) {}
  // Old numbers 7, 2, 7 come back as 0, 1, 0. A number outside the range given to the constructor
  // yields kNoVector and uses up no new number.
  std::int32_t operator()(std::int32_t old) {
    if (old < 0 || std::size_t(old) >= number_.size()) return kNoVector;
    if (number_[old] == kNoVector) {
      number_[old] = next_++;
      order_.push_back(old);
    }
    return number_[old];
  }
  std::int32_t used() const { return next_; }
  // The inverse mapping: entry i is the old number that became i. The fill functions use it to
  // copy just the elements in use, in their new order.
  const std::vector<std::int32_t>& order() const { return order_; }

 private:
  std::vector<std::int32_t> number_;
  std::vector<std::int32_t> order_;
  std::int32_t next_ = 0;
};

// The slot groups of a vertex line in the order their vectors are renumbered.
struct SlotGroup {
  int offset, count;
  // Points to the counter in BoxVectorSizes that the vectors of this group are added to.
  std::int32_t BoxVectorSizes::*size;
};

// Vectors are renumbered group by group, so this order is also the order of the blocks in the new
// vector list. First and second derivatives share one counter and therefore have to stay next to
// each other.
std::vector<SlotGroup> slot_groups(const BoxVertexContent& l) {
  std::vector<SlotGroup> groups = {{0, 1, &BoxVectorSizes::points}};
  if (l.normal_offset) groups.push_back({l.normal_offset, 1, &BoxVectorSizes::normals});
  if (l.motion_offset) groups.push_back({l.motion_offset, l.motion_count, &BoxVectorSizes::motions});
  if (l.deriv_offset) groups.push_back({l.deriv_offset, 2, &BoxVectorSizes::derivs});
  if (l.deriv2_offset) groups.push_back({l.deriv2_offset, 3, &BoxVectorSizes::derivs});
  if (l.texture_offset) groups.push_back({l.texture_offset, l.texture_count, &BoxVectorSizes::textures});
  if (l.bump_offset) groups.push_back({l.bump_offset, l.bump_count, &BoxVectorSizes::bumps});
  if (l.user_offset) groups.push_back({l.user_offset, l.user_count, &BoxVectorSizes::users});
  return groups;
}

// The half's object: the parent's whole record, its kind part refilled.
template <typename Fill>
void build_halves(SplitContext* c, Tag* half1, Tag* half2, std::uint32_t count, const std::uint32_t* first,
                  const std::uint32_t* second, Fill fill) {
  Tag* tags[2] = {half1, half2};
  // The given count is the size of the first half, and the second gets the remaining items.
  const std::uint32_t counts[2] = {count, c->count - count};
  const std::uint32_t* items[2] = {first, second};
  for (int h = 0; h < 2; ++h) {
    auto* half = static_cast<SceneObject*>(zt_scene_create(tags[h], SCENE_OBJECT));
    // The copy brings along the parent's list tags and counts, so the fill that follows has to
    // replace them with the half's own.
    std::memcpy(half, c->object, sizeof *half);
    fill(c, half, counts[h], items[h]);
    // Six floats are cleared from bbox_min on, which relies on bbox_max lying directly behind it.
    // The parent's bounds don't fit a half, and new ones are computed below. The motion box is
    // handled alike.
    std::memset(half->bbox_min, 0, 6 * sizeof(float));
    std::memset(half->motion_min, 0, 6 * sizeof(float));
  }
  // Editing is ended for each half before its bounding box is computed from the finished record.
  for (int h = 0; h < 2; ++h) {
    zt_scene_edit_end(*tags[h]);
    gapzt_tag_bounding_box(*tags[h], 0, nullptr, nullptr, nullptr);
  }
}
}  // namespace

// Each list is built from the one before: polygons lead to corner indices, these to the vertices
// in use, and these to the vectors in use. Vertices and vectors that only the other half needs are
// dropped, and those on the border are duplicated into both.
void gapzt_fill_polygon_half(const SplitContext* c, SceneObject* half, std::uint32_t count,
                             const std::uint32_t* items) {
  const ObjectPolygonsPart& parent = c->object->polygons;
  ObjectPolygonsPart& part = half->polygons;
  ScenePolygon* polygons = new_list<ScenePolygon>(&part.poly_list, SCENE_POLYGON, count);
  std::size_t index_entries = 0;
  for (std::uint32_t i = 0; i < count; ++i) index_entries += std::size_t(c->polygons[items[i]].vertices);
  std::int32_t* indices = new_list<std::int32_t>(&part.index_list, SCENE_GEOINDEX, index_entries);
  // Sized by the parent's vertex count, as the corner indices read below are numbers in the
  // parent's list.
  Renumbering vertex_numbers(static_cast<std::size_t>(parent.vertices));
  std::int32_t at = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const ScenePolygon& source = c->polygons[items[i]];
    polygons[i] = source;
    polygons[i].first_index = at;
    std::int32_t from = source.first_index;
    for (std::int32_t loop = 0; loop < source.loops; ++loop) {
      // A loop is stored as its length followed by that many vertex numbers. The length is copied
      // as it is, and only the numbers are renumbered.
      std::int32_t n = c->indices[from++];
      indices[at++] = n;
      for (std::int32_t v = 0; v < n; ++v) indices[at++] = vertex_numbers(c->indices[from++]);
    }
  }
  const std::int32_t line = parent.layout.line_size;
  const std::vector<std::int32_t>& used = vertex_numbers.order();
  // This list can be sized only now, because the vertices in use are known once all corners have
  // been visited.
  std::int32_t* lines = new_list<std::int32_t>(&part.vertex_list, SCENE_GEOVERTEX, used.size() * line);
  Renumbering vector_numbers(static_cast<std::size_t>(parent.sizes.total));
  BoxVectorSizes sizes{};
  // Going through one group for all vertices before the next keeps vectors of a kind together. Two
  // vertices with points 5 and 9 and a common normal 2 get points 0 and 1 and normal 2, with sizes
  // 2 and 1.
  for (const SlotGroup& g : slot_groups(parent.layout)) {
    std::int32_t before = vector_numbers.used();
    for (std::size_t v = 0; v < used.size(); ++v)
      for (int k = 0; k < g.count; ++k) {
        std::int32_t old = c->vertices[std::size_t(used[v]) * line + g.offset + k];
        // An empty slot stays empty and must not be given a number, or it would refer to a real
        // vector.
        lines[v * line + g.offset + k] = old == kNoVector ? kNoVector : vector_numbers(old);
      }
    // Added and not assigned, because both derivative groups count here. A vector already numbered
    // by an earlier group is not counted again.
    sizes.*g.size += vector_numbers.used() - before;
  }
  sizes.total = vector_numbers.used();
  double* vectors = new_list<double>(&part.vector_list, SCENE_GEOVECTOR, 3 * std::size_t(sizes.total));
  // New vector v is the old vector order()[v], three doubles each.
  for (std::size_t v = 0; v < vector_numbers.order().size(); ++v)
    std::memcpy(vectors + 3 * v, c->vectors + 3 * std::size_t(vector_numbers.order()[v]), 3 * sizeof(double));
  for (Tag tag : {part.poly_list, part.index_list, part.vertex_list, part.vector_list}) finish_list(tag);
  // These still hold the parent's counts from the record copy until they are overwritten here.
  part.polygons = static_cast<std::int32_t>(count);
  part.indices = at;
  part.vertices = static_cast<std::int32_t>(used.size());
  part.sizes = sizes;
}

// Runs over the faces twice in the same order. The first pass copies the records and assigns new
// offsets, which also yields the list sizes. The second copies the scalars and special points to
// those offsets.
void gapzt_fill_face_half(const SplitContext* c, SceneObject* half, std::uint32_t count, const std::uint32_t* items) {
  ObjectFacesPart& part = half->faces;
  std::int32_t surfaces = 0, curves = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    surfaces += c->faces[items[i]].surfaces;
    curves += c->faces[items[i]].curves;
  }
  ztFace* faces = new_list<ztFace>(&part.face_list, SCENE_FACE, count);
  SceneSurface* new_surfaces = new_list<SceneSurface>(&part.surface_list, SCENE_SURFACE, std::size_t(surfaces));
  SceneCurve* new_curves = new_list<SceneCurve>(&part.curve_list, SCENE_CURVE, std::size_t(curves));
  std::int32_t s = 0, k = 0, surface_scalars = 0, curve_scalars = 0, specials = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const ztFace& source = c->faces[items[i]];
    faces[i] = source;
    // Surfaces and curves of a face form one contiguous range each, so a new start is enough to
    // relocate them.
    faces[i].first_surface = s;
    faces[i].first_curve = k;
    for (std::int32_t j = 0; j < source.surfaces; ++j, ++s) {
      SceneSurface& out = new_surfaces[s] = c->surfaces[source.first_surface + j];
      out.first_scalar = surface_scalars;
      // The scalars of a surface are its control points followed by both parameter vectors: 16
      // points of dimension 4 with 8 and 8 parameters take 80.
      surface_scalars += out.ctl_dim * out.ctl_points + out.u_params + out.v_params;
      // Surfaces and curves share one special point list and so one running offset. Within a face,
      // those of the surfaces come before those of the curves.
      out.first_specpoint = specials;
      specials += out.specpoints;
    }
    for (std::int32_t j = 0; j < source.curves; ++j, ++k) {
      SceneCurve& out = new_curves[k] = c->curves[source.first_curve + j];
      out.first_scalar = curve_scalars;
      curve_scalars += out.ctl_dim * out.ctl_points + out.params;
      out.first_specpoint = specials;
      specials += out.specpoints;
    }
  }
  double* new_surface_scalars = new_list<double>(&part.surface_scalar_list, SCENE_GEOSCALAR, surface_scalars);
  ApproxPoint* new_specials = new_list<ApproxPoint>(&part.specpoint_list, SCENE_CURVEPOINT, specials);
  double* new_curve_scalars = new_list<double>(&part.curve_scalar_list, SCENE_GEOSCALAR, curve_scalars);
  // The counters restart so that s and k meet the same new records as in the first pass.
  s = k = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const ztFace& source = c->faces[items[i]];
    for (std::int32_t j = 0; j < source.surfaces; ++j, ++s) {
      const SceneSurface& from = c->surfaces[source.first_surface + j];
      const SceneSurface& to = new_surfaces[s];
      std::memcpy(new_surface_scalars + to.first_scalar, c->surface_scalars + from.first_scalar,
                  sizeof(double) * std::size_t(to.ctl_dim * to.ctl_points + to.u_params + to.v_params));
      // The list pointer is null if there are no special points at all, so empty copies are
      // skipped.
      if (from.specpoints > 0)
        std::memcpy(new_specials + to.first_specpoint, c->specials + from.first_specpoint,
                    sizeof(ApproxPoint) * std::size_t(from.specpoints));
    }
    for (std::int32_t j = 0; j < source.curves; ++j, ++k) {
      const SceneCurve& from = c->curves[source.first_curve + j];
      const SceneCurve& to = new_curves[k];
      std::memcpy(new_curve_scalars + to.first_scalar, c->curve_scalars + from.first_scalar,
                  sizeof(double) * std::size_t(to.ctl_dim * to.ctl_points + to.params));
      if (from.specpoints > 0)
        std::memcpy(new_specials + to.first_specpoint, c->specials + from.first_specpoint,
                    sizeof(ApproxPoint) * std::size_t(from.specpoints));
    }
  }
  // The basis list is copied whole, as nothing in it is renumbered, and each half gets a copy of
  // its own.
  part.basis_list = c->object->faces.basis_list != 0 ? zt_db_copy(c->object->faces.basis_list) : 0;
  for (Tag tag : {part.face_list, part.surface_list, part.curve_list, part.specpoint_list, part.surface_scalar_list,
                  part.curve_scalar_list})
    finish_list(tag);
  part.faces = static_cast<std::int32_t>(count);
  part.surfaces = surfaces;
  part.curves = curves;
  part.specpoints = specials;
  part.surface_scalars = surface_scalars;
  part.curve_scalars = curve_scalars;
}

// Needs the polygon, index, vertex and vector pointers of the context to be set, since the fill
// reads the parent's data through them.
void BuildSplitHalves(SplitContext* c, Tag* half1, Tag* half2, std::uint32_t count, const std::uint32_t* first,
                      const std::uint32_t* second) {
  build_halves(c, half1, half2, count, first, second, gapzt_fill_polygon_half);
}

// Same procedure for faces, reading the context's face, surface, curve, scalar and special point
// arrays instead.
void BuildSplitFaceHalves(SplitContext* c, Tag* half1, Tag* half2, std::uint32_t count, const std::uint32_t* first,
                          const std::uint32_t* second) {
  build_halves(c, half1, half2, count, first, second, gapzt_fill_face_half);
}
