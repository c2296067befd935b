// The bridge's worker: the exported entry points, the hand-over of one
// request at a time from host threads to the worker, the worker's side of a
// request, and the engine's start-up and shutdown on the worker.
//
// Hand-over: the host thread writes the request record and clears the done
// flag before it wakes the worker; the worker reads the record only after
// the wake-up and sets the done flag only when the request is finished. The
// wake-up event remembers a signal given while the worker is busy. With the
// done flag the worker gives the finished event, so that the waiting host
// returns at once instead of at its next look.
#include "kvztinit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "gap/gapzt.h"
#include "host/core.h"
#include "host/debug.h"
#include "host/patch.h"
#include "kit/scene_writer.h"
#include "kventry.h"
#include "kvztcommon.h"
#include "kvztkvsurface.h"
#include "kvztpatch.h"
#include "os/dialog.h"
#include "os/thread.h"
#include "runtime/libinit.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/ntlib.h"
#include "runtime/par.h"
#include "scene/scncall1.h"
#include "scene/zt_api.h"
#include "scene/zt_phen.h"

namespace {
// Milliseconds between two looks of a waiting host thread at its cancel
// sources (and at the done flag, should the finished event not come).
constexpr unsigned kPollMilliseconds = 50;

// Resource strings of the messages.
constexpr int kErrorCaption = 1;
constexpr int kSupportLine = 2;
constexpr int kWarningCaption = 3;

// Guards the start of the worker, so that two host threads that start the
// bridge at once make one worker and both return once it is ready.
std::mutex init_mutex;

// A copy of resource string `id`; empty when the module has none (the
// loader reuses one buffer per thread, so every text is copied at once).
std::string resource_text(int id) {
  const char* text = LoadResourceString(id);
  return text ? std::string(text, strnlen(text, 255)) : std::string();
}

// The done flag cleared and the worker woken: the host's side of a hand-over.
void hand_over(GaplibRequest& r) {
  r.done.store(0);
  r.finished.Reset();
  r.wake.Set();
}

// The worker's side: the done flag, then the event that wakes the host. The
// event may come after the host has seen the flag and gone; the next
// request takes it as one early look at its flag.
void report_done(GaplibRequest& r) {
  r.done.store(1);
  r.finished.Set();
}

void wait_until_done(GaplibRequest& request, bool poll_cancel) {
  Interface* core = poll_cancel ? GetCOREInterface() : nullptr;
  while (request.done.load() == 0) {
    if (request.finished.WaitFor(kPollMilliseconds)) continue;
    if (!poll_cancel) continue;
    GaplibRequest& r = TheGaplibRequest();
    if ((core && core->cancel_requested()) || (r.view && r.view->abort_requested())) r.abort.store(1);
  }
}

void store_arguments(GaplibRequest& r, void* data, SurfaceType kind, const Matrix3& matrix, Mesh* mesh,
                     TessApprox* first, TessApprox* second, View* view, Mtl* material, int dump, int extra) {
  r.abort.store(0);
  r.data = data;
  r.matrix = matrix;
  r.inverse = Inverse(matrix);
  r.mesh = mesh;
  r.first = first;
  r.second = second;
  r.view = view;
  r.kind = kind;
  r.material = material;
  r.dump = dump;
  r.extra = extra;
}

void clear_arguments(GaplibRequest& r) {
  r.matrix.IdentityMatrix();
  r.inverse.IdentityMatrix();
  r.data = nullptr;
  r.mesh = nullptr;
  r.first = r.second = nullptr;
  r.view = nullptr;
  r.material = nullptr;
  r.dump = 0;
  r.extra = 0;
  r.abort.store(0);
}

// Writes the request's scene to "gapdump.zt" in the host's temporary
// directory; a file that cannot be opened is skipped.
void write_dump(const GaplibRequest& r) {
  std::string path = IPathConfigMgr::GetPathConfigMgr()->directory(APP_TEMP_DIR).data();
  path += "/gapdump.zt";
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (!out) return;
  KitWriterOptions options;
  for (int i = 0; i < 4; ++i) options.switches[i] = true;
  const KitElement world{r.world, "world"}, camera{r.camera_instance, "caminst1"}, opt{r.options, "opt"};
  kit_write_scene(out, world, &camera, &opt, options);
  std::fclose(out);
}

// Converts the request's input; false when nothing of the tessellation road
// is to follow (the kinds whose converters belong to later work).
bool convert_request(GaplibRequest& r) {
  switch (r.kind) {
    case kPatchMeshRequest: {
      auto* patches = static_cast<PatchMesh*>(r.data);
      r.normals = r.second ? patches->GetViewTessNormals() : patches->GetProdTessNormals();
      PatchMeshToZtObject(*patches, r.first, r.second, r.matrix, r.material, r.view);
      return true;
    }
    case kSurfaceTableRequest:
      r.normals = 1;
      SurfaceListToZtObject(static_cast<const Tab<SurfaceEntry>*>(r.data), r.first, r.matrix, r.material, r.view);
      return true;
    case kMeshRequest:
      // Host meshes become polygon objects with the displacement road; until
      // then the request leaves the host's mesh as it was.
      return false;
    case kModelOpRequest:
      // Modelling operations run their own road (camera, shader call,
      // read-back); until it is built the operation's result stays null.
      return false;
    default:
      return true;
  }
}

void api_message_box(int caption_id, const char* format_with_text, const char* format_without_text,
                     const char* text, int number, int* result) {
  const std::string caption = resource_text(caption_id);
  const std::string support = resource_text(kSupportLine);
  char box[256];
  if (text) {
    DebugPrint("%s %s\n", caption.c_str(), text);
    std::snprintf(box, sizeof box, format_with_text, caption.c_str(), number, text, support.c_str());
  } else {
    std::snprintf(box, sizeof box, format_without_text, caption.c_str(), number, support.c_str());
  }
  const int answer = MessageBoxA(GetActiveWindow(), box, caption.c_str(), MB_OK);
  if (result) *result = answer;
}

int jbq_dispmap_version() { return 0; }

// The displacement shader's parameter block, in its declared order.
struct DispmapParameters {
  float offset;
  float scale;
  std::int32_t material;
  std::int32_t channels;
  std::int32_t smoothing;
  std::int32_t flip;
  std::int32_t surface_low;
  std::int32_t surface_high;
};

// Until the host material's displacement is evaluated here, a point is
// displaced by the call's constant offset alone.
int jbq_dispmap(void* result, void*, void* parameters, void*) {
  *static_cast<float*>(result) = static_cast<const DispmapParameters*>(parameters)->offset;
  return 1;
}

ApiDeclItem* declare_parameter(ApiDeclItem* list, int type, const char* name) {
  return zt_api_parameter_append(list, zt_api_parameter_decl(type, GaplibStrdup(name), 0));
}

// "Jbq_dispmap": a colour result and the parameters of every converter's
// call; its default call serves requests that bring no material call.
void declare_displacement_shader(GaplibRequest& r) {
  ApiDeclItem* params = nullptr;
  params = declare_parameter(params, 2, "Offset");
  params = declare_parameter(params, 2, "DispScale");
  for (const char* name : {"MatID", "NumUVChannels", "SmoothingGroup", "FlipNorm", "KvSurface", "KvSurfaceHi64"})
    params = declare_parameter(params, 1, name);
  constexpr intptr_t kColorResult = 4;
  if (SceneFuncDecl* decl = zt_api_funcdecl_begin(reinterpret_cast<ApiDeclItem*>(kColorResult),
                                                  GaplibStrdup("Jbq_dispmap"), params))
    decl->version = 0;
  zt_api_funcdecl_end();
  zt_api_function_call(GaplibStrdup("Jbq_dispmap"));
  const float offset = 0.0f, scale = 1.0f;
  const std::int32_t zero = 0;
  SetGaplibCallParameter("Offset", 2, &offset);
  SetGaplibCallParameter("DispScale", 2, &scale);
  for (const char* name : {"MatID", "NumUVChannels", "FlipNorm", "KvSurface", "KvSurfaceHi64"})
    SetGaplibCallParameter(name, 1, &zero);
  r.default_displace_call = zt_api_function_call_end(0);
}

void invalid_parameter_handler(const wchar_t*, const wchar_t*, const wchar_t*, unsigned int, std::uintptr_t) {
  errno = EINVAL;
}
}  // namespace

