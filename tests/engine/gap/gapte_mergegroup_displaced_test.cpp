// Displaced merge groups: their members' faces are kept, the connections
// found on the displaced loops merged into the finished meshes, and the
// faces written stitched along their shared edges.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "engine/gap/kept_fixture.h"
#include "engine/gap/merge_group_fixture.h"
#include "engine/gap/surface_box_fixture.h"
#include "gap/gapte.h"
#include "runtime/msg.h"

namespace {

using Point = std::array<float, 3>;

// A box's triangles as vertex-line numbers, and the lines' positions.
struct Mesh {
  std::vector<std::array<std::int32_t, 3>> triangles;
  std::vector<Point> points;
};

class DisplacedMergeGroup : public KeptFixture {
 protected:
  // Tessellates the group. Result: its boxes.
  static std::vector<Mesh> Run(Tag instance) {
    VarArray results;
    geozt_vararray_init(&results, sizeof(Tag));
    tessellate_merge_group(instance, &results);
    std::vector<Mesh> boxes;
    for (std::uint32_t i = 0; i < results.num; ++i) {
      const Tag tag = *geozt_vararray_at<Tag>(&results, i);
      const DecodedBox box = decode_box(tag);
      Mesh& mesh = boxes.emplace_back();
      for (std::size_t line = 0; line < box.lines.size(); ++line)
        mesh.points.push_back(box.at(static_cast<std::int32_t>(line), 0));
      for (const SceneBoxTriangle& t : box.triangles) mesh.triangles.push_back({t.vertex[0], t.vertex[1], t.vertex[2]});
      zt_db_delete(tag);
    }
    geozt_vararray_free(&results);
    return boxes;
  }
  static bool Same(const Point& a, const Point& b) {
    return std::fabs(a[0] - b[0]) < 1e-6f && std::fabs(a[1] - b[1]) < 1e-6f && std::fabs(a[2] - b[2]) < 1e-6f;
  }
  static bool HasEdge(const Mesh& mesh, const Point& a, const Point& b) {
    for (const auto& t : mesh.triangles)
      for (int k = 0; k < 3; ++k) {
        const Point& p = mesh.points[t[k]];
        const Point& q = mesh.points[t[(k + 1) % 3]];
        if ((Same(p, a) && Same(q, b)) || (Same(p, b) && Same(q, a))) return true;
      }
    return false;
  }
  // The boundary edges of the mesh on the line x = 1 (those of one
  // triangle), without the ones of no length.
  static std::vector<std::array<Point, 2>> EdgesOnSharedLine(const Mesh& mesh) {
    std::map<std::pair<std::int32_t, std::int32_t>, int> uses;
    for (const auto& t : mesh.triangles)
      for (int k = 0; k < 3; ++k) ++uses[std::minmax(t[k], t[(k + 1) % 3])];
    std::vector<std::array<Point, 2>> out;
    for (const auto& [edge, n] : uses) {
      const Point& a = mesh.points[edge.first];
      const Point& b = mesh.points[edge.second];
      if (n == 1 && std::fabs(a[0] - 1) < 1e-6f && std::fabs(b[0] - 1) < 1e-6f && !Same(a, b)) out.push_back({a, b});
    }
    return out;
  }
};

TEST_F(DisplacedMergeGroup, EveryBoundaryEdgeAlongTheSharedEdgeIsAnEdgeOfTheOtherFace) {
  // Two faces lifted by kLift that meet at x = 1, their edges approximated
  // with different steps, in each style. Merged, every boundary edge of
  // either face on x = 1 is an edge of the other; each member alone, some
  // are not.
  for (const auto& [style, merge_off] : {std::pair{APPROX_STYLE_GRID, 0}, std::pair{APPROX_STYLE_GRID, 1},
                                         std::pair{APPROX_STYLE_TREE, 0}, std::pair{APPROX_STYLE_TREE, 1},
                                         std::pair{APPROX_STYLE_DELAUNAY, 0}, std::pair{APPROX_STYLE_DELAUNAY, 1}}) {
    SCOPED_TRACE(testing::Message() << "style " << style << " merge off " << merge_off);
    const Tag left = instance_of(PlaneObject({{Square(0.2, 0.2, 1, 1.8)}}, true, 2, style));
    const Tag right = instance_of(PlaneObject({{Square(1, 0.2, 1.8, 1.8)}}, true, 5, style));
    gapzt_context()->options.merge_off = static_cast<std::uint8_t>(merge_off);
    MessageCapture capture;
    const std::vector<Mesh> boxes = Run(merge_group(0.01, {left, right}));
    gapzt_context()->options.merge_off = 0;
    EXPECT_FALSE(capture.contains("failed"));
    ASSERT_EQ(boxes.size(), 2u);
    int unmatched = 0;
    for (int side = 0; side < 2; ++side) {
      for (const Point& p : boxes[side].points) ASSERT_NEAR(p[2], kLift, 1e-6);
      const auto edges = EdgesOnSharedLine(boxes[side]);
      EXPECT_GE(edges.size(), 2u);
      for (const auto& e : edges) unmatched += HasEdge(boxes[1 - side], e[0], e[1]) ? 0 : 1;
    }
    if (merge_off) EXPECT_GT(unmatched, 0);
    else EXPECT_EQ(unmatched, 0);
  }
}

TEST_F(DisplacedMergeGroup, StripsAreSwitchedOffWithAWarning) {
  gapzt_context()->options.strips = 1;
  MessageCapture capture;
  ModuleScope scope(MOD_GAPTE);
  VarArray connections{}, results{};
  geozt_vararray_init(&connections, sizeof(DetectedConnection));
  geozt_vararray_init(&results, sizeof(Tag));
  gapte_merge_displaced_group(&connections, nullptr, 0, nullptr, 0.0, nullptr, &results);
  EXPECT_TRUE(capture.has(MSG_WARNING, msg_number(MSG_WARNING, MOD_GAPTE, 78)));
  EXPECT_TRUE(capture.contains("Strip output not yet implemented for displaced geometry"));
  EXPECT_EQ(gapzt_context()->options.strips, 0);
  EXPECT_EQ(results.num, 0u);
  geozt_vararray_free(&connections);
  geozt_vararray_free(&results);
}

}  // namespace
