// The bridge's worker protocol, on the real engine start-up with a
// link-time double of the engine's tessellation entry.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <pthread.h>
#include <vector>

#include "host/core.h"
#include "host/host_test_hooks.h"
#include "host/patch.h"
#include "kvcontrolvertex.h"
#include "kvi.h"
#include "kvztcommon.h"
#include "gap/gapzt.h"
#include "kvztinit.h"
#include "kvztkvaccess.h"
#include "kvsurface.h"
#include "kvztkvsurface.h"
#include "os/dialog.h"
#include "os/event.h"
#include "../module_environment.h"
#include "os/time.h"
#include "runtime/libinit.h"
#include "runtime/par.h"
#include "scene/apiint.h"
#include "scene/zt_api.h"
#include "../group_kids.h"

namespace {

// ---- the module, attached as the loader would ------------------------------

using bridgetest::ModuleEntry;

class Environment : public ::testing::Environment {
 public:
  void SetUp() override { ModuleEntry(DLL_PROCESS_ATTACH); }
  void TearDown() override {
    KvI::GaplibShutdown();
    bridgetest::ReleaseModule();
  }
};
[[maybe_unused]] ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new Environment);

// ---- the double of the engine's tessellation ---------------------------------

std::atomic<int> g_tessellations{0};
std::atomic<int> g_inside{0};
std::atomic<bool> g_overlap{false};
std::atomic<bool> g_options_found{false};
std::atomic<bool> g_names_found{false};
std::atomic<int> g_slow_ms{0};
std::atomic<bool> g_abort_first{false};

// What the double saw of the request's scene (written on the worker before
// the done flag, read by the host after the request returned).
std::vector<Tag> g_world_kids;
Tag g_camera_instance = 0;
int g_features[2] = {0, 0};
int g_normals = -1;
std::vector<std::string> g_request_names;  ///< objects and materials of the request
int g_request_names_missing = 0;
std::vector<std::string> g_earlier_names;  ///< set by a test: names that must be gone
int g_earlier_names_found = 0;

bool element_found(const std::string& name) { return zt_api_name_lookup(GaplibStrdup(name.c_str())) != 0; }

void record_scene() {
  g_world_kids = bridgetest::GroupKids(zt_api_name_lookup(GaplibStrdup("world")));
  g_camera_instance = zt_api_name_lookup(GaplibStrdup("caminst1"));
  for (int i = 0; i < 2; ++i) g_features[i] = api_feature(i);
  const GaplibRequest& r = TheGaplibRequest();
  g_normals = r.normals;
  g_request_names.clear();
  for (int i = 0; i < r.object_names.count(); ++i) g_request_names.emplace_back(r.object_names[i]);
  for (int i = 0; i < r.materials.count(); ++i) g_request_names.emplace_back(r.materials[i]->name);
  g_request_names_missing = 0;
  for (const std::string& name : g_request_names) g_request_names_missing += !element_found(name);
  g_earlier_names_found = 0;
  for (const std::string& name : g_earlier_names) g_earlier_names_found += element_found(name);
}

// One triangle box with a vertex line of position only.
std::vector<std::int32_t> triangle_box() {
  std::vector<std::int32_t> words(23 + 9 + 4 + 1 + 1, 0);
  auto* box = reinterpret_cast<SceneNBox*>(words.data());
  box->triangles = 1;
  box->info.line_size = 3;
  box->triangle_offset = 92 + 36;
  box->per_triangle_offset = box->triangle_offset + 16;
  box->table_offset = box->per_triangle_offset + 4;
  auto* f = reinterpret_cast<float*>(words.data() + 23);
  const float points[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  std::copy(points, points + 9, f);
  std::int32_t* tri = words.data() + box->triangle_offset / 4;
  tri[0] = 3, tri[1] = 0, tri[2] = 1, tri[3] = 2;
  return words;
}

}  // namespace

