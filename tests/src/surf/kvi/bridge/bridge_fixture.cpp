/*
 * Brings the engine up for each test, builds input surfaces and copies scene elements into plain
 * structs. SetUp installs the library hooks before EngineFixture::SetUp and registers the shaders
 * on the worker after it, both once per program; TearDown empties the scene and resets the shared
 * request. Reading back goes from a name through lookup and object_behind to a SceneObject, whose
 * list tags contents follows. Database access belongs inside OnEngine.
 */
#include "bridge_fixture.h"

#include <cstring>
#include <mutex>

#include "gap/gapzt.h"
#include "group_kids.h"
#include "kvi.h"
#include "kvztinit.h"
#include "module_environment.h"
#include "scene/dbutil.h"
#include "scene/scncall1.h"
#include "scene/zt_api.h"

namespace bridgetest {
namespace {
class ModuleEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ModuleEntry(DLL_PROCESS_ATTACH); }
  void TearDown() override { ReleaseModule(); }
};

// The pointer exists only so that the registration runs during static initialisation, before the
// tests start; googletest owns the environment.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new ModuleEnvironment);

std::vector<ApiMessage> g_messages;

int on_error(const char* text, int number) {
  g_messages.push_back({'e', number, text ? text : ""});
  return 0;
}
int on_warning(const char* text, int number) {
  g_messages.push_back({'w', number, text ? text : ""});
  return 0;
}

// A zero tag gives an empty list. The element count is the block's byte size over sizeof(T), and
// the copy is made before the unpin because the pointer holds only while the element is pinned.
template <class T>
std::vector<T> items(Tag tag) {
  if (!tag) return {};
  const auto* data = static_cast<const T*>(zt_db_access(tag));
  std::vector<T> out(data, data + zt_db_size(tag) / sizeof(T));
  zt_db_unpin(tag);
  return out;
}

// Gives n + order knots, provided n is not below order. For n = 5 and order 4 the loop adds only
// 1/2 between four zeros and four ones, making nine; for n = 4 it adds none.
std::vector<double> clamped_knots(int n, int order) {
  std::vector<double> k(static_cast<std::size_t>(order), 0.0);
  for (int i = 1; i < n - order + 1; ++i) k.push_back(static_cast<double>(i) / (n - order + 1));
  k.insert(k.end(), static_cast<std::size_t>(order), 1.0);
  return k;
}

KvSurface* make_surface(int nu, int nv, int order_u, int order_v, const std::function<KvControlVertex(int, int)>& at,
                        double span_u = 1.0, double span_v = 1.0) {
  std::vector<KvControlVertex> cvs;
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) cvs.push_back(at(i, j));
  std::vector<KvControlVertex const*> rows;
  // Row pointers are taken only once cvs is full, because push_back may move its storage. Row i
  // starts at i * nv since j runs fastest above.
  for (int i = 0; i < nu; ++i) rows.push_back(cvs.data() + i * nv);
  std::vector<double> ku = clamped_knots(nu, order_u), kv = clamped_knots(nv, order_v);
  for (double& k : ku) k *= span_u;
  for (double& k : kv) k *= span_v;
  KvSurface* out = nullptr;
  EXPECT_EQ(KvI::CreateNurbsDataSurface(nu, nv, rows.data(), order_u, order_v, static_cast<int>(ku.size()),
                                        static_cast<int>(kv.size()), ku.data(), kv.data(), out),
            KvI::kSuccess);
  return out;
}
// Points stored coordinate by coordinate: n x values, n y values, ...
std::vector<StoredPoint> planar_points(const double* at, int n, int dimension, bool rational) {
  // With n = 16 and three dimensions, point j has x at j, y at 16 + j, z at 32 + j and, if
  // rational, its weight at 48 + j. Fields not stored keep the defaults z = 0 and w = 1.
  std::vector<StoredPoint> points(static_cast<std::size_t>(n));
  for (int j = 0; j < n; ++j) {
    double* fields[3] = {&points[j].x, &points[j].y, &points[j].z};
    for (int d = 0; d < dimension && d < 3; ++d) *fields[d] = at[d * n + j];
    if (rational) points[j].w = at[dimension * n + j];
  }
  return points;
}
}  // namespace

std::vector<double> SurfaceParams(const ObjectContents& c, const SceneSurface& s) {
  const double* at = c.surface_scalars.data() + s.first_scalar;
  return std::vector<double>(at, at + s.u_params + s.v_params);
}

std::vector<StoredPoint> SurfacePoints(const ObjectContents& c, const SceneSurface& s) {
  // The control points follow both knot vectors; ctl_dim counts the weight, so 4 means rational.
  const double* at = c.surface_scalars.data() + s.first_scalar + s.u_params + s.v_params;
  return planar_points(at, s.ctl_points, 3, s.ctl_dim == 4);
}

std::vector<double> CurveParams(const ObjectContents& c, const SceneCurve& curve) {
  const double* at = c.curve_scalars.data() + curve.first_scalar;
  return std::vector<double>(at, at + curve.params);
}

