// Library start-up and shutdown (module LIB): the attach of engine thread 0,
// the modules' start steps in their order and the stop steps in reverse,
// the version banners, and the stubs of the modules this geometry-only
// engine does not have.
#pragma once

#include <cstdint>

/// Installs the heap functions, the thread-local slot and engine thread 0.
/// Result: 1.
int zt_lib_attach_process();

/// Deletes the lock-creation lock and ends the calling thread's engine state.
/// Result: 1.
int zt_lib_detach_process();

/// Starts every module in order. `reserved` unused; `threads` the number
/// of job threads to allow (one fewer on the master); `no_handlers` 1 when
/// no signal handler is to be installed. Result: nonzero when the message
/// layer and, on a master, its network thread started.
int lib_init(void* reserved, int threads, int no_handlers);

/// Stops every module in reverse order, the memory manager last.
void lib_exit();

/// The engine's version text and build date.
const char* lib_version_string();
const char* lib_version_date();

/// Prints the version, the build platform and the module banners (debug).
void zt_version();

/// The "compiled on" text: operating system, processor and word size.
const char* lib_compiled_on();

/// The LIB world area's size; its first word may hold a clean-up function
/// that the texture-lookup module stores there.
inline constexpr int kLibWorldAreaSize = 240;
inline constexpr int kLibContextAreaSize = 104;

// Stubs of the absent rendering core.
int zt_rc_run();
int VjCheckInterrupt();
int zt_exclusive_lightlist();
int zt_fb_get();
int zt_fb_put();
int zt_get_contour_line();
int zt_inclusive_lightlist();
int zt_photon_light();
int zt_photon_reflection_diffuse();
int zt_photon_reflection_glossy();
int zt_photon_reflection_specular();
int zt_photon_transmission_diffuse();
int zt_photon_transmission_glossy();
int zt_photon_transmission_specular();
int zt_photon_transparent();
int zt_photon_volume_scattering();
int zt_rc_run_query();
int zt_sample_light();
int zt_smethod_mc_version();
int zt_smethod_qmc_version();
int zt_store_photon();
int zt_store_volume_photon();
int zt_trace_environment();
int zt_trace_eye();
int zt_trace_light();
int zt_trace_reflection();
int zt_trace_refraction();
int zt_trace_shadow();
int zt_trace_shadow_seg();
int zt_trace_transparent();
int zt_transmission_dir_anisglossy();
int zt_transmission_dir_glossy();
int zt_transmission_dir_specular();
int zt_tri_vectors();
void zt_add_contour_lines();
void zt_mem_vblkdump();
void zt_memcheck_add();
void zt_memcheck_delete();
void zt_notify_add();
void zt_notify_delete();
void zt_phen_unclone();
void zt_reflection_dir_anisglossy();
void zt_reflection_dir_diffuse();
void zt_reflection_dir_glossy();
void zt_reflection_dir_specular();
void zt_scattering_dir_diffuse();
void zt_scattering_dir_directional();
void zt_transmission_dir_diffuse();
/// Clear their 16-byte `result`; result 0.
int zt_compute_directional_irradiance(void* result);
int zt_compute_irradiance(void* result);
int zt_compute_irradiance_backside(void* result);
int zt_compute_volume_irradiance(void* result);
/// Result 8.
int zt_choose_scatter_type();
int zt_choose_simple_scatter_type();
/// Writes the zero vector (three floats) into `result`.
void zt_scattering_pathlength(float* result);
/// The texture-lookup module's stub: stores 0 in `*result`, result 0.
int lib_texlookup_stub(int* result);
