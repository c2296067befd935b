// The non-geometric scene elements: instances, groups, camera, options,
// materials, lights, shader declarations and calls, the approximation list,
// user data, split objects, face lists and the renderer's settings records.
// Each layout string is the element's wire format.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scene/scngeom.h"

/// Instance (type 10): a 284-byte header, then the parameter block.
struct SceneInstance {
  Tag transform_function;  ///< a func or 0
  float reserved4;
  float world_to_local[16];
  float local_to_world[16];
  std::uint8_t flags[4];  ///< visible, shadow, reflection, refraction (leaf and DAG flag bytes)
  std::int32_t identity;  ///< offset 140: the world-to-local matrix is the identity
  float motion[16];
  Tag item;      ///< object, group, box, camera or light
  Tag material;  ///< a material, or a tag list of materials
  Tag parent;    ///< parent instance
  Tag result;    ///< tessellation result: box or split object
  Tag next_leaf, prev_leaf;
  std::int32_t material_array_size;  ///< non-zero: the material field is a tag list
  Tag approx;  ///< approximation item: ten ApproxRecords (surface, then displacement, per render kind), or 0
  std::int32_t transform_id;  ///< offset 240: leaves with equal ids share one transformation
  Tag user_data;              ///< offset 244
  Tag label;                  ///< offset 248: the scene API's tag of the instance
  std::uint8_t further252[5];  ///< transparency, select, caustic, globillum, finalgather
  std::uint8_t material_override;  ///< the instance's materials replace the object's
  std::uint8_t approx_force;       ///< the approximation item's records replace the items' own
  std::uint8_t shadowmap, face, hardware;  ///< offset 259
  std::uint8_t hide;                       ///< offset 262: the instance contributes nothing
  std::uint8_t motion_kind;                ///< offset 263: 0 inherit, 1 own matrix, 2 none
  std::uint8_t triangle_sort;              ///< offset 264: the instance's triangles are sorted by material
  std::uint8_t further265;
  std::int16_t path_length;  ///< offset 266: tags of a leaf's path (behind the header)
  Tag owned_ref;  ///< offset 268, released with the instance
  std::uint8_t further272[4];
  Tag param_decl;           ///< offset 276: declaration of the parameter block
  std::int32_t param_size;  ///< bytes of the parameter block
};
static_assert(sizeof(SceneInstance) == 284 && offsetof(SceneInstance, world_to_local) == 8);
static_assert(offsetof(SceneInstance, local_to_world) == 72 && offsetof(SceneInstance, flags) == 136);
static_assert(offsetof(SceneInstance, motion) == 144 && offsetof(SceneInstance, item) == 208);
static_assert(offsetof(SceneInstance, material) == 212 && offsetof(SceneInstance, parent) == 216);
static_assert(offsetof(SceneInstance, result) == 220 && offsetof(SceneInstance, next_leaf) == 224);
static_assert(offsetof(SceneInstance, material_array_size) == 232 && offsetof(SceneInstance, owned_ref) == 268);
static_assert(offsetof(SceneInstance, param_size) == 280 && offsetof(SceneInstance, approx) == 236);
static_assert(offsetof(SceneInstance, material_override) == 257 && offsetof(SceneInstance, approx_force) == 258);
static_assert(offsetof(SceneInstance, hide) == 262 && offsetof(SceneInstance, path_length) == 266);
static_assert(offsetof(SceneInstance, triangle_sort) == 264);
/// Header and the first 8 parameter bytes.
inline constexpr const char* kInstanceLayout = "if15f15fcccci15f10i13csiccccii7c";

/// A face connection of a group.
struct SceneGroupConnection {
  Tag instance[2];
  std::int32_t surface[2];
  std::int32_t curve[2];
  double range1[2];
  double range2[2];
};
static_assert(sizeof(SceneGroupConnection) == 56 && offsetof(SceneGroupConnection, range1) == 24);
inline constexpr const char* kGroupConnectionLayout = "iiiiiidddd";

