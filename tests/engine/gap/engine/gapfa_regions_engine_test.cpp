// The region roads of a face inside the started engine, with scripted
// region drivers and a scripted displacement refinement: failed regions
// drop out alone, the face is written from the rest (refined regions from
// their own meshes), and an abort stops before the next region.
#include <gtest/gtest.h>

#include <vector>

#include "engine/support/engine_fixture.h"
#include "engine/support/runtime_fixture.h"
#include "engine/gap/refined_mesh.h"
#include "gap/gapcu.h"
#include "gap/gapdi.h"
#include "gap/gapfa.h"
#include "gap/gapzt.h"
#include "gap/geost.h"
#include "runtime/mem.h"
#include "runtime/par.h"
#include "scene/gaphooks.h"
#include "scene/scnbox.h"
#include "scene/scncall1.h"
#include "scene/scngeom.h"

namespace {

// What the scripted drivers and refinement do, region by region (from 0).
struct RegionScript {
  std::vector<int> triangulates;  ///< per region: 1 makes one triangle, 0 fails, 2 none
  std::vector<int> displaces;     ///< per triangulated region: the refinement's result
  bool refine = false;            ///< a successful refinement splits the triangle in four
  int abort_after = -1;           ///< raise the abort after this region
  int regions = 0, refinements = 0;
  int style = 0;                         ///< the style of the last driver called
  std::vector<double> u_lines, v_lines;  ///< the grid's lines at the first call
};
RegionScript script;

std::vector<double> values(const VarArray& lines) {
  std::vector<double> out;
  for (std::uint32_t i = 0; i < lines.num; ++i) out.push_back(geozt_vararray_at<GridLine>(&lines, i)->value);
  return out;
}

int scripted_region(TrimRegion* region, int style, const CellGrid* grid) {
  script.style = style;
  if (script.regions == 0 && grid != nullptr) {
    script.u_lines = values(grid->u_lines);
    script.v_lines = values(grid->v_lines);
  }
  const int k = script.regions++;
  if (k == script.abort_after) zt_par_abort(1);
  const int what = k < static_cast<int>(script.triangulates.size()) ? script.triangulates[k] : 1;
  if (what == 0) return 0;
  LoopVertex* v = gapte_alloc_loop_vertices(&region->vertices, &region->links, 3);
  const double corners[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  for (int i = 0; i < 3; ++i) {
    v[i].u = v[i].x = corners[i][0] + k;
    v[i].v = v[i].y = corners[i][1];
    v[i].coincident = &v[i];
    v[i].flags = LV_XYZ_VALID;
  }
  for (int i = 0; i < 3; ++i) {
    *v[i].links = LoopVertexLinks{};
    v[i].links->next = &v[(i + 1) % 3];
    v[i].links->prev = &v[(i + 2) % 3];
  }
  region->trim_loops = static_cast<TrimLoop*>(zt_mem_int_allocate("", 0, sizeof(TrimLoop)));
  *region->trim_loops = TrimLoop{&v[0], &v[0], &v[1], &v[0], &v[2], &v[2], 3};
  region->loop_count = 1;
  if (what == 1) geote_append_triangle(&region->triangles, 512, &v[0], &v[1], &v[2]);
  return 1;
}

}  // namespace

int gapte_triangulate_grid_region(const ztFace*, const SceneSurface*, const double*, CellGrid* grid,
                                  ObjectApproxContext*, TrimRegion* region) {
  return scripted_region(region, 1, grid);
}
int gapte_triangulate_delaunay_region(const ztFace*, const ApproxRecord*, const SceneSurface*, const double*,
                                      CellGrid* grid, ObjectApproxContext*, TrimRegion* region) {
  return scripted_region(region, 3, grid);
}
int gapte_triangulate_tree_region(const ztFace*, const SceneSurface*, const double*, CellGrid* grid,
                                  ObjectApproxContext*, TrimRegion* region) {
  return scripted_region(region, 2, grid);
}
namespace {

constexpr double kLift = 0.05;

// A vertex record of the face's output pools at (u, v), lifted by kLift.
LoopVertex* new_vertex(DisplaceOutput* output, double u, double v) {
  auto* vertex = static_cast<LoopVertex*>(geozt_pool_next_slot(&output->vertices));
  geozt_pool_commit(&output->vertices);
  *vertex = {};
  vertex->u = vertex->x = u;
  vertex->v = vertex->y = v;
  vertex->coincident = vertex;
  vertex->flags = LV_XYZ_VALID | LV_USED | LV_REFERENCED;
  return vertex;
}

DisplacedPoint* lifted(DisplaceOutput* output, const LoopVertex& v) {
  auto* d = static_cast<DisplacedPoint*>(geozt_pool_next_slot(&output->points));
  geozt_pool_commit(&output->points);
  *d = {};
  d->x = v.x, d->y = v.y, d->z = v.z + kLift;
  return d;
}

// Splits the region's one triangle in four at its edge midpoints into a
// new mesh of the list, every vertex of it a record of the output pools
// displaced by kLift; the region's own vertices are given up.
void split_in_four(TrimRegion* region, VarArray* patches, DisplaceOutput* output) {
  geozt_vararray_reserve(patches, 1);
  auto* mesh = geozt_vararray_at<DisplacePatchMesh>(patches, patches->num++);
  gapdi_init_patch_mesh(4, mesh);
  gapdi_reserve_displace_output(mesh, output);
  geozt_pool_reserve(&output->vertices, 6);
  geozt_pool_reserve(&output->points, 6);
  region->displace_base_count = region->used_vertex_count;
  const auto* t = static_cast<const OutputTriangle*>(region->triangles->elements);
  double at[6][2];
  for (int i = 0; i < 3; ++i) {
    const LoopVertex& p = *t->vertex[i];
    const LoopVertex& q = *t->vertex[(i + 1) % 3];
    at[i][0] = p.u, at[i][1] = p.v;
    at[3 + i][0] = (p.u + q.u) / 2, at[3 + i][1] = (p.v + q.v) / 2;
    t->vertex[i]->flags &= ~(LV_USED | LV_REFERENCED);
  }
  RefinedMeshBuilder b(mesh);
  DisplaceMeshVertex* c[6];
  for (int i = 0; i < 6; ++i) {
    LoopVertex* m = new_vertex(output, at[i][0], at[i][1]);
    m->displaced = lifted(output, *m);
    c[i] = b.vertex(m);
  }
  b.triangle(c[0], c[3], c[5]);
  b.triangle(c[3], c[1], c[4]);
  b.triangle(c[5], c[4], c[2]);
  b.triangle(c[3], c[4], c[5]);
}

}  // namespace

int gapdi_displace_patch(DisplaceSubdivision* record, VarArray* patches, DisplaceOutput* output, Tag) {
  const int k = script.refinements++;
  const int result = k < static_cast<int>(script.displaces.size()) ? script.displaces[k] : 1;
  if (script.refine && result == 1) split_in_four(record->region, patches, output);
  return result;
}

namespace {

class FaceRegionRoads : public EngineFixture {
 protected:
  static void SetUpTestSuite() { Install({scene_install_lib_hooks, gapzt_install_lib_hooks}); }