int zt_gaplib_tesselate(GaplibBoxCallback callback, char* world, char* camera, char* options) {
  if (g_inside.fetch_add(1) != 0) g_overlap = true;
  ++g_tessellations;
  g_options_found = zt_api_name_lookup(GaplibStrdup("opt")) != 0;
  // The caller keeps its names: they must stay readable.
  g_names_found = zt_api_name_lookup(GaplibStrdup(world)) && zt_api_name_lookup(GaplibStrdup(camera)) &&
                  zt_api_name_lookup(GaplibStrdup(options));
  record_scene();
  if (g_slow_ms) std::this_thread::sleep_for(std::chrono::milliseconds(g_slow_ms.load()));
  if (g_abort_first) zt_par_abort(1);
  std::vector<std::int32_t> box = triangle_box();
  callback(reinterpret_cast<SceneNBox*>(box.data()));
  --g_inside;
  return 1;
}

namespace {

std::atomic<int> g_boxes_shown{0};
std::string g_box_text, g_box_caption;
int count_box(const char* text, const char* caption) {
  ++g_boxes_shown;
  g_box_text = text;
  g_box_caption = caption;
  return 1;
}

class Worker : public ::testing::Test {
 protected:
  void SetUp() override {
    host_test::reset_all();
    g_tessellations = 0;
    g_overlap = false;
    g_slow_ms = 0;
    g_abort_first = false;
    g_boxes_shown = 0;
    g_earlier_names.clear();
    os_set_message_box_sink(count_box);
  }
  void TearDown() override {
    os_set_message_box_sink(nullptr);
    os_set_clock_hook(nullptr);
    host_test::reset_all();
  }
  static int tessellate(void* data, int kind, Mesh* mesh, int dump = 0, View* view = nullptr) {
    Matrix3 identity;
    TessApprox settings;
    return KvI::GaplibTessellate(data, static_cast<SurfaceType>(kind), &identity, mesh, &settings, nullptr, view,
                                 nullptr, dump, 0);
  }
};

TEST_F(Worker, ARequestWithoutInitRunsAndFillsTheMesh) {
  Mesh mesh;
  mesh.setNumVerts(5);
  EXPECT_EQ(tessellate(nullptr, 7, &mesh), 1);
  // Kind 7 converts nothing: the world holds the camera, the mesh is
  // emptied, then filled by the tessellation.
  EXPECT_EQ(g_tessellations.load(), 1);
  EXPECT_EQ(mesh.num_verts(), 3);
  EXPECT_EQ(mesh.num_faces(), 1);
  EXPECT_EQ(mesh.geom_cache_invalidations(), 1);
  EXPECT_TRUE(g_options_found.load());
  EXPECT_TRUE(g_names_found.load());
  ASSERT_EQ(g_world_kids.size(), 1u);
  EXPECT_EQ(g_world_kids[0], g_camera_instance);
  const GaplibRequest& r = TheGaplibRequest();
  EXPECT_EQ(r.object_names.count(), 0);
  EXPECT_EQ(r.data, nullptr);
  EXPECT_EQ(r.mesh, nullptr);
  EXPECT_EQ(r.done.load(), 1);
}

// A host that looked at the done flag only every 50 ms would ask its cancel
// sources at least once per request.
TEST_F(Worker, QuickRequestsReturnWhenTheWorkerIsDoneAndASlowOneStillPollsCancel) {
  KvI::GaplibInit();
  host_test::cancel_after_polls(0);
  Mesh mesh;
  constexpr int kRequests = 8;
  for (int i = 0; i < kRequests; ++i) EXPECT_EQ(tessellate(nullptr, 7, &mesh), 1);
  EXPECT_EQ(g_tessellations.load(), kRequests);
  EXPECT_LT(host_test::cancel_polls(), kRequests);
  g_slow_ms = 160;
  EXPECT_EQ(tessellate(nullptr, 7, &mesh), 1);
  EXPECT_GE(host_test::cancel_polls(), 2);
  EXPECT_EQ(mesh.num_faces(), 1);
}

TEST_F(Worker, TwoHostThreadsAreServedOneAfterTheOther) {
  g_slow_ms = 120;
  Mesh a, b;
  int ra = 0, rb = 0;
  std::thread first([&] { ra = tessellate(nullptr, 7, &a); });
  std::thread second([&] { rb = tessellate(nullptr, 7, &b); });
  first.join();
  second.join();
  EXPECT_EQ(ra, 1);
  EXPECT_EQ(rb, 1);
  EXPECT_FALSE(g_overlap.load());
  EXPECT_EQ(g_tessellations.load(), 2);
  EXPECT_EQ(a.num_faces(), 1);
  EXPECT_EQ(b.num_faces(), 1);
}

// Host meshes (kind 2) and modelling operations (kind 3) have no converter
// yet: neither builds a world, a dump or a tessellation, the host's meshes
// stay as they were and an operation's record (its result) is not written.
TEST_F(Worker, MeshRequestsAndModellingOperationsBuildNoWorldDumpOrTessellation) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kv_bridge_kinds23";
  std::filesystem::create_directories(dir);
  std::filesystem::remove(dir / "gapdump.zt");
  host_test::set_directory(APP_TEMP_DIR, dir.c_str());
  KvI::GaplibInit();
  constexpr Tag kUntouched = 0x7777;
  for (int kind : {2, 3}) {
    SCOPED_TRACE(kind);
    Mesh input, output;
    input.setNumVerts(4);
    output.setNumVerts(5);
    std::uintptr_t operation[8] = {};
    GaplibRequest& r = TheGaplibRequest();
    r.world = r.camera_instance = kUntouched;  // the worker is idle
    void* data = kind == 2 ? static_cast<void*>(&input) : static_cast<void*>(operation);
    EXPECT_EQ(tessellate(data, kind, kind == 2 ? &output : nullptr, 1), 1);
    EXPECT_EQ(g_tessellations.load(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "gapdump.zt"));
    EXPECT_EQ(r.world, kUntouched);
    EXPECT_EQ(r.camera_instance, kUntouched);
    EXPECT_EQ(r.object_names.count(), 0);
    EXPECT_EQ(r.materials.count(), 0);
    EXPECT_EQ(input.num_verts(), 4);
    EXPECT_EQ(output.num_verts(), 5);
    EXPECT_EQ(output.geom_cache_invalidations(), 0);
    for (std::uintptr_t word : operation) EXPECT_EQ(word, 0u);
  }
  TheGaplibRequest().world = TheGaplibRequest().camera_instance = 0;
}

