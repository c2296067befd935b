/*
 * Brings the runtime up and down in a fixed order. lib_init mixes direct calls into the runtime
 * frame with the start steps that higher modules put in the hook table, and lib_exit undoes them
 * in nearly the reverse order. Two file-level pointers carry state from start to stop: the run
 * timer and the context-area table detached at the end of start-up. The process attach comes
 * before lib_init because it installs the heap functions. The rest is version text and stubs that
 * return constants.
 */
#include "runtime/libinit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/image.h"
#include "runtime/jobqueue.h"
#include "runtime/libhooks.h"
#include "runtime/libtime.h"
#include "runtime/lock.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/msghost.h"
#include "runtime/msgnet.h"
#include "runtime/ntlib.h"
#include "runtime/par.h"
#include "runtime/random.h"
#include "runtime/registry.h"
#include "runtime/subst.h"
#include "runtime/symtab.h"
#include "runtime/threadstate.h"
#include "runtime/trans.h"

namespace {
constexpr const char* kVersion = "3.3.1.4";
// The date is that of the last compilation of this source file, so an incremental build can leave
// it older than the rest of the library.
constexpr const char* kVersionDate = __DATE__;

// Module banners in the order zt_version prints them; null: no banner.
constexpr const char* kBanners[] = {
    "db:\tversion 1.6",        "geoev:\tversion 1.1",       "gap:\tversion 1.6",         "rc:\tdummy version 0.2",
    "rcb:\tdummy version 0.0", "rci:\tdummy version 0.0",   "rcc:\tdummy version 1.0",   "rcgi:\tdummy version 1.2",
    "rcfg:\tdummy version 1.0", "rcrm:\tdummy version 0.1", "img:\tversion 2.0",         "lib:\tversion 3.3",
    "mem:\tversion 1.5",       "api:\tversion 2.2",         "zt:\tdummy version 1.1",    "echo:\tversion 1.3",
    "msg:\tversion 3.0",       nullptr,                     "phen:\tversion 3.0",        "scene:\tversion 2.5",
    nullptr,                   "trans:\tdummyversion 1.0",  "phcr:\tdummy version 1.0",  "disp:\tdummy version 2.0",
    "rclm:\t dummy",           "rch:\tdummy version 0.0",   nullptr,                     "rchw \tdummyversion 1.0",
    "rsurf:\tdummy version 1.0"};
// Table positions whose text comes from the module's own version function. zt_version tests for
// them before it reads kBanners, where both entries are null; row 26 is the one left without a
// banner.
constexpr int kParRow = 17;
constexpr int kJobRow = 20;
constexpr int kBannerRows = sizeof kBanners / sizeof kBanners[0];
// kParRow and kJobRow are positions in the table, so inserting or removing a row means adjusting
// them as well as this count.
static_assert(kBannerRows == 29);

constexpr std::uint32_t kDefaultSubverbosity = 0x107F;

LibTimer* run_timer = nullptr;
// Detached by lib_init as its last step and held here until lib_exit frees it.
void** startup_table = nullptr;

// The texture-lookup module may keep a clean-up function in the first word.
using WorldCleanup = void (*)(void* area);

// Delete callback of the LIB world area. The first word is copied out with memcpy because the area
// is untyped memory; it must be null or a valid function pointer by the time the area is deleted.
void lib_world_area_delete(void* area) {
  WorldCleanup cleanup;
  std::memcpy(&cleanup, area, sizeof cleanup);
  if (cleanup != nullptr) cleanup(area);
}

// Kind 0 is the one kind LIB accepts; for other kinds the payload stays untouched and the result
// is 0.
int lib_network_handler(int kind, void* payload, int length, int swap) {
  if (kind != 0) return 0;
  return lib_message_handler(payload, length, swap);
}

// Brings a joining host to the current verbosity; a leaving host needs nothing.
void lib_host_joined(int host, int joined, int) {
  if (joined) msg_send_verbosity(host);
}

// Job function for MOD_IMG: each JobOp is forwarded unchanged, so kit_img_job has to tell the
// operations apart itself.
int image_job(void* data, int op, JobRecord* job, void* table) { return kit_img_job(data, op, job, table); }

// A module that was not installed leaves its entry null, and its step is skipped without
// disturbing the order of the others.
void run_step(void (*const* table)(), int module) {
  if (table[module] != nullptr) table[module]();
}

// The host callback is registered on the master only, since it is the side that sends verbosity to
// joining hosts.
void start_lib_module(int slave) {
  msg_register_handler(MOD_LIB, lib_network_handler);
  if (!slave) msg_register_host_callback(MOD_LIB, lib_host_joined);
  lib_register_context_area();
  trans_register_world_area(MOD_LIB, nullptr, lib_world_area_delete, kLibWorldAreaSize);
}

int result_zero() { return 0; }

// The caller's buffer must hold at least 16 bytes; null is not checked for.
int clear_result(void* result) {
  std::memset(result, 0, 16);
  return 0;
}
}  // namespace