std::vector<StoredPoint> CurvePoints(const ObjectContents& c, const SceneCurve& curve) {
  const double* at = c.curve_scalars.data() + curve.first_scalar + curve.params;
  // Trimming curves live in the (u, v) plane; rational ones add a weight.
  return planar_points(at, curve.ctl_points, 2, curve.ctl_dim == 3);
}

KvSurface* MakeBicubic(double dx, double (*z)(int, int), double scale, double span, double span_v) {
  return make_surface(
      4, 4, 4, 4, [&](int i, int j) { return KvControlVertex(scale * i + dx, scale * j, z ? z(i, j) : 0.0, 1.0); },
      span, span_v > 0.0 ? span_v : span);
}

KvSurface* MakeNet(int nu, int nv, int order_u, int order_v) {
  return make_surface(nu, nv, order_u, order_v, [](int i, int j) { return KvControlVertex(i, j, 0.0, 1.0); });
}

void BridgeTest::SetUp() {
  static std::once_flag installed;
  std::call_once(installed, [] { Install({scene_install_lib_hooks, gapzt_install_lib_hooks}); });
  EngineFixture::SetUp();
  static std::once_flag registered;
  OnEngine([] {
    // A critical section must not be initialised twice, so later tests skip this block.
    std::call_once(registered, [] {
      InitializeCriticalSection(&TheGaplibRequest().mesh_lock);
      RegisterGaplibShaders();
    });
    zt_api_error_callback(on_error, on_warning);
    g_messages.clear();
  });
}

void BridgeTest::TearDown() {
  OnEngine([] {
    DeleteGaplibScene();
    // The request outlives the test, while its view and mesh may point at the test's own locals.
    GaplibRequest& r = TheGaplibRequest();
    r.view = nullptr;
    r.mesh = nullptr;
    r.matrix.IdentityMatrix();
  });
}

std::vector<ApiMessage>& BridgeTest::messages() { return g_messages; }

void BridgeTest::ExpectNoMessages() {
  for (const ApiMessage& m : g_messages) ADD_FAILURE() << m.kind << m.number << " " << m.text;
}

Tag BridgeTest::lookup(const std::string& name) { return zt_api_name_lookup(GaplibStrdup(name.c_str())); }

// The object element behind `tag`: an object that merges its surfaces is
// named by a group around an instance of it.
Tag object_behind(Tag tag) {
  if (tag && zt_db_type(tag) == SCENE_GROUP) {
    // Only the first kid is followed; an empty group ends in 0.
    const std::vector<Tag> kids = GroupKids(tag);
    tag = kids.empty() ? 0 : kids[0];
  }
  if (tag && zt_db_type(tag) == SCENE_INSTANCE) {
    const auto* instance = static_cast<const SceneInstance*>(zt_db_access(tag));
    const Tag item = instance->item;
    zt_db_unpin(tag);
    tag = item;
  }
  return tag && zt_db_type(tag) == SCENE_OBJECT ? tag : 0;
}

ObjectContents BridgeTest::contents(const std::string& name) {
  ObjectContents c;
  const Tag tag = object_behind(lookup(name));
  // A missing object records a failure but still returns empty contents, so a caller has to check
  // the sizes before it indexes.
  EXPECT_NE(tag, 0u) << name;
  if (!tag) return c;
  std::memcpy(&c.object, zt_db_access(tag), sizeof c.object);
  zt_db_unpin(tag);
  const ObjectFacesPart& f = c.object.faces;
  c.faces = items<ztFace>(f.face_list);
  c.surfaces = items<SceneSurface>(f.surface_list);
  c.curves = items<SceneCurve>(f.curve_list);
  c.surface_scalars = items<double>(f.surface_scalar_list);
  c.curve_scalars = items<double>(f.curve_scalar_list);
  // A basis list carries its count in a header, so items, which divides the whole block, cannot
  // read it.
  if (f.basis_list) {
    const auto* list = static_cast<const SceneBasisList*>(zt_db_access(f.basis_list));
    c.bases.assign(list->basis, list->basis + list->bases);
    zt_db_unpin(f.basis_list);
  }
  return c;
}

SceneMaterial BridgeTest::material(const std::string& name) {
  SceneMaterial m{};
  const Tag tag = lookup(name);
  EXPECT_NE(tag, 0u) << name;
  if (!tag) return m;
  std::memcpy(&m, zt_db_access(tag), sizeof m);
  zt_db_unpin(tag);
  return m;
}

std::vector<unsigned char> BridgeTest::block(Tag call) {
  if (!call) return {};
  // The parameter bytes start right behind the SceneFunction header.
  auto* f = static_cast<SceneFunction*>(zt_db_access(call));
  auto* begin = reinterpret_cast<unsigned char*>(f + 1);
  std::vector<unsigned char> copy(begin, begin + f->param_size);
  zt_db_unpin(call);
  return copy;
}

// Prints a signed decimal, so an address with its top bit set comes out negative.
std::string id(const void* p) { return std::to_string(reinterpret_cast<std::intptr_t>(p)); }

}  // namespace bridgetest