  // A face over a bilinear plane whose polyline list holds `regions`
  // outer loops; the road's boxes and its result.
  struct Run {
    int result;
    std::vector<std::int32_t> box_triangles;
    std::vector<std::int32_t> box_primitives;
    std::vector<bool> box_lifted;  ///< every point kLift above the plane
    bool debug_line;
    bool one_triangle, seven_triangles;
  };
  static Run run(int regions, bool displaced) {
    Run out{};
    RunOnEngine([&] {
      std::vector<CurveApprox> polylines(regions);
      for (CurveApprox& c : polylines) c = {0, 1, {}};
      std::uint32_t counts[1] = {static_cast<std::uint32_t>(regions)};
      CurveApprox* lists[1] = {polylines.data()};
      SceneObject object{};
      ztFace face{};
      face.surfaces = 1;
      face.layout.line_size = 1;
      SceneSurface surface{};
      surface.u_params = surface.v_params = 2;
      surface.u_degree = surface.v_degree = 1;
      surface.ctl_points = 4;
      surface.ctl_dim = 3;
      std::vector<double> scalars{0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0};
      ObjectApproxContext context{};
      context.object = &object;
      context.faces = &face;
      context.surfaces = &surface;
      context.surface_scalars = scalars.data();
      context.polylines = lists;
      context.polyline_counts = counts;
      VarArray regions_list, results;
      geozt_vararray_init(&regions_list, sizeof(TrimRegion));
      geozt_vararray_init(&results, sizeof(Tag));
      ApproxRecord approx{};
      approx.style = 1;
      ObjectRequirements requirements{};
      DisplaceOutput output{};
      MessageCapture messages;
      out.result =
          displaced ? gapfa_triangulate_displaced_face(&results, &face, 0, nullptr, &context, &regions_list, &surface,
                                                       scalars.data(), &approx, &approx, &requirements, &output)
                    : gapfa_triangulate_face(&results, &face, 0, nullptr, &context, &regions_list, &surface,
                                             scalars.data(), &approx, &requirements);
      out.debug_line = messages.contains("triangulated face with 2 triangles");
      for (const CapturedMessage& m : messages.messages())
        out.one_triangle = out.one_triangle || m.text == "triangulated face with 1 triangle";
      out.seven_triangles = messages.contains("triangulated face with 7 triangles");
      for (std::uint32_t i = 0; i < results.num; ++i) {
        const Tag tag = *geozt_vararray_at<Tag>(&results, i);
        auto* box = static_cast<SceneBox*>(zt_db_access(tag));
        out.box_triangles.push_back(static_cast<std::int32_t>(box->vertex_lines));
        out.box_primitives.push_back(box->primitives);
        const float* points = box_vectors(box);
        bool lifted_points = box->sizes.points > 0;
        for (int p = 0; p < box->sizes.points; ++p)
          lifted_points = lifted_points && points[3 * p + 2] == static_cast<float>(kLift);
        out.box_lifted.push_back(lifted_points);
        zt_db_unpin(tag);
        zt_db_delete(tag);
      }
      gapfa_free_regions(&regions_list);
      geozt_vararray_free(&results);
      zt_par_abort(0);
    });
    return out;
  }
};

TEST_F(FaceRegionRoads, AFailedRefinementDropsOnlyItsRegion) {
  // Three regions; the second's refinement fails: the first and third are
  // written. The last region failing keeps the others too.
  for (const std::vector<int>& displaces : {std::vector<int>{1, 0, 1}, std::vector<int>{1, 1, 0}}) {
    script = {};
    script.displaces = displaces;
    Run r = run(3, true);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.box_triangles.size(), 2u);
    EXPECT_TRUE(r.debug_line);
    EXPECT_EQ(script.refinements, 3);
  }
}

TEST_F(FaceRegionRoads, RefinedRegionsAreWrittenFromTheirOwnMeshes) {
  // Three regions split in four and lifted; the second's refinement fails:
  // the box holds the first and third, refined and displaced.
  script = {};
  script.refine = true;
  script.displaces = {1, 0, 1};
  Run r = run(3, true);
  EXPECT_EQ(r.result, 1);
  ASSERT_EQ(r.box_triangles.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(r.box_triangles[i], 6);  // three corners and three midpoints
    EXPECT_EQ(r.box_primitives[i], 4);
    EXPECT_TRUE(r.box_lifted[i]);
  }
}

TEST_F(FaceRegionRoads, RegionsWithoutTrianglesAreNotRefinedAndFailedOnesDropOut) {
  script = {};
  script.triangulates = {2, 1, 0, 1};
  Run r = run(4, true);
  EXPECT_EQ(script.refinements, 2);  // the empty region is not refined
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.box_triangles.size(), 2u);
  script = {};
  script.triangulates = {0};
  EXPECT_EQ(run(1, false).result, 0);  // a face whose one region fails
}

