// The merge-group driver: the face objects of a merge group are prepared
// together, their curves approximated with the group's merge distance so
// that adjacency detection can find where faces of different objects touch,
// the input and detected connections merged into shared polylines, and the
// faces tessellated; displaced groups are merged on their finished meshes.
#include <cstring>

#include "gap/gapad.h"
#include "gap/gapfa.h"
#include "gap/gapte.h"
#include "gap/geost.h"
#include "gap/gapzt.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/par.h"
#include "runtime/threadstate.h"
#include "scene/dbutil.h"

namespace {

constexpr double kSmallestEpsilon = 0.001;

bool merging_on() { return gapzt_context()->options.merge_off == 0; }

// Tag 0 stands for no box and is not recorded.
void add_result(VarArray* results, Tag box) {
  if (box == 0) return;
  geozt_vararray_reserve(results, 1);
  *geozt_vararray_at<Tag>(results, results->num++) = box;
}

// Objects that do not take part in merging are tessellated at once into results, get no member and
// do not raise count. The others are pushed in front of the list, so member 0 is the object
// collected last. Later steps rely on node m of the list and contexts[m] describing the same
// object.
void collect_object(Tag tag, const SceneObject* object, Tag object_tag, MergeMember** list, std::uint32_t* count,
                    TessStatistics* stats, VarArray* results) {
  if (!merging_on() || object->kind != OBJECT_FACES) {
    if (object->kind == OBJECT_SPACECURVES) zt_nwarning(75, "Spacecurve merge group treated as objects.");
    gapzt_tessellate_one_object(tag, object, stats, 0, 1, results);
    return;
  }
  auto* node = static_cast<MergeMember*>(zt_mem_int_allocate("", 0, sizeof(MergeMember)));
  *node = MergeMember{tag, object_tag, *list};
  *list = node;
  ++*count;
}

void collect_group(SceneGroup* group, MergeMember** list, std::uint32_t* count, TessStatistics* stats,
                   VarArray* results) {
  GapContext* gap = gapzt_context();
  if (gap->options.strips != 0) {
    zt_nwarning(79, "Strips output turned off for merge groups.");
    // Cleared before the kids are visited, since collecting can already tessellate an object that
    // does not merge.
    gap->options.strips = 0;
  }
  const Tag* kids = scene_group_kids(group);
  // Kids that are groups come back here through gapte_collect_merge_group, so nested groups end up
  // in one flat list.
  for (std::int32_t k = 0; k < group->kid_count; ++k) gapte_collect_merge_group(kids[k], list, count, stats, results);
}

// Needs the flags set by gapzt_mark_displaced_faces during preparation; a member without a flag
// array counts as not displaced. One displaced face anywhere sends the whole group down the
// displaced path.
bool any_face_displaced(std::uint32_t count, const ObjectApproxContext* contexts) {
  for (std::uint32_t m = 0; m < count; ++m) {
    const ObjectApproxContext& c = contexts[m];
    if (c.displaced_faces == nullptr) continue;
    for (std::uint32_t f = 0; f < gapzt_object_items(&c); ++f)
      if (c.displaced_faces[f] != 0) return true;
  }
  return false;
}

void alloc_merge_work(ObjectApproxContext* c) {
  const std::uint32_t faces = gapzt_object_items(c);
  // An object without faces still gets one slot per array, so that no allocation has size zero.
  const std::size_t slots = faces != 0 ? faces : 1;
  c->merge_work[0] = zt_mem_int_allocate("", 0, slots * sizeof(VarArray));
  c->merge_work[1] = zt_mem_int_allocate("", 0, slots * sizeof(void*));
  c->merge_work[2] = zt_mem_int_allocate("", 0, slots * sizeof(void*));
  auto* regions = static_cast<VarArray*>(c->merge_work[0]);
  for (std::uint32_t f = 0; f < faces; ++f) geozt_vararray_init(&regions[f], sizeof(TrimRegion));
}

// Pointers are cleared as they are released, so a second call finds nothing left to release.
void free_merge_work(ObjectApproxContext* c) {
  for (void*& work : c->merge_work) {
    if (work != nullptr) zt_mem_int_release("", 0, work);
    work = nullptr;
  }
}

// One patch list (CellGrid per face) per member.
VarArray* new_patch_lists(std::uint32_t count) {
  auto* lists = static_cast<VarArray*>(zt_mem_int_allocate("", 0, sizeof(VarArray) * count));
  for (std::uint32_t m = 0; m < count; ++m) geozt_vararray_init(&lists[m], sizeof(CellGrid));
  return lists;
}

void free_patch_lists(VarArray* lists, std::uint32_t count) {
  if (lists == nullptr) return;
  for (std::uint32_t m = 0; m < count; ++m) geozt_vararray_free(&lists[m]);
  zt_mem_int_release("", 0, lists);
}

// The input connections of the group: after the member slots, rounded up
// to an even number.
const FaceConnection* input_connections(const SceneGroup* group) {
  return scene_group_connections(const_cast<SceneGroup*>(group));
}

DetectedConnection* detected(const VarArray* connections, std::uint32_t i) {
  return geozt_vararray_at<DetectedConnection>(connections, i);
}

}  // namespace