/// Group (type 11): a 56-byte header, the kid array, then the connections.
struct SceneGroup {
  double merge_epsilon;
  std::int32_t placeholder;
  std::int32_t reserved12;
  std::int32_t merge;
  std::int32_t kid_capacity;  ///< even
  std::int32_t kid_count;
  std::int32_t connection_capacity;
  std::int32_t connection_count;
  std::int32_t reserved36[5];
};
static_assert(sizeof(SceneGroup) == 56 && offsetof(SceneGroup, kid_capacity) == 20);
static_assert(offsetof(SceneGroup, connection_count) == 32);
inline constexpr const char* kGroupLayout = "d11i";
inline constexpr const char* kPlaceholderGroupLayout = "d11iiiiifi11f";

/// Bytes of a group with these capacities (kid capacity rounded up to even).
long scene_group_size(long kids, long connections);
/// The kid array and the connection array of a group.
Tag* scene_group_kids(SceneGroup* group);
SceneGroupConnection* scene_group_connections(SceneGroup* group);

/// Camera (type 5).
struct SceneCamera {
  std::int32_t orthographic;
  float focal, aperture, aspect;
  float near_clip, far_clip;
  std::int32_t x_resolution, y_resolution;
  std::int32_t window[4];  ///< x low, y low, x high, y high
  Tag volume, environment, lens;
  std::int32_t further60[4];
  float x_offset, y_offset;
  std::int32_t frame;  ///< offset 84: the frame number, reported by preprocessing
  std::int32_t further88[15];
};
static_assert(sizeof(SceneCamera) == 148 && offsetof(SceneCamera, near_clip) == 16);
static_assert(offsetof(SceneCamera, x_resolution) == 24 && offsetof(SceneCamera, window) == 32);
static_assert(offsetof(SceneCamera, volume) == 48 && offsetof(SceneCamera, x_offset) == 76);
static_assert(offsetof(SceneCamera, frame) == 84);
inline constexpr const char* kCameraLayout = "ifffffiiiiiiiiiiififfiiff11i";

