// Geometry element records: the object and the arrays it owns (faces,
// surfaces, curves, space curves, special points, bases, polygons), the
// approximation record and the vertex layout. Each record's layout string
// is its wire format (i int32, f float32, d float64, s int16, c byte,
// p pointer; a digit N before a letter means N further repetitions).
#pragma once

#include <cstddef>
#include <cstdint>

#include "scene/dbutil.h"
#include "scene/scncall1.h"

/// How finely the tessellator works on a curve, surface, face or polygons.
struct ApproxRecord {
  float constants[6];         ///< the method's criteria
  std::uint8_t sharp;         ///< 0-255, read as value / 255
  std::uint8_t render_kinds;  ///< 1 visible, 2 trace, 4 shadow, 8 caustic, 16 globillum; 0 all
  std::uint8_t any;           ///< stop at the first satisfied criterion
  std::uint8_t view_flags;    ///< 1 view-dependent, 2 offscreen
  std::int32_t method;        ///< ApproxMethod
  std::int32_t style;         ///< ApproxStyle
  std::int16_t min_subdiv;
  std::int16_t max_subdiv;
  std::int32_t max_triangles;
  float grading;
};
static_assert(sizeof(ApproxRecord) == 48);
static_assert(offsetof(ApproxRecord, sharp) == 24 && offsetof(ApproxRecord, method) == 28);
static_assert(offsetof(ApproxRecord, style) == 32 && offsetof(ApproxRecord, min_subdiv) == 36);
static_assert(offsetof(ApproxRecord, max_triangles) == 40 && offsetof(ApproxRecord, grading) == 44);
inline constexpr const char* kApproxLayout = "5icccciissii";

enum ApproxMethod : int {
  ztAPPROX_PARAMETRIC = 0,
  ztAPPROX_REGULAR = 1,
  ztAPPROX_LENGTH = 2,
  ztAPPROX_DISTANCE_ANGLE = 3,
  ztAPPROX_LDA = 4,
  ztAPPROX_CHORD = 5,  ///< internal: chord distance of edge merging
  ztAPPROX_ALGEBRAIC = 6,
  ztAPPROX_DEFTRIM = 7,
  ztAPPROX_REGULAR_PERCENT = 8,
  ztAPPROX_LIST = 9,
};
enum ApproxStyle : int {
  APPROX_STYLE_NONE = 0,
  APPROX_STYLE_GRID = 1,
  APPROX_STYLE_TREE = 2,
  APPROX_STYLE_DELAUNAY = 3
};

/// Default approximation of a new face (method 7) or space curve (method 0).
ApproxRecord scene_default_approx(int method);

/// Checks an approximation; `kind` names the owner ('c' curve, 's' surface,
/// 'f' face, 'p' polygon) of item `index` in `owner`. Result: 1 valid, 0 not.
int scene_check_approx(const ApproxRecord* approx, char kind, Tag owner, int index);

/// Vertex layout: entries per vertex line and the offsets of their sections
/// (0 absent; the point is entry 0).
struct BoxVertexContent {
  std::uint8_t line_size;
  std::uint8_t normal_offset;
  std::uint8_t deriv_offset;   ///< two entries
  std::uint8_t deriv2_offset;  ///< three entries
  std::uint8_t motion_offset, motion_count;
  std::uint8_t texture_offset, texture_count;
  std::uint8_t bump_offset, bump_count;
  std::uint8_t user_offset, user_count;
};
static_assert(sizeof(BoxVertexContent) == 12);

/// Vector counts of a vector table, in section order.
struct BoxVectorSizes {
  std::int32_t total;
  std::int32_t points;
  std::int32_t normals;
  std::int32_t derivs;
  std::int32_t motions;
  std::int32_t textures;
  std::int32_t bumps;
  std::int32_t users;
};
static_assert(sizeof(BoxVectorSizes) == 32);

/// Checks a vertex layout against its line size and, when given, the vector
/// sizes; messages are prefixed with the owner's type name and tag.
/// Result: 1 valid, 0 not.
int scene_check_vertex_layout(Tag owner, const BoxVertexContent* layout, const BoxVectorSizes* sizes);

