// The tree-style subdivision by length with the real patch tests: every
// leaf of the face's range meets the length, unless the level maximum
// stopped its refinement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/support/engine_fixture.h"
#include "gap/gapis.h"
#include "gap/gapzt.h"
#include "gap/geoev.h"
#include "scene/scncall1.h"
#include "scene/scngeom.h"

namespace {

// A bicubic Bezier patch over [0, 1]² bulging in z: x = 2u, y = v.
struct Bulge {
  SceneSurface surface{};
  std::vector<double> scalars;
  explicit Bulge(double height) {
    surface.u_params = surface.v_params = 2;
    surface.u_degree = surface.v_degree = 3;
    surface.ctl_dim = 3;
    surface.ctl_points = 16;
    scalars = {0, 1, 0, 1};
    std::vector<double> x, y, z;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        x.push_back(2.0 * c / 3);
        y.push_back(r / 3.0);
        z.push_back((c == 1 || c == 2) && (r == 1 || r == 2) ? height : 0.0);
      }
    for (auto* a : {&x, &y, &z}) scalars.insert(scalars.end(), a->begin(), a->end());
  }
};

// Walks the leaves of a tree with the larger number of halvings in u or in
// v that made each.
template <typename Visit>
void leaves(const GridCell* cell, int in_u, int in_v, Visit visit) {
  if (cell->lower == nullptr) return visit(*cell, std::max(in_u, in_v));
  int u = in_u + (cell->direction == 0 ? 1 : 0), v = in_v + (cell->direction == 1 ? 1 : 0);
  leaves(cell->lower, u, v, visit);
  leaves(cell->upper, u, v, visit);
}

// On the running engine, whose module context the subdivision reads.
class LengthSubdivisionTest : public EngineFixture {
 protected:
  static void SetUpTestSuite() { Install({scene_install_lib_hooks, gapzt_install_lib_hooks}); }
};

TEST_F(LengthSubdivisionTest, EveryLeafMeetsTheLengthUnlessTheMaximumStoppedIt) {
  struct Case {
    float length;
    std::int16_t max_subdiv;
    bool stopped;  ///< some leaves end at the maximum
  };
  RunOnEngine([] {
    for (const Case& c : {Case{0.3f, 12, false}, Case{0.05f, 3, true}}) {
      SCOPED_TRACE(c.length);
      CellGrid grid{};
      Bulge s(0.8);
      ApproxRecord approx{};
      approx.method = 2;
      approx.constants[0] = c.length;
      approx.min_subdiv = 0;
      approx.max_subdiv = c.max_subdiv;
      ApproxView view{};
      geozt_vararray_init(&grid.u_lines, sizeof(GridLine));
      geozt_vararray_init(&grid.v_lines, sizeof(GridLine));
      geote_cell_list_start(&grid);
      SurfaceNet net;
      gapis_surface_net(&s.surface, s.scalars.data(), &net);
      ParamRange range{0, 1, 0, 1};
      ASSERT_EQ(gapis_tree_length(&s.surface, s.scalars.data(), &approx, &view, &grid, &range), 1);
      int at_max = 0, checked = 0;
      leaves(grid.roots[0][0], 0, 0, [&](const GridCell& leaf, int halvings) {
        if (halvings >= c.max_subdiv) {
          ++at_max;
          return;
        }
        // A met length test bounds the control rows, hence every chord
        // between the leaf's corners.
        double corner[4][3];
        const double uv[4][2] = {
            {leaf.u_min, leaf.v_min}, {leaf.u_max, leaf.v_min}, {leaf.u_max, leaf.v_max}, {leaf.u_min, leaf.v_max}};
        for (int k = 0; k < 4; ++k) {
          std::uint32_t segment[2] = {0, 0};
          geoev_eval_surface(uv[k], corner[k], net.coords, net.rational, net.degrees, net.params, net.counts, segment);
        }
        for (int k = 0; k < 4; ++k) {
          const double* a = corner[k];
          const double* b = corner[(k + 1) % 4];
          EXPECT_LE(std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]), c.length * (1 + 1e-6));
        }
        ++checked;
      });
      EXPECT_GT(checked + at_max, 4);
      EXPECT_EQ(at_max > 0, c.stopped);
      gapis_free_cell_roots(grid.roots, grid.first_block, 2);
      geozt_vararray_free(&grid.u_lines);
      geozt_vararray_free(&grid.v_lines);
    }
  });
}

}  // namespace