// ---- worker side -----------------------------------------------------------

int GaplibAbortCallback() { return TheGaplibRequest().abort.load() ? 1 : 0; }

int GaplibMessageHandler(int, const char* line, const char*, int) {
  DebugPrint("%s\n", line);
  return 0;
}

int GaplibErrorCallback(const char* text, int number) {
  int result = 0;
  api_message_box(kErrorCaption, "%s (# %d, %s)\n%s", "%s (# %d)\n%s", text, number, &result);
  return result;
}

int GaplibWarningCallback(const char* text, int number) {
  api_message_box(kWarningCaption, "%s (#%d, %s)\n%s", "%s (#%d)\n%s", text, number, nullptr);
  return 0;
}

void GaplibMemoryHandler() { DebugPrint("%s", resource_text(kErrorCaption).c_str()); }

void RegisterGaplibShaders() {
  zt_link_register_builtin("Jbq_dispmap_version", reinterpret_cast<void*>(jbq_dispmap_version));
  zt_link_register_builtin("Jbq_dispmap", reinterpret_cast<void*>(jbq_dispmap));
  // The geometry shaders' registrations join here with the modelling road.
  declare_displacement_shader(TheGaplibRequest());
}

int GaplibSetupOnce() {
  GaplibRequest& r = TheGaplibRequest();
  if (r.setup) return 1;
  r.setup = 1;
  // The process's current directory is never changed: host threads resolve
  // their relative paths against it while the worker starts.
  zt_api_setfeature(0, 1);
  zt_api_setfeature(1, 1);
  zt_link_set_module_handle(KvModuleHandle());
  // The geometry shaders' declarations and interface calls join here with
  // the modelling road.
  return 1;
}