/// SceneObjectKind: what an object's kind part holds.
enum SceneObjectKind : int {
  OBJECT_POLYGONS = 0,
  OBJECT_FACES = 1,
  OBJECT_BOXES = 2,
  OBJECT_SPACECURVES = 3,
  OBJECT_SUBDIV = 4,
  OBJECT_PLACEHOLDER = 6,
  OBJECT_HAIR = 7,
};

struct ObjectPolygonsPart {
  std::int32_t polygons, indices, vertices;
  BoxVectorSizes sizes;
  BoxVertexContent layout;
  Tag poly_list, index_list, vertex_list, vector_list;
  ApproxRecord approx;
};
static_assert(sizeof(ObjectPolygonsPart) == 120 && offsetof(ObjectPolygonsPart, sizes) == 12);
static_assert(offsetof(ObjectPolygonsPart, layout) == 44 && offsetof(ObjectPolygonsPart, poly_list) == 56);
static_assert(offsetof(ObjectPolygonsPart, approx) == 72);
inline constexpr const char* kObjectPolygonsLayout = "iii7i11ciiii5icccciissii";

struct ObjectFacesPart {
  std::int32_t faces, surfaces, curves, specpoints, surface_scalars, curve_scalars;
  Tag face_list, surface_list, curve_list, specpoint_list, surface_scalar_list, curve_scalar_list, basis_list;
};
static_assert(sizeof(ObjectFacesPart) == 52 && offsetof(ObjectFacesPart, face_list) == 24);
inline constexpr const char* kObjectFacesLayout = "12i";

struct ObjectBoxesPart {
  Tag box;
  ApproxRecord approx;
};
static_assert(sizeof(ObjectBoxesPart) == 52 && offsetof(ObjectBoxesPart, approx) == 4);
inline constexpr const char* kObjectBoxesLayout = "i5icccciissii";

struct ObjectSpaceCurvesPart {
  std::int32_t spacecurves, curves, specpoints, curve_scalars;
  Tag spacecurve_list, curve_list, specpoint_list, curve_scalar_list, basis_list;
  std::int32_t reserved;
};
static_assert(sizeof(ObjectSpaceCurvesPart) == 40 && offsetof(ObjectSpaceCurvesPart, spacecurve_list) == 16);
inline constexpr const char* kObjectSpaceCurvesLayout = "9i";

struct ObjectSubdivPart {
  std::int32_t surfaces;
  Tag surface_list;
};
inline constexpr const char* kObjectSubdivLayout = "ii";

struct ObjectPlaceholderPart {
  Tag object;  ///< the object it stands for
  Tag further;
};
inline constexpr const char* kObjectPlaceholderLayout = "i";

struct ObjectHairPart {
  std::int32_t hairs, scalars;
  std::int16_t hair_settings[11];   ///< [0]: scalars per hair
  std::int16_t point_settings[11];  ///< [0]: scalars per point
  Tag hair_list;                    ///< geoindex: hairs + 1 scalar indices
  Tag scalar_list;
  std::int32_t further[2];
  float further_float;
  std::int32_t degree;
  std::int32_t further2[2];
};
static_assert(sizeof(ObjectHairPart) == 84 && offsetof(ObjectHairPart, hair_list) == 52);
static_assert(offsetof(ObjectHairPart, degree) == 72);
inline constexpr const char* kObjectHairLayout = "ii10s10s3if2i";

