// Merge groups from the scene calls: bicubic face objects that share an
// edge, put into a merge instance group and tessellated by the library
// entry; the same scene under the group driver with an abort at each of its
// polls; and the adjacency a geometry shader reads of a two-face object.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/gap/road/scene_calls.h"
#include "engine/support/engine_fixture.h"
#include "gap/gapad.h"
#include "gap/gapcu.h"
#include "gap/gapte.h"
#include "gap/gapzt.h"
#include "os/heap.h"
#include "os/time.h"
#include "runtime/mem.h"
#include "runtime/par.h"
#include "runtime/threadstate.h"
#include "scene/apivertex.h"
#include "scene/dbutil.h"
#include "scene/gaphooks.h"
#include "scene/scnbox.h"
#include "scene/scncall1.h"
#include "scene/scnelem.h"
#include "scene/zt_api.h"
#include "scene/zt_phen.h"

namespace {

// The height of every patch's Bezier net over the plane: one function of
// the net point's place, so that neighbouring patches share their edge.
double height(double x, double y) { return 0.3 * std::sin(1.0 + 2 * x) * std::cos(1.5 * y) + 0.1 * x * y; }

// Each face's trimming loop runs round its whole domain, parameters 0 to 4:
// t in [1, 2] is its edge u = 1 (v rising), t in [3, 4] its edge u = 0
// (v falling).
constexpr double kRightEdge[2] = {1, 2};
constexpr double kLeftEdge[2] = {3, 4};

// Face object `name`: `faces` bicubic patches side by side, patch f over
// x in [x0 + f, x0 + f + 1], y in [0, 1], the surfaces approximated by
// edge length `length` in `style`, the trimming curves with `segments`
// segments per span, `material` on every face (one that displaces).
void patch_object(const std::string& name, double x0, int faces, float length, int segments, int style,
                  Tag material) {
  zt_api_object_begin(S(name))->max_displace = material != 0 ? 1.0f : 0.0f;
  zt_api_basis_add(S("bez3"), 0, ztBASIS_BSPLINE, 3, 1, nullptr);
  zt_api_basis_add(S("lin"), 0, ztBASIS_BSPLINE, 1, 1, nullptr);
  zt_api_object_group_begin(0);
  for (int f = 0; f < faces; ++f) {
    const std::string patch = "patch" + std::to_string(f), loop = "loop" + std::to_string(f);
    int net[16];
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) {
        const double x = x0 + f + i / 3.0, y = j / 3.0;
        net[4 * j + i] = vertex(x, y, height(x, y));
      }
    zt_api_curve_begin(S(loop), S("lin"), 0);
    const double corners[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    for (const auto& c : corners) zt_api_vertex_ref_add(vertex(c[0], c[1], 0), 1);
    zt_api_curve_end(doubles({0, 0, 1, 2, 3, 4, 4}));
    ApproxRecord trim{};
    trim.method = ztAPPROX_PARAMETRIC;
    trim.style = APPROX_STYLE_GRID;
    trim.constants[0] = static_cast<float>(segments);
    trim.max_subdiv = 5;
    zt_api_curve_approx(S(loop), &trim);
    zt_api_surface_begin_tag(S(patch), material);
    zt_api_surface_params(0, S("bez3"), 0, 1, doubles({0, 0, 0, 0, 1, 1, 1, 1}), 0);
    zt_api_surface_params(1, S("bez3"), 0, 1, doubles({0, 0, 0, 0, 1, 1, 1, 1}), 0);
    for (int v : net) zt_api_vertex_ref_add(v, 1);
    const double range[2] = {0, 4};
    zt_api_surface_curveseg(1, 0, S(loop), range);
    zt_api_surface_end();
    ApproxRecord approx{};
    approx.style = style;
    approx.method = ztAPPROX_LENGTH;
    approx.constants[0] = length;
    approx.max_subdiv = 5;
    approx.max_triangles = 100000;
    zt_api_surface_approx(S(patch), &approx);
  }
  zt_api_object_group_end();
  zt_api_object_end();
}

Tag instance_of(const std::string& name, const std::string& item) {
  zt_api_instance_begin(S(name));
  return zt_api_instance_end(S(item), 0, 0);
}

// One scene per case, its names ending in `suffix`: options, camera, the
// objects' instances in the merge instance group "mg" (tolerance
// `epsilon`), its instance and the root group "world".
struct MergeScene {
  explicit MergeScene(const char* name_suffix) : suffix(name_suffix) {}
  std::string suffix;
  Tag options = 0, camera_instance = 0, group = 0, group_instance = 0;
  std::vector<Tag> members;

