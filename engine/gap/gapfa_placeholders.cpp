// Stand-ins for work of later issues that the face approximation reaches.
// Each keeps the contract its callers rely on and names what replaces it.
#include "gap/gapfa.h"
#include "gap/geost.h"
#include "runtime/msg.h"

// Replaced by the kept regions of merge-group faces (issue G3): reached only
// from the merge-group driver.
int gapfa_triangulate_face_kept(const ztFace*, int, CellGrid*, ObjectApproxContext*, VarArray*, const SceneSurface*,
                                const double*, const ApproxRecord*, const ApproxRecord*, CurveApprox**,
                                std::uint32_t*) {
  return 0;
}

// Replaced by the tree-style region driver (issue T3), which defines it
// strongly: until then a tree-style region is not triangulated.
__attribute__((weak)) int gapte_triangulate_tree_region(const ztFace*, const SceneSurface*, const double*, CellGrid*,
                                                        ObjectApproxContext*, TrimRegion*) {
  zt_error("tree-style triangulation is not available; the region is skipped");
  return 0;
}

// Replaced by the displacement subdivision of displaced surface patches (a
// later wave): nothing is refined, so the list stays as it is and a
// displaced face keeps the per-vertex displacement of its region drivers.
// Weak, so that tests can script a refinement.
__attribute__((weak)) int gapdi_displace_patch(DisplaceSubdivision*, VarArray*, DisplaceOutput*, Tag) { return 1; }
__attribute__((weak)) int gapdi_displace_fine_surface(DisplaceSubdivision*, VarArray*, DisplaceOutput*, double, int) {
  return 1;
}