// The allocator goes in first, so it is in place by the time the thread state is set up.
int zt_lib_attach_process() {
  mem_set_allocator(std::malloc, std::realloc, std::free);
  msg_tls_init();
  return 1;
}

int zt_lib_detach_process() {
  msg_tls_exit();
  return 1;
}

// The result is par_init's alone. A zero does not stop the sequence: the later steps still run, so
// the caller has to check it.
int lib_init(void*, int threads, int no_handlers) {
  ModuleScope scope(MOD_LIB);
  const LibHooks& hooks = lib_hooks();
  // Started ahead of the other steps so that the "total" printed by lib_exit includes start-up.
  run_timer = lib_timer(nullptr, nullptr);
  const int slave = zt_msg_is_slave();
  zt_ntlib_init();
  msg_register_capability("ORV34");
  msg_register_capability("SUB1");
  const int parallel = par_init(no_handlers);
  start_lib_module(slave);
  zt_set_subverbosity(0, kDefaultSubverbosity);
  random_init();
  lib_sym_init();
  kit_texlookup_init();
  // LINK starts before the registry, which looks up external functions through LINK's hooks;
  // lib_exit closes the registry before it stops LINK.
  run_step(hooks.module_start, MOD_LINK);
  lib_registry_init();
  // DB fills the job_db hooks in this step, and the job system makes and stores its items through
  // them, so job_init has to come later.
  run_step(hooks.module_start, MOD_DB);
  run_step(hooks.module_start, MOD_SCENE);
  job_init();
  kit_img_init();
  job_register_exec(MOD_IMG, image_job);
  kit_texlookup_register_shaders();
  run_step(hooks.module_start, MOD_GAPZT);
  run_step(hooks.module_start, MOD_PHEN);
  run_step(hooks.module_start, MOD_API);
  zt_version();
  trans_list_context_areas();
  trans_init();
  // The job system is already started here, so this sets the thread cap and not the configured
  // count.
  job_set_thread_count(threads);
  startup_table = trans_detach_context_areas();
  return parallel;
}

// Nearly mirrors lib_init. One departure is that SCENE stops before job_exit although it started
// before job_init, so its stop step still finds the job system up.
void lib_exit() {
  ModuleScope scope(MOD_LIB);
  const LibHooks& hooks = lib_hooks();
  // MEM's message categories are switched off while the heap limit changes and then restored, so
  // later steps log as configured.
  const std::uint32_t mem_categories = zt_get_subverbosity(MOD_MEM);
  zt_set_subverbosity(MOD_MEM, 0);
  mem_set_heap_limit(0);
  zt_set_subverbosity(MOD_MEM, mem_categories);
  trans_free_context_areas(startup_table);
  trans_free_context_areas(nullptr);
  startup_table = nullptr;
  // Waits until no job thread runs. Jobs call into the modules stopped below, so this must stay
  // ahead of their stop steps.
  job_threads_stop();
  trans_free_areas();
  run_step(hooks.module_stop, MOD_API);
  run_step(hooks.module_stop, MOD_PHEN);
  run_step(hooks.module_stop, MOD_GAPZT);
  kit_img_exit();
  run_step(hooks.module_stop, MOD_SCENE);
  job_exit();
  run_step(hooks.module_stop, MOD_DB);
  lib_registry_exit();
  run_step(hooks.module_stop, MOD_LINK);
  subst_clear();
  lib_sym_exit();
  trans_exit();
  par_exit();
  msg_clear_capabilities();
  int flushes = 0;
  double seconds = 0;
  std::uint64_t kilobytes = 0;
  // Read before mem_exit, while the memory manager is still up. The division by 1024 truncates:
  // 2500 kilobytes print as 2 MB.
  mem_flush_statistics(&flushes, &seconds, &kilobytes);
  if (flushes > 0)
    zt_info("%d scene cache flushes freed %d MB in %.2fs", flushes, static_cast<int>(kilobytes / 1024), seconds);
  // The first call prints the run time and the second, with null text, frees the timer. Both must
  // precede mem_exit because the timer is a block of the memory manager.
  lib_timer(run_timer, "total");
  lib_timer(run_timer, nullptr);
  run_timer = nullptr;
  mem_exit();
}

