// Geometry element records: defaults, growth, checks and byte swapping of
// objects, faces, surfaces, curves, space curves, bases and polygons.
#include "scene/scngeom.h"

#include <climits>
#include <cstring>

#include "runtime/msg.h"
#include "runtime/swap.h"
#include "runtime/threadstate.h"

namespace {

// An object item has exactly this size whatever its kind: creation allocates it, and both the
// check and the import refuse another size.
constexpr int kObjectSize = 248;
// The limit is inclusive. A matrix basis of degree 21 would need 22 * 22 = 484 scalars in
// scene_check_basislist.
constexpr int kMaxBasisDegree = 21;
// Bounds the recursion in check_object, so a chain of placeholders that leads back to itself still
// ends. Depth starts at 0, so 16 links are followed and a placeholder reached at depth 16 is
// reported as a bad type.
constexpr int kMaxPlaceholderDepth = 16;

// Supplies just the noun for error messages. The caller's 'p' has no case of its own and lands in
// the default.
const char* approx_owner(char kind) {
  switch (kind) {
    case 'c':
      return "curve";
    case 's':
      return "surface";
    case 'f':
      return "face";
    default:
      return "polygon";
  }
}

// Fills records [from, to) of an array of `Record` with `fill`.
template <typename Record>
void fill_records(void* data, int from, int to, const Record& fill) {
  // The caller guarantees room for `to` records. With from >= to nothing is written.
  auto* records = static_cast<Record*>(data);
  for (int i = from; i < to; ++i) records[i] = fill;
}

// An array item's size must be a whole number of records.
int check_record_multiple(const char* kind, Tag tag, int size, int record_size) {
  // A size of 0 passes, since 0 is a multiple of everything; the record loops of the callers then
  // run zero times and report success.
  if (size % record_size == 0) return 1;
  zt_error("%s %#x: wrong db item size %d, not multiple of %d", kind, tag, size, record_size);
  return 0;
}

// The division drops a trailing partial record, and a tag without an entry counts as 0 records.
int count_of(Tag tag, int record_size) {
  DbEntry* entry = db_entry_resolved(tag);
  return entry ? entry->size / record_size : 0;
}

// Grows an array of `Record` to `count` records, filling the new ones.
template <typename Record>
void* grow_records(Tag tag, int count, const Record* fill) {
  // The old count comes from the item's size, so it has to be read before the realloc changes that
  // size.
  const int old = count_of(tag, sizeof(Record));
  void* data = zt_db_realloc(tag, count * static_cast<int>(sizeof(Record)));
  // Existing records keep their contents: growing from 3 to 5 fills records 3 and 4. Shrinking
  // fills nothing, and with a null `fill` the new records stay as zt_db_realloc delivers them.
  if (data && fill && count > old) fill_records(data, old, count, *fill);
  return data;
}

// Starts from a value-initialised record and sets the approximation to ztAPPROX_DEFTRIM, a method
// scene_check_approx accepts for faces and rejects for other owners.
ztFace default_face() {
  ztFace face{};
  face.approx = scene_default_approx(ztAPPROX_DEFTRIM);
  return face;
}

// Space curves are checked with kind 'c', where ztAPPROX_DEFTRIM is illegal, so they need a
// different default from faces.
SceneSpaceCurve default_spacecurve() {
  SceneSpaceCurve curve{};
  curve.approx = scene_default_approx(ztAPPROX_PARAMETRIC);
  return curve;
}

// The bases of an object's basis list, pinned (null when absent or broken).
// Out: `count`.
const SceneBasisList* pin_basis_list(Tag tag, int* count) {
  *count = 0;
  // A non-null result leaves the entry pinned and the caller must unpin the same tag. A null
  // result leaves nothing to release.
  if (!tag) return nullptr;
  DbEntry* entry = db_access_entry(tag);
  if (!entry) return nullptr;
  auto* list = static_cast<const SceneBasisList*>(entry->data);
  // The order matters: the size must cover the header before `bases` may be read. Dividing the
  // remaining bytes by 16, the size of one basis, avoids multiplying an unchecked count that could
  // overflow.
  if (entry->type != SCENE_BASISLIST || entry->size < kBasisListHeader || list->bases < 0 ||
      list->bases > (entry->size - kBasisListHeader) / 16) {
    // The null result tells the caller not to unpin, so the pin taken above is dropped here.
    zt_db_unpin(tag);
    return nullptr;
  }
  *count = list->bases;
  return list;
}

// The permitted control point dimension depends on the surface type: 6 up to SHRT_MAX for type 1,
// 2 to 4 for type 2, and 3 to 4 for the rest. Both limits are inclusive.
int check_surface_dim(const char* prefix, const SceneSurface& surface) {
  int low = 3, high = 4;
  if (surface.type == 1)
    low = 6, high = SHRT_MAX;
  else if (surface.type == 2)
    low = 2, high = 4;
  if (surface.ctl_dim >= low && surface.ctl_dim <= high) return 1;
  zt_error("%s: ctl point dim is %d, expected %d or %d", prefix, surface.ctl_dim, low, high);
  return 0;
}

int check_surface_bases(const char* prefix, const SceneSurface& surface, const SceneBasisList* bases, int count) {
  // Must come before the array reads below, which use both indices unchecked. With 2 bases the
  // valid indices are 0 and 1.
  if (surface.u_basis < 0 || surface.v_basis < 0 || surface.u_basis >= count || surface.v_basis >= count) {
    zt_error("%s: bad basis indices %d %d, have only %d bases", prefix, surface.u_basis, surface.v_basis, count);
    return 0;
  }
  // The two directions may use different bases, but those bases must have the same type.
  const int u = bases->basis[surface.u_basis].type, v = bases->basis[surface.v_basis].type;
  if (u == v) return 1;
  zt_error("%s: basis type mismatch: u=%d v=%d", prefix, u, v);
  return 0;
}

// Runs the tests one after another without stopping at the first failure, so one pass reports as
// many problems as possible. `part` holds the totals of the owning object and may be null; the
// tests that need it are then skipped.
int check_one_surface(Tag tag, int index, const SceneSurface& surface, const ObjectFacesPart* part,
                      const SceneBasisList* bases, int basis_count) {
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "surf %d in %#x", index, tag);
  // The helpers return 0 or 1, so `&=` collects their results while still calling each one; `&&`
  // would skip later checks after a failure.
  int valid = scene_check_approx(&surface.approx, 's', tag, index);
  valid &= scene_check_approx(&surface.displace_approx, 's', tag, index);
  if (surface.u_params < 2 || surface.v_params < 2) {
    zt_error("%s: no_params too low", prefix);
    valid = 0;
  }
  if (surface.ctl_points == 0) {
    zt_error("%s: no_ctls is 0", prefix);
    valid = 0;
  }
  // A range may end exactly at the array size: first 4 plus 6 points fits an array of 10, while
  // first 5 plus 6 does not.
  if (part && surface.first_specpoint + surface.specpoints > part->specpoints) {
    zt_error("%s: specpoint index %d + num %d > specpoint array size %d", prefix, surface.first_specpoint,
             surface.specpoints, part->specpoints);
    valid = 0;
  }
  // `bases` is null without a part, without a basis list, or when pin_basis_list rejected the
  // list. The index test is then left out, unlike for curves, which test the index whenever the
  // object names a list.
  if (bases) valid &= check_surface_bases(prefix, surface, bases, basis_count);
  if (surface.type > 6) {
    zt_error("%s: bad type %d", prefix, surface.type);
    valid = 0;
  }
  // The plain `&` makes the dimension check run and report even when the surface has already
  // failed.
  return valid & check_surface_dim(prefix, surface);
}