/// An object (type 7): a 128-byte header and a 120-byte part by kind.
struct SceneObject {
  std::int32_t renderer[2];
  Tag material;       ///< a material, or a tag list (type 28) of materials
  std::int32_t kind;  ///< SceneObjectKind
  std::uint8_t visible, shadow, reflection, refraction, transparency, caustic, globillum, finalgather;
  std::uint8_t select;
  std::uint8_t face;            ///< which sides are rendered
  std::uint8_t tagged;          ///< polygons carry labels instead of materials
  std::uint8_t hardware;
  std::uint8_t view_dependent;  ///< some approximation is view-dependent
  std::uint8_t fine_approx;     ///< some approximation has a fine style
  std::uint8_t motion_box;      ///< the motion box is set
  std::uint8_t reserved31;
  Tag finalgather_file;
  std::int32_t reserved36;
  float max_displace;
  std::int32_t api_word44;
  Tag userdata;
  std::int32_t label;
  float bbox_min[3], bbox_max[3];
  float motion_min[3], motion_max[3];
  Tag tag_array;  ///< owned tag array
  std::int32_t tag_count;
  std::uint8_t reserved112;
  std::int8_t min_samples, max_samples;
  std::uint8_t shadowmap;
  std::uint8_t reserved116[4];
  float ray_offset;  ///< trace-start offset
  Tag approx_list;   ///< the object's approximation list (owned)
  union {
    ObjectPolygonsPart polygons;
    ObjectFacesPart faces;
    ObjectBoxesPart boxes;
    ObjectSpaceCurvesPart spacecurves;
    ObjectSubdivPart subdiv;
    ObjectPlaceholderPart placeholder;
    ObjectHairPart hair;
    std::uint8_t part_bytes[120];
  };
};
static_assert(sizeof(SceneObject) == 248);
static_assert(offsetof(SceneObject, material) == 8 && offsetof(SceneObject, kind) == 12);
static_assert(offsetof(SceneObject, visible) == 16 && offsetof(SceneObject, finalgather) == 23);
static_assert(offsetof(SceneObject, select) == 24 && offsetof(SceneObject, max_displace) == 40);
static_assert(offsetof(SceneObject, userdata) == 48 && offsetof(SceneObject, label) == 52);
static_assert(offsetof(SceneObject, bbox_min) == 56 && offsetof(SceneObject, motion_min) == 80);
static_assert(offsetof(SceneObject, tag_array) == 104 && offsetof(SceneObject, tag_count) == 108);
static_assert(offsetof(SceneObject, min_samples) == 113 && offsetof(SceneObject, shadowmap) == 115);
static_assert(offsetof(SceneObject, ray_offset) == 120 && offsetof(SceneObject, approx_list) == 124);
static_assert(offsetof(SceneObject, polygons) == 128);
inline constexpr int kSceneObjectHeaderSize = 128;
inline constexpr const char* kObjectHeaderLayout = "iiiiiiicccciiiiii5f5fii7cii";

/// A face (type 21, array of these).
struct ztFace {
  ApproxRecord approx;  ///< trimming approximation
  double u_min, u_max, v_min, v_max;
  std::int32_t curves, surfaces, first_surface, first_curve;
  Tag material;
  BoxVertexContent layout;
};
static_assert(sizeof(ztFace) == 112 && offsetof(ztFace, u_min) == 48 && offsetof(ztFace, curves) == 80);
static_assert(offsetof(ztFace, material) == 96 && offsetof(ztFace, layout) == 100);
inline constexpr const char* kFaceLayout = "5icccciissii3d4i11c";

/// A surface (type 22, array of these).
struct SceneSurface {
  ApproxRecord approx;
  ApproxRecord displace_approx;
  std::int32_t u_params, v_params, ctl_points, first_specpoint, first_scalar, specpoints;
  std::int32_t u_basis, v_basis;
  std::int32_t type;  ///< 0 geometric, 1 with motion, 2 texture, 3 volume texture, 5/6 vector textures
  std::int16_t u_degree, v_degree, ctl_dim;
  std::int16_t further[3];
};
static_assert(sizeof(SceneSurface) == 144 && offsetof(SceneSurface, u_params) == 96);
static_assert(offsetof(SceneSurface, u_basis) == 120 && offsetof(SceneSurface, type) == 128);
static_assert(offsetof(SceneSurface, u_degree) == 132 && offsetof(SceneSurface, ctl_dim) == 136);
inline constexpr const char* kSurfaceLayout = "5icccciissii5icccciissii8i5s";