// Members keep only tags, so the pins taken here are dropped before returning and
// gapte_prepare_group_objects accesses the objects again.
void gapte_collect_merge_group(Tag tag, MergeMember** list, std::uint32_t* count, TessStatistics* stats,
                               VarArray* results) {
  const auto* instance = static_cast<const SceneInstance*>(zt_db_access(tag));
  if (instance == nullptr) return;
  int type = 0;
  void* item = instance->item != 0 ? zt_db_access_type(&type, instance->item) : nullptr;
  if (type == SCENE_OBJECT) {
    Tag real = 0;
    const SceneObject* used = gapzt_follow_placeholder(static_cast<const SceneObject*>(item), &real);
    // When a placeholder leads to another object, real is nonzero: the member records that tag,
    // and its pin is released separately from the one on instance->item.
    if (used != nullptr) collect_object(tag, used, real != 0 ? real : instance->item, list, count, stats, results);
    if (real != 0) zt_db_unpin(real);
  } else if (type == SCENE_GROUP) {
    collect_group(static_cast<SceneGroup*>(item), list, count, stats, results);
  }
  if (item != nullptr) zt_db_unpin(instance->item);
  zt_db_unpin(tag);
}

// Returns 1 also when an abort ends the loop early, so the caller has to ask zt_par_aborted
// itself. Contexts must come in zeroed: members that were not reached keep a null object, by which
// gapte_release_group_objects skips them. The object pin taken here is held until that release.
int gapte_prepare_group_objects(const MergeMember* list, ObjectApproxContext* contexts) {
  std::uint32_t m = 0;
  for (const MergeMember* node = list; node != nullptr && !zt_par_aborted(); node = node->next, ++m) {
    ObjectApproxContext* c = &contexts[m];
    c->instance_tag = node->instance;
    c->object_tag = node->object;
    c->object = static_cast<const SceneObject*>(zt_db_access(node->object));
    c->merge_member = 1;
    gapzt_alloc_object_arrays(c);
    if (gapzt_access_face_list(c) == 0) {
      zt_nerror(71, "retrieval of data base items for surface conversion and curve conversion and  approximation "
                    "failed");
      zt_nerror(10, "retrieval of data base items for surface conversion and curve conversion and approximation "
                    "failed");
      return 0;
    }
    gapzt_mark_displaced_faces(c);
    alloc_merge_work(c);
  }
  return 1;
}

// Undoes the preparation for as many members as it reached, also after a failure, then frees the
// connections and the contexts array itself, so the caller must not use contexts afterwards.
void gapte_release_group_objects(MergeMember** list, std::uint32_t count, ObjectApproxContext* contexts,
                                 VarArray* connections) {
  std::uint32_t m = 0;
  while (*list != nullptr) {
    MergeMember* node = *list;
    *list = node->next;
    if (m < count && contexts[m].object != nullptr) {
      ObjectApproxContext* c = &contexts[m];
      gapzt_free_object_arrays(c);
      free_merge_work(c);
      gapzt_release_face_list(c);
      zt_db_unpin(node->object);
    }
    zt_mem_int_release("", 0, node);
    ++m;
  }
  geozt_vararray_free(connections);
  zt_mem_int_release("", 0, contexts);
}

