// Hand-built closed loops of LoopVertex records for the triangulation tests.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "engine/support/runtime_fixture.h"
#include "gap/gapte.h"
#include "runtime/threadstate.h"

using LoopPoints = std::vector<std::pair<double, double>>;

/// Closed loops built from point lists: vertices, link records (next and
/// previous) and one TrimLoop per list (extremes left unset).
struct TriangLoops {
  std::vector<std::vector<LoopVertex>> vertices;
  std::vector<std::vector<LoopVertexLinks>> links;
  std::vector<TrimLoop> loops;

  explicit TriangLoops(const std::vector<LoopPoints>& all);
  /// Marks the first `trims` lists as the trimming loop and holes, the
  /// rest as special curves, of which those in `open` become chains.
  void mark_region(std::size_t trims, const std::vector<int>& open);
  TriangLoops(const TriangLoops&) = delete;
  TriangLoops& operator=(const TriangLoops&) = delete;
};

/// The runtime frame with the region driver's module (GAPTE) pushed, under
/// which the region checks and the delaunay road report.
class DriverModuleFixture : public RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    scope_ = std::make_unique<ModuleScope>(MOD_GAPTE);
  }
  void TearDown() override { scope_.reset(); }

 private:
  std::unique_ptr<ModuleScope> scope_;
};
