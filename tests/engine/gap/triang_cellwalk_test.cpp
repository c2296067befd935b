/*
 * Checks where a straight segment is cut, and in which leaf it ends, as it crosses a grid whose
 * root cells can be split into binary trees. SetUp builds the lines and unsplit roots, a test
 * refines some roots with split, and walk then steps from the start leaf to the nearer exit side
 * until the segment's end comes first. Between steps the position lives in current, n, w and
 * along, which geote_insert_segment_in_cells receives and updates. Splits have to be made before
 * the walk that should see them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "engine/support/runtime_fixture.h"
#include "gap/geost.h"

namespace {

using Points = std::vector<std::pair<double, double>>;

// A grid over [0, 2]² with lines at 0, 1, 2 both ways and hand-made splits.
class TriangCellWalk : public RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    grid_ = {};
    geozt_vararray_init(&grid_.u_lines, sizeof(GridLine));
    geozt_vararray_init(&grid_.v_lines, sizeof(GridLine));
    for (VarArray* lines : {&grid_.u_lines, &grid_.v_lines})
      for (double x : {0.0, 1.0, 2.0}) {
        geozt_vararray_reserve(lines, 1);
        *geozt_vararray_at<GridLine>(lines, lines->num++) = {x, 0};
      }
    geote_cell_list_start(&grid_);
    // The first index runs along u, the second along v. Index 2 gives cells reaching from 2 to 3,
    // past the last line.
    for (int i = 0; i < 3; ++i) {
      rows_[i] = cells_[i];
      for (int k = 0; k < 3; ++k) {
        cells_[i][k] = geote_cell_list_take(&grid_);
        geote_init_cell(cells_[i][k]);
        *cells_[i][k] = GridCell{};
        cells_[i][k]->u_min = i;
        cells_[i][k]->u_max = i + 1;
        cells_[i][k]->v_min = k;
        cells_[i][k]->v_max = k + 1;
      }
    }
    grid_.roots = rows_;
  }
  void TearDown() override {
    // Roots and split halves come from the same cell list, so freeing from its first block
    // releases both; tests never free a cell singly.
    geote_cell_list_free(grid_.first_block);
    geozt_vararray_free(&grid_.u_lines);
    geozt_vararray_free(&grid_.v_lines);
  }
  // Splits a leaf into two at `at` (direction 0 a u value, 1 a v value).
  GridCell* split(GridCell* leaf, std::uint16_t direction, double at) {
    GridCell* halves[2];
    for (GridCell*& h : halves) {
      // Each half starts with the leaf's full bounds, then one bound moves to `at`: [0, 1] split
      // at 0.5 gives [0, 0.5] and [0.5, 1]. The leaf stays in the tree as their parent, so
      // pointers to it remain valid but no longer name a leaf.
      h = geote_cell_list_take(&grid_);
      *h = *leaf;
      h->lower = h->upper = nullptr;
      h->parent = leaf;
    }
    (direction == 0 ? halves[0]->u_max : halves[0]->v_max) = at;
    (direction == 0 ? halves[1]->u_min : halves[1]->v_min) = at;
    leaf->direction = direction;
    leaf->split = at;
    leaf->lower = halves[0];
    leaf->upper = halves[1];
    return leaf;
  }
  GridCell* leaf(double u, double v) {
    std::uint32_t row, column;
    return geote_find_cell(u, v, &grid_, grid_.roots, &row, &column);
  }

  // The driver's walk of one segment: the crossings it inserts and the leaf
  // it ends in.
  Points walk(double su, double sv, double eu, double ev, GridCell** last = nullptr) {
    LoopVertex s{}, e{};
    s.u = su, s.v = sv, e.u = eu, e.v = ev;
    double du = eu - su, dv = ev - sv;
    double pu = su, pv = sv;
    int u_moved = 0, v_moved = 0;
    std::uint32_t row = geote_line_interval(su, &grid_.u_lines), column = geote_line_interval(sv, &grid_.v_lines);
    // Comparing a coordinate with an index works because the lines lie at 0, 1 and 2. A start on a
    // line heading down is looked up 1e-9 lower, in the cell it enters; s keeps the exact start.
    if (du < 0 && su == row) pu -= 1e-9, u_moved = 1;
    if (dv < 0 && sv == column) pv -= 1e-9, v_moved = 1;
    GridCell* current = geote_find_cell(pu, pv, &grid_, grid_.roots, &row, &column);
    CellNeighbours n{};
    geote_cell_neighbours(pu, pv, row, column, current, &grid_, grid_.roots, &n.upper_u, &n.lower_u, &n.lower_v,
                          &n.upper_v);
    // A start on a split line gets no nudge above, so this call has to replace current and its
    // neighbours when the segment heads into another leaf.
    geote_segment_corner_cells(u_moved, v_moved, &s, &e, pu, pv, row, column, &grid_, grid_.roots, &current, &n);
    CellWalk w{};
    w.major_u = std::fabs(du) > std::fabs(dv);
    w.u_sign = du >= 0 ? 1 : -1;
    w.v_sign = dv >= 0 ? 1 : -1;
    w.du = du, w.dv = dv;
    // The sign makes keys grow along the walk in both directions: going from u = 1.5 to 0.5 the
    // end key is -0.5. Equal lengths count as v-major.
    w.end_key = w.major_u ? w.u_sign * eu : w.v_sign * ev;
    std::int32_t along[2] = {0, 0};
    auto exit_side = [&](int axis) {
      const GridCell* c = current;
      bool up = (axis == 0 ? du : dv) >= 0;
      const GridCell* beside = axis == 0 ? n.lower_v : n.lower_u;
      double own = axis == 0 ? (up ? c->u_max : c->u_min) : (up ? c->v_max : c->v_min);
      // On a side shared with the leaf below or to the left, that neighbour's end is the next cut,
      // even where the current leaf runs on.
      if (along[axis] && beside != nullptr) return axis == 0 ? (up ? beside->u_max : beside->u_min)
                                                             : (up ? beside->v_max : beside->v_min);
      return own;
    };
    // A segment along a lower side starts with the nearer exit of the two
    // leaves sharing it.
    if (dv == 0 && sv == current->v_min && n.lower_v != nullptr &&
        (du >= 0 ? n.lower_v->u_max < current->u_max : n.lower_v->u_min > current->u_min))
      along[0] = 1;
    if (du == 0 && su == current->u_min && n.lower_u != nullptr &&
        (dv >= 0 ? n.lower_u->v_max < current->v_max : n.lower_u->v_min > current->v_min))
      along[1] = 1;
    w.u_exit = geote_cell_walk_key(&w, 0, exit_side(0), &s, &e);
    w.v_exit = geote_cell_walk_key(&w, 1, exit_side(1), &s, &e);
    Points crossings;
    // The strict comparison leaves an end lying on a side uncut: from (0.5, 0.5) to (1, 0.5) both
    // keys are 1 and no crossing is made. The guard ends a walk that makes no progress.
    for (int guard = 0; guard < 100 && w.end_key > std::min(w.u_exit, w.v_exit); ++guard) {
      double x_u = exit_side(0), x_v = exit_side(1);
      if (w.u_exit < w.v_exit) {
        w.cross_u = x_u;
        // Interpolating from the start, not from the last crossing, keeps rounding from adding up.
        // From (1.5, 1.5) to (0.5, 0.25), u = 1 gives v = 1.5 - 0.5 * 1.25 = 0.875.
        w.cross_v = sv + (x_u - su) / du * dv;
      } else if (w.v_exit < w.u_exit) {
        w.cross_v = x_v;
        w.cross_u = su + (x_v - sv) / dv * du;
      } else {
        // Equal keys mean a corner: both coordinates come straight from the sides, and one
        // crossing stands for two.
        w.cross_u = x_u;
        w.cross_v = x_v;
      }
      crossings.emplace_back(w.cross_u, w.cross_v);
      std::int32_t out[2] = {0, 0};
      // The loop never recomputes u_exit and v_exit itself, so it relies on this call to renew
      // them in w along with the leaf and neighbours.
      geote_insert_segment_in_cells(&s, &e, du >= 0, dv >= 0, &w, &grid_, grid_.roots, &row, &column, &current, &n,
                                    along, out);
      along[0] = out[0];
      along[1] = out[1];
    }
    if (last != nullptr) *last = current;
    return crossings;
  }

  CellGrid grid_;
  GridCell* cells_[3][3];
  GridCell** rows_[3];
};

TEST_F(TriangCellWalk, SegmentsAreCutAtTheSidesTheyCross) {
  struct Case {
    const char* name;
    double su, sv, eu, ev;
    Points crossings;
  } cases[] = {
      {"across one grid line", 0.5, 0.5, 1.5, 0.7, {{1, 0.6}}},
      {"down and left", 1.5, 1.5, 0.5, 0.25, {{1.1, 1}, {1, 0.875}}},
      {"ending on a side", 0.5, 0.5, 1, 0.5, {}},
      {"ending on a corner", 0.5, 0.5, 1, 1, {}},
      {"through the corner of four cells", 0.5, 0.5, 1.5, 1.5, {{1, 1}}},
      {"steep, keys along v", 0.5, 0.2, 0.7, 1.8, {{0.5 + 0.2 * 0.8 / 1.6, 1}}},
  };
  for (const Case& c : cases) {
    GridCell* last = nullptr;
    Points got = walk(c.su, c.sv, c.eu, c.ev, &last);
    ASSERT_EQ(got.size(), c.crossings.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].first, c.crossings[i].first, 1e-12) << c.name;
      EXPECT_NEAR(got[i].second, c.crossings[i].second, 1e-12) << c.name;
    }
    // The end may lie on a side shared by several leaves, so the lookup uses a point a millionth
    // of the segment before it: for (1, 1) from (0.5, 0.5) that is 0.9999995 both ways, inside the
    // first root.
    double mu = c.eu - (c.eu - c.su) * 1e-6, mv = c.ev - (c.ev - c.sv) * 1e-6;
    EXPECT_EQ(last, leaf(mu, mv)) << c.name << ": the walk ends in the leaf holding the end";
  }
}

TEST_F(TriangCellWalk, ACornerOfFourLeavesIsOneCrossingThenTheDiagonalLeaf) {
  split(cells_[0][0], 0, 0.5);
  // Both u halves split at the same v, so four leaves meet at (0.5, 0.5).
  split(cells_[0][0]->lower, 1, 0.5);
  split(cells_[0][0]->upper, 1, 0.5);
  GridCell* last = nullptr;
  Points got = walk(0.1, 0.1, 0.9, 0.9, &last);
  EXPECT_EQ(got, (Points{{0.5, 0.5}}));
  EXPECT_EQ(last, cells_[0][0]->upper->upper);
  got = walk(0.9, 0.9, 0.1, 0.1, &last);
  EXPECT_EQ(got, (Points{{0.5, 0.5}}));
  EXPECT_EQ(last, cells_[0][0]->lower->lower);
}

TEST_F(TriangCellWalk, ASegmentOnASplitLineIsCutAtTheSidesOfBothRows) {
  // Root (0, 0) split at v = 0.5; the upper half splits at u = 0.25, the
  // lower at u = 0.75. The segment lies on v = 0.5, in the upper leaves.
  split(cells_[0][0], 1, 0.5);
  split(cells_[0][0]->upper, 0, 0.25);
  split(cells_[0][0]->lower, 0, 0.75);
  // The cut at 0.25 comes from the upper row and the one at 0.75 from the lower; 1 is the grid
  // line.
  EXPECT_EQ(walk(0.1, 0.5, 1.9, 0.5), (Points{{0.25, 0.5}, {0.75, 0.5}, {1, 0.5}}));
  EXPECT_EQ(walk(1.9, 0.5, 0.1, 0.5), (Points{{1, 0.5}, {0.75, 0.5}, {0.25, 0.5}}));
}

TEST_F(TriangCellWalk, ASegmentStartingOnALowerSideHeadingDownStartsBelow) {
  split(cells_[0][0], 1, 0.5);
  GridCell* last = nullptr;
  // This walk and the next share their start and make no crossing, so only the heading can decide
  // between the lower and upper leaf.
  EXPECT_EQ(walk(0.5, 0.5, 0.6, 0.2, &last), Points{});
  EXPECT_EQ(last, cells_[0][0]->lower);
  EXPECT_EQ(walk(0.5, 0.5, 0.6, 0.8, &last), Points{});
  EXPECT_EQ(last, cells_[0][0]->upper);
  split(cells_[0][0]->upper, 0, 0.5);
  split(cells_[0][0]->lower, 0, 0.5);
  EXPECT_EQ(walk(0.5, 0.5, 0.2, 0.2, &last), Points{}) << "from a lower corner diagonally down";
  EXPECT_EQ(last, cells_[0][0]->lower->lower);
}

TEST_F(TriangCellWalk, ASegmentAlongTheGridsBorderHasNoLeafBelow) {
  split(cells_[0][0], 0, 0.5);
  EXPECT_EQ(walk(0.1, 0, 1.9, 0), (Points{{0.5, 0}, {1, 0}}));
  // Running along u = 0, the walk meets no side of the split at u = 0.5, leaving just the grid
  // line v = 1.
  EXPECT_EQ(walk(0, 0.1, 0, 1.9), (Points{{0, 1}}));
  EXPECT_EQ(walk(1.9, 0, 0.1, 0), (Points{{1, 0}, {0.5, 0}}));
}

}  // namespace