/// Options (type 12): renderer settings. The fields that the scene layer,
/// preprocessing and tessellation read are named; the rest stay byte runs
/// that only the renderer interprets.
struct SceneOptions {
  std::uint8_t settings0[20];
  std::int32_t trace_depth_reflect;  ///< "trace depth": reflections (default 2)
  std::int32_t trace_depth_refract;  ///< "trace depth": refractions (default 2)
  std::int32_t trace_depth_sum;      ///< "trace depth": both together (default 4)
  std::uint8_t settings32[116];
  std::int32_t fb_info_count;  ///< entries of the fb_info element (12)
  std::uint8_t settings152[184];
  Tag state_shader;  ///< the state shader call, or 0
  Tag fb_info;       ///< fb_info element, released with the options
  std::uint8_t settings344[5];
  std::uint8_t scanline;  ///< "scanline": 'r' rapid, 'o' opengl, other non-zero on, 0 off
  std::uint8_t settings350[5];
  std::uint8_t trace;  ///< "trace": non-zero on
  std::uint8_t settings356;
  std::uint8_t shadow;  ///< "shadow" mode: 0 off, 1 on, 'l' sorted, 's' segments
  std::uint8_t settings358[2];
  std::uint8_t face;  ///< offset 360: "face" 'f' front, 'b' back, 'a' both (default)
  std::uint8_t shadowmap;  ///< "shadowmap" mode: 0 off
  std::uint8_t settings362;
  std::uint8_t space;        ///< "space": 'o' object, 'c' camera, other mixed
  std::uint8_t caustic;      ///< "caustic": non-zero on
  std::uint8_t settings365;
  std::uint8_t globillum;    ///< "globillum": non-zero on
  std::uint8_t settings367;
  std::uint8_t displace_off;             ///< "displace" off
  std::uint8_t displace_presample_off;   ///< "displace presample" off
  std::uint8_t merge_off;                ///< "merge" off
  std::uint8_t strips;                   ///< triangle strips wanted
  std::uint8_t triangle_sort;  ///< triangle sorting flags: 0 none, bit 2 every object
  std::uint8_t settings373[11];
  std::int32_t fg_trace_depth_reflect;  ///< "finalgather trace depth": reflections
  std::int32_t fg_trace_depth_refract;  ///< "finalgather trace depth": refractions
  std::int32_t fg_trace_depth_sum;      ///< "finalgather trace depth": both
  std::uint8_t settings396[52];
  float shading_samples;  ///< "shading samples"
  std::uint8_t settings452[8];
  std::int32_t job_vertex_limit;  ///< offset 460: polygon objects with more vertices are split for jobs (0 none)
  std::int32_t job_face_limit;    ///< offset 464: face objects with more faces are split for jobs (0 none)
  Tag contour_store;     ///< offset 468: the contour store shader call, or 0
  Tag contour_contrast;  ///< offset 472: the contour contrast shader call, or 0
  std::uint8_t settings476[92];
  ApproxRecord approx[2];  ///< "approximate": surfaces [0], displacement [1]
  float max_displace;      ///< "max displace": 0 takes each object's own
  std::uint8_t settings668[140];
};
static_assert(sizeof(SceneOptions) == 808 && offsetof(SceneOptions, fb_info_count) == 148);
static_assert(offsetof(SceneOptions, fb_info) == 340 && offsetof(SceneOptions, approx) == 568);
static_assert(offsetof(SceneOptions, trace_depth_reflect) == 20 && offsetof(SceneOptions, state_shader) == 336);
static_assert(offsetof(SceneOptions, scanline) == 349 && offsetof(SceneOptions, trace) == 355);
static_assert(offsetof(SceneOptions, shadow) == 357 && offsetof(SceneOptions, space) == 363);
static_assert(offsetof(SceneOptions, strips) == 371 && offsetof(SceneOptions, fg_trace_depth_reflect) == 384);
static_assert(offsetof(SceneOptions, shading_samples) == 448 && offsetof(SceneOptions, max_displace) == 664);
static_assert(offsetof(SceneOptions, triangle_sort) == 372);
static_assert(offsetof(SceneOptions, job_vertex_limit) == 460 && offsetof(SceneOptions, job_face_limit) == 464);
static_assert(offsetof(SceneOptions, face) == 360);
static_assert(offsetof(SceneOptions, contour_store) == 468 && offsetof(SceneOptions, contour_contrast) == 472);
inline constexpr const char* kOptionsLayout = "30i4scc52i19c39i7cif11c2i5icccciissii5icccciissiiiiffff11i3cff3c13i";

/// Material (type 3): the opaque flag and ten shader slots.
struct SceneMaterial {
  std::int32_t opaque;
  Tag material, displacement, shadow, volume, environment, contour, photon, photon_volume, ninth, hardware;
};
static_assert(sizeof(SceneMaterial) == 44);
inline constexpr const char* kMaterialLayout = "iiiiiiiiiii";

/// Light (type 4).
struct SceneLight {
  std::int32_t type;       ///< 0 point, 1 directional, 2 spot
  std::int32_t area_type;  ///< 0 none, 1 rectangle, 2 disc, 3 sphere, 4 cylinder, 5 object
  float further8;
  std::int32_t further12[6];
  Tag light_shader;  ///< offset 36
  Tag emitter_shader;
  std::int32_t further44[3];
  float direction[3];  ///< offset 56
  float spread;        ///< offset 68
  union {
    float disc_normal[3];
    Tag object_instance;  ///< area type 5: the light's instance
    std::int32_t area_words[6];
  } area;                                       ///< offset 72
  std::int16_t area_u_samples, area_v_samples;  ///< offset 96, 98
  std::int16_t further100[3];
  std::uint8_t further106[2];
  std::int32_t further108[11];
  std::int16_t further152[4];
  float further160;
  std::uint8_t further164[32];
};
static_assert(sizeof(SceneLight) == 196 && offsetof(SceneLight, light_shader) == 36);
static_assert(offsetof(SceneLight, direction) == 56 && offsetof(SceneLight, spread) == 68);
static_assert(offsetof(SceneLight, area) == 72 && offsetof(SceneLight, area_u_samples) == 96);
static_assert(offsetof(SceneLight, further152) == 152 && offsetof(SceneLight, further160) == 160);
inline constexpr const char* kLightLayout = "17i5i4scc10i3sffifffsccii";