// Tests the curve by itself first, then against the totals of the object if `part` is given. As
// with surfaces, testing goes on after a failure.
int check_one_curve(Tag tag, int index, const SceneCurve& curve, const ObjectFacesPart* part, int basis_count) {
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "curve %d in %#x", index, tag);
  int valid = scene_check_approx(&curve.approx, 'c', tag, index);
  if (curve.type < 0 || curve.type > 3) {
    zt_error("%s: illegal curve type %d", prefix, curve.type);
    valid = 0;
  }
  // Type 3 takes control points of dimension 3 or 4, other types 2 or 3. An illegal type from the
  // test above falls under the second rule and may get two messages.
  if (curve.type == 3 && curve.ctl_dim != 3 && curve.ctl_dim != 4) {
    zt_error("%s: bad ctl point dim %d (expected 3 or 4)", prefix, curve.ctl_dim);
    valid = 0;
  } else if (curve.type != 3 && curve.ctl_dim != 2 && curve.ctl_dim != 3) {
    zt_error("%s: bad ctl point dim %d (expected 2 or 3)", prefix, curve.ctl_dim);
    valid = 0;
  }
  // Written as a negated `<` so that a NaN limit fails as well; `range_min >= range_max` would let
  // it through.
  if (!(curve.range_min < curve.range_max)) {
    zt_error("face %d in %#x: null range %g..%g", index, tag, curve.range_min, curve.range_max);
    valid = 0;
  }
  if (curve.params < 2) {
    zt_error("%s: no_params too low", prefix);
    valid = 0;
  }
  if (curve.ctl_points == 0) {
    zt_error("%s: no_ctls is 0", prefix);
    valid = 0;
  }
  // The remaining tests compare against object totals. Curves of a space curve object arrive here
  // without a part and end at this point.
  if (!part) return valid;
  if (curve.first_specpoint + curve.specpoints > part->specpoints) {
    zt_error("%s: specpoint index %d + num %d > specpoint array size %d", prefix, curve.first_specpoint,
             curve.specpoints, part->specpoints);
    valid = 0;
  }
  // The parameters, then one array of control-point coordinates per dimension.
  const long needed = static_cast<long>(curve.params) + static_cast<long>(curve.ctl_points) * curve.ctl_dim;
  // For example, 6 parameters and 4 control points of dimension 3 need 6 + 4 * 3 = 18 scalars. A
  // curve starting at scalar 10 then requires an array of at least 28.
  if (curve.first_scalar + needed > part->curve_scalars) {
    zt_error("%s: scalar index %d + u_num * v_num %ld > scalar array size %d", prefix, curve.first_scalar, needed,
             part->curve_scalars);
    valid = 0;
  }
  // If the object names a basis list that could not be pinned, basis_count is 0 and whatever index
  // the curve holds is rejected.
  if (part->basis_list && (curve.basis < 0 || curve.basis >= basis_count)) {
    zt_error("%s: bad basis index %d, have only %d bases", prefix, curve.basis, basis_count);
    valid = 0;
  }
  return valid;
}

// Type and size of one list of an object: both checks report.
int check_list(Tag object, Tag list, int type, int expected, const char* label) {
  // The size is compared once the kind is known to be right. `expected` is in bytes, not records.
  if (!scene_check_kind(object, list, type, label)) return 0;
  return scene_check_size(object, list, expected);
}

// Runs `check` on the item of `tag` with `part`; reports `message` when it fails.
int check_sublist(Tag tag, SceneCheckFn check, const void* part, const char* message, Tag object) {
  // The entry stays pinned while `check` reads its data and is released before the result is
  // reported. If the access fails, 0 is returned without printing `message`, which must take the
  // object tag first and the list tag second.
  DbEntry* entry = db_access_entry(tag);
  if (!entry) return 0;
  // The const_cast is needed by the callback signature, which takes a plain void*. The checks
  // passed in here turn the part back into a const pointer or ignore it.
  const int valid = check(tag, entry->size, entry->data, const_cast<void*>(part));
  zt_db_unpin(tag);
  if (!valid) zt_error(message, object, tag);
  return valid;
}

