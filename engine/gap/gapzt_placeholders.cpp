// Stand-ins for neighbouring entry points whose own work has not landed.
// Each keeps the contract its callers rely on and says who replaces it.
#include "gap/gapte.h"
#include "gap/gapzt.h"
#include "scene/scngeom.h"

// Replaced by the per-instance approximation set-up (the rest of issue T1):
// until then the stored records apply as they are.
void gapte_setup_approximations(ApproxRecord* surface_result, ApproxRecord* displacement_result, std::uint32_t,
                                const ApproxRecord* surface_source, const ApproxRecord* displacement_source,
                                GapContext*, int, int) {
  if (surface_result != nullptr && surface_source != nullptr) *surface_result = *surface_source;
  if (displacement_result != nullptr && displacement_source != nullptr) *displacement_result = *displacement_source;
}

// Replaced by the per-instance context set-up (the rest of issue T1): until
// then no face counts as displaced.
void gapzt_mark_displaced_faces(ObjectApproxContext*) {}

// Replaced by the merge-group driver (issue G3).
Tag gapte_tessellate_merge_group(Tag, const SceneGroup*, TessStatistics*, Tag, std::uint32_t) { return 0; }

// Replaced by the polygon-object approximation (a later wave).
Tag gappo_approximate_polygon_object(Tag, const SceneObject*, TessStatistics*, Tag, std::uint32_t) { return 0; }

// Replaced by the per-instance displacement test (the rest of issue T1):
// until then nothing is displaced.
bool gapzt_displacement_required(Tag, Tag, const SceneOptions*) { return false; }

// Replaced by the choice of the cut and the building of the halves (the
// rest of issue T2): until then no object is split and each is tessellated
// whole.
int ChooseSplitPlane(const SceneObject*, Tag, std::uint32_t, Tag*, Tag*) { return 0; }