/// Function declaration (type 1): a 196-byte header, the declaration string
/// (rounded up to 4 bytes), then the subtags.
struct SceneFuncDecl {
  std::uint8_t pointer_slots[16];  ///< two pointers of this process (cleared on import)
  std::int32_t kind;               ///< 0 C shader, 1 phenomenon, 2 C shader with requirements, 3 user data, 4 output
  std::int32_t result_type;
  std::int32_t string_size;  ///< bytes of the declaration string
  std::int32_t result_size;
  std::int32_t version;  ///< offset 32: set by the declaring caller
  std::int32_t further36;
  std::int32_t subtags;  ///< offset 40
  Tag root;              ///< offset 44 (phenomena)
  Tag geometry_root;     ///< offset 48: a phenomenon's geometry root function, or 0
  /// The shaders a declaration asks the renderer to use (function calls, or 0), offset 52.
  Tag lens, output, volume, environment, contour_store, contour_contrast;
  /// Priorities of the lens, output, volume and environment shaders (lower first), offset 76.
  std::int32_t lens_priority, output_priority, volume_priority, environment_priority;
  /// What the shader asks of the renderer and of tessellation (offset 92).
  std::uint8_t scanline;       ///< 1 off, 2 on, 0 no vote
  std::uint8_t trace;          ///< 1 off, 2 on, 0 no vote
  std::uint8_t derivative1;    ///< first derivatives wanted
  std::uint8_t derivative2;    ///< second derivatives wanted
  std::uint8_t texture_count;  ///< texture spaces wanted
  std::uint8_t bump_count;     ///< bump bases wanted
  std::uint8_t shadow;         ///< 1 on, 'l' sorted, 's' segments, 0 no vote
  std::uint8_t face;           ///< 'f' front, 'b' back, 'a' both, 0 no vote
  std::uint8_t space;          ///< 'o' object, 'c' camera, 0 no vote
  std::uint8_t further101[15];
  char name[80];  ///< offset 116
};
static_assert(sizeof(SceneFuncDecl) == 196 && offsetof(SceneFuncDecl, kind) == 16);
static_assert(offsetof(SceneFuncDecl, subtags) == 40 && offsetof(SceneFuncDecl, name) == 116);
static_assert(offsetof(SceneFuncDecl, scanline) == 92 && offsetof(SceneFuncDecl, space) == 100);
static_assert(offsetof(SceneFuncDecl, lens) == 52 && offsetof(SceneFuncDecl, contour_contrast) == 72);
static_assert(offsetof(SceneFuncDecl, lens_priority) == 76 && offsetof(SceneFuncDecl, environment_priority) == 88);
/// Header and the first 4 string bytes.
inline constexpr const char* kFuncDeclLayout = "ppiiiiiiiiiiiiiiiiiiicccccccccccciii79c3c";
long scene_funcdecl_size(long string_size, long subtags);
char* scene_funcdecl_string(SceneFuncDecl* decl);
Tag* scene_funcdecl_subtags(SceneFuncDecl* decl);