int check_polygon_object(Tag tag, const SceneObject& object) {
  const ObjectPolygonsPart& p = object.polygons;
  // A completely empty object gets one message here instead of a separate one for each count and
  // list below.
  if (!p.polygons && !p.indices && !p.vertices && !p.poly_list && !p.index_list && !p.vertex_list && !p.vector_list) {
    zt_error("poly object %#x: no geometry", tag);
    return 0;
  }
  int valid = 1;
  if (p.polygons <= 0) zt_error("poly object %#x: %d polys", tag, p.polygons), valid = 0;
  if (p.indices <= 0) zt_error("poly object %#x: %d indices", tag, p.indices), valid = 0;
  if (p.vertices <= 0) zt_error("poly object %#x: %d verts", tag, p.vertices), valid = 0;
  valid &= scene_check_vertex_layout(tag, &p.layout, &p.sizes);
  // Expected sizes are the record count times the record size in bytes: 10 polygons need a list of
  // exactly 200 bytes. Spare room at the end is not accepted.
  valid &= check_list(tag, p.poly_list, SCENE_POLYGON, p.polygons * 20, "poly list");
  valid &= check_list(tag, p.index_list, SCENE_GEOINDEX, p.indices * 4, "index list");
  // A vertex is a line of line_size entries of 4 bytes, so 100 vertices with 3 entries each need
  // 1200 bytes.
  valid &= check_list(tag, p.vertex_list, SCENE_GEOVERTEX, p.layout.line_size * p.vertices * 4, "vertex list");
  valid &= check_list(tag, p.vector_list, SCENE_GEOVECTOR, p.sizes.total * 24, "vector list");
  // The object carries a single approximation for its polygons, hence the fixed index 0 in
  // messages.
  return valid & scene_check_approx(&p.approx, 'p', tag, 0);
}

int check_face_object(Tag tag, const SceneObject& object) {
  const ObjectFacesPart& f = object.faces;
  if (!f.faces && !f.surfaces && !f.curves && !f.specpoints && !f.surface_scalars && !f.curve_scalars && !f.face_list &&
      !f.surface_list && !f.curve_list && !f.specpoint_list && !f.surface_scalar_list && !f.curve_scalar_list &&
      !f.basis_list) {
    zt_error("face object %#x: no geometry", tag);
    return 0;
  }
  // `valid` collects wrong counts and wrong records, `lists` collects wrong sublists. They are
  // kept apart because only a failure in `lists` stops the record checks further down.
  int valid = 1;
  if (f.faces <= 0) zt_error("face object %#x: %d faces", tag, f.faces), valid = 0;
  if (f.surfaces <= 0) zt_error("face object %#x: %d surfs", tag, f.surfaces), valid = 0;
  if (f.surface_scalars <= 0) zt_error("face object %#x: %d surf scalars", tag, f.surface_scalars), valid = 0;
  // Faces, surfaces and surface scalars are mandatory. The lists below are tested if their tag is
  // set, because a face object can do without curves, special points or bases.
  int lists = check_list(tag, f.face_list, SCENE_FACE, f.faces * 112, "face list");
  lists &= check_list(tag, f.surface_list, SCENE_SURFACE, f.surfaces * 144, "surface list");
  lists &= check_list(tag, f.surface_scalar_list, SCENE_GEOSCALAR, f.surface_scalars * 8, "surf_scalars");
  if (f.curve_list) lists &= check_list(tag, f.curve_list, SCENE_CURVE, f.curves * 104, "curves");
  if (f.specpoint_list) lists &= check_list(tag, f.specpoint_list, SCENE_CURVEPOINT, f.specpoints * 56, "specpnts");
  if (f.curve_scalar_list)
    lists &= check_list(tag, f.curve_scalar_list, SCENE_GEOSCALAR, f.curve_scalars * 8, "curve_scalars");
  if (f.basis_list && scene_check_kind(tag, f.basis_list, SCENE_BASISLIST, "basis list"))
    lists &= check_sublist(f.basis_list, scene_check_basislist, nullptr, "face object %#x: bad basis list %#x", tag);
  // The record checks compare indices with the counts in the object part. Those counts describe
  // the real lists only once the list sizes have been confirmed to match them.
  if (!lists) return 0;
  // The object part goes along so that the faces' surface and curve ranges can be checked against
  // the object's totals.
  valid &= check_sublist(f.face_list, scene_check_face, &f, "face object %#x: bad face list %#x", tag);
  valid &= check_sublist(f.surface_list, scene_check_surface, &f, "face object %#x: bad surface list %#x", tag);
  if (f.curve_list)
    valid &= check_sublist(f.curve_list, scene_check_curve, &f, "face object %#x: bad curve list %#x", tag);
  return valid;
}

int check_spacecurve_object(Tag tag, const SceneObject& object) {
  const ObjectSpaceCurvesPart& s = object.spacecurves;
  if (!s.spacecurves && !s.curves && !s.specpoints && !s.curve_scalars && !s.spacecurve_list && !s.curve_list &&
      !s.specpoint_list && !s.curve_scalar_list && !s.basis_list) {
    zt_error("spacecurve object %#x: no geometry", tag);
    return 0;
  }
  int valid = 1;
  if (s.spacecurves <= 0) zt_error("spacecurve object %#x: %d spacecurves", tag, s.spacecurves), valid = 0;
  if (s.curves <= 0) zt_error("spacecurve object %#x: %d curves", tag, s.curves), valid = 0;
  if (s.curve_scalars <= 0) zt_error("spacecurve object %#x: %d curve scalars", tag, s.curve_scalars), valid = 0;
  // Same scheme as for face objects: kinds and sizes first, then the records if the lists are
  // right.
  int lists = check_list(tag, s.spacecurve_list, SCENE_SPACECURVE, s.spacecurves * 72, "spacecurve list");
  lists &= check_list(tag, s.curve_list, SCENE_CURVE, s.curves * 104, "curves");
  if (s.specpoint_list) lists &= check_list(tag, s.specpoint_list, SCENE_CURVEPOINT, s.specpoints * 56, "specpnts");
  if (s.curve_scalar_list)
    lists &= check_list(tag, s.curve_scalar_list, SCENE_GEOSCALAR, s.curve_scalars * 8, "curve_scalars");
  if (s.basis_list && scene_check_kind(tag, s.basis_list, SCENE_BASISLIST, "basis list"))
    lists &=
        check_sublist(s.basis_list, scene_check_basislist, nullptr, "spacecurve object %#x: bad basis list %#x", tag);
  if (!lists) return 0;
  valid &= check_sublist(s.spacecurve_list, scene_check_spacecurve, &s,
                         "spacecurve object %#x: bad spacecurve list %#x", tag);
  // scene_check_curve reads its part as an ObjectFacesPart, a different type from the part of this
  // object. Null is passed instead, so the curves get just the tests that need no object totals.
  valid &= check_sublist(s.curve_list, scene_check_curve, nullptr, "spacecurve object %#x: bad curve list %#x", tag);
  return valid;
}