void GaplibThreadInit() {
  GaplibRequest& r = TheGaplibRequest();
  const int processors = zt_msg_no_of_cpus();
  InitializeCriticalSection(&r.request_lock);
  InitializeCriticalSection(&r.mesh_lock);
  scene_install_lib_hooks();
  gapzt_install_lib_hooks();
  zt_lib_attach_process();
  zt_mem_init();
  zt_mem_error_handler(GaplibMemoryHandler);
  zt_ntlib_init();
  lib_init(nullptr, processors, 1);
  zt_set_verbosity(-1);
  DebugPrint("*** GAPLIB ******** %s ***\n", lib_version_string());
  zt_errorhandler(GaplibMessageHandler);
  zt_api_error_callback(GaplibErrorCallback, GaplibWarningCallback);
  RegisterGaplibShaders();
  if (SceneOptions* options = zt_api_options_begin(GaplibStrdup("opt"))) {
    options->space = 'o';
    options->max_displace = 1000.0f;
  }
  r.options = zt_api_options_end();
  GaplibSetupOnce();
}

void GaplibThreadShutdown() {
  GaplibRequest& r = TheGaplibRequest();
  const _invalid_parameter_handler previous = _set_invalid_parameter_handler(invalid_parameter_handler);
  if (zt_api_name_lookup(GaplibStrdup("opt"))) zt_api_delete(GaplibStrdup("opt"));
  DeleteCriticalSection(&r.mesh_lock);
  if (r.setup) {
    zt_api_setfeature(0, 0);
    zt_api_setfeature(1, 0);
    r.setup = 0;
  }
  lib_exit();
  zt_lib_detach_process();
  _set_invalid_parameter_handler(previous);
  // The host thread deletes the request lock once it sees the flag; the
  // events live as long as the process.
  report_done(r);
}

void RunGaplibRequest() {
  GaplibRequest& r = TheGaplibRequest();
  if (!convert_request(r)) return;
  if (!zt_par_aborted()) {
    BuildWorldGroup(r.view);
    if (r.dump) write_dump(r);
    if (r.mesh) {
      r.mesh->FreeAll();
      if (!zt_par_aborted()) {
        char world[] = "world", camera[] = "caminst1", options[] = "opt";
        zt_gaplib_tesselate(TessBoxToMesh, world, camera, options);
      }
      // Emptied or grown, the mesh's caches are stale either way.
      r.mesh->InvalidateGeomCache();
    }
  }
  DeleteGaplibScene();
}

void GaplibThreadProc(void*) {
  GaplibRequest& r = TheGaplibRequest();
  GaplibThreadInit();
  zt_par_register_abortcallback(GaplibAbortCallback);
  r.ready.Set();
  for (;;) {
    r.wake.Wait();
    if (r.shutdown.load()) break;
    zt_par_abort(0);
    RunGaplibRequest();
    report_done(r);
  }
  zt_par_register_abortcallback(nullptr);
  GaplibThreadShutdown();
}

// ---- host side ---------------------------------------------------------------

int KvI::GaplibInit() {
  std::lock_guard hold(init_mutex);
  GaplibRequest& r = TheGaplibRequest();
  if (r.started.load()) return 1;
  r.started.store(true);
  r.shutdown.store(0);
  r.ready.Reset();
  r.worker = os_thread_create(GaplibThreadProc, nullptr);
  if (!r.worker) {
    r.started.store(false);
    return 0;
  }
  r.ready.Wait();
  return 1;
}

int KvI::GaplibTessellate(void* data, SurfaceType kind, Matrix3* matrix, Mesh* mesh, TessApprox* first,
                          TessApprox* second, View* view, Mtl* material, int dump, int extra) {
  if (!GaplibInit()) return 1;
  GaplibRequest& r = TheGaplibRequest();
  EnterCriticalSection(&r.request_lock);
  store_arguments(r, data, kind, matrix ? *matrix : Matrix3(), mesh, first, second, view, material, dump, extra);
  hand_over(r);
  wait_until_done(r, true);
  clear_arguments(r);
  LeaveCriticalSection(&r.request_lock);
  return 1;
}

int KvI::GaplibShutdown() {
  std::lock_guard hold(init_mutex);
  GaplibRequest& r = TheGaplibRequest();
  if (!r.started.load()) return 1;
  EnterCriticalSection(&r.request_lock);
  r.shutdown.store(1);
  hand_over(r);
  wait_until_done(r, false);
  r.started.store(false);
  LeaveCriticalSection(&r.request_lock);
  DeleteCriticalSection(&r.request_lock);
  // The worker's own thread-local state goes before the host may unload
  // what it uses.
  os_thread_join(r.worker);
  r.worker = nullptr;
  return 1;
}

char* KvI::GaplibVersion() {
  static std::once_flag filled;
  GaplibRequest& r = TheGaplibRequest();
  std::call_once(filled, [&r] { std::snprintf(r.version, sizeof r.version, "%s", lib_version_string()); });
  return r.version;
}