/// Function (type 2): a 120-byte header, then the parameter block (twice
/// with the doubled flag).
struct SceneFunction {
  void* pointers[7];
  std::int32_t function_type;  ///< offset 56
  Tag label;                   ///< offset 60: the scene API's element-callback argument
  std::int32_t no_param_named; ///< offset 64: no parameter was named in the call
  Tag declaration;             ///< offset 68
  Tag next_function;
  Tag indirect_function;  ///< the call whose parameters this one shares
  std::int32_t indirect_size;  ///< offset 80: bytes of the indirection table (0 none)
  std::int32_t further84;
  std::int32_t param_size;  ///< offset 88
  std::int32_t result_size;
  std::int32_t doubled;  ///< offset 96
  Tag phenomenon;  ///< offset 100: the phenomenon declaration this function is defined in, or 0
  std::int32_t further104;
  std::uint8_t further108[11];
  std::uint8_t function_id;  ///< offset 119
};
static_assert(sizeof(SceneFunction) == 120 && offsetof(SceneFunction, function_type) == 56);
static_assert(offsetof(SceneFunction, declaration) == 68 && offsetof(SceneFunction, param_size) == 88);
static_assert(offsetof(SceneFunction, doubled) == 96 && offsetof(SceneFunction, function_id) == 119);
static_assert(offsetof(SceneFunction, phenomenon) == 100);
/// Header and the first 8 parameter bytes.
inline constexpr const char* kFunctionLayout = "6p12i19c";

/// User data (type 34): a 24-byte header and the data.
struct SceneUserData {
  Tag declaration;
  Tag next;
  std::int32_t label;
  std::int32_t data_size;
  std::uint8_t swapped;
  std::uint8_t further17;
  std::int16_t further18;
  std::int32_t further20;
};
static_assert(sizeof(SceneUserData) == 24);
/// Header and the first 8 data bytes.
inline constexpr const char* kUserDataLayout = "iiiiccsi7c";

/// A sub-object of a split object.
struct SceneSplitEntry {
  float bbox[6];
  float further[6];
  Tag box;
  std::uint8_t bytes[4];
};
static_assert(sizeof(SceneSplitEntry) == 56);
inline constexpr const char* kSplitEntryLayout = "11ficccc";

/// Split object (type 42): the count and the sub-objects.
struct SceneSplitObject {
  std::int32_t count;
  SceneSplitEntry entries[1];  ///< `count` entries
};
inline constexpr long scene_splitobject_size(long count) { return 4 + 56 * count; }

/// Face list (type 53): the thirteen values of a face object's part; all
/// seven tags are owned references.
struct SceneFaceList {
  std::int32_t faces, surfaces, curves, specpoints, surface_scalars, curve_scalars;
  Tag face_list, surface_list, curve_list, specpoint_list, surface_scalar_list, curve_scalar_list, basis_list;
};
static_assert(sizeof(SceneFaceList) == 52 && offsetof(SceneFaceList, face_list) == 24);
inline constexpr const char* kFaceListLayout = "12i";

/// Approximation list (type 47): an array of ApproxRecord.

// The renderer's settings records (nothing in this system fills them).
inline constexpr const char* kLightProfileLayout = "8i5f";
inline constexpr const char* kHardwareLayout = "7iii7i";
inline constexpr const char* kLightProfStd1Layout = "36iff3i6f15iii";
inline constexpr const char* kLightProfStd2Layout = "5ifif4i22f16i";
inline constexpr const char* kLightProfStd2EntryLayout = "iifiif3i";
inline constexpr const char* kVendorLayout = "31i";
inline constexpr const char* kColorProfileLayout = "ccsii25f2i";
inline constexpr const char* kSpectrumLayout = "iiif";
inline constexpr const char* kSubdivSurfLayout = "5icccciissii5icccciissii11c8i7ciiii4ii";
inline constexpr int kLightProfileHeader = 56;
inline constexpr int kHardwareSize = 72;
inline constexpr int kColorProfileSize = 128;
inline constexpr int kSubdivSurfSize = 192;
inline constexpr int kSpectrumTag = 0x5eaf;