// The hair list holds start offsets into the scalar list, one per hair plus a closing one; hair i
// owns the scalars from first[i] up to but not including first[i + 1].
int check_hair_object(Tag tag, const SceneObject& object) {
  const ObjectHairPart& h = object.hair;
  // The comma operator reports the error and then yields 0 as the result.
  if (h.hairs <= 0) return zt_error("hair object %#x: contains 0 hairs", tag), 0;
  if (h.scalars <= 0) return zt_error("hair object %#x: contains 0 scalars", tag), 0;
  if (!h.hair_list) return zt_error("hair object %#x: no vector subtag", tag), 0;
  if (!h.scalar_list) return zt_error("hair object %#x: no scalars subtag", tag), 0;
  // The material is optional and tested if set; the two lists have been found present above.
  if (!scene_check_kind(tag, h.hair_list, SCENE_GEOINDEX, "hair list") ||
      !scene_check_kind(tag, h.scalar_list, SCENE_VECTOR, "scalar list") ||
      (object.material && !scene_check_kind(tag, object.material, SCENE_MATERIAL, "material")))
    return 0;
  int valid = 1;
  const int hair_size = zt_db_size(h.hair_list), scalar_size = zt_db_size(h.scalar_list);
  // Three hairs need 4 offsets, thus 16 bytes. This failure returns at once because the loop below
  // reads offsets up to first[hairs] and would run past a shorter list.
  if (hair_size != (h.hairs + 1) * 4) {
    zt_error("hair object %#x: hair subtag has wrong size %d, expected %d", tag, hair_size, (h.hairs + 1) * 4);
    return 0;
  }
  // The scalars themselves are not read here, so a wrong size is noted and the check goes on.
  if (scalar_size != h.scalars * 4) {
    zt_error("hair object %#x: scalar subtag has wrong size %d, expected %d", tag, scalar_size, h.scalars * 4);
    valid = 0;
  }
  if (h.degree < 1 || h.degree > 3) zt_error("hair object %#x: degree is %d, expected 1..3", tag, h.degree), valid = 0;
  auto* first = static_cast<const std::int32_t*>(zt_db_access(h.hair_list));
  if (!first) return 0;
  // A hair has per_hair scalars once and per_point scalars for each point. With 1 and 4, a hair of
  // 13 scalars has (13 - 1) / 4 = 3 points, while 14 scalars leave a remainder and fail. The test
  // for per_point <= 0 comes first to avoid a division by zero.
  const int per_hair = h.hair_settings[0], per_point = h.point_settings[0];
  for (int i = 0; i < h.hairs; ++i) {
    const int count = first[i + 1] - first[i];
    if (count <= 0) {
      zt_error("hair object %#x: hair %d has %d scalars", tag, i, count);
      valid = 0;
    } else if (per_point <= 0 || (count - per_hair) % per_point != 0) {
      zt_error("hair object %#x: hair %d has %d scalars, expected hair(%d) + npoints * point(%d)", tag, i, count,
               per_hair, per_point);
      valid = 0;
    }
  }
  // The closing offset must equal the scalar count, so that no scalars are left over behind the
  // last hair.
  if (first[h.hairs] != h.scalars) {
    zt_error("hair object %#x: hair list uses %d out of %d scalars", tag, first[h.hairs], h.scalars);
    valid = 0;
  }
  // Releases the pin from zt_db_access. A return added between there and here would have to do the
  // same.
  zt_db_unpin(h.hair_list);
  return valid;
}

// The size must be confirmed before `kind` or a part is read. The kind then selects which part of
// the record is valid.
int check_object(Tag tag, int size, const SceneObject* object, int depth) {
  if (size != kObjectSize) {
    zt_error("object %#x: wrong db item size %d, expected %d", tag, size, kObjectSize);
    return 0;
  }
  switch (object->kind) {
    case OBJECT_POLYGONS:
      return check_polygon_object(tag, *object);
    case OBJECT_FACES:
      return check_face_object(tag, *object);
    case OBJECT_BOXES:
      // The box is a separate element: its kind is verified first, then its contents are left to
      // zt_scene_check.
      return scene_check_kind(tag, object->boxes.box, SCENE_BOX, "box") && zt_scene_check(object->boxes.box);
    case OBJECT_SPACECURVES:
      return check_spacecurve_object(tag, *object);
    case OBJECT_SUBDIV:
      return 1;
    case OBJECT_HAIR:
      return check_hair_object(tag, *object);
    case OBJECT_PLACEHOLDER:
      // A placeholder is as valid as the object it stands for. A zero target or a chain that is
      // too deep falls through to the default and is reported as a bad object type.
      if (depth < kMaxPlaceholderDepth && object->placeholder.object) {
        const Tag target = object->placeholder.object;
        DbEntry* entry = db_access_entry(target);
        if (!entry) return 0;
        // The target's type is tested before its data is treated as an object; its size is tested
        // by the recursive call. The result is stored so that the target can be unpinned before
        // returning.
        const int valid = entry->type == SCENE_OBJECT &&
                          check_object(target, entry->size, static_cast<const SceneObject*>(entry->data), depth + 1);
        zt_db_unpin(target);
        return valid;
      }
      [[fallthrough]];
    default:
      zt_error("object %#x: bad object type %d", tag, object->kind);
      return 0;
  }
}