// The kept road of a displaced face of two regions as scripted; out: the
// loop copies' points and the kept regions' count.
struct KeptRun {
  std::uint32_t loops = 0, regions = 0;
  bool pool = false, released = false;
  std::vector<std::vector<ApproxPoint>> copies;
};
KeptRun run_kept() {
  KeptRun out;
  EngineFixture::RunOnEngine([&] {
    CurveApprox polylines[2] = {{0, 1, {}}, {0, 1, {}}};
    std::uint32_t counts[1] = {2};
    CurveApprox* lists[1] = {polylines};
    SceneObject object{};
    object.kind = OBJECT_FACES;
    object.faces.faces = 1;
    ztFace face{};
    face.surfaces = 1;
    SceneSurface surface{};
    std::vector<double> scalars{0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0};
    ObjectApproxContext context{};
    context.object = &object;
    context.faces = &face;
    context.polylines = lists;
    context.polyline_counts = counts;
    VarArray kept;
    geozt_vararray_init(&kept, sizeof(TrimRegion));
    void* extra = nullptr;
    BlockPool* pool = nullptr;
    context.merge_work[0] = &kept;
    context.merge_work[1] = &extra;
    context.merge_work[2] = &pool;
    CurveApprox copies[2] = {};
    for (CurveApprox& c : copies) geozt_vararray_init(&c.points, sizeof(ApproxPoint));
    CurveApprox* copy_lists[1] = {copies};
    std::uint32_t loops[1] = {0};
    VarArray regions;
    geozt_vararray_init(&regions, sizeof(TrimRegion));
    ApproxRecord approx{}, displacement{};
    approx.style = 1;
    displacement.constants[0] = 1;
    DisplaceOutput output{};
    output.shader = 1;
    EXPECT_EQ(gapfa_triangulate_face_kept(&face, 0, nullptr, &context, &regions, &surface, scalars.data(), &approx,
                                          &displacement, copy_lists, &output, loops),
              1);
    out.loops = loops[0];
    out.regions = kept.num;
    out.pool = pool != nullptr;
    for (const CurveApprox& c : copies) {
      const auto* p = static_cast<const ApproxPoint*>(c.points.ar);
      out.copies.emplace_back(p, p + c.points.num);
    }
    context.polylines = copy_lists;
    context.polyline_counts = loops;
    gapfa_write_kept_faces(&context, nullptr);
    out.released = pool == nullptr && kept.num == 0;
    for (CurveApprox& c : copies) geozt_vararray_free(&c.points);
    geozt_vararray_free(&regions);
  });
  return out;
}

