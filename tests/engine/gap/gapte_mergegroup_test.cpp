/*
 * Builds small scenes of trimmed one-face objects and space curves, gathers them in merge groups
 * and tessellates each group through Run. Run hands back the number of boxes and, on request,
 * copies of their vertex positions, which Unmatched then compares along the edge two faces share.
 * Captured messages tell which step warned or failed, while pin counts and block totals taken
 * before and after a run show whether it released what it took. Options live in the context shared
 * by all runs, so a test that turns merging off turns it on again straight after the run.
 */
#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/gap/adjacency_fixture.h"
#include "engine/gap/merge_group_fixture.h"
#include "gap/gapte.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "scene/scnbox.h"
#include "scene/scnelem.h"

namespace {

// The first corner is repeated at the end so that the loop closes: Rect(0, 0, 1, 1) gives (0,0),
// (1,0), (1,1), (0,1), (0,0), five corners and four edges.
std::vector<double> Rect(double u0, double v0, double u1, double v1) { return {u0, v0, u1, v0, u1, v1, u0, v1, u0, v0}; }

class MergeGroupTest : public AdjacencyFixture {
 protected:
  static Tag InstanceOf(Tag item) { return instance_of(item); }
  // A face object of one face on the plane z = 0 over [0, 2]², or on a
  // bicubic patch over [0, 1]² approximated in `style` with constant `lines`.
  static Tag FaceObject(const std::vector<double>& loop, int lines = 0, int style = APPROX_STYLE_GRID) {
    FaceObjectSpec spec;
    const auto bumps = [](int i, int j) { return 0.3 * std::sin(1.0 + i) * std::cos(0.5 * j) + 0.05 * i * j; };
    // With `lines` at 0 the patch is flat and the face spans 2 by 2; any other value selects the
    // bumpy cubic patch over a unit square, so `u_max` and `v_max` below must switch on the same
    // test.
    spec.surfaces = {lines == 0 ? bezier_surface(1, 2.0, [](int, int) { return 0.0; }, 0, &spec.surface_scalars)
                                : bezier_surface(3, 1.0, bumps, 2, &spec.surface_scalars)};
    ApproxRecord& approx = spec.surfaces[0].approx;
    approx.style = style;
    // The tree style is driven by an edge length and the others by a count, so 3 and 5 `lines`
    // become lengths of about 0.3 and 0.5 in one case and parametric constants 3 and 5 in the
    // other.
    approx.method = style == APPROX_STYLE_TREE ? ztAPPROX_LENGTH : ztAPPROX_PARAMETRIC;
    approx.constants[0] = approx.constants[1] = style == APPROX_STYLE_TREE ? 0.1f * lines : static_cast<float>(lines);
    approx.max_subdiv = 5;
    SceneCurve curve = linear_curve(0, 1, loop, &spec.curve_scalars);
    curve.approx.method = ztAPPROX_PARAMETRIC;
    curve.approx.style = APPROX_STYLE_GRID;
    curve.approx.constants[0] = lines == 0 ? 2.0f : static_cast<float>(lines);  // the faces' edges differ
    curve.approx.max_subdiv = 5;
    spec.curves = {curve};
    ztFace face{};
    face.u_max = face.v_max = lines == 0 ? 2 : 1;
    face.surfaces = 1;
    face.curves = 1;
    face.approx.method = ztAPPROX_DEFTRIM;
    face.layout.line_size = 1;  // positions only
    spec.faces = {face};
    // The order matters, since the surfaces refer to this list by position: the plane passes 0 for
    // degree 1 and the bicubic patch passes 2 for degree 3.
    spec.bases = {{ztBASIS_BEZIER, 1, 0, 0}, {ztBASIS_BEZIER, 2, 0, 0}, {ztBASIS_BEZIER, 3, 0, 0}};
    return make_face_object(spec);
  }
  static Tag SpaceCurveObject() { return make_straight_line_object(); }
  // A merge group of `kids` with `connections`, and its instance.
  static Tag Group(double epsilon, const std::vector<Tag>& kids, const std::vector<FaceConnection>& connections,
                   Tag* group_tag = nullptr) {
    return merge_group(epsilon, kids, connections, group_tag);
  }
  // Result: the number of boxes made; out: their vertex positions.
  std::uint32_t Run(Tag instance, std::vector<std::vector<std::array<double, 3>>>* positions = nullptr) {
    // The list and the boxes named in it belong to this call. Positions are copied out before both
    // are destroyed, so a caller never holds a tag of a deleted box.
    VarArray results;
    geozt_vararray_init(&results, sizeof(Tag));
    tessellate_merge_group(instance, &results);
    const std::uint32_t made = results.num;
    for (std::uint32_t i = 0; positions != nullptr && i < made; ++i) {
      const Tag box = *geozt_vararray_at<Tag>(&results, i);
      if (zt_db_type(box) != SCENE_BOX) {  // a space curve's line box
        // An empty entry keeps `positions` in step with the results, so index i means the same box
        // in both.
        positions->emplace_back();
        continue;
      }
      const Tag nbox_tag = gapzt_box_to_nbox(box);
      const auto* nbox = static_cast<const SceneNBox*>(zt_db_access(nbox_tag));
      BoxVertexContent layout;
      gapzt_nbox_vertex_layout(&layout, nbox);
      double* points;
      std::uint32_t* ids;
      // Both arrays are allocated by the callee and have to be released here once the positions
      // are copied.
      gapzt_nbox_vertices_to_points(layout.line_size, &points, &ids, nbox);
      positions->emplace_back();
      for (int v = 0; v < nbox_vertex_count(nbox); ++v) {
        // Each vertex takes `line_size` vectors of three doubles with the position first. At a
        // line size of 1 vertex 2 starts at element 6, at a line size of 2 it starts at element
        // 12.
        const double* p = points + std::size_t{3} * layout.line_size * v;
        positions->back().push_back({p[0], p[1], p[2]});
      }
      zt_mem_int_release("", 0, points);
      zt_mem_int_release("", 0, ids);
      zt_db_unpin(nbox_tag);
    }
    // The boxes go first because their tags are stored in the array that is freed next.
    gapzt_delete_boxes(&results);
    geozt_vararray_free(&results);
    return made;
  }
  // Engine blocks held now, over every module.
  static std::int64_t BlocksHeld() {
    // Only the difference between two calls means something: the total also counts the blocks of
    // the scene itself.
    MemStats stats;
    mem_stats_snapshot(&stats);
    std::int64_t held = 0;
    for (int m = 0; m < MOD_COUNT; ++m) held += stats.count[m];
    return held;
  }
  static bool Has(const MessageCapture& capture, int level, int module, int code, const char* text) {
    // The number is built from level, module and code and looked up at that level, while the text
    // is searched for in the whole capture.
    return capture.has(level, msg_number(level, module, code)) && capture.contains(text);
  }
};

TEST_F(MergeGroupTest, BadInputConnectionsWarnAndFailTheirMergeOnly) {
  const Tag a = InstanceOf(FaceObject(Rect(0, 0, 1, 1)));
  const Tag b = InstanceOf(FaceObject(Rect(1, 0, 2, 1)));
  // Corner k of a loop has parameter k. On `a` the range 2 to 1 runs from (1,1) to (1,0), and on
  // `b` the range 3 to 4 runs between the same points, so both sides describe the shared edge in
  // one direction.
  const std::vector<FaceConnection> connections = {
      {{a, b}, {7, 0}, {0, 0}, {2, 1}, {3, 4}},  // face 7 of a one-face object
      {{a, b}, {0, 0}, {0, 0}, {2, 1}, {3, 4}},
  };
  const Tag top = Group(0.0005, {a, b}, connections);
  MessageCapture capture;
  Run(top);
  EXPECT_TRUE(Has(capture, MSG_WARNING, MOD_GAPTE, 87, "approximation of merged curve might be too coarse"));
  EXPECT_TRUE(Has(capture, MSG_WARNING, MOD_GAPAD, 16, "invalid connection"));
  EXPECT_TRUE(Has(capture, MSG_ERROR, MOD_GAPTE, 14, "merging using input connections failed"));
  EXPECT_EQ(capture.count("merging using input connections failed"), 1);  // the second merges
  EXPECT_FALSE(capture.contains("adjacency detection failed"));
}

TEST_F(MergeGroupTest, WithMergingOffEveryMemberStandsAlone) {
  const Tag a = InstanceOf(FaceObject(Rect(0, 0, 1, 1)));
  const Tag curves = InstanceOf(SpaceCurveObject());
  // The connection pairs `a` with 999, which is no member of this group. That no merge error
  // follows shows that input connections are left alone while merging is off.
  const Tag top = Group(0.01, {a, curves}, {{{a, 999}, {0, 0}, {0, 0}, {0, 1}, {0, 1}}});
  gapzt_context()->options.merge_off = 1;
  MessageCapture capture;
  const std::uint32_t made = Run(top);
  // Restored before the expectations, because the context outlives this run and later runs rely on
  // merging being on.
  gapzt_context()->options.merge_off = 0;
  EXPECT_GE(made, 1u);
  EXPECT_FALSE(capture.contains("approximation of merged curve might be too coarse"));
  EXPECT_FALSE(capture.contains("merging using input connections failed"));
}

// Vertices of box `a` on the shared edge x = 0.5 without an equal vertex in box `b`.
int Unmatched(const std::vector<std::array<double, 3>>& a, const std::vector<std::array<double, 3>>& b) {
  // The count goes one way only: a vertex that `b` has and `a` lacks is not seen, so callers add
  // the result of the swapped call. With no vertex of `a` on the edge the result is 0; with `b`
  // empty each edge vertex of `a` counts.
  int unmatched = 0;
  for (const auto& p : a) {
    if (std::fabs(p[0] - 0.5) > 1e-6) continue;
    bool found = false;
    for (const auto& q : b)
      found = found || (std::fabs(p[0] - q[0]) < 1e-6 && std::fabs(p[1] - q[1]) < 1e-6 && std::fabs(p[2] - q[2]) < 1e-6);
    unmatched += found ? 0 : 1;
  }
  return unmatched;
}

TEST_F(MergeGroupTest, BicubicFacesWithDifferentGridsShareEveryVertexOfTheirEdge) {
  // Each style runs twice. The run with merging off is the control: it proves that the two grids
  // really place different vertices on the edge, without which zero unmatched vertices would say
  // nothing about merging.
  for (const auto& [style, merge_off] : {std::pair{APPROX_STYLE_GRID, 0}, std::pair{APPROX_STYLE_GRID, 1},
                                         std::pair{APPROX_STYLE_TREE, 0}, std::pair{APPROX_STYLE_TREE, 1},
                                         std::pair{APPROX_STYLE_DELAUNAY, 0}, std::pair{APPROX_STYLE_DELAUNAY, 1}}) {
    SCOPED_TRACE(style);
    const Tag a = InstanceOf(FaceObject(Rect(0, 0, 0.5, 1), 3, style));
    const Tag b = InstanceOf(FaceObject(Rect(0.5, 0, 1, 1), 5, style));
    const Tag top = Group(0.01, {a, b}, {});
    gapzt_context()->options.merge_off = static_cast<std::uint8_t>(merge_off);
    // Two boxes are required before going on, since both are indexed below.
    std::vector<std::vector<std::array<double, 3>>> boxes;
    ASSERT_EQ(Run(top, &boxes), 2u) << merge_off;
    gapzt_context()->options.merge_off = 0;
    const int unmatched = Unmatched(boxes[0], boxes[1]) + Unmatched(boxes[1], boxes[0]);
    if (merge_off) EXPECT_GT(unmatched, 0);
    else EXPECT_EQ(unmatched, 0);
  }
}

// A space-curve member is tessellated on its own; a nested group's face
// objects join the same member list and merge with the others.
TEST_F(MergeGroupTest, SpaceCurvesAreTessellatedAloneAndNestedGroupsJoinTheMembers) {
  for (const bool nest : {false, true}) {
    SCOPED_TRACE(nest);
    const Tag a = InstanceOf(FaceObject(Rect(0, 0, 0.5, 1), 3));
    const Tag b = InstanceOf(FaceObject(Rect(0.5, 0, 1, 1), 5));
    const Tag curves = InstanceOf(SpaceCurveObject());
    // The nested group is built in both passes, though only the second puts it under `top`, so
    // that the pin comparison covers the same five tags each time.
    const Tag nested = Group(0, {b, curves}, {});
    const Tag top = nest ? Group(0.01, {a, nested}, {}) : Group(0.01, {a, curves}, {});
    const std::vector<Tag> tags = {a, b, curves, nested, top};
    std::vector<std::uint32_t> pins;
    for (Tag t : tags) pins.push_back(pin_count(t));
    // Switched on so that the run has something to turn off; the option is expected to be 0
    // afterwards.
    gapzt_context()->options.strips = 1;
    MessageCapture capture;
    std::vector<std::vector<std::array<double, 3>>> boxes;
    const std::uint32_t made = Run(top, &boxes);
    EXPECT_TRUE(Has(capture, MSG_WARNING, MOD_GAPTE, 75, "Spacecurve merge group treated as objects."));
    EXPECT_TRUE(Has(capture, MSG_WARNING, MOD_GAPTE, 79, "Strips output turned off for merge groups."));
    EXPECT_EQ(gapzt_context()->options.strips, 0);
    EXPECT_TRUE(capture.at(MSG_ERROR).empty());
    // The line box comes first, made while collecting; then one box per
    // face object.
    ASSERT_EQ(made, nest ? 3u : 2u);
    // Flat, the members give the line box and the box of `a`, 2 in all; nested, the box of `b`
    // makes 3. Entry 0 is empty because Run stores no positions for a line box.
    if (nest) {
      EXPECT_TRUE(boxes[0].empty());
      EXPECT_EQ(Unmatched(boxes[1], boxes[2]) + Unmatched(boxes[2], boxes[1]), 0);
    }
    for (std::size_t i = 0; i < tags.size(); ++i) EXPECT_EQ(pin_count(tags[i]), pins[i]) << i;
  }
}

// A member whose face list lacks its surfaces fails the preparation; one
// whose curves name an unknown basis fails the conversion.
void DropSurfaces(Tag object) {
  // The item is changed in place in the database: the face still refers to one surface, but the
  // list now claims none.
  static_cast<SceneObject*>(zt_db_access(object))->faces.surfaces = 0;
  zt_db_unpin(object);
}
void UnknownCurveBasis(Tag object) {
  // Two items are pinned here, the object to find its basis list and the list to change it, so two
  // unpins follow. Entry 0 is the degree 1 basis.
  const Tag bases = static_cast<const SceneObject*>(zt_db_access(object))->faces.basis_list;
  static_cast<SceneBasisList*>(zt_db_access(bases))->basis[0].type = 99;
  zt_db_unpin(bases);
  zt_db_unpin(object);
}

TEST_F(MergeGroupTest, AFailingStepReportsItsErrorKeepsEarlierBoxesAndReleasesEverything) {
  // The first two cases spoil the object in the same way and look for two different messages of
  // that one failure; each case gets a fresh scene.
  struct Case {
    void (*spoil)(Tag object);
    int module, code;
    const char* text;
  } cases[] = {
      {DropSurfaces, MOD_GAPTE, 71,
       "retrieval of data base items for surface conversion and curve conversion and  approximation failed"},
      {DropSurfaces, MOD_GAPTE, 10,
       "retrieval of data base items for surface conversion and curve conversion and approximation failed"},
      {UnknownCurveBasis, MOD_GAPCU, 28, "conversion of curves failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const Tag spoilt_object = FaceObject(Rect(1, 0, 2, 1));
    c.spoil(spoilt_object);
    const Tag a = InstanceOf(FaceObject(Rect(0, 0, 1, 1)));
    const Tag spoilt = InstanceOf(spoilt_object);
    const Tag curves = InstanceOf(SpaceCurveObject());
    // Members run newest first: `a` is prepared and converted before the
    // spoilt one fails.
    const Tag top = Group(0.01, {curves, spoilt, a}, {});
    const std::vector<Tag> tags = {a, spoilt, spoilt_object, curves, top};
    std::vector<std::uint32_t> pins;
    for (Tag t : tags) pins.push_back(pin_count(t));
    // Pins and blocks are read after the scene is complete and before the run, so what is left
    // over can only come from the run.
    const std::int64_t held = BlocksHeld();
    MessageCapture capture;
    EXPECT_EQ(Run(top), 1u) << "the space curve's box, made while collecting, is kept";
    EXPECT_TRUE(Has(capture, MSG_ERROR, c.module, c.code, c.text));
    // The failure comes before any merging starts, so no merge error may be added to it.
    EXPECT_FALSE(capture.contains("merging using"));
    for (std::size_t i = 0; i < tags.size(); ++i) EXPECT_EQ(pin_count(tags[i]), pins[i]) << i;
    EXPECT_EQ(BlocksHeld(), held);
  }
}

}  // namespace
