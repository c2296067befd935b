// The tessellation bridge's shared state and its common steps: the request
// record that host threads and the engine's worker share, the lists a
// request fills while it builds its engine scene (object names, instance
// names, material records), the camera, instances and world group, the
// clean-up, the box callback into the host Mesh and the conversion of host
// tessellation settings into engine approximations.
//
// Everything below except TheGaplibRequest's worker fields runs on the
// worker thread while the requesting host thread holds the request lock,
// so the lists need no lock of their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>

#include "host/geom.h"
#include "host/mesh.h"
#include "host/render.h"
#include "host/tab.h"
#include "host/tessapprox.h"
#include "kvi.h"
#include "os/event.h"
#include "os/thread.h"
#include "os/win.h"
#include "scene/scnbox.h"
#include "scene/scngeom.h"
#include "scene/zt_api.h"

class KvSurface;

/// Bytes of every engine name the bridge builds: room for the longest,
/// "R_TrimCurve_" with a 20-character address and three 11-character ints
/// (68 characters), so that no name is ever cut and two names never become
/// one.
inline constexpr int kGaplibNameSize = 80;

/// Host map channels a request can address (the mesh's channels 0-99).
inline constexpr int kGaplibMapChannels = 100;

/// One engine material made for the current request.
struct TessMaterialRecord {
  char name[kGaplibNameSize] = {};  ///< engine name; the clean-up deletes by it
  Tag tag = 0;                      ///< engine tag; the box callback finds the record by it
  int material_index = 1;           ///< written to the host faces (16 bits)
  int smoothing_group = 0;          ///< written to the host faces
  int flip = 0;                     ///< nonzero: winding and normals reversed
  KvSurface* surface = nullptr;     ///< decides map channels and mappers; may be null
  Tab<int> map_channels;            ///< per texture space: host map channel - 1
};

/// The process-wide record of the bridge: worker control, the current
/// request's arguments, engine tags and the request's lists.
struct GaplibRequest {
  // Worker control (host threads and worker).
  std::atomic<bool> started{false};  ///< a worker exists
  std::atomic<int> shutdown{0};      ///< the next wake-up ends the worker
  std::atomic<int> done{1};          ///< 1 while no request is in flight
  std::atomic<int> abort{0};         ///< the waiting host thread asks to cancel
  OsJoinableThread* worker = nullptr;        ///< joined by the shutdown
  OsEvent ready{OsEventKind::kManualReset};  ///< the worker waits for requests
  OsEvent wake{OsEventKind::kAutoReset};     ///< one remembered wake-up
  OsEvent finished{OsEventKind::kAutoReset};  ///< given with the done flag: wakes the waiting host
  CRITICAL_SECTION request_lock;     ///< one request (or the shutdown) at a time
  CRITICAL_SECTION mesh_lock;        ///< held while a box is written

  // The request's arguments (host thread writes them before the hand-over).
  SurfaceType kind = kPatchMeshRequest;
  void* data = nullptr;
  Mesh* mesh = nullptr;
  TessApprox* first = nullptr;
  TessApprox* second = nullptr;
  View* view = nullptr;
  Mtl* material = nullptr;
  int dump = 0;
  int extra = 0;
  Matrix3 matrix;   ///< object to world; identity between requests
  Matrix3 inverse;  ///< its inverse

  // Output and engine state (worker only).
  int normals = 1;  ///< the box callback sets vertex normals
  Tag camera_instance = 0;
  Tag world = 0;
  Tag options = 0;               ///< "opt", made at the engine's start
  Tag default_displace_call = 0;  ///< the displacement shader's default call
  std::uint8_t setup = 0;         ///< the once-per-engine-life setup ran

  // The request's lists (worker only).
  Tab<char*> object_names;
  Tab<char*> instance_names;
  Tab<TessMaterialRecord*> materials;
  int last_material = 0;       ///< index of the material record found last
  Tab<int> map_channel_index;  ///< host map channel -> texture space, -1 none

  char version[260] = {};  ///< KvI::GaplibVersion's buffer
};

/// The one request record.
GaplibRequest& TheGaplibRequest();