TEST_F(Worker, TheDumpEndsWithTheRenderStatementAndABadDirectoryIsSkipped) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kv_bridge_dump";
  std::filesystem::create_directories(dir);
  host_test::set_directory(APP_TEMP_DIR, dir.c_str());
  Mesh mesh;
  EXPECT_EQ(tessellate(nullptr, 7, &mesh, 1), 1);
  std::ifstream in(dir / "gapdump.zt");
  std::string line, last;
  while (std::getline(in, line)) last = line;
  EXPECT_EQ(last, "render \"world\" \"caminst1\" \"opt\"");
  host_test::set_directory(APP_TEMP_DIR, (dir / "missing" / "deeper").c_str());
  EXPECT_EQ(tessellate(nullptr, 7, &mesh, 1), 1);
  EXPECT_EQ(mesh.num_faces(), 1);
  EXPECT_EQ(g_boxes_shown.load(), 0);
}

// A table of one flat 4 x 4 Bezier bicubic with control points (i, j, 0),
// i, j = 0-3.
struct FlatTable {
  FlatTable() {
    std::vector<KvControlVertex> cvs;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) cvs.emplace_back(i, j, 0.0, 1.0);
    std::vector<KvControlVertex const*> rows;
    for (int i = 0; i < 4; ++i) rows.push_back(cvs.data() + 4 * i);
    const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    KvSurface* made = nullptr;
    EXPECT_EQ(KvI::CreateNurbsDataSurface(4, 4, rows.data(), 4, 4, 8, 8, knots, knots, made), KvI::kSuccess);
    surface.reset(made);
    SurfaceEntry entry;
    entry.surface = made;
    table.append(1, &entry);
  }
  std::unique_ptr<KvSurface> surface;
  Tab<SurfaceEntry> table;
};