TEST_F(FaceRegionRoads, KeptRegionsCopyTheirOwnLoopsOneAfterTheOther) {
  // The first region refined and lifted, the second without triangles: the
  // first's loop is traced along its own mesh (lifted), the second is not
  // displaced and copies its own loop at copy 1 (on the plane, u from 1).
  script = {};
  script.refine = true;
  script.triangulates = {1, 2};
  KeptRun r = run_kept();
  EXPECT_EQ(script.refinements, 1);
  EXPECT_EQ(r.loops, 2u);
  EXPECT_EQ(r.regions, 2u);
  EXPECT_TRUE(r.pool);
  EXPECT_TRUE(r.released);
  ASSERT_EQ(r.copies[0].size(), 7u);  // the mesh's six boundary vertices, closed
  ASSERT_EQ(r.copies[1].size(), 4u);
  for (const ApproxPoint& p : r.copies[0]) EXPECT_FLOAT_EQ(static_cast<float>(p.z), kLift);
  for (const ApproxPoint& p : r.copies[1]) {
    EXPECT_EQ(p.z, 0.0);
    EXPECT_GE(p.u, 1.0);
  }
  // A region whose displacement fails is dropped alone: the next region's
  // loop takes copy 0.
  script = {};
  script.displaces = {0, 1};
  r = run_kept();
  EXPECT_EQ(r.loops, 1u);
  EXPECT_EQ(r.regions, 1u);
  ASSERT_EQ(r.copies[0].size(), 4u);
  EXPECT_GE(r.copies[0][0].u, 1.0);
  EXPECT_TRUE(r.copies[1].empty());
}

TEST_F(FaceRegionRoads, TheFaceReportsItsTriangleCount) {
  script = {};
  EXPECT_TRUE(run(1, false).one_triangle);
  script = {};
  Run seven = run(7, false);
  EXPECT_TRUE(seven.seven_triangles);
  EXPECT_FALSE(seven.one_triangle);
}