// Picks the layout for swapping the kind-specific part of an object. Null marks an unknown kind,
// which makes the import fail.
const char* object_part_layout(int kind) {
  switch (kind) {
    case OBJECT_POLYGONS:
      return kObjectPolygonsLayout;
    case OBJECT_FACES:
      return kObjectFacesLayout;
    case OBJECT_BOXES:
      return kObjectBoxesLayout;
    case OBJECT_SPACECURVES:
      return kObjectSpaceCurvesLayout;
    case OBJECT_SUBDIV:
      return kObjectSubdivLayout;
    case OBJECT_PLACEHOLDER:
      return kObjectPlaceholderLayout;
    case OBJECT_HAIR:
      return kObjectHairLayout;
    default:
      return nullptr;
  }
}

// Marks the vertex-line entries [offset, offset + count) as used. Result:
// false when one was used already.
bool claim(bool* used, int offset, int count) {
  // Entries marked before a collision stay marked, so after a false result the array is of no
  // further use. A count of 0 claims nothing.
  for (int i = offset; i < offset + count; ++i) {
    if (used[i]) return false;
    used[i] = true;
  }
  return true;
}

}  // namespace

// Shared starting point for faces and space curves; the caller chooses just the method. INT_MAX
// leaves the number of triangles practically unlimited.
ApproxRecord scene_default_approx(int method) {
  ApproxRecord approx{};
  approx.method = method;
  approx.style = APPROX_STYLE_TREE;
  approx.min_subdiv = 0;
  approx.max_subdiv = 5;
  approx.max_triangles = INT_MAX;
  return approx;
}

// `kind` decides which methods are legal as well as the noun in messages: 'c' for curves, 's'
// surfaces, 'f' faces, 'p' polygons. `index` serves the messages alone.
int scene_check_approx(const ApproxRecord* approx, char kind, Tag owner, int index) {
  const char* name = approx_owner(kind);
  int valid = 1;
  // Method 5 is reserved for curves and method 6 is refused for them. A style outside 0..6 is
  // reported through the same message, which prints the method.
  if (approx->method < 0 || approx->method > 9 || approx->style < 0 || approx->style > 6 ||
      (approx->method == 6 && kind == 'c') || (approx->method == 5 && kind != 'c')) {
    zt_error("%s %d in %#x: bad approx method %d", name, index, owner, approx->method);
    valid = 0;
  }
  if (approx->method == ztAPPROX_DEFTRIM && kind != 'f') {
    zt_error("%s %d in %#x: illegal use of ztAPPROX_DEFTRIM, may be used only in ztFace's", name, index, owner);
    valid = 0;
  }
  // The constants are tested for this method alone; with other methods negative values pass here.
  if (approx->method == ztAPPROX_PARAMETRIC && (approx->constants[0] < 0 || approx->constants[1] < 0)) {
    zt_error("%s %d in %#x: ztAPPROX_PARAMETRIC needs cnsts >= 0", name, index, owner);
    return 0;
  }
  return valid;
}

// Offsets are positions within one vertex line, and 0 means that the component is absent. `sizes`
// is null when no vector list belongs to the layout, as for faces; the tests against it are then
// skipped.
int scene_check_vertex_layout(Tag owner, const BoxVertexContent* layout, const BoxVectorSizes* sizes) {
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "%s %#x", zt_scene_type_name(owner ? zt_db_type(owner) : 0), owner);
  int valid = 1;
  // Captures `valid` by reference, so a failed test reports, clears the result and lets the next
  // test run.
  auto fail = [&](const char* text) {
    zt_error("%s: %s", prefix, text);
    valid = 0;
  };
  const BoxVertexContent& l = *layout;
  if (sizes) {
    if (sizes->points <= 0) fail("no points-in-space in vector list");
    // A component that the vertices refer to must have vectors to refer to. The reverse is
    // allowed: vectors without a matching offset are not reported.
    if (l.normal_offset && !sizes->normals) fail("vertices have normals, vectors don't");
    if (l.motion_offset && !sizes->motions) fail("vertices have motions, vectors don't");
    if ((l.deriv_offset || l.deriv2_offset) && !sizes->derivs) fail("vertices have derivs, vectors don't");
    if (l.texture_offset && !sizes->textures) fail("vertices have textures, vectors don't");
    if (l.bump_offset && !sizes->bumps) fail("vertices have bumps, vectors don't");
    if (l.user_offset && !sizes->users) fail("vertices have user vecs, vectors don't");
  }
  const int size = l.line_size;
  // One entry is used, so the last legal offset is size - 1.
  if (l.normal_offset && l.normal_offset >= size) fail("normal offset out of range");
  if (l.motion_offset && l.motion_offset + l.motion_count > size) fail("motion offset out of range");
  // First derivatives take 2 entries and second derivatives 3. In a line of 8, deriv_offset 6
  // covers 6 and 7 and passes while 7 fails; for deriv2_offset the last legal value is 5.
  if (l.deriv_offset && l.deriv_offset + 1 >= size) fail("derivs offset out of range");
  if (l.deriv2_offset && l.deriv2_offset + 2 >= size) fail("derivs2 offset out of range");
  if (l.texture_offset && l.texture_offset + l.texture_count > size) fail("texture offset out of range");
  if (l.bump_offset && l.bump_offset + l.bump_count > size) fail("bump offset out of range");
  if (l.user_offset && l.user_offset + l.user_count > size) fail("user offset out of range");
  // Overlap is examined only for layouts without earlier errors, so an offset already reported as
  // out of range is not used for marking.
  if (valid) {
    bool used[256] = {};
    // Entry 0 is claimed up front, and the optional components must then fit around it.
    bool distinct = size > 0 && claim(used, 0, 1);
    // Once two components collide, `distinct` stays false and the later claims are skipped. For
    // example, a normal at 1 and a texture at 1 with count 2 collide at entry 1.
    if (l.normal_offset) distinct = distinct && claim(used, l.normal_offset, 1);
    if (l.deriv_offset) distinct = distinct && claim(used, l.deriv_offset, 2);
    if (l.deriv2_offset) distinct = distinct && claim(used, l.deriv2_offset, 3);
    if (l.motion_offset) distinct = distinct && claim(used, l.motion_offset, l.motion_count);
    if (l.texture_offset) distinct = distinct && claim(used, l.texture_offset, l.texture_count);
    if (l.bump_offset) distinct = distinct && claim(used, l.bump_offset, l.bump_count);
    if (l.user_offset) distinct = distinct && claim(used, l.user_offset, l.user_count);
    if (!distinct) fail("vertex offsets overlap");
  }
  if (sizes) {
    // The sections may add up to less than the total, but not more: 8 points and 8 normals fit a
    // total of 16 or 20, not 15.
    const long sum = static_cast<long>(sizes->points) + sizes->normals + sizes->derivs + sizes->motions +
                     sizes->textures + sizes->bumps + sizes->users;
    if (sum > sizes->total) fail("sum of vector sections sizes > total");
  }
  return valid;
}