// Whatever a request of kinds 0-2 made lives through its tessellation and
// is gone with its names when the request returns.
TEST_F(Worker, EveryRequestLeavesNoListEntryAndNoElementBehind) {
  FlatTable table;
  PatchMesh patches;
  patches.verts = {Point3(0.0f, 0.0f, 0.0f), Point3(1.0f, 0.0f, 0.0f), Point3(1.0f, 1.0f, 0.0f)};
  patches.vecs = {Point3(0.5f, 0.5f, 0.0f)};
  Patch quad;
  quad.v[1] = 1, quad.v[2] = 2;
  patches.patches.push_back(quad);
  patches.prod_tess_normals = 0;  // without second settings the production query decides
  Mesh displaced;
  displaced.setNumVerts(3);
  struct Case {
    int kind;
    void* data;
    bool tessellates;
    int normals;
  } cases[] = {{0, &patches, true, 0}, {1, &table.table, true, 1}, {2, &displaced, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    g_tessellations = 0;
    g_request_names.clear();
    Mesh mesh;
    EXPECT_EQ(tessellate(c.data, c.kind, &mesh), 1);
    EXPECT_EQ(g_tessellations.load(), c.tessellates ? 1 : 0);
    if (c.tessellates) {
      EXPECT_EQ(g_normals, c.normals);
      EXPECT_GE(g_request_names.size(), 2u);  // an object and its material at least
      EXPECT_EQ(g_request_names_missing, 0);
    }
    const GaplibRequest& r = TheGaplibRequest();
    EXPECT_EQ(r.object_names.count(), 0);
    EXPECT_EQ(r.instance_names.count(), 0);
    EXPECT_EQ(r.materials.count(), 0);
    // The next request looks for them.
    g_earlier_names = g_request_names;
    EXPECT_EQ(tessellate(nullptr, 7, &mesh), 1);
    EXPECT_EQ(g_earlier_names_found, 0);
  }
}

// A converter that takes its time: the first surface query waits, so that
// the host's cancel arrives while the table is converted.
class SlowAccess : public KvZtAccess {
 public:
  int IsSheet(KvSurface&) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return 0;
  }
};

std::atomic<std::int64_t> g_seconds{1000};
std::int64_t fast_clock() { return g_seconds += 2; }

