#include "gap/gapad.h"
#include "gap/gapcu.h"
#include "gap/gapzt.h"
#include "runtime/jobqueue.h"
#include "gap/gapfa.h"
#include "runtime/libhooks.h"
#include "runtime/lock.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"
#include "scene/gaphooks.h"

namespace {
// Held around queries of the outside subdivision-surface support.
LockHandle module_lock = nullptr;

void register_jobs() {
  zt_debug("registering SCENE jobs with JOB version %s", job_version());
  job_register_exec(MOD_GAPZT, gapzt_job_function);
}
}  // namespace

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
  SceneGapHooks& h = scene_gap_hooks();
  h.gapzt_begin_instance = gapzt_begin_instance;
  h.gapzt_end_instance = gapzt_end_instance;
  h.gapzt_access_face_list = gapzt_access_face_list;
  h.gapzt_release_face_list = gapzt_release_face_list;
  h.gapzt_access_spacecurve_list = gapzt_access_spacecurve_list;
  h.gapzt_release_spacecurve_list = gapzt_release_spacecurve_list;
  h.gapzt_alloc_object_arrays = gapzt_alloc_object_arrays;
  h.gapzt_free_object_arrays = gapzt_free_object_arrays;
  h.gapzt_setup_view = gapzt_setup_view;
  h.geozt_vararray_init = geozt_vararray_init;
  h.geozt_vararray_reserve = geozt_vararray_reserve;
  h.geozt_vararray_shrink = geozt_vararray_shrink;
  h.geozt_vararray_free = geozt_vararray_free;
  h.gapzt_merge_boxes = gapzt_merge_boxes;
  h.gapzt_delete_boxes = gapzt_delete_boxes;
  h.gapzt_tag_bounding_box = gapzt_tag_bounding_box;
  h.gapzt_create_leaf_split_job = gapzt_create_leaf_split_job;
  h.SplitObjectForJobs = SplitObjectForJobs;
  h.gapzt_tessellate_object = gapzt_tessellate_object;
  h.gapcu_convert_curves = gapcu_convert_curves;
  h.gapcu_convert_surfaces = gapcu_convert_surfaces;
  h.gapcu_free_bezier_forms = gapcu_free_bezier_forms;
  h.gapcu_make_surface_standalone = gapcu_make_surface_standalone;
  h.gapcu_init_surface_eval = gapcu_init_surface_eval;
  h.gapcu_init_curve_eval = gapcu_init_curve_eval;
  h.gapcu_approximate_object_curves = gapcu_approximate_object_curves;
  h.gapad_detect_adjacency = gapad_detect_adjacency;
  h.gapad_mark_connection = gapad_mark_connection;
  h.gapad_merge_connection = gapad_merge_connection;
  h.gapcu_approximate_spacecurve = gapcu_approximate_spacecurve;
  h.gapzt_spacecurve_linebox = gapzt_spacecurve_linebox;
  h.zt_geoev_find_seg = zt_geoev_find_seg;
  h.geoev_bernstein_patch = geoev_bernstein_patch;
  h.geoev_eval_curve2d = geoev_eval_curve2d;
  h.geoev_eval_curve3d = geoev_eval_curve3d;
  h.geoev_eval_surface = geoev_eval_surface;
  h.geoev_eval_surface_derivs = geoev_eval_surface_derivs;
  h.geoev_surface_normal = geoev_surface_normal;
  h.geoev_eval_curve2d_derivs = geoev_eval_curve2d_derivs;
  h.gapfa_approximate_face_index = gapfa_approximate_face_index;
}