void* scene_create_object(Tag* tag, const SceneArgs&) {
  // Must be read before the call below, which gets a pointer to the tag and may change it. An
  // existing object keeps its settings; just a new one receives the defaults.
  const bool fresh = *tag == 0;
  auto* object = static_cast<SceneObject*>(scene_make_or_resize(tag, SCENE_OBJECT, kObjectSize));
  if (object && fresh) {
    object->shadow = object->reflection = object->refraction = object->finalgather = 2;
    object->transparency = 3;
    object->min_samples = -128;
    object->max_samples = 127;
    object->shadowmap = 1;
  }
  return object;
}

int scene_check_object(Tag tag, int size, void* data, void*) {
  return check_object(tag, size, static_cast<const SceneObject*>(data), 0);
}

int scene_import_object(DbEntry* entry, int swap) {
  if (entry->size != kObjectSize) {
    zt_error("cannot import object: size %d, expected %d", entry->size, kObjectSize);
    return 0;
  }
  // Without swapping the data is usable as it is, so the kind is not examined on this path.
  if (!swap) return 1;
  auto* object = static_cast<SceneObject*>(entry->data);
  // The header has to be swapped first because `kind` lies in it and selects the layout of the
  // part. With an unknown kind the import fails with the header already swapped.
  lib_swap_layout(object, kObjectHeaderLayout);
  const char* layout = object_part_layout(object->kind);
  if (!layout) {
    zt_nerror(2, "scn_import_object cannot handle object type %d", object->kind);
    return 0;
  }
  lib_swap_layout(object->part_bytes, layout);
  return 1;
}

// args.a is the number of faces. Unlike scene_create_object, this resets the records even when the
// tag already existed; scene_grow_face is the call that keeps them.
void* scene_create_face(Tag* tag, const SceneArgs& args) {
  void* data = scene_make_or_resize(tag, SCENE_FACE, static_cast<int>(args.a) * 112);
  if (data) fill_records(data, 0, static_cast<int>(args.a), default_face());
  return data;
}

void* scene_grow_face(Tag tag, const SceneArgs& args) {
  const ztFace fill = default_face();
  return grow_records(tag, static_cast<int>(args.a), &fill);
}

void* scene_create_surface(Tag* tag, const SceneArgs& args) {
  void* data = scene_make_or_resize(tag, SCENE_SURFACE, static_cast<int>(args.a) * 144);
  if (data) fill_records(data, 0, static_cast<int>(args.a), SceneSurface{});
  return data;
}

// The record type is given explicitly because it cannot be deduced from nullptr. Without a fill
// record the added surfaces are not initialised here.
void* scene_grow_surface(Tag tag, const SceneArgs& args) {
  return grow_records<SceneSurface>(tag, static_cast<int>(args.a), nullptr);
}

void* scene_create_curve(Tag* tag, const SceneArgs& args) {
  void* data = scene_make_or_resize(tag, SCENE_CURVE, static_cast<int>(args.a) * 104);
  if (data) fill_records(data, 0, static_cast<int>(args.a), SceneCurve{});
  return data;
}

void* scene_grow_curve(Tag tag, const SceneArgs& args) {
  return grow_records<SceneCurve>(tag, static_cast<int>(args.a), nullptr);
}

void* scene_create_spacecurve(Tag* tag, const SceneArgs& args) {
  void* data = scene_make_or_resize(tag, SCENE_SPACECURVE, static_cast<int>(args.a) * 72);
  // Overwrites existing records too when the tag is reused.
  if (data) fill_records(data, 0, static_cast<int>(args.a), default_spacecurve());
  return data;
}

void* scene_grow_spacecurve(Tag tag, const SceneArgs& args) {
  const SceneSpaceCurve fill = default_spacecurve();
  return grow_records(tag, static_cast<int>(args.a), &fill);
}