// Curves are approximated here with the merge distance to find touching faces, and
// gapte_tessellate_merge_group approximates them again with 0.0. The counts of this first pass go
// to scratch, so the group's statistics do not include them.
int gapte_merge_detect_adjacency(VarArray* connections, const SceneGroup* group, std::uint32_t count,
                                 ObjectApproxContext* contexts, double* epsilon) {
  *epsilon = group->merge_epsilon < kSmallestEpsilon ? 0.0 : group->merge_epsilon;
  TessStatistics scratch{};
  for (std::uint32_t m = 0; m < count; ++m) {
    gapzt_setup_view(contexts[m].instance_tag, &contexts[m].view);
    gapcu_approximate_object_curves(*epsilon, &contexts[m], &scratch, nullptr, 1);
  }
  // Initialised even when detection is skipped, because the list is freed later whatever the
  // distance.
  geozt_vararray_init(connections, sizeof(DetectedConnection));
  if (*epsilon > 0.0 && !zt_par_aborted() && !gapad_detect_adjacency(*epsilon, count, contexts, connections)) {
    zt_nerror(12, "adjacency detection failed");
    return 0;
  }
  return 1;
}

void gapte_check_merged_curves(const SceneGroup* group, const VarArray* connections, std::uint32_t count,
                               ObjectApproxContext* contexts, double epsilon) {
  if (!merging_on()) return;
  const FaceConnection* inputs = input_connections(group);
  for (std::int32_t k = 0; k < group->connection_count; ++k)
    if (!gapad_mark_connection(count, contexts, &inputs[k]))
      zt_nwarning(87, "approximation of merged curve might be too coarse");
  // The distance is either 0 or at least kSmallestEpsilon by now, so this leaves out the case
  // where no detection ran.
  if (epsilon < kSmallestEpsilon) return;
  for (std::uint32_t k = 0; k < connections->num; ++k)
    if (!gapad_mark_connection(count, contexts, &detected(connections, k)->connection))
      zt_nwarning(89, "approximation of merged curve might be too coarse");
}

// Input connections are merged first, then the detected ones. A failed merge is reported and the
// loop goes on with the next connection, while an abort ends both loops.
void gapte_merge_connections(const SceneGroup* group, VarArray* connections, std::uint32_t count,
                             ObjectApproxContext* contexts, double epsilon) {
  if (!merging_on()) return;
  const FaceConnection* inputs = input_connections(group);
  for (std::int32_t k = 0; k < group->connection_count && !zt_par_aborted(); ++k) {
    FaceConnection c = inputs[k];  // the scene's record stays as given
    if (!gapad_merge_connection(count, contexts, &c, nullptr, nullptr))
      zt_nerror(14, "merging using input connections failed");
  }
  if (epsilon < kSmallestEpsilon) return;
  for (std::uint32_t k = 0; k < connections->num && !zt_par_aborted(); ++k) {
    DetectedConnection* d = detected(connections, k);
    if (!gapad_merge_connection(count, contexts, &d->connection, d->start, d->end))
      zt_nerror(15, "merging using connections produced by adjacency detection failed");
  }
}

// Runs one job over the members and appends the box of each object that yields one. A plain group
// calls it twice, with job 11 before the connections are merged and 7 after. A displaced group
// makes only the first call, passing patch lists, and leaves the rest to
// gapte_merge_displaced_group.
void gapte_approximate_group_faces(int job_kind, const MergeMember* list, std::uint32_t count,
                                   ObjectApproxContext* contexts, TessStatistics* stats, VarArray* results,
                                   VarArray* patches) {
  std::uint32_t m = 0;
  for (const MergeMember* node = list; node != nullptr && m < count && !zt_par_aborted(); node = node->next, ++m) {
    zt_db_access(node->instance);
    zt_db_access(node->object);
    VarArray* grids = patches != nullptr ? &patches[m] : nullptr;
    add_result(results, gapfa_approximate_object(&contexts[m], stats, job_kind, grids));
    zt_db_unpin(node->object);
    zt_db_unpin(node->instance);
  }
}