const char* lib_version_string() { return kVersion; }

const char* lib_version_date() { return kVersionDate; }

const char* lib_compiled_on() {
#if defined(__x86_64__)
  constexpr const char* kProcessor = "x86-64";
#elif defined(__aarch64__)
  constexpr const char* kProcessor = "aarch64";
#else
  constexpr const char* kProcessor = "unknown processor";
#endif
  // Callers get a pointer to this static buffer, so they must not free it; each call writes the
  // same text again, for example "Linux, x86-64, 64bit".
  static char text[64];
  std::snprintf(text, sizeof text, "Linux, %s, %dbit", kProcessor, static_cast<int>(sizeof(void*) * 8));
  return text;
}

void zt_version() {
  ModuleScope scope(MOD_LIB);
  zt_info("version %s, %s", lib_version_string(), lib_version_date());
  zt_debug("compiled on: %s", lib_compiled_on());
  for (int row = 0; row < kBannerRows; ++row) {
    const char* banner = row == kParRow ? par_version() : row == kJobRow ? job_version() : kBanners[row];
    if (banner != nullptr) zt_debug("%s", banner);
  }
}

// ---- absent modules -------------------------------------------------------------

int zt_rc_run() {
  // Unlike the silent stubs below, this one raises an error, so an attempt to render shows up in
  // the log.
  ModuleScope scope(MOD_RC);
  zt_nerror(5, "rendering is not supported");
  return 0;
}

int VjCheckInterrupt() { return result_zero(); }
int zt_exclusive_lightlist() { return result_zero(); }
int zt_fb_get() { return result_zero(); }
int zt_fb_put() { return result_zero(); }
int zt_get_contour_line() { return result_zero(); }
int zt_inclusive_lightlist() { return result_zero(); }
int zt_photon_light() { return result_zero(); }
int zt_photon_reflection_diffuse() { return result_zero(); }
int zt_photon_reflection_glossy() { return result_zero(); }
int zt_photon_reflection_specular() { return result_zero(); }
int zt_photon_transmission_diffuse() { return result_zero(); }
int zt_photon_transmission_glossy() { return result_zero(); }
int zt_photon_transmission_specular() { return result_zero(); }
int zt_photon_transparent() { return result_zero(); }
int zt_photon_volume_scattering() { return result_zero(); }
int zt_rc_run_query() { return result_zero(); }
int zt_sample_light() { return result_zero(); }
int zt_smethod_mc_version() { return result_zero(); }
int zt_smethod_qmc_version() { return result_zero(); }
int zt_store_photon() { return result_zero(); }
int zt_store_volume_photon() { return result_zero(); }
int zt_trace_environment() { return result_zero(); }
int zt_trace_eye() { return result_zero(); }
int zt_trace_light() { return result_zero(); }
int zt_trace_reflection() { return result_zero(); }
int zt_trace_refraction() { return result_zero(); }
int zt_trace_shadow() { return result_zero(); }
int zt_trace_shadow_seg() { return result_zero(); }
int zt_trace_transparent() { return result_zero(); }
int zt_transmission_dir_anisglossy() { return result_zero(); }
int zt_transmission_dir_glossy() { return result_zero(); }
int zt_transmission_dir_specular() { return result_zero(); }
int zt_tri_vectors() { return result_zero(); }
void zt_add_contour_lines() {}
void zt_mem_vblkdump() {}
void zt_memcheck_add() {}
void zt_memcheck_delete() {}
void zt_notify_add() {}
void zt_notify_delete() {}
void zt_phen_unclone() {}
void zt_reflection_dir_anisglossy() {}
void zt_reflection_dir_diffuse() {}
void zt_reflection_dir_glossy() {}
void zt_reflection_dir_specular() {}
void zt_scattering_dir_diffuse() {}
void zt_scattering_dir_directional() {}
void zt_transmission_dir_diffuse() {}
int zt_compute_directional_irradiance(void* result) { return clear_result(result); }
int zt_compute_irradiance(void* result) { return clear_result(result); }
int zt_compute_irradiance_backside(void* result) { return clear_result(result); }
int zt_compute_volume_irradiance(void* result) { return clear_result(result); }
int zt_choose_scatter_type() { return 8; }
int zt_choose_simple_scatter_type() { return 8; }
// Needs room for three floats, not the 16 bytes that the irradiance stubs clear.
void zt_scattering_pathlength(float* result) { result[0] = result[1] = result[2] = 0.0f; }
int lib_texlookup_stub(int* result) {
  *result = 0;
  return 0;
}