TEST_F(FaceRegionRoads, AnAbortStopsBeforeTheNextRegion) {
  for (bool displaced : {false, true}) {
    script = {};
    script.abort_after = 0;
    Run r = run(3, displaced);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(script.regions, 1);
    EXPECT_TRUE(r.box_triangles.empty());
  }
}

// A face object of one face over the bilinear plane [0, 1]², trimmed by
// the unit square, with its surface approximation `approx`.
struct OneFace {
  std::vector<ApproxPoint> square;
  CurveApprox polyline{0, 1, {}};
  CurveApprox* lists[1] = {&polyline};
  std::uint32_t counts[1] = {1};
  SceneObject object{};
  ztFace face{};
  SceneSurface surface{};
  std::vector<double> scalars{0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0};
  ObjectApproxContext context{};
  explicit OneFace(const ApproxRecord& approx) {
    const double corners[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    for (const auto& c : corners) {
      ApproxPoint p{};
      p.u = p.x = c[0];
      p.v = p.y = c[1];
      p.uv_valid = p.xyz_valid = 1;
      square.push_back(p);
    }
    polyline.points = {square.data(), 5, 5, sizeof(ApproxPoint)};
    object.kind = OBJECT_FACES;
    object.faces.faces = object.faces.surfaces = 1;
    face.surfaces = 1;
    face.u_max = face.v_max = 1;
    face.layout.line_size = 1;
    surface.u_params = surface.v_params = 2;
    surface.u_degree = surface.v_degree = 1;
    surface.ctl_points = 4;
    surface.ctl_dim = 3;
    surface.approx = approx;
    context.object = &object;
    context.faces = &face;
    context.surfaces = &surface;
    context.surface_scalars = scalars.data();
    context.polylines = lists;
    context.polyline_counts = counts;
  }
};

// Runs the face road (`level` < 0) or the uv patch road of the patch over
// `range` at `level`; the results are deleted.
void run_face(const ApproxRecord& approx, int level, const double range[4] = nullptr) {
  EngineFixture::RunOnEngine([&] {
    OneFace f(approx);
    ObjectRequirements requirements{};
    VarArray results;
    geozt_vararray_init(&results, sizeof(Tag));
    if (level < 0) {
      ApproximateFace(0, nullptr, &f.context, &requirements, nullptr, 0, nullptr, &results);
    } else {
      UvPatchList patch{{0, level}, {range[0], range[1], range[2], range[3]}};
      gapfa_approximate_face_patch(0, &f.context, &requirements, &patch, level, &results);
    }
    gapzt_delete_boxes(&results);
    geozt_vararray_free(&results);
  });
}

ApproxRecord parametric_grid() {
  ApproxRecord a{};
  a.style = APPROX_STYLE_GRID;
  a.method = ztAPPROX_PARAMETRIC;
  a.constants[0] = 1;
  return a;
}

TEST_F(FaceRegionRoads, FineStylesBecomeGridForParametricMethodsElseTree) {
  const double whole[4] = {0, 1, 0, 1};
  struct Case {
    int method, style;
  } cases[] = {{ztAPPROX_PARAMETRIC, 1}, {ztAPPROX_LENGTH, 2}, {ztAPPROX_LDA, 2}};
  for (const Case& c : cases)
    for (int level : {-1, 0}) {
      ApproxRecord a{};
      a.style = 4;
      a.method = c.method;
      a.constants[0] = a.constants[1] = a.constants[2] = 1;
      a.max_subdiv = 2;
      script = {};
      run_face(a, level, whole);
      EXPECT_EQ(script.style, c.style) << c.method << " " << level;
    }
}

TEST_F(FaceRegionRoads, AUvPatchAboveLevelOneGetsItsBordersIntoTheGrid) {
  const double patch[4] = {0.25, 0.5, 0.25, 0.5};
  const std::vector<double> with_borders{0, 0.25, 0.5, 0.75, 1}, plain{0, 1};
  for (int level : {1, 2}) {
    script = {};
    run_face(parametric_grid(), level, patch);
    EXPECT_EQ(script.u_lines, level > 1 ? with_borders : plain) << level;
    EXPECT_EQ(script.v_lines, level > 1 ? with_borders : plain) << level;
  }
}

}  // namespace