// The members' faces are approximated and kept first, because adjacency is then detected afresh
// across the finished meshes, and they are written only after the mesh merges. The earlier
// connection list has already served gapte_merge_connections and is replaced here.
void gapte_merge_displaced_group(VarArray* connections, const SceneGroup*, std::uint32_t count,
                                 ObjectApproxContext* contexts, double epsilon, TessStatistics* stats,
                                 VarArray* results, VarArray* patches) {
  GapContext* gap = gapzt_context();
  if (gap->options.strips != 0) {
    zt_nwarning(78, "Strip output not yet implemented for displaced geometry");
    gap->options.strips = 0;
  }
  std::uint32_t m = 0;
  for (; m < count && !zt_par_aborted(); ++m)
    gapfa_approximate_object_kept(&contexts[m], patches != nullptr ? &patches[m] : nullptr, stats);
  // Here m continues where an abort stopped the loop above: with 5 members and an abort after 2,
  // members 2, 3 and 4 still have their grids released. Without an abort m equals count and
  // nothing is done.
  for (; patches != nullptr && m < count; ++m) gapfa_release_patch_grids(&contexts[m], &patches[m], 0);
  geozt_vararray_free(connections);
  geozt_vararray_init(connections, sizeof(DetectedConnection));
  const bool merge = epsilon >= kSmallestEpsilon && !zt_par_aborted();
  if (merge && !gapad_detect_polyline_adjacency(epsilon, count, contexts, connections)) {
    zt_nerror(53, "adjacency detection failed");
    // After a failed detection the kept faces still go through the writer, but with no result
    // list.
    for (std::uint32_t m = 0; m < count; ++m) gapfa_write_kept_faces(&contexts[m], nullptr);
    return;
  }
  for (std::uint32_t k = 0; merge && merging_on() && k < connections->num && !zt_par_aborted(); ++k)
    if (!gapad_merge_mesh_connection(count, contexts, &detected(connections, k)->connection))
      zt_nerror(54, "merging using connections produced by adjacency detection failed");
  // Also reached after an abort or when nothing was merged, so the kept faces of each member pass
  // through here.
  for (std::uint32_t m = 0; m < count; ++m) gapfa_write_kept_faces(&contexts[m], results);
}

// The order matters: all members are converted before adjacency is sought across them, and
// connections are merged only after the first face pass. The first failure turns ok false and
// skips the remaining steps, but the release at the end still runs.
void gapte_tessellate_merge_group(Tag instance, const SceneGroup* group, TessStatistics* stats, VarArray* results) {
  ModuleScope scope(MOD_GAPTE);
  MergeMember* list = nullptr;
  std::uint32_t count = 0;
  gapte_collect_merge_group(instance, &list, &count, stats, results);
  if (count > 0) {
    auto* contexts = static_cast<ObjectApproxContext*>(zt_mem_int_allocate("", 0, sizeof(ObjectApproxContext) * count));
    std::memset(static_cast<void*>(contexts), 0, sizeof(ObjectApproxContext) * count);
    // Starts out empty because the release frees it even when preparation or conversion fails
    // before detection initialises it.
    VarArray connections{};
    double epsilon = 0;
    // An abort stops the preparation early, leaving members unprepared.
    bool ok = gapte_prepare_group_objects(list, contexts) != 0 && !zt_par_aborted();
    for (std::uint32_t m = 0; ok && m < count; ++m) ok = gapcu_convert_face_object(&contexts[m], stats);
    ok = ok && gapte_merge_detect_adjacency(&connections, group, count, contexts, &epsilon);
    if (ok) {
      gapte_check_merged_curves(group, &connections, count, contexts, epsilon);
      for (std::uint32_t m = 0; m < count; ++m) {
        gapcu_standalone_surfaces(&contexts[m]);
        gapcu_approximate_object_curves(0.0, &contexts[m], stats, nullptr, 1);
      }
      // A displaced group triangulates its faces on the grids their loops
      // were prepared on.
      VarArray* patches = any_face_displaced(count, contexts) ? new_patch_lists(count) : nullptr;
      gapte_approximate_group_faces(11, list, count, contexts, stats, results, patches);
      gapte_merge_connections(group, &connections, count, contexts, epsilon);
      if (patches != nullptr)
        gapte_merge_displaced_group(&connections, group, count, contexts, epsilon, stats, results, patches);
      else
        gapte_approximate_group_faces(7, list, count, contexts, stats, results);
      free_patch_lists(patches, count);
    }
    gapte_release_group_objects(&list, count, contexts, &connections);
  }
}