/// A curve (type 23, array of these).
struct SceneCurve {
  ApproxRecord approx;
  std::int32_t new_loop;
  std::int16_t ctl_dim;
  std::int16_t degree;
  double range_min, range_max;
  std::int32_t params, ctl_points, first_specpoint, first_scalar, specpoints, basis;
  std::int32_t type;  ///< 0 trim, 1 hole, 2 special, 3 space curve
  std::int32_t further;
};
static_assert(sizeof(SceneCurve) == 104 && offsetof(SceneCurve, ctl_dim) == 52);
static_assert(offsetof(SceneCurve, range_min) == 56 && offsetof(SceneCurve, params) == 72);
static_assert(offsetof(SceneCurve, basis) == 92 && offsetof(SceneCurve, type) == 96);
inline constexpr const char* kCurveLayout = "5icccciissiiissddiiiiiiii";

/// A space curve (type 30, array of these).
struct SceneSpaceCurve {
  ApproxRecord approx;
  std::int32_t curves, first_curve, further;
  BoxVertexContent layout;
};
static_assert(sizeof(SceneSpaceCurve) == 72 && offsetof(SceneSpaceCurve, curves) == 48);
static_assert(offsetof(SceneSpaceCurve, layout) == 60);
inline constexpr const char* kSpaceCurveLayout = "5icccciissiiiii11c";

/// A special point (type 24, array of these).
struct SceneCurvePoint {
  double coords[6];
  std::int16_t words[2];
  std::uint8_t bytes[4];
};
static_assert(sizeof(SceneCurvePoint) == 56 && offsetof(SceneCurvePoint, words) == 48);
inline constexpr const char* kCurvePointLayout = "ddddddsscccc";

/// One basis of a basis list.
struct SceneBasis {
  std::int32_t type;  ///< 1 Bezier, 2 B-spline, 3 Cardinal, 4 basis matrix, 5 Taylor
  std::int32_t degree;
  std::int32_t step_size;
  std::int32_t first_scalar;
};
enum SceneBasisType : int {
  ztBASIS_BEZIER = 1,
  ztBASIS_BSPLINE = 2,
  ztBASIS_CARDINAL = 3,
  ztBASIS_MATRIX = 4,
  ztBASIS_TAYLOR = 5
};

/// A basis list (type 6): the counts, `bases` SceneBasis, then the scalars.
struct SceneBasisList {
  std::int32_t bases;
  std::int32_t scalars;
  SceneBasis basis[1];  ///< `bases` entries
};
inline constexpr int kBasisListHeader = 8;
/// Size of a basis list.
inline constexpr long scene_basislist_size(long bases, long scalars) { return 8 + 16 * bases + 8 * scalars; }
/// The scalars of a basis list.
double* scene_basislist_scalars(SceneBasisList* list);

/// A polygon (type 14, array of these).
struct ScenePolygon {
  std::int32_t loops, vertices, first_index;
  Tag material;
  std::uint8_t flags[4];
};
static_assert(sizeof(ScenePolygon) == 20);
inline constexpr const char* kPolygonLayout = "iiiicccc";

// Handlers of the geometry kinds (installed by the scene layer).
void* scene_create_object(Tag* tag, const SceneArgs& args);
int scene_check_object(Tag tag, int size, void* data, void* object_part);
int scene_import_object(DbEntry* entry, int swap);
void* scene_create_face(Tag* tag, const SceneArgs& args);
void* scene_grow_face(Tag tag, const SceneArgs& args);
int scene_check_face(Tag tag, int size, void* data, void* object_part);
void* scene_create_surface(Tag* tag, const SceneArgs& args);
void* scene_grow_surface(Tag tag, const SceneArgs& args);
int scene_check_surface(Tag tag, int size, void* data, void* object_part);
void* scene_create_curve(Tag* tag, const SceneArgs& args);
void* scene_grow_curve(Tag tag, const SceneArgs& args);
int scene_check_curve(Tag tag, int size, void* data, void* object_part);
void* scene_create_spacecurve(Tag* tag, const SceneArgs& args);
void* scene_grow_spacecurve(Tag tag, const SceneArgs& args);
int scene_check_spacecurve(Tag tag, int size, void* data, void* object_part);
void* scene_create_basislist(Tag* tag, const SceneArgs& args);
void* scene_grow_basislist(Tag tag, const SceneArgs& args);
int scene_check_basislist(Tag tag, int size, void* data, void* object_part);
int scene_import_basislist(DbEntry* entry, int swap);
int scene_check_polygon(Tag tag, int size, void* data, void* object_part);
