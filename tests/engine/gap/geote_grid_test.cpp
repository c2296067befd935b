/*
 * Checks the cell grid used for subdivision, the chunked storage for cells and triangles, and the
 * helpers for polygon lists and parameter boxes. A grid has sorted u and v lines and one root cell
 * per pair of line indices; each root may be split into a binary tree whose leaves are found by
 * descent. Cells come from blocks owned by the grid and are released block by block, never one at
 * a time. The array tests also set counts by hand to reach limits without filling the storage.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/support/runtime_fixture.h"
#include "gap/geote.h"

namespace {

// A grid with u lines 0, 0.5, 1 and v lines 0, 1. Root (0, 0) is split at
// u = 0.25; root (1, 0) at v = 0.5, its lower half again at u = 0.75.
class CellGridTest : public RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    grid_ = {};
    geozt_vararray_init(&grid_.u_lines, sizeof(GridLine));
    geozt_vararray_init(&grid_.v_lines, sizeof(GridLine));
    for (double u : {0.0, 0.5, 1.0}) AddLine(&grid_.u_lines, u);
    for (double v : {0.0, 1.0}) AddLine(&grid_.v_lines, v);
    geote_cell_list_start(&grid_);
    // There is a root for each pair of lines, 3 by 2, including the last line in each direction.
    // The interval search returns index 2 for u = 1, so that row has to exist.
    for (auto& row : root_cells_)
      for (GridCell*& cell : row) {
        cell = NewCell();
      }
    // The grid expects an array of row pointers, which a two-dimensional array does not provide by
    // itself.
    for (int i = 0; i < 3; ++i) rows_[i] = root_cells_[i];
    grid_.roots = rows_;
    Split(root_cells_[0][0], 0, 0.25);
    Split(root_cells_[1][0], 1, 0.5);
    // This must follow the split of the root, which creates the lower child and fixes its bounds.
    Split(root_cells_[1][0]->lower, 0, 0.75);
    geote_rebound_grid_cells(grid_.roots, &grid_);  // bounds from the lines; the splits are midpoints
  }
  void TearDown() override {
    // Frees the blocks and with them all cells, including those that a repeated split has cut off
    // from the tree.
    geote_cell_list_free(grid_.first_block);
    geozt_vararray_free(&grid_.u_lines);
    geozt_vararray_free(&grid_.v_lines);
  }
  static void AddLine(VarArray* lines, double value) {
    // The room must exist before num is raised and the new entry is written.
    geozt_vararray_reserve(lines, 1);
    *geozt_vararray_at<GridLine>(lines, lines->num++) = {value, 0};
  }
  GridCell* NewCell() {
    GridCell* cell = geote_cell_list_take(&grid_);
    geote_init_cell(cell);
    cell->direction = 0;
    return cell;
  }
  // Splits a leaf at `split` (bounds set, children made on first use).
  void Split(GridCell* cell, std::uint16_t direction, double split) {
    // A cell that already has children keeps them, so splitting it again moves the boundary
    // without taking new cells.
    if (cell->lower == nullptr) {
      cell->lower = NewCell();
      cell->upper = NewCell();
      cell->lower->parent = cell->upper->parent = cell;
    }
    cell->direction = direction;
    cell->split = split;
    *cell->lower = *cell;
    *cell->upper = *cell;
    // Copying the parent gave each child the parent's own links as well. Unless they are reset, a
    // child would list itself or its sibling as a child, and a descent would not end. Resetting
    // them also turns a child that had been split back into a leaf.
    for (GridCell* child : {cell->lower, cell->upper}) {
      child->lower = child->upper = nullptr;
      child->parent = cell;
    }
    // Direction 0 cuts along u, so the lower child covers u_min to split and the upper child split
    // to u_max; otherwise the same happens with v.
    if (direction == 0) {
      cell->lower->u_max = cell->upper->u_min = split;
    } else {
      cell->lower->v_max = cell->upper->v_min = split;
    }
  }
  GridCell* Root(int i, int k) { return root_cells_[i][k]; }

  CellGrid grid_;
  GridCell* root_cells_[3][2];
  GridCell** rows_[3];
};

TEST_F(CellGridTest, IntervalSearchAndLeafDescentTakeTheUpperSide) {
  const std::pair<double, std::uint32_t> intervals[] = {{1.0, 2}, {0.5, 1}, {0.25, 0}, {0.0, 0}, {0.75, 1}};
  for (auto [x, index] : intervals) EXPECT_EQ(geote_line_interval(x, &grid_.u_lines), index) << x;
  std::uint32_t row, column;
  // u = 0.5 lies on a grid line and v = 0.5 on the split of root (1, 0); both ties go to the
  // higher side.
  EXPECT_EQ(geote_find_cell(0.5, 0.5, &grid_, grid_.roots, &row, &column), Root(1, 0)->upper);
  EXPECT_EQ(row, 1u);
  EXPECT_EQ(column, 0u);
  EXPECT_EQ(geote_find_cell(0.25, 0.1, &grid_, grid_.roots, &row, &column), Root(0, 0)->upper);
  EXPECT_EQ(geote_cell_leaf(Root(1, 0), 0.6, 0.2), Root(1, 0)->lower->lower);
}

TEST_F(CellGridTest, NeighboursAcrossGridLinesInsideTreesAndOnTheBorder) {
  GridCell* a = Root(0, 0)->upper;
  GridCell* fine_left = Root(1, 0)->lower->lower;
  GridCell* fine_right = Root(1, 0)->lower->upper;
  GridCell* top = Root(1, 0)->upper;
  struct Case {
    const char* name;
    double u, v;
    std::uint32_t row;
    const GridCell* leaf;
    GridCell* upper_u;
    GridCell* lower_u;
    GridCell* lower_v;
    GridCell* upper_v;
  };
  // The leaf a covers u from 0.25 to 0.5 and all of v, so its upper u neighbour depends on the v
  // asked for: the small cell below 0.5, the top cell above. Where the leaf touches the edge of
  // the grid, the neighbour is null.
  const Case cases[] = {
      {"across the u line, low", 0.5, 0.25, 0, a, fine_left, Root(0, 0)->lower, nullptr, nullptr},
      {"across the u line, high", 0.5, 0.75, 0, a, top, Root(0, 0)->lower, nullptr, nullptr},
      {"last row, inside its tree", 1.0, 0.25, 1, fine_right, nullptr, fine_left, nullptr, top},
      {"finer neighbour below", 0.9, 0.5, 1, top, nullptr, a, fine_right, nullptr},
      {"first row border", 0.0, 0.5, 0, Root(0, 0)->lower, a, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GridCell* out[4] = {};
    geote_cell_neighbours(c.u, c.v, c.row, 0, c.leaf, &grid_, grid_.roots, &out[0], &out[1], &out[2], &out[3]);
    EXPECT_EQ(out[0], c.upper_u);
    EXPECT_EQ(out[1], c.lower_u);
    EXPECT_EQ(out[2], c.lower_v);
    EXPECT_EQ(out[3], c.upper_v);
  }
}

TEST_F(CellGridTest, BoundsPassResplitsAtMidpoints) {
  GridCell* root = Root(1, 0);
  // Moves both splits to one third of their range, v = 1/3 and u = 2/3. The bounds pass must put
  // them back at the midpoints 0.5 and 0.75 and carry the new limits down to the children.
  Split(root, 1, 1.0 / 3);
  Split(root->lower, 0, 0.5 + 1.0 / 6);
  geote_rebound_grid_cells(grid_.roots, &grid_);
  EXPECT_DOUBLE_EQ(root->split, 0.5);
  EXPECT_DOUBLE_EQ(root->lower->split, 0.75);
  EXPECT_DOUBLE_EQ(root->lower->upper->u_min, 0.75);
  EXPECT_DOUBLE_EQ(root->upper->v_min, 0.5);
  EXPECT_DOUBLE_EQ(Root(0, 0)->split, 0.25);
  EXPECT_DOUBLE_EQ(Root(0, 0)->u_max, 0.5);
}

class ChunkTest : public RuntimeFixture {};

TEST_F(ChunkTest, CellsAndMeshTrianglesOpenNewBlocksWhenFull) {
  CellGrid grid{};
  geote_cell_list_start(&grid);
  GridCell* cell = nullptr;
  // A block holds 2048 cells, so the last one taken opens the second block, which is linked behind
  // the first.
  for (int i = 0; i < 2049; ++i) cell = geote_cell_list_take(&grid);
  ASSERT_NE(grid.first_block->next, nullptr);
  EXPECT_EQ(cell, &grid.first_block->next->cells[0]);
  geote_cell_list_free(grid.first_block);

  ChunkList* list = nullptr;
  MeshTriangle* triangle = nullptr;
  // A chunk holds 512 triangles, so the 513th starts a new one. Here the new chunk goes to the
  // front of the list and the full one follows it.
  for (int i = 0; i < 513; ++i) triangle = geote_new_triangle(&list, nullptr, nullptr, nullptr);
  ASSERT_NE(list->next, nullptr);
  EXPECT_EQ(list->elements, triangle);
  EXPECT_EQ(list->used, 1u);
  EXPECT_EQ(list->next->used, 512u);
  geote_chunk_list_free(&list);
  EXPECT_EQ(list, nullptr);
}

TEST_F(ChunkTest, ASmallerCapacityInTheCallPushesAChunkEarly) {
  ChunkList* list = nullptr;
  ASSERT_NE(geote_chunk_reserve(&list, 8), nullptr);
  // The chunk was made for 8 elements and has space left, but the next call passes capacity 4.
  // With 4 used that counts as full, and a chunk of capacity 4 is put in front.
  list->used = 4;
  ASSERT_NE(geote_chunk_reserve(&list, 4), nullptr);
  EXPECT_NE(list->next, nullptr);
  EXPECT_EQ(list->capacity, 4u);
  geote_chunk_list_free(&list);
}

TEST_F(ChunkTest, ASeventhIncidentTriangleIsNotRecorded) {
  // With the stride, corner i reads entry 2 * i. The 7s in between must not be used, as there are
  // just three vertices.
  const std::uint32_t index_table[6] = {0, 7, 1, 7, 2, 7};  // stride 2
  std::vector<std::uint32_t> storage(6 * 3, 99);
  std::uint32_t* tables[6];
  for (int i = 0; i < 6; ++i) tables[i] = &storage[i * 3];
  std::uint16_t counts[3] = {};
  // Triangles 10 to 16 are offered to the same three vertices. Slots 0 to 5 take 10 to 15, and 16
  // is dropped without raising the count.
  for (std::uint32_t t = 0; t < 7; ++t) geote_add_vertex_triangle_refs(t + 10, 0, 1, 2, index_table, 2, tables, counts);
  for (std::uint32_t vertex = 0; vertex < 3; ++vertex) {
    EXPECT_EQ(counts[vertex], 6);
    for (std::uint32_t i = 0; i < 6; ++i) EXPECT_EQ(tables[i][vertex], 10 + i);
  }
}

class PolygonListTest : public RuntimeFixture {};

TEST_F(PolygonListTest, MatchingCountsComparesOnlyTheFirstArray) {
  // The reference has a count of 5 but no storage, so nothing but its count may be read.
  VarArray reference{nullptr, 5, 0, 4};
  VarArray arrays[3];
  for (VarArray& a : arrays) geozt_vararray_init(&a, sizeof(std::uint32_t));
  // The first array's count already matches, so the call returns early and the other two stay at
  // 0. With a count of 2 all three are brought to 5 entries, and the last entry reads as zero.
  arrays[0].num = 5;
  geote_match_array_counts(&reference, arrays);
  EXPECT_EQ(arrays[1].num, 0u);
  arrays[0].num = 2;
  geote_match_array_counts(&reference, arrays);
  for (VarArray& a : arrays) {
    EXPECT_EQ(a.num, 5u);
    EXPECT_EQ(*geozt_vararray_at<std::uint32_t>(&a, 4), 0u);
    geozt_vararray_free(&a);
  }
}

TEST_F(PolygonListTest, AFullTriangleListWarnsAndKeepsItsCount) {
  VarArray list;
  geozt_vararray_init(&list, sizeof(PolyTriangle));
  ASSERT_EQ(geote_add_polygon_triangle(&list, 1, 2, 3, 9), 1);
  const PolyTriangle* t = geozt_vararray_at<PolyTriangle>(&list, 0);
  EXPECT_EQ(t->vertex[2], 3u);
  EXPECT_EQ(t->tag, 9u);
  MessageCapture capture;
  // This copy borrows the storage of list with its count set to the maximum. The add must refuse
  // before writing, and list alone is freed at the end.
  VarArray full{list.ar, kVarArrayMaxCount, list.size, list.elsize};
  EXPECT_EQ(geote_add_polygon_triangle(&full, 1, 2, 3, 4), 0);
  EXPECT_EQ(full.num, kVarArrayMaxCount);
  EXPECT_TRUE(capture.contains("polygon list too large; triangles will be lost"));
  geozt_vararray_free(&list);
}

TEST_F(PolygonListTest, ParameterBoxesOfPointsAndTrimCurves) {
  ApproxPoint p[3] = {};
  const double uv[3][2] = {{0.5, 0.2}, {0.1, 0.9}, {0.7, 0.4}};
  for (int i = 0; i < 3; ++i) {
    p[i].u = uv[i][0];
    p[i].v = uv[i][1];
  }
  ParamRange box;
  geote_points_param_box(p, 1, &box);
  EXPECT_EQ(box.u_min, 0.5);
  EXPECT_EQ(box.u_max, 0.5);
  // Two points and three points cover an even and an odd count. The third point raises u_max from
  // 0.5 to 0.7.
  for (std::uint32_t n : {2u, 3u}) {
    geote_points_param_box(p, n, &box);
    EXPECT_EQ(box.u_min, 0.1);
    EXPECT_EQ(box.v_max, 0.9);
    EXPECT_EQ(box.u_max, n == 3 ? 0.7 : 0.5);
  }
  // Both curves use the same points, the hole three of them and the other curve two. A u_max of
  // 0.5 therefore shows that the hole was skipped, since its third point has u = 0.7.
  CurveApprox curves[2] = {{1, 0, {p, 3, 3, sizeof(ApproxPoint)}}, {0, 1, {p, 2, 2, sizeof(ApproxPoint)}}};
  ParamRange trims{-1, -1, -1, -1};
  geote_trim_curves_param_box(1, curves, &trims);
  EXPECT_EQ(trims.u_min, -1);  // a hole alone writes nothing
  geote_trim_curves_param_box(2, curves, &trims);
  EXPECT_EQ(trims.u_max, 0.5);
  ParamRange other{-2, 0, 0.5, 3};
  // The output is also the first input, so the union must cope with overwriting it.
  geote_param_range_union(&trims, &other, &trims);
  EXPECT_EQ(trims.u_min, -2);
  EXPECT_EQ(trims.u_max, 0.5);
  EXPECT_EQ(trims.v_min, 0.2);
  EXPECT_EQ(trims.v_max, 3);
}

}  // namespace
