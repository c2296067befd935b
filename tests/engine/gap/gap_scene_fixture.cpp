/*
 * Brings the database, scene and gap modules up around each test and builds small scene elements
 * for the tests to work on. The builders hand back tags, not pointers, and need the fixture's
 * set-up to have run. Compound elements are built from the inside out: the lists are created
 * first, and the object then records their tags beside their counts. Scalars are flat arrays, with
 * parameters first and then one run of values for each coordinate.
 */
#include "engine/gap/gap_scene_fixture.h"

#include <cstdio>
#include <cstring>

#include "gap/gapzt.h"
#include "runtime/threadstate.h"
#include "scene/dbutil.h"
#include "scene/scncall1.h"
#include "scene/zt_api.h"
#include "scene/zt_phen.h"

// The order matters: the database comes before the scene module, and both before the gap module.
// The module scope is entered last, so that the context cleared below is the gap module's.
void GapSceneFixture::SetUp() {
  RuntimeFixture::SetUp();
  db_init();
  scene_init();
  gapzt_module_init();
  module_ = std::make_unique<ModuleScope>(MOD_GAPZT);
  *gapzt_context() = GapContext{};  // as every job starts: no tags of an earlier database
}

void GapSceneFixture::TearDown() {
  // The scope has to end while its module still exists, so this precedes the module's exit.
  module_.reset();
  gapzt_module_exit();
  db_exit();
  ThreadState* state = trans_thread_state();
  // The thread state is reached again after the database is gone, so its numbers are zeroed to
  // keep them from leaking into the next test.
  state->transaction_number = state->session_number = state->world_number = 0;
}

// Counts are derived from the array lengths: each triangle takes four integers, three vertex
// indices and a material, so 8 integers make 2 triangles. The layout's line size must not be zero.
Tag make_box(const BoxSpec& spec) {
  Tag tag = 0;
  auto vertices = static_cast<std::int32_t>(spec.lines.size() / spec.layout.line_size);
  auto triangles = static_cast<std::int32_t>(spec.triangles.size() / 4);
  auto* box = static_cast<SceneBox*>(zt_scene_create(&tag, SCENE_BOX, reinterpret_cast<SceneArg>(&spec.sizes),
                                                     reinterpret_cast<SceneArg>(&spec.layout), vertices, triangles,
                                                     BOX_TRIANGLES));
  std::memcpy(box_vectors(box), spec.vectors.data(), sizeof(float) * spec.vectors.size());
  std::memcpy(box_vertex_lines(box), spec.lines.data(), sizeof(std::int32_t) * spec.lines.size());
  auto* records = static_cast<SceneBoxTriangle*>(box_primitives(box));
  for (std::int32_t t = 0; t < triangles; ++t) {
    for (int c = 0; c < 3; ++c) records[t].vertex[c] = spec.triangles[4 * t + c];
    records[t].material = spec.triangles[4 * t + 3];
  }
  // The length comes from the element, so the spec has to supply a box of at least that size.
  std::memcpy(box->bbox, spec.bbox, sizeof box->bbox);
  box->reference = 0;
  zt_scene_edit_end(tag);
  return tag;
}

// Counts the pins held through the calling thread's state only; the database entry supplies the
// index of its counter there.
std::uint32_t pin_count(Tag tag) {
  return trans_thread_state()->pin_counters[db_entry_address(tag)->pin_index];
}

namespace {
// An empty list becomes tag 0, with no element created for it.
template <typename T>
Tag list_item(int type, const std::vector<T>& values) {
  return values.empty() ? 0 : make_item<T>(type, values);
}

// The list is a header followed by a variable number of bases, so it is assembled in a byte buffer
// of the computed size and stored as raw bytes.
Tag basis_list(const std::vector<SceneBasis>& bases) {
  std::vector<unsigned char> bytes(scene_basislist_size(static_cast<int>(bases.size()), 0));
  auto* list = reinterpret_cast<SceneBasisList*>(bytes.data());
  list->bases = static_cast<std::int32_t>(bases.size());
  for (std::size_t i = 0; i < bases.size(); ++i) list->basis[i] = bases[i];
  return make_item<unsigned char>(SCENE_BASISLIST, bytes);
}
}  // namespace