  std::string name(const char* base) const { return base + suffix; }

  void begin(bool merge_off) {
    zt_api_options_begin(S(name("opt")))->merge_off = merge_off ? 1 : 0;
    options = zt_api_options_end();
    zt_api_camera_begin(S(name("cam")));
    zt_api_camera_end();
    camera_instance = instance_of(name("caminst"), name("cam"));
  }
  void add(const char* object, double x0, int faces, float length, int segments, int style, Tag material = 0) {
    patch_object(name(object), x0, faces, length, segments, style, material);
    members.push_back(instance_of(name("inst_") + object, name(object)));
  }
  void end(double epsilon) {
    zt_api_instgroup_begin(S(name("mg")))->merge_epsilon = epsilon;
    for (Tag m : members) zt_api_instgroup_additem(S(zt_api_tag_lookup(m)));
    group = zt_api_instgroup_end();
    group_instance = instance_of(name("mginst"), name("mg"));
    zt_api_instgroup_begin(S(name("world")));
    zt_api_instgroup_additem(S(name("caminst")));
    zt_api_instgroup_additem(S(name("mginst")));
    zt_api_instgroup_end();
  }
  // Writes `connections` into the group element and marks it merging.
  void connect(const std::vector<FaceConnection>& connections) const {
    auto* g = static_cast<SceneGroup*>(zt_db_access(group));
    const int kids = g->kid_count;
    zt_db_unpin(group);
    g = static_cast<SceneGroup*>(zt_scene_growedit(group, kids, static_cast<int>(connections.size())));
    g->merge = 1;
    g->connection_count = static_cast<std::int32_t>(connections.size());
    std::memcpy(scene_group_connections(g), connections.data(), connections.size() * sizeof(FaceConnection));
    zt_scene_edit_end(group);
  }
};

// The boxes as the callback saw them: their vertex positions and
// triangles.
using Point = std::array<float, 3>;
struct Box {
  std::vector<Point> points;
  std::vector<std::int32_t> triangles;  ///< three vertices each
};
std::vector<Box> delivered;

void collect(SceneNBox* box) {
  const int line = box->info.line_size;
  const auto* bytes = reinterpret_cast<const unsigned char*>(box);
  const auto* lines = reinterpret_cast<const float*>(bytes + kNBoxHeaderSize);
  Box out;
  for (int j = 0; j < nbox_vertex_count(box); ++j) {
    const float* l = lines + std::size_t(j) * line;
    out.points.push_back({l[0], l[1], l[2]});
  }
  const auto* indices = reinterpret_cast<const std::int32_t*>(bytes + box->triangle_offset) + 1;
  out.triangles.assign(indices, indices + 3 * box->triangles);
  delivered.push_back(std::move(out));
}

bool same(const Point& p, const Point& q) {
  return std::fabs(p[0] - q[0]) < 1e-6 && std::fabs(p[1] - q[1]) < 1e-6 && std::fabs(p[2] - q[2]) < 1e-6;
}

// The vertices on the line x = `edge` of the triangles on each side of it.
struct EdgeSides {
  std::vector<Point> side[2];
};

EdgeSides edge_sides(const std::vector<Box>& boxes, double edge) {
  EdgeSides sides;
  for (const Box& box : boxes)
    for (std::size_t t = 0; t + 2 < box.triangles.size(); t += 3) {
      double centre = 0;
      for (int k = 0; k < 3; ++k) centre += box.points[box.triangles[t + k]][0] / 3.0;
      std::vector<Point>& side = sides.side[centre < edge ? 0 : 1];
      for (int k = 0; k < 3; ++k) {
        const Point& p = box.points[box.triangles[t + k]];
        if (std::fabs(p[0] - edge) > 1e-6) continue;
        bool known = false;
        for (const Point& q : side) known = known || same(p, q);
        if (!known) side.push_back(p);
      }
    }
  return sides;
}

// Vertices on the edge of one side without an equal vertex on the other.
int unmatched_on_edge(const EdgeSides& sides) {
  int unmatched = 0;
  for (int s = 0; s < 2; ++s)
    for (const Point& p : sides.side[s]) {
      bool found = false;
      for (const Point& q : sides.side[1 - s]) found = found || same(p, q);
      unmatched += found ? 0 : 1;
    }
  return unmatched;
}

std::uint32_t pins(Tag tag) { return trans_thread_state()->pin_counters[db_entry_address(tag)->pin_index]; }

// Engine blocks held now, over every module.
std::int64_t blocks_held() {
  MemStats stats;
  mem_stats_snapshot(&stats);
  std::int64_t held = 0;
  for (int m = 0; m < MOD_COUNT; ++m) held += stats.count[m];
  return held;
}

class MergeGroupRoad : public EngineFixture {
 protected:
  static void SetUpTestSuite() { Install({scene_install_lib_hooks, gapzt_install_lib_hooks}); }

