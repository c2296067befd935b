// Object tessellation: what an instance instances is tessellated into one
// result, each object by the approximation code of its kind.
#include "gap/gapcu.h"
#include "kit/sds.h"
#include "gap/gapzt.h"
#include "runtime/msg.h"
#include "runtime/par.h"
#include "scene/dbutil.h"
#include "scene/scncall1.h"

namespace {

// A tag of 0 means that nothing was produced and is left out, so an object without a result adds
// no entry that gapzt_tessellate_item would count or merge.
void add_result(VarArray* results, Tag tag) {
  if (tag == 0) return;
  geozt_vararray_reserve(results, 1);
  *geozt_vararray_at<Tag>(results, results->num++) = tag;
}

// A subdivision surface through the outside support, displaced when its
// materials ask for it.
Tag subdiv_result(Tag instance, TessStatistics* stats) {
  GapContext* gap = gapzt_context();
  Tag box = sds_tessellate_object(&gap->state, instance, 0);
  // Passing 0 as the object makes gapzt_displacement_required look it up through the instance. The
  // test is skipped when the support made no box, since there is nothing to displace.
  if (box != 0 && gapzt_displacement_required(0, instance, &gap->options))
    box = gapzt_displace_subdiv_surface(box, 0, 0, instance, stats);
  return box;
}

// The object's result when no region is given.
Tag whole_object_result(Tag instance, ObjectApproxContext* c, TessStatistics* stats) {
  const SceneObject* object = c->object;
  switch (object->kind) {
    case OBJECT_POLYGONS: return gappo_approximate_polygon_object(instance, object, stats, 0, 0);
    case OBJECT_FACES: return gapfa_approximate_object(c, stats, 7);
    case OBJECT_BOXES:
      // A displaced box object goes through the polygon approximation. Otherwise the tag returned
      // below still belongs to the object, so a caller must compare it with the object's own box
      // before deleting it, as box_exec and hand_over_box do.
      if (gapzt_displacement_required(0, instance, &gapzt_context()->options))
        return gappo_approximate_polygon_object(instance, object, stats, 0, 0);
      return object->boxes.box;  // the stored box itself
    case OBJECT_SUBDIV: return subdiv_result(instance, stats);
    case OBJECT_ALGEBRAIC: return gapzt_approximate_algebraic(instance);
    default: zt_nwarning(7, "invalid object type"); return 0;
  }
}

// The result of one region of the object.
Tag region_result(Tag instance, ObjectApproxContext* c, TessStatistics* stats, Tag region, std::uint32_t jobs) {
  switch (c->object->kind) {
    case OBJECT_POLYGONS:
    case OBJECT_BOXES: return gappo_approximate_polygon_object(instance, c->object, stats, region, jobs);
    case OBJECT_FACES: return gapfa_approximate_uv_patch(c, stats, region, jobs);
    // The region's tag is passed on unchanged as the result; no approximation or displacement
    // happens here.
    case OBJECT_SUBDIV: return region;
    default: zt_nwarning(7, "invalid object type"); return 0;
  }
}

// The instance and its object, pinned for one call.
struct PinnedObject {
  const SceneInstance* record = nullptr;
  const SceneObject* object = nullptr;
  Tag real = 0;
};

// A non-null record after a failed access shows that the instance itself was pinned, so that pin
// is dropped here. The callers then return without calling gapzt_release_instance_object.
bool pin_instance_object(Tag instance, PinnedObject* p) {
  if (gapzt_access_instance_object(instance, &p->record, &p->real, nullptr, &p->object)) return true;
  if (p->record != nullptr) zt_db_unpin(instance);
  return false;
}

}  // namespace

// The 0 returned here is dropped by add_result. With no other result, gapzt_tessellate_item also
// returns 0 and gapzt_finish_result puts an empty nbox in its place.
Tag gapzt_approximate_algebraic(Tag) {
  zt_nwarning(1, "algebraic surfaces not implemented yet");
  return 0;
}

// Adds at most one result for the object in c->object. The instance and its object stay pinned
// until the approximation has returned, and the view is set up first because the approximation
// code receives it through c.
void gapzt_approximate_object(Tag instance, ObjectApproxContext* c, TessStatistics* stats, Tag region,
                              std::uint32_t job_count, VarArray* results) {
  PinnedObject pinned;
  if (!pin_instance_object(instance, &pinned)) return;
  gapzt_setup_view(instance, &c->view);
  if (region != 0) {
    zt_db_access(region);
    add_result(results, region_result(instance, c, stats, region, job_count));
    zt_db_unpin(region);
  } else {
    add_result(results, whole_object_result(instance, c, stats));
  }
  gapzt_release_instance_object(instance, pinned.record, pinned.real);
}