// `object_part` may be null, in which case the faces are tested without reference to an object.
// The record size 112 must match ztFace, since the loop steps through the data by that type.
int scene_check_face(Tag tag, int size, void* data, void* object_part) {
  if (!check_record_multiple("face", tag, size, 112)) return 0;
  auto* part = static_cast<const ObjectFacesPart*>(object_part);
  auto* faces = static_cast<const ztFace*>(data);
  int valid = 1;
  for (int i = 0; i < size / 112; ++i) {
    const ztFace& face = faces[i];
    valid &= scene_check_approx(&face.approx, 'f', tag, i);
    if (!(face.u_min < face.u_max))
      zt_error("face %d in %#x: null U range %g..%g", i, tag, face.u_min, face.u_max), valid = 0;
    if (!(face.v_min < face.v_max))
      zt_error("face %d in %#x: null V range %g..%g", i, tag, face.v_min, face.v_max), valid = 0;
    if (face.surfaces <= 0) zt_error("face %d in %#x: no surfaces", i, tag), valid = 0;
    if (!scene_check_vertex_layout(tag, &face.layout, nullptr)) {
      // The layout messages name just the item's tag, so this line tells which face they belong
      // to.
      zt_error("(previous message(s) apply to face %d)", i);
      valid = 0;
    }
    if (!part) continue;
    // With 5 surfaces in the object, a face starting at 3 may use 2 of them but not 3.
    if (face.first_surface + face.surfaces > part->surfaces) {
      zt_error("face %d in %#x: index %d + nsurf %d > object nsurf %d", i, tag, face.first_surface, face.surfaces,
               part->surfaces);
      valid = 0;
    }
    if (face.first_curve + face.curves > part->curves) {
      zt_error("face %d in %#x: index %d + ncurve %d > object ncurve %d", i, tag, face.first_curve, face.curves,
               part->curves);
      valid = 0;
    }
  }
  return valid;
}

int scene_check_surface(Tag tag, int size, void* data, void* object_part) {
  if (!check_record_multiple("surf", tag, size, 144)) return 0;
  auto* part = static_cast<const ObjectFacesPart*>(object_part);
  int basis_count = 0;
  // The basis list is pinned once for the whole item and stays pinned while the surfaces read from
  // it.
  const SceneBasisList* bases = part ? pin_basis_list(part->basis_list, &basis_count) : nullptr;
  auto* surfaces = static_cast<const SceneSurface*>(data);
  int valid = 1;
  for (int i = 0; i < size / 144; ++i) valid &= check_one_surface(tag, i, surfaces[i], part, bases, basis_count);
  // A non-null `bases` implies a non-null `part`, so the dereference here needs no test of its
  // own.
  if (bases) zt_db_unpin(part->basis_list);
  return valid;
}

int scene_check_curve(Tag tag, int size, void* data, void* object_part) {
  if (!check_record_multiple("curve", tag, size, 104)) return 0;
  auto* part = static_cast<const ObjectFacesPart*>(object_part);
  int basis_count = 0;
  // Curves need just the number of bases; the pointer is kept to know whether there is a pin to
  // release.
  const SceneBasisList* bases = part ? pin_basis_list(part->basis_list, &basis_count) : nullptr;
  auto* curves = static_cast<const SceneCurve*>(data);
  int valid = 1;
  for (int i = 0; i < size / 104; ++i) valid &= check_one_curve(tag, i, curves[i], part, basis_count);
  if (bases) zt_db_unpin(part->basis_list);
  return valid;
}

int scene_check_spacecurve(Tag tag, int size, void* data, void* object_part) {
  if (!check_record_multiple("spacecurve", tag, size, 72)) return 0;
  // The part type differs from the one used for faces and curves, so the caller must pass the part
  // of a space curve object or null.
  auto* part = static_cast<const ObjectSpaceCurvesPart*>(object_part);
  auto* curves = static_cast<const SceneSpaceCurve*>(data);
  int valid = 1;
  for (int i = 0; i < size / 72; ++i) {
    // Kind 'c' applies the curve rules for methods, and the messages will say "curve" for a space
    // curve.
    valid &= scene_check_approx(&curves[i].approx, 'c', tag, i);
    if (curves[i].curves <= 0) zt_error("spacecurve %d in %#x: no curves", i, tag), valid = 0;
    if (part && curves[i].first_curve + curves[i].curves > part->curves) {
      zt_error("spacecurve %d in %#x: index %d + ncurve %d > object ncurve %d", i, tag, curves[i].first_curve,
               curves[i].curves, part->curves);
      valid = 0;
    }
  }
  return valid;
}

// The scalars follow directly behind the basis records, so their position depends on `bases`,
// which must be set and in native byte order. With 2 bases they start 32 bytes after the header.
double* scene_basislist_scalars(SceneBasisList* list) {
  return reinterpret_cast<double*>(reinterpret_cast<unsigned char*>(list) + kBasisListHeader + 16 * list->bases);
}

void* scene_create_basislist(Tag* tag, const SceneArgs& args) {
  const int bases = static_cast<int>(args.a), scalars = static_cast<int>(args.b);
  auto* list = static_cast<SceneBasisList*>(
      scene_make_or_resize(tag, SCENE_BASISLIST, static_cast<int>(scene_basislist_size(bases, scalars))));
  // The counts are stored right after allocation because scene_basislist_scalars and the checks
  // derive the layout from them. The bases and scalars themselves are left for the caller to fill.
  if (list) {
    list->bases = bases;
    list->scalars = scalars;
  }
  return list;
}