TEST_F(Worker, CancellingDuringConversionLeavesTheMeshAndCleansTheScene) {
  KvI::GaplibInit();
  FlatTable table;
  SlowAccess slow;
  KvZtAccess* previous = SetKvZtAccessor(&slow);
  os_set_clock_hook(fast_clock);
  host_test::cancel_after_polls(1);
  Mesh mesh;
  mesh.setNumVerts(2);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(tessellate(&table.table, 1, &mesh), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  SetKvZtAccessor(previous);
  EXPECT_EQ(mesh.num_verts(), 2);
  EXPECT_EQ(mesh.geom_cache_invalidations(), 0);
  EXPECT_EQ(g_tessellations.load(), 0);
  EXPECT_EQ(TheGaplibRequest().object_names.count(), 0);
  EXPECT_EQ(TheGaplibRequest().materials.count(), 0);
}

TEST_F(Worker, AnAbortDuringTessellationEmptiesTheMeshAndInvalidatesItsCaches) {
  g_abort_first = true;
  Mesh mesh;
  mesh.setNumVerts(5);
  EXPECT_EQ(tessellate(nullptr, 7, &mesh), 1);
  EXPECT_EQ(g_tessellations.load(), 1);
  EXPECT_EQ(mesh.num_verts(), 0);
  EXPECT_EQ(mesh.geom_cache_invalidations(), 1);
  // The next request starts without the abort.
  g_abort_first = false;
  EXPECT_EQ(tessellate(nullptr, 7, &mesh), 1);
  EXPECT_EQ(mesh.num_faces(), 1);
}

TEST_F(Worker, TheViewsAbortQueryCancelsTheRequest) {
  g_slow_ms = 200;
  os_set_clock_hook(fast_clock);
  host_test::ScriptedView view(1);
  Mesh mesh;
  EXPECT_EQ(tessellate(nullptr, 7, &mesh, 0, &view), 1);
  EXPECT_GE(view.polls(), 1);
  EXPECT_EQ(mesh.num_faces(), 0);
  EXPECT_EQ(mesh.geom_cache_invalidations(), 1);
}

bool has_error_or_warning_line(const std::string& text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t end = text.find('\n', begin);
    const std::string line = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    const std::string prefix = line.substr(0, 24);
    if (prefix.find("error") != std::string::npos || prefix.find("warn") != std::string::npos) return true;
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  return false;
}

TEST_F(Worker, EveryEngineStartPrintsTheBannerOnceAndNoErrors) {
  KvI::GaplibInit();
  KvI::GaplibShutdown();
  EXPECT_EQ(TheGaplibRequest().started.load(), false);
  // The shutdown withdrew the features; the next engine sets them again.
  EXPECT_EQ(api_feature(0), 0);
  EXPECT_EQ(api_feature(1), 0);
  const std::filesystem::path directory = std::filesystem::current_path();
  host_test::DebugCapture capture;
  Mesh mesh;
  EXPECT_EQ(tessellate(nullptr, 7, &mesh), 1);
  EXPECT_TRUE(g_options_found.load());
  EXPECT_EQ(std::filesystem::current_path(), directory);
  const std::string banner = std::string("*** GAPLIB ******** ") + lib_version_string() + " ***\n";
  const std::string text = capture.text();
  EXPECT_NE(text.find(banner), std::string::npos);
  EXPECT_EQ(text.find(banner), text.rfind(banner));
  EXPECT_FALSE(has_error_or_warning_line(text)) << text;
  EXPECT_EQ(g_boxes_shown.load(), 0);
  EXPECT_EQ(TheGaplibRequest().setup, 1);
  EXPECT_EQ(g_features[0], 1);
  EXPECT_EQ(g_features[1], 1);
}

TEST_F(Worker, TheVersionNeedsNoWorkerAndStaysTheSame) {
  KvI::GaplibShutdown();
  // Threads that ask first, all at once, get the one buffer filled whole.
  std::vector<std::string> texts(6);
  std::vector<char*> buffers(texts.size());
  std::vector<std::thread> askers;
  for (std::size_t i = 0; i < texts.size(); ++i)
    askers.emplace_back([&, i] {
      buffers[i] = KvI::GaplibVersion();
      texts[i] = buffers[i];
    });
  for (std::thread& t : askers) t.join();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(texts[i], lib_version_string());
    EXPECT_EQ(buffers[i], buffers[0]);
  }
  char* first = KvI::GaplibVersion();
  EXPECT_EQ(first, buffers[0]);
  EXPECT_STREQ(first, lib_version_string());
  EXPECT_EQ(KvI::GaplibVersion(), first);
  EXPECT_STREQ(KvI::GaplibVersion(), lib_version_string());
  EXPECT_EQ(KvI::GaplibShutdown(), 1);
}

