// The end of a tessellation job or of an immediate tessellation: the result
// is bounded and counted, the statistics reported, the context ended; a
// missing result becomes an empty nbox so that every box-list entry has one.
#include <algorithm>

#include "gap/gapzt.h"
#include "runtime/par.h"
#include "runtime/threadstate.h"
#include "scene/dbutil.h"
#include "scene/scnbox.h"
#include "scene/scncall1.h"

namespace {
constexpr SceneArg kEmptyBoxType = 2;

// Recomputes an nbox's bounding box from its vertices and counts its
// triangles; other results (line boxes) are left as they are.
void bound_and_count(Tag result, TessStatistics* stats) {
  if (zt_db_type(result) != SCENE_NBOX) return;
  gapzt_box_update(result);
  const auto* nbox = static_cast<const SceneNBox*>(zt_db_access(result));
  if (nbox == nullptr) return;
  // A negative count is taken as 0; converted directly, -1 would add 4294967295 to the statistics.
  stats->triangles += static_cast<std::uint32_t>(std::max(nbox->triangles, 0));
  zt_db_unpin(result);
}

Tag empty_nbox() {
  NBoxVertexInfo info{};
  Tag tag = 0;
  zt_scene_create(&tag, SCENE_NBOX, reinterpret_cast<SceneArg>(&info), 0, 0, 0, 0, 0, kEmptyBoxType, 0);
  zt_scene_edit_end(tag);
  return tag;
}
}  // namespace

// Closes the statistics and the context that the caller opened, and replaces a missing result with
// an empty nbox. Triangles are counted before the statistics are stopped and reported, and the
// report reads the context, so it has to come before gapzt_context_end.
void gapzt_finish_result(Tag instance, Tag, std::int32_t job_index, TessStatistics* stats, Tag* result, int) {
  GapContext* c = gapzt_context();
  if (*result != 0) {
    if (zt_par_aborted()) {
      // After an abort the result is deleted and cleared, which leads to the empty nbox below. A
      // box that belongs to the object must not arrive here in that case; box_exec clears it
      // beforehand.
      zt_scene_delete(*result);
      *result = 0;
    } else {
      bound_and_count(*result, stats);
    }
  }
  geozt_stats_stop(stats);
  geozt_stats_report(stats, instance, job_index, c->options.max_displace, c->largest_displacement);
  gapzt_context_end(c);
  if (*result != 0) return;
  *result = empty_nbox();
  if (instance == 0) return;
  if (const auto* record = static_cast<const SceneInstance*>(zt_db_access(instance))) {
    // The item's tag is copied while the instance is pinned. Only an object whose result was
    // missing gets marked as changed.
    Tag item = record->item;
    zt_db_unpin(instance);
    if (item != 0) db_mark_changed(item);
  }
}

// Tessellates on the calling thread without a job, with region and job count 0. A plain box is
// converted to an nbox and then deleted, while other result types are kept.
Tag gapzt_tessellate_object(Tag instance, int object_space, Tag camera_instance, Tag options) {
  ModuleScope scope(MOD_GAPZT);
  TessStatistics stats;
  geozt_stats_start(&stats);
  GapContext* c = gapzt_context();
  gapzt_context_begin(c, instance, camera_instance, options, 0, object_space ? 'o' : 'c', 31);
  gapzt_context_init_state(c);
  Tag result = 0;
  if (!zt_par_aborted()) result = gapzt_tessellate_item(instance, &stats, 0, 0);
  if (result != 0 && zt_db_type(result) == SCENE_BOX) {
    Tag box = result;
    result = gapzt_box_to_nbox(box);
    zt_scene_delete(box);
  }
  gapzt_finish_result(instance, camera_instance, 0, &stats, &result, 0);
  return result;
}

// Orders the triangles by material, in place. It works on a box's primitives, so it has to run
// before gapzt_box_to_nbox. Triangles of equal material may change their order, as std::sort is
// not stable.
void gapzt_sort_box_triangles(Tag instance, Tag box_tag) {
  const GapContext* c = gapzt_context();
  std::uint8_t flags = c->options.triangle_sort;
  if (flags == 0 || c->options.strips) return;
  std::int32_t kind = -1;
  bool own_flag = false;
  if (const auto* record = static_cast<const SceneInstance*>(zt_db_access(instance))) {
    own_flag = record->triangle_sort != 0;
    gapzt_instance_object_kind(&kind, record);
    zt_db_unpin(instance);
  }
  // With triangle_sort 2 every polygon or box object is sorted; with 1 only those whose instance
  // sets its own flag. With 0 the function has already returned, whatever the instance says.
  if (!((flags & 2) || own_flag) || (kind != OBJECT_POLYGONS && kind != OBJECT_BOXES)) return;
  auto* box = static_cast<SceneBox*>(zt_db_access(box_tag));
  if (box == nullptr) return;
  auto* triangles = static_cast<SceneBoxTriangle*>(box_primitives(box));
  std::sort(triangles, triangles + std::max(box->primitives, 0),
            [](const SceneBoxTriangle& a, const SceneBoxTriangle& b) { return a.material < b.material; });
  zt_db_unpin(box_tag);
}
