#include "gap/gapzt.h"
#include "runtime/jobqueue.h"
#include "runtime/libhooks.h"
#include "runtime/lock.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"

namespace {
// Held around queries of the outside subdivision-surface support.
LockHandle module_lock = nullptr;

void register_jobs() {
  zt_debug("registering SCENE jobs with JOB version %s", job_version());
  job_register_exec(MOD_GAPZT, gapzt_job_function);
}
}  // namespace

int gapzt_job_function(void*, int, JobRecord*, void*) {
  // The tessellation jobs come with the tessellation driver; until then no
  // operation is supported.
  return 4;
}

void gapzt_module_init() {
  ModuleScope scope(MOD_GAPZT);
  trans_register_context_area(MOD_GAPZT, nullptr, nullptr, sizeof(GapContext));
  geoev_init_binomials();
  geoev_init_monomial_table();
  gapzt_register_item_types();
  register_jobs();
  zt_init_lock(&module_lock);
}

void gapzt_module_exit() { zt_delete_lock(&module_lock); }

LockHandle gapzt_module_lock() { return module_lock; }

void gapzt_install_lib_hooks() {
  lib_hooks().module_start[MOD_GAPZT] = gapzt_module_init;
  lib_hooks().module_stop[MOD_GAPZT] = gapzt_module_exit;
}
