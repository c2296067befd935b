// Stand-ins for neighbouring entry points whose own work has not landed.
// Each keeps the contract its callers rely on and says who replaces it.
#include "gap/gapte.h"
#include "scene/scngeom.h"

// Replaced by the per-instance approximation set-up (the rest of issue T1):
// until then the stored records apply as they are.
void gapte_setup_approximations(ApproxRecord* surface_result, ApproxRecord* displacement_result, std::uint32_t,
                                const ApproxRecord* surface_source, const ApproxRecord* displacement_source,
                                GapContext*, int, int) {
  if (surface_result != nullptr && surface_source != nullptr) *surface_result = *surface_source;
  if (displacement_result != nullptr && displacement_source != nullptr) *displacement_result = *displacement_source;
}