TEST_F(Worker, ApiMessagesShowTheirNumberAndTextInABox) {
  struct Case {
    bool error;
    const char* text;
    const char* debug;
    const char* box;
    const char* caption;
  } cases[] = {
      {true, "bad", "Tessellator Error: bad\n", "Tessellator Error: (# 7, bad)\nPlease report this error to Tavrin",
       "Tessellator Error:"},
      {false, "bad", "Tessellator Warning: bad\n",
       "Tessellator Warning: (#7, bad)\nPlease report this error to Tavrin", "Tessellator Warning:"},
      {true, nullptr, "", "Tessellator Error: (# 7)\nPlease report this error to Tavrin", "Tessellator Error:"},
  };
  for (const Case& c : cases) {
    host_test::DebugCapture capture;
    const int answer = c.error ? GaplibErrorCallback(c.text, 7) : GaplibWarningCallback(c.text, 7);
    EXPECT_EQ(answer, c.error ? 1 : 0);
    EXPECT_EQ(capture.text(), c.debug);
    EXPECT_EQ(g_box_text, c.box);
    EXPECT_EQ(g_box_caption, c.caption);
  }
  {
    host_test::DebugCapture capture;
    GaplibMemoryHandler();
    EXPECT_EQ(capture.text(), "Tessellator Error:");
  }
  // Without the module's string table every text is empty.
  ModuleEntry(DLL_PROCESS_DETACH);
  GaplibErrorCallback("bad", 7);
  ModuleEntry(DLL_PROCESS_ATTACH);
  EXPECT_EQ(g_box_text, " (# 7, bad)\n");
  EXPECT_EQ(g_box_caption, "");
}

// New threads get a stack no system can map while one of these lives.
class UnstartableThreads {
 public:
  UnstartableThreads() {
    pthread_getattr_default_np(&saved_);
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    pthread_attr_setstacksize(&huge, std::size_t{1} << 62);
    pthread_setattr_default_np(&huge);
    pthread_attr_destroy(&huge);
  }
  ~UnstartableThreads() {
    pthread_setattr_default_np(&saved_);
    pthread_attr_destroy(&saved_);
  }

 private:
  pthread_attr_t saved_;
};

// Holds the request lock on a thread of its own until released (or until
// five seconds have passed, so that a request blocked on it still ends).
class HeldRequestLock {
 public:
  HeldRequestLock() {
    InitializeCriticalSection(&lock());
    holder_ = std::thread([this] {
      EnterCriticalSection(&lock());
      held_.Set();
      release_.WaitFor(5000);
      left_ = true;
      LeaveCriticalSection(&lock());
    });
    held_.Wait();
  }
  ~HeldRequestLock() {
    release_.Set();
    holder_.join();
    DeleteCriticalSection(&lock());
  }
  /// Whether the holder gave the lock up before it was released.
  bool left() const { return left_.load(); }

 private:
  static CRITICAL_SECTION& lock() { return TheGaplibRequest().request_lock; }
  OsEvent held_{OsEventKind::kManualReset};
  OsEvent release_{OsEventKind::kManualReset};
  std::atomic<bool> left_{false};
  std::thread holder_;
};

TEST_F(Worker, WithoutAThreadInitFailsTessellatesNothingAndALaterInitWorks) {
  KvI::GaplibShutdown();
  Mesh mesh;
  mesh.setNumVerts(5);
  {
    HeldRequestLock held;
    UnstartableThreads refused;
    EXPECT_EQ(KvI::GaplibInit(), 0);
    EXPECT_FALSE(TheGaplibRequest().started.load());
    // The request returns at once: it never waits for the request lock.
    EXPECT_EQ(tessellate(nullptr, 7, &mesh), 1);
    EXPECT_FALSE(held.left());
  }
  EXPECT_EQ(g_tessellations.load(), 0);
  EXPECT_EQ(mesh.num_verts(), 5);
  EXPECT_EQ(mesh.geom_cache_invalidations(), 0);
  EXPECT_EQ(KvI::GaplibInit(), 1);
  EXPECT_EQ(tessellate(nullptr, 7, &mesh), 1);
  EXPECT_EQ(g_tessellations.load(), 1);
  EXPECT_EQ(mesh.num_faces(), 1);
}

}  // namespace
