// A parameter grid with hand-made loops for the trim-region tests: line
// lists set from values, loops of LoopVertex records from point lists, and
// the pools they live in, released after each test.
#pragma once

#include <utility>
#include <vector>

#include "engine/gap/gap_scene_fixture.h"
#include "engine/gap/surfapprox_fixture.h"
#include "gap/geost.h"

/// A polyline point: parameters and the curve approximation's point kind.
struct Pt {
  double u, v;
  std::uint16_t kind = 0;
};

/// A CurveApprox of `kind` (0 trim, 1 hole, 2 special) through the points;
/// the caller releases its point array.
inline CurveApprox make_polyline(std::int32_t kind, bool new_loop, const std::vector<Pt>& points) {
  CurveApprox c{kind, new_loop ? 1 : 0, {}};
  geozt_vararray_init(&c.points, sizeof(ApproxPoint));
  geozt_vararray_reserve(&c.points, static_cast<std::uint32_t>(points.size()));
  for (const Pt& p : points) {
    ApproxPoint* a = geozt_vararray_at<ApproxPoint>(&c.points, c.points.num++);
    *a = ApproxPoint{};
    a->u = p.u;
    a->v = p.v;
    a->kind = p.kind;
    a->uv_valid = 1;
  }
  return c;
}

class TrimGridFixture : public GapSceneFixture {
 protected:
  void SetUp() override {
    GapSceneFixture::SetUp();
    set(&grid_.u_lines, {0, 0.5, 1});
    set(&grid_.v_lines, {0, 0.5, 1});
  }
  void TearDown() override {
    gapte_free_pool(&links_);
    gapte_free_pool(&vertices_);
    geozt_vararray_free(&grid_.u_lines);
    geozt_vararray_free(&grid_.v_lines);
    geote_cell_list_free(grid_.first_block);
    grid_ = CellGrid{};
    GapSceneFixture::TearDown();
  }
  /// Replaces a line list by `values`; `flagged` lines carry a discontinuity.
  static void set(VarArray* lines, const std::vector<double>& values, const std::vector<double>& flagged = {}) {
    geozt_vararray_free(lines);
    geozt_vararray_init(lines, sizeof(GridLine));
    geozt_vararray_reserve(lines, static_cast<std::uint32_t>(values.size()));
    for (double x : values) {
      bool f = false;
      for (double y : flagged) f = f || x == y;
      *geozt_vararray_at<GridLine>(lines, lines->num++) = {x, f ? 1 : 0};
    }
  }
  /// A closed ring through the points (an open chain when `open`), every
  /// vertex with `flags` and null neighbours. Result: its first vertex.
  LoopVertex* ring(const std::vector<std::pair<double, double>>& points, std::uint32_t flags = 0,
                   bool open = false) {
    auto n = static_cast<std::uint32_t>(points.size());
    LoopVertex* v = gapte_alloc_loop_vertices(&vertices_, &links_, n);
    for (std::uint32_t i = 0; i < n; ++i) {
      v[i].u = points[i].first;
      v[i].v = points[i].second;
      v[i].flags = flags;
      v[i].coincident = &v[i];
      *v[i].links = LoopVertexLinks{};
      v[i].links->next = &v[(i + 1) % n];
      v[i].links->prev = &v[(i + n - 1) % n];
    }
    if (open) {
      v[0].flags |= LV_OPEN_CURVE;
      v[0].links->prev = nullptr;
      v[n - 1].links->next = nullptr;
    }
    return v;
  }
  /// The same as a TrimLoop record with its extremes set.
  TrimLoop loop(const std::vector<std::pair<double, double>>& points, std::uint32_t flags = 0, bool open = false) {
    TrimLoop l{};
    l.first = ring(points, flags, open);
    l.count = static_cast<std::uint32_t>(points.size());
    l.last = l.first + l.count - 1;
    geote_loops_extremes(&l, 1);
    return l;
  }
  /// One unsplit root per grid node (the spare last row and column
  /// included), bounded by the grid lines, in place of any made before;
  /// released with the fixture.
  void make_roots() {
    std::uint32_t nu = grid_.u_lines.num, nv = grid_.v_lines.num;
    geote_cell_list_free(grid_.first_block);
    geote_cell_list_start(&grid_);
    root_rows_.assign(nu, nullptr);
    root_cells_.assign(std::size_t{nu} * nv, nullptr);
    for (std::uint32_t i = 0; i < nu; ++i) {
      root_rows_[i] = &root_cells_[std::size_t{i} * nv];
      for (std::uint32_t k = 0; k < nv; ++k) {
        GridCell* c = geote_cell_list_take(&grid_);
        geote_init_cell(c);
        c->direction = 0;
        c->u_min = c->u_max = c->v_min = c->v_max = 0;
        root_rows_[i][k] = c;
      }
    }
    grid_.roots = root_rows_.data();
    geote_rebound_grid_cells(grid_.roots, &grid_);
  }
  CellGrid grid_{};
  LoopVertexPool *vertices_ = nullptr, *links_ = nullptr;
  std::vector<GridCell**> root_rows_;
  std::vector<GridCell*> root_cells_;
};