// Handlers of these kinds (installed by the scene layer).
void* scene_create_instance(Tag* tag, const SceneArgs& args);
void* scene_grow_instance(Tag tag, const SceneArgs& args);
int scene_check_instance(Tag tag, int size, void* data, void* object_part);
int scene_import_instance(DbEntry* entry, int swap);
void* scene_create_group(Tag* tag, const SceneArgs& args);
void* scene_grow_group(Tag tag, const SceneArgs& args);
int scene_check_group(Tag tag, int size, void* data, void* object_part);
int scene_import_group(DbEntry* entry, int swap);
void* scene_create_camera(Tag* tag, const SceneArgs& args);
int scene_check_camera(Tag tag, int size, void* data, void* object_part);
void* scene_create_options(Tag* tag, const SceneArgs& args);
int scene_check_options(Tag tag, int size, void* data, void* object_part);
void* scene_create_material(Tag* tag, const SceneArgs& args);
int scene_check_material(Tag tag, int size, void* data, void* object_part);
void* scene_create_light(Tag* tag, const SceneArgs& args);
int scene_check_light(Tag tag, int size, void* data, void* object_part);
void* scene_create_funcdecl(Tag* tag, const SceneArgs& args);
void* scene_grow_funcdecl(Tag tag, const SceneArgs& args);
int scene_check_funcdecl(Tag tag, int size, void* data, void* object_part);
int scene_import_funcdecl(DbEntry* entry, int swap);
void* scene_create_function(Tag* tag, const SceneArgs& args);
void* scene_grow_function(Tag tag, const SceneArgs& args);
int scene_check_function(Tag tag, int size, void* data, void* object_part);
int scene_import_function(DbEntry* entry, int swap);
void* scene_create_approxlist(Tag* tag, const SceneArgs& args);
void* scene_grow_approxlist(Tag tag, const SceneArgs& args);
int scene_check_approxlist(Tag tag, int size, void* data, void* object_part);
void* scene_create_userdata(Tag* tag, const SceneArgs& args);
void* scene_grow_userdata(Tag tag, const SceneArgs& args);
int scene_check_userdata(Tag tag, int size, void* data, void* object_part);
int scene_import_userdata(DbEntry* entry, int swap);
void* scene_create_splitobject(Tag* tag, const SceneArgs& args);
void* scene_grow_splitobject(Tag tag, const SceneArgs& args);
int scene_check_splitobject(Tag tag, int size, void* data, void* object_part);
int scene_import_splitobject(DbEntry* entry, int swap);
void* scene_create_face_list(Tag* tag, const SceneArgs& args);
void* scene_create_hardware(Tag* tag, const SceneArgs& args);
int scene_check_hardware(Tag tag, int size, void* data, void* object_part);
void* scene_create_colorprofile(Tag* tag, const SceneArgs& args);
int scene_check_colorprofile(Tag tag, int size, void* data, void* object_part);
void* scene_create_spectrum(Tag* tag, const SceneArgs& args);
int scene_check_spectrum(Tag tag, int size, void* data, void* object_part);
int scene_import_spectrum(DbEntry* entry, int swap);
void* scene_create_subdivsurf(Tag* tag, const SceneArgs& args);
int scene_check_subdivsurf(Tag tag, int size, void* data, void* object_part);
int scene_check_indexrange(Tag tag, int size, void* data, void* object_part);
// Light profiles (scn_lprof).
void* scene_create_lightprofile(Tag* tag, const SceneArgs& args);
void* scene_grow_lightprofile(Tag tag, const SceneArgs& args);
int scene_check_lightprofile(Tag tag, int size, void* data, void* object_part);
int scene_import_lightprofile(DbEntry* entry, int swap);
void* scene_create_lightprofstd(Tag* tag, const SceneArgs& args);
void* scene_grow_lightprofstd(Tag tag, const SceneArgs& args);
int scene_check_lightprofstd(Tag tag, int size, void* data, void* object_part);
int scene_import_lightprofstd(DbEntry* entry, int swap);