// Puts the object's space curves into one line box, using the polylines and curves that
// gapzt_tessellate_one_object left in c. The curve count is read from the pinned object, and a box
// that stays 0 adds no result.
void gapzt_approximate_spacecurve_object(Tag instance, ObjectApproxContext* c, VarArray* results) {
  PinnedObject pinned;
  if (!pin_instance_object(instance, &pinned)) return;
  Tag box = 0;
  int counter = 0;
  const auto count = static_cast<std::uint32_t>(pinned.object->spacecurves.spacecurves);
  gapzt_spacecurve_linebox(&box, &counter, pinned.object, c->polylines, count, c->spacecurves);
  add_result(results, box);
  gapzt_release_instance_object(instance, pinned.record, pinned.real);
}

// Runs in three stages: prepare the curves, approximate, free. Only face and space-curve objects
// have curves to prepare; for other kinds prepared keeps its initial 1 and they go straight to
// gapzt_approximate_object.
void gapzt_tessellate_one_object(Tag instance, const SceneObject* object, TessStatistics* stats, Tag region,
                                 std::uint32_t job_count, VarArray* results) {
  gapzt_context()->job_count = job_count;
  ObjectApproxContext c{};
  c.instance_tag = instance;
  c.object = object;
  int prepared = 1;
  if (object->kind == OBJECT_FACES) {
    gapzt_alloc_object_arrays(&c);
    prepared = gapzt_prepare_face_object_curves(&c, stats, nullptr, job_count);
  } else if (object->kind == OBJECT_SPACECURVES) {
    gapzt_alloc_object_arrays(&c);
    prepared = gapzt_prepare_spacecurve_object_curves(&c, stats);
  }
  // A failed preparation or an abort skips only the approximation. The clean-up below still runs,
  // because the arrays were allocated before the outcome was known.
  if (prepared != 0 && !zt_par_aborted()) {
    if (object->kind == OBJECT_SPACECURVES) {
      gapzt_approximate_spacecurve_object(instance, &c, results);
    } else {
      gapzt_approximate_object(instance, &c, stats, region, job_count, results);
    }
  }
  // These kind tests mirror the ones before the approximation, so exactly what was allocated there
  // is freed here.
  if (object->kind == OBJECT_FACES) {
    gapzt_free_object_arrays(&c);
    gapzt_release_face_list(&c);
  } else if (object->kind == OBJECT_SPACECURVES) {
    gapzt_free_object_arrays(&c);
    gapzt_release_spacecurve_list(&c);
  }
}

Tag gapzt_tessellate_item(Tag instance, TessStatistics* stats, Tag region, std::uint32_t job_count) {
  VarArray results;
  geozt_vararray_init(&results, sizeof(Tag));
  const auto* record = static_cast<const SceneInstance*>(zt_db_access(instance));
  if (record != nullptr) {
    int type = 0;
    const void* item = record->item != 0 ? zt_db_access_type(&type, record->item) : nullptr;
    if (type == SCENE_OBJECT) {
      Tag real = 0;
      // real becomes nonzero only when a placeholder was followed and its real object was pinned,
      // which is why the unpin below depends on it.
      const SceneObject* used = gapzt_follow_placeholder(static_cast<const SceneObject*>(item), &real);
      if (used != nullptr) gapzt_tessellate_one_object(instance, used, stats, region, job_count, &results);
      if (real != 0) zt_db_unpin(real);
    } else if (type == SCENE_GROUP) {
      const auto* group = static_cast<const SceneGroup*>(item);
      if (group->merge != 0) {
        gapte_tessellate_merge_group(instance, group, stats, &results);
      } else {
        zt_nerror(5, "group received is not a merge_group");
      }
    } else {
      zt_nerror(6, "invalid tag type");
    }
    // The item is unpinned before the instance, because its tag is read from the instance record.
    if (item != nullptr) zt_db_unpin(record->item);
    zt_db_unpin(instance);
  }
  Tag result = 0;
  // No entry gives 0, and a single entry is returned as it is, which lets a box object's stored
  // box pass through uncopied. With three entries, the three are merged into one box and then
  // deleted.
  if (results.num == 1) {
    result = *geozt_vararray_at<Tag>(&results, 0);
  } else if (results.num > 1) {
    result = gapzt_merge_boxes(&results);
    gapzt_delete_boxes(&results);
  }
  geozt_vararray_free(&results);
  return result;
}
