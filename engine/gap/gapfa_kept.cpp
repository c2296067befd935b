// Faces of displaced merge groups. Until their regions are kept for the
// merge of finished meshes (issue G3, with G2's keep road), each member is
// tessellated and displaced on its own, unmerged: its box is made at once
// and held in the member's second merge-work slot, and its polylines are
// released so that the merge of finished meshes finds nothing to join.
#include "gap/gapfa.h"
#include "gap/gapzt.h"

void gapfa_approximate_object_kept(ObjectApproxContext* context, VarArray*, TessStatistics* stats) {
  auto* held = static_cast<Tag*>(context->merge_work[1]);
  if (held == nullptr) return;
  held[0] = gapfa_approximate_object(context, stats, 7);
  gapcu_free_face_polylines(gapzt_object_items(context), context->polyline_counts, context->polylines);
  for (std::uint32_t f = 0; f < gapzt_object_items(context); ++f) context->polyline_counts[f] = 0;
}

void gapfa_write_kept_faces(ObjectApproxContext* context, VarArray* results) {
  auto* held = static_cast<Tag*>(context->merge_work[1]);
  if (held == nullptr || held[0] == 0) return;
  geozt_vararray_reserve(results, 1);
  *geozt_vararray_at<Tag>(results, results->num++) = held[0];
  held[0] = 0;
}