Tag make_face_object(const FaceObjectSpec& spec) {
  SceneObject object{};
  object.kind = OBJECT_FACES;
  ObjectFacesPart& part = object.faces;
  part.faces = static_cast<std::int32_t>(spec.faces.size());
  part.surfaces = static_cast<std::int32_t>(spec.surfaces.size());
  part.curves = static_cast<std::int32_t>(spec.curves.size());
  part.surface_scalars = static_cast<std::int32_t>(spec.surface_scalars.size());
  part.curve_scalars = static_cast<std::int32_t>(spec.curve_scalars.size());
  part.face_list = list_item(SCENE_FACE, spec.faces);
  part.surface_list = list_item(SCENE_SURFACE, spec.surfaces);
  part.curve_list = list_item(SCENE_CURVE, spec.curves);
  part.surface_scalar_list = list_item(SCENE_GEOSCALAR, spec.surface_scalars);
  part.curve_scalar_list = list_item(SCENE_GEOSCALAR, spec.curve_scalars);
  // basis_list would create an element even for no bases, so the empty case is caught here.
  part.basis_list = spec.bases.empty() ? 0 : basis_list(spec.bases);
  return make_item<SceneObject>(SCENE_OBJECT, {object});
}

// All the curves go into a single space curve, whose curve count therefore equals the object's.
Tag make_spacecurve_object(const std::vector<SceneCurve>& curves, const std::vector<double>& scalars,
                           const std::vector<SceneBasis>& bases) {
  SceneObject object{};
  object.kind = OBJECT_SPACECURVES;
  ObjectSpaceCurvesPart& part = object.spacecurves;
  SceneSpaceCurve spacecurve{};
  spacecurve.curves = static_cast<std::int32_t>(curves.size());
  part.spacecurves = 1;
  part.spacecurve_list = make_item<SceneSpaceCurve>(SCENE_SPACECURVE, {spacecurve});
  part.curves = static_cast<std::int32_t>(curves.size());
  part.curve_list = list_item(SCENE_CURVE, curves);
  part.curve_scalars = static_cast<std::int32_t>(scalars.size());
  part.curve_scalar_list = list_item(SCENE_GEOSCALAR, scalars);
  part.basis_list = basis_list(bases);
  return make_item<SceneObject>(SCENE_OBJECT, {object});
}

Tag make_straight_line_object() {
  SceneCurve line{};
  line.type = 3;
  line.ctl_dim = 3;
  line.degree = 1;
  line.params = 2;
  line.ctl_points = 2;
  line.range_max = 1;
  line.approx.method = ztAPPROX_PARAMETRIC;
  line.approx.style = APPROX_STYLE_GRID;
  line.approx.constants[0] = 2;
  // The scalars are the parameters 0 and 1, then x 0 and 4, y 0 and 0, z 0 and 0: a line from the
  // origin to (4, 0, 0).
  return make_spacecurve_object({line}, {0, 1, 0, 4, 0, 0, 0, 0}, {{ztBASIS_BEZIER, 1, 0, 0}});
}

SceneSurface bilinear_surface(int dim, double weight, std::vector<double>* scalars) {
  SceneSurface s{};
  s.u_params = s.v_params = 2;
  s.ctl_points = 4;
  s.u_degree = s.v_degree = 1;
  s.ctl_dim = static_cast<std::int16_t>(dim);
  // Taken before the scalars are appended, so several surfaces can share one array. After a first
  // surface of dimension 3 the next starts at 16, after one of dimension 4 at 20.
  s.first_scalar = static_cast<std::int32_t>(scalars->size());
  const double data[] = {0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0};
  scalars->insert(scalars->end(), data, data + 16);
  for (int k = 3; k < dim; ++k)
    for (int i = 0; i < 4; ++i) scalars->push_back(weight);
  return s;
}

namespace {
// Reports success with a displacement of zero, so a material can count as displacing without
// moving any point.
int bump_shader(float* result, ShaderState*, void*) {
  *result = 0;
  return 1;
}
}  // namespace

Tag make_material(bool displacing) {
  SceneMaterial material{};
  if (displacing) {
    zt_link_register_builtin("bump", reinterpret_cast<void*>(&bump_shader));
    Tag decl = 0;
    auto* d = static_cast<SceneFuncDecl*>(zt_scene_create(&decl, SCENE_FUNCDECL, 4, 0));
    // Has to match the name registered above. The function below refers to this declaration by
    // tag, so the declaration is finished first.
    std::snprintf(d->name, sizeof d->name, "%s", "bump");
    zt_scene_edit_end(decl);
    SceneFunction function{};
    function.declaration = decl;
    material.displacement = make_item<SceneFunction>(SCENE_FUNC, {function});
  }
  return make_item<SceneMaterial>(SCENE_MATERIAL, {material});
}