void* scene_grow_basislist(Tag tag, const SceneArgs& args) {
  const int bases = static_cast<int>(args.a), scalars = static_cast<int>(args.b);
  auto* old = static_cast<SceneBasisList*>(zt_db_access(tag));
  if (!old) return nullptr;
  // The old counts are copied out while the list is pinned; they are needed later to find the old
  // scalars.
  const int old_bases = old->bases, old_scalars = old->scalars;
  zt_db_unpin(tag);
  // When the scalar count shrinks, just the leading ones that still fit are kept.
  const int keep = old_scalars < scalars ? old_scalars : scalars;
  const int size = static_cast<int>(scene_basislist_size(bases, scalars));
  const int old_size = static_cast<int>(scene_basislist_size(old_bases, old_scalars));
  // Both the old and the new layout must fit while data is moved, so the larger size is used
  // first. Going from 2 bases and 10 scalars to 4 bases and 4 scalars takes 112 bytes after the
  // header before and 96 afterwards; the item is cut down later.
  auto* list = static_cast<SceneBasisList*>(zt_db_realloc(tag, size > old_size ? size : old_size));
  // The move has to be a memmove: one basis more shifts the scalars by just 16 bytes, so with more
  // than 2 of them source and target overlap.
  auto* bytes = reinterpret_cast<unsigned char*>(list);
  // The scalars stay behind the bases: move them when the basis count changes.
  std::memmove(bytes + kBasisListHeader + 16 * bases, bytes + kBasisListHeader + 16 * old_bases,
               8 * static_cast<std::size_t>(keep));
  // The new bases occupy space where the old scalars began, so clearing them before the move would
  // destroy scalars.
  if (bases > old_bases)
    std::memset(bytes + kBasisListHeader + 16 * old_bases, 0, 16 * static_cast<std::size_t>(bases - old_bases));
  // Brings the item to its final size. The returned pointer replaces the old one, and `bytes` must
  // not be used from here on.
  list = static_cast<SceneBasisList*>(zt_db_realloc(tag, size));
  zt_db_unpin(tag);
  // Clears the scalars added behind the kept ones, which start 8 * keep bytes into the new scalar
  // area.
  if (scalars > keep)
    std::memset(reinterpret_cast<unsigned char*>(list) + kBasisListHeader + 16 * bases + 8 * keep, 0,
                8 * static_cast<std::size_t>(scalars - keep));
  list->bases = bases;
  list->scalars = scalars;
  return list;
}

int scene_check_basislist(Tag tag, int size, void* data, void*) {
  auto* list = static_cast<const SceneBasisList*>(data);
  // The counts are read once the item is known to hold a header; a shorter item reports the header
  // size as the expected one.
  const long expected = size >= kBasisListHeader ? scene_basislist_size(list->bases, list->scalars) : kBasisListHeader;
  if (size < kBasisListHeader || list->bases < 0 || list->scalars < 0 || size != expected) {
    zt_error("basis %#x: wrong db item size %d, expected %ld", tag, size, expected);
    return 0;
  }
  int valid = 1;
  for (int i = 0; i < list->bases; ++i) {
    const SceneBasis& basis = list->basis[i];
    if (basis.type < ztBASIS_BEZIER || basis.type > ztBASIS_TAYLOR)
      zt_error("basis %d in %#x: bad type %d (expected 1..%d)", i, tag, basis.type, ztBASIS_TAYLOR), valid = 0;
    if (basis.degree < 1 || basis.degree > kMaxBasisDegree)
      zt_error("basis %d in %#x: bad degree %d (not 1..%d)", i, tag, basis.degree, kMaxBasisDegree), valid = 0;
    // The step size and the scalars matter for matrix bases alone, so other types are done here.
    if (basis.type != ztBASIS_MATRIX) continue;
    if (basis.step_size < 1) zt_error("basis %d in %#x: bad stepsize %d < 1", i, tag, basis.step_size), valid = 0;
    // A basis of degree n stores a square matrix of n + 1 rows. Degree 3 needs 16 scalars, so in a
    // list of 32 it may start at 16 but not at 17.
    const int matrix = (basis.degree + 1) * (basis.degree + 1);
    if (basis.first_scalar < 0 || basis.first_scalar + matrix > list->scalars) {
      zt_error("basis %d in %#x: scalar index %d + matrix size %d > nscalars %d", i, tag, basis.first_scalar, matrix,
               list->scalars);
      valid = 0;
    }
  }
  return valid;
}

int scene_import_basislist(DbEntry* entry, int swap) {
  auto* list = static_cast<SceneBasisList*>(entry->data);
  if (entry->size < kBasisListHeader) {
    zt_error("cannot import basis list: size %d", entry->size);
    return 0;
  }
  // The two counts at the start must be in native order before the expected size can be computed
  // from them.
  if (swap) lib_swap32_array(list, 2);
  const long needed = 8L + 16L * list->bases + 8L * list->scalars;
  // Has to precede the array swaps, whose lengths come from these counts. For example, 2 bases and
  // 32 scalars need 8 + 32 + 256 = 296 bytes, and a different size is refused.
  if (list->bases < 0 || list->scalars < 0 || needed != entry->size) {
    zt_error("cannot import basis list: %d bases and %d scalars do not fit %d bytes", list->bases, list->scalars,
             entry->size);
    return 0;
  }
  if (!swap) return 1;
  // A basis consists of four 32-bit values, while the scalars are 64-bit and need their own swap.
  // `bases` is already native, so the scalars are found at the right place.
  lib_swap32_array(list->basis, 4L * list->bases);
  lib_swap64_array(scene_basislist_scalars(list), list->scalars);
  return 1;
}

int scene_check_polygon(Tag tag, int size, void* data, void* object_part) {
  if (!check_record_multiple("poly", tag, size, 20)) return 0;
  auto* part = static_cast<const ObjectPolygonsPart*>(object_part);
  auto* polygons = static_cast<const ScenePolygon*>(data);
  int valid = 1;
  for (int i = 0; i < size / 20; ++i) {
    const ScenePolygon& polygon = polygons[i];
    if (polygon.loops < 1) zt_error("poly %d in %#x: fewer than 1 loop", i, tag), valid = 0;
    if (polygon.vertices < 3) zt_error("poly %d in %#x: fewer than 3 vertices", i, tag), valid = 0;
    // A zero material is allowed; one that is set must refer to a material element.
    if (polygon.material && zt_db_type(polygon.material) != SCENE_MATERIAL)
      zt_error("poly %d in %#x: mtl tag %#x is not a material", i, tag, polygon.material), valid = 0;
    // The polygon's vertices are consecutive entries of the index list: starting at 10 with 4
    // vertices needs at least 14 indices. This is tested only when the object part is known.
    if (part && polygon.first_index + polygon.vertices > part->indices) {
      zt_error("poly %d in %#x: index %d + nvert %d > number of object indices %d", i, tag, polygon.first_index,
               polygon.vertices, part->indices);
      valid = 0;
    }
  }
  return valid;
}