  static void tessellate(const MergeScene& scene) {
    delivered.clear();
    EXPECT_EQ(zt_gaplib_tesselate(collect, S(scene.name("world")), S(scene.name("caminst")), S(scene.name("opt"))), 1);
  }
};

TEST_F(MergeGroupRoad, FacesOfAMergeGroupShareEveryVertexOfTheirEdgeInEveryStyle) {
  struct Case {
    const char* suffix;
    int style;
    bool merge_off;
  } cases[] = {{"_grid", APPROX_STYLE_GRID, false},         {"_tree", APPROX_STYLE_TREE, false},
               {"_delaunay", APPROX_STYLE_DELAUNAY, false}, {"_grid_off", APPROX_STYLE_GRID, true},
               {"_tree_off", APPROX_STYLE_TREE, true},      {"_delaunay_off", APPROX_STYLE_DELAUNAY, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suffix);
    RunOnEngine([&] {
      MergeScene scene{c.suffix};
      scene.begin(c.merge_off);
      scene.add("a", 0, 1, 0.1f, 6, c.style);
      scene.add("b", 1, 1, 0.4f, 10, c.style);
      scene.end(0.01);
      tessellate(scene);
    });
    const EdgeSides sides = edge_sides(delivered, 1.0);
    EXPECT_GT(sides.side[0].size(), 2u);
    EXPECT_GT(sides.side[1].size(), 2u);
    if (c.merge_off) EXPECT_GT(unmatched_on_edge(sides), 0);
    else EXPECT_EQ(unmatched_on_edge(sides), 0);
  }
}

// The edges of one triangle only of `box` that run along the line
// x = `edge` (more in y than in x) with both ends within `reach` of it.
std::vector<std::array<Point, 2>> boundary_edges_near(const Box& box, double edge, double reach) {
  std::map<std::pair<std::int32_t, std::int32_t>, int> uses;
  for (std::size_t t = 0; t + 2 < box.triangles.size(); t += 3)
    for (int k = 0; k < 3; ++k) ++uses[std::minmax(box.triangles[t + k], box.triangles[t + (k + 1) % 3])];
  std::vector<std::array<Point, 2>> edges;
  for (const auto& [ends, n] : uses) {
    const Point& a = box.points[ends.first];
    const Point& b = box.points[ends.second];
    if (n == 1 && std::fabs(a[0] - edge) < reach && std::fabs(b[0] - edge) < reach &&
        std::fabs(a[1] - b[1]) > std::fabs(a[0] - b[0]))
      edges.push_back({a, b});
  }
  return edges;
}

// The parts of `box` whose triangles are joined through shared vertex
// lines: each with all of the box's points and only its own triangles.
std::vector<Box> connected_parts(const Box& box) {
  std::vector<std::size_t> parent(box.points.size());
  for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = i;
  const auto root = [&](std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  for (std::size_t t = 0; t + 2 < box.triangles.size(); t += 3)
    for (int k = 1; k < 3; ++k) parent[root(box.triangles[t + k])] = root(box.triangles[t]);
  std::map<std::size_t, Box> parts;
  for (std::size_t t = 0; t + 2 < box.triangles.size(); t += 3) {
    Box& part = parts[root(box.triangles[t])];
    part.points = box.points;
    part.triangles.insert(part.triangles.end(), box.triangles.begin() + t, box.triangles.begin() + t + 3);
  }
  std::vector<Box> out;
  for (auto& [r, part] : parts) out.push_back(std::move(part));
  return out;
}

// The mean x of the vertices of `box`'s triangles.
double mean_x(const Box& box) {
  double sum = 0;
  for (std::int32_t v : box.triangles) sum += box.points[v][0];
  return box.triangles.empty() ? 0 : sum / static_cast<double>(box.triangles.size());
}

bool has_edge(const Box& box, const Point& a, const Point& b) {
  for (std::size_t t = 0; t + 2 < box.triangles.size(); t += 3)
    for (int k = 0; k < 3; ++k) {
      const Point& p = box.points[box.triangles[t + k]];
      const Point& q = box.points[box.triangles[t + (k + 1) % 3]];
      if ((same(p, a) && same(q, b)) || (same(p, b) && same(q, a))) return true;
    }
  return false;
}

// The faces lifted along their normals, which differ a little across the
// edge, so the two lifted edges part by a few thousandths before the merge.
TEST_F(MergeGroupRoad, DisplacedFacesOfAMergeGroupShareEveryBoundaryEdgeAlongTheirEdge) {
  struct Case {
    const char* suffix;
    int style;
    bool merge_off;
  } cases[] = {{"_lifted_grid", APPROX_STYLE_GRID, false},
               {"_lifted_tree", APPROX_STYLE_TREE, false},
               {"_lifted_delaunay", APPROX_STYLE_DELAUNAY, false},
               {"_lifted_grid_off", APPROX_STYLE_GRID, true},
               {"_lifted_tree_off", APPROX_STYLE_TREE, true},
               {"_lifted_delaunay_off", APPROX_STYLE_DELAUNAY, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suffix);
    MessageCapture capture;
    const int calls = lift_calls;
    RunOnEngine([&] {
      MergeScene scene{c.suffix};
      scene.begin(c.merge_off);
      scene.add("a", 0, 1, 0.1f, 6, c.style, lifting_material());
      scene.add("b", 1, 1, 0.4f, 10, c.style, lifting_material());
      scene.end(0.01);
      tessellate(scene);
    });
    EXPECT_GT(lift_calls, calls);
    EXPECT_TRUE(capture.at(MSG_ERROR).empty());
    ASSERT_EQ(delivered.size(), 1u) << "the group's boxes come as one";
    const std::vector<Box> faces = connected_parts(delivered[0]);
    ASSERT_EQ(faces.size(), 2u);
    // Side 0 is the face left of the edge.
    const bool swapped = mean_x(faces[0]) > mean_x(faces[1]);
    const Box* side[2] = {&faces[swapped ? 1 : 0], &faces[swapped ? 0 : 1]};
    int unmatched = 0;
    for (int s = 0; s < 2; ++s) {
      const std::vector<std::array<Point, 2>> edges = boundary_edges_near(*side[s], 1.0, 0.05);
      EXPECT_GE(edges.size(), 2u) << s;
      for (const auto& e : edges) unmatched += has_edge(*side[1 - s], e[0], e[1]) ? 0 : 1;
    }
    if (c.merge_off) EXPECT_GT(unmatched, 0);
    else EXPECT_EQ(unmatched, 0);
  }
}

// Below a merge epsilon of 0.001 the group detects nothing: only its input
// connections join faces.
TEST_F(MergeGroupRoad, AConnectionToAFaceTheObjectLacksFailsAloneAndTheOthersMerge) {
  for (const bool with_good_one : {true, false}) {
    SCOPED_TRACE(with_good_one);
    MessageCapture capture;
    RunOnEngine([&] {
      MergeScene scene(with_good_one ? "_inputs" : "_bad_input");
      scene.begin(false);
      scene.add("a", 0, 2, 0.1f, 6, APPROX_STYLE_GRID);
      scene.add("b", 2, 1, 0.4f, 10, APPROX_STYLE_GRID);
      scene.end(0.0005);
      const Tag a = scene.members[0], b = scene.members[1];
      std::vector<FaceConnection> connections = {
          {{a, b}, {7, 0}, {1, 0}, {kRightEdge[0], kRightEdge[1]}, {kLeftEdge[1], kLeftEdge[0]}}};
      if (with_good_one)
        connections.push_back({{a, b}, {1, 0}, {1, 0}, {kRightEdge[0], kRightEdge[1]}, {kLeftEdge[1], kLeftEdge[0]}});
      scene.connect(connections);
      tessellate(scene);
    });
    EXPECT_TRUE(capture.has(MSG_WARNING, msg_number(MSG_WARNING, MOD_GAPTE, 87)));
    EXPECT_TRUE(capture.contains("approximation of merged curve might be too coarse"));
    EXPECT_TRUE(capture.has(MSG_WARNING, msg_number(MSG_WARNING, MOD_GAPAD, 16)));
    EXPECT_TRUE(capture.contains("invalid connection"));
    EXPECT_TRUE(capture.has(MSG_ERROR, msg_number(MSG_ERROR, MOD_GAPTE, 14)));
    EXPECT_EQ(capture.count("merging using input connections failed"), 1);
    EXPECT_FALSE(capture.contains("adjacency detection failed"));
    const EdgeSides sides = edge_sides(delivered, 2.0);
    EXPECT_GT(sides.side[0].size(), 2u);
    EXPECT_GT(sides.side[1].size(), 2u);
    if (with_good_one) EXPECT_EQ(unmatched_on_edge(sides), 0) << "the good connection merged the edge";
    else EXPECT_GT(unmatched_on_edge(sides), 0) << "nothing was detected";
  }
}

// What the group driver's detection finds for `instance` alone with merge
// epsilon `epsilon`: the connections' 56-byte records.
std::vector<FaceConnection> driver_connections(Tag instance, double epsilon) {
  auto* node = static_cast<MergeMember*>(zt_mem_int_allocate("", 0, sizeof(MergeMember)));
  const auto* record = static_cast<const SceneInstance*>(zt_db_access(instance));
  *node = MergeMember{instance, record->item, nullptr};
  zt_db_unpin(instance);
  auto* context = static_cast<ObjectApproxContext*>(zt_mem_int_allocate("", 0, sizeof(ObjectApproxContext)));
  SceneGroup group{};
  group.merge_epsilon = epsilon;
  group.merge = 1;
  VarArray connections{};
  TessStatistics stats{};
  double used = 0;
  std::vector<FaceConnection> found;
  if (gapte_prepare_group_objects(node, context) && gapcu_convert_face_object(context, &stats) &&
      gapte_merge_detect_adjacency(&connections, &group, 1, context, &used))
    for (std::uint32_t k = 0; k < connections.num; ++k)
      found.push_back(geozt_vararray_at<DetectedConnection>(&connections, k)->connection);
  gapte_release_group_objects(&node, 1, context, &connections);
  return found;
}

// The points of a copied trimming curve on the line x = `edge`.
std::vector<Point> curve_points_on_edge(const GeoTrimCurve& curve, double edge) {
  std::vector<Point> points;
  for (std::uint32_t k = 0; k < curve.count; ++k)
    if (std::fabs(curve.points[k][0] - edge) < 1e-9)
      points.push_back({static_cast<float>(curve.points[k][0]), static_cast<float>(curve.points[k][1]),
                        static_cast<float>(curve.points[k][2])});
  return points;
}

TEST_F(MergeGroupRoad, AGeometryShaderGetsTheConnectionsTheGroupDriverFinds) {
  RunOnEngine([] {
    MergeScene scene("_shader");
    scene.begin(false);
    scene.add("pair", 0, 2, 0.1f, 6, APPROX_STYLE_GRID);  // faces over [0, 1] and [1, 2]
    const Tag instance = scene.members[0];
    ShaderState state{};
    state.camera_instance = scene.camera_instance;
    state.options = static_cast<SceneOptions*>(zt_db_access(scene.options));
    const std::int64_t held = blocks_held();
    GeoApproxContext* context = zt_geoshader_approximate_object_begin(&state, instance);
    ASSERT_NE(context, nullptr);
    const std::vector<FaceConnection> expected = driver_connections(instance, 0.01);
    GeoAdjacency adjacency;
    MessageCapture capture;
    EXPECT_EQ(zt_geoshader_get_adjacency(context, 0.01, &adjacency), 1);
    EXPECT_TRUE(capture.at(MSG_ERROR).empty());
    ASSERT_EQ(expected.size(), 1u) << "the edge the faces share";
    ASSERT_EQ(adjacency.connection_count, 1u);
    FaceConnection got;
    std::memcpy(&got, adjacency.connections[0], sizeof got);
    const FaceConnection& want = expected[0];
    for (int s = 0; s < 2; ++s) {
      EXPECT_EQ(got.instance[s], instance);
      EXPECT_EQ(got.surface[s], want.surface[s]);
      EXPECT_EQ(got.curve[s], want.curve[s]);
      EXPECT_DOUBLE_EQ(got.range1[s], want.range1[s]);
      EXPECT_DOUBLE_EQ(got.range2[s], want.range2[s]);
    }
    EXPECT_NE(got.surface[0], got.surface[1]);
    // The copied trimming curves carry the merged edge: the same points.
    ASSERT_EQ(adjacency.faces, 2u);
    std::vector<Point> edge[2];
    for (std::uint32_t f = 0; f < 2; ++f)
      for (std::uint32_t k = 0; k < adjacency.curve_counts[f]; ++k) {
        const std::vector<Point> points = curve_points_on_edge(adjacency.curves[f][k], 1.0);
        edge[f].insert(edge[f].end(), points.begin(), points.end());
      }
    EdgeSides sides;
    for (int f = 0; f < 2; ++f)
      for (const Point& p : edge[f]) sides.side[f].push_back(p);
    EXPECT_GT(sides.side[0].size(), 2u);
    EXPECT_EQ(unmatched_on_edge(sides), 0);
    zt_geoshader_release_adjacency(context, &adjacency);
    EXPECT_EQ(adjacency.connections, nullptr);
    zt_geoshader_approximate_object_end(context);
    zt_db_unpin(scene.options);
    EXPECT_EQ(blocks_held(), held) << "everything the export made is released";
  });
}

// Every poll of the abort status reads a new second, so that each one
// asks the callback, which at poll `at` aborts or has the heap refuse its
// next call.
std::int64_t clock_now = 0;
std::int64_t ticking_clock() { return ++clock_now; }
struct PollScript {
  int polls = 0, at = 0;
  bool refuse = false;
};
PollScript script;
int scripted_poll() {
  if (++script.polls != script.at) return 0;
  if (!script.refuse) return 1;
  os_heap_refuse_next(1);
  return 0;
}
void skip_sleep(unsigned) {}

// Runs the group driver on the scene's merge group. Result: the number of
// boxes it made, each a live box, deleted again.
std::uint32_t run_driver(const MergeScene& scene) {
  const auto* group = static_cast<const SceneGroup*>(zt_db_access(scene.group));
  TessStatistics stats{};
  VarArray results;
  geozt_vararray_init(&results, sizeof(Tag));
  gapte_tessellate_merge_group(scene.group_instance, group, &stats, &results);
  zt_db_unpin(scene.group);
  const std::uint32_t made = results.num;
  for (std::uint32_t i = 0; i < made; ++i) EXPECT_NE(zt_db_type(*geozt_vararray_at<Tag>(&results, i)), 0);
  gapzt_delete_boxes(&results);
  geozt_vararray_free(&results);
  return made;
}

// One run of the driver per poll it makes, the script acting at that poll.
struct ScriptedRun {
  std::uint32_t made;
  int aborted;
  long refused;  ///< heap calls refused
  std::vector<CapturedMessage> errors;
};
struct Sweep {
  std::uint32_t whole = 0;
  std::vector<ScriptedRun> runs;
};

// Two face objects sharing an edge, with an input connection, in a merge
// group; every run must give back each pin and block it took.
Sweep sweep_driver_polls(const char* suffix, bool refuse) {
  MergeScene scene(suffix);
  scene.begin(false);
  scene.add("a", 0, 1, 0.1f, 6, APPROX_STYLE_GRID);
  scene.add("b", 1, 1, 0.4f, 10, APPROX_STYLE_GRID);
  scene.end(0.01);
  const Tag a = scene.members[0], b = scene.members[1];
  scene.connect({{{a, b}, {0, 0}, {0, 0}, {kRightEdge[0], kRightEdge[1]}, {kLeftEdge[1], kLeftEdge[0]}}});
  std::vector<Tag> watched = {scene.group, scene.group_instance};
  for (Tag m : scene.members) {
    watched.push_back(m);
    const auto* record = static_cast<const SceneInstance*>(zt_db_access(m));
    watched.push_back(record->item);
    zt_db_unpin(m);
  }
  gapzt_begin_instance(scene.group_instance, 0, scene.camera_instance, scene.options, 0, 31);
  const OsClockHook previous_clock = os_set_clock_hook(ticking_clock);
  const OsSleepHook previous_sleep = os_set_sleep_hook(skip_sleep);  // a shortage waits before it retries
  zt_par_register_abortcallback(scripted_poll);
  script = PollScript{0, 0, refuse};
  Sweep sweep;
  sweep.whole = run_driver(scene);
  const int total = script.polls;
  for (int at = 1; at <= total; ++at) {
    script = PollScript{0, at, refuse};
    std::vector<std::uint32_t> before;
    for (Tag t : watched) before.push_back(pins(t));
    const std::int64_t held = blocks_held();
    MessageCapture capture;
    const long refused = os_heap_refused_calls();
    const std::uint32_t made = run_driver(scene);
    sweep.runs.push_back({made, zt_par_aborted(), os_heap_refused_calls() - refused, capture.at(MSG_ERROR)});
    zt_par_abort(0);
    os_heap_refuse_next(0);
    mem_set_heap_limit(0);
    for (std::size_t i = 0; i < watched.size(); ++i) EXPECT_EQ(pins(watched[i]), before[i]) << at;
    EXPECT_EQ(blocks_held(), held) << at;
  }
  zt_par_register_abortcallback(nullptr);
  os_set_sleep_hook(previous_sleep);
  os_set_clock_hook(previous_clock);
  gapzt_end_instance(scene.group_instance);
  return sweep;
}

TEST_F(MergeGroupRoad, AnAbortAtAnyPollOfTheDriverKeepsItsBoxesAndReleasesEverything) {
  Sweep sweep;
  RunOnEngine([&] { sweep = sweep_driver_polls("_abort", false); });
  EXPECT_EQ(sweep.whole, 2u);
  ASSERT_FALSE(sweep.runs.empty());
  int partial = 0;
  for (std::size_t i = 0; i < sweep.runs.size(); ++i) {
    const ScriptedRun& run = sweep.runs[i];
    EXPECT_NE(run.aborted, 0) << i;
    EXPECT_LE(run.made, sweep.whole) << i;
    EXPECT_TRUE(run.errors.empty()) << i;
    partial += run.made > 0 && run.made < sweep.whole ? 1 : 0;
  }
  EXPECT_GT(partial, 0) << "an abort between the members keeps the first one's box";
}

TEST_F(MergeGroupRoad, AHeapRefusalAtAnyPollOfTheDriverIsRetriedOrReportedAndReleasesEverything) {
  Sweep sweep;
  RunOnEngine([&] { sweep = sweep_driver_polls("_refuse", true); });
  EXPECT_EQ(sweep.whole, 2u);
  ASSERT_FALSE(sweep.runs.empty());
  for (std::size_t i = 0; i < sweep.runs.size(); ++i) {
    const ScriptedRun& run = sweep.runs[i];
    EXPECT_EQ(run.aborted, 0) << i;
    EXPECT_EQ(run.refused, 1) << i;
    // A shortage of the memory manager is retried; only a refused chunk of
    // triangles costs a face, and says so.
    if (run.made < sweep.whole) {
      EXPECT_FALSE(run.errors.empty()) << i;
    }
  }
}

}  // namespace
