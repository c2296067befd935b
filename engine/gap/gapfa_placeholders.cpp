// Stand-ins for work of later issues that the face approximation reaches.
// Each keeps the contract its callers rely on and names what replaces it.
#include "gap/gapfa.h"
#include "gap/geost.h"

// Replaced by the displacement subdivision of displaced surface patches (a
// later wave): nothing is refined, so the list stays as it is and a
// displaced face keeps the per-vertex displacement of its region drivers.
// Weak, so that tests can script a refinement.
__attribute__((weak)) int gapdi_displace_patch(DisplaceSubdivision*, VarArray*, DisplaceOutput*, Tag) { return 1; }
__attribute__((weak)) int gapdi_displace_fine_surface(DisplaceSubdivision*, VarArray*, DisplaceOutput*, double, int) {
  return 1;
}
