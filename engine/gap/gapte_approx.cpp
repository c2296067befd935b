/*
 * Validates an approximation record for one object kind, under the MOD_GAPTE scope.
 */
#include "gap/gapte.h"
#include "gap/gapzt.h"
#include "runtime/threadstate.h"

void gapte_check_approximation(ApproxRecord* record, int object_kind) {
  ModuleScope scope(MOD_GAPTE);
  gapzt_validate_approximation(record, 1, 1, 0, object_kind, 0);
}
