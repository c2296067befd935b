// Stand-ins for neighbouring entry points whose own work has not landed.
// Each keeps the contract its callers rely on and says who replaces it.
#include "gap/gapte.h"
#include "gap/gapzt.h"
#include "scene/scngeom.h"


// Replaced by the polygon-object approximation (a later wave).
Tag gappo_approximate_polygon_object(Tag, const SceneObject*, TessStatistics*, Tag, std::uint32_t) { return 0; }

// Replaced by the face-object and merge-group region producers (a later
// issue): until then each object or group is tessellated by one job.
void gapfa_face_object_regions(VarArray* regions, GapContext* context, const SceneObject* object,
                               const ApproxView*) {
  gapzt_add_object_region(regions, object, context);
}
void gapfa_group_regions(VarArray*, GapContext*, const SceneGroup*) {}

// Replaced by the polygon-object region producer (the later polygon wave):
// until then a polygon or box object is one region for every render kind.
void gappo_polygon_object_regions(VarArray* regions, GapContext* context, const SceneObject* object,
                                  const ApproxView*) {
  context->render_kinds = 31;
  gapzt_add_object_region(regions, object, context);
}