/// A fresh engine-heap copy of `text`, for a scene-API call that takes its
/// names over.
char* GaplibStrdup(const char* text);

/// Formats an engine name into `out` (kGaplibNameSize bytes), printf-style.
void FormatGaplibName(char* out, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// Appends `name` (a C-heap string the list takes over) to the object names.
void AddObjectName(char* name);

/// Copies source into target (whose channel list is empty): name, tag,
/// index, smoothing group, flip flag, surface and every map channel in order.
void CopyMaterialRecord(TessMaterialRecord& target, const TessMaterialRecord& source);

/// Appends a new copy of `record` to the material list; the caller keeps
/// its own record.
void AddMaterialRecord(const TessMaterialRecord& record);

/// 1 when `material` is given and sub-material `index` needs displacement.
int MtlNeedsDisplacement(const Mtl* material, int index);

/// Sets every entry of the map-channel table to -1 (100 entries).
void ResetMapChannelIndexTable();

/// Opens engine object `name` (visible, casting shadows, no caustics, not
/// tagged, label 0).
void BeginGaplibObject(const char* name);

/// Names the next parameter of the open function call and gives it `value`
/// of `type` (1 integer, 2 scalar).
void SetGaplibCallParameter(const char* name, int type, const void* value);

/// A double list (type 2) of `values` for a scene-API call that takes it over.
ztDlist* GaplibDoubles(std::initializer_list<double> values);
ztDlist* GaplibDoubles(const double* values, int count);

/// The parameters of one call of the displacement shader "Jbq_dispmap".
struct DispmapCallValues {
  float offset = 0.0f;       ///< constant displacement
  float scale = 0.0f;        ///< factor of the material's displacement
  int material = 0;          ///< host sub-material
  int channels = 0;          ///< texture spaces of the object
  int smoothing = 0;         ///< smoothing group
  int flip = 0;              ///< nonzero negates the material's part
  std::uintptr_t surface = 0;  ///< address of the KvSurface displaced, 0 none
};

/// Makes a call of "Jbq_dispmap" with `values`. Result: the call's tag.
Tag MakeDispmapCall(const DispmapCallValues& values);

/// Defines material `name` whose shader is `call` and whose displacement
/// shader is `displace` (0 none). Result: the material's tag.
Tag DefineGaplibMaterial(const char* name, Tag call, Tag displace);

// ---- camera, instances, world group and clean-up ---------------------------

/// Makes "cam1" and "caminst1" from `view` (may be null) unless "caminst1"
/// exists; stores the camera-instance tag.
void BuildGaplibCamera(const View* view);

/// The camera, one instance "inst_<object>" per object name, and the group
/// "world" of them; stores the group's tag.
void BuildWorldGroup(const View* view);

/// Deletes "world", "caminst1", "cam1", the instances, objects and
/// materials of the request and empties the three lists.
void DeleteGaplibScene();

// ---- box callback ----------------------------------------------------------

/// Appends the vertices, normals, faces and map channels of `box` to the
/// request's mesh. A box that meets an abort of the request adds nothing.
void TessBoxToMesh(SceneNBox* box);

// ---- approximation settings ------------------------------------------------

/// The size (diagonal of `box`) and scale (size over the diagonal of the box
/// transformed by `matrix`; 1 when that diagonal is 0) of an object.
void GaplibObjectScale(const Box3& box, const Matrix3& matrix, float& size, float& scale);

/// Converts host settings into an engine approximation for an object of
/// that size and scale; view dependence comes from the request's View.
void TessApproxToZtApprox(ApproxRecord& out, const TessApprox& settings, float size, float scale);

/// Sets the surface, displacement and trim approximations of engine surface
/// `name` made from `surface`, whose control points span `box`: the
/// surface's own settings first, else the request's `settings` (null reads
/// as default settings).
void SetZtSurfaceApprox(const KvSurface& surface, const Box3& box, const char* name, int displace, float offset,
                        const Matrix3& matrix, const TessApprox* settings);

/// The same for one patch surface: first settings (null reads as default),
/// second settings (may be null), the object's merge distance.
void SetPatchApprox(const Box3& box, const char* name, const TessApprox* first, const TessApprox* second,
                    const Matrix3& matrix, double merge, int displace);
