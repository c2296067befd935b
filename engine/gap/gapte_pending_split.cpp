// Stand-in for the tree style's leaf split that the crossing step calls
// until the tree driver defines it. It is weak: that definition replaces it.
#include "gap/geost.h"

__attribute__((weak)) void gapte_split_leaf_at_point(CellGrid*, GridCell***, double, double) {}
